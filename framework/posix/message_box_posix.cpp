// The terminal message box of the Linux build (terminal_alert.h).
#include <poll.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "base/cp1252.h"
#include "framework/terminal_alert.h"

namespace kx::framework {

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trimmed(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

// The button `typed` names, 0 when none.
int ButtonOf(const AlertBox& box, const std::string& typed) {
  const int n = static_cast<int>(box.captions.size());
  // An empty answer, just Enter, picks the first button as the default; with no captions it gives
  // 0.
  if (typed.empty()) return n > 0 ? 1 : 0;
  bool digits = typed.find_first_not_of("0123456789") == std::string::npos;
  if (digits) {
    int k = std::atoi(typed.c_str());
    // A number outside 1 to n gives -1 and Show asks again; e.g. "7" with three captions repeats
    // the prompt.
    return k >= 1 && k <= n ? k : -1;
  }
  std::string t = Lower(typed);
  // A single letter is tried against the accelerators first, so with "&Sí", "&No" typing "n" gives
  // 2.
  if (t.size() == 1) {
    for (int i = 0; i < n; ++i) {
      char a = AcceleratorOf(box.captions[i]);
      if (a && std::tolower(static_cast<unsigned char>(a)) == static_cast<unsigned char>(t[0])) return i + 1;
    }
  }
  // Otherwise the text is a case-insensitive prefix of the shown caption and the first match wins:
  // "rei" picks "&Reintentar".
  for (int i = 0; i < n; ++i) {
    if (Lower(CaptionShown(box.captions[i])).compare(0, t.size(), t) == 0) return i + 1;
  }
  return -1;
}

}  // namespace

int TerminalAlertPresenter::Show(const AlertBox& box) {
  std::FILE* out = out_ ? out_ : stderr;
  std::FILE* in = in_ ? in_ : stdin;
  // With a given input stream interactive_ decides; otherwise only a terminal on standard input
  // counts.
  bool interactive = in_ ? interactive_ : isatty(fileno(stdin)) != 0;
  std::string text;
  for (const std::string& line : AlertMeasureLines(box.text)) text += "  " + line + "\n";
  std::fprintf(out, "\n[%s]\n%s", Cp1252ToUtf8(box.title).c_str(), Cp1252ToUtf8(text).c_str());
  const int n = static_cast<int>(box.captions.size());
  // With no captions the text is only shown and the answer is 0.
  if (n == 0) return 0;
  if (!interactive) {
    // Without a terminal a timed box answers 0, as if its timer had closed it, and any other box
    // answers its first button, echoed.
    int answer = box.seconds > 0 ? 0 : 1;
    if (answer) std::fprintf(out, "-> %s\n", Cp1252ToUtf8(CaptionShown(box.captions[0])).c_str());
    std::fflush(out);
    return answer;
  }
  std::string prompt;
  for (int i = 0; i < n; ++i) {
    if (i) prompt += ", ";
    prompt += "[" + std::to_string(i + 1) + "] " + CaptionShown(box.captions[i]);
  }
  for (;;) {
    std::fprintf(out, "%s: ", Cp1252ToUtf8(prompt).c_str());
    std::fflush(out);
    if (box.seconds > 0) {
      pollfd p{fileno(in), POLLIN, 0};
      // Each prompt waits seconds × 1000 milliseconds for input; a timeout or poll failure closes
      // the box with 0.
      if (poll(&p, 1, box.seconds * 1000) <= 0) {
        std::fprintf(out, "\n");
        return 0;
      }
    }
    char line[256];
    // End of input or a read error answers 0.
    if (!std::fgets(line, sizeof line, in)) return 0;
    // The typed UTF-8 is turned back to Windows-1252 so that it compares with the captions; an
    // answer naming no button prompts again.
    int k = ButtonOf(box, Trimmed(Utf8ToCp1252(line)));
    if (k > 0) return k;
  }
}

AlertPresenter* SystemAlertPresenter() {
  // One presenter for the process, built on the first call.
  static TerminalAlertPresenter presenter;
  return &presenter;
}

}  // namespace kx::framework

namespace kx::framework {

namespace {
class CellMeasurer : public AlertMeasurer {
 public:
  int LineWidth(const std::string& line) const override { return static_cast<int>(line.size()); }
  int WrappedHeight(const std::string& text, int width) const override {
    int lines = 0;
    for (const std::string& l : AlertMeasureLines(text)) {
      int n = static_cast<int>(l.size());
      // A line longer than `width` takes the rounded-up quotient of rows: 25 characters in width
      // 10 give 3. A width of 0 or less counts one row a line.
      lines += n <= width || width <= 0 ? 1 : (n + width - 1) / width;
    }
    return lines;
  }
};
}  // namespace

// A font height and caption height of 1 and an 80 by 25 screen measure the box in terminal
// character cells.
AlertLayout SystemAlertLayout(const AlertBox& box) { return LayOutAlert(box, CellMeasurer(), 1, 1, 80, 25); }

}  // namespace kx::framework
