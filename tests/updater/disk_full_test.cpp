// A disk that fills in the middle of a run, with the process's own error
// handler and a dialog answered "&Salir" (the terminal build without a
// terminal): the refill's write fails, the program ends through ProgramExit,
// and the closes of the tables on the way out fail again. The run ends with
// exit code 1 and the report written, never with std::terminate, and the
// company's backups stay.
#include <gtest/gtest.h>

#include <filesystem>

#include "errors/error_report.h"
#include "errors/error_trap.h"
#include "platform/fault_file_system.h"
#include "tests/updater/run_support.h"

namespace kx::test {
namespace {

struct LeavingPrompt : ErrorPrompt {
  std::vector<std::string> shown;
  DialogChoice Ask(const std::string& text, const std::vector<std::string>&, bool) override {
    shown.push_back(text);
    return DialogChoice::Leave;
  }
};

// Notes the mutation count at each open of the files of one table.
class OpenLog : public platform::FileSystemWrapper {
 public:
  OpenLog(platform::FaultFileSystem* fault, std::string table) : FileSystemWrapper(fault), fault_(fault), table_(table) {}
  std::vector<uint64_t> opens;
  platform::Status Open(const std::string& path, platform::Access access, platform::Share share,
                        platform::Disposition disposition, std::unique_ptr<platform::File>* result) override {
    if (HostPath(path).rfind(table_, 0) == 0) opens.push_back(fault_->mutations());
    return FileSystemWrapper::Open(path, access, share, disposition, result);
  }

 private:
  platform::FaultFileSystem* fault_;
  std::string table_;
};

TEST(DiskFull, RunEndsWithExitCodeOneTheReportAndItsBackups) {
  mkinstall::Options opt;
  opt.companies = 2;
  opt.journal_rows = 60;
  SampleInstallation s("run_disk_full", opt);
  const std::string company = HostPath(s.inst.companies[0].folder);
  const std::string saved = ScratchFolder("run_disk_full_saved") + "/inst";
  CopyTree(HostPath(s.root), saved);

  // A clean run, counted: where the refill of the first company's TempDia
  // begins (its last open).
  uint64_t refill_start = 0;
  {
    tables::WorkAreas db(TestFs());
    ErrorLog log(&db);
    platform::FaultFileSystem fault(TestFs());
    OpenLog opens(&fault, company + "TempDia.");
    ASSERT_EQ(RunUpdater(s.root, &opens), 0);
    ASSERT_FALSE(opens.opens.empty());
    refill_start = opens.opens.back();
  }
  CopyTree(saved, HostPath(s.root));
  Snapshot before;
  {
    tables::WorkAreas db(TestFs());
    before = TakeSnapshot(db, s.inst);
  }

  // The run again on a disk that fills a little after that point and stays
  // full, with the process's handler: after the emptying's three writes, at
  // the write of the refill's records (a bulk refill writes them in blocks).
  const std::string report = ScratchFolder("run_disk_full_report") + "/Error.log";
  std::filesystem::remove(report);
  tables::WorkAreas db(TestFs());
  LeavingPrompt prompt;
  std::vector<std::string> reported;
  ErrorTrapHooks hooks;
  hooks.engine_error = [&db] { return db.LastError(); };
  hooks.report_state = [&db] { return GatherReportState(db); };
  hooks.fs = platform::DefaultFileSystem();  // the report goes to another disk
  hooks.log_path = report;
  hooks.prompt = &prompt;
  hooks.reported = [&](const std::string& line) { reported.push_back(line); };
  SetErrorTrapHooks(hooks);
  ERRORSYS();

  platform::FaultFileSystem fault(TestFs());
  fault.FailAt(refill_start + 4, platform::kErrDiskFull, platform::FaultFileSystem::AfterFailure::KeepFailing);
  int exit_code = 0;
  {
    tables::WorkAreas run_db(&fault);
    framework::ScopedFrameworkFileSystem copies(&fault);
    gui::HeadlessToolkit toolkit;
    toolkit.SetKeepEvents(false);
    updater::UpdateRun run({&run_db, &toolkit, {}});
    try {
      exit_code = run.MAIN(s.root + "\\DBF", "KX");
    } catch (const ProgramExit& x) {
      ProgramEnding ending;
      run_db.CloseAll();
      exit_code = x.code;
    }
  }
  SetErrorHandler(nullptr);
  SetErrorTrapHooks({});

  EXPECT_TRUE(fault.fault_struck());
  EXPECT_NE(fault.struck_operation().find("TempDia.dbf"), std::string::npos) << fault.struck_operation();
  EXPECT_EQ(exit_code, 1);
  // One dialog, answered "&Salir"; the failed closes after it reported too.
  ASSERT_EQ(prompt.shown.size(), 1u);
  EXPECT_NE(prompt.shown[0].find("(Error DOS 112)"), std::string::npos) << prompt.shown[0];
  EXPECT_GE(reported.size(), 2u);
  std::string log;
  ASSERT_TRUE(platform::ReadWholeFile(platform::DefaultFileSystem(), report, &log).ok());
  EXPECT_NE(log.find("(Error DOS 112)"), std::string::npos);

  // The journal tables' backups stay with every record they had.
  for (const char* t : {"TDiaNew", "TempDia"}) {
    SCOPED_TRACE(t);
    bool opened = false;
    TableRows kept = ReadTable(db, HostPath(s.inst.companies[0].folder + "_" + t), &opened);
    ASSERT_TRUE(opened);
    EXPECT_EQ(kept, before.tables.at(HostPath(s.inst.companies[0].folder + t)));
  }

  // A later run on a disk with room completes the update from them.
  ErrorLog later(&db);
  ASSERT_EQ(RunUpdater(s.root, TestFs()), 0);
  ExpectUpdated(db, s.inst, before, "run after the disk was freed");
}

}  // namespace
}  // namespace kx::test
