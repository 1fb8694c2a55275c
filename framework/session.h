// The end of a working session: the question whether to quit, the backup
// reminder, the user marked as no longer working in the user table
// "Usuarios" (start folder, first order by user code; fields LACTIVO and
// NOCOPIAS), and the start of the suite's backup program at the very end.
//
// The question and the reminder are framework message boxes
// (framework/message_box.h): a dialog on Windows, the terminal on Linux.
// The services of other framework modules that the session end calls (the
// online company-information service, the framework printer, the main window,
// starting a program) go through SessionHooks, which tests replace.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace kx::framework {

struct SessionHooks {
  std::function<void()> online_logout;    // ends the online service's session
  std::function<void()> release_printer;  // releases the framework printer, if any
  std::function<void()> end_main_window;  // TERMINAR
  // Starts a program without waiting for it (default: platform::StartProcess).
  std::function<void(const std::string& command_line)> start_program;
};
// Installs `hooks` (empty members: nothing, or the default program start) and
// returns the previous ones.
SessionHooks SetSessionHooks(SessionHooks hooks);

// The texts of the boxes.
inline constexpr const char* kEndQuestion = " ¿ Desea finalizar la ejecución ? ";
inline constexpr const char* kBackupReminder = "Recuerde hacer copias de seguridad de sus datos con regularidad.";
// The command that starts the backup program (its name and one blank).
inline constexpr const char* kBackupProgram = "Salvenk.exe ";

// Make a backup at close: false at start; the reminder sets it.
bool LCOPIAALSALIR(std::optional<bool> x = std::nullopt);
// The user identification asked for the user to be marked inactive at the
// end (false until set), and whether the suite runs on a network (true:
// only the current user's record is marked).
bool LMARCARSALIDA(std::optional<bool> x = std::nullopt);
bool LMODORED(std::optional<bool> x = std::nullopt);

// Asks whether to end the session (when lAsk; without asking the answer is
// yes); when the user confirms and the backup reminder is on (the user's
// NOCOPIAS is false, or "Usuarios" cannot be opened: it is opened shared
// under "_Usuarios" with LNETUSE, 3 seconds of waits, whose messages tell a
// missing or refused table) shows it. The reminder's buttons: "&Copia al
// salir" (backup at close), "&Salir sin copia" (no backup), "&No recordar
// más" (no backup, and NOCOPIAS becomes true). The first two store NOCOPIAS
// false; the user's record is locked with LNETRECLOCK (its wait, and its
// message when the lock stays refused: nothing is stored then). When the answer is yes the online
// service's session ends. Answers whether the session is to end.
bool LTERMINAR(bool lAsk = true);
// Ends the main window.
void TERMINAR();
// Releases the framework printer; then, when a backup at close was asked
// for, starts "Salvenk.exe " without waiting for it.
void CIERRE();
// Marks the current user (CCODUSER) as no longer working. Does nothing and
// answers false unless LMARCARSALIDA(); nested calls do nothing. When
// "Usuarios.Dbf" exists in the start folder it is opened as for the reminder:
// on a network the user's record, when it can be locked (one attempt, no
// message), gets LACTIVO false (answer true);
// in single-user mode every record that can be locked gets LACTIVO false
// (answer false). The table is closed and the previous selection restored.
bool LOGOUT();

}  // namespace kx::framework
