// Text of a Windows code page, converted to UTF-8 by the system.
#pragma once

#include <string>
#include <string_view>

namespace kx::platform {

// Converts `bytes`, text in Windows code page `code_page` (1250, 1251, 866,
// 936, ...), to UTF-8 in *utf8. Returns false, *utf8 unchanged, when the
// system does not know the code page; a byte the code page does not define
// becomes U+FFFD.
bool CodePageToUtf8(int code_page, std::string_view bytes, std::string* utf8);

}  // namespace kx::platform
