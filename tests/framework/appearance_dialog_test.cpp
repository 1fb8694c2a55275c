// The appearance dialog's work: a saved change stays, a cancelled one is
// undone by the reload, and the restore buttons.
#include <gtest/gtest.h>

#include "framework/appearance.h"
#include "framework/appearance_dialog.h"
#include "framework/browse_look.h"
#include "framework/startup.h"
#include "framework/views.h"
#include "tables/workareas.h"
#include "tests/support/paths.h"

namespace kx::framework {
namespace {

// Each test starts with every table closed, views and appearance reset and user "05". It gets a
// scratch folder named after the test, used as both paths, with the colour tables created and
// loaded. Both steps are asserted, so a failure stops the test before its body runs.
class AppearanceDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tables::Engine().CloseAll();
    ResetViews();
    ResetAppearance();
    NHANDLERS(2000);
    dir_ = test::ScratchFolder(std::string("appearance_dialog_") +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name()) + "/";
    CPATHSTART(dir_);
    CPATHINFORME(dir_);
    CCODUSER("05");
    ASSERT_TRUE(CREATECOLORTABLES(dir_, dir_));
    ASSERT_TRUE(CARGACOLORES());
  }
  void TearDown() override {
    // Both hooks are cleared so that no lambda capturing a finished test's locals by reference
    // stays registered.
    SetAppearanceDialog(nullptr);
    SetDesktopColorHook(nullptr);
    tables::Engine().CloseAll();
    ResetViews();
    ResetAppearance();
    // Empty paths and user code undo SetUp's settings before the next test.
    CPATHSTART("");
    CPATHINFORME("");
    CCODUSER("");
    NHANDLERS(0);
  }
  std::string dir_;
};

TEST_F(AppearanceDialogTest, SavedChangesStayAndCancelledOnesAreUndone) {
  std::vector<uint32_t> desktops;
  SetDesktopColorHook([&](uint32_t c) { desktops.push_back(c); });
  // This dialog changes three settings and then calls SaveAppearance with the two strings it is
  // given.
  SetAppearanceDialog([](const std::string& color, const std::string& fonts) {
    NLINESTYLE(4);
    NCLRPROW1(0x0000FF);
    NCLRDESKTOP(Value::Number(0x112233));
    EXPECT_TRUE(SaveAppearance(color, fonts));
  });
  // COLORES runs the dialog. The desktop hook must see exactly one colour, the 0x112233 set inside
  // it.
  EXPECT_TRUE(COLORES());
  EXPECT_EQ(desktops, (std::vector<uint32_t>{0x112233}));
  // This run changes two settings without saving. After COLORES the values saved by the first run
  // (4 and 0x0000FF) are expected back, with no area left open and NCHGFILES at 0.
  SetAppearanceDialog([](const std::string&, const std::string&) {
    NLINESTYLE(0);
    NCLRPROW1(0x00FF00);
  });
  EXPECT_TRUE(COLORES());
  EXPECT_EQ(NLINESTYLE(), 4);
  EXPECT_EQ(NCLRPROW1(), 0x0000FFu);
  EXPECT_TRUE(tables::Engine().OpenAreas().empty());
  EXPECT_EQ(NCHGFILES(), 0);
}

TEST_F(AppearanceDialogTest, RestoreButtons) {
  // Every setting is first given a value other than its built-in one, so each check after
  // RestoreBuiltInColors shows a reset.
  NLINESTYLE(0);
  NXCLRLINE(1);
  NCLRPANE(2);
  NHLINE(30);
  NCLRTITULO(3);
  NFONTTITULO(Value::Number(7));
  NCLRDESKTOP(Value::Number(4));
  RestoreBuiltInColors();
  EXPECT_EQ(NLINESTYLE(), 5);
  EXPECT_EQ(NXCLRLINE(), 6842472u);
  EXPECT_EQ(NCLRPANE(), 15396845u);
  EXPECT_EQ(NHLINE(), 5);
  EXPECT_EQ(NCLRTITULO(), 0u);
  EXPECT_EQ(NFONTTITULO().number(), 1);
  // The desktop colour is compared with SystemColor(5), not with a fixed number. NCLRENA2 is
  // expected white although this test never set it.
  EXPECT_EQ(NCLRDESKTOP().number(), SystemColor(5));
  EXPECT_EQ(NCLRENA2().number(), 0xFFFFFF);
  // With the classic look on, the list look is left alone.
  LCLASSIC(true);
  NHLINE(30);
  RestoreBuiltInColors();
  EXPECT_EQ(NHLINE(), 30);
  LCLASSIC(false);
  NLINESTYLE(0);
  NXCLRLINE(9);
  // With the classic look off again, RestoreBuiltInLines resets both the line style and the line
  // colour.
  RestoreBuiltInLines();
  EXPECT_EQ(NLINESTYLE(), 5);
  EXPECT_EQ(NXCLRLINE(), 6842472u);
  // A face with a negative height and both flags set. RestoreBuiltInFont must give CFONTNAME,
  // NFONTVSIZE and NFONTHSIZE in those places with both flags cleared.
  OUSERFONT(UserFont{"Courier", 0, -20, true, true});
  RestoreBuiltInFont();
  EXPECT_EQ(OUSERFONT(), (UserFont{CFONTNAME(), NFONTVSIZE(), NFONTHSIZE(), false, false}));
}

}  // namespace
}  // namespace kx::framework
