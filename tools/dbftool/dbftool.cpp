// dbftool: a table inspector for technicians. Tables are named by path
// without extension, as in the engine. Output is UTF-8.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/cp1252.h"
#include "base/phase_times.h"
#include "platform/code_page.h"
#include "errors/record/error_record.h"
#include "tables/area.h"
#include "tables/check.h"
#include "tables/listing.h"
#include "tables/workareas.h"

namespace {

using namespace kx;
using namespace kx::tables;

// Printed to stdout with exit 0 when help is asked for, and to stderr with exit 2 when no
// arguments are given.
const char* kHelp =
    "usage: dbftool COMMAND ARGS...\n"
    "Tables are named by path without extension (.dbf, .fpt and .cdx are added).\n"
    "\n"
    "  records [--codepage N] TABLE\n"
    "                         every record in natural order, deleted ones included:\n"
    "                         #recno<TAB>deleted<TAB>field names, then one line per record:\n"
    "                         record number, * when deleted, each value; text in the code\n"
    "                         page the table's header names (Windows-1252 when it names\n"
    "                         none), or in Windows code page N\n"
    "  tags TABLE             one line per tag: name, key expression, FOR expression,\n"
    "                         flags (U unique, D descending), number of keys\n"
    "  order TABLE TAG        the record numbers of the tag's keys in walk order\n"
    "                         (a descending tag from its highest key), deleted included\n"
    "  check TABLE            verifies every tag against the records; exits 1 at the\n"
    "                         first fault, with a message\n"
    "  refill TARGET SOURCE   removes every record of TARGET and appends every visible\n"
    "                         record of SOURCE, fields matched by name\n"
    "\n"
    "Values in `records`:\n"
    "  C, V   text without trailing blanks     N, F  the stored digits, trimmed\n"
    "  D      YYYYMMDD, empty when empty       L     T, F or ? (blank)\n"
    "  M      the memo text                    I     decimal integer\n"
    "  B      the double, shortest exact form  Y     currency with four decimals\n"
    "  T      YYYYMMDDhhmmss, empty when empty\n"
    "  G, Q, W and binary C or M: # and the bytes in hex; a null: .NULL.\n"
    "  Backslash, tab, CR and LF inside values are written as \\\\, \\t, \\r, \\n.\n"
    "\n"
    "Exit codes: 0 done, 1 check found a fault, 2 bad arguments or a table error.\n";

// Set by the engine's error handler installed in main, after it has already printed the error;
// commands read it to avoid a second message and to turn a run that otherwise finished into exit
// 2.
bool g_failed = false;

// fwrite writes the bytes as they are, so a '%' or any other byte in table data passes through
// unformatted.
void Print(const std::string& utf8) { std::fwrite(utf8.data(), 1, utf8.size(), stdout); }

// Every read-only command opens its table in the work area named "T"; when the engine's handler
// has already reported why the open failed, the generic message is skipped.
bool OpenRead(WorkAreas& w, const std::string& path) {
  if (w.Open(path, "T", OpenMode::Shared, true)) return true;
  if (!g_failed) std::fprintf(stderr, "dbftool: cannot open %s\n", Cp1252ToUtf8(path).c_str());
  return false;
}

// The code page is chosen in order: the --codepage value, then the one the header names, then
// 1252; for example, a header naming none and no option gives 1252.
int Records(const std::string& path, int code_page) {
  WorkAreas w;
  if (!OpenRead(w, path)) return 2;
  Area* a = w.Current();
  if (code_page == 0) code_page = WindowsCodePage(a->dbf->code_page());
  if (code_page == 0) code_page = 1252;
  std::string probe;
  // Converting an empty string first checks that the system knows the code page before any output
  // is written, so an unknown page prints nothing and exits 2.
  if (!platform::CodePageToUtf8(code_page, "", &probe)) {
    std::fprintf(stderr, "dbftool: code page %d is not known to this system\n", code_page);
    return 2;
  }
  // Field names and values in the table's own code page.
  auto print = [&](const std::string& line) {
    std::string utf8;
    // The result is not checked here because the probe above already accepted this code page.
    platform::CodePageToUtf8(code_page, line + "\n", &utf8);
    Print(utf8);
  };
  print(ListingHeader(*a));
  uint32_t count = w.RecCount();
  // Records are visited by number from 1 to the count, so the order is natural and deleted records
  // are included.
  for (uint32_t n = 1; n <= count; ++n) {
    if (!w.GoTo(n)) return 2;
    Fault f;
    std::string line = ListingLine(*a, &f);
    // Lines already printed stay on stdout; the fault stops the listing with exit 2.
    if (!f.ok()) {
      std::fprintf(stderr, "dbftool: %s: %s\n", Cp1252ToUtf8(f.file).c_str(), Cp1252ToUtf8(f.what).c_str());
      return 2;
    }
    print(line);
  }
  // The handler may have reported an error during GoTo or ListingLine without either returning
  // failure, so g_failed decides the exit code.
  return g_failed ? 2 : 0;
}

int Tags(const std::string& path) {
  WorkAreas w;
  if (!OpenRead(w, path)) return 2;
  Area* a = w.Current();
  // A table without an index file prints no lines and succeeds.
  if (!a->cdx) return 0;
  for (int t = 0; t < a->cdx->TagCount(); ++t) {
    const cdx::TagInfo& tag = a->cdx->Tag(t);
    std::vector<cdx::CdxFile::Entry> entries;
    // A tag that cannot be walked shows "?" instead of a key count and is not read.
    std::string count = "?";
    if (tag.walkable) {
      platform::Status s = a->cdx->ReadAll(t, &entries);
      if (!s.ok()) {
        std::fprintf(stderr, "dbftool: %s\n", Cp1252ToUtf8(s.message()).c_str());
        return 2;
      }
      count = std::to_string(entries.size());
    }
    // A candidate tag is flagged U like a unique one; for example, a descending unique tag shows
    // "UD".
    std::string flags = std::string(tag.unique || tag.candidate ? "U" : "") + (tag.descending ? "D" : "");
    std::string line = tag.name + "\t" + tag.key_expr + "\t" + tag.for_expr + "\t" + flags + "\t" + count;
    if (!tag.unmaintained.empty()) line += "\tread only: " + tag.unmaintained;
    Print(Cp1252ToUtf8(line) + "\n");
  }
  return 0;
}

int Order(const std::string& path, const std::string& tag_name) {
  WorkAreas w;
  if (!OpenRead(w, path)) return 2;
  Area* a = w.Current();
  int t = a->cdx ? a->cdx->FindTag(Utf8ToCp1252(tag_name)) : -1;
  if (t < 0) {
    std::fprintf(stderr, "dbftool: %s has no tag %s\n", Cp1252ToUtf8(path).c_str(), tag_name.c_str());
    return 2;
  }
  std::vector<cdx::CdxFile::Entry> entries;
  platform::Status s = a->cdx->ReadAll(t, &entries);
  if (!s.ok()) {
    std::fprintf(stderr, "dbftool: %s\n", Cp1252ToUtf8(s.message()).c_str());
    return 2;
  }
  std::string out;
  for (const auto& e : entries) out += std::to_string(e.recno) + "\n";
  Print(out);
  return 0;
}

// Any notes are printed before the summary line, and only when the check found no fault; a fault
// gives exit 1, not 2.
int Check(const std::string& path) {
  WorkAreas w;
  if (!OpenRead(w, path)) return 2;
  std::vector<std::string> notes;
  Fault f = CheckIndex(*w.Current(), &notes);
  if (!f.ok()) {
    std::fprintf(stderr, "dbftool: %s: %s\n", Cp1252ToUtf8(f.file).c_str(), Cp1252ToUtf8(f.what).c_str());
    return 1;
  }
  for (const std::string& n : notes) std::printf("%s: note: %s\n", Cp1252ToUtf8(path).c_str(), Cp1252ToUtf8(n).c_str());
  std::printf("%s: %d tags, %u records: OK\n", Cp1252ToUtf8(path).c_str(), w.OrderCount(), w.RecCount());
  return 0;
}

// TARGET is opened in a normal work area, not through OpenRead, because it is written to.
int Refill(const std::string& target, const std::string& source) {
  WorkAreas w;
  if (!w.Open(target, "TARGET")) {
    std::fprintf(stderr, "dbftool: cannot open %s\n", Cp1252ToUtf8(target).c_str());
    return 2;
  }
  // Zap runs before the source is opened, so a SOURCE that fails to open leaves TARGET with no
  // records.
  if (!w.Zap()) return 2;
  if (!w.AppendFrom(source)) {
    if (!g_failed) std::fprintf(stderr, "dbftool: cannot open %s\n", Cp1252ToUtf8(source).c_str());
    return 2;
  }
  uint32_t n = w.RecCount();
  // Closing happens before g_failed is read, so an error reported while closing also gives exit 2.
  w.CloseAll();
  if (g_failed) return 2;
  std::printf("%u records\n", n);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  kx::StartPhaseTimesFromEnvironment();  // KX_PHASE_TIMES=1: seconds of each phase on stderr at exit
  std::vector<std::string> args;
  // Arguments are converted from UTF-8 to Windows-1252 once here; the command functions convert
  // back to UTF-8 when they print.
  for (int i = 1; i < argc; ++i) args.push_back(kx::Utf8ToCp1252(argv[i]));
  // Every error of the engine is reported here, and the operation gives up.
  kx::SetErrorHandler([](kx::ErrorRecord& e) {
    std::fprintf(stderr, "dbftool: %s\n", kx::Cp1252ToUtf8(kx::DescriptionLine(e)).c_str());
    g_failed = true;
    // Answering Default tells the engine to give up on the failed operation rather than retry.
    return kx::ErrorAnswer{kx::ErrorAction::Default, kx::Value()};
  });
  try {
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
      std::fputs(kHelp, args.empty() ? stderr : stdout);
      return args.empty() ? 2 : 0;
    }
    const std::string& cmd = args[0];
    // Each command needs its exact argument count; any other count falls through to the
    // unknown-command message.
    if (cmd == "records" && args.size() == 2) return Records(args[1], 0);
    if (cmd == "records" && args.size() == 4 && args[1] == "--codepage") {
      // atoi gives 0 for text that is not a number, so such a value is rejected together with zero
      // and negative numbers.
      int cp = std::atoi(args[2].c_str());
      if (cp <= 0) {
        std::fprintf(stderr, "dbftool: --codepage wants a Windows code page number, such as 1251\n");
        return 2;
      }
      return Records(args[3], cp);
    }
    if (cmd == "tags" && args.size() == 2) return Tags(args[1]);
    if (cmd == "order" && args.size() == 3) return Order(args[1], args[2]);
    if (cmd == "check" && args.size() == 2) return Check(args[1]);
    if (cmd == "refill" && args.size() == 3) return Refill(args[1], args[2]);
    std::fprintf(stderr, "dbftool: unknown command or wrong arguments (dbftool --help)\n");
    return 2;
  } catch (const kx::ProgramExit& e) {
    return e.code;
  }
}
