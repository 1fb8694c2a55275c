// The text of one line of the log window.
#pragma once

#include <string>

namespace kx::paneltool {

// The caption of a log line: "[" + date + " " + time + "] -> " + the message
// as given (not trimmed); the time is left out when it is empty (exactly
// midnight shows the date alone). A message of blanks only is a blank line:
// the caption is empty.
std::string TextoLineaLog(const std::string& mensaje, const std::string& fecha, const std::string& hora);

// True when a message is a blank line (nothing but blanks): no text, no image.
bool EsLineaEnBlanco(const std::string& mensaje);

}  // namespace kx::paneltool
