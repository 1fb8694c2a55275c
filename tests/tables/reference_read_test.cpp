// Reading the reference tables (written by an independent xBase engine) and
// the Visual FoxPro 9 tables exactly: values against python3-dbfread's
// reading, natural walks, every tag's order against the manifest, seeks.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "base/cp1252.h"
#include "base/date.h"
#include "tests/tables/table_fixtures.h"
#include "tables/area.h"
#include "tables/check.h"
#include "tables/listing.h"
#include "tables/workareas.h"

namespace kx::tables {
namespace {

using test::FixturePath;
using test::SourcePath;

// One table under test; `records` is both the count `RecCount` must report and the number of data
// lines the golden listing holds after its header line.
struct Table {
  const char* name;   // golden listing
  std::string stem;   // table path without extension
  uint32_t records;
};

// The five reference tables and three real-world fixtures; each `name` also selects
// `tests/tables/golden/<name>.tsv`, so a new entry needs a golden listing of that name.
std::vector<Table> AllTables() {
  return {
      {"Empresa", test::Reference("Empresa"), 5},
      {"Empresa_gen", test::Reference("Empresa_gen"), 5},
      {"Journal", test::Reference("Journal"), 2000},
      {"Empty", test::Reference("Empty"), 0},
      {"Types", test::Reference("Types"), 50},
      {"orders", FixturePath("real-world/tastrade_orders/orders"), 1079},
      {"customer", FixturePath("real-world/testdata_customer/customer"), 92},
      {"orditems", FixturePath("real-world/testdata_orditems/orditems"), 2820},
  };
}

// Types compared as parsed numbers rather than as text; every other type goes through the
// binary-text rule or exact string equality in `ExpectSameValue`.
bool NumericType(char t) { return t == 'N' || t == 'F' || t == 'I' || t == 'B' || t == 'Y'; }

// One value of ours against dbfread's.
void ExpectSameValue(const std::string& where, char type, const std::string& ours, const std::string& theirs) {
  // The numeric tolerance is relative to dbfread's value: for b = 100 the allowed gap is 1e-13,
  // and for b = 0 it is 0, so a zero must match exactly.
  if (NumericType(type)) {
    // A blank numeric in the golden listing accepts either an empty value of ours or one that
    // parses to 0.
    if (theirs.empty()) {
      EXPECT_TRUE(ours.empty() || std::strtod(ours.c_str(), nullptr) == 0) << where << ": " << ours;
      return;
    }
    double a = std::strtod(ours.c_str(), nullptr), b = std::strtod(theirs.c_str(), nullptr);
    EXPECT_LE(std::fabs(a - b), std::fabs(b) * 1e-15) << where << ": ours " << ours << ", dbfread " << theirs;
    return;
  }
  // Binary text of ours is '#' followed by hex pairs; the loop drops trailing "00" and "20" pairs,
  // e.g. "#414200" becomes "#4142", and `size() > 1` keeps the '#' itself.
  if (type == 'C' && ours.size() > 1 && ours[0] == '#') {
    // dbfread cuts the trailing zero bytes and blanks of binary text.
    std::string cut = ours;
    while (cut.size() > 1 && (cut.ends_with("00") || cut.ends_with("20"))) cut.resize(cut.size() - 2);
    EXPECT_EQ(cut, theirs) << where;
    return;
  }
  EXPECT_EQ(ours, theirs) << where;
}

TEST(ReferenceRead, EveryValueAsDbfreadReadsIt) {
  for (const Table& t : AllTables()) {
    SCOPED_TRACE(t.name);
    std::vector<std::string> golden =
        test::SplitLines(test::ReadText(SourcePath(std::string("tests/tables/golden/") + t.name + ".tsv")));
    ASSERT_EQ(golden.size(), t.records + 1);
    WorkAreas w;
    ASSERT_TRUE(w.Open(t.stem, "T", OpenMode::Exclusive, true));
    ASSERT_EQ(w.RecCount(), t.records);
    Area* a = w.Current();
    EXPECT_EQ(Cp1252ToUtf8(ListingHeader(*a)), golden[0]);
    std::vector<FieldInfo> fields = w.Fields();
    for (uint32_t n = 1; n <= t.records; ++n) {
      ASSERT_TRUE(w.GoTo(n));
      Fault fault;
      std::vector<std::string> ours = test::SplitTabs(Cp1252ToUtf8(ListingLine(*a, &fault)));
      std::vector<std::string> theirs = test::SplitTabs(golden[n]);
      ASSERT_TRUE(fault.ok()) << fault.what;
      // A listing line has the record number, the deletion column, then one column per field,
      // hence the offset of 2 in the field loop below.
      ASSERT_EQ(ours.size(), fields.size() + 2);
      ASSERT_EQ(theirs.size(), fields.size() + 2);
      EXPECT_EQ(ours[0], theirs[0]);
      // Ours marks a deleted record with "*", the golden listing with "1"; both are checked
      // against `Deleted()` too.
      EXPECT_EQ(ours[1] == "*", theirs[1] == "1") << "record " << n;
      EXPECT_EQ(w.Deleted(), theirs[1] == "1") << "record " << n;
      for (size_t i = 0; i < fields.size(); ++i) {
        std::string where = std::string(t.name) + " record " + std::to_string(n) + " " + fields[i].name;
        // dbfread knows no nulls: it shows what is stored under a null.
        if (ours[i + 2] == ".NULL.") continue;
        ExpectSameValue(where, fields[i].type, ours[i + 2], theirs[i + 2]);
      }
    }
  }
}

TEST(ReferenceRead, NullsOfTypesAreWhereTheManifestPutsThem) {
  WorkAreas w;
  ASSERT_TRUE(w.Open(test::Reference("Types"), "", OpenMode::Exclusive, true));
  for (const char* name : {"CNUL", "NNUL", "DNUL", "INUL", "LNUL"}) {
    for (uint32_t n = 1; n <= 50; ++n) {
      w.GoTo(n);
      // The manifest nulls records divisible by 3 but not by 10: records 3, 6 and 9 are null, 30
      // is not.
      bool expect_null = n % 3 == 0 && n % 10 != 0;
      EXPECT_EQ(w.GetField(name).IsNil(), expect_null) << name << " record " << n;
    }
  }
  // Values by type through GetField.
  w.GoTo(1);
  EXPECT_EQ(w.GetField("IFLD").number(), 0);
  EXPECT_EQ(w.GetField("YFLD").decimals(), 4);
  // This decimal has no exact double; `EXPECT_DOUBLE_EQ` allows a few units in the last place.
  EXPECT_DOUBLE_EQ(w.GetField("YFLD").number(), 922337203685477.5807);
  w.GoTo(2);
  EXPECT_EQ(w.GetField("IFLD").number(), -2147483647);
  EXPECT_EQ(w.GetField("CNUL").text(), "N02       ");
  EXPECT_DOUBLE_EQ(w.GetField("NNUL").number(), 3.0);
  EXPECT_EQ(w.GetField("NNUL").decimals(), 2);
  EXPECT_EQ(w.GetField("DNUL").date(), DateFromYmd(2024, 2, 29));
  EXPECT_FALSE(w.GetField("LNUL").logical());
  EXPECT_TRUE(w.GetField("LNUL").IsLogical());
  EXPECT_EQ(w.GetField("TFLD").date(), DateFromYmd(2022, 7, 10));
}

TEST(ReferenceRead, NaturalWalkSkipsDeletedRecords) {
  for (const Table& t : AllTables()) {
    SCOPED_TRACE(t.name);
    std::vector<std::string> golden =
        test::SplitLines(test::ReadText(SourcePath(std::string("tests/tables/golden/") + t.name + ".tsv")));
    std::vector<uint32_t> visible;
    for (size_t i = 1; i < golden.size(); ++i)
      if (test::SplitTabs(golden[i])[1] == "0") visible.push_back(uint32_t(i));
    WorkAreas w;
    ASSERT_TRUE(w.Open(t.stem, "T", OpenMode::Exclusive, true));
    std::vector<uint32_t> walked;
    for (w.GoTop(); !w.Eof(); w.Skip()) walked.push_back(w.RecNo());
    EXPECT_EQ(walked, visible);
    // Walking past the last record leaves `RecNo` one beyond `RecCount`, so for Empty it is 1.
    EXPECT_EQ(w.RecNo(), t.records + 1);
    // And back from the end.
    std::vector<uint32_t> back;
    // The `Eof` test stops the loop at once for an empty table, where `GoBottom` lands at the end
    // rather than on a record.
    for (w.GoBottom(); !w.Bof() && !w.Eof(); w.Skip(-1)) back.push_back(w.RecNo());
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(back, visible);
  }
}

// Record numbers whose golden deletion column is "1"; read by table name, so the name must have a
// golden listing.
std::set<uint32_t> DeletedOf(const std::string& name) {
  std::set<uint32_t> out;
  std::vector<std::string> golden =
      test::SplitLines(test::ReadText(SourcePath("tests/tables/golden/" + name + ".tsv")));
  for (size_t i = 1; i < golden.size(); ++i)
    if (test::SplitTabs(golden[i])[1] == "1") out.insert(uint32_t(i));
  return out;
}

TEST(ReferenceRead, EveryTagInTheManifestsOrder) {
  test::ManifestOrders m = test::ReadManifestOrders();
  ASSERT_EQ(m.full.size(), 6u);  // Empresa, Empresa_gen, Journal, Journal_gen, Empty, Types
  for (const auto& [table, tags] : m.full) {
    SCOPED_TRACE(table);
    // The _gen tables share their DBF with the machine-collation ones.
    std::string base = table.size() > 4 && table.substr(table.size() - 4) == "_gen" ? table.substr(0, table.size() - 4)
                                                                                    : table;
    std::set<uint32_t> deleted = DeletedOf(base);
    WorkAreas w;
    ASSERT_TRUE(w.Open(test::Reference(table), "T", OpenMode::Exclusive, true));
    ASSERT_EQ(w.OrderCount(), int(tags.size()));
    for (const auto& [tag, order] : tags) {
      SCOPED_TRACE(tag);
      int n = w.OrderByName(tag);
      ASSERT_GT(n, 0);
      // As the index holds them.
      std::vector<cdx::CdxFile::Entry> entries;
      // `OrderByName` gives a 1-based order number (checked above 0), while `ReadAll` takes a
      // 0-based tag index, hence `n - 1`.
      ASSERT_TRUE(w.Current()->cdx->ReadAll(n - 1, &entries).ok());
      std::vector<uint32_t> held;
      for (const auto& e : entries) held.push_back(e.recno);
      // The index holds deleted records too, so the raw entries must equal the manifest order
      // unfiltered.
      EXPECT_EQ(held, order);
      // As a walk visits them: the same without the deleted records.
      std::vector<uint32_t> expect;
      for (uint32_t r : order)
        if (!deleted.count(r)) expect.push_back(r);
      ASSERT_TRUE(w.SetOrder(n));
      std::vector<uint32_t> walked;
      for (w.GoTop(); !w.Eof(); w.Skip()) walked.push_back(w.RecNo());
      EXPECT_EQ(walked, expect);
      std::vector<uint32_t> back;
      for (w.GoBottom(); !w.Eof() && !w.Bof(); w.Skip(-1)) back.push_back(w.RecNo());
      std::reverse(back.begin(), back.end());
      EXPECT_EQ(back, expect);
    }
    Fault check = CheckIndex(*w.Current());
    // Every key is built as it is stored: machine and GENERAL collation
    // (the _gen tables), datetimes to the last bit.
    EXPECT_TRUE(check.ok()) << check.what;
  }
}

TEST(ReferenceRead, BigTagsAtBothEnds) {
  test::ManifestOrders m = test::ReadManifestOrders();
  ASSERT_EQ(m.ends["Big"].size(), 2u);
  WorkAreas w;
  ASSERT_TRUE(w.Open(test::Reference("Big"), "BIG", OpenMode::Exclusive, true));
  EXPECT_EQ(w.RecCount(), 200000u);
  for (const auto& [tag, ends] : m.ends["Big"]) {
    SCOPED_TRACE(tag);
    ASSERT_TRUE(w.SetOrder(w.OrderByName(tag)));
    std::vector<uint32_t> first, last;
    uint32_t visited = 0;
    // `first` keeps the first 20 records visited; `last` is a sliding window holding the most
    // recent 20, trimmed from the front each time it reaches 21.
    for (w.GoTop(); !w.Eof(); w.Skip()) {
      if (first.size() < 20) first.push_back(w.RecNo());
      last.push_back(w.RecNo());
      if (last.size() > 20) last.erase(last.begin());
      ++visited;
    }
    // Big's tags hold every one of the 200000 records, so the walk must visit each.
    EXPECT_EQ(visited, 200000u);
    EXPECT_EQ(first, ends.first);
    EXPECT_EQ(last, ends.second);
  }
  // Seeks: an ID, and a name in the UPPER() tag.
  ASSERT_TRUE(w.SetOrder(w.OrderByName("ID")));
  for (double id : {1.0, 777.0, 200000.0}) {
    EXPECT_TRUE(w.Seek(Value::Number(id)));
    EXPECT_EQ(w.GetField("ID").number(), id);
  }
  // 200001 lies past the largest ID: a failed hard seek leaves the area at the end with `Found`
  // false.
  EXPECT_FALSE(w.Seek(Value::Number(200001)));
  EXPECT_TRUE(w.Eof());
  EXPECT_FALSE(w.Found());
  // Windows-1252 upper-casing as the tag's UPPER() does it.
  auto upper = [](const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
      // Lower-case ASCII letters and 0xE0 to 0xFE, with 0xF7 excepted, move down by 32; three
      // other bytes move down by 16, and 0xFF maps to 0x9F; any other byte stays as it is.
      if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) c = static_cast<unsigned char>(c - 32);
      else if (c == 0x9A || c == 0x9C || c == 0x9E) c = static_cast<unsigned char>(c - 16);
      else if (c == 0xFF) c = 0x9F;
      out.push_back(char(c));
    }
    return out;
  };
  // Several records may share the upper-cased name, so the seek lands on the first of them and the
  // loop scans that run of equal keys for record 12345.
  w.GoTo(12345);
  std::string key = upper(w.GetField("NAME").text());
  ASSERT_TRUE(w.SetOrder(w.OrderByName("UNAME")));
  ASSERT_TRUE(w.Seek(Value::Text(key)));
  bool met = false;
  for (; !w.Eof() && upper(w.GetField("NAME").text()) == key; w.Skip()) met = met || w.RecNo() == 12345;
  EXPECT_TRUE(met);
}

TEST(ReferenceRead, SeekFindsEveryVisibleKey) {
  WorkAreas w;
  ASSERT_TRUE(w.Open(test::Reference("Journal"), "J", OpenMode::Exclusive, true));
  std::vector<std::pair<uint32_t, std::string>> contra;
  std::vector<std::pair<uint32_t, double>> factura;
  // Keys are gathered by a natural walk, so only visible records are sought.
  for (w.GoTop(); !w.Eof(); w.Skip()) {
    contra.push_back({w.RecNo(), w.GetField("CONTRA").text()});
    factura.push_back({w.RecNo(), w.GetField("FACTURA").number()});
  }
  ASSERT_TRUE(w.SetOrder(w.OrderByName("CONTRA")));
  for (const auto& [recno, key] : contra) {
    ASSERT_TRUE(w.Seek(Value::Text(key))) << recno;
    EXPECT_EQ(w.GetField("CONTRA").text(), key);
    // Even where deleted records share a key, the seek must land on a visible one.
    EXPECT_FALSE(w.Deleted());
  }
  // A partial key finds the first key that begins with it.
  std::string part = contra[0].second.substr(0, 3);
  ASSERT_TRUE(w.Seek(Value::Text(part)));
  EXPECT_EQ(w.GetField("CONTRA").text().substr(0, 3), part);
  // A numeric tag with a FOR clause, and a descending tag.
  ASSERT_TRUE(w.SetOrder(w.OrderByName("FACTPOS")));
  for (const auto& [recno, f] : factura) {
    // Only positive FACTURA values are sought in FACTPOS, so its FOR clause is taken to keep only
    // those; a seek for 0 therefore fails.
    if (f > 0) {
      ASSERT_TRUE(w.Seek(Value::Number(f))) << recno;
      EXPECT_EQ(w.GetField("FACTURA").number(), f);
    }
  }
  EXPECT_FALSE(w.Seek(Value::Number(0)));
  EXPECT_TRUE(w.Eof());
  // A soft seek reports not found yet stays on the next higher key instead of going to the end;
  // with nothing below 1 here, that is the lowest positive key.
  EXPECT_FALSE(w.Seek(Value::Number(-5), true));  // soft: the lowest positive key
  EXPECT_FALSE(w.Eof());
  EXPECT_GT(w.GetField("FACTURA").number(), 0);
  ASSERT_TRUE(w.SetOrder(w.OrderByName("IMPDESC")));
  w.GoTop();
  double prev = w.GetField("IMPORTE").number();
  // The descending tag must never give an IMPORTE larger than the one before it; equal values are
  // allowed.
  for (w.Skip(); !w.Eof(); w.Skip()) {
    double cur = w.GetField("IMPORTE").number();
    EXPECT_LE(cur, prev);
    prev = cur;
  }
}

TEST(ReferenceRead, RealWorldTablesWalkTheirTags) {
  struct Case {
    std::string stem;
    const char* tag;
  };
  for (const Case& c : {Case{FixturePath("real-world/testdata_customer/customer"), "COMPANY"},
                        Case{FixturePath("real-world/testdata_orditems/orditems"), "PRODUCT_ID"}}) {
    SCOPED_TRACE(c.stem);
    WorkAreas w;
    ASSERT_TRUE(w.Open(c.stem, "", OpenMode::Exclusive, true));
    ASSERT_GT(w.OrderCount(), 0);
    // `CheckIndex` runs a second time only to supply the failure message.
    EXPECT_TRUE(CheckIndex(*w.Current()).ok()) << CheckIndex(*w.Current()).what;
    int n = w.OrderByName(c.tag);
    ASSERT_GT(n, 0);
    ASSERT_TRUE(w.SetOrder(n));
    uint32_t visited = 0;
    for (w.GoTop(); !w.Eof(); w.Skip()) ++visited;
    // The tag walk must reach every record, so neither the tag nor deletion may leave one out.
    EXPECT_EQ(visited, w.RecCount());
  }
  // The orders table's tags name the container's long field names: it reads
  // in natural order.
  WorkAreas w;
  ASSERT_TRUE(w.Open(FixturePath("real-world/tastrade_orders/orders"), "", OpenMode::Exclusive, true));
  EXPECT_EQ(w.RecCount(), 1079u);
  // The orders table's six tags are only counted here; no walk or seek is made through them.
  EXPECT_EQ(w.OrderCount(), 6);
}

}  // namespace
}  // namespace kx::tables
