/*
 * Tests the framework's shared-table calls against real files, and against a second process that
 * holds locks on them. Each test starts from a fresh five-record table. Message boxes, dialogs and
 * pauses go to scripted fakes that record what they were asked. `Holder` starts the lock-holding
 * program and blocks until it reports its lock, so the lock is in place before the call under test
 * runs. Destroying a `Holder` asks the program to stop and waits for it to exit, which frees the
 * lock for later steps.
 */
#include "framework/shared_tables.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/cp1252.h"
#include "errors/record/error_record.h"
#include "framework/message_box.h"
#include "framework/startup.h"
#include "framework/table_dialogs.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "tables/cdx/cdx.h"
#include "tables/workareas.h"
#include "tests/support/paths.h"
#include "tests/support/written_tables.h"

namespace kx::framework {
namespace {

using tables::Engine;

// Answers every box with its first button and keeps them.
class Boxes : public AlertPresenter {
 public:
  // Each box is recorded in full, so tests can compare title, style and text.
  int Show(const AlertBox& box) override {
    shown.push_back(box);
    return 1;
  }
  std::vector<AlertBox> shown;
};

// Answers the dialogs from scripts and keeps what they were asked.
class Dialogs : public TableDialogs {
 public:
  bool AskGiveUp(const std::vector<std::string>& lines) override {
    questions.push_back(lines);
    // A negative `give_up_after` never gives up. With 1, the first question gets false ("keep
    // trying") because the size 1 is not above 1. The second question gets true because 2 > 1.
    if (give_up_after >= 0 && static_cast<int>(questions.size()) > give_up_after) return true;
    return false;
  }
  // Records the flag each delete confirmation was asked with, then answers with `confirm`.
  bool ConfirmDelete(bool touch) override {
    deletes.push_back(touch);
    return confirm;
  }
  // Counts the integrity questions asked, so a test can tell whether the question was skipped.
  bool AcceptIntegrityPass() override {
    ++integrity;
    return accept;
  }
  int give_up_after = -1;  // the question answers "give up" after this many "keep trying"
  bool confirm = true;
  bool accept = true;
  std::vector<std::vector<std::string>> questions;
  std::vector<bool> deletes;
  int integrity = 0;
};

// Builds the path of a test program next to the test binaries, adding ".exe" only on Windows.
std::string Exe(const std::string& name) {
#ifdef _WIN32
  return test::BinaryPath("tests/" + name + ".exe");
#else
  return test::BinaryPath("tests/" + name);
#endif
}

// A second process holding `table` (see lock_holder.cpp) until it ends.
class Holder {
 public:
  // `mode`, `what` and `seconds` are passed to the holder program unchanged. `table` and the ready
  // path are quoted so folders with spaces survive.
  Holder(const std::string& table, const std::string& mode, const std::string& what, double seconds) {
    ready_ = table + ".ready";
    // Stale ready and stop files from an earlier run are removed first. Otherwise a leftover ready
    // file would end the wait at once, and a leftover stop file could end the new holder early.
    platform::DefaultFileSystem()->Remove(ready_);
    platform::DefaultFileSystem()->Remove(ready_ + ".stop");
    std::string cmd = "\"" + Exe("kx_lock_holder") + "\" \"" + table + "\" " + mode + " " + what + " " +
                      std::to_string(seconds) + " \"" + ready_ + "\"";
    EXPECT_TRUE(platform::StartProcess(cmd, {}, &process_).ok()) << cmd;
    // Polls every 10 ms for up to 2000 tries, about 20 seconds. The loop ends early if no process
    // was started.
    for (int i = 0; i < 2000 && process_ && !platform::DefaultFileSystem()->Exists(ready_); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(platform::DefaultFileSystem()->Exists(ready_)) << "the holder did not take its lock";
  }
  // Nothing to stop when the process never started. Otherwise it writes the stop file and waits
  // without a time limit, so the lock is gone once the destructor returns.
  ~Holder() {
    if (!process_) return;
    platform::WriteWholeFile(platform::DefaultFileSystem(), ready_ + ".stop", "stop");
    bool ended = false;
    uint32_t code = 0;
    process_->Wait(platform::kWaitForever, &ended, &code);
  }

 private:
  std::unique_ptr<platform::Process> process_;
  std::string ready_;
};

class SharedTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The scratch folder is named after the running test, so tests do not share files.
    folder_ = test::ScratchFolder("shared_tables_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    table_ = folder_ + "/Clientes";
    // The five codes below become records 1 to 5 (A1, A2, A3, B1, B2). The delete, lock and index
    // tests rely on those numbers.
    ASSERT_TRUE(Engine().Create(table_, {{"CODIGO", 'C', 6, 0}, {"NOMBRE", 'C', 20, 0}}));
    ASSERT_TRUE(Engine().Open(table_, "CLI", tables::OpenMode::Exclusive));
    for (const char* code : {"A1", "A2", "A3", "B1", "B2"}) {
      Engine().AppendBlank();
      Engine().PutField("CODIGO", Value::Text(code));
    }
    // Closes the exclusive open so each test can open the table in its own mode.
    Engine().CloseAll();
    SetAlertPresenter(&boxes_);
    SetTableDialogs(&dialogs_);
    // Pauses are recorded instead of slept, so retry counts can be checked instantly. Tests that
    // need real time reset this to nullptr.
    SetWaitFunction([this](double s) { waits_.push_back(s); });
    // Clears any error code left by an earlier test, since some tests expect 0 after a report.
    NERRORCODE(Value::Number(0));
  }
  // Restores every global the tests change, including the `LISTACTIL` flag set in the delete test.
  void TearDown() override {
    Engine().CloseAll();
    SetAlertPresenter(nullptr);
    SetTableDialogs(nullptr);
    SetWaitFunction(nullptr);
    LISTACTIL(false);
  }
  std::string folder_, table_;
  Boxes boxes_;
  Dialogs dialogs_;
  std::vector<double> waits_;
};

// ---- LNETUSE ----

TEST_F(SharedTablesTest, NetUseOpensSharedAndSetsTheOrderOnlyWithAnIndexFile) {
  // A plain file without an index file opens shared under the alias and raises no message.
  ASSERT_TRUE(LNETUSE(table_, false, 1, "CLI"));
  EXPECT_TRUE(Engine().IsShared());
  EXPECT_EQ(Engine().SelectedAlias(), "CLI");
  EXPECT_EQ(Engine().Order(), 0);  // no index file: the order is left alone
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(SharedTablesTest, NetUseMakesTheOrderActiveWhenTheIndexFileExists) {
  platform::FileSystem* fs = platform::DefaultFileSystem();
  for (const char* ext : {".dbf", ".cdx"}) {
    // Copies the reference table with its index file. The copies are made writable because the
    // open needs to write to them.
    ASSERT_TRUE(fs->CopyOver(test::FixturePath(std::string("reference-tables/Empresa") + ext),
                             folder_ + "/Empresa" + ext).ok());
    ASSERT_TRUE(fs->SetReadOnly(folder_ + "/Empresa" + ext, false).ok());
  }
  ASSERT_TRUE(LNETUSE(folder_ + "/Empresa", false, 1, "EMP"));
  EXPECT_EQ(Engine().Order(), 1);
  Engine().Close();
  // The same open with the extra arguments, ending in 0, leaves the order at 0 even though the
  // index file exists.
  ASSERT_TRUE(LNETUSE(folder_ + "/Empresa", false, 1, "EMP", true, false, true, 0));
  EXPECT_EQ(Engine().Order(), 0);
}

// Code 2 is a missing file and code 3 a missing folder. Each message names the file with its first
// letter capitalised, and the folder in upper case.
TEST_F(SharedTablesTest, NetUseShowsOneMessageByCause) {
  struct Case {
    std::string path;
    int code;
    const char* title;
    int style;
    std::string text;
  } cases[] = {
      {folder_ + "/falta", 2, "Atención", 1,
       "No se ha encontrado el fichero que se intentaba abrir :Falta.dbf.\r\nCompruebe que este fichero exista en el "
       "directorio :\r\n" +
           Upper(folder_) + "/"},
      {folder_ + "/nohay/tabla", 3, "Atención", 1,
       "El directorio :" + Upper(folder_) + "/NOHAY/ no existe o no es accesible.\r\nCompruebe los directorios de la "
                                            "aplicación"},
  };
  // Each cause gives exactly one box, resets the error code after reporting, and is never retried
  // (no pauses).
  for (const Case& c : cases) {
    boxes_.shown.clear();
    EXPECT_FALSE(LNETUSE(c.path)) << c.path;
    ASSERT_EQ(boxes_.shown.size(), 1u) << c.path;
    EXPECT_EQ(boxes_.shown[0].title, c.title);
    EXPECT_EQ(boxes_.shown[0].style, c.style);
    EXPECT_EQ(boxes_.shown[0].text, c.text);
    EXPECT_EQ(NERRORCODE().number(), 0) << "the code is reset once reported";
    EXPECT_TRUE(waits_.empty());
  }
}

TEST_F(SharedTablesTest, NetUseOnATableHeldExclusivelyByAnotherProcess) {
  // The holder opens the table exclusively, so the shared open is refused with a style 3 box and
  // no area is left open.
  Holder held(table_, "exclusive", "none", 3);
  EXPECT_FALSE(LNETUSE(table_, false, 1, "CLI"));
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].title, "Acceso denegado");
  EXPECT_EQ(boxes_.shown[0].style, 3);
  EXPECT_EQ(boxes_.shown[0].text, "Es necesario tener acceso exclusivo al fichero Clientes.dbf. Revise los procesos "
                                  "abiertos");
  EXPECT_FALSE(Engine().IsOpen("CLI"));
}

// Opens fail with a fixed Windows code.
class FailingOpens : public platform::FileSystemWrapper {
 public:
  // Every `Open` fails with `code_`. Other calls go to the default file system.
  FailingOpens(uint32_t code) : FileSystemWrapper(platform::DefaultFileSystem()), code_(code) {}
  platform::Status Open(const std::string&, platform::Access, platform::Share, platform::Disposition,
                        std::unique_ptr<platform::File>*) override {
    return platform::Status::Error(code_, "refused");
  }

 private:
  uint32_t code_;
};

TEST_F(SharedTablesTest, NetUseTooManyFilesAndOtherCodes) {
  {
    // Code 4 gets its own message about the open-files limit. The default file system is put back
    // before the checks so later opens work.
    FailingOpens fs(4);
    Engine().SetFileSystem(&fs);
    EXPECT_FALSE(LNETUSE(table_));
    Engine().SetFileSystem(platform::DefaultFileSystem());
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, "Ha superado el máximo número de ficheros abiertos.\r\nDebe cerrar algún proceso "
                                    "activo\r\n o reconfigurar el parámetro FILES del CONFIG.SYS");
  }
  // A code the messages do not name reaches the handler; answered with its
  // default, the open is tried again, one second apart, at most 10 times.
  boxes_.shown.clear();
  // The previous handler is kept and restored at the end, so other tests see the usual handling.
  ErrorHandler previous = SetErrorHandler([](ErrorRecord&) { return ErrorAnswer{ErrorAction::Default, Value()}; });
  FailingOpens fs(87);
  Engine().SetFileSystem(&fs);
  struct Case {
    double budget;
    size_t waits;
  } cases[] = {{0, 10}, {1, 1}, {2.5, 3}};
  // Every pause lasts one second. A budget of 0 reaches the cap of 10 pauses, a budget of 1 gives
  // 1 pause, and a budget of 2.5 gives 3.
  for (const Case& c : cases) {
    waits_.clear();
    EXPECT_FALSE(LNETUSE(table_, false, c.budget));
    EXPECT_EQ(waits_.size(), c.waits) << c.budget;
    for (double w : waits_) EXPECT_EQ(w, 1.0);
  }
  Engine().SetFileSystem(platform::DefaultFileSystem());
  SetErrorHandler(previous);
  // Errors answered by the handler show no box.
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST(NetUseNames, BareNameAndFolder) {
  // The bare name drops the folder and extension and is capitalised ("tdianew.dbf" becomes
  // "Tdianew"). The folder is upper-cased and keeps its trailing backslash.
  EXPECT_EQ(NetUseBareName("C:\\KX\\DBF\\EMPRESA"), "Empresa");
  EXPECT_EQ(NetUseBareName("c:\\kx\\dbf\\tdianew.dbf"), "Tdianew");
  EXPECT_EQ(NetUseFolder("c:\\kx\\dbf\\tdianew"), "C:\\KX\\DBF\\");
}

// ---- Locks against a second process ----

TEST_F(SharedTablesTest, FileLockWithBudgetOneTriesThreeTimesThenWarns) {
  // The holder locks the whole file for 30 seconds, longer than the lock attempt runs.
  Holder held(table_, "shared", "file", 30);
  ASSERT_TRUE(LNETUSE(table_, false, 1, "CLI"));
  EXPECT_FALSE(FILLOCK(1));
  // A budget of 1 gives three tries separated by two half-second pauses, then one style 3 box.
  EXPECT_EQ(waits_, (std::vector<double>{0.5, 0.5}));
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].title, "Acceso denegado");
  EXPECT_EQ(boxes_.shown[0].text, "El fichero que se intenta procesar está bloqueado");
  EXPECT_EQ(boxes_.shown[0].style, 3);
}

TEST_F(SharedTablesTest, RecordLockWaitsAndWarns) {
  // "record:1" locks only record 1, so record 2 can still be locked below.
  Holder held(table_, "shared", "record:1", 30);
  ASSERT_TRUE(LNETUSE(table_, false, 1, "CLI"));
  Engine().GoTo(1);
  EXPECT_FALSE(LNETRECLOCK());
  EXPECT_EQ(waits_, (std::vector<double>{0.5, 0.5}));
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, "El registro que se intenta procesar está bloqueado");
  // Another record is free.
  boxes_.shown.clear();
  Engine().GoTo(2);
  EXPECT_TRUE(LNETRECLOCK());
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(SharedTablesTest, WaitsWithoutLimitOfferTheQuestion) {
  // No limit: every 10 seconds of waiting the user is asked; here "keep
  // trying" once, then "give up".
  Holder held(table_, "shared", "record:1", 30);
  ASSERT_TRUE(LNETUSE(table_, false, 1, "CLI"));
  Engine().GoTo(1);
  // The first question is answered "keep trying", the second "give up".
  dialogs_.give_up_after = 1;
  EXPECT_FALSE(LNETRECLOCK(0));
  EXPECT_EQ(dialogs_.questions.size(), 2u);
  // 40 half-second pauses over two questions is 20 pauses, or 10 seconds, before each question.
  // After giving up, one box is shown.
  EXPECT_EQ(waits_.size(), 40u);
  ASSERT_EQ(boxes_.shown.size(), 1u);
}

TEST_F(SharedTablesTest, ARecordLockFreedAfterTwoSecondsIsTakenWithinItsBudget) {
  // The holder frees record 3 after 2 seconds of real time, well inside the budget of 8.
  SetWaitFunction(nullptr);  // real waits
  Holder held(table_, "shared", "record:3", 2);
  ASSERT_TRUE(LNETUSE(table_, false, 1, "CLI"));
  Engine().GoTo(3);
  EXPECT_TRUE(LNETRECLOCK(8));
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(SharedTablesTest, WithoutLimitARecordLockIsWaitedForWithoutAMessage) {
  SetWaitFunction(nullptr);  // real waits
  Holder held(table_, "shared", "record:4", 2);
  ASSERT_TRUE(LNETUSE(table_, false, 1, "CLI"));
  Engine().GoTo(4);
  // With no limit, a lock that frees before the first 10 seconds pass is taken with no box and no
  // question.
  EXPECT_TRUE(LNETRECLOCK(0));
  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_TRUE(dialogs_.questions.empty());
}

TEST_F(SharedTablesTest, ALockThatNeverFreesIsAnsweredByTheQuestion) {
  Holder held(table_, "shared", "record:2", 30);
  ASSERT_TRUE(LNETUSE(table_, false, 1, "CLI"));
  Engine().GoTo(2);
  // The question is answered "keep trying" twice and "give up" the third time.
  dialogs_.give_up_after = 2;
  EXPECT_FALSE(LNETQSTLOCK({"El registro está en uso", "", "por otro puesto", "cuarta"}));
  ASSERT_EQ(dialogs_.questions.size(), 3u);
  // Only the first three lines of the message reach the question; "cuarta" is dropped.
  EXPECT_EQ(dialogs_.questions[0], (std::vector<std::string>{"El registro está en uso", "", "por otro puesto"}));
  EXPECT_TRUE(waits_.empty());  // the question is the pause
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(SharedTablesTest, AppendWithWaitIsSilent) {
  {
    // An "append" lock elsewhere makes `LNETRECADD` fail after two pauses, with no box and no new
    // record.
    Holder held(table_, "shared", "append", 30);
    ASSERT_TRUE(LNETUSE(table_, false, 1, "CLI"));
    EXPECT_FALSE(LNETRECADD());
    EXPECT_EQ(waits_, (std::vector<double>{0.5, 0.5}));
    EXPECT_TRUE(boxes_.shown.empty());
    EXPECT_EQ(Engine().RecCount(), 5u);
  }
  waits_.clear();
  {
    // The whole table locked elsewhere: the new record cannot be locked, so
    // the append is no success (its record could not be written).
    Holder held(table_, "shared", "file", 30);
    // The table opened in the first block is still open here; only the holder changed.
    EXPECT_FALSE(LNETRECADD());
    EXPECT_EQ(waits_, (std::vector<double>{0.5, 0.5}));
    EXPECT_TRUE(boxes_.shown.empty());
  }
  waits_.clear();
  // With both holders gone, the append succeeds and the new record can be written and committed
  // with no pauses.
  ASSERT_TRUE(LNETRECADD());
  EXPECT_TRUE(Engine().PutField("CODIGO", Value::Text("C1")));
  EXPECT_TRUE(Engine().Commit());
  EXPECT_TRUE(waits_.empty());
}

// ---- LDELRECORD ----

// A browse over CLI scoped on CODIGO between two bounds.
class Browse : public DeleteBrowse {
 public:
  // The scope bounds are returned as given; `Refresh` counts calls so tests can see when the
  // browse was redrawn.
  Browse(std::string key, Value lower, Value upper) : key_(std::move(key)), lower_(lower), upper_(upper) {}
  std::string Alias() const override { return "CLI"; }
  std::string ScopeKey() const override { return key_; }
  Value ScopeLower() const override { return lower_; }
  Value ScopeUpper() const override { return upper_; }
  void Refresh() override { ++refreshed; }
  int refreshed = 0;

 private:
  std::string key_;
  Value lower_, upper_;
};

// Deleting record 5, the last, moves to 4. Deleting record 2 moves to the next, record 3.
TEST_F(SharedTablesTest, DeleteRecordEndsWhereTheRulesSay) {
  ASSERT_TRUE(LNETUSE(table_, true, 1, "CLI"));
  Engine().GoTo(5);
  EXPECT_TRUE(LDELRECORD());
  EXPECT_EQ(Engine().RecNo(), 4u);
  Engine().GoTo(2);
  EXPECT_TRUE(LDELRECORD());
  EXPECT_EQ(Engine().RecNo(), 3u);
  // Scoped on "A": deleting A3 (the last of the scope) steps back to A1.
  Browse scoped("CODIGO", Value::Text("A"), Value::Text("A"));
  Engine().GoTo(3);
  // Records 2 and 3 (A2, A3) are deleted by now, so the step back from A3 lands on A1, record 1.
  EXPECT_TRUE(LDELRECORD(&scoped));
  EXPECT_EQ(Engine().RecNo(), 1u);
  EXPECT_EQ(scoped.refreshed, 1);
  // Not confirmed, or confirmed without the delete flag: nothing is deleted.
  dialogs_.confirm = false;
  Engine().GoTo(4);
  // Declined confirmation returns false and leaves the browse unrefreshed.
  EXPECT_FALSE(LDELRECORD(&scoped));
  EXPECT_EQ(scoped.refreshed, 1);
  dialogs_.confirm = true;
  // With false as the second argument the call succeeds but the record keeps no delete mark.
  EXPECT_TRUE(LDELRECORD(nullptr, false));
  EXPECT_FALSE(Engine().Deleted());
  LISTACTIL(true);
  LDELRECORD(nullptr, false);
  // Six calls, six confirmations. Each got false except the last, made after `LISTACTIL(true)`.
  EXPECT_EQ(dialogs_.deletes, (std::vector<bool>{false, false, false, false, false, true}));
}

// ---- Headers ----

std::string Header(unsigned char version, uint32_t records, uint16_t header_length, uint16_t record_length) {
  // Builds a 32-byte table header: version at byte 0, little-endian record count at 4 to 7, header
  // length at 8 and 9, record length at 10 and 11, zeros elsewhere.
  std::string h(32, '\0');
  h[0] = static_cast<char>(version);
  for (int i = 0; i < 4; ++i) h[4 + i] = static_cast<char>((records >> (8 * i)) & 0xFF);
  h[8] = static_cast<char>(header_length & 0xFF);
  h[9] = static_cast<char>(header_length >> 8);
  h[10] = static_cast<char>(record_length & 0xFF);
  h[11] = static_cast<char>(record_length >> 8);
  return h;
}

// A field descriptor with its reserved bytes set.
std::string Descriptor(const char* name, char type, int width) {
  // Puts the name at byte 0, type at 11 and width at 16. Bytes 18 and 19 are set, and 20 to 31
  // hold 0x40 plus their position (0x54 to 0x5F).
  std::string d(32, '\0');
  std::copy(name, name + std::strlen(name), d.begin());
  d[11] = type;
  d[16] = static_cast<char>(width);
  d[18] = 0x02;
  d[19] = 0x11;
  for (int i = 20; i < 32; ++i) d[i] = static_cast<char>(0x40 + i);
  return d;
}

// The read status is ignored; callers compare only the text returned.
std::string Read(const std::string& path) {
  std::string s;
  platform::ReadWholeFile(platform::DefaultFileSystem(), path, &s);
  return s;
}

TEST_F(SharedTablesTest, RewriteTableInfoCases) {
  // Two four-byte fields: a record is 1 flag byte plus 4 plus 4, which is 9. The header is 32
  // bytes plus 64 for two descriptors plus 1 terminator, which is 97.
  const std::string d1 = Descriptor("CODIGO", 'C', 4), d2 = Descriptor("NOTA", 'C', 4);
  const std::string recs = " AAA BBBB" "*CCCCDDDD";  // two records of 9 bytes (1 + 4 + 4)
  const std::string good = Header(0x03, 2, 32 + 64 + 1, 9) + d1 + d2 + "\x0D" + recs;
  std::string cleared1 = d1, cleared2 = d2;
  // The rewrite should zero bytes 18, 19 and 24 to 31 of each descriptor and keep 20 to 23.
  for (std::string* d : {&cleared1, &cleared2}) {
    (*d)[18] = (*d)[19] = 0;
    for (int i = 24; i < 32; ++i) (*d)[i] = 0;
  }
  const std::string good_cleared = Header(0x03, 2, 97, 9) + cleared1 + cleared2 + "\x0D" + recs;
  // A VFP table keeps its field flags (18) and auto-increment bytes (19 to 23).
  std::string vfp_cleared1 = d1;
  for (int i = 24; i < 32; ++i) vfp_cleared1[i] = 0;
  // The header length says one descriptor and no terminator: the walk must
  // not go on into the records (whose bytes look like a descriptor).
  std::string fake_record(32, 'R');
  // `descriptors` is how many field descriptors the rewrite is expected to report.
  struct Case {
    const char* name;
    std::string before;
    std::string after;
    int descriptors;
  } cases[] = {
      {"with its end byte", good + "\x1A", good_cleared + "\x1A", 2},
      {"without end byte", good, good_cleared, 2},
      {"end byte wrong", good + "X", good_cleared + "\x1A", 2},
      {"trailing bytes beyond the end byte", good + "\x1A\x1A\x1A", good_cleared + "\x1A\x1A\x1A", 2},
      {"records missing", good.substr(0, good.size() - 9), good_cleared.substr(0, good.size() - 9), 2},
      {"header fills its length", Header(0x03, 1, 64, 32) + d1 + fake_record,
       Header(0x03, 1, 64, 32) + cleared1 + fake_record, 1},
      {"header longer than the file", Header(0x03, 0, 4000, 9) + d1 + "\x0D", Header(0x03, 0, 4000, 9) + d1 + "\x0D", 0},
      {"record length zero", Header(0x03, 0, 65, 0) + d1 + "\x0D", Header(0x03, 0, 65, 0) + d1 + "\x0D", 0},
      {"visual foxpro flags", Header(0x30, 0, 65, 5) + d1 + "\x0D", Header(0x30, 0, 65, 5) + vfp_cleared1 + "\x0D", 1},
      {"shorter than a header", std::string(20, 'x'), std::string(20, 'x'), 0},
  };
  // Each case rewrites the same path. A wrong end byte becomes 0x1A, and missing records get no
  // end byte. Files too short, with a header longer than the file, or with record length 0 are
  // left untouched and report 0 descriptors.
  for (const Case& c : cases) {
    std::string path = folder_ + "/T.dbf";
    ASSERT_TRUE(platform::WriteWholeFile(platform::DefaultFileSystem(), path, c.before).ok());
    TableInfoRewrite r = REWRITETABLEINFO(path);
    EXPECT_EQ(Read(path), c.after) << c.name;
    EXPECT_EQ(r.descriptors, c.descriptors) << c.name;
  }
}

TEST_F(SharedTablesTest, RewriteTableInfoSkipsATableOpenElsewhere) {
  // Even a shared hold by another process stops the rewrite: it reports not opened and leaves the
  // bytes unchanged.
  Holder held(table_, "shared", "none", 3);
  std::string before = Read(table_ + ".dbf");
  TableInfoRewrite r = REWRITETABLEINFO(table_ + ".dbf");
  EXPECT_FALSE(r.opened);
  EXPECT_EQ(Read(table_ + ".dbf"), before);
}

TEST_F(SharedTablesTest, IntegrityPassAsksFirstAndRewritesEveryNonEmptyTable) {
  std::string dbf = Read(table_ + ".dbf");
  std::string dirty = dbf;
  // Offset 32 + 24 is the first reserved byte the rewrite clears, in the first descriptor.
  dirty[32 + 24] = 0x55;  // a reserved byte of the first descriptor
  platform::WriteWholeFile(platform::DefaultFileSystem(), table_ + ".dbf", dirty);
  platform::WriteWholeFile(platform::DefaultFileSystem(), folder_ + "/Vacia.dbf", "");
  dialogs_.accept = false;
  // A declined question rewrites nothing and returns false.
  EXPECT_FALSE(CHECKINTEGRITYDATA(folder_));
  EXPECT_EQ(Read(table_ + ".dbf"), dirty);
  dialogs_.accept = true;
  // Spaces around the folder are trimmed. The empty `Vacia.dbf` is left as it is.
  EXPECT_TRUE(CHECKINTEGRITYDATA("  " + folder_ + "  "));
  EXPECT_EQ(dialogs_.integrity, 2);
  EXPECT_EQ(Read(table_ + ".dbf")[32 + 24], 0);
  EXPECT_EQ(Read(folder_ + "/Vacia.dbf"), "");
  // With true as the second argument no question is asked, so the count stays at 2.
  EXPECT_TRUE(CHECKINTEGRITYDATA(folder_, true));
  EXPECT_EQ(dialogs_.integrity, 2);
}

TEST_F(SharedTablesTest, CheckMdxClearsTheIndexFlagOnlyWithoutTheIndexFile) {
  std::string dbf = Read(table_ + ".dbf");
  // Header byte 28 is the flag the check clears, and only when no index file sits beside the
  // table.
  dbf[28] = 0x01;
  platform::WriteWholeFile(platform::DefaultFileSystem(), table_ + ".dbf", dbf);
  platform::WriteWholeFile(platform::DefaultFileSystem(), table_ + ".CDX", "x");
  CHECKMDX(table_);
  EXPECT_EQ(Read(table_ + ".dbf")[28], 0x01);
  platform::DefaultFileSystem()->Remove(table_ + ".CDX");
  CHECKMDX(table_);
  EXPECT_EQ(Read(table_ + ".dbf")[28], 0x00);
  // Only the flag byte changes; the file keeps its size.
  EXPECT_EQ(Read(table_ + ".dbf").size(), dbf.size());
  platform::WriteWholeFile(platform::DefaultFileSystem(), folder_ + "/Corta.dbf", "abc");
  // A file shorter than a header is left as it is.
  DELDBFMDX(folder_ + "/Corta.dbf");
  EXPECT_EQ(Read(folder_ + "/Corta.dbf"), "abc");
}

}  // namespace
}  // namespace kx::framework

namespace kx::framework {
namespace {

std::vector<std::string> Walk(const char* field) {
  std::vector<std::string> seen;
  for (Engine().GoTop(); !Engine().Eof(); Engine().Skip(1)) {
    std::string v = Engine().GetField(field).text();
    // Trims trailing blanks. For an all-blank value `find_last_not_of` gives npos, and npos + 1
    // wraps to 0, giving "".
    seen.push_back(v.substr(0, v.find_last_not_of(' ') + 1));
  }
  return seen;
}

TEST_F(SharedTablesTest, IndexFromAKeyTextCoversTheRecordsNotDeleted) {
  ASSERT_TRUE(LNETUSE(table_, true, 1, "CLI"));
  Engine().GoTo(1);
  // Record 1 becomes Z9 and record 4 (B1) is marked deleted, so the new index should hold four
  // keys.
  Engine().PutField("CODIGO", Value::Text("Z9"));
  Engine().GoTo(4);
  Engine().Delete();
  Engine().GoTo(2);
  ASSERT_TRUE(LIB_INDEXDATA("Codigo", Value(), "CODIGO"));
  EXPECT_EQ(Engine().SelectedAlias(), "CLI");
  // Building the index keeps the selected area and the record pointer, and makes the new tag the
  // current order.
  EXPECT_EQ(Engine().RecNo(), 2u);
  EXPECT_EQ(Engine().OrderByName("CODIGO"), Engine().Order());
  EXPECT_EQ(Walk("CODIGO"), (std::vector<std::string>{"A2", "A3", "B2", "Z9"}));
  // The index is maintained from now on, and a second open finds it.
  Engine().GoTo(4);
  Engine().Recall();
  // After the recall B1 is found, so the tag's `!DELETED()` filter is applied again as records
  // change.
  ASSERT_TRUE(Engine().Seek(Value::Text("B1")));
  Engine().CloseAll();
  {
    std::unique_ptr<cdx::CdxFile> index;
    ASSERT_TRUE(cdx::CdxFile::Open(platform::DefaultFileSystem(), table_ + ".cdx", platform::Access::Read,
                                   platform::Share::Shared, &index)
                    .ok());
    EXPECT_TRUE(index->Check().ok());
    EXPECT_EQ(index->Tag(0).for_expr, "!DELETED()");
  }
  test::KeepWrittenTable(table_, "Clientes");
  ASSERT_TRUE(LNETUSE(table_, true, 1, "CLI"));
  // Reopened, the table finds its index file and starts on order 1, with all five records in key
  // order.
  EXPECT_EQ(Engine().Order(), 1);
  EXPECT_EQ(Walk("CODIGO"), (std::vector<std::string>{"A2", "A3", "B1", "B2", "Z9"}));
  // A name the index has, or a key that does not compile: nothing changes.
  EXPECT_FALSE(LIB_INDEXDATA("CODIGO", Value(), "NOMBRE"));
  EXPECT_FALSE(LIB_INDEXDATA("OTRO", Value(), "NOHAY+1"));
  // Neither failing call adds a tag or closes the table.
  EXPECT_EQ(Engine().OrderCount(), 1);
  EXPECT_TRUE(Engine().IsOpen("CLI"));
}

TEST_F(SharedTablesTest, FrameworkIndexRebuildOfMacros) {
  // The start path is saved and restored so later tests see it unchanged.
  std::string start = CPATHSTART();
  CPATHSTART(folder_ + "/");
  const std::string macros = folder_ + "/Macros";
  ASSERT_TRUE(Engine().Create(macros, {{"NOMBRE", 'C', 12, 0}, {"TEXTO", 'M', 10, 0}}));
  ASSERT_TRUE(Engine().Open(macros, "M", tables::OpenMode::Exclusive));
  // Record 3, "borrada", is deleted below. Each memo holds a text tied to its name so records can
  // be told apart after the rebuild.
  for (const char* n : {"zeta", "alfa", "borrada", "Beta"}) {
    Engine().AppendBlank();
    Engine().PutField("NOMBRE", Value::Text(n));
    Engine().PutField("TEXTO", Value::Memo(std::string("texto de ") + n));
  }
  Engine().GoTo(3);
  Engine().Delete();
  Engine().CloseAll();
  // The rebuild drops the deleted record (3 records remain) and leaves Macros closed.
  SDEINDEX();
  CPATHSTART(start);
  EXPECT_FALSE(Engine().IsOpen("Macros"));
  ASSERT_TRUE(Engine().Open(macros, "M", tables::OpenMode::Exclusive));
  EXPECT_EQ(Engine().RecCount(), 3u);
  ASSERT_EQ(Engine().OrderCount(), 1);
  EXPECT_EQ(Engine().Orders()[0].tag, "NOMBRE");
  ASSERT_TRUE(Engine().SetOrder(1));
  // "Beta" sorts between "alfa" and "zeta", so letter case does not decide the order.
  EXPECT_EQ(Walk("NOMBRE"), (std::vector<std::string>{"alfa", "Beta", "zeta"}));
  // After the walk the pointer is past the last record, where the memo reads empty.
  EXPECT_EQ(Engine().GetField("TEXTO").text(), "");  // at the end
  Engine().GoTop();
  EXPECT_EQ(Engine().GetField("TEXTO").text(), "texto de alfa");
  // No `Macros_sde.dbf` is left in the folder after the rebuild.
  EXPECT_FALSE(platform::DefaultFileSystem()->Exists(folder_ + "/Macros_sde.dbf"));
  Engine().CloseAll();
  test::KeepWrittenTable(macros, "Macros");
}

}  // namespace
}  // namespace kx::framework
