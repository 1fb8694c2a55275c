// A UNIQUE tag holds each key once, for the first record in record order
// that has it: when that record gives its key up, the next record with the
// same key takes the entry; a later record giving up a shared key changes
// nothing. Empty's tag DOCUNI is UNIQUE on DOCUMENTO.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/written_tables.h"
#include "tests/tables/table_fixtures.h"
#include "tables/area.h"
#include "tables/check.h"
#include "tables/workareas.h"

namespace kx::tables {
namespace {

TEST(UniqueTag, TheNextRecordWithTheKeyOwnsItWhenTheOwnerGivesItUp) {
  struct Case {
    const char* what;
    std::vector<std::string> docs;  // DOCUMENTO of records 1, 2, ...
    uint32_t changed;               // record whose DOCUMENTO becomes "Q"
    std::vector<uint32_t> walk;     // DOCUNI from the top afterwards
  } cases[] = {
      {"owner changes, next takes over", {"X", "X", "Z"}, 1, {1, 2, 3}},
      {"owner changes, the third has it", {"X", "Y", "X"}, 1, {1, 3, 2}},
      {"a later record changes", {"X", "X", "Z"}, 2, {2, 1, 3}},
      {"the only record changes", {"X", "Y"}, 1, {1, 2}},
  };
  // An exclusive open keeps who has each key; a shared one reads the table.
  for (const Case& c : cases) {
    for (OpenMode mode : {OpenMode::Exclusive, OpenMode::Shared}) {
      SCOPED_TRACE(std::string(c.what) + (mode == OpenMode::Shared ? ", shared" : ", exclusive"));
      std::string dir = test::ScratchFolder("tables_unique");
      std::string t = test::CopyTable(test::Reference("Empty"), dir, "Empty");
      WorkAreas w;
      ASSERT_TRUE(w.Open(t, "E", mode));
      for (const std::string& d : c.docs) {
        ASSERT_TRUE(w.AppendBlank());
        ASSERT_TRUE(w.PutField("DOCUMENTO", Value::Text(d)));
      }
      ASSERT_TRUE(w.GoTo(c.changed));
      ASSERT_TRUE(w.PutField("DOCUMENTO", Value::Text("Q")));
      ASSERT_TRUE(w.Commit());
      ASSERT_TRUE(w.SetOrder(w.OrderByName("DOCUNI")));
      std::vector<uint32_t> walk;
      for (w.GoTop(); !w.Eof(); w.Skip()) walk.push_back(w.RecNo());
      EXPECT_EQ(walk, c.walk);
      Fault f = CheckIndex(*w.Current());
      EXPECT_TRUE(f.ok()) << f.what;
      w.CloseAll();
      test::KeepWrittenTable(t, c.what + std::string(mode == OpenMode::Shared ? " shared" : " exclusive"));
    }
  }
}

// Many owners giving their keys up one after the other, and the table
// changed meanwhile by ways that do not go record by record (emptying, a
// bulk append): each time the next record with the key takes the entry.
TEST(UniqueTag, KeepsFindingTheNextOwnerThroughManyChanges) {
  std::string dir = test::ScratchFolder("tables_unique_many");
  std::string t = test::CopyTable(test::Reference("Empty"), dir, "Empty");
  WorkAreas w;
  ASSERT_TRUE(w.Open(t, "E"));
  const int kRecords = 600, kKeys = 150;  // four records a key
  auto fill = [&](bool bulk) {
    if (bulk) {
      ASSERT_TRUE(w.BeginBulkAppend());
    }
    for (int i = 0; i < kRecords; ++i) {
      ASSERT_TRUE(w.AppendBlank());
      ASSERT_TRUE(w.PutField("DOCUMENTO", Value::Text("K" + std::to_string(i % kKeys))));
    }
    if (bulk) {
      ASSERT_TRUE(w.EndBulkAppend());
    }
    ASSERT_TRUE(w.Commit());
  };
  auto owners = [&] {
    std::vector<uint32_t> walk;
    EXPECT_TRUE(w.SetOrder(w.OrderByName("DOCUNI")));
    for (w.GoTop(); !w.Eof(); w.Skip()) walk.push_back(w.RecNo());
    EXPECT_TRUE(w.SetOrder(0));
    return walk;
  };
  for (bool bulk : {false, true}) {
    SCOPED_TRACE(bulk ? "filled by a bulk append" : "filled record by record");
    ASSERT_TRUE(w.Zap());
    fill(bulk);
    // Every record in turn gets a key of its own: record r owned "K<r-1 % 150>"
    // while r <= 150; records r + 150, r + 300 and r + 450 take it in turn.
    for (uint32_t r = 1; r <= uint32_t(kRecords); ++r) {
      ASSERT_TRUE(w.GoTo(r));
      ASSERT_TRUE(w.PutField("DOCUMENTO", Value::Text("N" + std::to_string(r))));
      ASSERT_TRUE(w.Commit());
      if (r == 1) {
        std::vector<uint32_t> walk = owners();
        ASSERT_EQ(walk.size(), size_t(kKeys + 1));
        EXPECT_EQ(walk[0], 151u) << "K0 goes to the next record that has it";
      }
    }
    Fault f = CheckIndex(*w.Current());
    EXPECT_TRUE(f.ok()) << f.what;
    EXPECT_EQ(owners().size(), size_t(kRecords));
  }
  w.CloseAll();
  test::KeepWrittenTable(t, "Empty");
}

}  // namespace
}  // namespace kx::tables
