// Routines for tables shared with the suite's other programs: opening a table
// shared with waits and plain-language messages, appending and locking
// records with waits, asking whether to go on waiting for a lock, confirming a
// deletion, building an index from a key text, and a header integrity pass
// over a folder's tables.
//
// Every routine works on the process's work areas (tables::Engine()) and
// shows its messages through the framework's message box (message_box.h) and
// its dialogs through the installed TableDialogs (table_dialogs.h).
//
// Waits: a wait budget is a number of seconds, possibly fractional; 0 means no
// time limit. A wait with no limit never goes on for ever without a way out:
// while it waits it asks the question of LGOQUESTION every
// kNoLimitQuestionSeconds, and the user may give up there.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/value.h"

namespace kx::framework {

// The touch-screen mode: get/set, false until set.
bool LISTACTIL(std::optional<bool> on = std::nullopt);

// Returns after `seconds` (it sleeps; the user interface processes nothing
// meanwhile).
void SEGUNDOS(double seconds);

// The waits of this module go through this function (default: SEGUNDOS), so
// that a test can count them and let time pass at once. Null restores it.
using WaitFunction = std::function<void(double seconds)>;
WaitFunction SetWaitFunction(WaitFunction wait);

// How long a wait without time limit goes before it asks whether to give up.
constexpr double kNoLimitQuestionSeconds = 10.0;

}  // namespace kx::framework
