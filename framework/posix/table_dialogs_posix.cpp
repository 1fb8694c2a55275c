// The shared-table helpers' dialogs on the terminal (standard error).
#include <unistd.h>

#include <cstdio>
#include <string>

#include "base/cp1252.h"
#include "framework/table_dialogs.h"

namespace kx::framework {

namespace {

// Shows `lines`, then asks `prompt`; the first letter typed answers. Without
// a terminal, or at the end of input, `fallback`.
char Ask(const std::vector<std::string>& lines, const char* prompt, const std::string& letters, char fallback) {
  for (const std::string& l : lines) std::fprintf(stderr, "%s\n", Cp1252ToUtf8(l).c_str());
  // The lines are printed even without a terminal, so the question still shows in the output; the
  // fallback is returned at once.
  if (!isatty(fileno(stdin))) return fallback;
  for (;;) {
    std::fprintf(stderr, "%s", Cp1252ToUtf8(prompt).c_str());
    std::fflush(stderr);
    char line[64];
    if (!std::fgets(line, sizeof line, stdin)) return fallback;
    // OR with 0x20 lowercases ASCII letters, so "R" and "r" both give 'r'; an empty line gives
    // '\n' | 0x20, which is '*', and the prompt repeats.
    char c = static_cast<char>(line[0] | 0x20);
    if (letters.find(c) != std::string::npos) return c;
  }
}

class TerminalTableDialogs : public TableDialogs {
 public:
  bool AskGiveUp(const std::vector<std::string>& lines) override {
    std::vector<std::string> shown;
    for (const std::string& l : lines)
      if (!l.empty()) shown.push_back(l);
    // Blank lines are dropped; true means give up, which is also the answer without a terminal.
    return Ask(shown, "[R]eintentar, [A]bandonar: ", "ra", 'a') == 'a';
  }
  bool ConfirmDelete(bool) override {
    std::vector<std::string> shown(std::begin(kDeleteTexts), std::end(kDeleteTexts));
    // Only 's' confirms; without a terminal the answer is 'n' and nothing is deleted.
    return Ask(shown, "[S]í, [N]o: ", "sn", 'n') == 's';
  }
  bool AcceptIntegrityPass() override {
    std::vector<std::string> shown(std::begin(kIntegrityTexts), std::end(kIntegrityTexts));
    // Only 'a' accepts; without a terminal the pass is cancelled.
    return Ask(shown, "[A]ceptar, [C]ancelar: ", "ac", 'c') == 'a';
  }
};

}  // namespace

TableDialogs* SystemTableDialogs() {
  // One dialogs object for the process, built on the first call.
  static TerminalTableDialogs dialogs;
  return &dialogs;
}

// On the terminal both of these do nothing.
void PumpPendingMessages() {}

void ShowWaitCursor(bool) {}

}  // namespace kx::framework
