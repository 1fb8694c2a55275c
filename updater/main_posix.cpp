// Entry of the Linux updater: the update run with a terminal front end.
//   updater PATH [PRODUCT]
// PATH less its last four characters is the installation root; PRODUCT is
// accepted and changes nothing. Drive letters in the link settings map to
// folders through UPDATER_DRIVE_X variables.
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/cp1252.h"
#include "base/phase_times.h"
#include "errors/record/error_record.h"
#include "errors/error_trap.h"
#include "gui/headless.h"
#include "platform/system.h"
#include "updater/hooks.h"
#include "tables/workareas.h"
#include "updater/terminal.h"
#include "updater/update_run.h"

namespace {

// A message of the program (Windows-1252) on standard error, as UTF-8.
void Say(const std::string& cp1252) { std::fprintf(stderr, "%s\n", kx::Cp1252ToUtf8(cp1252).c_str()); }

}  // namespace

int main(int argc, char** argv) {
  using namespace kx;
  StartPhaseTimesFromEnvironment();  // KX_PHASE_TIMES=1: seconds of each phase on stderr at exit
  if (argc < 2 || argv[1][0] == '\0') {
    Say("uso: updater RUTA [PRODUCTO]\n"
        "  RUTA menos sus cuatro últimos caracteres es la raíz de la instalación");
    return 1;
  }
  std::string path = Utf8ToCp1252(argv[1]);
  std::string product = argc > 2 ? Utf8ToCp1252(argv[2]) : std::string();
  if (path.size() <= 4) {
    Say("updater: la ruta \"" + path + "\" es demasiado corta para dar la raíz de la instalación");
    return 1;
  }
  // The start-up moves the current directory to the program's folder, so a
  // relative path is taken from here first. A path on a drive letter
  // ("C:\KX\...") is absolute: the platform maps its drive.
  const bool drive = path.size() > 1 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
  if (drive) {
    const std::string letter(1, static_cast<char>(std::toupper(static_cast<unsigned char>(path[0]))));
    const char* mapped = std::getenv(("UPDATER_DRIVE_" + letter).c_str());
    if (!mapped || !*mapped) {
      Say("updater: la unidad " + letter + ": no tiene carpeta; defina UPDATER_DRIVE_" + letter +
          " con la carpeta que hace de " + letter + ":");
      return 1;
    }
  }
  if (path[0] != '/' && path[0] != '\\' && !drive) {
    std::string cwd = platform::CurrentFolder();
    path = cwd + (cwd.back() == '/' ? "" : "/") + path;
  }

  updater::TerminalView view(stdout, isatty(STDOUT_FILENO) != 0);
  updater::InstallHostHooks();
  // The error handler with the terminal's prompt; "[R]eintentar" is honoured
  // while the run's dialog is open. The problems the run reports (a backup
  // kept, a company skipped) are listed at the end instead of stopping the
  // run at a prompt: the terminal shows them all together. Every error that
  // reaches the report is written to Error.log, as on Windows, and the
  // failures besides the run's own problems join the final list.
  struct RunPrompt : ErrorPrompt {
    bool list_at_end = false;
    DialogChoice Ask(const std::string& text, const std::vector<std::string>& calls, bool retry) override {
      if (list_at_end) return DialogChoice::Default;
      return DefaultErrorPrompt()->Ask(text, calls, retry);
    }
  } prompt;
  std::vector<std::string> failures;
  ErrorTrapHooks hooks;
  hooks.event_loop_running = updater::ProgressDialogRuns;
  hooks.prompt = &prompt;
  bool report_written = false;
  hooks.reported = [&](const std::string& line) {
    report_written = true;
    if (!prompt.list_at_end) failures.push_back(line);
  };
  SetErrorTrapHooks(std::move(hooks));
  SetErrorHandler([&prompt](ErrorRecord& e) -> ErrorAnswer {
    prompt.list_at_end = e.sub_system && *e.sub_system == updater::kRunSubSystem;
    return ERRORDIALOG(e);
  });

  gui::HeadlessToolkit toolkit;
  view.Attach(&toolkit);
  updater::UpdateRun run({&tables::Engine(), &toolkit, {}});
  run.SetCompanyHook([&](const updater::CompanyResult& c) { view.CompanyDone(c); });
  // Where Error.log goes: the current folder once the start-up has moved it.
  auto report_path = [&] {
    if (!report_written) return std::string();
    std::string folder = platform::CurrentFolder();
    return folder + (folder.empty() || folder.back() == '/' ? "" : "/") + "Error.log";
  };
  int rc = 1;
  try {
    rc = run.MAIN(path, product);
  } catch (const ProgramExit& exit) {
    {
      // A failure of a close on the way out is written to Error.log and
      // listed; it cannot end the program again.
      ProgramEnding ending;
      tables::Engine().CloseAll();
    }
    view.Summary(run.summary(), failures, /*interrupted=*/true, report_path());
    return exit.code != 0 ? exit.code : 1;
  }
  if (rc != 0) {
    for (const auto& p : run.summary().problems) std::fprintf(stderr, "updater: %s\n", Cp1252ToUtf8(p).c_str());
    return rc;
  }
  // Anything the run could not do makes the exit code 1, for the scripts and
  // schedulers that start it.
  size_t listed = view.Summary(run.summary(), failures, /*interrupted=*/false, report_path());
  return listed ? 1 : 0;
}
