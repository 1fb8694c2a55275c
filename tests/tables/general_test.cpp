// Tables with GENERAL-collation tags written through the work areas: seeks
// find by letters first, then accents, in both walk directions.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/tables/table_fixtures.h"
#include "updater/tables/area.h"
#include "updater/tables/check.h"
#include "updater/tables/workareas.h"

namespace kx::tables {
namespace {

void ExpectIndexSound(WorkAreas& w, const std::string& step) {
  Fault f = CheckIndex(*w.Current());
  EXPECT_TRUE(f.ok()) << step << ": " << f.file << ": " << f.what;
}

// A table with a GENERAL tag and a descending GENERAL tag on one field,
// created empty and filled through the work areas.
std::string MakeNamesTable(const std::string& dir, const std::vector<std::pair<std::string, bool>>& rows) {
  std::string path = dir + "/Nombres";
  WorkAreas w;
  EXPECT_TRUE(w.Create(path, {{"NOMBRE", 'C', 30, 0, false}}));
  EXPECT_TRUE(w.Open(path, "N"));
  std::unique_ptr<cdx::CdxFile> index;
  EXPECT_TRUE(cdx::CdxFile::Create(w.file_system(), path + ".cdx", platform::Share::Exclusive, &index).ok());
  for (bool descending : {false, true}) {
    cdx::TagSpec new_tag{descending ? "DESC" : "ASC", "NOMBRE", "", false, false, descending, cdx::Collation::General};
    int n = 0;
    platform::Status s = index->AddTag(new_tag, *w.Current(), &n);
    EXPECT_TRUE(s.ok()) << s.message();
  }
  EXPECT_TRUE(index->Flush().ok());
  index.reset();
  w.Close();
  std::fstream f(test::HostPath(path + ".dbf"), std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(28);
  f.put(char(0x01));  // the structural index belongs to the table
  f.close();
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
