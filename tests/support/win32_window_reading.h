// Reading windows through Win32, from the process that shows them or from
// another one: a dialog's controls with their classes, texts, rectangles and
// styles, a list box's lines, top-level windows by class and title, and a
// screenshot of what a window shows. Windows only.
//
// Messages go out with a time limit, so that a reader in another process
// never waits for ever on a thread that has stopped answering; such a
// message reads as "nothing there".
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace kx::test {

// How long a message to another window may wait for its answer.
inline constexpr UINT kReadTimeoutMs = 5000;

struct ShownControl {
  HWND hwnd;
  int id;
  std::wstring cls;
  std::wstring text;
  RECT rect;  // in the dialog's client pixels
  LONG style;
};

inline std::wstring ClassOf(HWND hwnd) {
  wchar_t buf[256] = {};
  GetClassNameW(hwnd, buf, 256);
  return buf;
}

// The window text as the system keeps it.
inline std::wstring TextOf(HWND hwnd) {
  static wchar_t buf[4096];
  buf[0] = 0;
  GetWindowTextW(hwnd, buf, 4096);
  return buf;
}

// The rectangle of `child` in the client pixels of `parent`.
inline RECT RectIn(HWND parent, HWND child) {
  RECT r{};
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// The children of `dialog` in their order (creation order, the tab order).
inline std::vector<ShownControl> ShownControls(HWND dialog) {
  std::vector<ShownControl> out;
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    out.push_back({c, GetDlgCtrlID(c), ClassOf(c), TextOf(c), RectIn(dialog, c), GetWindowLongW(c, GWL_STYLE)});
  return out;
}

inline HWND ChildByText(HWND dialog, const std::wstring& text) {
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (TextOf(c) == text) return c;
  return nullptr;
}

inline HWND ChildByClass(HWND dialog, const std::wstring& cls) {
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (ClassOf(c) == cls) return c;
  return nullptr;
}

// A message answered within kReadTimeoutMs; `fallback` when it was not.
inline LRESULT Ask(HWND hwnd, UINT msg, WPARAM wp = 0, LPARAM lp = 0, LRESULT fallback = -1) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(hwnd, msg, wp, lp, SMTO_NORMAL | SMTO_ABORTIFHUNG, kReadTimeoutMs, &result))
    return fallback;
  return static_cast<LRESULT>(result);
}

// The lines of a list box, in order (none when it does not answer).
inline std::vector<std::wstring> ListLines(HWND list) {
  std::vector<std::wstring> out;
  LRESULT n = Ask(list, LB_GETCOUNT, 0, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    LRESULT len = Ask(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0, 0);
    std::wstring w(static_cast<size_t>(len > 0 ? len : 0) + 1, L'\0');
    LRESULT got = Ask(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(w.data()), 0);
    w.resize(static_cast<size_t>(got > 0 && got <= len ? got : 0));
    out.push_back(w);
  }
  return out;
}

// The first visible top-level window of class `cls` titled `title` that
// belongs to thread `thread` (0: any) of process `pid` (0: any), or null.
inline HWND FindShownWindow(const wchar_t* cls, const wchar_t* title, DWORD thread = 0, DWORD pid = 0) {
  for (HWND w = FindWindowExW(nullptr, nullptr, cls, title); w; w = FindWindowExW(nullptr, w, cls, title)) {
    DWORD p = 0;
    DWORD t = GetWindowThreadProcessId(w, &p);
    if ((thread == 0 || t == thread) && (pid == 0 || p == pid) && IsWindowVisible(w)) return w;
  }
  return nullptr;
}

// Position from the top of the desktop's stacking order (0: topmost), or -1
// when `hwnd` is not a top-level window.
inline int StackingPosition(HWND hwnd) {
  int n = 0;
  for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT), ++n)
    if (w == hwnd) return n;
  return -1;
}

inline bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

inline std::string Show(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
         std::to_string(r.bottom - r.top);
}

// What the window shows on screen, frame included, into a 24-bit .bmp file;
// the window (and, for the desktop, every window) is painted first.
inline bool SaveWindowShot(HWND hwnd, const std::string& path) {
  RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  RECT rc;
  GetWindowRect(hwnd, &rc);
  int w = rc.right - rc.left, h = rc.bottom - rc.top;
  if (w <= 0 || h <= 0) return false;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, w, h, screen, rc.left, rc.top, SRCCOPY);
  GdiFlush();
  DWORD stride = (static_cast<DWORD>(w) * 3 + 3) & ~3u;
  BITMAPFILEHEADER fh{0x4D42, static_cast<DWORD>(sizeof fh + sizeof bi.bmiHeader + stride * h), 0, 0,
                      static_cast<DWORD>(sizeof fh + sizeof bi.bmiHeader)};
  bool ok = false;
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    ok = std::fwrite(&fh, sizeof fh, 1, f) == 1 && std::fwrite(&bi.bmiHeader, sizeof bi.bmiHeader, 1, f) == 1 &&
         std::fwrite(bits, stride * h, 1, f) == 1;
    ok = std::fclose(f) == 0 && ok;
  }
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return ok;
}

}  // namespace kx::test
