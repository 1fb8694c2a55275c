// Data views: unique aliases and their reuse, the environment numbers, the
// open-file limit, temporary tables, joined tables put back on their record
// and order, and the reports of failed opens.
#include <gtest/gtest.h>

#include "errors/record/error_record.h"
#include "framework/indexed_table.h"
#include "framework/message_box.h"
#include "framework/startup.h"
#include "framework/views.h"
#include "tables/workareas.h"
#include "tests/support/paths.h"

namespace kx::framework {
namespace {

class Boxes : public AlertPresenter {
 public:
  int Show(const AlertBox& box) override {
    shown.push_back(box);
    return 1;
  }
  std::vector<AlertBox> shown;
};

class ViewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tables::Engine().CloseAll();
    ResetViews();
    NHANDLERS(2000);
    SetAlertPresenter(&boxes_);
    dir_ = test::ScratchFolder(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "/";
    CPATHDBF(dir_);
    CPATHTMP(dir_);
    CCODUSER("7  ");
    MakeTable("ColorW");
    MakeTable("Fonts");
    MakeTable("Plain", false);
  }
  void TearDown() override {
    tables::Engine().CloseAll();
    ResetViews();
    SetAlertPresenter(nullptr);
    CPATHDBF("");
    CPATHTMP("");
    CCODUSER("");
    LZELBAR(false);
    NHANDLERS(0);
  }
  // A table of five records (CODE "A".."E" in natural order, reversed by
  // NAME) with two orders, or none.
  void MakeTable(const std::string& name, bool indexed = true) {
    std::vector<OrderSpec> orders;
    if (indexed) orders = {{"CODE", "CODE", "", false}, {"NAME", "NAME", "", false}};
    ASSERT_TRUE(CreateIndexedTable(tables::Engine(), dir_ + name, {{"CODE", 'C', 3}, {"NAME", 'C', 10}}, orders));
    auto& w = tables::Engine();
    ASSERT_TRUE(w.Open(dir_ + name, "MAKING"));
    for (int i = 0; i < 5; ++i) {
      w.AppendBlank();
      w.PutField("CODE", Value::Text(std::string(1, char('A' + i))));
      w.PutField("NAME", Value::Text(std::string(1, char('z' - i))));
    }
    w.Close();
  }
  int OpenOne(const std::string& table, std::string* alias, int join = 0) {
    VIEWBEGIN();
    VIEWADD(table, alias);
    return NOPENVIEW(nullptr, join);
  }
  bool Exists(const std::string& path) { return tables::Engine().file_system()->Exists(path); }

  Boxes boxes_;
  std::string dir_;
};

TEST_F(ViewsTest, AliasesAreUniqueWhileOpenAndReusedAfterTheirViewCloses) {
  std::string a1, a2, a3, f1;
  int v1 = OpenOne("ColorW", &a1);
  int v2 = OpenOne("ColorW", &a2);
  EXPECT_EQ(a1, "ColorW1");
  EXPECT_EQ(a2, "ColorW2");
  EXPECT_EQ(v1, 1);
  EXPECT_EQ(v2, 2);
  EXPECT_TRUE(tables::Engine().IsOpen("ColorW1"));
  EXPECT_TRUE(tables::Engine().IsOpen("ColorW2"));
  EXPECT_TRUE(RESTOREVIEW(v1));
  EXPECT_FALSE(tables::Engine().IsOpen("ColorW1"));
  int v3 = OpenOne("ColorW", &a3);
  EXPECT_EQ(a3, "ColorW1");
  EXPECT_EQ(v3, 1);  // the freed number
  // Another base has its own counter.
  int v4 = OpenOne("Fonts", &f1);
  EXPECT_EQ(f1, "Fonts1");
  EXPECT_EQ(v4, 3);
  EXPECT_EQ(OpenViews(), (std::vector<int>{1, 2, 3}));
}

TEST_F(ViewsTest, ManyOpensAndClosesKeepAliasesNumbersAndCountInStep) {
  // Three views open at a time, closed in varying orders, many rounds: the
  // aliases in use never repeat, never run past three, and the count and
  // the open tables come back to nothing.
  for (int round = 0; round < 40; ++round) {
    std::vector<int> envs;
    std::vector<std::string> aliases;
    for (int i = 0; i < 3; ++i) {
      std::string a;
      envs.push_back(OpenOne("ColorW", &a));
      ASSERT_NE(envs.back(), 0);
      aliases.push_back(a);
    }
    std::sort(aliases.begin(), aliases.end());
    ASSERT_EQ(aliases, (std::vector<std::string>{"ColorW1", "ColorW2", "ColorW3"})) << "round " << round;
    EXPECT_EQ(NCHGFILES(), 6);  // a table and its index, three times
    int first = round % 3;
    ASSERT_TRUE(RESTOREVIEW(envs[size_t(first)]));
    ASSERT_TRUE(RESTOREVIEW(envs[size_t((first + 2) % 3)]));
    ASSERT_TRUE(RESTOREVIEW(envs[size_t((first + 1) % 3)]));
    EXPECT_EQ(NCHGFILES(), 0);
    EXPECT_TRUE(tables::Engine().OpenAreas().empty());
    EXPECT_TRUE(OpenViews().empty());
  }
  std::string a;
  int v = OpenOne("ColorW", &a);
  EXPECT_LE(v, 3);
}

TEST_F(ViewsTest, ClosingANumberNotInUseAnswersFalseAndChangesNothing) {
  std::string a;
  int v = OpenOne("ColorW", &a);
  ASSERT_TRUE(RESTOREVIEW(v));
  int other = OpenOne("Fonts", &a);  // takes number v again
  ASSERT_EQ(other, v);
  ASSERT_TRUE(RESTOREVIEW(other));
  for (int n : {v, 0, -1, 99}) {
    EXPECT_FALSE(RESTOREVIEW(n)) << n;
  }
  std::string b;
  int kept = OpenOne("ColorW", &b);
  int before = NCHGFILES();
  EXPECT_FALSE(RESTOREVIEW(kept + 1));
  EXPECT_EQ(NCHGFILES(), before);
  EXPECT_TRUE(tables::Engine().IsOpen(b));
}

TEST_F(ViewsTest, TheOpenFileLimitRefusesTheViewAndLeavesNothingOpen) {
  // Limit 20: no more than 4 counted files before an open. Three tables with
  // their index count 6, so the third is refused.
  NHANDLERS(20);
  std::vector<std::string> got;
  std::string a, b, c;
  VIEWBEGIN();
  VIEWADD("Plain", &a);   // 1 file: count 1
  VIEWADD("ColorW", &b);  // 2 files: count 3
  VIEWADD("Fonts", &c);   // count 3 is not above 4: opens, count 5
  VIEWADD("Plain", &a);   // count 5 is above 4: refused
  EXPECT_EQ(NOPENVIEW(&got), 0);
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].title, "Atención");
  EXPECT_EQ(boxes_.shown[0].style, 3);
  EXPECT_NE(boxes_.shown[0].text.find("Ha superado el máximo número de ficheros abiertos."), std::string::npos);
  EXPECT_NE(boxes_.shown[0].text.find("FILES del CONFIG.SYS"), std::string::npos);
  EXPECT_TRUE(tables::Engine().OpenAreas().empty());
  EXPECT_EQ(NCHGFILES(), 0);
  EXPECT_TRUE(OpenViews().empty());
  EXPECT_TRUE(got.empty());
  // Every alias handed out is given back.
  std::string again;
  EXPECT_NE(OpenOne("Plain", &again), 0);
  EXPECT_EQ(again, "Plain1");
}

TEST_F(ViewsTest, ALimitOf2000LeavesRoomFor1984CountedFiles) {
  NHANDLERS(2000);
  NCHGFILES(1984);
  std::string a;
  int v = OpenOne("Plain", &a);
  EXPECT_NE(v, 0);
  EXPECT_EQ(NCHGFILES(), 1985);
  EXPECT_EQ(OpenOne("Plain", &a), 0);
  EXPECT_EQ(boxes_.shown.size(), 1u);
  EXPECT_TRUE(RESTOREVIEW(v));
  EXPECT_EQ(NCHGFILES(), 1984);
}

TEST_F(ViewsTest, ViewOpensOnFirstRecordWithFirstOrderAndSelectsItsFirstTable) {
  std::vector<std::string> got;
  std::string a, b;
  VIEWBEGIN();
  VIEWADD("Fonts", &a);
  VIEWADD("Plain", &b, {}, "EXCLUSIVE");
  int v = NOPENVIEW(&got);
  ASSERT_NE(v, 0);
  EXPECT_EQ(got, (std::vector<std::string>{"Fonts1", "Plain1"}));
  auto& w = tables::Engine();
  EXPECT_EQ(w.SelectedAlias(), "Fonts1");
  EXPECT_EQ(w.Order(), 1);
  EXPECT_EQ(w.GetField("CODE").text(), "A  ");
  EXPECT_TRUE(w.IsShared());
  w.Select("Plain1");
  EXPECT_FALSE(w.IsShared());
  EXPECT_EQ(w.Order(), 0);
  EXPECT_EQ(NCHGFILES(), 3);
}

TEST_F(ViewsTest, TemporaryTablesAreMadeFromTheirSourceAndGoneAfterTheirView) {
  std::vector<std::string> got;
  std::string src, tmp, kept;
  VIEWBEGIN();
  VIEWADD("ColorW", &src);
  VIEWADDTEMP("Work", &tmp, Value::Number(1), false, {"NAME", "CODE+NAME"});
  VIEWADDTEMP("Keep", &kept, Value::Text("ColorW1"), true);
  EXPECT_EQ(tmp, "Work71");  // the user code, trimmed, then the counter
  int v = NOPENVIEW(&got);
  ASSERT_NE(v, 0);
  auto& w = tables::Engine();
  ASSERT_TRUE(w.Select(tmp));
  EXPECT_EQ(w.TablePath(), dir_ + "Work70");
  EXPECT_EQ(w.RecCount(), 0u);
  EXPECT_EQ(w.Fields().size(), 2u);
  EXPECT_FALSE(w.IsShared());
  ASSERT_EQ(w.OrderCount(), 2);
  EXPECT_EQ(w.Order(), 1);
  EXPECT_EQ(w.Orders()[0].tag, "TAG21");
  EXPECT_EQ(w.Orders()[1].tag, "TAG22");
  EXPECT_EQ(w.Orders()[1].key, "CODE+NAME");
  EXPECT_EQ(w.Orders()[0].for_expr, "!DELETED()");
  EXPECT_EQ(NCHGFILES(), 2 + 2 + 1);
  // A second view while the first holds Work70 takes the next number.
  std::string tmp2;
  VIEWBEGIN();
  VIEWADDTEMP("Work", &tmp2, Value::Text(src));
  int v2 = NOPENVIEW();
  ASSERT_NE(v2, 0);
  EXPECT_TRUE(Exists(dir_ + "Work71.dbf"));
  EXPECT_TRUE(RESTOREVIEW(v2));
  EXPECT_TRUE(RESTOREVIEW(v));
  EXPECT_FALSE(Exists(dir_ + "Work70.dbf"));
  EXPECT_FALSE(Exists(dir_ + "Work70.cdx"));
  EXPECT_FALSE(Exists(dir_ + "Work71.dbf"));
  EXPECT_TRUE(Exists(dir_ + "Keep70.dbf"));  // kept
  EXPECT_EQ(NCHGFILES(), 0);
}

TEST_F(ViewsTest, ATemporaryFileThatCannotBeClearedIsPassedOver) {
  ASSERT_TRUE(CreateIndexedTable(tables::Engine(), dir_ + "Work70", {{"X", 'C', 1}}, {}));
  ASSERT_TRUE(tables::Engine().file_system()->SetReadOnly(dir_ + "Work70.dbf", true).ok());
  std::string src, tmp;
  VIEWBEGIN();
  VIEWADD("Plain", &src);
  VIEWADDTEMP("Work", &tmp, Value::Number(1));
  int v = NOPENVIEW();
  ASSERT_NE(v, 0);
  tables::Engine().Select(tmp);
  EXPECT_EQ(tables::Engine().TablePath(), dir_ + "Work71");
  RESTOREVIEW(v);
  EXPECT_TRUE(Exists(dir_ + "Work70.dbf"));
  EXPECT_FALSE(Exists(dir_ + "Work71.dbf"));
  tables::Engine().file_system()->SetReadOnly(dir_ + "Work70.dbf", false);
}

TEST_F(ViewsTest, AJoinedTableIsReusedAndPutBackOnItsRecordAndOrder) {
  auto& w = tables::Engine();
  std::string a;
  int outer = OpenOne("ColorW", &a);
  ASSERT_NE(outer, 0);
  w.Select(a);
  w.SetOrder(2);  // NAME: E D C B A
  w.GoTop();
  w.Skip(1);      // record 4 ("D")
  ASSERT_EQ(w.RecNo(), 4u);
  std::vector<std::string> got;
  std::string joined, other;
  VIEWBEGIN();
  VIEWADD("ColorW", &joined);
  VIEWADD("Fonts", &other);
  int inner = NOPENVIEW(&got, outer);
  ASSERT_NE(inner, 0);
  EXPECT_EQ(got, (std::vector<std::string>{"ColorW1", "Fonts1"}));
  EXPECT_EQ(NCHGFILES(), 4);  // the joined table is not counted again
  w.Select("ColorW1");
  w.SetOrder(0);
  w.GoTo(2);
  w.Select("Fonts1");
  ASSERT_TRUE(RESTOREVIEW(inner));
  EXPECT_TRUE(w.IsOpen("ColorW1"));
  EXPECT_FALSE(w.IsOpen("Fonts1"));
  w.Select("ColorW1");
  EXPECT_EQ(w.RecNo(), 4u);
  EXPECT_EQ(w.Order(), 2);
  EXPECT_EQ(NCHGFILES(), 2);
  // The counter the joined entry took went back: the next ColorW is ColorW2.
  std::string next;
  OpenOne("ColorW", &next);
  EXPECT_EQ(next, "ColorW2");
}

// Where VIEWADD looks for a table, seen through the report of a missing one.
TEST_F(ViewsTest, MissingTablesAreReportedWithTheirFileAndFolder) {
  struct Case {
    const char* what;
    std::function<void(std::string*)> add;
    std::string file, folder;
  };
  CCODEMP("001");
  CCODEMP2("002");
  CPATHCONTA(dir_ + "conta\\");
  CPATHCONTA2(dir_ + "conta2\\");
  for (const char* sub : {"sub", "conta", "conta2"}) tables::Engine().file_system()->MakeFolder(dir_ + sub);
  std::vector<Case> cases = {
      {"framework table", [](std::string* a) { VIEWADD("MISSING", a); }, "Missing.dbf", dir_},
      {"explicit folder", [&](std::string* a) { VIEWADD("Gone", a, {}, "", false, false, dir_ + "sub\\"); },
       "Gone.dbf", dir_ + "sub\\"},
      {"accounting table", [](std::string* a) { VIEWADD("Diario", a, {}, "", true); }, "Diario001.dbf",
       dir_ + "conta\\"},
      {"second company", [](std::string* a) { VIEWADD("Diario", a, {}, "", false, false, std::nullopt, true); },
       "Diario002.dbf", dir_ + "conta2\\"},
  };
  for (const Case& c : cases) {
    boxes_.shown.clear();
    std::string alias;
    VIEWBEGIN();
    VIEWADD("Plain", &alias);
    c.add(&alias);
    EXPECT_EQ(NOPENVIEW(), 0) << c.what;
    ASSERT_EQ(boxes_.shown.size(), 1u) << c.what;
    const std::string& text = boxes_.shown[0].text;
    EXPECT_EQ(boxes_.shown[0].title, "Atención");
    EXPECT_NE(text.find("No se ha encontrado el fichero que se intentaba abrir :" + c.file), std::string::npos)
        << c.what << ": " << text;
    EXPECT_NE(text.find("Compruebe que este fichero exista en el directorio :" + c.folder), std::string::npos)
        << c.what << ": " << text;
    EXPECT_TRUE(tables::Engine().OpenAreas().empty()) << c.what;
    EXPECT_EQ(NCHGFILES(), 0) << c.what;
    EXPECT_EQ(NERRORCODE().number(), 0) << c.what;
  }
  // The newer accounting layout drops the company code.
  LCONTANUEVA(true);
  boxes_.shown.clear();
  std::string alias;
  VIEWBEGIN();
  VIEWADD("Diario", &alias, {}, "", true);
  EXPECT_EQ(NOPENVIEW(), 0);
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_NE(boxes_.shown[0].text.find(":Diario.dbf"), std::string::npos);
  LCONTANUEVA(false);
  // A quiet view reports nothing.
  boxes_.shown.clear();
  VIEWBEGIN(true);
  VIEWADD("Missing", &alias);
  EXPECT_EQ(NOPENVIEW(), 0);
  EXPECT_TRUE(boxes_.shown.empty());
}

}  // namespace
}  // namespace kx::framework
