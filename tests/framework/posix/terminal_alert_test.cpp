/*
 * Drives TerminalAlertPresenter from temporary files instead of a console. Input writes the typed
 * text to a tmpfile and rewinds it, so the presenter reads from its start; the answers go to a
 * second tmpfile. With the third constructor argument true, typed answers are read; with false,
 * nothing is read and a default answer is given.
 */
#include "framework/terminal_alert.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace kx::framework {
namespace {

std::FILE* Input(const std::string& typed) {
  std::FILE* f = std::tmpfile();
  std::fputs(typed.c_str(), f);
  std::rewind(f);
  return f;
}

AlertBox YesNo() {
  AlertBox b;
  b.title = "Información";
  b.text = "¿Seguir?";
  b.captions = {"&Sí", "&No"};
  b.style = 2;
  return b;
}

TEST(TerminalAlert, TypedAnswers) {
  struct Case {
    const char* typed;
    int answer;
  } cases[] = {
      {"2\n", 2},       {"n\n", 2},         {"S\n", 1},  {"no\n", 2}, {"\n", 1},
      {"7\nx\n1\n", 1},  // out of range and unknown answers ask again
      {"", 0},           // end of input
  };
  for (const Case& c : cases) {
    std::FILE* in = Input(c.typed);
    std::FILE* out = std::tmpfile();
    TerminalAlertPresenter p(in, out, true);
    EXPECT_EQ(p.Show(YesNo()), c.answer) << c.typed;
    std::fclose(in);
    std::fclose(out);
  }
}

TEST(TerminalAlert, WithoutATerminalTheDefaultAnswer) {
  std::FILE* in = Input("2\n");
  std::FILE* out = std::tmpfile();
  TerminalAlertPresenter p(in, out, false);
  EXPECT_EQ(p.Show(YesNo()), 1);  // the focused first button
  AlertBox timed = YesNo();
  timed.captions = {"&Aceptar"};
  timed.seconds = 3;
  EXPECT_EQ(p.Show(timed), 0);  // it closes by itself
  AlertBox none = YesNo();
  none.captions.clear();
  EXPECT_EQ(p.Show(none), 0);
  // The title and every line went out (as UTF-8).
  std::rewind(out);
  char buf[512] = {};
  size_t n = std::fread(buf, 1, sizeof buf - 1, out);
  std::string shown(buf, n);
  EXPECT_NE(shown.find("Informaci\xC3\xB3n"), std::string::npos);
  EXPECT_NE(shown.find("Seguir"), std::string::npos);
  std::fclose(in);
  std::fclose(out);
}

}  // namespace
}  // namespace kx::framework
