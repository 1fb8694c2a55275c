// The handler's courses: silent ones, the report, the dialog and the decision.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/date.h"
#include "errors/error_trap.h"
#include "platform/file_system.h"
#include "tests/support/paths.h"

namespace kx {
namespace {

// Builds a path with the separator of the platform the test runs on.
std::string Join(const std::string& folder, const std::string& name) {
#ifdef _WIN32
  return folder + "\\" + name;
#else
  return folder + "/" + name;
#endif
}

// Records every Ask so tests can check how often the dialog showed, its texts and whether retry
// was offered. while_open runs inside Ask to simulate something happening while the dialog is
// open.
struct FakePrompt : ErrorPrompt {
  DialogChoice answer = DialogChoice::Default;
  int shown = 0;
  bool offered_retry = false;
  std::string text;
  std::vector<std::string> calls;
  std::function<void()> while_open;
  DialogChoice Ask(const std::string& t, const std::vector<std::string>& c, bool retry) override {
    ++shown;
    text = t, calls = c, offered_retry = retry;
    if (while_open) while_open();
    return answer;
  }
};

// Each test gets the hooks installed, then the handler through ERRORSYS, with NetErr cleared and
// NERRORCODE emptied. TearDown removes both, so that RaiseErrorWithoutHandler finds no handler.
class ErrorTrapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = test::ScratchFolder("error_trap");
    log_ = Join(folder_, "Error.log");
    // Removing the log first lets LogExists tell whether this test's raise wrote it.
    fs_->Remove(log_);
    ErrorTrapHooks h;
    // The hooks read fixture fields through this, so a test can change engine_error_ or loop_
    // between raises without reinstalling hooks.
    h.engine_error = [this] { return engine_error_; };
    h.event_loop_running = [this] { return loop_; };
    h.report_state = [] {
      ReportState s;
      // These frames give the dialog its call lines, such as " Llamado desde TABLAS(120)".
      s.frames = {{"TABLAS", 120, {}, {}}, {"ACTUA", 60, {}, {}}, {"MAIN", 30, {}, {}}};
      return s;
    };
    h.fs = fs_;
    h.log_path = log_;
    h.prompt = &prompt_;
    SetErrorTrapHooks(h);
    ERRORSYS();
    SetNetErr(false);
    NERRORCODE(Value());
  }
  void TearDown() override {
    SetErrorHandler(nullptr);
    SetErrorTrapHooks({});
  }
  bool LogExists() { return fs_->Exists(log_); }
  std::string Log() {
    std::string s;
    platform::ReadWholeFile(fs_, log_, &s);
    return s;
  }

  platform::FileSystem* fs_ = platform::DefaultFileSystem();
  std::string folder_, log_;
  int engine_error_ = 0;
  bool loop_ = true;
  FakePrompt prompt_;
};

ErrorRecord Record(int gen, uint32_t os, bool retry = false) {
  ErrorRecord e;
  e.gen_code = gen;
  e.os_code = os;
  e.sub_system = "DBFCDX";
  e.sub_code = 1001;
  e.description = "Open error";
  e.file_name = "C:\\KX\\DBF\\EMPRESA.DBF";
  e.can_retry = retry;
  return e;
}

// These courses never show the dialog or write a log. A zero division substitutes 0. Open and
// create errors set NetErr and NERRORCODE: a nonzero OS code wins (os 3 with engine 7008 gives 3),
// otherwise the engine code is mapped (7008 to 5, 5004 to 2, 7004 to 4). An append-lock error sets
// NetErr but leaves the code empty.
TEST_F(ErrorTrapTest, SilentCoursesWriteNothingAndShowNothing) {
  struct Case {
    int gen;
    uint32_t os;
    int engine;
    ErrorAction action;
    bool net_err;
    Value code;  // NERRORCODE afterwards (it starts empty)
  } cases[] = {
      {kGenZeroDiv, 0, 0, ErrorAction::Substitute, false, Value()},
      {kGenOpen, 32, 0, ErrorAction::Default, true, Value::Number(32)},
      {kGenOpen, 0, 7008, ErrorAction::Default, true, Value::Number(5)},
      {kGenOpen, 0, 5004, ErrorAction::Default, true, Value::Number(2)},
      {kGenOpen, 3, 7008, ErrorAction::Default, true, Value::Number(3)},
      {kGenCreate, 3, 0, ErrorAction::Default, true, Value::Number(3)},
      {kGenCreate, 0, 7004, ErrorAction::Default, true, Value::Number(4)},
      {kGenAppendLock, 0, 7040, ErrorAction::Default, true, Value()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "gen " << c.gen << " os " << c.os << " engine " << c.engine);
    // State is reset for each case, because a silent course leaves NetErr and NERRORCODE set.
    SetNetErr(false);
    NERRORCODE(Value());
    engine_error_ = c.engine;
    ErrorRecord e = Record(c.gen, c.os);
    ErrorAnswer a = RaiseError(e);
    EXPECT_EQ(a.action, c.action);
    if (c.action == ErrorAction::Substitute) {
      EXPECT_EQ(a.value, Value::Number(0));
    }
    EXPECT_EQ(NetErr(), c.net_err);
    EXPECT_EQ(NERRORCODE(), c.code);
    EXPECT_EQ(prompt_.shown, 0);
    EXPECT_FALSE(LogExists());
  }
}

// Unlike an open with OS code 32, a create with 32 is not silent. It shows the dialog, sets
// can_default on the record and writes the description line to the log.
TEST_F(ErrorTrapTest, CreateOfAFileHeldOpenGoesToTheDialog) {
  ErrorRecord e = Record(kGenCreate, 32);
  EXPECT_EQ(RaiseError(e).action, ErrorAction::Default);
  EXPECT_EQ(prompt_.shown, 1);
  EXPECT_FALSE(NetErr());
  EXPECT_TRUE(e.can_default);
  EXPECT_EQ(prompt_.text, " Descripción del error: (Error DOS 32) DBFCDX/1001 Open error: C:\\KX\\DBF\\EMPRESA.DBF");
  EXPECT_EQ(prompt_.calls, (std::vector<std::string>{" Llamado desde TABLAS(120)", " Llamado desde ACTUA(60)",
                                                     " Llamado desde MAIN(30)"}));
  std::string log = Log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), '\x1A');
  EXPECT_NE(log.find(prompt_.text + "\r\n"), std::string::npos);
}

TEST_F(ErrorTrapTest, DescriptionShowsTheCodeAsRaisedBeforeTheEngineMapping) {
  engine_error_ = 7008;  // maps to 5, which a data-type error does not absorb
  ErrorRecord e = Record(kGenDataType, 0);
  e.severity = 1;
  RaiseError(e);
  // RaiseError changes the record it was given: the engine code 7008 has become os_code 5. Yet the
  // prefix checked below shows no "(Error DOS ...)" part, and severity 1 makes it "Atención".
  EXPECT_EQ(e.os_code, 5u);
  EXPECT_EQ(prompt_.text.substr(0, 33), " Descripción del error: Atención ");
  e = Record(kGenDataType, 0);
  engine_error_ = 0;
  RaiseError(e);
  EXPECT_EQ(prompt_.text.substr(0, 30), " Descripción del error: Error ");
}

// Retry is returned only while the event loop runs. Asking for it before the loop exists, or
// choosing Leave, ends the program with ProgramExit code 1. Retry is offered exactly when the
// record allows it.
TEST_F(ErrorTrapTest, DecisionOfTheDialog) {
  struct Case {
    bool can_retry;
    bool loop;
    DialogChoice choice;
    bool ends;
    ErrorAction action;
  } cases[] = {
      {false, true, DialogChoice::Default, false, ErrorAction::Default},
      {true, true, DialogChoice::Default, false, ErrorAction::Default},
      {true, true, DialogChoice::Retry, false, ErrorAction::Retry},
      {true, false, DialogChoice::Retry, true, {}},  // before the progress dialog opens
      {true, true, DialogChoice::Leave, true, {}},   // "&Salir", the close box, Escape
      {false, true, DialogChoice::Leave, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.can_retry << c.loop << int(c.choice));
    loop_ = c.loop;
    prompt_.answer = c.choice;
    ErrorRecord e = Record(kGenRead, 0, c.can_retry);
    // Ending the program surfaces here as a ProgramExit exception, not a real process exit.
    if (c.ends) {
      try {
        RaiseError(e);
        ADD_FAILURE() << "the program went on";
      } catch (const ProgramExit& x) {
        EXPECT_EQ(x.code, 1);
      }
    } else {
      EXPECT_EQ(RaiseError(e).action, c.action);
    }
    EXPECT_EQ(prompt_.offered_retry, c.can_retry);
  }
  // The handler is usable again after it ended a program.
  prompt_.answer = DialogChoice::Default;
  ErrorRecord e = Record(kGenRead, 0);
  EXPECT_EQ(RaiseError(e).action, ErrorAction::Default);
}

TEST_F(ErrorTrapTest, FailureWhileTheDialogIsOpenEndsAtOnceAndKeepsTheFirstReport) {
  int nested_dialogs = 0;
  prompt_.while_open = [&] {
    // Replacing the hook before the inner raise means a second dialog would only count here
    // instead of nesting again. The count staying 0 shows the inner failure never reached the
    // dialog.
    prompt_.while_open = [&] { ++nested_dialogs; };
    ErrorRecord inner = Record(kGenWrite, 0);
    inner.description = "Second failure";
    RaiseError(inner);
  };
  ErrorRecord e = Record(kGenRead, 0, true);
  e.description = "First failure";
  try {
    RaiseError(e);
    ADD_FAILURE() << "the program went on";
  } catch (const ProgramExit& x) {
    EXPECT_EQ(x.code, 1);
  }
  EXPECT_EQ(nested_dialogs, 0);
  std::string log = Log();
  EXPECT_NE(log.find("First failure"), std::string::npos);
  // The inner failure ends the program without overwriting the first report.
  EXPECT_EQ(log.find("Second failure"), std::string::npos);
}

// After "&Salir" the program closes what is open; a failure of that close
// (a table's flush on a full disk) is written to Error.log and told to the
// reported hook, with no dialog and no second end of the program: while a
// ProgramEnding exists, and while the first end unwinds the stack (a
// destructor closes the tables), where a second ProgramExit would abort.
TEST_F(ErrorTrapTest, FailureOnTheWayOutIsReportedAndNeverEndsTheProgramAgain) {
  std::vector<std::string> told;
  // ErrorTrap() gives the installed hooks, which are changed in place here. The reported hook gets
  // one line for each reported error.
  ErrorTrap().reported = [&](const std::string& line) { told.push_back(line); };
  prompt_.answer = DialogChoice::Leave;
  auto close_fails = [](const char* what) {
    ErrorRecord e = Record(kGenWrite, 112);
    e.description = what;
    return RaiseError(e).action;
  };
  // Its destructor runs while the ProgramExit from the first error unwinds the stack, which is the
  // "unwinding" way.
  struct ClosesOnDestruction {
    std::function<void()> close;
    ~ClosesOnDestruction() { close(); }
  };
  for (const char* way : {"held", "unwinding"}) {
    SCOPED_TRACE(way);
    told.clear();
    prompt_.shown = 0;
    // Starting from Retry, an ending value of Default proves close_fails ran and returned instead
    // of throwing.
    ErrorAction on_the_way_out = ErrorAction::Retry;
    try {
      ClosesOnDestruction scope{[&] {
        if (std::string(way) == "unwinding") on_the_way_out = close_fails("Flush on the way out");
      }};
      ErrorRecord first = Record(kGenWrite, 112);
      first.description = "Append";
      RaiseError(first);
      ADD_FAILURE() << "the program went on";
    } catch (const ProgramExit& x) {
      EXPECT_EQ(x.code, 1);
      if (std::string(way) == "held") {
        // While this object lives, the handler treats errors as part of the way out.
        ProgramEnding ending;
        on_the_way_out = close_fails("Flush on the way out");
      }
    }
    EXPECT_EQ(on_the_way_out, ErrorAction::Default);
    EXPECT_EQ(prompt_.shown, 1);  // the first error's dialog only
    ASSERT_EQ(told.size(), 2u);
    EXPECT_NE(told[0].find("Append"), std::string::npos);
    EXPECT_NE(told[1].find("Flush on the way out"), std::string::npos);
    EXPECT_NE(Log().find("Flush on the way out"), std::string::npos);
  }
  // Once the program's way out is over, an error reaches the dialog again.
  EXPECT_FALSE(ProgramEndingNow());
  // With no ProgramEnding alive and no unwinding, the dialog answers Leave again and the program
  // ends.
  EXPECT_THROW(close_fails("Later"), ProgramExit);
  EXPECT_EQ(prompt_.shown, 2);
}

// The handler of a program that installed none ends it, except while the
// end already unwinds the stack.
TEST(RaiseErrorWithoutHandler, EndsTheProgramExceptOnItsWayOut) {
  // Depends on the fixture's TearDown having removed any handler installed by earlier tests.
  ASSERT_FALSE(HasErrorHandler());
  ErrorRecord e = Record(kGenWrite, 112);
  EXPECT_THROW(RaiseError(e), ProgramExit);
  ErrorAction on_the_way_out = ErrorAction::Retry;
  struct ClosesOnDestruction {
    std::function<void()> close;
    ~ClosesOnDestruction() { close(); }
  };
  try {
    // Raised during unwinding, the error returns Default, because a ProgramExit thrown from a
    // destructor here would abort.
    ClosesOnDestruction scope{[&] { on_the_way_out = RaiseError(e).action; }};
    RaiseError(e);
  } catch (const ProgramExit&) {
  }
  EXPECT_EQ(on_the_way_out, ErrorAction::Default);
}

// The second report overwrites the first, which is much longer, and does not append to it. The
// file ends with one 0x1A and contains no other.
TEST_F(ErrorTrapTest, SecondErrorReplacesTheReport) {
  ErrorRecord e = Record(kGenRead, 0);
  e.description = std::string(5000, 'x');
  RaiseError(e);
  e.description = "short";
  RaiseError(e);
  std::string log = Log();
  EXPECT_EQ(log.find("xxxx"), std::string::npos);
  EXPECT_EQ(log.back(), '\x1A');
  EXPECT_EQ(log.find('\x1A'), log.size() - 1);
}

TEST_F(ErrorTrapTest, UnwritableReportIsGivenUpAndTheDialogStillShows) {
  // The folder does not exist, so writing the log fails.
  ErrorTrap().log_path = Join(Join(folder_, "missing folder"), "Error.log");
  ErrorRecord e = Record(kGenRead, 0);
  EXPECT_EQ(RaiseError(e).action, ErrorAction::Default);
  EXPECT_EQ(prompt_.shown, 1);
}

// A file system whose writes fail, and whose writes raise an error record.
struct FailingWrites : platform::FileSystemWrapper {
  bool raise = false;
  using FileSystemWrapper::FileSystemWrapper;
  platform::Status Open(const std::string& path, platform::Access a, platform::Share s, platform::Disposition d,
                        std::unique_ptr<platform::File>* f) override {
    // Raising inside Open simulates an error reported while the log itself is being written.
    if (raise) {
      ErrorRecord e;
      e.gen_code = kGenWrite;
      RaiseError(e);
    }
    (void)path, (void)a, (void)s, (void)d, (void)f;
    // Every open fails as disk full, so no write can succeed.
    return platform::Status::Error(platform::kErrDiskFull, "disk full");
  }
};

TEST_F(ErrorTrapTest, WriteGuardSwallowsFailuresRaisedWhileWriting) {
  FailingWrites fs(platform::DefaultFileSystem());
  EXPECT_FALSE(WriteErrorLog(&fs, log_, "text"));
  fs.raise = true;
  // The error raised inside the write does not escape WriteErrorLog, which still just reports
  // false.
  EXPECT_FALSE(WriteErrorLog(&fs, log_, "text"));
  ErrorTrap().fs = &fs;
  ErrorRecord e = Record(kGenRead, 0);
  EXPECT_EQ(RaiseError(e).action, ErrorAction::Default);  // no re-entry end: the guard caught it
  EXPECT_EQ(prompt_.shown, 1);
  // fs is a local destroyed when the test body returns, so the hooks are pointed back before
  // TearDown runs.
  ErrorTrap().fs = fs_;
}

}  // namespace
}  // namespace kx
