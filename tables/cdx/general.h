// Keys of character tags in GENERAL collation: the weight of every
// Windows-1252 byte and the key layout built from them. The format is
// written down in general.cpp, beside the table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kx::cdx {

// What one Windows-1252 byte contributes to a GENERAL key.
struct GeneralWeight {
  uint8_t primary;  // its byte in the key's first part; 0x10..0x87, never 0
  uint8_t accent;   // its accent code (0 none, at most 9), when it has a place
  uint8_t flags;    // kGeneralPlace, kGeneralSeen
};
// The byte's letter has accented forms: the byte takes a place in the key's
// accent part (with code 0 when it carries no accent).
inline constexpr uint8_t kGeneralPlace = 1;
// The entry is confirmed by keys of the reference files (the byte occurs in
// the values of their GENERAL tags); without it the entry is inferred.
inline constexpr uint8_t kGeneralSeen = 2;

// The entry of byte `c`.
const GeneralWeight& GeneralWeightOf(unsigned char c);

// Appends to *key the GENERAL key of `text` for a key of `chars` characters:
// exactly 2 x `chars` bytes (the text is cut or padded with blanks to
// `chars` characters first).
void AppendGeneralKey(std::string_view text, size_t chars, std::string* key);

// Appends to *out the primary weights of `text` without its trailing blanks:
// the first bytes of the key of every text that begins with the same
// letters, whatever their accents and case.
void AppendGeneralPrimaries(std::string_view text, std::string* out);

}  // namespace kx::cdx
