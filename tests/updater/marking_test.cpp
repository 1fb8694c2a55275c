#include <gtest/gtest.h>

#include "base/value.h"
#include "tables/workareas.h"
#include "tests/support/paths.h"
#include "tools/mkinstall/mkinstall.h"
#include "updater/journal_mark.h"

namespace kx::updater {
namespace {

// The generator's cases cover every branch of the rule; a few more edges here.
TEST(MarkingRule, EveryBranch) {
  for (const auto& c : mkinstall::MarkingCases()) {
    JournalFields r{c.contra, c.factura, c.nfactick, c.documento, c.serie};
    EXPECT_EQ(QualifiesForL340(r), c.qualifies)
        << "CONTRA '" << c.contra << "' FACTURA " << c.factura << " NFACTICK " << c.nfactick << " DOCUMENTO '"
        << c.documento << "' SERIE '" << c.serie << "'";
  }
  struct Case {
    JournalFields r;
    bool want;
  } more[] = {
      {{"REGULARIZACI", 1, 0, "D", "A"}, false},
      {{"regularizacion", 1, 0, "D", "A"}, true},  // case-sensitive
      {{"\tREGULARIZACION", 1, 0, "D", "A"}, true},  // only blanks are trimmed
      {{"X", 1, 0, "\r\n\t ", "A"}, false},          // DOCUMENTO of CR LF tab blank
      {{"X", -3, 0, "D", "A"}, true},                // a negative invoice number is not 0
      {{"X", 0, 0.5, "D", "A"}, true},
      {{"X", 1, 0, "D", "ABCRZ"}, true},
      {{"X", 1, 0, "D", "BCR"}, true},
      {{"X", 1, 0, "D", "ZA"}, false},
      {{"X", 1, 0, "D", "A B"}, false},
      {{"X", 1, 0, "D", "\tA"}, false},  // a tab is not trimmed from SERIE
  };
  for (const auto& c : more)
    EXPECT_EQ(QualifiesForL340(c.r), c.want) << "CONTRA '" << c.r.contra << "' SERIE '" << c.r.serie << "'";
}


// The marker reads the rule's fields from the record's bytes; it must mark
// exactly the records whose values qualify, also with digits other programs
// wrote, blanks, and fields of another type or nullable (read as values).
TEST(MarkingRule, MarkerReadsRecordsAsTheirValuesRead) {
  const std::string dir = test::ScratchFolder("marking_marker");
  std::vector<tables::FieldInfo> usual = mkinstall::JournalFields(true), other = usual;
  for (tables::FieldInfo& f : other) {
    if (f.name == "FACTURA") f.nullable = true;
    if (f.name == "NFACTICK") f.type = 'F';
  }
  struct Digits {
    const char* factura;  // 8 bytes as stored
    const char* nfactick;
  } digits[] = {{"       0", "        "}, {"        ", "       0"}, {"0000000 ", "  0.0   "}, {"  12abc ", "        "},
                {"      -0", "        "}, {"     1E3", "        "}, {"  abc   ", "     .01"}, {"       5", "       7"}};
  int n = 0;
  for (const auto* fields : {&usual, &other}) {
    SCOPED_TRACE(fields == &usual ? "usual fields" : "FACTURA nullable, NFACTICK of type F");
    const std::string table = dir + "/Diario" + std::to_string(++n);
    tables::WorkAreas w;
    ASSERT_TRUE(w.Create(table, *fields));
    ASSERT_TRUE(w.Open(table, "D"));
    auto add = [&](const std::string& contra, const Value& factura, const Value& nfactick, const std::string& doc,
                   const std::string& serie) {
      ASSERT_TRUE(w.AppendBlank());
      w.PutField("CONTRA", Value::Text(contra));
      w.PutField("FACTURA", factura);
      w.PutField("NFACTICK", nfactick);
      w.PutField("DOCUMENTO", Value::Text(doc));
      w.PutField("SERIE", Value::Text(serie));
    };
    for (const auto& c : mkinstall::MarkingCases())
      add(c.contra, Value::Number(c.factura), Value::Number(c.nfactick), c.documento, c.serie);
    for (const Digits& d : digits)
      for (const char* serie : {"A", "ZA"})
        add("4300", Value::WithStored(Value::Number(0), d.factura), Value::WithStored(Value::Number(0), d.nfactick),
            "F-1", serie);
    if (fields == &other) add("4300", Value(), Value::Number(3), "F-1", "B");  // a null FACTURA
    ASSERT_TRUE(w.Commit());
    const JournalMarker marker(w);
    int marked = 0;
    for (w.GoTop(); !w.Eof(); w.Skip(1)) {
      auto text = [&](const char* f) {
        Value v = w.GetField(f);
        return v.IsText() ? v.text() : std::string();
      };
      auto number = [&](const char* f) {
        Value v = w.GetField(f);
        return v.IsNumber() ? v.number() : 0.0;
      };
      JournalFields r{text("CONTRA"), number("FACTURA"), number("NFACTICK"), text("DOCUMENTO"), text("SERIE")};
      const bool want = QualifiesForL340(r);
      EXPECT_EQ(marker.Mark(w), want) << "record " << w.RecNo();
      EXPECT_EQ(w.GetField("L340").logical(), want) << "record " << w.RecNo();
      marked += want;
    }
    EXPECT_GT(marked, 5);
  }
}

}  // namespace
}  // namespace kx::updater
