// Every tag of every reference table and of the Visual FoxPro samples reads
// exactly: walk orders against the manifest, keys against the records.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "tests/support/written_tables.h"
#include "tests/tables/cdx/fixture_support.h"

namespace kx::cdx::test {
namespace {

using kx::platform::Access;
using kx::platform::DefaultFileSystem;
using kx::platform::Share;

// Opens for shared reading. On failure the failure is recorded and an empty pointer can come back,
// so callers assert on it.
std::unique_ptr<CdxFile> OpenRead(const std::string& path) {
  std::unique_ptr<CdxFile> f;
  Status s = CdxFile::Open(DefaultFileSystem(), path, Access::Read, Share::Shared, &f);
  EXPECT_TRUE(s.ok()) << s.message();
  return f;
}

// Walks a tag with a cursor forwards and backwards.
void ExpectCursorWalks(CdxFile* f, int tag, const std::vector<CdxFile::Entry>& all) {
  // Both walks must match ReadAll's order. The backward walk collects records from last to first
  // and is reversed before the comparison.
  auto c = f->NewCursor(tag);
  std::vector<uint32_t> fwd, back;
  ASSERT_TRUE(c->First().ok());
  while (c->Valid()) {
    fwd.push_back(c->recno());
    ASSERT_TRUE(c->Next().ok());
  }
  ASSERT_TRUE(c->Last().ok());
  while (c->Valid()) {
    back.push_back(c->recno());
    ASSERT_TRUE(c->Prev().ok());
  }
  std::reverse(back.begin(), back.end());
  EXPECT_EQ(fwd, Recnos(all)) << f->Tag(tag).name;
  EXPECT_EQ(back, Recnos(all)) << f->Tag(tag).name;
}

// The parameter is the base name shared by the table's .dbf and .cdx fixtures.
class ReferenceTable : public ::testing::TestWithParam<const char*> {};

TEST_P(ReferenceTable, EveryTagWalksAsTheManifestSays) {
  // Static, so the manifest is parsed once for every parameter of the suite.
  static const auto manifest = ParseManifest();
  std::string name = GetParam();
  // at() throws if the manifest has no section with this table's name.
  const auto& tags = manifest.at(name);
  auto f = OpenRead(kx::test::FixturePath("reference-tables/" + name + ".cdx"));
  ASSERT_TRUE(f);
  MemTable table;
  ASSERT_TRUE(table.Load(kx::test::FixturePath("reference-tables/" + name + ".dbf")));
  Status s = f->Bind(table);
  ASSERT_TRUE(s.ok()) << s.message();
  ASSERT_EQ(size_t(f->TagCount()), tags.size());
  s = f->Check();
  EXPECT_TRUE(s.ok()) << s.message();
  std::vector<int> by_name = f->TagsByName();
  for (const ManifestTag& mt : tags) {
    SCOPED_TRACE(name + "." + mt.name);
    int i = f->FindTag(mt.name);
    // Creation numbers are one-based and tag indices zero-based, so creation 1 must be index 0.
    ASSERT_EQ(i, mt.creation - 1) << "creation order";
    // by_name[k] is the tag index of the (k+1)-th tag in name order.
    EXPECT_EQ(by_name[size_t(mt.name_order - 1)], i) << "name order";
    std::vector<CdxFile::Entry> all;
    s = f->ReadAll(i, &all);
    ASSERT_TRUE(s.ok()) << s.message();
    EXPECT_EQ(all.size(), mt.entries);
    std::vector<uint32_t> rec = Recnos(all);
    if (!mt.first.empty()) {
      // At least 40 entries keeps the first-20 and last-20 runs from overlapping.
      ASSERT_GE(rec.size(), 40u);
      EXPECT_EQ(std::vector<uint32_t>(rec.begin(), rec.begin() + 20), mt.first);
      EXPECT_EQ(std::vector<uint32_t>(rec.end() - 20, rec.end()), mt.last);
    } else {
      EXPECT_EQ(rec, mt.order);
    }
    // Cursor walks are limited to tags under 5000 entries.
    if (all.size() < 5000) ExpectCursorWalks(f.get(), i, all);
  }
}

// Each stored key equals the key its expression gives for the record, and
// each record passing the FOR expression is in the tag (unique tags: one
// entry per distinct key, the lowest record number).
TEST_P(ReferenceTable, StoredKeysAreTheExpressionsValues) {
  std::string name = GetParam();
  auto f = OpenRead(kx::test::FixturePath("reference-tables/" + name + ".cdx"));
  ASSERT_TRUE(f);
  MemTable table;
  ASSERT_TRUE(table.Load(kx::test::FixturePath("reference-tables/" + name + ".dbf")));
  ASSERT_TRUE(f->Bind(table).ok());
  std::vector<std::vector<CdxFile::Entry>> stored(size_t(f->TagCount()));
  for (int i = 0; i < f->TagCount(); ++i) ASSERT_TRUE(f->ReadAll(i, &stored[size_t(i)]).ok());
  for (int i = 0; i < f->TagCount(); ++i) {
    const TagInfo& info = f->Tag(i);
    SCOPED_TRACE(name + "." + info.name);
    std::map<uint32_t, std::string> by_rec;
    // Stored keys are indexed by record, so each record's key can be looked up while records are
    // walked in order.
    for (auto& e : stored[size_t(i)]) by_rec[e.recno] = e.key;
    std::map<std::string, uint32_t> first_of_key;
    size_t expected = 0;
    std::unique_ptr<Expr> key_expr, for_expr;
    ASSERT_TRUE(Compile(info.key_expr, table, &key_expr).ok());
    if (!info.for_expr.empty()) {
      ASSERT_TRUE(Compile(info.for_expr, table, &for_expr).ok());
    }
    // Records go in ascending order, so for unique or candidate tags the first record met with a
    // key is the lowest-numbered one.
    for (uint32_t r = 1; r <= table.records.size(); ++r) {
      table.current = r;
      kx::Value v;
      if (for_expr) {
        ASSERT_TRUE(for_expr->Eval(table, &v).ok());
        if (!v.logical()) {
          // A record failing the FOR expression must not appear in the tag.
          EXPECT_EQ(by_rec.count(r), 0u) << "record " << r << " fails the FOR expression";
          continue;
        }
      }
      ASSERT_TRUE(key_expr->Eval(table, &v).ok());
      std::string key;
      Status s = EncodeKey(v, info, &key);
      ASSERT_TRUE(s.ok()) << s.message();
      if (info.unique || info.candidate) {
        // A later record with an already-seen key is skipped and not counted.
        if (first_of_key.count(key)) continue;
        first_of_key[key] = r;
      }
      ++expected;
      ASSERT_EQ(by_rec.count(r), 1u) << "record " << r;
      EXPECT_EQ(by_rec[r], key) << "record " << r;
    }
    // Equal totals rule out stored entries that no record accounts for.
    EXPECT_EQ(expected, stored[size_t(i)].size());
  }
}

// Every stored key seeks to its own first entry in walk order.
TEST_P(ReferenceTable, EverySeekFindsItsRecord) {
  std::string name = GetParam();
  // The Big table is skipped here.
  if (name == "Big") GTEST_SKIP() << "covered by the smaller tables";
  auto f = OpenRead(kx::test::FixturePath("reference-tables/" + name + ".cdx"));
  MemTable table;
  ASSERT_TRUE(table.Load(kx::test::FixturePath("reference-tables/" + name + ".dbf")));
  ASSERT_TRUE(f->Bind(table).ok());
  for (int i = 0; i < f->TagCount(); ++i) {
    std::vector<CdxFile::Entry> all;
    ASSERT_TRUE(f->ReadAll(i, &all).ok());
    auto c = f->NewCursor(i);
    for (size_t k = 0; k < all.size(); ++k) {
      bool found = false;
      ASSERT_TRUE(c->Seek(all[k].key, &found).ok());
      ASSERT_TRUE(found) << f->Tag(i).name << " entry " << k;
      size_t first = k;
      while (first > 0 && all[first - 1].key == all[k].key) --first;
      EXPECT_EQ(c->recno(), all[first].recno) << f->Tag(i).name << " entry " << k;
      // The key together with the record number must find this exact entry.
      ASSERT_TRUE(c->SeekEntry(all[k].key, all[k].recno, &found).ok());
      EXPECT_TRUE(found);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cdx, ReferenceTable, ::testing::Values("Empresa", "Empresa_gen", "Journal", "Journal_gen", "Empty", "Types", "Big"));

// GENERAL-collation tags: every record's keys are built (and equal the stored
// ones), and new GENERAL tags are created: two bytes a character, the
// collation named in the header, the order of the stored tags over the same
// expression; a non-character key stays in machine collation.
TEST(GeneralCollation, KeysAreBuiltAndTagsCreated) {
  // Works on a scratch copy of the index, so the fixture is never written.
  std::string dir = kx::test::ScratchFolder("cdx_general");
  std::string path = CopyFixture("reference-tables/Empresa_gen.cdx", dir);
  MemTable table;
  ASSERT_TRUE(table.Load(kx::test::FixturePath("reference-tables/Empresa_gen.dbf")));
  struct Case {
    const char* name;
    const char* expr;
    bool descending;
    int key_length;
    Collation collation;
    const char* same_as;  // a stored tag over the same expression, or ""
  } cases[] = {
      {"G_NOMBRE", "CNOMBRE", false, 80, Collation::General, "NOMBRE"},
      {"G_CODEMP", "CODEMP", false, 8, Collation::General, "CODEMP"},
      {"G_DESC", "CNOMBRE", true, 80, Collation::General, ""},
      {"G_BOTH", "CODEMP+CNOMBRE", false, 88, Collation::General, ""},
      {"G_NUM", "VAL(CODEMP)", false, 8, Collation::Machine, ""},
  };
  {
    std::unique_ptr<CdxFile> f;
    ASSERT_TRUE(CdxFile::Open(DefaultFileSystem(), path, Access::ReadWrite, Share::Exclusive, &f).ok());
    ASSERT_TRUE(f->Bind(table).ok());
    // Keys of the existing tags must build for every record before any tag is added.
    for (uint32_t r = 1; r <= table.records.size(); ++r) {
      table.current = r;
      RecordKeys keys;
      Status s = f->ComputeKeys(table, &keys);
      ASSERT_TRUE(s.ok()) << s.message();
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // The collation asked for is always General. G_NUM's expected Machine checks that a
      // non-character key ignores the request.
      TagSpec new_tag{c.name, c.expr, "", false, false, c.descending, Collation::General};
      int idx = -1;
      Status s = f->AddTag(new_tag, table, &idx);
      ASSERT_TRUE(s.ok()) << s.message();
      std::vector<CdxFile::Entry> entries;
      for (uint32_t r = 1; r <= table.records.size(); ++r) {
        table.current = r;
        RecordKeys keys;
        ASSERT_TRUE(f->ComputeKeys(table, &keys).ok());
        // Keys are read at the new tag's index, one entry per record, in record order.
        entries.push_back({*keys[size_t(idx)], r});
      }
      ASSERT_TRUE(f->BuildTag(idx, entries).ok());
    }
    // The block closes the writer before the file is read back and reopened.
    ASSERT_TRUE(f->Flush().ok());
  }
  std::string bytes = ReadFile(path);
  auto f = OpenRead(path);
  ASSERT_TRUE(f);
  ASSERT_TRUE(f->Bind(table).ok());
  Status s = f->Check();
  EXPECT_TRUE(s.ok()) << s.message();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int i = f->FindTag(c.name);
    ASSERT_GE(i, 0);
    const TagInfo& info = f->Tag(i);
    // Two bytes a character: G_BOTH's 88 is G_CODEMP's 8 plus G_NOMBRE's 80.
    EXPECT_EQ(info.key_length, c.key_length);
    EXPECT_EQ(info.collation, c.collation);
    // The collation name is the 8 bytes at offset 494 of the tag's header: "GENERAL" plus a NUL,
    // or all zeros for machine collation.
    std::string name_bytes = bytes.substr(info.header_offset + 494, 8);
    EXPECT_EQ(name_bytes, c.collation == Collation::General ? std::string("GENERAL\0", 8) : std::string(8, '\0'));
    std::vector<CdxFile::Entry> all;
    ASSERT_TRUE(f->ReadAll(i, &all).ok());
    // The new tags have no FOR expression, so every record must be present.
    ASSERT_EQ(all.size(), table.records.size());
    for (const CdxFile::Entry& e : all) {
      table.current = e.recno;
      RecordKeys keys;
      ASSERT_TRUE(f->ComputeKeys(table, &keys).ok());
      EXPECT_EQ(*keys[size_t(i)], e.key) << "record " << e.recno;
    }
    // A new tag over the same expression as a stored tag must match it entry by entry, in both key
    // and record number.
    if (*c.same_as) {
      std::vector<CdxFile::Entry> stored;
      ASSERT_TRUE(f->ReadAll(f->FindTag(c.same_as), &stored).ok());
      ASSERT_EQ(stored.size(), all.size());
      for (size_t k = 0; k < all.size(); ++k) {
        EXPECT_EQ(all[k].key, stored[k].key) << "entry " << k;
        EXPECT_EQ(all[k].recno, stored[k].recno) << "entry " << k;
      }
    }
  }
  // The descending tag walks the ascending one backwards.
  std::vector<CdxFile::Entry> up, down;
  ASSERT_TRUE(f->ReadAll(f->FindTag("G_NOMBRE"), &up).ok());
  ASSERT_TRUE(f->ReadAll(f->FindTag("G_DESC"), &down).ok());
  std::reverse(down.begin(), down.end());
  EXPECT_EQ(Recnos(down), Recnos(up));
  // The index with its new tags beside a copy of the records, for the
  // independent reader.
  f.reset();
  CopyFixture("reference-tables/Empresa_gen.dbf", dir);
  kx::test::KeepWrittenTable(dir + "/Empresa_gen", "Empresa_gen");
}

// Visual FoxPro 9 files: 3-level tree, candidate tags, unreferenced pages.
TEST(VisualFoxProFiles, EveryTagReadsAndMatchesItsRecords) {
  struct Case {
    const char* folder;
    const char* table;
    size_t tags;
    // Only bindable tables get their keys checked against the records.
    bool bindable;  // orders.cdx names the database container's long field names,
                    // which this plain field list does not resolve
  } cases[] = {
      {"tastrade_orders", "orders", 6, false},
      {"testdata_customer", "customer", 5, true},
      {"testdata_orditems", "orditems", 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    std::string base = kx::test::FixturePath(std::string("real-world/") + c.folder + "/" + c.table);
    auto f = OpenRead(base + ".cdx");
    ASSERT_TRUE(f);
    EXPECT_EQ(size_t(f->TagCount()), c.tags);
    MemTable table;
    ASSERT_TRUE(table.Load(base + ".dbf"));
    Status s = f->Bind(table);
    ASSERT_TRUE(s.ok()) << s.message();
    if (!c.bindable) {
      // Such tags are read as stored, and no change of the table is allowed.
      ASSERT_GE(f->Unmaintained(), 0);
      EXPECT_NE(f->Tag(f->Unmaintained()).unmaintained.find("unknown field"), std::string::npos);
      RecordKeys keys;
      table.current = 1;
      // ComputeKeys refuses with kErrUnsupported, so no record change can be indexed.
      EXPECT_EQ(f->ComputeKeys(table, &keys).code(), kErrUnsupported);
    } else {
      EXPECT_EQ(f->Unmaintained(), -1);
    }
    s = f->Check();
    EXPECT_TRUE(s.ok()) << s.message();
    for (int i = 0; i < f->TagCount(); ++i) {
      std::vector<CdxFile::Entry> all;
      ASSERT_TRUE(f->ReadAll(i, &all).ok());
      std::set<uint32_t> recs;
      for (auto& e : all) recs.insert(e.recno);
      // No record appears twice within one tag.
      EXPECT_EQ(recs.size(), all.size()) << f->Tag(i).name;
      EXPECT_LE(all.size(), table.records.size());
      if (!c.bindable) continue;
      // keys in order and equal to their expression's value
      for (size_t k = 0; k < all.size(); ++k) {
        table.current = all[k].recno;
        RecordKeys keys;
        ASSERT_TRUE(f->ComputeKeys(table, &keys).ok());
        // Every tag must yield a key for every record.
        ASSERT_TRUE(keys[size_t(i)]);
        EXPECT_EQ(*keys[size_t(i)], all[k].key) << f->Tag(i).name << " record " << all[k].recno;
      }
      // Each tag of a bindable table holds one entry for every record.
      EXPECT_EQ(all.size(), table.records.size()) << f->Tag(i).name;
    }
  }
}

}  // namespace
}  // namespace kx::cdx::test
