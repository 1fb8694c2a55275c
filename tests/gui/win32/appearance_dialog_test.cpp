// The appearance dialog and the list-style dialog shown for real: their
// controls, the sample list drawn with a user's non-default colours and line
// styles (pixels read back from the screen), a change made in the list-style
// dialog and saved, and a cancelled change undone. Screenshots
// (appearance_*.bmp) stay in the build folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/cp1252.h"
#include "framework/appearance.h"
#include "framework/appearance_dialog.h"
#include "framework/browse_look.h"
#include "framework/startup.h"
#include "framework/views.h"
#include "gui/appearance_dialogs.h"
#include "gui/win32/win32_toolkit.h"
#include "resources/updater_ids.h"
#include "resources/appearance_ids.h"
#include "tables/workareas.h"
#include "tests/support/paths.h"
#include "tests/support/win32_window_reading.h"

namespace kx::gui {
namespace {

using framework::NOPENVIEW;
using framework::RESTOREVIEW;
using framework::VIEWADD;
using framework::VIEWBEGIN;

constexpr uint32_t kRed = 0x0000FF, kYellow = 0x00FFFF, kCyan = 0xFFFF00, kGreen = 0x00FF00;

// Lets the dialog be shown and painted: its messages for 400 ms.
void Settle(HWND dlg) {
  RedrawWindow(dlg, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  DWORD start = GetTickCount();
  while (GetTickCount() - start < 400) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Sleep(20);
  }
}

void Click(HWND dlg, int id) { SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dlg, id))); }

// The colour of a pixel of the sample list; (column 0..2, row -1 header,
// 0.. data rows); `line` reads the row's bottom frame line instead of its middle.
uint32_t SamplePixel(HWND dlg, int list_id, int row, bool line) {
  Settle(dlg);
  HWND list = GetDlgItem(dlg, list_id);
  HDC dc = GetDC(list);
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(dlg, WM_GETFONT, 0, 0));
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  RECT rc;
  GetClientRect(list, &rc);
  int rh = tm.tmHeight + 1 + framework::NHLINE();
  int x = (rc.right - rc.left) / 3 - 8;
  int y0 = rh * (row + 1);
  int y = line ? y0 + rh - 1 : y0 + rh / 2;
  ReleaseDC(list, dc);
  POINT pt = {x, y};
  ClientToScreen(list, &pt);
  HDC screen = GetDC(nullptr);
  COLORREF c = GetPixel(screen, pt.x, pt.y);
  ReleaseDC(nullptr, screen);
  return static_cast<uint32_t>(c);
}

class AppearanceDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    tables::Engine().CloseAll();
    framework::ResetViews();
    framework::ResetAppearance();
    framework::NHANDLERS(2000);
    dir_ = test::ScratchFolder("appearance_dialogs") + "\\";
    framework::CPATHSTART(dir_);
    framework::CPATHINFORME(dir_);
    framework::CCODUSER("05");
    ASSERT_TRUE(framework::CREATECOLORTABLES(dir_, dir_));
    auto& w = tables::Engine();
    ASSERT_TRUE(w.Open(dir_ + "Fonts", "MAKING"));
    w.AppendBlank();
    w.PutField("NFONT", Value::Number(1));
    w.PutField("CFACENAME", Value::Text("Arial"));
    w.PutField("NHEIGHT", Value::Number(-13));
    w.PutField("NCOLOR", Value::Number(0x0000C0));
    w.Close();
    ASSERT_TRUE(framework::CARGACOLORES());
    // The user's own list look, saved in the user's record.
    framework::NLINESTYLE(5);
    framework::NXCLRLINE(kRed);
    framework::NCLRPROW1(kYellow);
    framework::NCLRPROW2(kCyan);
    framework::NCLRBHDR(kGreen);
    framework::NHLINE(8);
    std::string color, fonts;
    VIEWBEGIN();
    VIEWADD("ColorW", &color, {}, "", false, false, dir_);
    VIEWADD("Fonts", &fonts, {}, "", false, false, dir_);
    int env = NOPENVIEW();
    ASSERT_NE(env, 0);
    ASSERT_TRUE(framework::SaveAppearance(color, fonts));
    RESTOREVIEW(env);
    framework::ResetAppearance();
    ASSERT_TRUE(framework::CARGACOLORES());
    InstallAppearanceDialogs();
  }
  void TearDown() override {
    SetAppearanceProbe(nullptr);
    framework::SetAppearanceDialog(nullptr);
    tables::Engine().CloseAll();
    framework::ResetViews();
    framework::ResetAppearance();
    framework::CCODUSER("");
    framework::NHANDLERS(0);
  }
  std::string dir_;
};

TEST_F(AppearanceDialogs, ListStyleChangedAndSaved) {
  std::vector<int> shown;
  SetAppearanceProbe([&](void* handle, int id) {
    HWND dlg = static_cast<HWND>(handle);
    shown.push_back(id);
    if (id == IDD_COLORES) {
      for (int c : {400, 401, 402, 403, 404, 405, 406, 407, 408, 409, 410, 411, 500, 501, 510, 511, 512, 540})
        EXPECT_NE(GetDlgItem(dlg, c), nullptr) << c;
      EXPECT_EQ(WideToCp1252(test::TextOf(GetDlgItem(dlg, IDC_SAMPLE_ENABLED))), "Campo activo");
      EXPECT_EQ(WideToCp1252(test::TextOf(GetDlgItem(dlg, IDC_SAMPLE_TITULO))), "Arial, 10");
      EXPECT_EQ(SamplePixel(dlg, IDC_SAMPLE_LIST, -1, false), kGreen);
      EXPECT_EQ(SamplePixel(dlg, IDC_SAMPLE_LIST, 1, false), kYellow);
      EXPECT_EQ(SamplePixel(dlg, IDC_SAMPLE_LIST, 2, false), kCyan);
      EXPECT_EQ(SamplePixel(dlg, IDC_SAMPLE_LIST, 1, true), kRed);
      EXPECT_TRUE(test::SaveWindowShot(dlg, test::BinaryPath("appearance_colores.bmp")));
      Click(dlg, IDC_LIST_STYLE);  // runs the list-style dialog and its probe
      EXPECT_EQ(framework::NLINESTYLE(), 4);
      Settle(dlg);
      EXPECT_TRUE(test::SaveWindowShot(dlg, test::BinaryPath("appearance_colores_after.bmp")));
      Click(dlg, IDC_SAVE);
    } else {
      EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_LINES_SOLID), BST_CHECKED);
      EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_ALTERNATE), BST_CHECKED);
      EXPECT_EQ(WideToCp1252(test::TextOf(GetDlgItem(dlg, IDC_SPACING))), "8");
      EXPECT_TRUE(test::SaveWindowShot(dlg, test::BinaryPath("appearance_list_style.bmp")));
      CheckRadioButton(dlg, IDC_LINES_NONE, IDC_LINES_SOLID, IDC_LINES_DOTTED);
      Click(dlg, IDC_LINES_DOTTED);
      SetDlgItemTextW(dlg, IDC_SPACING, L"0");
      // Dotted black frames now; rows keep their colours.
      EXPECT_EQ(SamplePixel(dlg, IDC_STYLE_SAMPLE, 1, false), kYellow);
      EXPECT_TRUE(test::SaveWindowShot(dlg, test::BinaryPath("appearance_list_style_dotted.bmp")));
      Click(dlg, IDOK);
    }
  });
  EXPECT_TRUE(framework::COLORES());
  EXPECT_EQ(shown, (std::vector<int>{IDD_COLORES, IDD_LIST_STYLE}));
  // Loaded again from the saved record.
  EXPECT_EQ(framework::NLINESTYLE(), 4);
  EXPECT_EQ(framework::NHLINE(), 0);
  EXPECT_EQ(framework::NCLRPROW1(), kYellow);
  EXPECT_TRUE(tables::Engine().OpenAreas().empty());
}

TEST_F(AppearanceDialogs, CancelledChangesAreUndone) {
  SetAppearanceProbe([&](void* handle, int id) {
    HWND dlg = static_cast<HWND>(handle);
    if (id == IDD_COLORES) {
      Click(dlg, IDC_LIST_STYLE);
      EXPECT_EQ(framework::NLINESTYLE(), 5);  // the list-style dialog was cancelled
      Click(dlg, IDC_RESTORE_COLORS);
      EXPECT_EQ(framework::NCLRPROW1(), 0xFFFFFFu);
      EXPECT_EQ(SamplePixel(dlg, IDC_SAMPLE_LIST, 1, false), 0xFFFFFFu);
      EXPECT_TRUE(test::SaveWindowShot(dlg, test::BinaryPath("appearance_colores_restored.bmp")));
      Click(dlg, IDC_CANCEL);
    } else {
      Click(dlg, IDC_LINES_NONE);
      EXPECT_EQ(framework::NLINESTYLE(), 0);
      Click(dlg, IDCANCEL);
    }
  });
  EXPECT_TRUE(framework::COLORES());
  EXPECT_EQ(framework::NLINESTYLE(), 5);
  EXPECT_EQ(framework::NCLRPROW1(), kYellow);
}

// Rows of three text cells.
class ThreeColumns : public ListSource {
 public:
  std::vector<ListRow> RowsFromCurrent(size_t max_rows) override {
    std::vector<ListRow> rows;
    for (size_t i = 0; i < 12 && rows.size() < max_rows; ++i)
      rows.push_back({{"", ""}, {std::to_string(i + 1), ""}, {"EMPRESA", ""}});
    return rows;
  }
};

// The screen colour of a point of a window's client area.
uint32_t ScreenPixel(HWND hwnd, int x, int y) {
  POINT pt = {x, y};
  ClientToScreen(hwnd, &pt);
  HDC screen = GetDC(nullptr);
  COLORREF c = GetPixel(screen, pt.x, pt.y);
  ReleaseDC(nullptr, screen);
  return static_cast<uint32_t>(c);
}

// The framework's list control made after the user's settings were loaded
// draws with them: header, alternating rows and cell frames.
TEST_F(AppearanceDialogs, AListMadeAfterLoadingDrawsTheUsersLook) {
  std::unique_ptr<Toolkit> toolkit = win32::NewToolkit();
  std::unique_ptr<Dialog> dialog = toolkit->LoadDialog("DLGINS", nullptr);
  ASSERT_TRUE(dialog);
  TableList* list = dialog->BindList(IDC_COMPANY_LIST);
  ThreeColumns rows;
  list->SetColumns({{"", 20, ListColumn::Kind::Text}, {"Código", 60, ListColumn::Kind::Text},
                    {"Empresa", 200, ListColumn::Kind::Text}});
  list->SetSource(&rows);
  ListLook look;
  look.line_style = framework::NLINESTYLE();
  list->SetLook(look);
  dialog->SetStartAction([&] {
    HWND h = GetDlgItem(static_cast<HWND>(dialog->NativeHandle()), IDC_COMPANY_LIST);
    list->Repaint();
    Settle(static_cast<HWND>(dialog->NativeHandle()));
    int rh = static_cast<int>(SendMessageW(h, win32::kMsgListRowHeight, 0, 0));
    EXPECT_EQ(ScreenPixel(h, 70, rh / 2), kGreen);
    EXPECT_EQ(ScreenPixel(h, 70, rh * 2 + rh / 2), kYellow);  // data row 1
    EXPECT_EQ(ScreenPixel(h, 70, rh * 3 + rh / 2), kCyan);    // data row 2
    EXPECT_EQ(ScreenPixel(h, 70, rh * 3 - 1), kRed);           // frame under data row 1
    EXPECT_TRUE(test::SaveWindowShot(static_cast<HWND>(dialog->NativeHandle()),
                                     test::BinaryPath("appearance_user_list.bmp")));
    dialog->Close();
  });
  dialog->RunModal(true);
}

}  // namespace
}  // namespace kx::gui
