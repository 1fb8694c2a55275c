/*
 * Converts code-page text to UTF-8 through UTF-16 with the Win32 conversion calls. Each conversion
 * is made twice, first with no buffer to learn the length, then into a buffer of that size.
 */
#include <windows.h>

#include <string>

#include "platform/code_page.h"

namespace kx::platform {

bool CodePageToUtf8(int code_page, std::string_view bytes, std::string* utf8) {
  if (!IsValidCodePage(UINT(code_page))) return false;
  // A zero-length conversion call reports failure, so empty input is answered here as an empty
  // result.
  if (bytes.empty()) {
    utf8->clear();
    return true;
  }
  int wide = MultiByteToWideChar(UINT(code_page), 0, bytes.data(), int(bytes.size()), nullptr, 0);
  if (wide <= 0) return false;
  std::wstring w(size_t(wide), L'\0');
  MultiByteToWideChar(UINT(code_page), 0, bytes.data(), int(bytes.size()), w.data(), wide);
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), wide, nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), wide, out.data(), n, nullptr, nullptr);
  *utf8 = std::move(out);
  return true;
}

}  // namespace kx::platform
