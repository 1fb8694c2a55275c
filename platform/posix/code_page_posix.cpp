#include <iconv.h>

#include <cerrno>
#include <string>

#include "platform/code_page.h"

namespace kx::platform {

namespace {
// iconv's name of a Windows code page.
std::string IconvName(int code_page) {
  switch (code_page) {
    case 936: return "GBK";
    case 932: return "CP932";
    case 949: return "CP949";
    case 950: return "BIG5";
    case 874: return "CP874";
    case 10000: return "MACINTOSH";
    case 10007: return "MAC-CYRILLIC";
    case 10029: return "MAC-CENTRALEUROPE";
    default: return "CP" + std::to_string(code_page);
  }
}
}  // namespace

bool CodePageToUtf8(int code_page, std::string_view bytes, std::string* utf8) {
  iconv_t cd = iconv_open("UTF-8", IconvName(code_page).c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string out;
  out.reserve(bytes.size() * 2);
  char buf[4096];
  char* in = const_cast<char*>(bytes.data());
  size_t in_left = bytes.size();
  while (in_left > 0) {
    char* o = buf;
    size_t o_left = sizeof buf;
    size_t r = iconv(cd, &in, &in_left, &o, &o_left);
    out.append(buf, size_t(o - buf));
    if (r == size_t(-1) && errno != E2BIG) {
      // A byte (or an incomplete sequence at the end) the code page does not define.
      out += "\xEF\xBF\xBD";
      ++in;
      --in_left;
    }
  }
  iconv_close(cd);
  *utf8 = std::move(out);
  return true;
}

}  // namespace kx::platform
