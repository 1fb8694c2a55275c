#include "paneltool/ini/ini_encoding.h"

#include <cstdint>

namespace kx::ini {
namespace {

// The characters of bytes 80-9F; the five undefined bytes keep their number.
constexpr uint16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

uint32_t CharOf(unsigned char b) { return b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : b; }

// The Windows-1252 byte of a character; false when the code page lacks it.
bool ByteOf(uint32_t cp, char* out) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
    *out = static_cast<char>(cp);
    return true;
  }
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == cp) {
      *out = static_cast<char>(0x80 + i);
      return true;
    }
  return false;
}

// One character of `b` from `at`: its code point and length in bytes; false
// for bytes that are no character (the length is then what to skip).
bool NextChar(TextEncoding e, const std::string& b, size_t at, uint32_t* cp, size_t* len) {
  size_t n = b.size() - at;
  auto u8 = [&](size_t i) { return static_cast<unsigned char>(b[at + i]); };
  if (e == TextEncoding::Utf8) {
    unsigned char c = u8(0);
    *len = 1;
    if (c < 0x80) {
      *cp = c;
      return true;
    }
    size_t need = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (!need || n < need) return false;
    uint32_t v = need == 2 ? c & 0x1F : need == 3 ? c & 0x0F : c & 0x07;
    for (size_t i = 1; i < need; ++i) {
      if ((u8(i) & 0xC0) != 0x80) return false;
      v = (v << 6) | (u8(i) & 0x3F);
    }
    if ((need == 3 && (v < 0x800 || (v >= 0xD800 && v <= 0xDFFF))) || (need == 4 && (v < 0x10000 || v > 0x10FFFF)))
      return false;
    *cp = v;
    *len = need;
    return true;
  }
  // UTF-16.
  auto unit = [&](size_t i) -> uint32_t {
    return e == TextEncoding::Utf16Le ? u8(i) | (u8(i + 1) << 8) : (u8(i) << 8) | u8(i + 1);
  };
  if (n < 2) {
    *len = n;
    return false;
  }
  uint32_t u = unit(0);
  *len = 2;
  if (u >= 0xDC00 && u <= 0xDFFF) return false;
  if (u >= 0xD800 && u <= 0xDBFF) {
    if (n < 4) return false;
    uint32_t l = unit(2);
    if (l < 0xDC00 || l > 0xDFFF) return false;
    *cp = 0x10000 + ((u - 0xD800) << 10) + (l - 0xDC00);
    *len = 4;
    return true;
  }
  *cp = u;
  return true;
}

void PutChar(TextEncoding e, uint32_t cp, std::string* out) {
  switch (e) {
    case TextEncoding::Ansi: {
      char c = '?';
      ByteOf(cp, &c);
      out->push_back(c);
      break;
    }
    case TextEncoding::Utf8:
      if (cp < 0x80) {
        out->push_back(static_cast<char>(cp));
      } else if (cp < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
      } else {  // every character of the code page is below U+10000
        out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
      }
      break;
    case TextEncoding::Utf16Le:
      out->push_back(static_cast<char>(cp & 0xFF));
      out->push_back(static_cast<char>(cp >> 8));
      break;
    case TextEncoding::Utf16Be:
      out->push_back(static_cast<char>(cp >> 8));
      out->push_back(static_cast<char>(cp & 0xFF));
      break;
  }
}

}  // namespace

std::string_view ByteOrderMark(TextEncoding e) {
  switch (e) {
    case TextEncoding::Utf8: return std::string_view("\xEF\xBB\xBF", 3);
    case TextEncoding::Utf16Le: return std::string_view("\xFF\xFE", 2);
    case TextEncoding::Utf16Be: return std::string_view("\xFE\xFF", 2);
    case TextEncoding::Ansi: break;
  }
  return std::string_view();
}

DecodedText DecodeIniBytes(std::string bytes) {
  DecodedText out;
  for (TextEncoding e : {TextEncoding::Utf8, TextEncoding::Utf16Le, TextEncoding::Utf16Be}) {
    std::string_view mark = ByteOrderMark(e);
    if (bytes.compare(0, mark.size(), mark) == 0) {
      out.encoding = e;
      break;
    }
  }
  if (out.encoding == TextEncoding::Ansi) {
    out.text = std::move(bytes);
    return out;
  }
  const size_t start = ByteOrderMark(out.encoding).size();
  out.odd_length = out.encoding != TextEncoding::Utf8 && (bytes.size() - start) % 2 != 0;
  out.text.reserve(bytes.size());
  // The line being read: where it starts in the bytes and in the text, where
  // its last character starts and whether that was a CR, and whether
  // anything in it did not convert.
  size_t line_byte = start, line_text = 0, last_char = start, line_no = 1;
  bool last_cr = false, lossy = false;
  auto end_line = [&](size_t end_byte) {
    if (lossy) out.lossy.push_back({line_text, line_no, bytes.substr(line_byte, end_byte - line_byte)});
    lossy = false;
  };
  size_t at = start;
  while (at < bytes.size()) {
    uint32_t cp = 0;
    size_t len = 0;
    bool ok = NextChar(out.encoding, bytes, at, &cp, &len);
    char c = '?';
    if (!ok || !ByteOf(cp, &c)) {
      c = '?';
      lossy = true;
    }
    if (ok && cp == '\n') {
      // The line's text stops before its CR LF or LF, as the parser splits it.
      end_line(last_cr ? last_char : at);
      out.text.push_back('\n');
      at += len;
      line_byte = at;
      line_text = out.text.size();
      ++line_no;
      last_cr = false;
      continue;
    }
    out.text.push_back(c);
    last_char = at;
    last_cr = ok && cp == '\r';
    at += len;
  }
  end_line(bytes.size());
  return out;
}

void AppendEncoded(TextEncoding e, std::string_view text, std::string* out) {
  if (e == TextEncoding::Ansi) {
    out->append(text);
    return;
  }
  for (char c : text) PutChar(e, CharOf(static_cast<unsigned char>(c)), out);
}

}  // namespace kx::ini
