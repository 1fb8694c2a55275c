// Writing tables: field stores and their errors, appends, deletion marks,
// removing all records, append-from by name; every tag kept in step (the
// index check after each change); what other xBase readers see.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/date.h"
#include "errors/record/error_record.h"
#include "tests/support/written_tables.h"
#include "tests/tables/table_fixtures.h"
#include "tables/area.h"
#include "tables/check.h"
#include "tables/workareas.h"

namespace kx::tables {
namespace {

using test::RecordingHandler;

std::string Pad(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}

void ExpectIndexSound(WorkAreas& w) {
  Fault f = CheckIndex(*w.Current());
  EXPECT_TRUE(f.ok()) << f.file << ": " << f.what;
}

TEST(TableWrite, FieldStoresReachTheFileAndTheIndex) {
  std::string dir = test::ScratchFolder("tables_write_fields");
  std::string t = test::CopyTable(test::Reference("Journal"), dir, "Journal");
  {
    WorkAreas w;
    ASSERT_TRUE(w.Open(t, "J"));
    ASSERT_TRUE(w.GoTo(7));
    EXPECT_TRUE(w.PutField("contra", Value::Text("ZZZ NUEVO")));
    EXPECT_TRUE(w.PutField("FACTURA", Value::Number(123456789)));
    EXPECT_TRUE(w.PutField("IMPORTE", Value::Number(-1234.567, 2)));
    EXPECT_TRUE(w.PutField("FECHA", Value::FromDate(DateFromYmd(2024, 2, 29))));
    EXPECT_TRUE(w.PutField("L340", Value::Logical(true)));
    EXPECT_TRUE(w.PutField("NOTAS", Value::Memo(std::string(5000, 'x') + "\r\nfin")));
    // Not yet left: a reader of the same handle sees the new values.
    EXPECT_EQ(w.GetField("CONTRA").text(), Pad("ZZZ NUEVO", 20));
    ASSERT_TRUE(w.GoTo(8));
    // A text longer than its field is cut; memo text is stored whole.
    EXPECT_TRUE(w.PutField("SERIE", Value::Text("ABCDEF")));
    ASSERT_TRUE(w.GoTo(1000));
    EXPECT_TRUE(w.PutField("NOTAS", Value::Memo("short now")));  // in place, in the old blocks
    ASSERT_TRUE(w.Delete());
    ASSERT_TRUE(w.GoTo(2));
    ASSERT_TRUE(w.Recall());
    ASSERT_TRUE(w.Commit());
    ExpectIndexSound(w);
  }
  WorkAreas w;
  ASSERT_TRUE(w.Open(t, "J", OpenMode::Exclusive, true));
  w.GoTo(7);
  EXPECT_EQ(w.GetField("CONTRA").text(), Pad("ZZZ NUEVO", 20));
  EXPECT_EQ(w.GetField("FACTURA").number(), 123456789);
  EXPECT_DOUBLE_EQ(w.GetField("IMPORTE").number(), -1234.57);
  EXPECT_EQ(w.GetField("FECHA").date(), DateFromYmd(2024, 2, 29));
  EXPECT_TRUE(w.GetField("L340").logical());
  EXPECT_EQ(w.GetField("NOTAS").text(), std::string(5000, 'x') + "\r\nfin");
  w.GoTo(8);
  EXPECT_EQ(w.GetField("SERIE").text(), "ABC");
  w.GoTo(1000);
  EXPECT_TRUE(w.Deleted());
  EXPECT_EQ(w.GetField("NOTAS").text(), "short now");
  w.GoTo(2);
  EXPECT_FALSE(w.Deleted());
  ExpectIndexSound(w);
  // The changed key is where the tag says.
  ASSERT_TRUE(w.SetOrder(w.OrderByName("CONTRA")));
  EXPECT_TRUE(w.Seek(Value::Text("ZZZ NUEVO")));
  EXPECT_EQ(w.RecNo(), 7u);
  ASSERT_TRUE(w.Skip(-1));
  EXPECT_LT(w.GetField("CONTRA").text(), Pad("ZZZ NUEVO", 20));
  w.Close();
  test::KeepWrittenTable(t, "Journal");
}

TEST(TableWrite, WrongTypesAndNumbersTooLongRaiseTheDataTypeError) {
  std::string dir = test::ScratchFolder("tables_write_types");
  std::string t = test::CopyTable(test::Reference("Journal"), dir, "Journal");
  WorkAreas w;
  ASSERT_TRUE(w.Open(t, "J"));
  w.GoTo(3);
  struct Case {
    const char* field;
    Value value;
  };
  const Case cases[] = {
      {"L340", Value::Text("T")},               // text into a logical
      {"FACTURA", Value::Text("12")},           // text into a numeric
      {"FECHA", Value::Number(20240101)},       // number into a date
      {"CONTRA", Value::Number(1)},             // number into a character field
      {"CONTRA", Value()},                      // no value into a field that cannot be null
      {"FACTURA", Value::Number(1234567890)},   // ten digits into N(9)
      {"IMPORTE", Value::Number(1e12, 2)},      // 1000000000000.00 into N(14,2)
      {"NOTAS", Value::Logical(true)},          // logical into a memo
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    Value before = w.GetField(c.field);
    RecordingHandler h;
    EXPECT_FALSE(w.PutField(c.field, c.value));
    ASSERT_EQ(h.errors.size(), 1u);
    EXPECT_EQ(h.errors[0].gen_code, 33);
    EXPECT_EQ(h.errors[0].sub_code, 1020);
    EXPECT_EQ(h.errors[0].os_code, 0u);
    EXPECT_EQ(*h.errors[0].sub_system, "DBFCDX");
    EXPECT_FALSE(h.errors[0].can_retry);
    EXPECT_EQ(w.LastError(), 1020);
    EXPECT_EQ(w.GetField(c.field), before);  // nothing stored
  }
  // The largest number that fits does fit, and the error number is gone
  // once an operation succeeds.
  EXPECT_TRUE(w.PutField("FACTURA", Value::Number(-99999999)));
  EXPECT_TRUE(w.PutField("IMPORTE", Value::Number(99999999999.99, 2)));
  EXPECT_EQ(w.LastError(), 0);
}

// The record copy of the refresh (each field read, then stored into a new
// record) on every field type: the stored bytes come out the same, also the
// currency amounts at the ends of their range, datetimes, nulls, binary
// fields and the blank records 10, 20 ... (a blank number, date or logical
// stays blank, though it reads as 0, the empty date or false); memos the
// same text.
TEST(TableWrite, RecordImagesCopyEveryTypeExactly) {
  std::string dir = test::ScratchFolder("tables_write_image");
  std::string t = test::CopyTable(test::Reference("Types"), dir, "Types");
  WorkAreas w;
  ASSERT_TRUE(w.Open(t, "T"));
  const uint32_t n = w.RecCount();
  const int ifld = w.FieldPos("IFLD");  // its tag is a candidate: a new value each
  for (uint32_t r = 1; r <= n; ++r) {
    SCOPED_TRACE(r);
    ASSERT_TRUE(w.GoTo(r));
    const std::string before = w.Current()->rec;
    std::vector<Value> image;
    for (int i = 1; i <= w.FieldCount(); ++i) image.push_back(w.GetField(i));
    ASSERT_TRUE(w.AppendBlank());
    for (int i = 1; i <= w.FieldCount(); ++i)
      if (i != ifld) {
        ASSERT_TRUE(w.PutField(i, image[size_t(i - 1)])) << w.Field(i).name;
      }
    ASSERT_TRUE(w.PutField(ifld, Value::Number(double(1000000 + r))));
    ASSERT_TRUE(w.Commit());
    const std::string after = w.Current()->rec;
    for (const DbfField& f : w.Current()->dbf->fields()) {
      if (f.info.name == "IFLD") continue;
      if (f.info.type == 'M' || f.info.type == 'G') {
        EXPECT_EQ(w.GetField(f.info.name), image[size_t(w.FieldPos(f.info.name) - 1)]) << f.info.name;
      } else {
        EXPECT_EQ(after.substr(f.offset, f.info.length), before.substr(f.offset, f.info.length)) << f.info.name;
      }
    }
  }
  ExpectIndexSound(w);
  w.Close();
  test::KeepWrittenTable(t, "Types");
}

// CopyFieldsFrom takes a field's bytes when they mean the same in both
// tables; the files it writes must be those that storing each value writes.
TEST(TableWrite, CopyingARecordWritesWhatStoringEachValueWrites) {
  std::string dir = test::ScratchFolder("tables_write_copy_fields");
  std::string src = test::CopyTable(test::Reference("Types"), dir, "Source");
  {
    // Dates that read back as other bytes, and some that do not.
    std::fstream f(src + ".dbf", std::ios::in | std::ios::out | std::ios::binary);
    const char* dates[] = {"20230230", "2023 101", "00000101", "99991231", "20240229", "        ", "2023013A"};
    for (size_t i = 0; i < std::size(dates); ++i) {
      f.seekp(std::streamoff(904 + 122 * i + 33));  // DFLD of record i + 1
      f.write(dates[i], 8);
    }
  }
  // The same structure; and another one: CFLD cut to 6, NFLD wider, IFLD as
  // N(10), DFLD as N (every store refused), fields past IFLD left out.
  std::vector<FieldInfo> other;
  {
    WorkAreas w;
    ASSERT_TRUE(w.Open(src, "S"));
    for (const FieldInfo& f : w.Fields()) {
      if (f.name == "BFLD") break;
      FieldInfo g = f;
      if (g.name == "CFLD") g.length = 6;
      if (g.name == "NFLD") g.length = 14;
      if (g.name == "IFLD") g = FieldInfo{"IFLD", 'N', 10, 0, false};
      if (g.name == "DFLD") g = FieldInfo{"DFLD", 'N', 8, 0, false};
      other.push_back(g);
    }
  }
  for (bool same_structure : {true, false}) {
    SCOPED_TRACE(same_structure ? "same structure" : "other structure");
    std::string copied = dir + (same_structure ? "/Copied" : "/CopiedOther");
    std::string stored = dir + (same_structure ? "/Stored" : "/StoredOther");
    WorkAreas w;
    for (const std::string& t : {copied, stored}) {
      if (same_structure) {
        test::CopyTable(test::Reference("Types"), dir, t.substr(dir.size() + 1));
        ASSERT_TRUE(w.Open(t, "T"));
        ASSERT_TRUE(w.Zap());
        w.Close();
      } else {
        ASSERT_TRUE(w.Create(t, other));
      }
    }
    test::RecordingHandler handler;
    ASSERT_TRUE(w.Open(src, "S", OpenMode::Exclusive, true));
    ASSERT_TRUE(w.Open(copied, "A"));
    ASSERT_TRUE(w.Open(stored, "B"));
    const int source = w.SlotOf("S");
    size_t copied_errors = 0, stored_errors = 0;
    for (uint32_t r = 1; r <= 50; ++r) {
      SCOPED_TRACE(r);
      ASSERT_TRUE(w.Select("S") && w.GoTo(r));
      std::vector<Value> image;
      for (int i = 1; i <= w.FieldCount(); ++i) image.push_back(w.GetField(i));
      ASSERT_TRUE(w.Select("A") && w.AppendBlank());
      size_t before = handler.errors.size();
      int refused = w.CopyFieldsFrom(source);
      copied_errors += handler.errors.size() - before;
      ASSERT_TRUE(w.Select("B") && w.AppendBlank());
      before = handler.errors.size();
      int refused_too = 0;
      for (size_t i = 0; i < image.size(); ++i)
        if (!w.PutField(int(i + 1), image[i])) ++refused_too;
      stored_errors += handler.errors.size() - before;
      EXPECT_EQ(refused, refused_too);
      // DFLD's date never fits the other structure's N field (and some
      // integers do not fit N(10) either).
      if (same_structure) EXPECT_EQ(refused, 0);
      else EXPECT_GE(refused, 1);
    }
    EXPECT_EQ(copied_errors, stored_errors);
    // At the end of the table nothing is stored, as PutField stores nothing.
    ASSERT_TRUE(w.Select("A") && w.GoTo(51));
    EXPECT_EQ(w.CopyFieldsFrom(source), 0);
    EXPECT_EQ(w.RecCount(), 50u);
    w.CloseAll();
    for (const char* ext : {".dbf", ".fpt", ".cdx"}) {
      if (!same_structure && std::string(ext) == ".cdx") continue;
      EXPECT_EQ(test::ReadText(copied + ext), test::ReadText(stored + ext)) << ext;
    }
  }
}

TEST(TableWrite, WithoutAHandlerADataTypeErrorEndsTheProgram) {
  std::string dir = test::ScratchFolder("tables_write_exit");
  std::string t = test::CopyTable(test::Reference("Journal"), dir, "Journal");
  WorkAreas w;
  ASSERT_TRUE(w.Open(t, "J"));
  w.GoTo(1);
  ASSERT_FALSE(HasErrorHandler());
  try {
    w.PutField("L340", Value::Text("T"));
    ADD_FAILURE() << "no exit";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 1);
  }
}

TEST(TableWrite, AppendBlankZapAndAppendKeepEveryTag) {
  std::string dir = test::ScratchFolder("tables_write_append");
  std::string t = test::CopyTable(test::Reference("Journal"), dir, "Journal");
  WorkAreas w;
  ASSERT_TRUE(w.Open(t, "J"));
  ASSERT_TRUE(w.SetOrder(w.OrderByName("NODEL")));
  ASSERT_TRUE(w.AppendBlank());
  EXPECT_EQ(w.RecCount(), 2001u);
  EXPECT_EQ(w.RecNo(), 2001u);
  EXPECT_FALSE(w.Eof());
  EXPECT_EQ(w.GetField("CONTRA").text(), std::string(20, ' '));
  EXPECT_EQ(w.GetField("FACTURA").number(), 0);
  EXPECT_TRUE(w.GetField("FECHA").date().empty());
  EXPECT_TRUE(w.PutField("CONTRA", Value::Text("00000 PRIMERO")));
  EXPECT_TRUE(w.PutField("FACTURA", Value::Number(5)));
  ASSERT_TRUE(w.Commit());
  ExpectIndexSound(w);
  // Remove all records: the table, its memo file and every tag are empty.
  ASSERT_TRUE(w.Zap());
  EXPECT_EQ(w.RecCount(), 0u);
  EXPECT_TRUE(w.Eof());
  ExpectIndexSound(w);
  EXPECT_EQ(std::filesystem::file_size(test::HostPath(t + ".fpt")), 512u);
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(w.AppendBlank());
    w.PutField("CONTRA", Value::Text("C" + std::to_string(1000 - i)));
    w.PutField("FACTURA", Value::Number(i % 7));
    w.PutField("DOCUMENTO", Value::Text("D" + std::to_string(i % 11)));
    if (i % 10 == 0) w.PutField("NOTAS", Value::Memo("memo " + std::to_string(i)));
    if (i % 5 == 0) w.Delete();
  }
  ASSERT_TRUE(w.Commit());
  EXPECT_EQ(w.RecCount(), 300u);
  ExpectIndexSound(w);
  // Walk the FOR !DELETED() tag: 240 records, keys ascending.
  ASSERT_TRUE(w.SetOrder(w.OrderByName("NODEL")));
  int n = 0;
  std::string prev;
  for (w.GoTop(); !w.Eof(); w.Skip(), ++n) {
    std::string k = w.GetField("CONTRA").text() + w.GetField("DOCUMENTO").text();
    EXPECT_LE(prev, k);
    prev = k;
  }
  EXPECT_EQ(n, 240);
  w.Close();
  // Reopened, the same.
  ASSERT_TRUE(w.Open(t, "J"));
  EXPECT_EQ(w.RecCount(), 300u);
  ExpectIndexSound(w);
  w.GoTo(11);
  EXPECT_EQ(w.GetField("NOTAS").text(), "memo 10");
  w.Close();
  test::KeepWrittenTable(t, "Journal");
}

TEST(TableWrite, CreateMakesATableOthersRead) {
  std::string dir = test::ScratchFolder("tables_write_create");
  std::string t = dir + "/Nueva";
  WorkAreas w;
  std::vector<FieldInfo> fields = {{"CODIGO", 'C', 6, 0, false}, {"IMPORTE", 'N', 12, 2, false},
                                   {"FECHA", 'D', 8, 0, false},  {"VALE", 'L', 1, 0, false},
                                   {"NOTAS", 'M', 10, 0, false}};
  ASSERT_TRUE(w.Create(t, fields));
  ASSERT_TRUE(w.Open(t, "N"));
  EXPECT_EQ(w.FieldCount(), 5);
  EXPECT_EQ(w.FieldPos(" notas "), 5);
  EXPECT_EQ(w.FieldPos("NADA"), 0);
  EXPECT_EQ(w.Field(2).decimals, 2);
  ASSERT_TRUE(w.AppendBlank());
  w.PutField(1, Value::Text("A-1"));
  w.PutField(2, Value::Number(12.345, 2));
  w.PutField(3, Value::FromDate(DateFromYmd(1999, 12, 31)));
  w.PutField(4, Value::Logical(true));
  w.PutField(5, Value::Memo("línea 1\r\nlínea 2"));
  w.Close();
  ASSERT_TRUE(w.Open(t, "N", OpenMode::Exclusive, true));
  EXPECT_EQ(w.GetField(1).text(), "A-1   ");
  EXPECT_DOUBLE_EQ(w.GetField(2).number(), 12.35);
  EXPECT_EQ(w.GetField(3).date(), DateFromYmd(1999, 12, 31));
  EXPECT_TRUE(w.GetField(4).logical());
  EXPECT_EQ(w.GetField(5).text(), "línea 1\r\nlínea 2");
  w.Close();  // an exclusive open keeps other readers out on Windows
  // The header agrees with the data: count, lengths, end byte.
  std::string bytes = test::ReadText(test::HostPath(t + ".dbf"));
  ASSERT_GE(bytes.size(), 32u);
  auto u = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  uint32_t hl = u(8) | u(9) << 8, rl = u(10) | u(11) << 8;
  EXPECT_EQ(u(0), 0xF5);  // FoxPro 2 with memo
  EXPECT_EQ(u(4), 1);
  EXPECT_EQ(bytes.size(), hl + rl + 1);
  EXPECT_EQ(bytes.back(), '\x1A');
  test::KeepWrittenTable(t, "Nueva");
}

TEST(TableAppendFrom, FieldsMatchByNameAndMissingOnesAreLeftOut) {
  std::string dir = test::ScratchFolder("tables_append_from");
  WorkAreas w;
  // Source: A, B (memo), C, GONE; target: C, A, NEW, B.
  ASSERT_TRUE(w.Create(dir + "/src", {{"A", 'C', 5, 0, false}, {"B", 'M', 10, 0, false}, {"C", 'N', 6, 1, false},
                                       {"GONE", 'C', 3, 0, false}}));
  ASSERT_TRUE(w.Create(dir + "/dst", {{"c", 'N', 8, 2, false}, {"a", 'C', 3, 0, false},
                                       {"NEW", 'L', 1, 0, false}, {"B", 'M', 10, 0, false}}));
  ASSERT_TRUE(w.Open(dir + "/src", "S"));
  for (int i = 1; i <= 5; ++i) {
    w.AppendBlank();
    w.PutField("A", Value::Text("abcd" + std::to_string(i)));
    w.PutField("B", Value::Memo(i == 2 ? std::string() : "memo " + std::to_string(i)));
    w.PutField("C", Value::Number(i * 1.5, 1));
    w.PutField("GONE", Value::Text("x"));
    if (i == 4) w.Delete();
  }
  w.Close();
  ASSERT_TRUE(w.Open(dir + "/dst", "D"));
  int calls = 0;
  ASSERT_TRUE(w.AppendFrom(dir + "/src", [&] { return ++calls <= 3; }));
  EXPECT_EQ(calls, 4);  // the fourth call said stop
  EXPECT_EQ(w.RecCount(), 3u);
  EXPECT_EQ(w.SelectedAlias(), "D");
  EXPECT_FALSE(w.IsOpen("S"));
  EXPECT_EQ(w.OpenAreas().size(), 1u);  // the source is closed again
  w.Zap();
  ASSERT_TRUE(w.AppendFrom(dir + "/src"));
  ASSERT_EQ(w.RecCount(), 4u);  // the deleted record stays behind
  const char* a[] = {"abc", "abc", "abc", "abc"};
  const double c[] = {1.5, 3.0, 4.5, 7.5};
  const char* b[] = {"memo 1", "", "memo 3", "memo 5"};
  for (uint32_t n = 1; n <= 4; ++n) {
    w.GoTo(n);
    EXPECT_EQ(w.GetField("A").text(), a[n - 1]);
    EXPECT_DOUBLE_EQ(w.GetField("C").number(), c[n - 1]);
    EXPECT_EQ(w.GetField("C").decimals(), 2);
    EXPECT_EQ(w.GetField("B").text(), b[n - 1]);
    EXPECT_FALSE(w.GetField("NEW").logical());
    EXPECT_FALSE(w.Deleted());
  }
  w.CloseAll();
  test::KeepWrittenTable(dir + "/src", "src");
  test::KeepWrittenTable(dir + "/dst", "dst");
}

TEST(TableAppendFrom, ABackupThatCannotBeOpenedAddsNothingAndSetsTheFlag) {
  std::string dir = test::ScratchFolder("tables_append_from_missing");
  std::string t = test::CopyTable(test::Reference("Empresa"), dir, "Empresa");
  WorkAreas w;
  ASSERT_TRUE(w.Open(t, "E"));
  ASSERT_FALSE(HasErrorHandler());  // the engine's own silent courses
  NERRORCODE(Value::Number(0));
  EXPECT_FALSE(w.AppendFrom(dir + "/_Empresa"));
  EXPECT_TRUE(NetErr());
  EXPECT_EQ(NERRORCODE().number(), 2);
  EXPECT_EQ(w.RecCount(), 5u);
  EXPECT_EQ(w.SelectedAlias(), "E");
  EXPECT_EQ(w.OpenAreas().size(), 1u);
  // The next append clears the flag.
  EXPECT_TRUE(w.AppendBlank());
  EXPECT_FALSE(NetErr());
}

TEST(TableAppendFrom, RefillCarriesEveryVisibleRecordOfTheReferenceJournal) {
  std::string dir = test::ScratchFolder("tables_refill_journal");
  std::string t = test::CopyTable(test::Reference("Empty"), dir, "Journal");
  WorkAreas w;
  ASSERT_TRUE(w.Open(t, "J"));
  ASSERT_TRUE(w.AppendFrom(test::Reference("Journal")));
  EXPECT_EQ(w.RecCount(), 1949u);
  ExpectIndexSound(w);
  // Same values as the visible source records, in order, and the same
  // stored bytes outside the memo pointers: blank FACTURA, NFACTICK, IMPORTE,
  // FECHA and L340 stay blank (they read as 0, the empty date and false).
  WorkAreas src;
  ASSERT_TRUE(src.Open(test::Reference("Journal"), "S", OpenMode::Exclusive, true));
  w.GoTop();
  for (src.GoTop(); !src.Eof(); src.Skip(), w.Skip()) {
    ASSERT_FALSE(w.Eof());
    for (int i = 1; i <= src.FieldCount(); ++i) EXPECT_EQ(w.GetField(i), src.GetField(i)) << src.RecNo() << " " << i;
    for (const DbfField& f : w.Current()->dbf->fields()) {
      if (f.info.type == 'M') continue;
      EXPECT_EQ(w.Current()->rec.substr(f.offset, f.info.length), src.Current()->rec.substr(f.offset, f.info.length))
          << src.RecNo() << " " << f.info.name;
    }
  }
  EXPECT_TRUE(w.Eof());
  w.Close();
  test::KeepWrittenTable(t, "Journal");
}

// Digits written by other programs in their own form (leading zeros, left
// aligned, fewer decimals shown) come through a refill as they were when the
// target field has the same width and decimals, and are laid out anew when
// it has not; a blank number or logical stays blank either way.
TEST(TableAppendFrom, StoredDigitsAndBlanksArriveAsTheyWere) {
  std::string dir = test::ScratchFolder("tables_refill_digits");
  std::string src = test::CopyTable(test::Reference("Journal"), dir, "Source");
  struct Raw {
    uint32_t rec;
    const char* field;
    std::string bytes;
  } raws[] = {{1, "FACTURA", "000000042"}, {3, "FACTURA", "42       "}, {4, "IMPORTE", "       12.5 "},
              {6, "NFACTICK", "         "}, {8, "L340", "t"}, {9, "L340", " "}};
  {
    WorkAreas w;
    ASSERT_TRUE(w.Open(src, "S"));
    w.Close();
    std::string d = test::ReadText(src + ".dbf");
    WorkAreas r;
    ASSERT_TRUE(r.Open(test::Reference("Journal"), "R", OpenMode::Exclusive, true));
    for (const Raw& x : raws) {
      const DbfField& f = r.Current()->dbf->fields()[size_t(r.FieldPos(x.field) - 1)];
      std::string bytes = x.bytes;
      bytes.resize(size_t(f.info.length), ' ');
      d.replace(r.Current()->dbf->header_length() + (x.rec - 1) * r.Current()->dbf->record_length() + f.offset,
                bytes.size(), bytes);
    }
    std::ofstream(test::HostPath(src + ".dbf"), std::ios::binary | std::ios::trunc) << d;
  }
  std::string t = test::CopyTable(test::Reference("Empty"), dir, "Target");
  WorkAreas w;
  ASSERT_TRUE(w.Open(t, "T"));
  ASSERT_TRUE(w.AppendFrom(src));
  WorkAreas s;
  ASSERT_TRUE(s.Open(src, "S", OpenMode::Exclusive, true));
  // Records 2 and 5 are deleted: the others move up.
  auto target_of = [](uint32_t r) { return r - (r > 2 ? 1 : 0) - (r > 5 ? 1 : 0); };
  for (const Raw& x : raws) {
    SCOPED_TRACE(std::string(x.field) + " of record " + std::to_string(x.rec));
    ASSERT_TRUE(w.GoTo(target_of(x.rec)));
    ASSERT_TRUE(s.GoTo(x.rec));
    const DbfField& f = w.Current()->dbf->fields()[size_t(w.FieldPos(x.field) - 1)];
    EXPECT_EQ(w.Current()->rec.substr(f.offset, f.info.length), s.Current()->rec.substr(f.offset, f.info.length));
  }
  // The marking rule's reading: blank is 0, and the digits are the number.
  ASSERT_TRUE(w.GoTo(target_of(6)));
  EXPECT_EQ(w.GetField("NFACTICK").number(), 0);
  ASSERT_TRUE(w.GoTo(1));
  EXPECT_EQ(w.GetField("FACTURA").number(), 42);
  // Into a field of another width the number is laid out anew; a blank stays blank.
  s.CloseAll();
  WorkAreas n;
  std::string other = dir + "/Other";
  ASSERT_TRUE(n.Create(other, {{"FACTURA", 'N', 12, 0}, {"NFACTICK", 'N', 12, 0}}));
  ASSERT_TRUE(n.Open(other, "O"));
  ASSERT_TRUE(n.AppendFrom(src));
  ASSERT_TRUE(n.GoTo(1));
  EXPECT_EQ(n.Current()->rec.substr(1, 12), "          42");
  ASSERT_TRUE(n.GoTo(target_of(6)));
  EXPECT_EQ(n.Current()->rec.substr(13, 12), std::string(12, ' '));
}

// Into an emptied table the tags are built after the last record: also when
// the callback stops the append early, and a second append then goes into
// tags that hold keys already; after closing, the index on disk is the same.
TEST(TableAppendFrom, TagsAreRightAfterAStoppedRefillAndASecondOne) {
  std::string dir = test::ScratchFolder("tables_refill_stopped");
  std::string t = test::CopyTable(test::Reference("Journal"), dir, "Journal");
  WorkAreas w;
  ASSERT_TRUE(w.Open(t, "J"));
  ASSERT_TRUE(w.Zap());
  int calls = 0;
  ASSERT_TRUE(w.AppendFrom(test::Reference("Journal"), [&] { return ++calls <= 100; }));
  EXPECT_EQ(w.RecCount(), 100u);
  ExpectIndexSound(w);
  ASSERT_TRUE(w.AppendFrom(test::Reference("Journal"), [&] { return ++calls <= 150; }));
  EXPECT_EQ(w.RecCount(), 149u);
  ExpectIndexSound(w);
  w.Close();
  ASSERT_TRUE(w.Open(t, "J"));
  EXPECT_EQ(w.RecCount(), 149u);
  ExpectIndexSound(w);
  w.Close();
  test::KeepWrittenTable(t, "Journal");
}

}  // namespace
}  // namespace kx::tables
