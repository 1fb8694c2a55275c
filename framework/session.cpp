#include "framework/session.h"

#include <memory>

#include "base/cp1252.h"
#include "base/module_variables.h"
#include "base/setting.h"
#include "base/value.h"
#include "errors/record/error_record.h"
#include "framework/message_box.h"
#include "framework/shared_tables.h"
#include "framework/startup.h"
#include "framework/views.h"
#include "platform/process.h"
#include "tables/workareas.h"

namespace kx::framework {

namespace {

struct State {
  SessionHooks hooks;
  Setting<bool> backup_at_close{false};
  Setting<bool> mark_at_end{false};
  Setting<bool> network{true};
  bool in_logout = false;
};

KX_MODULE_VARIABLES(5);  // the members of State

State& S() {
  static State state;
  return state;
}

constexpr const char* kUsersAlias = "_Usuarios";

// "Usuarios" opened shared under "_Usuarios" through LNETUSE (3 seconds of
// waits; its messages when the table cannot be had); closed again, with the
// previous selection, when it goes. `only_when_present`: a missing table is
// not tried at all (and so not reported).
class UsersTable {
 public:
  explicit UsersTable(bool only_when_present = false)
      : w_(tables::Engine()), previous_(w_.SelectedAlias()), previous_slot_(w_.SelectedSlot()) {
    if (w_.IsOpen(kUsersAlias)) return;  // someone else's: not ours to use or close
    if (only_when_present && !w_.file_system()->Exists(Path() + ".Dbf")) return;
    open_ = LNETUSE(Path(), false, 3, kUsersAlias);
    if (!open_ && w_.IsOpen(kUsersAlias)) w_.Close(kUsersAlias);
  }
  ~UsersTable() {
    if (open_) w_.Close(kUsersAlias);
    if (!previous_.empty() && w_.IsOpen(previous_)) {
      w_.Select(previous_);
    } else {
      w_.SelectSlot(previous_slot_);
    }
  }
  static std::string Path() { return CPATHSTART() + "Usuarios"; }
  bool open() const { return open_; }
  // Positions on the current user's record; false when there is none.
  bool FindUser() {
    if (!open_) return false;
    w_.Select(kUsersAlias);
    if (w_.Order() > 0) return w_.Seek(Value::Text(CCODUSER())) && !w_.Eof();
    std::string want = Upper(Trim(CCODUSER()));
    for (w_.GoTop(); !w_.Eof(); w_.Skip(1))
      if (Upper(Trim(w_.GetField("CCODIGO").text())) == want) return true;
    return false;
  }
  // Stores `value` into `field` of the current record under its lock:
  // waited for with LNETRECLOCK (which tells the user when it gives up) when
  // `wait`, else one attempt and no message.
  bool Store(const char* field, bool value, bool wait) {
    w_.Select(kUsersAlias);
    uint32_t recno = w_.RecNo();
    if (!(wait ? LNETRECLOCK() : w_.LockRecord(recno))) return false;
    w_.PutField(field, Value::Logical(value));
    w_.Commit();
    w_.UnlockRecord(recno);
    return true;
  }
  tables::WorkAreas& w() { return w_; }

 private:
  tables::WorkAreas& w_;
  std::string previous_;
  int previous_slot_;
  bool open_ = false;
};

void Call(const std::function<void()>& f) {
  if (f) f();
}

void BackupReminder() {
  UsersTable users;
  bool found = users.FindUser();
  bool no_copies = found && users.w().GetField("NOCOPIAS").IsLogical() && users.w().GetField("NOCOPIAS").logical();
  if (no_copies) return;  // the reminder is off
  ValueList buttons = {Value::Text("&Copia al salir"), Value::Text("&Salir sin copia"),
                       Value::Text("&No recordar más")};
  int answer = ALERT(kBackupReminder, Value::List(buttons), "Copias de seguridad", 4);
  if (answer < 1 || answer > 3) return;  // closed otherwise: nothing changes
  S().backup_at_close.set(answer == 1);
  if (found) users.Store("NOCOPIAS", answer == 3, true);  // a refused lock is told by LNETRECLOCK
}

}  // namespace

SessionHooks SetSessionHooks(SessionHooks hooks) {
  SessionHooks previous = std::move(S().hooks);
  S().hooks = std::move(hooks);
  return previous;
}

bool LCOPIAALSALIR(std::optional<bool> x) { return S().backup_at_close(x); }
bool LMARCARSALIDA(std::optional<bool> x) { return S().mark_at_end(x); }
bool LMODORED(std::optional<bool> x) { return S().network(x); }

bool LTERMINAR(bool lAsk) {
  bool end = true;
  if (lAsk) {
    ValueList buttons = {Value::Text("&Sí"), Value::Text("&No")};
    end = ALERT(kEndQuestion, Value::List(buttons), "Finalizar", 2) == 1;
    if (end) BackupReminder();
  }
  if (end) Call(S().hooks.online_logout);
  return end;
}

void TERMINAR() { Call(S().hooks.end_main_window); }

void CIERRE() {
  Call(S().hooks.release_printer);
  if (!S().backup_at_close.get()) return;
  if (S().hooks.start_program) {
    S().hooks.start_program(kBackupProgram);
    return;
  }
  std::unique_ptr<platform::Process> process;
  platform::StartProcess(kBackupProgram, {}, &process);  // not waited for; a failure is not reported
}

bool LOGOUT() {
  State& s = S();
  if (!s.mark_at_end.get() || s.in_logout) return false;
  s.in_logout = true;
  bool result = false;
  {
    UsersTable users(true);
    if (users.open()) {
      tables::WorkAreas& w = users.w();
      if (s.network.get()) {
        if (users.FindUser()) result = users.Store("LACTIVO", false, false);
      } else {
        w.Select(kUsersAlias);
        for (w.GoTop(); !w.Eof(); w.Skip(1)) users.Store("LACTIVO", false, false);
      }
    }
  }
  s.in_logout = false;
  return result;
}

}  // namespace kx::framework
