// The message box of the Linux build: the title, the text and the numbered
// buttons on the terminal, then a prompt. Without a terminal on standard input
// it takes the box's default answer: the first button, the one that has the
// keyboard focus when the box opens (0 for a box that closes by itself, and
// for a box without buttons).
#pragma once

#include <cstdio>

#include "framework/message_box.h"

namespace kx::framework {

class TerminalAlertPresenter : public AlertPresenter {
 public:
  TerminalAlertPresenter() = default;
  // For tests: fixed streams, and whether `in` counts as a terminal.
  TerminalAlertPresenter(std::FILE* in, std::FILE* out, bool interactive)
      : in_(in), out_(out), interactive_(interactive) {}

  // The answer typed: a button's number, its accelerator letter or the start
  // of its caption (any case); an empty line presses the first button. A box
  // with a number of seconds answers 0 when nothing was typed in time; end of
  // input answers 0.
  int Show(const AlertBox& box) override;

 private:
  std::FILE* in_ = nullptr;
  std::FILE* out_ = nullptr;
  bool interactive_ = false;
};

}  // namespace kx::framework
