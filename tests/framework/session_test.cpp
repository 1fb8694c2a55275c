// The end of a session: the question, the backup reminder and what it
// stores, the backup program at close, and the user marked inactive.
#include <gtest/gtest.h>

#include "base/cp1252.h"
#include "framework/indexed_table.h"
#include "framework/message_box.h"
#include "framework/session.h"
#include "framework/shared_tables.h"
#include "framework/startup.h"
#include "framework/views.h"
#include "tables/workareas.h"
#include "tests/support/paths.h"

namespace kx::framework {
namespace {

// Answers each box with the next answer and keeps what it was shown.
class Script : public AlertPresenter {
 public:
  // Answers with the front of answers and removes it. An empty list answers 0, as a closed box
  // would.
  int Show(const AlertBox& box) override {
    shown.push_back(box);
    if (answers.empty()) return 0;
    int a = answers.front();
    answers.erase(answers.begin());
    return a;
  }
  std::vector<int> answers;
  std::vector<AlertBox> shown;
};

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tables::Engine().CloseAll();
    dir_ = test::ScratchFolder(std::string("session_") +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name()) + "/";
    CPATHSTART(dir_);
    CCODUSER("02");
    SetAlertPresenter(&user_);
    // The hooks count online logouts and record the printer release and each started program as
    // events, so CIERRE and LTERMINAR can be checked without side effects.
    SessionHooks hooks;
    hooks.online_logout = [this] { ++online_logouts_; };
    hooks.release_printer = [this] { events_.push_back("printer"); };
    hooks.start_program = [this](const std::string& cmd) { events_.push_back("start " + cmd); };
    SetSessionHooks(hooks);
    LCOPIAALSALIR(false);
    LMARCARSALIDA(false);
    LMODORED(true);
  }
  void TearDown() override {
    tables::Engine().CloseAll();
    SetAlertPresenter(nullptr);
    // The hooks capture this, so they are emptied before the fixture goes.
    SetSessionHooks({});
    CPATHSTART("");
    CCODUSER("");
    LCOPIAALSALIR(false);
    LMARCARSALIDA(false);
  }
  // Users "01", "02", "03", all working; `no_copies` is user 02's NOCOPIAS.
  void MakeUsers(bool no_copies = false) {
    auto& w = tables::Engine();
    ASSERT_TRUE(CreateIndexedTable(w, dir_ + "Usuarios",
                                   {{"CCODIGO", 'C', 3}, {"LACTIVO", 'L', 1}, {"NOCOPIAS", 'L', 1}},
                                   {{"CODIGO", "CCODIGO", "", false}}));
    ASSERT_TRUE(w.Open(dir_ + "Usuarios", "MAKING"));
    for (const char* code : {"01", "02", "03"}) {
      w.AppendBlank();
      w.PutField("CCODIGO", Value::Text(code));
      w.PutField("LACTIVO", Value::Logical(true));
      // Only user 02 can have NOCOPIAS set, and only when the test asks.
      w.PutField("NOCOPIAS", Value::Logical(std::string(code) == "02" && no_copies));
    }
    w.Close();
  }
  // LACTIVO and NOCOPIAS of every user, as "01:TF 02:TF 03:TF".
  std::string Users() {
    auto& w = tables::Engine();
    EXPECT_TRUE(w.Open(dir_ + "Usuarios", "READING", tables::OpenMode::Shared));
    std::string out;
    for (w.GoTop(); !w.Eof(); w.Skip(1)) {
      if (!out.empty()) out += ' ';
      out += std::string(Trim(w.GetField("CCODIGO").text())) + ":" + (w.GetField("LACTIVO").logical() ? "T" : "F") +
             (w.GetField("NOCOPIAS").logical() ? "T" : "F");
    }
    w.Close("READING");
    return out;
  }

  Script user_;
  std::string dir_;
  int online_logouts_ = 0;
  std::vector<std::string> events_;
};

// No question is asked, yet the online logout hook still runs once and backup at close stays off.
TEST_F(SessionTest, WithoutAskingTheSessionEndsWithoutAnyBox) {
  MakeUsers();
  EXPECT_TRUE(LTERMINAR(false));
  EXPECT_TRUE(user_.shown.empty());
  EXPECT_EQ(online_logouts_, 1);
  EXPECT_FALSE(LCOPIAALSALIR());
}

TEST_F(SessionTest, TheQuestionAndTheReminder) {
  struct Case {
    const char* what;
    bool users_table;
    bool no_copies;           // user 02's NOCOPIAS before
    std::vector<int> answers;  // question, then reminder
    bool ends;
    size_t boxes;
    bool backup;
    std::string users_after;
  };
  // Question answer 1 ends the session; 2 or 0 do not. Reminder answer 1 sets backup at close, 2
  // or 0 leave it off, and 3 sets user 02's NOCOPIAS. A NOCOPIAS already set skips the reminder.
  const std::vector<Case> cases = {
      {"declined", true, false, {2}, false, 1, false, "01:TF 02:TF 03:TF"},
      {"question closed", true, false, {0}, false, 1, false, "01:TF 02:TF 03:TF"},
      {"backup at close", true, false, {1, 1}, true, 2, true, "01:TF 02:TF 03:TF"},
      {"no backup", true, false, {1, 2}, true, 2, false, "01:TF 02:TF 03:TF"},
      {"never remind again", true, false, {1, 3}, true, 2, false, "01:TF 02:TT 03:TF"},
      {"reminder closed", true, false, {1, 0}, true, 2, false, "01:TF 02:TF 03:TF"},
      {"reminder off", true, true, {1}, true, 1, false, "01:TF 02:TT 03:TF"},
      // LNETUSE tells that the table is missing; the reminder follows.
      {"no user table", false, false, {1, 0, 1}, true, 3, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both files are removed in every case so one case's table cannot carry into the next.
    tables::Engine().file_system()->Remove(dir_ + "Usuarios.dbf");
    tables::Engine().file_system()->Remove(dir_ + "Usuarios.cdx");
    if (c.users_table) MakeUsers(c.no_copies);
    user_.shown.clear();
    user_.answers = c.answers;
    online_logouts_ = 0;
    LCOPIAALSALIR(false);
    EXPECT_EQ(LTERMINAR(), c.ends);
    ASSERT_EQ(user_.shown.size(), c.boxes);
    EXPECT_EQ(user_.shown[0].text, kEndQuestion);
    if (c.boxes > 1) {
      EXPECT_EQ(user_.shown.back().text, kBackupReminder);
      EXPECT_EQ(user_.shown.back().captions.size(), 3u);
    }
    if (c.boxes > 2) {
      EXPECT_EQ(user_.shown[1].title, "Atención");
      EXPECT_EQ(user_.shown[1].text.rfind("No se ha encontrado el fichero que se intentaba abrir :Usuarios.dbf", 0), 0u)
          << user_.shown[1].text;
    }
    EXPECT_EQ(online_logouts_, c.ends ? 1 : 0);
    EXPECT_EQ(LCOPIAALSALIR(), c.backup);
    if (c.users_table) {
      EXPECT_EQ(Users(), c.users_after);
    }
    // Whatever the answers, no area is left open.
    EXPECT_TRUE(tables::Engine().OpenAreas().empty());
  }
}

// The reminder's answer is stored under a lock that is waited for: a record
// another open holds is written once it is freed during the wait, and one
// held throughout is told to the user and left as it was.
TEST_F(SessionTest, TheReminderWaitsForTheUsersRecord) {
  struct Case {
    const char* what;
    bool freed_while_waiting;
    size_t boxes;
    std::string users_after;
  };
  const std::vector<Case> cases = {
      {"freed while waiting", true, 2, "01:TF 02:TT 03:TF"},
      {"held throughout", false, 3, "01:TF 02:TF 03:TF"},
  };
  auto& w = tables::Engine();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    w.file_system()->Remove(dir_ + "Usuarios.dbf");
    w.file_system()->Remove(dir_ + "Usuarios.cdx");
    MakeUsers();
    ASSERT_TRUE(w.Open(dir_ + "Usuarios", "HOLDER", tables::OpenMode::Shared));
    // Record 2 is user 02, since MakeUsers appends 01, 02, 03 in that order.
    ASSERT_TRUE(w.LockRecord(2));
    std::vector<double> waits;
    // Each wait is recorded. In the freed case HOLDER's lock is released and the waiting area
    // reselected, so the retry can write.
    SetWaitFunction([&](double s) {
      waits.push_back(s);
      if (!c.freed_while_waiting) return;
      std::string waiting = w.SelectedAlias();
      w.Select("HOLDER");
      w.UnlockAll();
      w.Select(waiting);
    });
    user_.shown.clear();
    user_.answers = {1, 3};  // end, and never remind again
    EXPECT_TRUE(LTERMINAR());
    SetWaitFunction(nullptr);
    EXPECT_FALSE(waits.empty());
    ASSERT_EQ(user_.shown.size(), c.boxes);
    if (c.boxes == 3) {
      EXPECT_EQ(user_.shown[2].title, "Acceso denegado");
      EXPECT_EQ(user_.shown[2].text, "El registro que se intenta procesar está bloqueado");
    }
    // No "_Usuarios" area remains open, whether or not the lock was gained.
    EXPECT_FALSE(w.IsOpen("_Usuarios"));
    w.CloseAll();
    EXPECT_EQ(Users(), c.users_after);
  }
}

TEST_F(SessionTest, CloseStartsTheBackupProgramOnlyWhenAskedFor) {
  // CIERRE always releases the printer. It starts the backup command (note the trailing space)
  // only when LCOPIAALSALIR is set.
  CIERRE();
  EXPECT_EQ(events_, (std::vector<std::string>{"printer"}));
  events_.clear();
  LCOPIAALSALIR(true);
  CIERRE();
  EXPECT_EQ(events_, (std::vector<std::string>{"printer", "start Salvenk.exe "}));
}

TEST_F(SessionTest, LogoutMarksTheUserInactive) {
  struct Case {
    const char* what;
    bool asked;
    bool network;
    bool hold_user2;  // another open holds the lock of user 02's record
    bool result;
    std::string users_after;
  };
  // In network mode only user 02 is marked inactive, with true returned unless the record is held.
  // In single-user mode every record that can be locked is marked inactive and the result is
  // false.
  const std::vector<Case> cases = {
      {"not asked", false, true, false, false, "01:TF 02:TF 03:TF"},
      {"network", true, true, false, true, "01:TF 02:FF 03:TF"},
      {"network, record held", true, true, true, false, "01:TF 02:TF 03:TF"},
      {"single user", true, false, false, false, "01:FF 02:FF 03:FF"},
      {"single user, one held", true, false, true, false, "01:FF 02:TF 03:FF"},
  };
  auto& w = tables::Engine();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeUsers();
    LMARCARSALIDA(c.asked);
    LMODORED(c.network);
    // Other is opened, and reselected after the lock, so the test can check LOGOUT leaves OTHER as
    // the selected area.
    ASSERT_TRUE(CreateIndexedTable(w, dir_ + "Other", {{"X", 'C', 1}}, {}));
    ASSERT_TRUE(w.Open(dir_ + "Other", "OTHER"));
    if (c.hold_user2) {
      ASSERT_TRUE(w.Open(dir_ + "Usuarios", "HOLDER", tables::OpenMode::Shared));
      ASSERT_TRUE(w.LockRecord(2));
      w.Select("OTHER");
    }
    EXPECT_EQ(LOGOUT(), c.result);
    EXPECT_EQ(w.SelectedAlias(), "OTHER");
    EXPECT_FALSE(w.IsOpen("_Usuarios"));
    w.CloseAll();
    EXPECT_EQ(Users(), c.users_after);
  }
}

TEST_F(SessionTest, LogoutWithoutAUserTableDoesNothing) {
  LMARCARSALIDA(true);
  // With no Usuarios table LOGOUT answers false and opens nothing.
  EXPECT_FALSE(LOGOUT());
  EXPECT_TRUE(tables::Engine().OpenAreas().empty());
}

}  // namespace
}  // namespace kx::framework
