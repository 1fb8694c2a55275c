// GENERAL-collation keys: the weight table against the reference files
// (its "seen" marks name exactly the bytes their keys show), the promises of
// the layout (order by letters, then accents, never by case), and the keys
// a seek looks for.
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <set>

#include "tests/tables/cdx/fixture_support.h"
#include "tables/cdx/general.h"

namespace kx::cdx::test {
namespace {

std::string Hex(const std::string& s) {
  std::string out;
  char buf[4];
  for (unsigned char c : s) {
    snprintf(buf, sizeof buf, "%02X", c);
    out += buf;
  }
  return out;
}

TagInfo GeneralTag(int chars, bool nullable = false) {
  TagInfo t;
  t.name = "G";
  t.key_type = 'C';
  t.collation = Collation::General;
  t.nullable = nullable;
  t.key_length = 2 * chars + (nullable ? 1 : 0);
  return t;
}

std::string Key(const std::string& text, int chars = 20) {
  std::string k;
  Status s = EncodeKey(kx::Value::Text(text), GeneralTag(chars), &k);
  EXPECT_TRUE(s.ok()) << s.message();
  return k;
}

// The bytes marked seen are exactly those in the values of the reference
// files' GENERAL tags (whose keys the fixture tests recompute).
TEST(GeneralWeights, SeenMarksAreTheBytesOfTheReferenceKeys) {
  std::set<unsigned char> in_values;
  for (const char* name : {"Empresa_gen", "Journal_gen"}) {
    std::unique_ptr<CdxFile> f;
    ASSERT_TRUE(CdxFile::Open(kx::platform::DefaultFileSystem(),
                              kx::test::FixturePath(std::string("reference-tables/") + name + ".cdx"),
                              kx::platform::Access::Read, kx::platform::Share::Shared, &f)
                    .ok());
    MemTable table;
    ASSERT_TRUE(table.Load(kx::test::FixturePath(std::string("reference-tables/") + name + ".dbf")));
    ASSERT_TRUE(f->Bind(table).ok());
    for (int i = 0; i < f->TagCount(); ++i) {
      if (f->Tag(i).collation != Collation::General) continue;
      std::unique_ptr<Expr> e;
      ASSERT_TRUE(Compile(f->Tag(i).key_expr, table, &e).ok());
      for (uint32_t r = 1; r <= table.records.size(); ++r) {
        table.current = r;
        kx::Value v;
        ASSERT_TRUE(e->Eval(table, &v).ok());
        for (unsigned char c : v.text()) in_values.insert(c);
      }
    }
  }
  for (int c = 0; c < 256; ++c) {
    bool seen = GeneralWeightOf(static_cast<unsigned char>(c)).flags & kGeneralSeen;
    EXPECT_EQ(seen, in_values.count(static_cast<unsigned char>(c)) == 1) << "byte " << c;
  }
}

// What the key layout relies on, for every byte: weights above every accent
// code and the zero fill, accent codes only on bytes with a place, and one
// weight and accent for both cases of a letter.
TEST(GeneralWeights, EveryByteKeepsTheLayoutsRules) {
  // Windows-1252 case pairs: a-z, à-þ but ÷, š œ ž ÿ.
  std::vector<std::pair<int, int>> pairs;
  for (int c = 'a'; c <= 'z'; ++c) pairs.push_back({c, c - 32});
  for (int c = 0xE0; c <= 0xFE; ++c)
    if (c != 0xF7) pairs.push_back({c, c - 32});
  pairs.insert(pairs.end(), {{0x9A, 0x8A}, {0x9C, 0x8C}, {0x9E, 0x8E}, {0xFF, 0x9F}});
  for (int c = 0; c < 256; ++c) {
    const GeneralWeight& w = GeneralWeightOf(static_cast<unsigned char>(c));
    EXPECT_GE(w.primary, 0x10) << "byte " << c;
    EXPECT_LE(w.accent, 9) << "byte " << c;
    if (w.accent) {
      EXPECT_TRUE(w.flags & kGeneralPlace) << "byte " << c;
    }
  }
  for (auto [lower, upper] : pairs) {
    const GeneralWeight& a = GeneralWeightOf(static_cast<unsigned char>(lower));
    const GeneralWeight& b = GeneralWeightOf(static_cast<unsigned char>(upper));
    EXPECT_EQ(a.primary, b.primary) << "byte " << lower;
    EXPECT_EQ(a.accent, b.accent) << "byte " << lower;
    EXPECT_EQ(a.flags & kGeneralPlace, b.flags & kGeneralPlace) << "byte " << lower;
  }
}

// Keys as the reference files store them, and their order: each row sorts
// after the one before it (or has the same key, '='): blanks only, leading
// blanks, signs, digits, then letters, a letter before its accented forms
// and both before a longer text; case never counts.
TEST(GeneralKeys, SortByLettersThenAccentsNeverByCase) {
  struct Row {
    const char* text;
    char relation;  // '<' after the previous row, '=' same key
  } rows[] = {
      {"", '<'},           {"   ", '='},          {"  01", '<'},       {",", '<'},
      {"-", '<'},          {".", '<'},          {"/", '<'},          {"0", '<'},
      {"00", '<'},         {"01", '<'},         {"1", '<'},          {"9", '<'},
      {"A", '<'},          {"a", '='},          {"Á", '<'},          {"á", '='},
      {"À", '<'},          {"AB", '<'},         {"ÁB", '<'},         {"AREA", '<'},
      {"ÁREA", '<'},       {"área", '='},       {"ARENA", '<'},      {"BANCO N", '<'},
      {"BANCO Ñ", '<'},    {"banco ñ", '='},    {"BANCO O", '<'},    {"CAJA", '<'},
      {"Caja", '='},       {"caja  ", '='},     {"CAJA 1", '<'},     {"Cigueña", '<'},
      {"Cigüeña", '<'},    {"CIGÜEÑA", '='},    {"Cigüeñas", '<'},   {"Mañana", '<'},
      {"Manzana", '<'},    {"Nono", '<'},       {"Ñoño", '<'},       {"Nora", '<'},
      {"Óptica", '<'},     {"Optimo", '<'},     {"ZETA", '<'},       {"Zeta", '='},
  };
  std::string prev;
  for (size_t i = 0; i < std::size(rows); ++i) {
    std::string k = Key(rows[i].text);
    ASSERT_EQ(k.size(), 40u);
    if (i > 0) {
      if (rows[i].relation == '=')
        EXPECT_EQ(k, prev) << rows[i].text;
      else
        EXPECT_LT(prev, k) << rows[i].text;
    }
    prev = k;
  }
  // Byte for byte as the reference files hold them (Journal_gen CONTRA,
  // Empresa_gen CODEMP): weights, then the accent places, then zeros.
  EXPECT_EQ(Hex(Key("Cigüeña")), "626A68786670600000040005" + std::string(56, '0'));
  EXPECT_EQ(Hex(Key("  01", 4)), "1111565700000000");
  EXPECT_EQ(Hex(Key("", 3)), "000000000000");
}

// A text longer than the key is cut to the key's characters before its
// trailing blanks go; a nullable key has its marker in front.
TEST(GeneralKeys, CutToTheKeyAndNullable) {
  EXPECT_EQ(Key("Ñandú, S.A.", 4), Key("Ñand", 4));
  EXPECT_EQ(Key("AB  XYZ", 4), Key("AB", 4));
  std::string k;
  ASSERT_TRUE(EncodeKey(kx::Value::Text("ñu"), GeneralTag(3, true), &k).ok());
  EXPECT_EQ(Hex(k), "80" "7078" "0500" "0000");
  ASSERT_TRUE(EncodeKey(kx::Value(), GeneralTag(3, true), &k).ok());
  EXPECT_EQ(Hex(k), "00000000000000");
  EXPECT_EQ(EncodeKey(kx::Value::Number(1), GeneralTag(3), &k).code(), kErrExpression);
}

// The keys a seek looks for: a whole key when the text fills the key (or the
// value is no text); for a shorter text on a GENERAL tag the letters of the
// text as match and its own key as start; machine tags as before.
TEST(GeneralKeys, SeekKeys) {
  TagInfo machine;
  machine.name = "M";
  machine.key_type = 'C';
  machine.key_length = 6;
  TagInfo number;
  number.name = "N";
  number.key_type = 'N';
  number.key_length = 8;
  number.collation = Collation::General;  // as a header may say; numbers ignore it
  struct Case {
    const char* what;
    TagInfo tag;
    kx::Value value;
    std::string start, match;  // hex
  } cases[] = {
      {"short text", GeneralTag(5), kx::Value::Text("Ñu  "), "70780500" "000000000000", "7078"},
      {"text of the key's width", GeneralTag(4), kx::Value::Text("Ñu  "), "7078050000000000", "7078050000000000"},
      {"text that fills the key", GeneralTag(2), kx::Value::Text("Ñu"), "70780500", "70780500"},
      {"longer text", GeneralTag(2), kx::Value::Text("Ñuñu"), "70780500", "70780500"},
      {"blanks only", GeneralTag(2), kx::Value::Text("  "), "00000000", "00000000"},
      {"empty text", GeneralTag(2), kx::Value::Text(""), "00000000", ""},
      {"nullable", GeneralTag(2, true), kx::Value::Text("u"), "8078000000", "8078"},
      {"machine", machine, kx::Value::Text("Ñu "), Hex("Ñu "), Hex("Ñu ")},
      {"number", number, kx::Value::Number(1), "BFF0000000000000", "BFF0000000000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SeekKey k;
    Status s = EncodeSeekKey(c.value, c.tag, &k);
    ASSERT_TRUE(s.ok()) << s.message();
    EXPECT_EQ(Hex(k.start), c.start);
    EXPECT_EQ(Hex(k.match), c.match);
  }
  SeekKey k;
  EXPECT_EQ(EncodeSeekKey(kx::Value::Logical(true), GeneralTag(2), &k).code(), kErrExpression);
}

}  // namespace
}  // namespace kx::cdx::test
