// The shared-table helpers' dialogs on Windows: the dialog resources 20048,
// 20013, 20014 and 20200 of the program (resources/framework/
// framework_dialogs.rc), centred, with the framework font on every control,
// the texts and colours attached here, and the bitmaps "BMP_STOP" and
// "BMP_BOMBA". A program without those resources gets the same questions in
// message boxes.
#include <windows.h>

#include <cwchar>
#include <map>
#include <string>
#include <vector>

#include "base/cp1252.h"
#include "framework/message_box.h"
#include "framework/startup.h"
#include "framework/table_dialogs.h"

namespace kx::framework {

namespace {

constexpr COLORREF kDarkRed = RGB(128, 0, 0);
constexpr COLORREF kDarkBlue = RGB(0, 0, 128);
// Context-help id attached to the delete-confirmation dialog's window through
// SetWindowContextHelpId.
constexpr DWORD kDeleteHelpContext = 999100000;

// Builds a font in the framework's face (CFONTNAME, converted from Windows-1252) with the given
// height and the framework's width; the caller owns the handle, as Run does when it deletes it.
HFONT MakeFont(int height, bool bold) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWidth = NFONTVSIZE();
  lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  std::wstring face = Cp1252ToWide(CFONTNAME());
  std::wcsncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
  return CreateFontIndirectW(&lf);
}

// One dialog's texts, colours, fonts, bitmap and answers.
struct Spec {
  // Control id to text, set when the dialog initialises; ids the resource lacks are skipped.
  std::map<int, std::string> texts;
  // Text colour for static controls with these ids; other controls keep the default colours.
  std::map<int, COLORREF> colours;
  std::map<int, bool> second_font;  // ids drawn in the second font
  int bitmap_id = 0;
  const wchar_t* bitmap = nullptr;
  std::map<int, INT_PTR> answers;  // button id -> result
  // Escape and the close box arrive as IDCANCEL, which ends the dialog with this value.
  INT_PTR closed = 0;              // result of Escape and the close box
  DWORD help_context = 0;
  HFONT font = nullptr;
  HFONT font2 = nullptr;
  // Loaded in WM_INITDIALOG and deleted by Run after the dialog ends, together with both fonts.
  HBITMAP bmp = nullptr;
};

// EnumChildWindows callback; returning TRUE keeps the enumeration going over every child.
BOOL CALLBACK SetFontOn(HWND child, LPARAM lp) {
  SendMessageW(child, WM_SETFONT, static_cast<WPARAM>(lp), FALSE);
  return TRUE;
}

// Centres on the primary screen, keeping the size: a 300x200 dialog on 1024x768 moves to 362,284.
void Centre(HWND dlg) {
  RECT r;
  GetWindowRect(dlg, &r);
  int w = r.right - r.left, h = r.bottom - r.top;
  SetWindowPos(dlg, nullptr, (GetSystemMetrics(SM_CXSCREEN) - w) / 2, (GetSystemMetrics(SM_CYSCREEN) - h) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER);
}

// The Spec pointer is stored in DWLP_USER at WM_INITDIALOG; messages arriving before that read
// null, so the handlers check s.
INT_PTR CALLBACK Proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  auto* s = reinterpret_cast<Spec*>(GetWindowLongPtrW(dlg, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG: {
      s = reinterpret_cast<Spec*>(lp);
      SetWindowLongPtrW(dlg, DWLP_USER, reinterpret_cast<LONG_PTR>(s));
      // Every control first gets the main font; the loop below then replaces it with font2 on the
      // ids listed in second_font.
      if (s->font) EnumChildWindows(dlg, SetFontOn, reinterpret_cast<LPARAM>(s->font));
      if (s->font) SendMessageW(dlg, WM_SETFONT, reinterpret_cast<WPARAM>(s->font), FALSE);
      for (const auto& [id, text] : s->texts) {
        HWND c = GetDlgItem(dlg, id);
        if (!c) continue;
        if (s->second_font.count(id) && s->font2) SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(s->font2), FALSE);
        SetWindowTextW(c, Cp1252ToWide(text).c_str());
      }
      if (s->bitmap) {
        s->bmp = LoadBitmapW(GetModuleHandleW(nullptr), s->bitmap);
        if (s->bmp) SendDlgItemMessageW(dlg, s->bitmap_id, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(s->bmp));
      }
      if (s->help_context) SetWindowContextHelpId(dlg, s->help_context);
      Centre(dlg);
      return TRUE;
    }
    // For coloured statics the text is drawn transparently and the button-face brush paints the
    // background, so it matches the dialog.
    case WM_CTLCOLORSTATIC: {
      if (!s) break;
      int id = GetDlgCtrlID(reinterpret_cast<HWND>(lp));
      auto it = s->colours.find(id);
      if (it == s->colours.end()) break;
      HDC dc = reinterpret_cast<HDC>(wp);
      SetTextColor(dc, it->second);
      SetBkMode(dc, TRANSPARENT);
      return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
    }
    // A mapped button ends with its answer and IDCANCEL with closed; any other command is
    // swallowed so the dialog stays open.
    case WM_COMMAND: {
      if (!s) break;
      int id = LOWORD(wp);
      auto it = s->answers.find(id);
      if (it != s->answers.end()) {
        EndDialog(dlg, it->second);
        return TRUE;
      }
      if (id == IDCANCEL) {
        EndDialog(dlg, s->closed);
        return TRUE;
      }
      return TRUE;
    }
    case WM_COPYDATA:
      SetWindowLongPtrW(dlg, DWLP_MSGRESULT, 0);
      return TRUE;
  }
  return FALSE;
}

// Type 5 is the standard dialog resource type (RT_DIALOG), so this looks for the template in the
// program's own module.
bool HasDialog(int id) { return FindResourceW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(5)) != nullptr; }

// Runs the dialog modally and frees its GDI objects afterwards. A failing DialogBoxParamW gives
// -1, which the callers' == 1 tests read as no.
INT_PTR Run(int id, Spec& s) {
  s.font = MakeFont(NFONTHSIZE(), false);
  INT_PTR r = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), GetActiveWindow(), Proc,
                              reinterpret_cast<LPARAM>(&s));
  if (s.font) DeleteObject(s.font);
  if (s.font2) DeleteObject(s.font2);
  if (s.bmp) DeleteObject(s.bmp);
  return r;
}

// Skips empty lines and separates the rest with "\n\r": {"a", "", "b"} gives "a\n\rb".
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) {
    if (l.empty()) continue;
    if (!text.empty()) text += "\n\r";
    text += l;
  }
  return text;
}

class Win32TableDialogs : public TableDialogs {
 public:
  // True means give up. The fallback answers the negation of MSGRETRYCANCEL; the dialog shows at
  // most three lines, and an empty line leaves that control's resource text.
  bool AskGiveUp(const std::vector<std::string>& lines) override {
    if (!HasDialog(kDlgGiveUp)) return !MSGRETRYCANCEL(Value::Text(Joined(lines)), "Acceso denegado");
    Spec s;
    const int ids[3] = {kGiveUpLine1, kGiveUpLine2, kGiveUpLine3};
    for (size_t i = 0; i < lines.size() && i < 3; ++i) {
      if (lines[i].empty()) continue;
      s.texts[ids[i]] = lines[i];
      s.colours[ids[i]] = kDarkRed;
    }
    s.bitmap_id = kGiveUpBitmap;
    s.bitmap = L"BMP_STOP";
    s.answers = {{kGiveUpKeepTrying, 0}, {kGiveUpGiveUp, 1}};
    return Run(kDlgGiveUp, s) == 1;
  }
  bool ConfirmDelete(bool touch) override {
    int id = touch ? kDlgConfirmDeleteTouch : kDlgConfirmDelete;
    // Without the template only the third delete text, the question, is asked.
    if (!HasDialog(id)) return MSGYESNO(Value::Text(std::string(kDeleteTexts[2])), "Atención");
    Spec s;
    const int ids[4] = {kDeleteLine1, kDeleteLine2, kDeleteQuestion, kDeleteAdvice};
    const COLORREF colours[4] = {kDarkBlue, kDarkBlue, kDarkRed, kDarkBlue};
    for (int i = 0; i < 4; ++i) {
      s.texts[ids[i]] = kDeleteTexts[i];
      s.colours[ids[i]] = colours[i];
    }
    s.bitmap_id = kDeleteBitmap;
    s.bitmap = L"BMP_BOMBA";
    s.answers = {{kDeleteConfirm, 1}, {kDeleteCancel, 0}};
    s.help_context = kDeleteHelpContext;
    return Run(id, s) == 1;
  }
  bool AcceptIntegrityPass() override {
    if (!HasDialog(kDlgIntegrity)) {
      std::vector<std::string> lines(std::begin(kIntegrityTexts), std::end(kIntegrityTexts));
      return MSGYESNO(Value::Text(Joined(lines)), "Atención");
    }
    Spec s;
    for (int i = 0; i < 6; ++i) {
      s.texts[kIntegrityFirstLine + i] = kIntegrityTexts[i];
      s.colours[kIntegrityFirstLine + i] = kDarkRed;
      s.second_font[kIntegrityFirstLine + i] = true;
    }
    // Created before Run so WM_INITDIALOG can apply it to the six lines; it is bold at
    // NFONTHSIZE() minus 2.
    s.font2 = MakeFont(NFONTHSIZE() - 2, true);
    s.answers = {{kIntegrityAccept, 1}, {kIntegrityCancel, 0}};
    return Run(kDlgIntegrity, s) == 1;
  }
};

}  // namespace

// One function-local instance serves the whole process.
TableDialogs* SystemTableDialogs() {
  static Win32TableDialogs dialogs;
  return &dialogs;
}

// 32514 is the system's wait cursor (IDC_WAIT), 32512 its arrow (IDC_ARROW).
void ShowWaitCursor(bool on) { SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(on ? 32514 : 32512))); }

// Drains every queued message of this thread without blocking and returns once the queue is empty.
void PumpPendingMessages() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

}  // namespace kx::framework
