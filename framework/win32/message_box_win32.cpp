// The message box of the Windows build: a modal dialog made from an empty
// in-memory template. When it initialises it plays the style's sound, sizes
// and centres itself by LayOutAlert (measured in the box font) and creates
// its push buttons; it paints the text and the style's icon itself. Escape
// and the close box end it with 0; the timer of a self-closing box too.
#include <windows.h>

#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "base/cp1252.h"
#include "framework/message_box.h"
#include "framework/startup.h"

namespace kx::framework {

namespace {

constexpr int kFirstButtonId = 1000;
constexpr UINT_PTR kCloseTimer = 1;

HFONT MakeBoxFont() {
  LOGFONTW lf{};
  lf.lfHeight = NFONTHSIZE();
  lf.lfWidth = NFONTVSIZE();
  lf.lfCharSet = DEFAULT_CHARSET;
  std::wcsncpy(lf.lfFaceName, L"Ms Sans Serif", LF_FACESIZE - 1);
  return CreateFontIndirectW(&lf);
}

int FontHeight() { return std::abs(NFONTHSIZE()); }

class DcMeasurer : public AlertMeasurer {
 public:
  explicit DcMeasurer(HFONT font) : dc_(CreateCompatibleDC(nullptr)), old_(SelectObject(dc_, font)) {}
  ~DcMeasurer() override {
    SelectObject(dc_, old_);
    DeleteDC(dc_);
  }
  int LineWidth(const std::string& line) const override {
    std::wstring w = Cp1252ToWide(line);
    SIZE s{0, 0};
    GetTextExtentPoint32W(dc_, w.c_str(), static_cast<int>(w.size()), &s);
    return s.cx;
  }
  int WrappedHeight(const std::string& text, int width) const override {
    std::wstring w = Cp1252ToWide(text);
    RECT r{0, 0, width, 0};
    DrawTextW(dc_, w.c_str(), static_cast<int>(w.size()), &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    return r.bottom - r.top;
  }

 private:
  HDC dc_;
  HGDIOBJ old_;
};

AlertLayout LayOutWithFont(const AlertBox& box, HFONT font) {
  DcMeasurer measure(font);
  return LayOutAlert(box, measure, FontHeight(), GetSystemMetrics(SM_CYCAPTION), GetSystemMetrics(SM_CXSCREEN),
                     GetSystemMetrics(SM_CYSCREEN));
}

// The state of the open box (boxes are modal: one at a time).
struct OpenBox {
  const AlertBox* box = nullptr;
  HFONT font = nullptr;
  HICON icon = nullptr;
  AlertLayout layout;
  std::wstring text;
  int result = 0;
};

void Finish(HWND dlg, OpenBox* ob, int result) {
  ob->result = result;
  if (ob->box->seconds > 0) KillTimer(dlg, kCloseTimer);
  EndDialog(dlg, result);
}

INT_PTR CALLBACK BoxProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  auto* ob = reinterpret_cast<OpenBox*>(GetWindowLongPtrW(dlg, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG: {
      ob = reinterpret_cast<OpenBox*>(lp);
      SetWindowLongPtrW(dlg, DWLP_USER, reinterpret_cast<LONG_PTR>(ob));
      MessageBeep(AlertStyle(ob->box->style).sound);
      const AlertLayout& l = ob->layout;
      SetWindowPos(dlg, nullptr, l.window_left, l.window_top, l.window_width, l.window_height,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      HINSTANCE inst = GetModuleHandleW(nullptr);
      HWND first = nullptr;
      for (size_t i = 0; i < l.buttons.size(); ++i) {
        const AlertButtonPlace& p = l.buttons[i];
        std::wstring caption = Cp1252ToWide(p.caption);
        HWND b = CreateWindowExW(0, L"Button", caption.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                                 p.rect.left, p.rect.top, p.rect.width(), p.rect.height(), dlg,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstButtonId + i)), inst, nullptr);
        SendMessageW(b, WM_SETFONT, reinterpret_cast<WPARAM>(ob->font), FALSE);
        if (!first) first = b;
      }
      if (ob->box->seconds > 0) SetTimer(dlg, kCloseTimer, static_cast<UINT>(ob->box->seconds) * 1000u, nullptr);
      if (l.buttons.size() == 1) {
        SetFocus(first);
        SendMessageW(dlg, DM_SETDEFID, kFirstButtonId, 0);
        return FALSE;
      }
      // The dialog manager gives the first button the focus; Enter presses
      // it as long as it keeps the focus (a button the user moves to takes
      // over as the default).
      SendMessageW(dlg, DM_SETDEFID, kFirstButtonId, 0);
      return TRUE;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(dlg, &ps);
      SetBkMode(dc, TRANSPARENT);
      HGDIOBJ old = SelectObject(dc, ob->font);
      const AlertRect& t = ob->layout.text_rect;
      RECT r{t.left, t.top, t.right, t.bottom};
      DrawTextW(dc, ob->text.c_str(), static_cast<int>(ob->text.size()), &r, DT_WORDBREAK | DT_NOPREFIX);
      SelectObject(dc, old);
      if (ob->icon) DrawIcon(dc, ob->layout.icon_left, ob->layout.icon_top, ob->icon);
      EndPaint(dlg, &ps);
      return TRUE;
    }
    case WM_TIMER:
      if (wp == kCloseTimer && ob) {
        Finish(dlg, ob, 0);
        return TRUE;
      }
      break;
    case WM_COMMAND: {
      if (!ob) break;
      int id = LOWORD(wp);
      int n = static_cast<int>(ob->layout.buttons.size());
      if (id >= kFirstButtonId && id < kFirstButtonId + n) {
        Finish(dlg, ob, id - kFirstButtonId + 1);
        return TRUE;
      }
      if (id == IDCANCEL) {
        Finish(dlg, ob, 0);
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

// The window the box belongs to: the active window of this thread.
HWND OwnerWindow() { return GetActiveWindow(); }

class Win32AlertPresenter : public AlertPresenter {
 public:
  int Show(const AlertBox& box) override {
    OpenBox ob;
    ob.box = &box;
    ob.font = MakeBoxFont();
    ob.icon = LoadIconW(nullptr, MAKEINTRESOURCEW(AlertStyle(box.style).icon_id));
    ob.layout = LayOutWithFont(box, ob.font);
    ob.text = Cp1252ToWide(box.text);

    // DLGTEMPLATE, then the menu (none), the class (the standard one) and the
    // title, each as UTF-16 and aligned on WORDs; no controls.
    std::vector<WORD> tpl(sizeof(DLGTEMPLATE) / sizeof(WORD), 0);
    auto* d = reinterpret_cast<DLGTEMPLATE*>(tpl.data());
    d->style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    d->dwExtendedStyle = WS_EX_DLGMODALFRAME;
    d->cdit = 0;
    tpl.push_back(0);  // menu
    tpl.push_back(0);  // class
    std::wstring title = Cp1252ToWide(box.title);
    for (wchar_t c : title) tpl.push_back(static_cast<WORD>(c));
    tpl.push_back(0);
    DialogBoxIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<DLGTEMPLATE*>(tpl.data()), OwnerWindow(),
                            BoxProc, reinterpret_cast<LPARAM>(&ob));
    if (ob.font) DeleteObject(ob.font);
    // A system icon is shared: it is not destroyed.
    return box.captions.empty() ? 0 : ob.result;
  }
};

}  // namespace

AlertLayout SystemAlertLayout(const AlertBox& box) {
  HFONT font = MakeBoxFont();
  AlertLayout l = LayOutWithFont(box, font);
  if (font) DeleteObject(font);
  return l;
}

AlertPresenter* SystemAlertPresenter() {
  static Win32AlertPresenter presenter;
  return &presenter;
}

}  // namespace kx::framework
