// A user's appearance settings: the new-user record, loading and saving, the
// report fonts, a damaged settings table, point sizes and font descriptions.
#include <gtest/gtest.h>

#include "base/cp1252.h"
#include "errors/record/error_record.h"
#include "framework/appearance.h"
#include "framework/browse_look.h"
#include "framework/indexed_table.h"
#include "framework/message_box.h"
#include "framework/shared_tables.h"
#include "framework/startup.h"
#include "framework/views.h"
#include "tables/workareas.h"
#include "tests/support/paths.h"

namespace kx::framework {
namespace {

// Keeps every alert box it is given and answers 1, so tests can check what the user was told
// without anyone pressing a button.
class Boxes : public AlertPresenter {
 public:
  int Show(const AlertBox& box) override {
    shown.push_back(box);
    return 1;
  }
  std::vector<AlertBox> shown;
};

class AppearanceTest : public ::testing::Test {
 protected:
  // Unlike the dialog fixture, SetUp does not load the colours: each test decides when
  // CARGACOLORES runs. Alerts go to boxes_.
  void SetUp() override {
    tables::Engine().CloseAll();
    ResetViews();
    ResetAppearance();
    NHANDLERS(2000);
    SetAlertPresenter(&boxes_);
    dir_ = test::ScratchFolder(std::string("appearance_") +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name()) + "/";
    CPATHSTART(dir_);
    CPATHINFORME(dir_);
    CCODUSER("05");
    ASSERT_TRUE(CREATECOLORTABLES(dir_, dir_));
  }
  void TearDown() override {
    tables::Engine().CloseAll();
    ResetViews();
    ResetAppearance();
    // The presenter and the chooser are cleared because boxes_ is destroyed with the fixture and
    // chooser lambdas capture test locals.
    SetAlertPresenter(nullptr);
    SetFontChooser(nullptr);
    CPATHSTART("");
    CPATHINFORME("");
    CCODUSER("");
    NHANDLERS(0);
  }
  // Appends font records (code, face, colour) to Fonts.
  void AddFonts(const std::vector<std::tuple<int, std::string, uint32_t>>& fonts) {
    auto& w = tables::Engine();
    // Every font record gets height -13. The final Close leaves no area open for the code under
    // test.
    ASSERT_TRUE(w.Open(dir_ + "Fonts", "FONTSMAKE"));
    for (const auto& [code, face, color] : fonts) {
      w.AppendBlank();
      w.PutField("NFONT", Value::Number(code));
      w.PutField("CFACENAME", Value::Text(face));
      w.PutField("NHEIGHT", Value::Number(-13));
      w.PutField("NCOLOR", Value::Number(color));
    }
    w.Close();
  }
  // Visits every ColorW record (with the table selected).
  void EachColorRecord(const std::function<void(tables::WorkAreas&)>& visit) {
    auto& w = tables::Engine();
    // Opened shared under its own alias and closed by that alias, so the walk works while another
    // area holds the table.
    ASSERT_TRUE(w.Open(dir_ + "ColorW", "COLORREAD", tables::OpenMode::Shared));
    for (w.GoTop(); !w.Eof(); w.Skip(1)) visit(w);
    w.Close("COLORREAD");
  }
  int FontCount() {
    auto& w = tables::Engine();
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions returning
    // void.
    EXPECT_TRUE(w.Open(dir_ + "Fonts", "FONTSREAD", tables::OpenMode::Shared));
    int n = 0;
    for (w.GoTop(); !w.Eof(); w.Skip(1)) ++n;
    w.Close("FONTSREAD");
    return n;
  }
  Boxes boxes_;
  std::string dir_;
};

// Before any CARGACOLORES the desktop colour and the title font are nil, the colours and NXCLRLINE
// are 0 and no user font is set. NCLRPANE answers 15396845.
TEST_F(AppearanceTest, WithoutLoadingEverySettingAnswersItsDefaultOrNothing) {
  EXPECT_TRUE(NCLRDESKTOP().IsNil());
  EXPECT_TRUE(NFONTTITULO().IsNil());
  EXPECT_EQ(NCLRTOTAL(), 0u);
  EXPECT_FALSE(OUSERFONT().has_value());
  EXPECT_EQ(NXCLRLINE(), 0u);
  EXPECT_EQ(NCLRPANE(), 15396845u);
}

TEST_F(AppearanceTest, ANewUserGetsTheNewUserRecordAndItIsLoaded) {
  // A user whose code begins with the current one is someone else.
  auto& w = tables::Engine();
  ASSERT_TRUE(w.Open(dir_ + "ColorW", "MAKING"));
  w.AppendBlank();
  // "050" begins with "05", so the load must match the whole code. The test expects two records
  // afterwards: this one and a new one for "05".
  w.PutField("CCODIGO", Value::Text("050"));
  w.PutField("NCLRLINE", Value::Number(255));
  w.Close();
  AddFonts({{1, "Arial", 128}});
  EXPECT_TRUE(CARGACOLORES());
  // Loading leaves no area open and NCHGFILES at 0.
  EXPECT_TRUE(w.OpenAreas().empty());
  EXPECT_EQ(NCHGFILES(), 0);
  int records = 0;
  EachColorRecord([&](tables::WorkAreas& t) {
    ++records;
    // Only the record whose trimmed code is exactly "05" is checked; the "050" record is skipped.
    if (std::string(Trim(t.GetField("CCODIGO").text())) != "05") return;
    EXPECT_EQ(t.GetField("NCLRLINE").number(), 6842472);
    EXPECT_EQ(t.GetField("NCLRPANE").number(), 16777215);
    EXPECT_EQ(t.GetField("LINESTYLE").number(), 5);
    EXPECT_EQ(t.GetField("NHLINE").number(), 5);
    EXPECT_TRUE(t.GetField("LALTERCLR").logical());
    EXPECT_EQ(std::string(TrimRight(t.GetField("CFACENAME").text())), CFONTNAME());
  });
  EXPECT_EQ(records, 2);
  EXPECT_EQ(NXCLRLINE(), 6842472u);  // the getter's own default is 0
  EXPECT_EQ(NCLRPANE(), 16777215u);
  EXPECT_EQ(NCLRDESKTOP().number(), 12632256);
  EXPECT_EQ(NCLRENA2().number(), 16777215);
  EXPECT_EQ(NFONTTITULO().number(), 1);
  EXPECT_EQ(NCLRTITULO(), 128u);  // font 1's colour
  ASSERT_TRUE(OUSERFONT().has_value());
  EXPECT_EQ(OUSERFONT()->face, CFONTNAME());
  EXPECT_LE(OUSERFONT()->height, 0);
  EXPECT_EQ(UserFontBuilt()->height, OUSERFONT()->height);  // width 0 is not negative: kept as it is
  // Negative width and height set directly: UserFontBuilt gives their absolute values, so -7 and
  // -13 become 7 and 13.
  OUSERFONT(UserFont{"Arial", -7, -13, false, false});
  EXPECT_EQ(UserFontBuilt(), (UserFont{"Arial", 7, 13, false, false}));
  // Loading again finds the record: no second one.
  ResetAppearance();
  EXPECT_TRUE(CARGACOLORES());
  records = 0;
  EachColorRecord([&](tables::WorkAreas&) { ++records; });
  EXPECT_EQ(records, 2);
  EXPECT_EQ(NXCLRLINE(), 6842472u);
}

TEST_F(AppearanceTest, SavedSettingsComeBackAndChangedFontColoursGetTheirOwnFont) {
  // Only font 3 has colour 255 (Arial); fonts 1 and 2 have colour 0.
  AddFonts({{1, "Arial", 0}, {2, "Courier", 0}, {3, "Arial", 255}});
  ASSERT_TRUE(CARGACOLORES());
  NLINESTYLE(4);
  NCLRPROW2(0x123456);
  NHLINE(12);
  LALTERCLR(false);
  NCLRDESKTOP(Value::Number(0x00FF00));
  NCLRTITULO(255);     // Arial in 255 exists: code 3
  NFONTLINEA(Value::Number(2));
  NCLRLINEA(0x0000AA);  // Courier in that colour is new: code 4
  std::string color, fonts;
  // Both tables are opened as one view. VIEWADD is given the addresses of color and fonts, which
  // are then passed to SAVECOLORS. A non-zero env is later handed to RESTOREVIEW.
  VIEWBEGIN();
  VIEWADD("ColorW", &color, {}, "", false, false, dir_);
  VIEWADD("Fonts", &fonts, {}, "", false, false, dir_);
  int env = NOPENVIEW();
  ASSERT_NE(env, 0);
  EXPECT_TRUE(SAVECOLORS(color, false, "05", fonts));
  // After the save the title uses the existing Arial-in-255 record (3), and the line font uses a
  // newly added Courier record (4).
  EXPECT_EQ(NFONTTITULO().number(), 3);
  EXPECT_EQ(NFONTLINEA().number(), 4);
  // Saving again adds no font.
  EXPECT_TRUE(SAVECOLORS(color, false, "05", fonts));
  RESTOREVIEW(env);
  // Four fonts: the three added, plus the one the first save created.
  EXPECT_EQ(FontCount(), 4);
  ResetAppearance();
  ASSERT_TRUE(CARGACOLORES());
  EXPECT_EQ(NLINESTYLE(), 4);
  EXPECT_EQ(NCLRPROW2(), 0x123456u);
  EXPECT_EQ(NHLINE(), 12);
  EXPECT_FALSE(LALTERCLR());
  EXPECT_EQ(NCLRDESKTOP().number(), 0x00FF00);
  EXPECT_EQ(NFONTTITULO().number(), 3);
  EXPECT_EQ(NCLRTITULO(), 255u);
  EXPECT_EQ(NFONTLINEA().number(), 4);
  EXPECT_EQ(NCLRLINEA(), 0x0000AAu);
  // Settings never changed come back as loaded: total font 1, total colour 0.
  EXPECT_EQ(NFONTTOTAL().number(), 1);
  EXPECT_EQ(NCLRTOTAL(), 0u);
}

TEST_F(AppearanceTest, ARecordHeldElsewhereIsNotSavedAndTheUserIsTold) {
  ASSERT_TRUE(CARGACOLORES());
  auto& w = tables::Engine();
  // A second shared open locks record 1, the only one: the record CARGACOLORES created for user 05
  // in the empty table.
  ASSERT_TRUE(w.Open(dir_ + "ColorW", "HOLDER", tables::OpenMode::Shared));
  ASSERT_TRUE(w.LockRecord(1));
  NLINESTYLE(0);
  std::string color, fonts;
  VIEWBEGIN();
  VIEWADD("ColorW", &color, {}, "", false, false, dir_);
  VIEWADD("Fonts", &fonts, {}, "", false, false, dir_);
  int env = NOPENVIEW();
  ASSERT_NE(env, 0);
  std::vector<double> waits;
  // The wait hook is replaced so the test does not sleep and can record each wait it is asked for.
  SetWaitFunction([&](double s) { waits.push_back(s); });
  EXPECT_FALSE(SAVECOLORS(color, false, "05", fonts));
  SetWaitFunction(nullptr);
  EXPECT_EQ(waits, (std::vector<double>{0.5, 0.5}));  // the lock is waited for a second
  ASSERT_EQ(boxes_.shown.size(), 1u);
  // The box's title and text are compared literally.
  EXPECT_EQ(boxes_.shown[0].title, "Acceso denegado");
  EXPECT_EQ(boxes_.shown[0].text, "El registro que se intenta procesar está bloqueado");
  RESTOREVIEW(env);
  w.CloseAll();
  // Every record keeps LINESTYLE 5: the change to 0 was not written.
  EachColorRecord([](tables::WorkAreas& t) { EXPECT_EQ(t.GetField("LINESTYLE").number(), 5); });
}

TEST_F(AppearanceTest, ARecordFreedWhileSavingWaitsIsSaved) {
  ASSERT_TRUE(CARGACOLORES());
  auto& w = tables::Engine();
  ASSERT_TRUE(w.Open(dir_ + "ColorW", "HOLDER", tables::OpenMode::Shared));
  ASSERT_TRUE(w.LockRecord(1));
  NLINESTYLE(0);
  std::string color, fonts;
  VIEWBEGIN();
  VIEWADD("ColorW", &color, {}, "", false, false, dir_);
  VIEWADD("Fonts", &fonts, {}, "", false, false, dir_);
  int env = NOPENVIEW();
  ASSERT_NE(env, 0);
  int waits = 0;
  // During the first wait the hook frees HOLDER's lock, then reselects the area the save was
  // using. The retry then succeeds, so exactly one wait and no box are expected.
  SetWaitFunction([&](double) {
    ++waits;
    std::string waiting = w.SelectedAlias();
    w.Select("HOLDER");
    w.UnlockAll();
    w.Select(waiting);
  });
  EXPECT_TRUE(SAVECOLORS(color, false, "05", fonts));
  SetWaitFunction(nullptr);
  EXPECT_EQ(waits, 1);
  EXPECT_TRUE(boxes_.shown.empty());
  RESTOREVIEW(env);
  w.CloseAll();
  EachColorRecord([](tables::WorkAreas& t) { EXPECT_EQ(t.GetField("LINESTYLE").number(), 0); });
}

TEST_F(AppearanceTest, DamagedValuesReadAsTheirDefaults) {
  // Out-of-range and blank values in the user's record leave their settings
  // at the defaults; the sound ones load.
  auto& w = tables::Engine();
  ASSERT_TRUE(w.Open(dir_ + "ColorW", "MAKING"));
  w.AppendBlank();
  w.PutField("CCODIGO", Value::Text("05"));
  w.PutField("LINESTYLE", Value::Number(9));
  w.PutField("NHLINE", Value::Number(-3));
  w.PutField("NCLRPANE", Value::Number(-5));
  w.PutField("NCLRPROW1", Value::Number(99999999));
  w.PutField("NCLRTROW2", Value::Number(0x0000FF));
  w.Close();  // every other field blank
  EXPECT_TRUE(CARGACOLORES());
  // 9, -3, -5 and 99999999 fall back to 5, 5, 15396845 and 16777215, while the valid 0x0000FF is
  // loaded.
  EXPECT_EQ(NLINESTYLE(), 5);
  EXPECT_EQ(NHLINE(), 5);
  EXPECT_EQ(NCLRPANE(), 15396845u);
  EXPECT_EQ(NCLRPROW1(), 16777215u);
  EXPECT_EQ(NCLRTROW2(), 0x0000FFu);
  EXPECT_TRUE(LALTERCLR());  // blank: no answer
}

TEST_F(AppearanceTest, ATableThatCannotBeReadLeavesEveryDefault) {
  // Each case damages ColorW in its own way, after CREATECOLORTABLES has built it fresh.
  struct Case {
    const char* what;
    std::function<void()> damage;
  };
  const std::vector<Case> cases = {
      {"garbage header",
       [&] {
         auto fs = tables::Engine().file_system();
         std::unique_ptr<platform::File> f;
         ASSERT_TRUE(fs->Open(dir_ + "ColorW.dbf", platform::Access::ReadWrite, platform::Share::Exclusive,
                              platform::Disposition::OpenExisting, &f)
                         .ok());
         // The first 64 bytes of the table file are overwritten with 0xEE.
         std::string junk(64, '\xEE');
         ASSERT_TRUE(f->WriteAt(0, junk.data(), junk.size()).ok());
       }},
      {"table missing", [&] { tables::Engine().file_system()->Remove(dir_ + "ColorW.dbf"); }},
      {"older structure",
       [&] {
         // Rebuilt with only two fields, NHLINE as characters, and a "05" record holding "12".
         ASSERT_TRUE(CreateIndexedTable(tables::Engine(), dir_ + "ColorW", {{"CCODIGO", 'C', 10}, {"NHLINE", 'C', 3}},
                                        {{"CODIGO", "CCODIGO", "", false}}));
         auto& w = tables::Engine();
         ASSERT_TRUE(w.Open(dir_ + "ColorW", "MAKING"));
         w.AppendBlank();
         w.PutField("CCODIGO", Value::Text("05"));
         w.PutField("NHLINE", Value::Text("12"));
         w.Close();
       }},
  };
  std::vector<ErrorRecord> raised;
  // The handler keeps each error and answers ErrorAction::Default with a nil value, so the cases
  // run without a person. The old handler is put back after the loop.
  ErrorHandler old = SetErrorHandler([&](ErrorRecord& e) {
    raised.push_back(e);
    return ErrorAnswer{ErrorAction::Default, Value()};
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(CREATECOLORTABLES(dir_, dir_));
    c.damage();
    ResetAppearance();
    // The result is not checked. Only the defaults, no open area and NCHGFILES 0 are expected.
    CARGACOLORES();
    EXPECT_EQ(NLINESTYLE(), 5);
    EXPECT_EQ(NHLINE(), 5);
    // NXCLRLINE keeps the getter's own 0, not the new-user record's value, so no record was loaded
    // in any case.
    EXPECT_EQ(NXCLRLINE(), 0u);
    EXPECT_EQ(NCLRPANE(), 15396845u);
    EXPECT_TRUE(tables::Engine().OpenAreas().empty());
    EXPECT_EQ(NCHGFILES(), 0);
  }
  SetErrorHandler(std::move(old));
}

TEST_F(AppearanceTest, DeletedUserGetsANewRecordOnTheNextLoad) {
  ASSERT_TRUE(CARGACOLORES());
  NLINESTYLE(4);
  std::string color, fonts;
  VIEWBEGIN();
  VIEWADD("ColorW", &color, {}, "", false, false, dir_);
  VIEWADD("Fonts", &fonts, {}, "", false, false, dir_);
  int env = NOPENVIEW();
  ASSERT_TRUE(SAVECOLORS(color, false, "05", fonts));
  // DELCOLORES deletes user 05's record, so a second call finds nothing and answers false. The
  // next load then makes a new record with line style 5, not the saved 4.
  EXPECT_TRUE(DELCOLORES("05", color));
  EXPECT_FALSE(DELCOLORES("05", color));
  RESTOREVIEW(env);
  ResetAppearance();
  ASSERT_TRUE(CARGACOLORES());
  EXPECT_EQ(NLINESTYLE(), 5);
}

TEST_F(AppearanceTest, PointSizesAndDescriptions) {
  struct Case {
    int height, dpi;
    double size;
  };
  // The sizes follow -height × 72 / dpi. A fraction of exactly +.25 is dropped, any other fraction
  // gains .25, and the sign is not kept. For 13 at 96: -9.75 + .25 = -9.5, expected as 9.5.
  const std::vector<Case> cases = {
      {-11, 96, 8},     // 8.25: the quarter goes
      {-13, 96, 10},    // 9.75 gains a quarter
      {-16, 96, 12},    // whole
      {-15, 120, 9},    // whole at 120 dpi
      {-10, 120, 6},    // whole
      {11, 96, 8},      // -8.25: its fraction is not .25, so it gains a quarter
      {13, 96, 9.5},    // -9.75 + .25
      {-17, 96, 13},    // 12.75 + .25
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(NSIZE(c.height, c.dpi), c.size) << c.height << " at " << c.dpi;
  }
  EXPECT_DOUBLE_EQ(NSIZE(-12, 96), 9);
  EXPECT_DOUBLE_EQ(NSIZE(-9, 96), 7);  // 6.75 + .25
  // The face loses its trailing spaces and is followed by the point size, then "Negrita" and
  // "Cursiva" for the two flags.
  EXPECT_EQ(FontDescription("Arial  ", -16, true, true, 96), "Arial, 12 Negrita Cursiva");
  EXPECT_EQ(FontDescription("Tahoma", -13, false, false, 96), "Tahoma, 10");
}

TEST_F(AppearanceTest, SelectFontFindsOrAddsTheChosenFont) {
  AddFonts({{1, "Arial", 0}, {2, "Courier", 255}});
  std::string color, fonts;
  VIEWBEGIN();
  VIEWADD("ColorW", &color, {}, "", false, false, dir_);
  VIEWADD("Fonts", &fonts, {}, "", false, false, dir_);
  int env = NOPENVIEW();
  ASSERT_NE(env, 0);
  std::string label;
  // Starts at 1 so the check shows it was overwritten with font 2's colour 255.
  uint32_t label_color = 1;
  // Not asked: the font as it is; an unknown code is font 1.
  EXPECT_EQ(SELECTFONT(2, fonts, &label, false, &label_color), 2);
  EXPECT_EQ(label, "Courier, 10");
  EXPECT_EQ(label_color, 255u);
  // Code 77 is not in the table, so font 1 is used. This call passes no colour pointer.
  EXPECT_EQ(SELECTFONT(77, fonts, &label, false), 1);
  EXPECT_EQ(label, "Arial, 10");
  // Chosen: the identical record when there is one, else a new one.
  UserFont pick;
  uint32_t pick_color = 0;
  // The chooser fills in the font and colour from pick and pick_color and reports a choice.
  SetFontChooser([&](UserFont* f, uint32_t* c) {
    *f = pick;
    *c = pick_color;
    return true;
  });
  pick = {"Courier", 0, -13, false, false};
  pick_color = 255;
  // Plain Courier -13 in 255 matches record 2. Bold Courier matches nothing, so record 3 is added,
  // and choosing it again finds 3 rather than adding a duplicate.
  EXPECT_EQ(SELECTFONT(1, fonts, &label, true), 2);
  pick = {"Courier", 0, -13, true, false};
  EXPECT_EQ(SELECTFONT(1, fonts, &label, true), 3);
  EXPECT_EQ(label, "Courier, 10 Negrita");
  EXPECT_EQ(SELECTFONT(1, fonts, &label, true), 3);
  // The dialog cancelled: the font given.
  SetFontChooser([](UserFont*, uint32_t*) { return false; });
  EXPECT_EQ(SELECTFONT(2, fonts, &label, true), 2);
  RESTOREVIEW(env);
  // Three fonts: the two added, plus the bold Courier.
  EXPECT_EQ(FontCount(), 3);
}

}  // namespace
}  // namespace kx::framework
