/*
 * Tests Value's type letters, that copies of a list Value share one element list, and the
 * Windows-1252 conversions to and from UTF-8 and UTF-16.
 */
#include "base/value.h"

#include <gtest/gtest.h>

#include "base/cp1252.h"

namespace kx {
namespace {

TEST(Value, TypeLetters) {
  struct Case {
    Value v;
    char letter;
  } cases[] = {
      {Value(), 'U'},
      {Value::Text("a"), 'C'},
      {Value::Memo("a"), 'M'},
      {Value::Number(1.5, 1), 'N'},
      {Value::FromDate(Date{2451545}), 'D'},
      {Value::Logical(true), 'L'},
      {Value::List(), 'A'},
      {Value::FromCallable([](const ValueList&) { return Value(); }), 'B'},
  };
  for (const Case& c : cases) EXPECT_EQ(c.v.TypeLetter(), c.letter);
}

TEST(Value, ListsShareTheirElements) {
  // b is a copy of a, yet the push through b shows in a. Equality then holds between the two
  // sharers but not with a fresh list of the same numbers.
  Value a = Value::List({Value::Number(1)});
  Value b = a;
  b.list().push_back(Value::Number(2));
  EXPECT_EQ(a.list().size(), 2u);
  EXPECT_EQ(a, b);
  EXPECT_FALSE(a == Value::List({Value::Number(1), Value::Number(2)}));
}

TEST(Cp1252, RoundTripsEveryDefinedByte) {
  std::string all;
  // Bytes 1 to 255, with the NUL byte left out.
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
  // The source is compiled to Windows-1252, so this literal is 7 bytes.
  EXPECT_EQ(Cp1252ToUtf8("Atención"), "Atenci\xc3\xb3n");
  EXPECT_EQ(Utf8ToCp1252("\xe2\x82\xac"), "\x80");
  // A character with no Windows-1252 byte becomes a question mark.
  EXPECT_EQ(Utf8ToCp1252("\xe4\xb8\xad"), "?");
  // UTF-16 for the wide Win32 functions: one unit a byte, the same code points.
  std::wstring wide = Cp1252ToWide(all);
  ASSERT_EQ(wide.size(), all.size());
  EXPECT_EQ(wide[0x80 - 1], wchar_t(0x20AC));
  EXPECT_EQ(wide[0x8D - 1], wchar_t(0x008D));
  EXPECT_EQ(wide[0xF1 - 1], wchar_t(0x00F1));
  EXPECT_EQ(WideToCp1252(wide), all);
  EXPECT_EQ(WideToCp1252(std::wstring{L'A', wchar_t(0x0100), L'B'}), "A?B");
  // A surrogate pair, one code point, turns into a single question mark.
  EXPECT_EQ(WideToCp1252(std::wstring{L'x', wchar_t(0xD83D), wchar_t(0xDE00), L'y'}), "x?y");
}

}  // namespace
}  // namespace kx
