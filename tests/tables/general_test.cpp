// Tables with GENERAL-collation tags written through the work areas: copies
// of the reference _gen tables refilled record by record give the reference
// engine's tags entry for entry; appends, field writes, deletions and a zap
// followed by a refill keep every tag sound and in key order; seeks find by
// letters first, then accents, in both walk directions.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/written_tables.h"
#include "tests/tables/table_fixtures.h"
#include "tables/area.h"
#include "tables/check.h"
#include "tables/workareas.h"

namespace kx::tables {
namespace {

void ExpectIndexSound(WorkAreas& w, const std::string& step) {
  Fault f = CheckIndex(*w.Current());
  EXPECT_TRUE(f.ok()) << step << ": " << f.file << ": " << f.what;
}

std::vector<cdx::CdxFile::Entry> Entries(WorkAreas& w, const std::string& tag) {
  std::vector<cdx::CdxFile::Entry> all;
  platform::Status s = w.Current()->cdx->ReadAll(w.OrderByName(tag) - 1, &all);
  EXPECT_TRUE(s.ok()) << s.message();
  return all;
}

// Record by record, deletion marks included, the way a refill that keeps
// every record writes them; `bulk` brackets the loop (tags built at the end).
void CopyRecords(WorkAreas& w, const std::string& source, bool bulk) {
  WorkAreas src;
  ASSERT_TRUE(src.Open(source, "S", OpenMode::Exclusive, true));
  std::vector<std::vector<Value>> rows;
  std::vector<bool> deleted;
  for (uint32_t n = 1; n <= src.RecCount(); ++n) {
    ASSERT_TRUE(src.GoTo(n));
    rows.emplace_back();
    for (int i = 1; i <= src.FieldCount(); ++i) rows.back().push_back(src.GetField(i));
    deleted.push_back(src.Deleted());
  }
  src.Close();
  if (bulk) {
    EXPECT_TRUE(w.BeginBulkAppend());
  }
  for (size_t r = 0; r < rows.size(); ++r) {
    ASSERT_TRUE(w.AppendBlank());
    for (size_t i = 0; i < rows[r].size(); ++i) ASSERT_TRUE(w.PutField(int(i) + 1, rows[r][i])) << r << " " << i;
    if (deleted[r]) {
      ASSERT_TRUE(w.Delete());
    }
  }
  if (bulk) {
    EXPECT_TRUE(w.EndBulkAppend());
  }
  ASSERT_TRUE(w.Commit());
}

// A copy emptied and filled again with the same records holds the same
// entries, key for key, in every tag as the file the reference engine wrote.
TEST(GeneralTable, RefilledCopiesHoldTheReferenceEntries) {
  struct Case {
    const char* table;
    bool bulk;
  } cases[] = {{"Empresa_gen", false}, {"Journal_gen", false}, {"Journal_gen", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table) + (c.bulk ? " bulk" : " record by record"));
    std::string dir = test::ScratchFolder("tables_general_refill");
    std::string t = test::CopyTable(test::Reference(c.table), dir, c.table);
    WorkAreas w;
    ASSERT_TRUE(w.Open(t, "T"));
    ASSERT_TRUE(w.Zap());
    ASSERT_NO_FATAL_FAILURE(CopyRecords(w, test::Reference(c.table), c.bulk));
    ExpectIndexSound(w, "refilled");
    WorkAreas ref;
    ASSERT_TRUE(ref.Open(test::Reference(c.table), "R", OpenMode::Exclusive, true));
    ASSERT_EQ(w.OrderCount(), ref.OrderCount());
    for (const OrderInfo& o : ref.Orders()) {
      SCOPED_TRACE(o.tag);
      std::vector<cdx::CdxFile::Entry> want = Entries(ref, o.tag), got = Entries(w, o.tag);
      ASSERT_EQ(got.size(), want.size());
      for (size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(got[i].recno, want[i].recno) << "entry " << i;
        ASSERT_EQ(got[i].key, want[i].key) << "entry " << i;
      }
    }
    w.Close();
    test::KeepWrittenTable(t, std::string(c.table) + (c.bulk ? "_bulk" : "_by_record"));
  }
}

// Spanish texts and some the reference files do not show (inferred weights):
// accents, Ñ, Ü, lower case, digits, signs, blanks inside and in front.
const char* const kNames[] = {
    "Cigüeña",        "Cigueña",        "CIGÜEÑA",     "cigüeñal",      "Ñoño",        "Nono",
    "  01 blancos",   "Año 2024",       "año 2023",    "ÁREA",          "área",        "Área 51",
    "BANCO Ñ",        "BANCO N",        "Banco O",     "Pérez, José",   "PEREZ JOSE",  "Óptica S.L.",
    "Ángel Muñoz",    "Güemes",         "GUEMES",      "Ü",             "U",           "Ú",
    "Ærø",            "Straße",         "Žižek",       "Çà va",         "façade",      "naïve",
    "Œuvre",          "Åsa",            "€ 100",       "«cita»",        "x-1/2",       "x 1/2",
    "1.000,50",       "1,000.50",       "Zaragoza",    "zz",            "",            "Ñ",
};

struct Layout {
  const char* table;
  const char* field;  // the text field a GENERAL tag indexes alone
  const char* tag;
  int width;
};

const Layout kLayouts[] = {{"Empresa_gen", "CNOMBRE", "NOMBRE", 40}, {"Journal_gen", "CONTRA", "CONTRA", 20}};

std::string Padded(const std::string& s, int width) {
  std::string p = s.substr(0, size_t(width));
  p.resize(size_t(width), ' ');
  return p;
}

// The entries of `tag` for the records in `written` (record -> text) are
// in the order a sort of their keys gives, each key that of its text.
void ExpectWrittenInKeyOrder(WorkAreas& w, const Layout& l, const std::map<uint32_t, std::string>& written,
                             const std::string& step) {
  SCOPED_TRACE(step);
  const cdx::TagInfo& info = w.Current()->cdx->Tag(w.OrderByName(l.tag) - 1);
  ASSERT_EQ(info.collation, cdx::Collation::General);
  std::vector<cdx::CdxFile::Entry> want;
  for (const auto& [recno, text] : written) {
    std::string key;
    ASSERT_TRUE(cdx::EncodeKey(Value::Text(Padded(text, l.width)), info, &key).ok());
    want.push_back({key, recno});
  }
  std::sort(want.begin(), want.end(), [](const auto& a, const auto& b) {
    return a.key != b.key ? a.key < b.key : a.recno < b.recno;
  });
  std::vector<cdx::CdxFile::Entry> got;
  for (const auto& e : Entries(w, l.tag))
    if (written.count(e.recno)) got.push_back(e);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].recno, want[i].recno) << "entry " << i;
    EXPECT_EQ(got[i].key, want[i].key) << "record " << got[i].recno;
  }
}

TEST(GeneralTable, WritesKeepTheTagsSoundAndInKeyOrder) {
  for (const Layout& l : kLayouts) {
    SCOPED_TRACE(l.table);
    std::string dir = test::ScratchFolder("tables_general_write");
    std::string t = test::CopyTable(test::Reference(l.table), dir, l.table);
    WorkAreas w;
    ASSERT_TRUE(w.Open(t, "T"));
    ASSERT_TRUE(w.SetOrder(w.OrderByName(l.tag)));
    std::map<uint32_t, std::string> written;
    // Appends after the reference records.
    for (const char* name : kNames) {
      ASSERT_TRUE(w.AppendBlank());
      ASSERT_TRUE(w.PutField(l.field, Value::Text(name)));
      written[w.RecNo()] = name;
    }
    ASSERT_TRUE(w.Commit());
    ExpectIndexSound(w, "appended");
    ExpectWrittenInKeyOrder(w, l, written, "appended");
    // Field writes: reference records and appended ones get other names.
    uint32_t first = written.begin()->first;
    const std::pair<uint32_t, const char*> changes[] = {
        {1, "Ñandú"}, {4, "cigüeña"}, {first, "Zürich"}, {first + 5, "Nono"}, {first + 9, "ÁREA 2"}};
    for (const auto& [recno, name] : changes) {
      ASSERT_TRUE(w.GoTo(recno));
      ASSERT_TRUE(w.PutField(l.field, Value::Text(name)));
      written[recno] = name;
    }
    ASSERT_TRUE(w.Commit());
    ExpectIndexSound(w, "rewritten");
    ExpectWrittenInKeyOrder(w, l, written, "rewritten");
    // Deletion marks (tags with FOR !DELETED() drop the records) and a recall.
    for (uint32_t recno : {first + 1, first + 2, first + 13, uint32_t(2)}) {
      ASSERT_TRUE(w.GoTo(recno));
      ASSERT_TRUE(w.Delete());
    }
    ASSERT_TRUE(w.GoTo(first + 2));
    ASSERT_TRUE(w.Recall());
    ASSERT_TRUE(w.Commit());
    ExpectIndexSound(w, "deleted");
    ExpectWrittenInKeyOrder(w, l, written, "deleted");
    // Zap, then the names again, twice over, the second time in reverse.
    ASSERT_TRUE(w.Zap());
    ExpectIndexSound(w, "zapped");
    written.clear();
    for (int round = 0; round < 2; ++round) {
      for (size_t i = 0; i < std::size(kNames); ++i) {
        const char* name = kNames[round == 0 ? i : std::size(kNames) - 1 - i];
        ASSERT_TRUE(w.AppendBlank());
        ASSERT_TRUE(w.PutField(l.field, Value::Text(name)));
        written[w.RecNo()] = name;
      }
    }
    ASSERT_TRUE(w.Commit());
    ExpectIndexSound(w, "refilled");
    ExpectWrittenInKeyOrder(w, l, written, "refilled");
    w.Close();
    ASSERT_TRUE(w.Open(t, "T"));
    ExpectIndexSound(w, "reopened");
    w.Close();
    test::KeepWrittenTable(t, l.table);
  }
}

// A table with a GENERAL tag and a descending GENERAL tag on one field,
// created empty and filled through the work areas.
std::string MakeNamesTable(const std::string& dir, const std::vector<std::pair<std::string, bool>>& rows) {
  std::string path = dir + "/Nombres";
  test::CreateIndexedTable(path, {{"NOMBRE", 'C', 30, 0, false}},
                           {{"ASC", "NOMBRE", "", false, false, false, cdx::Collation::General},
                            {"DESC", "NOMBRE", "", false, false, true, cdx::Collation::General}});
  WorkAreas w;
  EXPECT_TRUE(w.Open(path, "N"));
  for (const auto& [name, deleted] : rows) {
    EXPECT_TRUE(w.AppendBlank());
    EXPECT_TRUE(w.PutField("NOMBRE", Value::Text(name)));
    if (deleted) {
      EXPECT_TRUE(w.Delete());
    }
  }
  EXPECT_TRUE(w.Commit());
  ExpectIndexSound(w, "filled");
  return path;
}

TEST(GeneralTable, SeeksFindByLettersThenAccents) {
  std::string dir = test::ScratchFolder("tables_general_seek");
  std::string t = MakeNamesTable(dir, {
                                          {"Cigüeña", false},       // 1
                                          {"Cigueña", false},       // 2
                                          {"Cigüeñal", false},      // 3
                                          {"CAJA", false},          // 4
                                          {"caja", false},          // 5
                                          {"Mañana", false},        // 6
                                          {"Ñoño", false},          // 7
                                          {"Nono", false},          // 8
                                          {"Óptica, S.L.", false},  // 9
                                          {"Cigüeña", true},        // 10
                                          {"ZETA", false},          // 11
                                          {"  01 blancos", false},  // 12
                                          {"Perez", false},         // 13
                                          {"Pérez", true},          // 14
                                      });
  WorkAreas w;
  ASSERT_TRUE(w.Open(t, "N"));
  const uint32_t kEnd = 0;  // Eof()
  struct Case {
    const char* tag;
    std::string text;
    bool soft;
    bool found;
    uint32_t recno;
  } cases[] = {
      // Ascending: letters first, accents among equal letters, case never.
      {"ASC", "Cigüeña", false, true, 1},
      {"ASC", "CIGÜEÑA", false, true, 1},
      {"ASC", "Cigueña", false, true, 2},
      {"ASC", "Cigü", false, true, 2},       // partial: the letters C i g u
      {"ASC", "Cigüeñal", false, true, 3},
      {"ASC", "cigüeñal  ", false, true, 3},  // trailing blanks of the text do not count
      {"ASC", "caja", false, true, 4},        // CAJA and caja share a key: the lower record
      {"ASC", "Ñoño", false, true, 7},
      {"ASC", "ñ", false, true, 8},           // Nono sorts before Ñoño
      {"ASC", "Optica", false, true, 9},
      {"ASC", "Pérez", false, true, 13},      // the Pérez record is deleted: Perez
      {"ASC", "", false, true, 12},
      {"ASC", "  01", false, true, 12},
      {"ASC", "Cigüeñas", false, false, kEnd},
      {"ASC", "Cigüeñas", true, false, 6},    // soft: the next key, Mañana
      {"ASC", "Mx", true, false, 8},
      {"ASC", "ZZ", true, false, kEnd},
      {"ASC", "Mañana" + std::string(24, ' '), false, true, 6},  // the whole key: exact
      {"ASC", "Manana" + std::string(24, ' '), false, false, kEnd},
      {"ASC", "Manana" + std::string(24, ' '), true, false, 6},
      {"ASC", "Manana", false, true, 6},      // partial: accents do not count
      // Descending: the same rules in walk order (from the highest key).
      {"DESC", "Cigüeña", false, true, 1},    // record 10 (first in walk order) is deleted
      {"DESC", "Cigueña", false, true, 2},
      {"DESC", "Cigü", false, true, 3},       // the first Cigu... in walk order: Cigüeñal
      {"DESC", "caja", false, true, 5},
      {"DESC", "Pérez", false, true, 13},
      {"DESC", "Mx", true, false, 6},         // after Nono in walk order comes Mañana
      {"DESC", "A", true, false, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tag) + " '" + c.text + "'" + (c.soft ? " soft" : ""));
    ASSERT_TRUE(w.SetOrder(w.OrderByName(c.tag)));
    EXPECT_EQ(w.Seek(Value::Text(c.text), c.soft), c.found);
    EXPECT_EQ(w.Found(), c.found);
    if (c.recno == kEnd) {
      EXPECT_TRUE(w.Eof());
    } else {
      EXPECT_FALSE(w.Eof());
      EXPECT_EQ(w.RecNo(), c.recno);
    }
  }
  // Walks from a seek go on in tag order.
  ASSERT_TRUE(w.SetOrder(w.OrderByName("ASC")));
  ASSERT_TRUE(w.Seek(Value::Text("Cigueña")));
  std::vector<uint32_t> walked;
  for (; !w.Eof(); w.Skip()) walked.push_back(w.RecNo());
  EXPECT_EQ(walked, (std::vector<uint32_t>{2, 1, 3, 6, 8, 7, 9, 13, 11}));
}

}  // namespace
}  // namespace kx::tables
