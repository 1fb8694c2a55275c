// Tables written by other programs: Visual FoxPro 9 files with node
// attributes beyond root and leaf, long field names of a database
// container, bitmap tags and collations the engine does not build; dBase
// memo files; a header without its descriptor terminator.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "tests/tables/table_fixtures.h"
#include "tables/area.h"
#include "tables/check.h"
#include "tables/fpt.h"
#include "tables/workareas.h"

namespace kx::tables {
namespace {

using test::FixturePath;
using test::SourcePath;

std::string Own(const std::string& name) { return SourcePath("tests/tables/xbase/good/" + name); }

std::map<std::string, std::string> FilesOf(const std::string& stem) {
  std::map<std::string, std::string> out;
  for (const char* ext : {".dbf", ".cdx", ".fpt", ".dbt"})
    if (std::filesystem::exists(test::HostPath(stem + ext))) out[ext] = test::ReadText(test::HostPath(stem + ext));
  return out;
}

void PatchFile(const std::string& path, size_t at, const std::string& bytes) {
  std::string d = test::ReadText(path);
  ASSERT_LE(at + bytes.size(), d.size());
  d.replace(at, bytes.size(), bytes);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << d;
}

std::vector<uint32_t> Walk(WorkAreas& w, const std::string& tag) {
  std::vector<uint32_t> out;
  EXPECT_TRUE(w.SetOrder(w.OrderByName(tag))) << tag;
  for (w.GoTop(); !w.Eof(); w.Skip()) out.push_back(w.RecNo());
  return out;
}

// Visual FoxPro's own tables: the long field names of the database container
// resolve to the fields they were cut to, and root leaves with attribute 7
// are read; every tag checks against its records.
TEST(ForeignFiles, VisualFoxProTablesOpenWithEveryTag) {
  {
    WorkAreas w;
    ASSERT_TRUE(w.Open(FixturePath("real-world/tastrade_orders/orders"), "", OpenMode::Exclusive, true));
    Area* a = w.Current();
    ASSERT_TRUE(a->cdx);
    EXPECT_EQ(a->cdx->Unmaintained(), -1);
    Fault f = CheckIndex(*a);
    EXPECT_TRUE(f.ok()) << f.what;
    ASSERT_TRUE(w.SetOrder(w.OrderByName("EMPLOYEE_I")));
    Value first = w.GoTop() ? w.GetField("EMPLOYEE_I") : Value();
    ASSERT_TRUE(first.IsText());
    EXPECT_TRUE(w.Seek(first));
    EXPECT_EQ(w.GetField("EMPLOYEE_I"), first);
  }
  {
    WorkAreas w;
    ASSERT_TRUE(w.Open(FixturePath("real-world/foxbin2prg_fortags/fb2p_dbf"), "", OpenMode::Exclusive, true));
    std::vector<std::string> notes;
    Fault f = CheckIndex(*w.Current(), &notes);
    EXPECT_TRUE(f.ok()) << f.what;
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("NOTDELETED"), std::string::npos) << notes[0];
    EXPECT_EQ(Walk(w, "ID").size(), 5u);
    // The bitmap tag is no B-tree: selecting it walks nothing and says why.
    test::RecordingHandler h;
    w.SetOrder(w.OrderByName("NOTDELETED"));
    w.GoTop();
    ASSERT_FALSE(h.errors.empty());
    EXPECT_NE(h.errors[0].description->find("bitmap"), std::string::npos) << *h.errors[0].description;
  }
}

// A table of a database container: a tag names the long field name
// "customer_idx", which the container gives the field CUSTOMER_2 (the
// 10-character cut CUSTOMER_I is another field's). The container resolves
// it; without the container the name is ambiguous and the tag is read only.
TEST(ForeignFiles, LongFieldNamesResolveThroughTheContainer) {
  std::string dir = test::ScratchFolder("foreign_dbc");
  std::string t = dir + "/emp";
  std::vector<FieldInfo> fields = {{"CUSTOMER_I", 'C', 4}, {"CUSTOMER_2", 'C', 4}, {"N", 'I', 4}};
  test::CreateIndexedTable(t, fields, {{"CUSTX", "CUSTOMER_2", "", false, false, false, cdx::Collation::Machine}});
  {
    WorkAreas w;
    ASSERT_TRUE(w.Open(t, "E"));
    const char* rows[][2] = {{"AAAA", "CCCC"}, {"BBBB", "AAAA"}, {"CCCC", "BBBB"}};
    for (auto& r : rows) {
      ASSERT_TRUE(w.AppendBlank());
      ASSERT_TRUE(w.PutField(1, Value::Text(r[0])));
      ASSERT_TRUE(w.PutField(2, Value::Text(r[1])));
    }
    ASSERT_TRUE(w.Commit());
  }
  // The table's backlink names the container; the tag names the long name.
  {
    std::string d = test::ReadText(t + ".dbf");
    size_t term = 32 + 32 * fields.size();
    ASSERT_EQ(d[term], '\x0D');
    PatchFile(t + ".dbf", term + 1, std::string("kx.dbc") + '\0');
    d = test::ReadText(t + ".cdx");
    size_t hdr = d.find(std::string("CUSTOMER_2\0", 11)) - 512;
    PatchFile(t + ".cdx", hdr + 512, std::string("customer_idx\0\0", 14));
    PatchFile(t + ".cdx", hdr + 504, std::string("\x0D\x00\x01\x00\x00\x00\x0D\x00", 8));
  }
  // The container: a table of objects, renamed to .dbc.
  {
    WorkAreas w;
    ASSERT_TRUE(w.Create(dir + "/kxdbc", {{"OBJECTID", 'I', 4}, {"PARENTID", 'I', 4}, {"OBJECTTYPE", 'C', 10},
                                          {"OBJECTNAME", 'C', 128}}));
    ASSERT_TRUE(w.Open(dir + "/kxdbc", "D"));
    struct Obj {
      int id, parent;
      const char *type, *name;
    } objs[] = {{1, 1, "Database", "Database"}, {2, 1, "Table", "emp"}, {3, 2, "Field", "customer_id"},
                {4, 2, "Field", "customer_idx"}, {5, 2, "Field", "n"}, {6, 1, "Table", "other"},
                {7, 6, "Field", "customer_idx"}};
    for (const Obj& o : objs) {
      ASSERT_TRUE(w.AppendBlank());
      ASSERT_TRUE(w.PutField(1, Value::Number(o.id)));
      ASSERT_TRUE(w.PutField(2, Value::Number(o.parent)));
      ASSERT_TRUE(w.PutField(3, Value::Text(o.type)));
      ASSERT_TRUE(w.PutField(4, Value::Text(o.name)));
    }
    w.CloseAll();
    std::filesystem::rename(test::HostPath(dir + "/kxdbc.dbf"), test::HostPath(dir + "/kx.dbc"));
  }
  {
    WorkAreas w;
    ASSERT_TRUE(w.Open(t, "E"));
    EXPECT_EQ(w.Current()->cdx->Unmaintained(), -1);
    EXPECT_EQ(Walk(w, "CUSTX"), (std::vector<uint32_t>{2, 3, 1}));
    ASSERT_TRUE(w.AppendBlank());  // maintained: the table can change
    ASSERT_TRUE(w.PutField(2, Value::Text("ABCD")));
    ASSERT_TRUE(w.Commit());
    Fault f = CheckIndex(*w.Current());
    EXPECT_TRUE(f.ok()) << f.what;
  }
  std::filesystem::remove(test::HostPath(dir + "/kx.dbc"));
  {
    WorkAreas w;
    ASSERT_TRUE(w.Open(t, "E"));
    ASSERT_EQ(w.Current()->cdx->Unmaintained(), 0);
    EXPECT_NE(w.Current()->cdx->Tag(0).unmaintained.find("customer_idx"), std::string::npos);
    test::RecordingHandler h;
    EXPECT_FALSE(w.AppendBlank());
    EXPECT_EQ(Walk(w, "CUSTX"), (std::vector<uint32_t>{2, 4, 3, 1}));  // read as stored
  }
}

// A node's attribute bits beyond root and leaf stay as found when the node
// is written again (the fixture's nodes carry 4, 5, 6 and 7).
TEST(ForeignFiles, AttributeBitsSurviveAWrite) {
  std::string dir = test::ScratchFolder("foreign_attrs");
  std::string t = test::CopyTable(Own("attrs"), dir, "attrs");
  auto with_bit2 = [&] {
    std::set<size_t> pages;
    std::string d = test::ReadText(t + ".cdx");
    for (size_t p = 1024; p + 512 <= d.size(); p += 512)
      if ((uint8_t(d[p]) & 4) && uint8_t(d[p + 1]) == 0 && uint8_t(d[p]) <= 7) pages.insert(p);
    return pages;
  };
  std::set<size_t> before = with_bit2();
  ASSERT_FALSE(before.empty());
  {
    WorkAreas w;
    ASSERT_TRUE(w.Open(t, "A"));
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(w.AppendBlank());
      ASSERT_TRUE(w.PutField("CODE", Value::Text("Z" + std::to_string(i))));
    }
    ASSERT_TRUE(w.GoTo(1));
    ASSERT_TRUE(w.Delete());
    ASSERT_TRUE(w.Commit());
    Fault f = CheckIndex(*w.Current());
    EXPECT_TRUE(f.ok()) << f.what;
  }
  std::set<size_t> after = with_bit2();
  for (size_t p : before) EXPECT_TRUE(after.count(p)) << "page " << p;
}

// A tag the engine cannot keep up to date (a collation it does not build, a
// bitmap tag): the table opens and reads, its other tags walk and seek, the
// tag itself walks in its stored order, and every change is refused with a
// message naming the tag, leaving every file as it was.
TEST(ForeignFiles, ATagTheEngineCannotKeepMakesTheTableReadOnly) {
  std::string dir = test::ScratchFolder("foreign_unmaintained");
  // Empresa_gen with its NOMBRE tag said to be in PINYIN collation.
  std::string pinyin = test::CopyTable(test::Reference("Empresa_gen"), dir, "pinyin");
  {
    std::string d = test::ReadText(pinyin + ".cdx");
    size_t at = std::string::npos;
    for (size_t p = 1024; p + 1024 <= d.size() && at == std::string::npos; p += 512)
      if (d.compare(p + 494, 8, std::string("GENERAL\0", 8)) == 0 && d.compare(p + 512, 8, std::string("CNOMBRE\0", 8)) == 0) at = p;
    ASSERT_NE(at, std::string::npos);
    PatchFile(pinyin + ".cdx", at + 494, std::string("PINYIN\0\0", 8));
  }
  std::string bitmap = test::CopyTable(FixturePath("real-world/foxbin2prg_fortags/fb2p_dbf"), dir, "bitmap");
  struct Case {
    std::string stem, tag, why;
  } cases[] = {{pinyin, "NOMBRE", "collation PINYIN"}, {bitmap, "NOTDELETED", "a bitmap tag"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    auto files = FilesOf(c.stem);
    {
      WorkAreas w;
      ASSERT_TRUE(w.Open(c.stem, "T"));
      ASSERT_TRUE(w.GoTo(1));
      EXPECT_FALSE(w.GetField(1).IsNil());
      if (c.tag == "NOMBRE") {
        // As stored (record 3 is deleted, so walks pass it by).
        EXPECT_EQ(Walk(w, "NOMBRE"), (std::vector<uint32_t>{5, 4, 2, 1}));
        EXPECT_EQ(Walk(w, "CODEMP"), (std::vector<uint32_t>{2, 4, 1, 5}));
        EXPECT_TRUE(w.Seek(Value::Text("0003")));
        EXPECT_EQ(w.RecNo(), 1u);
      }
      test::RecordingHandler h;
      ASSERT_TRUE(w.GoTo(1));
      EXPECT_FALSE(w.PutField(1, w.GetField(1)));
      EXPECT_FALSE(w.AppendBlank());
      EXPECT_FALSE(w.Delete());
      EXPECT_FALSE(w.Zap());
      EXPECT_FALSE(w.AppendFrom(c.stem));
      ASSERT_EQ(h.errors.size(), 5u);
      for (const ErrorRecord& e : h.errors) {
        ASSERT_TRUE(e.description);
        EXPECT_NE(e.description->find("tag " + c.tag + " (" + c.why + ")"), std::string::npos) << *e.description;
      }
      EXPECT_EQ(w.RecCount(), w.Current()->dbf->record_count());
    }
    EXPECT_EQ(FilesOf(c.stem), files);
  }
}

// dBase III and dBase IV memo files are read, and a memo written to them
// reads back (the dBase III one refuses the byte that ends its memos).
TEST(ForeignFiles, DbaseMemoFilesReadAndWrite) {
  std::string dir = test::ScratchFolder("foreign_dbt");
  for (const char* name : {"dbt3", "dbt4"}) {
    SCOPED_TRACE(name);
    std::string t = dir + "/" + name;
    for (const char* ext : {".dbf", ".dbt"}) {
      std::filesystem::remove(test::HostPath(t + ext));
      std::filesystem::copy_file(test::HostPath(Own(name) + ext), test::HostPath(t + ext));
      std::filesystem::permissions(test::HostPath(t + ext), std::filesystem::perms::owner_all);
    }
    WorkAreas w;
    ASSERT_TRUE(w.Open(t, "M"));
    ASSERT_TRUE(w.GoTo(1));
    EXPECT_EQ(w.GetField("NOTAS").text(), "L\xEDnea uno\r\nL\xEDnea dos");
    ASSERT_TRUE(w.GoTo(2));
    const std::string long_memo = w.GetField("NOTAS").text();  // over more than one block
    EXPECT_GT(long_memo.size(), 512u);
    EXPECT_EQ(long_memo.find_first_not_of('x'), std::string::npos);
    ASSERT_TRUE(w.GoTo(4));
    EXPECT_EQ(w.GetField("NOTAS").text(), "");
    std::string memo(1500, 'm');
    ASSERT_TRUE(w.PutField("NOTAS", Value::Memo(memo)));
    ASSERT_TRUE(w.AppendBlank());
    ASSERT_TRUE(w.PutField("NOTAS", Value::Memo("corto")));
    ASSERT_TRUE(w.Commit());
    w.CloseAll();
    ASSERT_TRUE(w.Open(t, "M"));
    ASSERT_TRUE(w.GoTo(4));
    EXPECT_EQ(w.GetField("NOTAS").text(), memo);
    ASSERT_TRUE(w.GoTo(5));
    EXPECT_EQ(w.GetField("NOTAS").text(), "corto");
    ASSERT_TRUE(w.GoTo(2));
    EXPECT_EQ(w.GetField("NOTAS").text(), long_memo);
    if (std::string(name) == "dbt3") {
      test::RecordingHandler h;
      EXPECT_FALSE(w.PutField("NOTAS", Value::Memo("a\x1A" "b")));
      ASSERT_EQ(h.errors.size(), 1u);
      EXPECT_NE(h.errors[0].description->find("0x1A"), std::string::npos);
    }
  }
  // A real dBase III export with a .dbt of 512-byte blocks.
  WorkAreas w;
  ASSERT_TRUE(w.Open(FixturePath("real-world/dbase3_dbt/INNAKLKVT20180904"), "", OpenMode::Exclusive, true));
  EXPECT_EQ(w.RecCount(), 3416u);
  int memos = 0;
  for (uint32_t r = 1; r <= w.RecCount(); ++r) {
    ASSERT_TRUE(w.GoTo(r));
    for (int i = 1; i <= w.FieldCount(); ++i)
      if (w.Field(i).type == 'M' && !w.GetField(i).text().empty()) ++memos;
  }
  EXPECT_GT(memos, 0);
}

// A new memo file holds memos as soon as it is written: its header fills
// whole blocks, the next free block follows it, and a block size of 0 or
// beyond 16 bits is taken as 64.
TEST(ForeignFiles, NewMemoFilesTakeMemos) {
  std::string dir = test::ScratchFolder("new_memo_files");
  struct Case {
    uint32_t block_size;
    size_t size;       // of the new file
    std::string head;  // its first 8 bytes: next free block, block size
  } cases[] = {
      {64, 512, std::string("\0\0\0\x08\0\0\0\x40", 8)},
      {0, 512, std::string("\0\0\0\x08\0\0\0\x40", 8)},
      {70000, 512, std::string("\0\0\0\x08\0\0\0\x40", 8)},
      {100, 600, std::string("\0\0\0\x06\0\0\0\x64", 8)},
      {1024, 1024, std::string("\0\0\0\x01\0\0\x04\0", 8)},
  };
  platform::FileSystem* fs = platform::DefaultFileSystem();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block_size);
    std::string path = dir + "/new" + std::to_string(c.block_size) + ".fpt";
    ASSERT_TRUE(MemoFile::Create(fs, path, c.block_size).ok());
    std::string image = test::ReadText(test::HostPath(path));
    EXPECT_EQ(image.size(), c.size);
    EXPECT_EQ(image.substr(0, 8), c.head);
    EXPECT_EQ(image.find_first_not_of('\0', 8), std::string::npos);
    std::unique_ptr<MemoFile> memo;
    ASSERT_TRUE(MemoFile::Open(fs, path, false, platform::Share::Exclusive, &memo).ok());
    uint32_t first = 0, second = 0;
    const std::string long_text(700, 'x');
    ASSERT_TRUE(memo->Write(0, "uno", 1, &first).ok());
    ASSERT_TRUE(memo->Write(0, long_text, 1, &second).ok());
    EXPECT_EQ(uint64_t(first) * memo->block_size(), c.size);
    memo.reset();
    ASSERT_TRUE(MemoFile::Open(fs, path, true, platform::Share::Shared, &memo).ok());
    std::string text;
    ASSERT_TRUE(memo->Read(first, &text).ok());
    EXPECT_EQ(text, "uno");
    ASSERT_TRUE(memo->Read(second, &text).ok());
    EXPECT_EQ(text, long_text);
  }
}

// A header whose descriptors fill it without the 0x0D terminator, and add up
// to the record length, is read.
TEST(ForeignFiles, HeaderWithoutTerminatorReads) {
  WorkAreas w;
  ASSERT_TRUE(w.Open(Own("noterm"), "", OpenMode::Exclusive, true));
  ASSERT_EQ(w.RecCount(), 2u);
  ASSERT_TRUE(w.GoTo(2));
  EXPECT_EQ(w.GetField("NOMBRE").text().substr(0, 5), "I\xF1igo");
  EXPECT_TRUE(w.GetField("IMPORTE").IsBlankField());
}

}  // namespace
}  // namespace kx::tables
