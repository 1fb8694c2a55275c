// Bulk appends (BeginBulkAppend ... EndBulkAppend) around a record-by-record
// refill: the tags built at the end hold exactly the entries that key-by-key
// maintenance gives, also when seeks, walks, changes to earlier records, a
// commit, a zap or an append from come in the middle, and whatever size the
// blocks of records written have; a bracket that cannot defer changes
// nothing; a power cut inside it leaves a sound table of the records of the
// blocks written before it, one outside it every record written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "base/date.h"
#include "platform/fault_file_system.h"
#include "tests/support/written_tables.h"
#include "tests/tables/table_fixtures.h"
#include "tables/area.h"
#include "tables/check.h"
#include "tables/workareas.h"

namespace kx::tables {
namespace {

const std::vector<FieldInfo> kFields = {{"CODIGO", 'C', 10, 0, false}, {"CUENTA", 'C', 6, 0, false},
                                        {"IMPORTE", 'N', 12, 2, false}, {"FECHA", 'D', 8, 0, false},
                                        {"L340", 'L', 1, 0, false},     {"NOTAS", 'M', 10, 0, false}};

// Character, numeric and date keys, two FOR tags (one on the deletion mark),
// a UNIQUE and a DESCENDING tag; `candidate` adds a CANDIDATE tag.
std::vector<cdx::TagSpec> Tags(bool candidate) {
  std::vector<cdx::TagSpec> t = {
      {"CODE", "CODIGO", "", false, false, false, cdx::Collation::Machine},
      {"AMOUNT", "IMPORTE", "", false, false, false, cdx::Collation::Machine},
      {"DAY", "FECHA", "", false, false, false, cdx::Collation::Machine},
      {"POSITIVE", "CUENTA+DTOS(FECHA)", "IMPORTE>0", false, false, false, cdx::Collation::Machine},
      {"LIVE", "CODIGO+CUENTA", "!DELETED()", false, false, false, cdx::Collation::Machine},
      {"UNI", "CUENTA", "", true, false, false, cdx::Collation::Machine},
      {"DESC", "IMPORTE", "", false, false, true, cdx::Collation::Machine},
  };
  if (candidate) t.push_back({"SERIAL", "CODIGO", "", false, true, false, cdx::Collation::Machine});
  return t;
}

// An empty table with its structural index, as a release ships it.
std::string MakeTable(const std::string& dir, const std::string& name, bool candidate = false) {
  std::string path = dir + "/" + name;
  test::CreateIndexedTable(path, kFields, Tags(candidate));
  return path;
}

// Record i of a refill: repeated codes, accounts and amounts (some not
// positive), blank dates, memos, deletion marks, a code written twice and
// the marking write last, as the journal refill makes them.
void FillRecord(WorkAreas& w, int i) {
  ASSERT_TRUE(w.AppendBlank());
  char code[16];
  std::snprintf(code, sizeof code, "K%05d", (i * 7919) % 613);
  ASSERT_TRUE(w.PutField("CODIGO", Value::Text(i % 5 == 0 ? "PROVISIONAL" : code)));
  ASSERT_TRUE(w.PutField("CUENTA", Value::Text("43" + std::to_string(i % 37))));
  ASSERT_TRUE(w.PutField("IMPORTE", Value::Number(double((i * 37) % 211 - 60) * 1.25, 2)));
  if (i % 11 != 0) {
    ASSERT_TRUE(w.PutField("FECHA", Value::FromDate(DateFromYmd(2020 + i % 5, 1 + i % 12, 1 + i % 28))));
  }
  if (i % 9 == 0) {
    ASSERT_TRUE(w.PutField("NOTAS", Value::Memo("nota " + std::to_string(i))));
  }
  if (i % 5 == 0) {  // the key as last written
    ASSERT_TRUE(w.PutField("CODIGO", Value::Text(code)));
  }
  if (i % 6 == 0) {
    ASSERT_TRUE(w.Delete());
  }
  if (i % 3 == 0) {
    ASSERT_TRUE(w.PutField("L340", Value::Logical(true)));
  }
}

// What comes in the middle of a refill, after record `at`.
enum class Between { Nothing, NaturalWalk, TagWalk, Seek, EarlierChange, Commit, Zap, AppendFrom };

struct Script {
  const char* what;
  Between between;
  int records;
  bool still_deferred;  // the bracket still defers after it
  int block_records;    // records in a block written at once; 0: as it comes
};

// Makes the current table's bulk appends go out in blocks of `records`.
void UseBlocksOf(WorkAreas& w, int records) {
  const DbfFile& dbf = *w.Current()->dbf;
  ASSERT_TRUE(dbf.block_appends());
  w.Current()->dbf->BeginBlockAppends(size_t(records) * dbf.record_length());
}

// Runs the refill, bracketed or not, into the table open as current.
void RunScript(WorkAreas& w, const Script& c, bool bracket, const std::string& source) {
  if (bracket) {
    ASSERT_TRUE(w.BeginBulkAppend());
    ASSERT_TRUE(w.BulkAppending());
    if (c.block_records > 0) UseBlocksOf(w, c.block_records);
  }
  const int at = c.records / 2;
  for (int i = 1; i <= c.records; ++i) {
    FillRecord(w, i);
    if (i != at) continue;
    switch (c.between) {
      case Between::Nothing:
        break;
      case Between::NaturalWalk: {
        int n = 0;
        for (w.GoTop(); !w.Eof(); w.Skip()) ++n;
        EXPECT_EQ(n, at - at / 6);
        break;
      }
      case Between::TagWalk: {
        ASSERT_TRUE(w.SetOrder(w.OrderByName("LIVE")));
        int n = 0;
        std::string prev;
        for (w.GoTop(); !w.Eof(); w.Skip(), ++n) {
          std::string k = w.GetField("CODIGO").text() + w.GetField("CUENTA").text();
          EXPECT_LE(prev, k);
          prev = k;
        }
        EXPECT_EQ(n, at - at / 6);
        ASSERT_TRUE(w.GoBottom());
        EXPECT_FALSE(w.Eof());
        ASSERT_TRUE(w.SetOrder(0));
        break;
      }
      case Between::Seek: {
        ASSERT_TRUE(w.SetOrder(w.OrderByName("CODE")));
        char code[16];
        std::snprintf(code, sizeof code, "K%05d", (7 * 7919) % 613);
        EXPECT_TRUE(w.Seek(Value::Text(code)));
        EXPECT_EQ(w.RecNo(), 7u);
        ASSERT_TRUE(w.SetOrder(0));
        break;
      }
      case Between::EarlierChange:
        // A written record changes its keys (the UNIQUE tag's owner among
        // them) and its deletion mark.
        ASSERT_TRUE(w.GoTo(1));
        ASSERT_TRUE(w.PutField("CUENTA", Value::Text("ZZZ")));
        ASSERT_TRUE(w.PutField("IMPORTE", Value::Number(-3)));
        ASSERT_TRUE(w.GoTo(6));
        ASSERT_TRUE(w.Recall());
        break;
      case Between::Commit:
        ASSERT_TRUE(w.Commit());
        break;
      case Between::Zap:
        ASSERT_TRUE(w.Zap());
        break;
      case Between::AppendFrom:
        ASSERT_TRUE(w.AppendFrom(source));
        break;
    }
    if (bracket) {
      EXPECT_EQ(w.BulkAppending(), c.still_deferred);
    }
  }
  if (bracket) {
    ASSERT_TRUE(w.EndBulkAppend());
    EXPECT_FALSE(w.BulkAppending());
  }
  ASSERT_TRUE(w.Commit());
}

std::string Bytes(const std::string& path) { return test::ReadText(test::HostPath(path)); }

// Every tag's entries, and its walk through the work areas.
struct TagView {
  std::vector<cdx::CdxFile::Entry> entries;
  std::vector<uint32_t> walk;
};

std::vector<TagView> ViewTags(WorkAreas& w) {
  std::vector<TagView> out;
  for (int t = 1; t <= w.OrderCount(); ++t) {
    TagView v;
    EXPECT_TRUE(w.Current()->cdx->ReadAll(t - 1, &v.entries).ok());
    EXPECT_TRUE(w.SetOrder(t));
    for (w.GoTop(); !w.Eof(); w.Skip()) v.walk.push_back(w.RecNo());
    out.push_back(std::move(v));
  }
  EXPECT_TRUE(w.SetOrder(0));
  return out;
}

void ExpectSameTags(const std::vector<TagView>& a, const std::vector<TagView>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t t = 0; t < a.size(); ++t) {
    SCOPED_TRACE("tag " + std::to_string(t + 1));
    ASSERT_EQ(a[t].entries.size(), b[t].entries.size());
    for (size_t i = 0; i < a[t].entries.size(); ++i) {
      ASSERT_EQ(a[t].entries[i].key, b[t].entries[i].key) << "entry " << i;
      ASSERT_EQ(a[t].entries[i].recno, b[t].entries[i].recno) << "entry " << i;
    }
    EXPECT_EQ(a[t].walk, b[t].walk);
  }
}

void ExpectIndexSound(WorkAreas& w) {
  Fault f = CheckIndex(*w.Current());
  EXPECT_TRUE(f.ok()) << f.file << ": " << f.what;
}

// A small table without index for the append-from case.
std::string MakeSource(const std::string& dir) {
  std::string path = dir + "/Source";
  WorkAreas w;
  EXPECT_TRUE(w.Create(path, kFields));
  EXPECT_TRUE(w.Open(path, "SRC"));
  for (int i = 1000; i < 1040; ++i) FillRecord(w, i);
  w.Close();
  return path;
}

TEST(BulkAppend, BuiltTagsEqualKeyByKeyMaintenance) {
  const Script scripts[] = {
      {"a whole refill", Between::Nothing, 3000, true, 0},
      {"a walk in natural order", Between::NaturalWalk, 400, true, 0},
      {"a walk in tag order", Between::TagWalk, 400, false, 0},
      {"a seek", Between::Seek, 400, false, 0},
      {"a change to earlier records", Between::EarlierChange, 400, false, 0},
      {"a commit", Between::Commit, 400, false, 0},
      {"a zap", Between::Zap, 400, true, 0},
      {"an append from", Between::AppendFrom, 400, true, 0},
      // Blocks that end before the refill does: the walk reads records
      // written and records still in the block; the change and the zap come
      // with part of the records in a block.
      {"a whole refill in blocks of 7", Between::Nothing, 3000, true, 7},
      {"a walk in natural order in blocks of 7", Between::NaturalWalk, 400, true, 7},
      {"a walk in natural order in blocks of 1", Between::NaturalWalk, 400, true, 1},
      {"a change to earlier records in blocks of 7", Between::EarlierChange, 400, false, 7},
      {"a zap in blocks of 7", Between::Zap, 400, true, 7},
      {"an append from in blocks of 7", Between::AppendFrom, 400, true, 7},
  };
  for (const Script& c : scripts) {
    SCOPED_TRACE(c.what);
    std::string dir = test::ScratchFolder("tables_bulk_append");
    std::string source = MakeSource(dir);
    std::string plain = MakeTable(dir, "Plain"), bulk = MakeTable(dir, "Bulk");
    std::vector<TagView> want, got;
    {
      WorkAreas w;
      ASSERT_TRUE(w.Open(plain, "T"));
      RunScript(w, c, false, source);
      ExpectIndexSound(w);
      want = ViewTags(w);
    }
    {
      WorkAreas w;
      ASSERT_TRUE(w.Open(bulk, "T"));
      RunScript(w, c, true, source);
      if (HasFatalFailure()) return;
      ExpectIndexSound(w);
      got = ViewTags(w);
    }
    ExpectSameTags(got, want);
    // The records are the same bytes (the last-update date aside), and the
    // built index as written reads the same after opening it again.
    std::string a = Bytes(plain + ".dbf"), b = Bytes(bulk + ".dbf");
    ASSERT_EQ(a.size(), b.size());
    EXPECT_TRUE(a.substr(4) == b.substr(4));
    EXPECT_TRUE(Bytes(plain + ".fpt") == Bytes(bulk + ".fpt"));
    WorkAreas w;
    ASSERT_TRUE(w.Open(bulk, "T"));
    ExpectIndexSound(w);
    ExpectSameTags(ViewTags(w), want);
    w.Close();
    test::KeepWrittenTable(plain, std::string(c.what) + " plain");
    test::KeepWrittenTable(bulk, std::string(c.what) + " bulk");
    test::KeepWrittenTable(source, std::string(c.what) + " source");
  }
}

TEST(BulkAppend, ABracketThatCannotDeferKeepsKeyByKeyMaintenance) {
  struct Case {
    const char* what;
    bool candidate;
    OpenMode mode;
    int records_before;
  } cases[] = {
      {"records already there", false, OpenMode::Exclusive, 3},
      {"a shared open", false, OpenMode::Shared, 0},
      {"a candidate tag", true, OpenMode::Exclusive, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string dir = test::ScratchFolder("tables_bulk_append_noop");
    std::string t = MakeTable(dir, "Tabla", c.candidate);
    WorkAreas w;
    ASSERT_TRUE(w.Open(t, "T", c.mode));
    if (c.mode == OpenMode::Shared) {
      ASSERT_TRUE(w.LockFile());
    }
    for (int i = 1; i <= c.records_before; ++i) FillRecord(w, 5000 + i);
    EXPECT_FALSE(w.BeginBulkAppend());
    EXPECT_FALSE(w.BulkAppending());
    EXPECT_EQ(w.LastError(), 0);
    for (int i = 1; i <= 120; ++i) {
      FillRecord(w, i);
      if (i == 60) {
        // The tags are live inside the bracket.
        ASSERT_TRUE(w.SetOrder(w.OrderByName("CODE")));
        char code[16];
        std::snprintf(code, sizeof code, "K%05d", (7 * 7919) % 613);
        EXPECT_TRUE(w.Seek(Value::Text(code)));
        EXPECT_EQ(w.RecNo(), uint32_t(c.records_before + 7));
        ASSERT_TRUE(w.SetOrder(0));
      }
    }
    EXPECT_TRUE(w.EndBulkAppend());
    ASSERT_TRUE(w.Commit());
    EXPECT_EQ(w.RecCount(), uint32_t(c.records_before + 120));
    ExpectIndexSound(w);
    w.UnlockAll();
    w.Close();
    test::KeepWrittenTable(t, c.what);
  }
  // Nothing selected: nothing to do.
  WorkAreas w;
  EXPECT_FALSE(w.BeginBulkAppend());
  EXPECT_TRUE(w.EndBulkAppend());
  EXPECT_FALSE(w.BulkAppending());
}

// The refill of the journal work tables: emptied, 25 records, closed. With
// `bracket` the records are bulk appended, in blocks of `block_records`
// (0: as they come). `written`, when given, gets the count of `counter`'s
// mutating operations once each record is out of the work area.
void RefillJob(platform::FileSystem* fs, const std::string& t, bool bracket, int block_records,
               const platform::FaultFileSystem* counter = nullptr, std::vector<uint64_t>* written = nullptr) {
  WorkAreas w(fs);
  if (!w.Open(t, "T")) return;
  w.Zap();
  if (bracket && w.BeginBulkAppend() && block_records > 0) UseBlocksOf(w, block_records);
  for (int i = 1; i <= 25; ++i) {
    FillRecord(w, i);
    if (written) {
      EXPECT_TRUE(w.Current()->Flush().ok());  // as the next append would
      written->push_back(counter->mutations());
    }
  }
  w.EndBulkAppend();
  w.Commit();
  w.Close();
}

// A power cut at every mutating operation of a refill. Inside the bracket
// (a refill cut short is done again from its backup) the table left must be
// sound: its count covers whole records only, and those are the first
// records appended, each as it was written. Outside it, besides, every
// record written before the cut is counted.
TEST(BulkAppend, APowerCutLeavesASoundTableOfTheFirstRecords) {
  struct Case {
    const char* what;
    bool bracket;
    int block_records;
    size_t torn_bytes;  // of the write the power is cut in
    bool every_record_kept;
  } cases[] = {
      {"in the bracket, one block", true, 0, 3, false},
      {"in the bracket, blocks of 4", true, 4, 3, false},
      {"in the bracket, blocks of 4, a block torn after a record and a half", true, 4, 72, false},
      {"without the bracket", false, 0, 3, true},
      {"without the bracket, a record torn in half", false, 0, 24, true},
  };
  std::string dir = test::ScratchFolder("tables_bulk_append_cut");
  const std::string fresh = MakeTable(dir, "Fresh");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // What the records hold, and when each was written, from a run without
    // a cut.
    std::vector<std::vector<Value>> want;
    std::vector<uint64_t> written;
    uint64_t total = 0;
    {
      std::string t = test::CopyTable(fresh, dir, "Journal");
      platform::FaultFileSystem fs(platform::DefaultFileSystem());
      RefillJob(&fs, t, c.bracket, c.block_records, &fs, &written);
      total = fs.mutations();
      WorkAreas w;
      ASSERT_TRUE(w.Open(t, "T", OpenMode::Exclusive, true));
      ASSERT_EQ(w.RecCount(), 25u);
      ExpectIndexSound(w);
      for (uint32_t n = 1; n <= 25; ++n) {
        w.GoTo(n);
        std::vector<Value> rec;
        for (int f = 1; f <= w.FieldCount(); ++f) rec.push_back(w.GetField(f));
        rec.push_back(Value::Logical(w.Deleted()));
        want.push_back(rec);
      }
    }
    ASSERT_EQ(written.size(), 25u);
    ASSERT_GT(total, 15u);
    for (uint64_t cut = 1; cut <= total; ++cut) {
      SCOPED_TRACE("cut at " + std::to_string(cut));
      std::string t = test::CopyTable(fresh, dir, "Journal");
      {
        platform::FaultFileSystem fs(platform::DefaultFileSystem());
        fs.PowerCutAt(cut, c.torn_bytes);
        RefillJob(&fs, t, c.bracket, c.block_records);
        ASSERT_TRUE(fs.power_cut());
      }
      // The header's count within the file, each counted record whole and
      // the one appended at its place, with its memo.
      test::RecordingHandler h;
      {
        WorkAreas w;
        ASSERT_TRUE(w.Open(t, "T", OpenMode::Exclusive, true));
        uint32_t count = w.RecCount();
        ASSERT_LE(count, 25u);
        const DbfFile& dbf = *w.Current()->dbf;
        EXPECT_GE(std::filesystem::file_size(test::HostPath(t + ".dbf")),
                  uint64_t(dbf.header_length()) + uint64_t(count) * dbf.record_length());
        if (c.every_record_kept) {
          uint32_t out = uint32_t(std::count_if(written.begin(), written.end(), [&](uint64_t m) { return m < cut; }));
          EXPECT_GE(count, out);
        }
        for (uint32_t n = 1; n <= count; ++n) {
          ASSERT_TRUE(w.GoTo(n));
          for (int f = 1; f <= w.FieldCount(); ++f) EXPECT_EQ(w.GetField(f), want[n - 1][size_t(f - 1)]) << n;
          EXPECT_EQ(w.Deleted(), want[n - 1].back().logical()) << n;
        }
      }
      // The refill done again from the start leaves a sound index.
      RefillJob(platform::DefaultFileSystem(), t, c.bracket, c.block_records);
      WorkAreas w;
      ASSERT_TRUE(w.Open(t, "T"));
      EXPECT_EQ(w.RecCount(), 25u);
      ExpectIndexSound(w);
      EXPECT_TRUE(h.errors.empty()) << DescriptionLine(h.errors.front());
      w.Close();
      test::KeepWrittenTable(t, std::string(c.what) + ", cut " + std::to_string(cut));
    }
  }
}

}  // namespace
}  // namespace kx::tables
