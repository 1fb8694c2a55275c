// The system's colours, screen and font dialog on Windows.
#include <windows.h>
#include <commdlg.h>

#include <cstring>

#include "framework/appearance.h"

namespace kx::framework {

uint32_t SystemColor(int index) { return static_cast<uint32_t>(GetSysColor(index)); }

// Asks a device context for the whole screen for its vertical pixels per logical inch; a zero or
// failing answer falls back to 96.
int ScreenDpi() {
  HDC dc = GetDC(nullptr);
  int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  return dpi > 0 ? dpi : 96;
}

// The returned chooser seeds the dialog from *font and *color. It writes back face, size, weight,
// italics and colour only when the user confirms. On cancel, or when the dialog function cannot be
// found, it answers false and leaves both untouched.
FontChooser SystemFontChooser() {
  return [](UserFont* font, uint32_t* color) {
    LOGFONTA lf{};
    lf.lfHeight = font->height;
    lf.lfWidth = font->width;
    lf.lfWeight = font->bold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = font->italic ? TRUE : FALSE;
    lf.lfCharSet = DEFAULT_CHARSET;
    // strncpy stops one short of the face buffer, and the zero-initialised LOGFONT keeps the last
    // character as a terminator even for a longer face name.
    strncpy(lf.lfFaceName, font->face.c_str(), LF_FACESIZE - 1);
    CHOOSEFONTA cf{};
    cf.lStructSize = sizeof cf;
    cf.hwndOwner = GetActiveWindow();
    cf.lpLogFont = &lf;
    cf.Flags = CF_SCREENFONTS | CF_EFFECTS | CF_INITTOLOGFONTSTRUCT;
    cf.rgbColors = *color;
    // The common dialogs' library is loaded when the dialog is first asked for.
    using ChooseFontFn = BOOL(WINAPI*)(LPCHOOSEFONTA);
    // Static, so the library is loaded once per process; if that load fails the handle stays null
    // and every later call answers false.
    static HMODULE library = LoadLibraryA("comdlg32.dll");
    auto choose = library ? reinterpret_cast<ChooseFontFn>(reinterpret_cast<void*>(GetProcAddress(library, "ChooseFontA")))
                          : nullptr;
    if (!choose || !choose(&cf)) return false;
    font->face = lf.lfFaceName;
    font->width = lf.lfWidth;
    font->height = lf.lfHeight;
    // Any weight from FW_BOLD up reads back as bold, so heavier choices also set the flag.
    font->bold = lf.lfWeight >= FW_BOLD;
    font->italic = lf.lfItalic != 0;
    *color = cf.rgbColors;
    return true;
  };
}

}  // namespace kx::framework
