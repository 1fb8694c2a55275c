// The appearance dialog and the list-style dialog on Windows: dialog
// resources 20010 and 20011, colours and fonts picked with the system's
// dialogs, and sample lists drawn by the framework list's painter with the
// current settings.
#include <windows.h>
#include <commdlg.h>

#include <map>
#include <optional>
#include <string>

#include "base/cp1252.h"
#include "framework/appearance.h"
#include "framework/appearance_dialog.h"
#include "framework/browse_look.h"
#include "gui/appearance_dialogs.h"
#include "gui/win32/paint.h"
#include "resources/appearance_ids.h"

namespace kx::gui {

namespace {

// Posted from WM_INITDIALOG, so the probe runs only after initialisation has finished and the
// dialog's message loop is running.
constexpr UINT kMsgProbe = WM_APP + 77;

// Function-local static, so it exists on first use; SetAppearanceProbe replaces it, and both
// dialog procedures call it only when it is non-empty.
AppearanceProbe& Probe() {
  static AppearanceProbe probe;
  return probe;
}

// Unpacks a 0x00BBGGRR value: the low byte is red, then green, then blue; e.g. 0x00336699 gives r
// 0x99, g 0x66, b 0x33.
Color ToColor(uint32_t c) {
  return Color{static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>((c >> 8) & 0xFF),
               static_cast<uint8_t>((c >> 16) & 0xFF)};
}

// An unset colour (a Value that is not a number) yields the fallback, which the callers mostly
// take from the system colours.
uint32_t ColorOf(const Value& v, uint32_t fallback) {
  return v.IsNumber() ? static_cast<uint32_t>(v.number()) : fallback;
}

// The system colour dialog on `*color`; true when the user accepted.
bool PickColor(HWND owner, uint32_t* color) {
  using ChooseColorFn = BOOL(WINAPI*)(LPCHOOSECOLORA);
  // comdlg32 is loaded once per process; if it or ChooseColorA is missing, the picker returns
  // false and the colour stays as it was.
  static HMODULE library = LoadLibraryA("comdlg32.dll");
  auto choose = library ? reinterpret_cast<ChooseColorFn>(reinterpret_cast<void*>(GetProcAddress(library, "ChooseColorA")))
                        : nullptr;
  if (!choose) return false;
  // Static, so the custom colours the user defines are kept between calls for as long as the
  // program runs.
  static COLORREF custom[16] = {};
  CHOOSECOLORA cc{};
  cc.lStructSize = sizeof cc;
  cc.hwndOwner = owner;
  // CC_RGBINIT opens the dialog on the current colour; *color is written only when the user
  // accepts.
  cc.rgbResult = *color;
  cc.lpCustColors = custom;
  cc.Flags = CC_RGBINIT | CC_FULLOPEN;
  if (!choose(&cc)) return false;
  *color = static_cast<uint32_t>(cc.rgbResult);
  return true;
}

// A sample list of seven rows of "Dato1", "Dato2", "Dato3" under "Campo1",
// "Campo2", "Campo3", drawn as the framework's list draws with the current
// settings.
void DrawSampleList(HDC dc, const RECT& rc, HFONT font) {
  win32::ListPaint p;
  // Each column takes a third of the width by integer division; e.g. 301 pixels gives three
  // columns of 100, and the header filler covers the last pixel.
  int w = (rc.right - rc.left) / 3;
  p.columns = {{"Campo1", w, ListColumn::Kind::Text}, {"Campo2", w, ListColumn::Kind::Text},
               {"Campo3", w, ListColumn::Kind::Text}};
  for (int i = 0; i < 7; ++i) p.rows.push_back({{"Dato1", ""}, {"Dato2", ""}, {"Dato3", ""}});
  p.look = framework::CurrentBrowseLook();
  // Classic mode uses the button colours, otherwise the framework's pane and text colours;
  // PaintList uses these as the row colours.
  if (framework::LCLASSIC()) {
    p.own.text = ToColor(static_cast<uint32_t>(GetSysColor(COLOR_BTNTEXT)));
    p.own.background = Brush::ButtonFace();
  } else {
    p.own.text = ToColor(framework::NCLRTEXT());
    p.own.background = Brush::Of(ToColor(framework::NCLRPANE()));
  }
  // PaintList reads the grid style from own, not from the look, so it is copied across.
  p.own.line_style = p.look.line_style;
  p.row_font = font;
  p.header_font = font;
  // Focused, so the first row shows the focus colours rather than the unfocused ones.
  p.focused = true;
  win32::PaintList(dc, rc, p);
}

// Brushes made for the samples' backgrounds, released with their dialog.
class Brushes {
 public:
  // Deletes every brush it created; the owning Colores lives on RunColores's stack, so brushes
  // handed to controls stay valid until the modal dialog has closed.
  ~Brushes() {
    for (auto& [color, brush] : made_) DeleteObject(brush);
  }
  // One brush per distinct colour, cached so repeated WM_CTLCOLOR messages reuse it instead of
  // creating a new GDI brush each time.
  HBRUSH Of(uint32_t color) {
    auto it = made_.find(color);
    if (it != made_.end()) return it->second;
    HBRUSH b = CreateSolidBrush(color);
    made_[color] = b;
    return b;
  }

 private:
  std::map<uint32_t, HBRUSH> made_;
};

// Ties a report font button to its sample text and two framework accessors, each called with
// nullopt to read and with a value to store.
struct ReportFontSlot {
  int button, sample;
  Value (*code)(std::optional<Value>);
  uint32_t (*color)(std::optional<uint32_t>);
};
const ReportFontSlot kReportFonts[] = {
    {IDC_FONT_TITULO, IDC_SAMPLE_TITULO, framework::NFONTTITULO, framework::NCLRTITULO},
    {IDC_FONT_LINEA, IDC_SAMPLE_LINEA, framework::NFONTLINEA, framework::NCLRLINEA},
    {IDC_FONT_STOTAL, IDC_SAMPLE_STOTAL, framework::NFONTSTOTAL, framework::NCLRSTOTAL},
    {IDC_FONT_TOTAL, IDC_SAMPLE_TOTAL, framework::NFONTTOTAL, framework::NCLRTOTAL},
};

struct ColorSlot {
  int button;
  Value (*get_set)(std::optional<Value>);
};
// These colours are held as Values, so reads go through ColorOf and writes store a number.
const ColorSlot kColorButtons[] = {
    {IDC_CLR_DESKTOP, framework::NCLRDESKTOP}, {IDC_CLR_ENABLE1, framework::NCLRENA1},
    {IDC_CLR_ENABLE2, framework::NCLRENA2},    {IDC_CLR_DISABLE1, framework::NCLRDISA1},
    {IDC_CLR_DISABLE2, framework::NCLRDISA2},  {IDC_CLR_SAY, framework::NCLRSAY},
};

struct ListColorSlot {
  int button;
  uint32_t (*get_set)(std::optional<uint32_t>);
};
// ListStyleSnapshot reads and restores this table by indexes 0 to 8, so it must keep nine entries.
const ListColorSlot kListColorButtons[] = {
    {IDC_LINE_COLOR, framework::NXCLRLINE},   {IDC_HEADER_TEXT, framework::NCLRFHDR},
    {IDC_HEADER_BACK, framework::NCLRBHDR},   {IDC_ROW1_TEXT, framework::NCLRTROW1},
    {IDC_ROW1_BACK, framework::NCLRPROW1},    {IDC_ROW2_TEXT, framework::NCLRTROW2},
    {IDC_ROW2_BACK, framework::NCLRPROW2},    {IDC_FOCUS_TEXT, framework::NCLRFOREFOCUS},
    {IDC_FOCUS_BACK, framework::NCLRBACKFOCUS},
};

// ---- The list-style dialog ---------------------------------------------------

struct ListStyleSnapshot {
  // The members read the framework's settings at construction, so a snapshot made just before the
  // dialog opens holds what Cancel brings back.
  int line_style = framework::NLINESTYLE();
  bool classic = framework::LCLASSIC();
  bool alternate = framework::LALTERCLR();
  int spacing = framework::NHLINE();
  uint32_t pane = framework::NCLRPANE();
  uint32_t text = framework::NCLRTEXT();
  uint32_t colors[9] = {};
  ListStyleSnapshot() {
    for (size_t i = 0; i < 9; ++i) colors[i] = kListColorButtons[i].get_set(std::nullopt);
  }
  // Writes every captured setting back, undoing the edits the list-style dialog applied as they
  // were made.
  void Restore() const {
    framework::NLINESTYLE(line_style);
    framework::LCLASSIC(classic);
    framework::LALTERCLR(alternate);
    framework::NHLINE(spacing);
    framework::NCLRPANE(pane);
    framework::NCLRTEXT(text);
    for (size_t i = 0; i < 9; ++i) kListColorButtons[i].get_set(colors[i]);
  }
};

// Line style 5 checks the solid button and 4 the dotted one; any other value checks none.
void ShowListStyle(HWND dlg) {
  int style = framework::NLINESTYLE();
  CheckRadioButton(dlg, IDC_LINES_NONE, IDC_LINES_SOLID,
                   style == 5 ? IDC_LINES_SOLID : style == 4 ? IDC_LINES_DOTTED : IDC_LINES_NONE);
  CheckDlgButton(dlg, IDC_ALTERNATE, framework::LALTERCLR() ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dlg, IDC_CLASSIC, framework::LCLASSIC() ? BST_CHECKED : BST_UNCHECKED);
  SetDlgItemInt(dlg, IDC_SPACING, static_cast<UINT>(framework::NHLINE()), FALSE);
}

INT_PTR CALLBACK ListStyleProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  // Read before the switch; it is null until WM_INITDIALOG stores it, which is why Cancel tests
  // it.
  auto* snapshot = reinterpret_cast<ListStyleSnapshot*>(GetWindowLongPtrW(dlg, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG:
      // lp is the snapshot's address passed through DialogBoxParamW, kept here for later messages.
      SetWindowLongPtrW(dlg, DWLP_USER, lp);
      ShowListStyle(dlg);
      PostMessageW(dlg, kMsgProbe, 0, 0);
      return TRUE;
    case kMsgProbe:
      ShowWindow(dlg, SW_SHOW);
      if (Probe()) Probe()(dlg, IDD_LIST_STYLE);
      return TRUE;
    // The owner-drawn sample paints with the live settings each time it is invalidated, using the
    // dialog's font for header and rows.
    case WM_DRAWITEM: {
      auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
      if (dis->CtlID != IDC_STYLE_SAMPLE) return FALSE;
      DrawSampleList(dis->hDC, dis->rcItem, reinterpret_cast<HFONT>(SendMessageW(dlg, WM_GETFONT, 0, 0)));
      return TRUE;
    }
    case WM_COMMAND: {
      int id = LOWORD(wp);
      // Starts true so each named case repaints the sample; the default branch clears it and sets
      // it again only when a colour was picked.
      bool changed = true;
      switch (id) {
        case IDC_LINES_NONE: framework::NLINESTYLE(0); break;
        case IDC_LINES_DOTTED: framework::NLINESTYLE(4); break;
        case IDC_LINES_SOLID: framework::NLINESTYLE(5); break;
        case IDC_ALTERNATE: framework::LALTERCLR(IsDlgButtonChecked(dlg, IDC_ALTERNATE) == BST_CHECKED); break;
        case IDC_CLASSIC: framework::LCLASSIC(IsDlgButtonChecked(dlg, IDC_CLASSIC) == BST_CHECKED); break;
        case IDC_SPACING:
          // Only EN_CHANGE stores a value; text above 40 stores 40 (e.g. 75 gives 40), and text
          // that is not a number leaves the setting unchanged.
          if (HIWORD(wp) == EN_CHANGE) {
            BOOL ok = FALSE;
            UINT n = GetDlgItemInt(dlg, IDC_SPACING, &ok, FALSE);
            if (ok) framework::NHLINE(static_cast<int>(n > 40 ? 40 : n));
          }
          break;
        // OK keeps the settings, already applied as they changed.
        case IDOK:
          EndDialog(dlg, 1);
          return TRUE;
        case IDCANCEL:
          if (snapshot) snapshot->Restore();
          EndDialog(dlg, 0);
          return TRUE;
        default: {
          changed = false;
          // The loop checks all nine slots for the button that was pressed.
          for (const ListColorSlot& slot : kListColorButtons) {
            if (slot.button != id) continue;
            uint32_t c = slot.get_set(std::nullopt);
            if (PickColor(dlg, &c)) {
              slot.get_set(c);
              changed = true;
            }
          }
        }
      }
      if (changed) InvalidateRect(GetDlgItem(dlg, IDC_STYLE_SAMPLE), nullptr, TRUE);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// ---- The appearance dialog ---------------------------------------------------

struct Colores {
  // State for one run of the appearance dialog: the two aliases given to SaveAppearance and
  // SELECTFONT, the sample brushes, and the four report font colours as SELECTFONT last reported
  // them.
  std::string color_alias, fonts_alias;
  Brushes brushes;
  uint32_t report_colors[4] = {};
};

// Refreshes every sample from framework state; a report font code that is not a number is passed
// as 1.
void FillColores(HWND dlg, Colores* c) {
  for (size_t i = 0; i < 4; ++i) {
    const ReportFontSlot& f = kReportFonts[i];
    Value code = f.code(std::nullopt);
    std::string label;
    uint32_t color = 0;
    framework::SELECTFONT(code.IsNumber() ? static_cast<int>(code.number()) : 1, c->fonts_alias, &label, false,
                          &color);
    c->report_colors[i] = color;
    SetDlgItemTextW(dlg, f.sample, Cp1252ToWide(label).c_str());
  }
  std::string screen;
  // With no user font set, the screen sample is left blank.
  if (auto font = framework::OUSERFONT())
    screen = framework::FontDescription(font->face, font->height, font->bold, font->italic);
  SetDlgItemTextW(dlg, IDC_SAMPLE_SCREEN, Cp1252ToWide(screen).c_str());
  // Invalidating the whole dialog makes the samples ask again through WM_CTLCOLOR and take the new
  // colours.
  InvalidateRect(dlg, nullptr, TRUE);
}

INT_PTR CALLBACK ColoresProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  // Null until WM_INITDIALOG stores it, so that case sets c from lp itself.
  auto* c = reinterpret_cast<Colores*>(GetWindowLongPtrW(dlg, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(dlg, DWLP_USER, lp);
      c = reinterpret_cast<Colores*>(lp);
      SetDlgItemTextW(dlg, IDC_SAMPLE_ENABLED, L"Campo activo");
      SetDlgItemTextW(dlg, IDC_SAMPLE_DISABLED, L"Campo inactivo");
      FillColores(dlg, c);
      PostMessageW(dlg, kMsgProbe, 0, 0);
      return TRUE;
    case kMsgProbe:
      ShowWindow(dlg, SW_SHOW);
      if (Probe()) Probe()(dlg, IDD_COLORES);
      return TRUE;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wp);
      int id = GetDlgCtrlID(reinterpret_cast<HWND>(lp));
      // The enabled and disabled samples take foreground and background from the framework,
      // falling back to the system window colours; the brush must outlive the paint, hence the
      // cache.
      if (id == IDC_SAMPLE_ENABLED || id == IDC_SAMPLE_DISABLED) {
        bool enabled = id == IDC_SAMPLE_ENABLED;
        uint32_t fore = ColorOf(enabled ? framework::NCLRENA1() : framework::NCLRDISA1(), GetSysColor(COLOR_WINDOWTEXT));
        uint32_t back = ColorOf(enabled ? framework::NCLRENA2() : framework::NCLRDISA2(), GetSysColor(COLOR_WINDOW));
        SetTextColor(dc, fore);
        SetBkColor(dc, back);
        return reinterpret_cast<INT_PTR>(c->brushes.Of(back));
      }
      // The SAY and report samples change only their text colour and draw transparently over the
      // button face.
      uint32_t fore = 0;
      bool ours = false;
      if (id == IDC_SAMPLE_SAY) {
        fore = ColorOf(framework::NCLRSAY(), GetSysColor(COLOR_WINDOWTEXT));
        ours = true;
      }
      for (size_t i = 0; i < 4; ++i) {
        if (kReportFonts[i].sample == id) {
          fore = c->report_colors[i];
          ours = true;
        }
      }
      // FALSE leaves every other control to the default colouring.
      if (!ours) return FALSE;
      SetTextColor(dc, fore);
      SetBkMode(dc, TRANSPARENT);
      return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_DRAWITEM: {
      auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
      if (dis->CtlID != IDC_SAMPLE_LIST) return FALSE;
      DrawSampleList(dis->hDC, dis->rcItem, reinterpret_cast<HFONT>(SendMessageW(dlg, WM_GETFONT, 0, 0)));
      return TRUE;
    }
    case WM_COMMAND: {
      int id = LOWORD(wp);
      switch (id) {
        case IDC_SAVE:
          // Saves into the tables named by the two aliases; edits were applied as they were made,
          // and Cancel closes without restoring them.
          framework::SaveAppearance(c->color_alias, c->fonts_alias);
          EndDialog(dlg, 1);
          return TRUE;
        case IDC_CANCEL:
        case IDCANCEL:
          EndDialog(dlg, 0);
          return TRUE;
        case IDC_RESTORE_COLORS: framework::RestoreBuiltInColors(); break;
        case IDC_RESTORE_FONT: framework::RestoreBuiltInFont(); break;
        case IDC_RESTORE_LINES: framework::RestoreBuiltInLines(); break;
        case IDC_LIST_STYLE: {
          // The snapshot lives on this stack frame for the nested modal dialog's whole run.
          ListStyleSnapshot snapshot;
          DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_LIST_STYLE), dlg, ListStyleProc,
                          reinterpret_cast<LPARAM>(&snapshot));
          break;
        }
        case IDC_FONT_SCREEN: {
          framework::UserFont font = framework::UserFontBuilt().value_or(framework::UserFont{});
          uint32_t color = 0;
          // The value SetFontChooser returns is put straight back, so the installed chooser is
          // read and left in place.
          framework::FontChooser chooser = framework::SetFontChooser(nullptr);
          framework::SetFontChooser(chooser);
          bool chosen = chooser ? chooser(&font, &color) : false;
          if (!chooser) {
            // The system's font dialog, as SELECTFONT shows it.
            LOGFONTA lf{};
            // A positive height is negated, so 12 becomes -12; zero and negative heights pass
            // through.
            lf.lfHeight = font.height > 0 ? -font.height : font.height;
            lf.lfWeight = font.bold ? FW_BOLD : FW_NORMAL;
            lf.lfItalic = font.italic;
            lf.lfCharSet = DEFAULT_CHARSET;
            lstrcpynA(lf.lfFaceName, font.face.c_str(), LF_FACESIZE);
            using ChooseFontFn = BOOL(WINAPI*)(LPCHOOSEFONTA);
            static HMODULE library = LoadLibraryA("comdlg32.dll");
            auto choose = library ? reinterpret_cast<ChooseFontFn>(
                                        reinterpret_cast<void*>(GetProcAddress(library, "ChooseFontA")))
                                  : nullptr;
            CHOOSEFONTA cf{};
            cf.lStructSize = sizeof cf;
            cf.hwndOwner = dlg;
            cf.lpLogFont = &lf;
            cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT;
            if (choose && choose(&cf)) {
              // Any weight of FW_BOLD or more counts as bold.
              font = {lf.lfFaceName, lf.lfWidth, lf.lfHeight, lf.lfWeight >= FW_BOLD, lf.lfItalic != 0};
              chosen = true;
            }
          }
          if (chosen) {
            // Both paths store width and height as negative numbers; e.g. a height of 14 is stored
            // as -14.
            font.width = -std::abs(font.width);
            font.height = -std::abs(font.height);
            framework::OUSERFONT(font);
          }
          break;
        }
        default:
          // Each colour button starts its picker on the current colour, or 0 when unset, and
          // stores the result as a number.
          for (const ColorSlot& slot : kColorButtons) {
            if (slot.button != id) continue;
            uint32_t color = ColorOf(slot.get_set(std::nullopt), 0);
            if (PickColor(dlg, &color)) slot.get_set(Value::Number(static_cast<double>(color)));
          }
          // SELECTFONT's return becomes the slot's new font code, and the colour it writes becomes
          // the slot's colour.
          for (size_t i = 0; i < 4; ++i) {
            const ReportFontSlot& f = kReportFonts[i];
            if (f.button != id) continue;
            Value code = f.code(std::nullopt);
            uint32_t color = 0;
            int chosen = framework::SELECTFONT(code.IsNumber() ? static_cast<int>(code.number()) : 1, c->fonts_alias,
                                               nullptr, true, &color);
            f.code(Value::Number(chosen));
            f.color(color);
          }
          break;
      }
      // Every command, including unmatched ones, refreshes the samples.
      FillColores(dlg, c);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

void RunColores(const std::string& color_alias, const std::string& fonts_alias) {
  // DialogBoxParamW returns only after the dialog closes, so this stack object outlives every
  // message the procedure handles.
  Colores c;
  c.color_alias = color_alias;
  c.fonts_alias = fonts_alias;
  DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_COLORES), GetActiveWindow(), ColoresProc,
                  reinterpret_cast<LPARAM>(&c));
}

}  // namespace

// Makes RunColores the framework's appearance dialog.
void InstallAppearanceDialogs() { framework::SetAppearanceDialog(RunColores); }

void SetAppearanceProbe(AppearanceProbe probe) { Probe() = std::move(probe); }

}  // namespace kx::gui
