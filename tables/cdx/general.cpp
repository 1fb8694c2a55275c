// GENERAL collation of character keys.
//
// Key format. A character tag whose header names the collation "GENERAL"
// (bytes 494-501 of the tag header, "GENERAL" and a zero byte) has keys of
// two bytes per character of its key expression: a key expression of width
// W gives keys of 2 x W bytes (plus the leading null byte of a nullable
// key). The key of a text T is built so:
//
//   1. T is cut or padded with blanks to W characters, then its trailing
//      blanks (0x20 only) are dropped. Call the rest T' (L characters).
//   2. Primary part, L bytes: the primary weight of each character of T'.
//      A letter weighs the same in upper and lower case and with or without
//      an accent (a A á Á à ... all 0x60), so keys sort by letters first.
//      Blanks inside T' count (0x11), leading blanks too.
//   3. Accent part: one byte for each character of T' that has a place
//      (kGeneralPlace: the letters a c e i n o s u y, which have accented
//      forms, in either case, accented or not), in text order: its accent
//      code (1 acute, 4 diaeresis, 5 tilde, ... ; 0 for the plain letter).
//      Every other character (consonants without accented forms, digits,
//      blanks, signs) takes no place. Case is not recorded anywhere.
//   4. Zero bytes up to 2 x W. The compact leaves compress these trailing
//      zero bytes (their fill byte is 0x00, not the blank).
//
// The key always fits: L + places <= 2 x L <= 2 x W. A text of blanks only
// is all zeros. Example, "Cigüeña" in a field of 20 characters (40 bytes):
//
//   C  i  g  ü  e  ñ  a    places: C i ü e ñ a
//   62 6A 68 78 66 70 60   00 00 04 00 05 00   then 27 zero bytes
//
// Order. Every primary weight is 0x10 or more and every accent code 9 or
// less, so, compared as unsigned bytes: texts sort by their letters first; a
// text sorts before every longer text that begins with the same letters
// (after T' comes an accent code or zero, below any weight); texts with the
// same letters sort by their accents from the first place on; texts that
// differ only in case have the same key.
//
// Seeks. A prefix of the primary part is a prefix of the key of every text
// that begins with the same letters, so a partial seek looks for the
// primary weights of the search text (AppendGeneralPrimaries); its accents
// cannot be part of a byte prefix, as they come after all the letters of
// the stored text. How a text seek uses both is told at EncodeSeekKey
// (cdx.h).
//
// The weights. Taken from the keys of the reference files' GENERAL tags
// (Empresa_gen, Journal_gen: every key recomputed from its record with this
// table matches byte for byte). Entries marked S (kGeneralSeen) are bytes
// that occur in the values those keys were built from; every other entry
// is inferred from the pattern the seen ones show:
//   0x10        control bytes 00-1F and 7F, and the five bytes Windows-1252
//               leaves undefined (81 8D 8F 90 9D). Inferred.
//   0x11-0x20   blank ! " # $ % & ' ( ) * + , - . /  (byte - 0x0F; seen:
//               blank , - . /).
//   0x21-0x31   the other ASCII signs : ; < = > ? @ [ \ ] ^ _ ` { | } ~, in
//               byte order. Inferred.
//   0x32-0x52   the signs of the high half in byte order (€ † ‡ ‰ • ™ ¡ ...
//               ¿ × ÷, superscript digits included). Their typographic
//               variants of ASCII signs weigh as those: ‚ as , ; „ “ ” « » as
//               " ; ‘ ’ ‹ › as ' ; … as . ; – — and the soft hyphen as - ;
//               ˆ as ^ ; ˜ as ~ ; the no-break blank as the blank (but it is
//               not trimmed). Inferred. 0x53-0x55 stay unused.
//   0x56-0x5F   digits 0-9 (seen).
//   0x60-0x7E   letters a-z in either case: a 60 b 61 c 62 d 64 e 66 f 67
//               g 68 h 69 i 6A j 6B k 6C l 6D m 6F n 70 o 72 p 73 q 74 r 75
//               s 76 t 77 u 78 v 7A w 7B x 7C y 7D z 7E. Seen except k q w x
//               y, which fill the free places between their neighbours. The
//               stored keys leave 63 65 6E 71 79 unused; ð Ð take 65 (after
//               d, inferred), the others stay unused.
//   0x7F-0x87   letters without a base letter, after z: ž Ž, þ Þ, æ Æ, œ Œ,
//               ß, ƒ, ª, º, µ. Inferred; ž has no place of its own because
//               the stored keys give z none (so ž cannot be z with an
//               accent code).
// Accented letters take their base letter's weight and an accent code:
//   1 acute (seen: á Á é í Í Ó ú), 2 grave, 3 circumflex, 4 diaeresis (seen:
//   ü), 5 tilde (seen: ñ Ñ), 6 ring, 7 cedilla, 8 stroke (ø Ø), 9 caron
//   (š Š); the codes 2, 3, 6-9 are inferred.
// Places: the stored keys fix which letters take a place by where the accent
// codes stand: a c e i n o u take one; b d g l m p r t v z and the blank
// take none; of j and s exactly one takes a place, and the table gives it to
// s (š has an accented form; j has none). y (ý ÿ) is inferred to take one.
#include "tables/cdx/general.h"

namespace kx::cdx {

namespace {

// Accent codes.
constexpr uint8_t kAcute = 1, kGrave = 2, kCircumflex = 3, kDiaeresis = 4, kTilde = 5, kRing = 6, kCedilla = 7,
                  kStroke = 8, kCaron = 9;
// Flags, short for the table.
constexpr uint8_t P = kGeneralPlace, S = kGeneralSeen;

// Indexed by the Windows-1252 byte: {primary weight, accent code, flags}.
constexpr GeneralWeight kWeights[256] = {
    {0x10, 0, 0},                 // 00 control
    {0x10, 0, 0},                 // 01 control
    {0x10, 0, 0},                 // 02 control
    {0x10, 0, 0},                 // 03 control
    {0x10, 0, 0},                 // 04 control
    {0x10, 0, 0},                 // 05 control
    {0x10, 0, 0},                 // 06 control
    {0x10, 0, 0},                 // 07 control
    {0x10, 0, 0},                 // 08 control
    {0x10, 0, 0},                 // 09 control
    {0x10, 0, 0},                 // 0A control
    {0x10, 0, 0},                 // 0B control
    {0x10, 0, 0},                 // 0C control
    {0x10, 0, 0},                 // 0D control
    {0x10, 0, 0},                 // 0E control
    {0x10, 0, 0},                 // 0F control
    {0x10, 0, 0},                 // 10 control
    {0x10, 0, 0},                 // 11 control
    {0x10, 0, 0},                 // 12 control
    {0x10, 0, 0},                 // 13 control
    {0x10, 0, 0},                 // 14 control
    {0x10, 0, 0},                 // 15 control
    {0x10, 0, 0},                 // 16 control
    {0x10, 0, 0},                 // 17 control
    {0x10, 0, 0},                 // 18 control
    {0x10, 0, 0},                 // 19 control
    {0x10, 0, 0},                 // 1A control
    {0x10, 0, 0},                 // 1B control
    {0x10, 0, 0},                 // 1C control
    {0x10, 0, 0},                 // 1D control
    {0x10, 0, 0},                 // 1E control
    {0x10, 0, 0},                 // 1F control
    {0x11, 0, S},                 // 20 blank
    {0x12, 0, 0},                 // 21 !
    {0x13, 0, 0},                 // 22 "
    {0x14, 0, 0},                 // 23 #
    {0x15, 0, 0},                 // 24 $
    {0x16, 0, 0},                 // 25 %
    {0x17, 0, 0},                 // 26 &
    {0x18, 0, 0},                 // 27 '
    {0x19, 0, 0},                 // 28 (
    {0x1A, 0, 0},                 // 29 )
    {0x1B, 0, 0},                 // 2A *
    {0x1C, 0, 0},                 // 2B +
    {0x1D, 0, S},                 // 2C ,
    {0x1E, 0, S},                 // 2D -
    {0x1F, 0, S},                 // 2E .
    {0x20, 0, S},                 // 2F /
    {0x56, 0, S},                 // 30 0
    {0x57, 0, S},                 // 31 1
    {0x58, 0, S},                 // 32 2
    {0x59, 0, S},                 // 33 3
    {0x5A, 0, S},                 // 34 4
    {0x5B, 0, S},                 // 35 5
    {0x5C, 0, S},                 // 36 6
    {0x5D, 0, S},                 // 37 7
    {0x5E, 0, S},                 // 38 8
    {0x5F, 0, S},                 // 39 9
    {0x21, 0, 0},                 // 3A :
    {0x22, 0, 0},                 // 3B ;
    {0x23, 0, 0},                 // 3C <
    {0x24, 0, 0},                 // 3D =
    {0x25, 0, 0},                 // 3E >
    {0x26, 0, 0},                 // 3F ?
    {0x27, 0, 0},                 // 40 @
    {0x60, 0, P | S},             // 41 A
    {0x61, 0, S},                 // 42 B
    {0x62, 0, P | S},             // 43 C
    {0x64, 0, 0},                 // 44 D
    {0x66, 0, P | S},             // 45 E
    {0x67, 0, S},                 // 46 F
    {0x68, 0, S},                 // 47 G
    {0x69, 0, S},                 // 48 H
    {0x6A, 0, P},                 // 49 I
    {0x6B, 0, S},                 // 4A J
    {0x6C, 0, 0},                 // 4B K
    {0x6D, 0, S},                 // 4C L
    {0x6F, 0, S},                 // 4D M
    {0x70, 0, P | S},             // 4E N
    {0x72, 0, P | S},             // 4F O
    {0x73, 0, S},                 // 50 P
    {0x74, 0, 0},                 // 51 Q
    {0x75, 0, S},                 // 52 R
    {0x76, 0, P | S},             // 53 S
    {0x77, 0, S},                 // 54 T
    {0x78, 0, P},                 // 55 U
    {0x7A, 0, 0},                 // 56 V
    {0x7B, 0, 0},                 // 57 W
    {0x7C, 0, 0},                 // 58 X
    {0x7D, 0, P},                 // 59 Y
    {0x7E, 0, S},                 // 5A Z
    {0x28, 0, 0},                 // 5B [
    {0x29, 0, 0},                 // 5C backslash
    {0x2A, 0, 0},                 // 5D ]
    {0x2B, 0, 0},                 // 5E ^
    {0x2C, 0, 0},                 // 5F _
    {0x2D, 0, 0},                 // 60 `
    {0x60, 0, P | S},             // 61 a
    {0x61, 0, 0},                 // 62 b
    {0x62, 0, P | S},             // 63 c
    {0x64, 0, S},                 // 64 d
    {0x66, 0, P | S},             // 65 e
    {0x67, 0, 0},                 // 66 f
    {0x68, 0, S},                 // 67 g
    {0x69, 0, 0},                 // 68 h
    {0x6A, 0, P | S},             // 69 i
    {0x6B, 0, S},                 // 6A j
    {0x6C, 0, 0},                 // 6B k
    {0x6D, 0, S},                 // 6C l
    {0x6F, 0, S},                 // 6D m
    {0x70, 0, P | S},             // 6E n
    {0x72, 0, P | S},             // 6F o
    {0x73, 0, S},                 // 70 p
    {0x74, 0, 0},                 // 71 q
    {0x75, 0, S},                 // 72 r
    {0x76, 0, P | S},             // 73 s
    {0x77, 0, S},                 // 74 t
    {0x78, 0, P | S},             // 75 u
    {0x7A, 0, S},                 // 76 v
    {0x7B, 0, 0},                 // 77 w
    {0x7C, 0, 0},                 // 78 x
    {0x7D, 0, P},                 // 79 y
    {0x7E, 0, S},                 // 7A z
    {0x2E, 0, 0},                 // 7B {
    {0x2F, 0, 0},                 // 7C |
    {0x30, 0, 0},                 // 7D }
    {0x31, 0, 0},                 // 7E ~
    {0x10, 0, 0},                 // 7F control
    {0x32, 0, 0},                 // 80 €
    {0x10, 0, 0},                 // 81 (undefined)
    {0x1D, 0, 0},                 // 82 ‚
    {0x84, 0, 0},                 // 83 ƒ
    {0x13, 0, 0},                 // 84 „
    {0x1F, 0, 0},                 // 85 …
    {0x33, 0, 0},                 // 86 †
    {0x34, 0, 0},                 // 87 ‡
    {0x2B, 0, 0},                 // 88 ˆ
    {0x35, 0, 0},                 // 89 ‰
    {0x76, kCaron, P},            // 8A Š
    {0x18, 0, 0},                 // 8B ‹
    {0x82, 0, 0},                 // 8C Œ
    {0x10, 0, 0},                 // 8D (undefined)
    {0x7F, 0, 0},                 // 8E Ž
    {0x10, 0, 0},                 // 8F (undefined)
    {0x10, 0, 0},                 // 90 (undefined)
    {0x18, 0, 0},                 // 91 ‘
    {0x18, 0, 0},                 // 92 ’
    {0x13, 0, 0},                 // 93 “
    {0x13, 0, 0},                 // 94 ”
    {0x36, 0, 0},                 // 95 •
    {0x1E, 0, 0},                 // 96 –
    {0x1E, 0, 0},                 // 97 —
    {0x31, 0, 0},                 // 98 ˜
    {0x37, 0, 0},                 // 99 ™
    {0x76, kCaron, P},            // 9A š
    {0x18, 0, 0},                 // 9B ›
    {0x82, 0, 0},                 // 9C œ
    {0x10, 0, 0},                 // 9D (undefined)
    {0x7F, 0, 0},                 // 9E ž
    {0x7D, kDiaeresis, P},        // 9F Ÿ
    {0x11, 0, 0},                 // A0 no-break blank
    {0x38, 0, 0},                 // A1 ¡
    {0x39, 0, 0},                 // A2 ¢
    {0x3A, 0, 0},                 // A3 £
    {0x3B, 0, 0},                 // A4 ¤
    {0x3C, 0, 0},                 // A5 ¥
    {0x3D, 0, 0},                 // A6 ¦
    {0x3E, 0, 0},                 // A7 §
    {0x3F, 0, 0},                 // A8 ¨
    {0x40, 0, 0},                 // A9 ©
    {0x85, 0, 0},                 // AA ª
    {0x13, 0, 0},                 // AB «
    {0x41, 0, 0},                 // AC ¬
    {0x1E, 0, 0},                 // AD soft hyphen
    {0x42, 0, 0},                 // AE ®
    {0x43, 0, 0},                 // AF ¯
    {0x44, 0, 0},                 // B0 °
    {0x45, 0, 0},                 // B1 ±
    {0x46, 0, 0},                 // B2 ²
    {0x47, 0, 0},                 // B3 ³
    {0x48, 0, 0},                 // B4 ´
    {0x87, 0, 0},                 // B5 µ
    {0x49, 0, 0},                 // B6 ¶
    {0x4A, 0, 0},                 // B7 ·
    {0x4B, 0, 0},                 // B8 ¸
    {0x4C, 0, 0},                 // B9 ¹
    {0x86, 0, 0},                 // BA º
    {0x13, 0, 0},                 // BB »
    {0x4D, 0, 0},                 // BC ¼
    {0x4E, 0, 0},                 // BD ½
    {0x4F, 0, 0},                 // BE ¾
    {0x50, 0, 0},                 // BF ¿
    {0x60, kGrave, P},            // C0 À
    {0x60, kAcute, P | S},        // C1 Á
    {0x60, kCircumflex, P},       // C2 Â
    {0x60, kTilde, P},            // C3 Ã
    {0x60, kDiaeresis, P},        // C4 Ä
    {0x60, kRing, P},             // C5 Å
    {0x81, 0, 0},                 // C6 Æ
    {0x62, kCedilla, P},          // C7 Ç
    {0x66, kGrave, P},            // C8 È
    {0x66, kAcute, P},            // C9 É
    {0x66, kCircumflex, P},       // CA Ê
    {0x66, kDiaeresis, P},        // CB Ë
    {0x6A, kGrave, P},            // CC Ì
    {0x6A, kAcute, P | S},        // CD Í
    {0x6A, kCircumflex, P},       // CE Î
    {0x6A, kDiaeresis, P},        // CF Ï
    {0x65, 0, 0},                 // D0 Ð
    {0x70, kTilde, P | S},        // D1 Ñ
    {0x72, kGrave, P},            // D2 Ò
    {0x72, kAcute, P | S},        // D3 Ó
    {0x72, kCircumflex, P},       // D4 Ô
    {0x72, kTilde, P},            // D5 Õ
    {0x72, kDiaeresis, P},        // D6 Ö
    {0x51, 0, 0},                 // D7 ×
    {0x72, kStroke, P},           // D8 Ø
    {0x78, kGrave, P},            // D9 Ù
    {0x78, kAcute, P},            // DA Ú
    {0x78, kCircumflex, P},       // DB Û
    {0x78, kDiaeresis, P},        // DC Ü
    {0x7D, kAcute, P},            // DD Ý
    {0x80, 0, 0},                 // DE Þ
    {0x83, 0, 0},                 // DF ß
    {0x60, kGrave, P},            // E0 à
    {0x60, kAcute, P | S},        // E1 á
    {0x60, kCircumflex, P},       // E2 â
    {0x60, kTilde, P},            // E3 ã
    {0x60, kDiaeresis, P},        // E4 ä
    {0x60, kRing, P},             // E5 å
    {0x81, 0, 0},                 // E6 æ
    {0x62, kCedilla, P},          // E7 ç
    {0x66, kGrave, P},            // E8 è
    {0x66, kAcute, P | S},        // E9 é
    {0x66, kCircumflex, P},       // EA ê
    {0x66, kDiaeresis, P},        // EB ë
    {0x6A, kGrave, P},            // EC ì
    {0x6A, kAcute, P | S},        // ED í
    {0x6A, kCircumflex, P},       // EE î
    {0x6A, kDiaeresis, P},        // EF ï
    {0x65, 0, 0},                 // F0 ð
    {0x70, kTilde, P | S},        // F1 ñ
    {0x72, kGrave, P},            // F2 ò
    {0x72, kAcute, P},            // F3 ó
    {0x72, kCircumflex, P},       // F4 ô
    {0x72, kTilde, P},            // F5 õ
    {0x72, kDiaeresis, P},        // F6 ö
    {0x52, 0, 0},                 // F7 ÷
    {0x72, kStroke, P},           // F8 ø
    {0x78, kGrave, P},            // F9 ù
    {0x78, kAcute, P | S},        // FA ú
    {0x78, kCircumflex, P},       // FB û
    {0x78, kDiaeresis, P | S},    // FC ü
    {0x7D, kAcute, P},            // FD ý
    {0x80, 0, 0},                 // FE þ
    {0x7D, kDiaeresis, P},        // FF ÿ
};

}  // namespace

const GeneralWeight& GeneralWeightOf(unsigned char c) { return kWeights[c]; }

void AppendGeneralKey(std::string_view text, size_t chars, std::string* key) {
  size_t start = key->size();
  if (text.size() > chars) text = text.substr(0, chars);
  size_t len = text.size();
  while (len > 0 && text[len - 1] == ' ') --len;
  text = text.substr(0, len);
  for (char c : text) key->push_back(char(kWeights[uint8_t(c)].primary));
  for (char c : text) {
    const GeneralWeight& w = kWeights[uint8_t(c)];
    if (w.flags & kGeneralPlace) key->push_back(char(w.accent));
  }
  key->resize(start + 2 * chars, '\0');
}

void AppendGeneralPrimaries(std::string_view text, std::string* out) {
  size_t len = text.size();
  while (len > 0 && text[len - 1] == ' ') --len;
  for (char c : text.substr(0, len)) out->push_back(char(kWeights[uint8_t(c)].primary));
}

}  // namespace kx::cdx
