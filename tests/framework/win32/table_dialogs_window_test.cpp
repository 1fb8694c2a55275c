// The shared-table dialogs from the framework's dialog resources: a watcher
// thread finds each open dialog, reads its texts and colours back through
// Win32, keeps a screenshot (dialog_*.bmp in the build folder) and presses a
// button; the answer is checked.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/cp1252.h"
#include "framework/table_dialogs.h"
#include "tests/support/paths.h"
#include "tests/support/win32_window_reading.h"

namespace kx::framework {
namespace {

// Holds what the watcher read from the dialog, keyed by control id; `weight90` is the font weight
// of control 90 and stays 0 when that control or its font is absent.
struct Seen {
  bool found = false;
  std::map<int, std::wstring> texts;
  std::map<int, COLORREF> colours;
  bool bitmap = false;
  DWORD help = 0;
  LONG weight90 = 0;
};

// Waits for the dialog titled `title`, reads controls `ids`, takes its
// picture and presses `button` (0: the close box).
std::thread Watch(const wchar_t* title, std::vector<int> ids, int bitmap_id, int button, const std::string& shot,
                  Seen* seen) {
  // The lambda copies `ids`, `title` and `shot` but shares `seen` with the test, which must join
  // the thread before reading it.
  return std::thread([=] {
    HWND dlg = nullptr;
    // Polls up to 400 times at 25 ms, about ten seconds; if no dialog appears, `found` stays false
    // and the test's ASSERT stops it.
    for (int i = 0; i < 400 && !dlg; ++i) {
      dlg = FindWindowW(L"#32770", title);
      if (!dlg) Sleep(25);
    }
    if (!dlg) return;
    // Gives the dialog time to paint before its controls and picture are read.
    Sleep(400);
    seen->found = true;
    // The memory DC is only a probe: it gets the sentinel colour RGB(1, 2, 3) and is sent as if
    // control `c` were painting. The text colour read back is whatever the dialog procedure set,
    // or the sentinel when it set none.
    HDC dc = CreateCompatibleDC(nullptr);
    for (int id : ids) {
      HWND c = GetDlgItem(dlg, id);
      wchar_t text[512] = {};
      GetWindowTextW(c, text, 512);
      seen->texts[id] = text;
      SetTextColor(dc, RGB(1, 2, 3));
      SendMessageW(dlg, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(c));
      seen->colours[id] = GetTextColor(dc);
    }
    DeleteDC(dc);
    // A bitmap id of 0 skips the check; a nonzero image handle means the static control shows a
    // bitmap.
    if (bitmap_id) seen->bitmap = SendDlgItemMessageW(dlg, bitmap_id, STM_GETIMAGE, IMAGE_BITMAP, 0) != 0;
    seen->help = GetWindowContextHelpId(dlg);
    // For a dialog without control 90, the message returns no font, so `weight90` keeps 0.
    HFONT f = reinterpret_cast<HFONT>(SendDlgItemMessageW(dlg, 90, WM_GETFONT, 0, 0));
    LOGFONTW lf{};
    if (f && GetObjectW(f, sizeof lf, &lf)) seen->weight90 = lf.lfWeight;
    test::SaveWindowShot(dlg, test::BinaryPath(shot));
    // A nonzero `button` is clicked through WM_COMMAND; 0 closes the dialog through the system
    // menu, as the close box does.
    if (button) {
      PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dlg, button)));
    } else {
      PostMessageW(dlg, WM_SYSCOMMAND, SC_CLOSE, 0);
    }
  });
}

// The close box is expected to answer false, like "keep trying".
TEST(TableDialogsWindow, GiveUpDialogShowsItsLinesInDarkRed) {
  struct Case {
    int button;
    bool give_up;
    const char* shot;
  } cases[] = {{kGiveUpGiveUp, true, "dialog_20048.bmp"}, {kGiveUpKeepTrying, false, "dialog_20048_keep.bmp"},
               {0, false, "dialog_20048_closed.bmp"}};
  for (const Case& c : cases) {
    Seen seen;
    std::thread w = Watch(L"Acceso denegado", {100, 110, 120}, 600, c.button, c.shot, &seen);
    // The empty middle line must come through as the empty text of control 110.
    bool answer = SystemTableDialogs()->AskGiveUp({"El registro está bloqueado", "", "por otro puesto"});
    w.join();
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(answer, c.give_up) << c.button;
    EXPECT_EQ(seen.texts[100], L"El registro est\u00e1 bloqueado");
    EXPECT_EQ(seen.texts[110], L"");
    EXPECT_EQ(seen.texts[120], L"por otro puesto");
    // Only the first line's colour is checked here.
    EXPECT_EQ(seen.colours[100], RGB(128, 0, 0));
    EXPECT_TRUE(seen.bitmap);
  }
}

TEST(TableDialogsWindow, ConfirmDeleteTextsColoursAndAnswers) {
  struct Case {
    bool touch;
    int button;
    bool confirmed;
    const char* shot;
  } cases[] = {{false, kDeleteConfirm, true, "dialog_20013.bmp"},
               {false, kDeleteCancel, false, "dialog_20013_cancel.bmp"},
               {true, kDeleteConfirm, true, "dialog_20014.bmp"}};
  for (const Case& c : cases) {
    Seen seen;
    std::thread w = Watch(L"Eliminar registro", {100, 101, 102, 103}, 600, c.button, c.shot, &seen);
    // Both values of `touch` must show the same title, texts and colours.
    bool answer = SystemTableDialogs()->ConfirmDelete(c.touch);
    w.join();
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(answer, c.confirmed);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(seen.texts[100 + i], Cp1252ToWide(kDeleteTexts[i])) << i;
    EXPECT_EQ(seen.colours[100], RGB(0, 0, 128));
    EXPECT_EQ(seen.colours[101], RGB(0, 0, 128));
    EXPECT_EQ(seen.colours[102], RGB(128, 0, 0));
    EXPECT_EQ(seen.colours[103], RGB(0, 0, 128));
    EXPECT_TRUE(seen.bitmap);
    // The dialog's context help id must equal this value for every case.
    EXPECT_EQ(seen.help, 999100000u);
  }
}

TEST(TableDialogsWindow, IntegrityWarningSixBoldDarkRedLines) {
  struct Case {
    int button;
    bool accepted;
    const char* shot;
  } cases[] = {{kIntegrityAccept, true, "dialog_20200.bmp"}, {kIntegrityCancel, false, "dialog_20200_cancel.bmp"}};
  for (const Case& c : cases) {
    Seen seen;
    // This dialog has no bitmap control, so 0 is passed as its id.
    std::thread w = Watch(L"Comprobaci\u00f3n de Integridad de Tablas", {90, 91, 92, 93, 94, 95}, 0, c.button, c.shot,
                          &seen);
    bool answer = SystemTableDialogs()->AcceptIntegrityPass();
    w.join();
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(answer, c.accepted);
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(seen.texts[90 + i], Cp1252ToWide(kIntegrityTexts[i])) << i;
      EXPECT_EQ(seen.colours[90 + i], RGB(128, 0, 0)) << i;
    }
    // Boldness is checked only on control 90, the first of the six lines.
    EXPECT_EQ(seen.weight90, FW_BOLD);
  }
}

}  // namespace
}  // namespace kx::framework
