// Tags built in one pass from their entries (the bulk form of a refill):
// the same contents and a sound structure as inserting them one by one, for
// one leaf and for several levels, with long keys that fill few per page; the
// rules of unique and candidate tags; and refusal of a tag that holds keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tests/tables/cdx/fixture_support.h"

namespace kx::cdx::test {
namespace {

using kx::platform::Access;
using kx::platform::DefaultFileSystem;
using kx::platform::Share;

std::vector<CdxFile::Entry> All(CdxFile* f, int tag) {
  std::vector<CdxFile::Entry> got;
  EXPECT_TRUE(f->ReadAll(tag, &got).ok());
  return got;
}

void ExpectSameEntries(const std::vector<CdxFile::Entry>& a, const std::vector<CdxFile::Entry>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a[i].key, b[i].key) << "entry " << i;
    ASSERT_EQ(a[i].recno, b[i].recno) << "entry " << i;
  }
}

struct BuildCase {
  const char* name;
  int width;         // of the key field
  uint32_t records;
  bool descending;
};

TEST(CdxBuildTag, SameAsInsertingEveryEntry) {
  const BuildCase cases[] = {
      {"one leaf", 10, 20, false},
      {"levels", 12, 30000, false},
      {"descending", 12, 5000, true},
      {"long keys", 200, 3000, false},  // two keys a leaf, a deep tree
  };
  for (const BuildCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dir = kx::test::ScratchFolder("cdx_build");
    ValueTable cat;
    cat.AddField("NAME", 'C', c.width);
    std::unique_ptr<CdxFile> built, inserted;
    ASSERT_TRUE(CdxFile::Create(DefaultFileSystem(), dir + "/b.cdx", Share::Exclusive, &built).ok());
    ASSERT_TRUE(CdxFile::Create(DefaultFileSystem(), dir + "/i.cdx", Share::Exclusive, &inserted).ok());
    TagSpec spec{"NAME", "NAME", "", false, false, c.descending, Collation::Machine};
    int tb = 0, ti = 0;
    ASSERT_TRUE(built->AddTag(spec, cat, &tb).ok());
    ASSERT_TRUE(inserted->AddTag(spec, cat, &ti).ok());
    std::vector<CdxFile::Entry> entries;
    for (uint32_t r = 1; r <= c.records; ++r) {
      // Duplicates, shared prefixes, trailing blanks and empty keys.
      std::string k = r % 7 == 0 ? "" : "CLIENTE " + std::to_string((r * 7919u) % (c.records / 2 + 1));
      k.resize(size_t(c.width), ' ');
      entries.push_back({k, r});
    }
    std::shuffle(entries.begin(), entries.end(), std::mt19937(7));
    for (const auto& e : entries) ASSERT_TRUE(inserted->Insert(ti, e.key, e.recno).ok());
    Status s = built->BuildTag(tb, entries);
    ASSERT_TRUE(s.ok()) << s.message();
    s = built->Check();
    ASSERT_TRUE(s.ok()) << s.message();
    ExpectSameEntries(All(built.get(), tb), All(inserted.get(), ti));
    // The file as written, opened again; it takes inserts as before.
    ASSERT_TRUE(built->Flush().ok());
    built.reset();
    ASSERT_TRUE(CdxFile::Open(DefaultFileSystem(), dir + "/b.cdx", Access::ReadWrite, Share::Exclusive, &built).ok());
    ASSERT_TRUE(built->Bind(cat).ok());
    std::string extra(size_t(c.width), 'Z');
    ASSERT_TRUE(built->Insert(tb, extra, c.records + 1).ok());
    ASSERT_TRUE(inserted->Insert(ti, extra, c.records + 1).ok());
    s = built->Check();
    ASSERT_TRUE(s.ok()) << s.message();
    ExpectSameEntries(All(built.get(), tb), All(inserted.get(), ti));
    // A tag that holds keys is not built over.
    EXPECT_EQ(built->BuildTag(tb, {{extra, 1}}).code(), kErrBadArgument);
  }
}

TEST(CdxBuildTag, UniqueKeepsTheLowestRecordCandidateRefusesRepeats) {
  std::string dir = kx::test::ScratchFolder("cdx_build_unique");
  ValueTable cat;
  cat.AddField("CODE", 'C', 4);
  std::unique_ptr<CdxFile> f;
  ASSERT_TRUE(CdxFile::Create(DefaultFileSystem(), dir + "/u.cdx", Share::Exclusive, &f).ok());
  int tu = 0, tc = 0;
  ASSERT_TRUE(f->AddTag({"UNI", "CODE", "", true, false, false, Collation::Machine}, cat, &tu).ok());
  ASSERT_TRUE(f->AddTag({"CAND", "CODE", "", false, true, false, Collation::Machine}, cat, &tc).ok());
  ASSERT_TRUE(f->BuildTag(tu, {{"BBBB", 4}, {"AAAA", 9}, {"AAAA", 2}, {"BBBB", 3}}).ok());
  auto u = All(f.get(), tu);
  ASSERT_EQ(u.size(), 2u);
  EXPECT_EQ(u[0].key, "AAAA");
  EXPECT_EQ(u[0].recno, 2u);
  EXPECT_EQ(u[1].key, "BBBB");
  EXPECT_EQ(u[1].recno, 3u);
  Status s = f->BuildTag(tc, {{"AAAA", 1}, {"CCCC", 2}, {"AAAA", 3}});
  EXPECT_EQ(s.code(), kErrDuplicateKey);
  EXPECT_TRUE(All(f.get(), tc).empty());
  s = f->Check();
  EXPECT_TRUE(s.ok()) << s.message();
  // A key of the wrong length changes nothing either.
  EXPECT_EQ(f->BuildTag(tc, {{"AAAAA", 1}}).code(), kErrBadArgument);
  EXPECT_TRUE(All(f.get(), tc).empty());
}

// Keys handed over in slots: ordered as unsigned bytes (accented letters of
// Windows-1252 after ASCII) even where they differ only far past a long
// prefix they all share, or only in the record number; a slot list holding a
// key of another length is refused as a whole and changes nothing.
TEST(CdxBuildTag, SlotsOrderAsBytesPastASharedPrefix) {
  struct SlotCase {
    const char* name;
    std::vector<std::string> tails;  // each after the shared prefix
  };
  const SlotCase cases[] = {
      {"high bytes", {"A", "\xD1", "\xF1", "Z", "\x80", "a", " "}},
      {"differ in the last byte", {"000000000001", "000000000000", "00000000000\xFF", "000000000001"}},
      {"same key, record numbers", {"X", "X", "X", "X", "X"}},
  };
  const std::string prefix = "430000CUENTA-DE-CLIENTES-";
  for (const SlotCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dir = kx::test::ScratchFolder("cdx_build_slots");
    const int width = int(prefix.size()) + 13;
    ValueTable cat;
    cat.AddField("NAME", 'C', width);
    std::unique_ptr<CdxFile> built, inserted;
    ASSERT_TRUE(CdxFile::Create(DefaultFileSystem(), dir + "/b.cdx", Share::Exclusive, &built).ok());
    ASSERT_TRUE(CdxFile::Create(DefaultFileSystem(), dir + "/i.cdx", Share::Exclusive, &inserted).ok());
    TagSpec spec{"NAME", "NAME", "", false, false, false, Collation::Machine};
    int tb = 0, ti = 0;
    ASSERT_TRUE(built->AddTag(spec, cat, &tb).ok());
    ASSERT_TRUE(inserted->AddTag(spec, cat, &ti).ok());
    CdxFile::KeySlots slots(width);
    uint32_t r = 0x300;  // record numbers that differ in their low byte only
    for (const std::string& tail : c.tails) {
      std::string k = prefix + tail;
      k.resize(size_t(width), ' ');
      ++r;
      slots.Add(k, r);
      ASSERT_TRUE(inserted->Insert(ti, k, r).ok());
    }
    CdxFile::KeySlots odd = slots;
    odd.Add("CORTA", 7);
    EXPECT_EQ(built->BuildTag(tb, odd).code(), kErrBadArgument);
    EXPECT_TRUE(All(built.get(), tb).empty());
    Status s = built->BuildTag(tb, slots);
    ASSERT_TRUE(s.ok()) << s.message();
    s = built->Check();
    ASSERT_TRUE(s.ok()) << s.message();
    ExpectSameEntries(All(built.get(), tb), All(inserted.get(), ti));
  }
}

// Tags built from slots over a table of key shapes, against inserting every
// entry one by one (and, for ascending tags, against the entries sorted
// here as byte strings): slot widths with and without a compiled form, keys
// that differ only far past a long shared prefix, only in the record number,
// arbitrary bytes, many repeats of few keys and few repeats of many (unique
// and not), descending, slots in record order and shuffled, an empty list and
// one key.
TEST(CdxBuildTag, SlotsSortedLikeInsertsAcrossKeyShapes) {
  enum Shape { kRandom, kLongPrefix, kOneKey, kFewKeys, kPairs, kBytes };
  struct SortCase {
    const char* name;
    int width;
    uint32_t records;
    Shape shape;
    bool unique;
    bool descending;
    bool shuffled;
  };
  const SortCase cases[] = {
      {"random, 8-byte slots", 4, 8000, kRandom, false, false, true},
      {"random, 16-byte slots", 12, 8000, kRandom, false, false, false},
      {"random, 24-byte slots, descending", 20, 8000, kRandom, false, true, true},
      {"random, 32-byte slots", 28, 5000, kRandom, false, false, true},
      {"random, 40-byte slots, unique", 36, 8000, kRandom, true, false, true},
      {"far past a long prefix", 90, 8000, kLongPrefix, false, false, true},
      {"far past a long prefix, in order", 90, 8000, kLongPrefix, false, false, false},
      {"record numbers only", 20, 8000, kOneKey, false, false, true},
      {"record numbers only, in order", 20, 8000, kOneKey, false, false, false},
      {"record numbers only, unique", 20, 5000, kOneKey, true, false, true},
      {"few keys many times", 15, 10000, kFewKeys, false, false, true},
      {"few keys many times, unique", 15, 10000, kFewKeys, true, false, true},
      {"few keys many times, unique, descending", 15, 10000, kFewKeys, true, true, false},
      {"repeats in small groups, in order", 10, 8000, kPairs, false, false, false},
      {"repeats in small groups, in order, unique", 10, 8000, kPairs, true, false, false},
      {"every byte value", 6, 8000, kBytes, false, false, true},
      {"every byte value, unique", 3, 8000, kBytes, true, false, true},
      {"empty list", 10, 0, kRandom, false, false, false},
      {"one key", 10, 1, kRandom, false, false, false},
  };
  for (const SortCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dir = kx::test::ScratchFolder("cdx_build_shapes");
    ValueTable cat;
    cat.AddField("K", 'C', c.width);
    std::unique_ptr<CdxFile> built, inserted;
    ASSERT_TRUE(CdxFile::Create(DefaultFileSystem(), dir + "/b.cdx", Share::Exclusive, &built).ok());
    ASSERT_TRUE(CdxFile::Create(DefaultFileSystem(), dir + "/i.cdx", Share::Exclusive, &inserted).ok());
    TagSpec spec{"K", "K", "", c.unique, false, c.descending, Collation::Machine};
    int tb = 0, ti = 0;
    ASSERT_TRUE(built->AddTag(spec, cat, &tb).ok());
    ASSERT_TRUE(inserted->AddTag(spec, cat, &ti).ok());
    std::mt19937 rng(uint32_t(c.records) * 31u + uint32_t(c.width));
    const std::string prefix(size_t(c.width) - 3, 'P');
    std::vector<CdxFile::Entry> entries;
    for (uint32_t r = 1; r <= c.records; ++r) {
      std::string k(size_t(c.width), ' ');
      switch (c.shape) {
        case kRandom:
          for (char& ch : k) ch = char('A' + rng() % 26);
          break;
        case kLongPrefix: {
          uint32_t v = rng() % 4000;
          k = prefix + char('0' + v / 400) + char('0' + v / 40 % 10) + char(0x80 + v % 40);
          break;
        }
        case kOneKey:
          k.replace(0, 5, "CLAVE");
          break;
        case kFewKeys:
          k.replace(0, 7, "CTA-" + std::to_string(100 + rng() % 7));
          break;
        case kPairs:
          k.replace(0, 6, std::to_string(100000 + rng() % 3000));
          break;
        case kBytes:
          for (char& ch : k) ch = char(rng() % 4 == 0 ? rng() % 256 : 0x41);
          break;
      }
      entries.push_back({k, r});
    }
    if (c.shuffled) std::shuffle(entries.begin(), entries.end(), rng);
    CdxFile::KeySlots slots(c.width);
    for (const auto& e : entries) {
      slots.Add(e.key, e.recno);
      ASSERT_TRUE(inserted->Insert(ti, e.key, e.recno).ok());
    }
    Status s = built->BuildTag(tb, std::move(slots));
    ASSERT_TRUE(s.ok()) << s.message();
    s = built->Check();
    ASSERT_TRUE(s.ok()) << s.message();
    std::vector<CdxFile::Entry> got = All(built.get(), tb);
    ExpectSameEntries(got, All(inserted.get(), ti));
    if (!c.descending) {
      std::vector<CdxFile::Entry> want = entries;
      std::sort(want.begin(), want.end(), [](const CdxFile::Entry& a, const CdxFile::Entry& b) {
        int k = memcmp(a.key.data(), b.key.data(), a.key.size());
        return k != 0 ? k < 0 : a.recno < b.recno;
      });
      if (c.unique)
        want.erase(std::unique(want.begin(), want.end(),
                               [](const CdxFile::Entry& a, const CdxFile::Entry& b) { return a.key == b.key; }),
                   want.end());
      ExpectSameEntries(got, want);
    }
  }
}

}  // namespace
}  // namespace kx::cdx::test
