// The key and FOR expression evaluator: a table of expressions and results,
// and of bad expressions and their messages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <random>

#include "base/date.h"
#include "base/number_text.h"

#include "tests/tables/cdx/fixture_support.h"

namespace kx::cdx::test {
namespace {

// Builds a one-record table with one field of each kind the expression cases use: text with
// accented letters and trailing blanks, a number with two decimals, a date on a leap day, a
// logical, a nullable text that holds no value, and an integer.
ValueTable Sample() {
  ValueTable t;
  t.AddField("NOMBRE", 'C', 10);
  t.AddField("IMPORTE", 'N', 10, 2);
  t.AddField("FECHA", 'D', 8);
  t.AddField("L340", 'L', 1);
  t.AddField("CNUL", 'C', 4, 0, true);
  t.AddField("IFLD", 'I', 4);
  // The `true` passed to Append is what makes DELETED() give true and !DELETED() false in the
  // cases below. IMPORTE is -12.5 with two decimals, so STR(IMPORTE,9) rounds half away from zero
  // to -13, and STR(IMPORTE,8,2) shows -12.50.
  t.Append({kx::Value::Text("José Ñu   "), kx::Value::Number(-12.5, 2), kx::Value::FromDate(kx::Date{JdnOf(2024, 2, 29)}),
            kx::Value::Logical(true), kx::Value(), kx::Value::Number(7)},
           true);
  return t;
}

// Each case is compiled against the sample table and checked three ways: the type letter and width
// the compiler reports, and the value from evaluating it. For example, nombre+'x' joins a 10-wide
// field and a 1-wide literal, so it is 11 wide. NOMBRE-'x' also joins them, but moves the field's
// trailing blanks after the 'x'.
TEST(Expr, Evaluates) {
  ValueTable t = Sample();
  using V = kx::Value;
  struct Case {
    const char* expr;
    V want;
    char type;
    int width;
  } cases[] = {
      {"NOMBRE", V::Text("José Ñu   "), 'C', 10},
      {"nombre+'x'", V::Text("José Ñu   x"), 'C', 11},
      {"NOMBRE-'x'", V::Text("José Ñux   "), 'C', 11},
      {"UPPER(NOMBRE)", V::Text("JOSÉ ÑU   "), 'C', 10},
      {"LOWER(NOMBRE)", V::Text("josé ñu   "), 'C', 10},
      {"SUBSTR(NOMBRE,2,3)", V::Text("osé"), 'C', 3},
      {"SUBSTR(NOMBRE,6)", V::Text("Ñu   "), 'C', 5},
      {"LEFT(NOMBRE,2)+RIGHT(NOMBRE,4)", V::Text("Jou   "), 'C', 6},
      {"TRIM(NOMBRE)+'|'", V::Text("José Ñu|"), 'C', 11},
      {"ALLTRIM('  a  ')", V::Text("a"), 'C', 5},
      {"LTRIM('  a ')", V::Text("a "), 'C', 4},
      {"PADL('ab',5,'0')", V::Text("000ab"), 'C', 5},
      {"PADR('ab',4)", V::Text("ab  "), 'C', 4},
      {"PADC('ab',6,'*')", V::Text("**ab**"), 'C', 6},
      {"STR(IMPORTE,9)", V::Text("      -13"), 'C', 9},
      {"STR(IMPORTE,8,2)", V::Text("  -12.50"), 'C', 8},
      {"STR(123456,4)", V::Text("****"), 'C', 4},
      {"STR(0,9)", V::Text("        0"), 'C', 9},
      {"VAL(' 12.75x')", V::Number(12.75), 'N', 8},
      {"DTOS(FECHA)", V::Text("20240229"), 'C', 8},
      {"DTOS({})", V::Text("        "), 'C', 8},
      {"DTOC(FECHA)", V::Text("29-02-24"), 'C', 8},
      {"CTOD('01-03-2024')-FECHA", V::Number(1), 'N', 8},
      {"YEAR(CTOD('01-03-24'))", V::Number(1924), 'N', 8},
      {"CTOD('31-12-19')", V::FromDate(kx::Date{JdnOf(2019, 12, 31)}), 'D', 8},
      {"CTOD('31-12-20')", V::FromDate(kx::Date{JdnOf(1920, 12, 31)}), 'D', 8},
      {"CTOD('30-02-24')", V::FromDate(kx::Date{}), 'D', 8},
      {"FECHA+1", V::FromDate(kx::Date{JdnOf(2024, 3, 1)}), 'D', 8},
      {"{^2024-03-01}>FECHA", V::Logical(true), 'L', 1},
      {"YEAR(FECHA)*10000+MONTH(FECHA)*100+DAY(FECHA)", V::Number(20240229), 'N', 8},
      {"IIF(L340,'SI','NO ')", V::Text("SI"), 'C', 3},
      {"IIF(.NOT.L340,1,2)", V::Number(2), 'N', 8},
      {"DELETED()", V::Logical(true), 'L', 1},
      {"!DELETED()", V::Logical(false), 'L', 1},
      {"RECNO()", V::Number(1), 'N', 8},
      {"IMPORTE>0 .OR. L340 .AND. !.F.", V::Logical(true), 'L', 1},
      {"IMPORTE*2+10/4-3%2", V::Number(-23.5), 'N', 8},
      {"-IMPORTE", V::Number(12.5), 'N', 8},
      {"2^3**2", V::Number(512), 'N', 8},
      {"NOMBRE='Jos'", V::Logical(true), 'L', 1},
      {"NOMBRE=='Jos'", V::Logical(false), 'L', 1},
      {"'Jos'=NOMBRE", V::Logical(false), 'L', 1},
      {"NOMBRE<>'Ana'", V::Logical(true), 'L', 1},
      {"NOMBRE#'José'", V::Logical(false), 'L', 1},
      {"'Ñ'$NOMBRE", V::Logical(true), 'L', 1},
      {"T->NOMBRE", V::Text("José Ñu   "), 'C', 10},
      {"JOURNAL.IMPORTE<=-12.5", V::Logical(true), 'L', 1},
      {"CNUL", V(), 'C', 4},
      {"IFLD", V::Number(7), 'I', 4},
      {"IFLD+1", V::Number(8), 'N', 8},
      {"EMPTY(NOMBRE)", V::Logical(false), 'L', 1},
      // The text, number and date functions as xBase gives them (base/'s,
      // which the rest of the program shows and reads with): STR rounds the
      // decimal the user typed half away from zero (1.005 is 1.01, not the
      // 1.00 of the nearest double), keeps as many decimals as fit and gives
      // asterisks only when the whole part does not; UPPER and LOWER map
      // every Windows-1252 letter that has the other case.
      {"STR(1.005,10,2)", V::Text("      1.01"), 'C', 10},
      {"STR(2.675,5,2)", V::Text(" 2.68"), 'C', 5},
      {"STR(-1.005,6,2)", V::Text(" -1.01"), 'C', 6},
      {"STR(2.5,3)", V::Text("  3"), 'C', 3},
      {"STR(-2.5,3)", V::Text(" -3"), 'C', 3},
      {"STR(-0.001,5,2)", V::Text(" 0.00"), 'C', 5},
      {"STR(7)", V::Text("         7"), 'C', 10},
      {"STR(3.14159,4,3)", V::Text("3.14"), 'C', 4},
      {"STR(99.996,5,2)", V::Text("100.0"), 'C', 5},
      {"STR(1234.5,4,1)", V::Text("1235"), 'C', 4},
      {"STR(12345,4)", V::Text("****"), 'C', 4},
      {"STR(VAL('1.005'),10,2)", V::Text("      1.01"), 'C', 10},
      {"STR(VAL(' -.5x'),5,2)", V::Text("-0.50"), 'C', 5},
      {"STR(VAL('1.2.3'),5,2)", V::Text(" 1.20"), 'C', 5},
      {"STR(VAL('abc'),3)", V::Text("  0"), 'C', 3},
      {"PADL(IMPORTE,8)", V::Text("  -12.50"), 'C', 8},
      {"DTOS(CTOD('1/3/2024'))", V::Text("20240301"), 'C', 8},
      {"DTOS(CTOD('01.03.24'))", V::Text("19240301"), 'C', 8},
      {"DTOS(CTOD('31-12-19'))", V::Text("20191231"), 'C', 8},
      {"DTOS(CTOD('29-02-23'))", V::Text("        "), 'C', 8},
      {"DTOS(CTOD(''))", V::Text("        "), 'C', 8},
      {"DTOC(CTOD('x'))", V::Text("  -  -  "), 'C', 8},
      {"DTOC({^2001-07-04})", V::Text("04-07-01"), 'C', 8},
      {"UPPER('àçöÿšœž ß')", V::Text("ÀÇÖŸŠŒŽ ß"), 'C', 9},
      {"LOWER('ÀÇÖŸŠŒŽ×÷')", V::Text("àçöÿšœž×÷"), 'C', 9},
      {"SUBS(NOMB,1,1)", V(), 'C', 1},  // replaced below: abbreviations of functions only
  };
  for (const Case& c : cases) {
    // The placeholder case names its field by an abbreviation, NOMB, while only function names may
    // be abbreviated. It is skipped here, and abbreviations are checked after the loop with the
    // field name written in full.
    if (std::string(c.expr) == "SUBS(NOMB,1,1)") continue;
    SCOPED_TRACE(c.expr);
    std::unique_ptr<Expr> e;
    Status s = Compile(c.expr, t, &e);
    ASSERT_TRUE(s.ok()) << s.message();
    EXPECT_EQ(e->type(), c.type);
    EXPECT_EQ(e->width(), c.width);
    kx::Value v;
    // The evaluation reads the table's current record, so RECNO() is 1.
    ASSERT_TRUE(e->Eval(t, &v).ok());
    // Numbers are compared within a few units of the last place, because arithmetic such as 10/4
    // or 3%2 need not land on the exact double. Every other type must compare equal with ==.
    if (c.want.IsNumber() && v.IsNumber()) {
      EXPECT_DOUBLE_EQ(v.number(), c.want.number());
    } else {
      // On a mismatch the message shows the type letter and text that came back, which tells a
      // wrong type apart from a wrong value.
      EXPECT_TRUE(v == c.want) << "got type " << v.TypeLetter() << " '" << v.text() << "'";
    }
  }
  std::unique_ptr<Expr> e;
  // SUBS and ALLT are taken as SUBSTR and ALLTRIM because the field name is written out in full.
  ASSERT_TRUE(Compile("SUBS(NOMBRE,1,1)+ALLT(' x ')", t, &e).ok());
  // UPPE compiles as an abbreviation of UPPER.
  EXPECT_TRUE(Compile("UPPE(NOMBRE)", t, &e).ok());
}

// Every bad expression must fail with kErrExpression, leave the output pointer empty, and give a
// message that starts with the expected text. Positions count characters from 1. In "NOMBRE+1" the
// + is at position 7, and in "UPPER(NOMBRE" the missing ')' is reported at 13, one past the last
// character.
TEST(Expr, BadExpressionsNameThePositionAndTheFault) {
  ValueTable t = Sample();
  struct Case {
    const char* expr;
    const char* message;
  } cases[] = {
      {"NOMBREX", "position 1: unknown field 'NOMBREX'"},
      {"UPPER(NOMBRE", "position 13: ')' or ',' expected"},
      {"FOO(1)", "position 1: unknown function 'FOO'"},
      {"NOMBRE+1", "position 7: operator + cannot join text and number"},
      {"IMPORTE='a'", "position 8: cannot compare number with text"},
      {"SUBSTR(1,2)", "position 8: argument 1 of SUBSTR() must be text"},
      {"LEFT(NOMBRE)", "position 1: LEFT() takes 2 arguments, not 1"},
      {"'abc", "position 1: text literal without its closing '"},
      {"L340 .XOR. L340", "position 6: unknown operator .XOR."},
      {"IIF(L340,1,'a')", "position 12: IIF() branches of different types"},
      {"NOMBRE NOMBRE", "position 8: unexpected 'NOMBRE'"},
      {"", "position 1: a value expected"},
      {"IMPORTE .AND. L340", "position 9: .AND. needs logical operands"},
      {"{^2024-02-30}", "position 1: bad date literal"},
      {"NOMBRE @ 1", "position 8: unexpected character '@'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expr);
    std::unique_ptr<Expr> e;
    Status s = Compile(c.expr, t, &e);
    EXPECT_FALSE(s.ok());
    EXPECT_EQ(s.code(), kErrExpression);
    // rfind with a start of 0 only matches at the very beginning, so this checks a prefix. The
    // real message may carry more text after it.
    EXPECT_EQ(s.message().rfind(c.message, 0), 0u) << s.message();
    // A failed compile must not hand back a partly built expression.
    EXPECT_FALSE(e);
  }
}

// For each type, a lower value must encode to a byte string that compares lower. This lets a tag
// order keys of any type by comparing bytes alone, the same as it orders text keys.
TEST(Expr, KeyEncodingsSortAsTheirValues) {
  struct Case {
    char type;
    kx::Value low, high;
  } cases[] = {
      {'N', kx::Value::Number(-2), kx::Value::Number(-1)},   {'N', kx::Value::Number(-0.5), kx::Value::Number(0)},
      {'N', kx::Value::Number(0), kx::Value::Number(1e-9)},  {'N', kx::Value::Number(99.5), kx::Value::Number(1e12)},
      {'I', kx::Value::Number(-2147483647), kx::Value::Number(-1)}, {'I', kx::Value::Number(0), kx::Value::Number(2147483647)},
      {'Y', kx::Value::Number(-0.0001), kx::Value::Number(0)}, {'D', kx::Value::FromDate(kx::Date{}), kx::Value::FromDate(kx::Date{2400000})},
      {'L', kx::Value::Logical(false), kx::Value::Logical(true)},
  };
  for (const Case& c : cases) {
    TagInfo t;
    t.name = "T";
    t.key_type = c.type;
    // Integer keys take 4 bytes, logical keys 1, and number, currency and date keys 8.
    t.key_length = c.type == 'I' ? 4 : c.type == 'L' ? 1 : 8;
    std::string a, b;
    ASSERT_TRUE(EncodeKey(c.low, t, &a).ok());
    ASSERT_TRUE(EncodeKey(c.high, t, &b).ok());
    EXPECT_LT(a, b) << c.type;
  }
  TagInfo n;
  n.name = "N";
  n.key_type = 'N';
  n.key_length = 8;
  std::string k;
  // Zero and negative zero must give the same 8 bytes, so both land on one key and a search for 0
  // finds -0.0 too.
  ASSERT_TRUE(EncodeKey(kx::Value::Number(0), n, &k).ok());
  EXPECT_EQ(k, std::string("\x80\0\0\0\0\0\0\0", 8));
  ASSERT_TRUE(EncodeKey(kx::Value::Number(-0.0), n, &k).ok());
  EXPECT_EQ(k, std::string("\x80\0\0\0\0\0\0\0", 8));
  // A nullable tag adds one leading byte, which takes the key length from 8 to 9. A null value
  // encodes as nine zero bytes. A value that is present puts 0x80 before its usual 8-byte form, so
  // nulls sort before every value.
  n.nullable = true;
  n.key_length = 9;
  ASSERT_TRUE(EncodeKey(kx::Value(), n, &k).ok());
  EXPECT_EQ(k, std::string(9, '\0'));
  ASSERT_TRUE(EncodeKey(kx::Value::Number(0), n, &k).ok());
  EXPECT_EQ(k, std::string("\x80\x80\0\0\0\0\0\0\0", 9));
  // A text value offered to a numeric tag is refused with kErrExpression, not converted.
  EXPECT_EQ(EncodeKey(kx::Value::Text("x"), n, &k).code(), kErrExpression);
}

// A record as the table stores it: the field values are read from the bytes
// the way the table decodes them (text as stored, numbers as VAL reads their
// digits, dates through STOD); the bytes themselves are offered only when
// `offer_bytes`.
class StoredRecord : public RecordContext {
 public:
  // Holds the field descriptions in declaration order. A field's number is its index here, which
  // is what FieldIndex returns and what Field and FieldValue take.
  std::vector<FieldInfo> fields;
  // This vector is kept parallel to `fields`. AddField fills each entry with `width` blanks, and
  // the test then assigns contents of exactly that width.
  std::vector<std::string> values;  // the stored bytes of each field
  // This flag is what Deleted() reports. The test sets it at random in each round.
  bool deleted = false;
  // When this is false, FieldBytes gives an empty view, which forces expressions and ComputeKeys
  // onto the path through values.
  bool offer_bytes = true;

  void AddField(const std::string& name, char type, int width, int decimals = 0, bool nullable = false) {
    FieldInfo f;
    f.name = name;
    f.type = type;
    f.width = width;
    f.decimals = decimals;
    f.nullable = nullable;
    fields.push_back(f);
    values.emplace_back(size_t(width), ' ');
  }
  int FieldCount() const override { return int(fields.size()); }
  // Names are matched exactly, case included, by a linear search; an unknown name gives -1.
  int FieldIndex(std::string_view name) const override {
    for (size_t i = 0; i < fields.size(); ++i)
      if (fields[i].name == name) return int(i);
    return -1;
  }
  // `i` must be a valid field number, such as one FieldIndex returned.
  const FieldInfo& Field(int i) const override { return fields[size_t(i)]; }
  // Each field is decoded from its bytes the way the table decodes it. N fields go through
  // TextToNumber with the field's decimals, and D fields through STOD. Every other type comes back
  // as its raw bytes, trailing blanks included.
  kx::Value FieldValue(int i) const override {
    const std::string& b = values[size_t(i)];
    switch (fields[size_t(i)].type) {
      case 'N': return kx::Value::Number(kx::TextToNumber(b), fields[size_t(i)].decimals);
      case 'D': return kx::Value::FromDate(kx::STOD(b));
      default: return kx::Value::Text(b);
    }
  }
  // Every round stands for the same single record, so RECNO() is always 1.
  uint32_t RecNo() const override { return 1; }
  bool Deleted() const override { return deleted; }
  std::string_view FieldBytes(int i) const override { return offer_bytes ? std::string_view(values[size_t(i)]) : std::string_view(); }
};

// Keys and FOR results evaluated straight from the stored bytes are what
// evaluating through values gives, over a table of stored field contents
// (blanks, signs, rounding, digits that overflow STR's width, text in a
// number field, invalid and empty dates, accented text) and random records;
// the keys CdxFile computes with and without the bytes are the same; shapes
// not taken from the bytes (functions of text, arithmetic, a field that may
// be null) and a context without bytes say so and leave the result alone.
TEST(Expr, FromStoredBytesAsThroughValues) {
  StoredRecord r;
  r.AddField("CONTRA", 'C', 20);
  r.AddField("DOC", 'C', 15);
  r.AddField("FACTURA", 'N', 9);
  r.AddField("IMPORTE", 'N', 14, 2);
  r.AddField("FECHA", 'D', 8);
  // NNUL is nullable, so expressions over it go in the group that must not be evaluated from
  // bytes.
  r.AddField("NNUL", 'N', 5, 0, true);
  // These expressions must evaluate to text directly from the stored bytes. They mix plain fields,
  // joins, and STR and DTOS, with widths that fit, widths that cut off, and the default widths.
  const char* text_exprs[] = {"CONTRA", "CONTRA+DOC", "DTOS(FECHA)+STR(FACTURA,9)", "STR(IMPORTE,14,2)", "STR(IMPORTE)",
                              "STR(IMPORTE,6,3)", "STR(FACTURA,4)", "STR(FACTURA)", "STR(FACTURA,12,2)", "'<'+DOC+'>'",
                              "DTOS(FECHA)", "STR(7.5,3)"};
  // These expressions must evaluate to numbers directly from the stored bytes.
  const char* number_exprs[] = {"IMPORTE", "FACTURA", "12.5"};
  // These expressions must evaluate to logicals directly from the stored bytes.
  const char* logical_exprs[] = {"FACTURA>0", "!DELETED()", "DELETED()", "IMPORTE<=-1.5", "FACTURA=0", ".NOT. FACTURA#3",
                                 "IMPORTE>=FACTURA", "FACTURA<100", "FACTURA==7", "FACTURA<>7"};
  // These expressions must refuse all three direct paths. They cover a text function, arithmetic,
  // a nullable field, a width that is computed, and .AND.
  const char* other_exprs[] = {"UPPER(CONTRA)", "FACTURA+1", "STR(NNUL,5)", "NNUL", "NNUL>0", "TRIM(DOC)+CONTRA",
                               "STR(FACTURA,LEN(DOC))", "FACTURA>0 .AND. !DELETED()"};
  // Each stored FACTURA value is exactly 9 bytes and each IMPORTE value exactly 14, the widths of
  // those fields. They include blanks, a lone sign, negative zero, letters among the digits, and
  // values too wide for STR(FACTURA,4).
  const char* facturas[] = {"        0", "        7", "      -12", "999999999", "-99999999", "    12a45", "         ",
                            "-        ", "   -0    ", "  1234567"};
  const char* importes[] = {"          0.00", "         -1.50", "         12.34", "99999999999.99", "-9999999999.99",
                            "          0.05", "         -0.00", "     1234567.8", "              ", "   1.005      "};
  // Each stored date is 8 bytes. They include a 29 February outside a leap year, blanks, zeros, a
  // month 13 and an embedded blank.
  const char* fechas[] = {"20240229", "20230229", "        ", "00000000", "99991231", "19000101", "2024 101", "20241301"};
  // These texts are padded or cut by `fit` to 20 or 15 bytes, so the empty one becomes all blanks
  // and the long one is cut.
  const char* texts[] = {"430000001", "", "JOS\xC9 \xD1U", "ZZZZZZZZZZZZZZZZZZZZZZZZZ"};
  std::vector<std::unique_ptr<Expr>> texts_c, numbers_c, logicals_c, others_c;
  for (const char* e : text_exprs) {
    texts_c.emplace_back();
    ASSERT_TRUE(Compile(e, r, &texts_c.back()).ok()) << e;
  }
  for (const char* e : number_exprs) {
    numbers_c.emplace_back();
    ASSERT_TRUE(Compile(e, r, &numbers_c.back()).ok()) << e;
  }
  for (const char* e : logical_exprs) {
    logicals_c.emplace_back();
    ASSERT_TRUE(Compile(e, r, &logicals_c.back()).ok()) << e;
  }
  for (const char* e : other_exprs) {
    others_c.emplace_back();
    ASSERT_TRUE(Compile(e, r, &others_c.back()).ok()) << e;
  }
  // The same expressions as tags, keys computed by the index.
  std::string dir = kx::test::ScratchFolder("cdx_expr_stored");
  std::unique_ptr<CdxFile> f;
  ASSERT_TRUE(CdxFile::Create(kx::platform::DefaultFileSystem(), dir + "/k.cdx", kx::platform::Share::Exclusive, &f).ok());
  // These tags cover, among others, a descending number, FOR conditions, a LEFT cut, General
  // collation and a nullable field. ComputeKeys must give the same keys for each of them whether
  // or not the bytes are offered.
  const TagSpec specs[] = {
      {"CONTRA", "CONTRA", "", false, false, false, Collation::Machine},
      {"FECHA", "DTOS(FECHA)+STR(FACTURA,9)", "", false, false, false, Collation::Machine},
      {"IMPDESC", "IMPORTE", "", false, false, true, Collation::Machine},
      {"FACTPOS", "FACTURA", "FACTURA>0", false, false, false, Collation::Machine},
      {"NODEL", "CONTRA+DOC", "!DELETED()", false, false, false, Collation::Machine},
      {"CUT", "LEFT(CONTRA,20)+STR(FACTURA,4)", "", false, false, false, Collation::Machine},
      {"GEN", "CONTRA", "", false, false, false, Collation::General},
      {"NUL", "NNUL", "", false, false, false, Collation::Machine},
  };
  for (const TagSpec& spec : specs) {
    int t = 0;
    ASSERT_TRUE(f->AddTag(spec, r, &t).ok()) << spec.name;
  }
  // The file is bound to the record context before ComputeKeys, which resolves the tag
  // expressions' fields against it.
  ASSERT_TRUE(f->Bind(r).ok());

  // The fixed seed makes the 3000 rounds repeat identically from run to run.
  std::mt19937 rng(5);
  // The first 1000 rounds draw contents from the tables above, and the rest build random digits.
  for (int round = 0; round < 3000; ++round) {
    auto pick = [&](const auto& list) { return std::string(list[rng() % std::size(list)]); };
    // Pads with blanks or cuts to exactly `w` bytes.
    auto fit = [](std::string v, int w) {
      v.resize(size_t(w), ' ');
      return v;
    };
    if (round < 1000) {
      r.values[0] = fit(pick(texts), 20);
      r.values[1] = fit(pick(texts), 15);
      r.values[2] = pick(facturas);
      r.values[3] = pick(importes);
      r.values[4] = pick(fechas);
    } else {  // random digits
      char buf[64];
      // The value can take more than 9 characters, and then only its first 9 are stored. For
      // example, rng()%2000000000 = 0 gives -1000000000, which is 11 characters and is stored as
      // -10000000.
      snprintf(buf, sizeof buf, "%9d", int(rng() % 2000000000) - 1000000000);
      r.values[2] = fit(buf, 9).substr(0, 9);
      // The value lies within about ±2.15 million, so "%14.2f" always fills exactly 14 characters.
      snprintf(buf, sizeof buf, "%14.2f", (double(rng()) - 2147483648.0) / 997.0);
      r.values[3] = fit(buf, 14).substr(0, 14);
      // The day runs 1 to 31 for every month, so impossible dates such as 20230231 are stored
      // alongside valid ones.
      snprintf(buf, sizeof buf, "%04d%02d%02d", int(1 + rng() % 9999), int(1 + rng() % 12), int(1 + rng() % 31));
      r.values[4] = buf;
    }
    // NNUL holds the same value in every round, so only its being nullable decides its cases.
    r.values[5] = "   42";
    r.deleted = rng() % 2;
    SCOPED_TRACE("FACTURA '" + r.values[2] + "' IMPORTE '" + r.values[3] + "' FECHA '" + r.values[4] + "'");
    for (size_t i = 0; i < texts_c.size(); ++i) {
      kx::Value want;
      ASSERT_TRUE(texts_c[i]->Eval(r, &want).ok());
      // The "pre" start checks that EvalText appends its text to the output rather than replacing
      // it.
      std::string got = "pre";
      ASSERT_TRUE(texts_c[i]->EvalText(r, &got)) << text_exprs[i];
      EXPECT_EQ(got, "pre" + want.text()) << text_exprs[i];
    }
    for (size_t i = 0; i < numbers_c.size(); ++i) {
      kx::Value want;
      ASSERT_TRUE(numbers_c[i]->Eval(r, &want).ok());
      // The output starts at -1, so a call that returned true without writing would fail on the
      // value.
      double got = -1;
      ASSERT_TRUE(numbers_c[i]->EvalNumber(r, &got)) << number_exprs[i];
      EXPECT_EQ(got, want.number()) << number_exprs[i];
      // The sign of zero must match too. A stored "-0.00" or "   -0    " must come out as the same
      // zero, signed or not, that the path through values gives.
      EXPECT_EQ(std::signbit(got), std::signbit(want.number())) << number_exprs[i];
    }
    for (size_t i = 0; i < logicals_c.size(); ++i) {
      kx::Value want;
      ASSERT_TRUE(logicals_c[i]->Eval(r, &want).ok());
      // The output starts as the opposite of the expected result, so a call that does not write it
      // cannot pass.
      bool got = !want.logical();
      ASSERT_TRUE(logicals_c[i]->EvalLogical(r, &got)) << logical_exprs[i];
      EXPECT_EQ(got, want.logical()) << logical_exprs[i];
    }
    std::string untouched = "x";
    double n = 0;
    bool b = false;
    for (size_t i = 0; i < others_c.size(); ++i) {
      EXPECT_FALSE(others_c[i]->EvalText(r, &untouched) || others_c[i]->EvalNumber(r, &n) || others_c[i]->EvalLogical(r, &b))
          << other_exprs[i];
    }
    RecordKeys direct, through_values;
    Status s = f->ComputeKeys(r, &direct);
    ASSERT_TRUE(s.ok()) << s.message();
    // The bytes are withdrawn, so every direct call must now give false, even for the shapes that
    // succeeded above. ComputeKeys must then take the path through values. The flag is restored
    // before the next round.
    r.offer_bytes = false;
    EXPECT_FALSE(texts_c[1]->EvalText(r, &untouched));
    EXPECT_FALSE(numbers_c[0]->EvalNumber(r, &n));
    EXPECT_FALSE(logicals_c[0]->EvalLogical(r, &b));
    s = f->ComputeKeys(r, &through_values);
    r.offer_bytes = true;
    ASSERT_TRUE(s.ok()) << s.message();
    // Both sets of keys must be identical, so a tag's keys do not depend on whether the record
    // offered its bytes.
    ASSERT_EQ(direct, through_values);
    EXPECT_EQ(untouched, "x");
  }
}

}  // namespace
}  // namespace kx::cdx::test
