// The encodings an INI file may be saved in, told by its byte-order mark, and
// the conversion of its text to and from the Windows-1252 the program works in.
// Internal to the INI library.
//
//   no mark     Windows-1252 bytes, taken as they are;
//   EF BB BF    UTF-8;
//   FF FE       UTF-16, little-endian;
//   FE FF       UTF-16, big-endian.
//
// A file with a mark is decoded line by line. A line that holds a character
// Windows-1252 lacks (or bytes that are no character of the encoding: a bad
// UTF-8 sequence, a lone surrogate, an odd last byte) reads with '?' in its
// place, and its original bytes are kept so that writing the file back gives
// that line byte for byte. Every other line converts both ways without loss.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kx::ini {

enum class TextEncoding { Ansi, Utf8, Utf16Le, Utf16Be };

// The mark the encoding starts a file with (empty for Ansi).
std::string_view ByteOrderMark(TextEncoding e);

// A line of the decoded text that did not convert without loss.
struct LossyLine {
  size_t text_off = 0;  // where the line starts in DecodedText::text
  size_t line = 0;      // its number, from 1
  std::string bytes;    // its original bytes, without the line end
};

struct DecodedText {
  TextEncoding encoding = TextEncoding::Ansi;
  std::string text;  // Windows-1252; lines end in "\r\n" or "\n" as in the file
  std::vector<LossyLine> lossy;
  // UTF-16 of an odd length: the last byte is half a character.
  bool odd_length = false;
};

// Tells the encoding by the mark and converts. Without a mark the text is the
// bytes as they are.
DecodedText DecodeIniBytes(std::string bytes);

// Appends Windows-1252 `text` to `out` in encoding `e` (every byte has a
// character in each of them; the five bytes the code page leaves undefined
// stand for the control characters of the same number).
void AppendEncoded(TextEncoding e, std::string_view text, std::string* out);

}  // namespace kx::ini
