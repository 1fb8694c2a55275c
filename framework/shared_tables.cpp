/*
 * Opens, locks and appends to tables shared with other programs, retrying through one wait
 * function (SEGUNDOS unless a test installs another) and showing plain-language messages when a
 * try fails. Waits without a time limit share NoLimitQuestion, which asks LGOQUESTION after every
 * ten seconds of waiting. LDELRECORD and BuildOrder read field values from the selected work area
 * through CurrentRecord so that cdx expressions can be evaluated on them. BuildOrder reads every
 * key first, closes the table to get its index file alone, writes the tag and reopens the table as
 * it was. REWRITETABLEINFO and DELDBFMDX change header bytes of table files directly.
 */
#include "framework/shared_tables.h"

#include <chrono>
#include <memory>
#include <thread>

#include "base/cp1252.h"
#include "errors/record/error_record.h"
#include "framework/host_hooks.h"
#include "framework/message_box.h"
#include "framework/startup.h"
#include "framework/table_dialogs.h"
#include "platform/file_system.h"
#include "platform/system.h"
#include "tables/cdx/cdx.h"
#include "tables/cdx/expr.h"
#include "tables/workareas.h"

namespace kx::framework {

namespace {

// Read and set only through LISTACTIL; LDELRECORD reads it to choose the touch-screen form of its
// confirmation.
bool touch_mode = false;

// A function-local static, so it is empty until SetWaitFunction installs one; an empty function
// makes WaitFor fall back to SEGUNDOS.
WaitFunction& Wait() {
  static WaitFunction wait;
  return wait;
}

// Every retry loop in this file waits here, so a test's wait function sees each pause and its
// length.
void WaitFor(double seconds) {
  if (Wait()) {
    Wait()(seconds);
  } else {
    SEGUNDOS(seconds);
  }
}

tables::WorkAreas& E() { return tables::Engine(); }
platform::FileSystem* Fs() { return E().file_system(); }

// A wait without time limit asks, every kNoLimitQuestionSeconds of waiting,
// whether the user gives up.
class NoLimitQuestion {
 public:
  NoLimitQuestion(bool no_limit, std::vector<std::string> lines) : no_limit_(no_limit), lines_(std::move(lines)) {}
  // Counts a wait; true when the user gave up.
  bool Waited(double seconds) {
    // A wait with a time limit never asks; its loop ends when the budget runs out.
    if (!no_limit_) return false;
    waited_ += seconds;
    // The small tolerance keeps rounding in the running sum from delaying the question: twenty
    // waits of 0.5 s add up to 10 s and ask on the twentieth.
    if (waited_ + 1e-9 < kNoLimitQuestionSeconds) return false;
    // The count starts again, so a user who goes on waiting is asked again after another ten
    // seconds.
    waited_ = 0;
    return LGOQUESTION(lines_);
  }

 private:
  bool no_limit_;
  std::vector<std::string> lines_;
  double waited_ = 0;
};

constexpr const char* kFileLocked = "El fichero que se intenta procesar está bloqueado";
constexpr const char* kRecordLocked = "El registro que se intenta procesar está bloqueado";

std::string LowerText(std::string s) {
  for (char& c : s) {
    unsigned char u = static_cast<unsigned char>(c);
    // Lowers A to Z and the upper-case letters of the single-byte range 0xC0 to 0xDE, skipping
    // 0xD7, by adding 0x20; other bytes stay as they are.
    if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7)) c = static_cast<char>(u + 0x20);
  }
  return s;
}

// Both separators count, so "C:\DATOS/EMPRESA" splits after the slash.
size_t LastSeparator(const std::string& path) { return path.find_last_of("\\/"); }

// The field values of the current record, for evaluating a scope's key.
class CurrentRecord : public cdx::RecordContext {
 public:
  // The field list is copied once, when the object is made; a table whose structure changes
  // afterwards needs a new CurrentRecord.
  CurrentRecord() {
    for (const tables::FieldInfo& f : E().Fields()) {
      cdx::FieldInfo c;
      c.name = f.name;
      c.type = f.type;
      c.width = f.length;
      c.decimals = f.decimals;
      c.nullable = f.nullable;
      fields_.push_back(c);
    }
  }
  int FieldCount() const override { return static_cast<int>(fields_.size()); }
  // The asked name is trimmed and upper-cased before the comparison, so " nombre " finds NOMBRE
  // when the engine stores field names in upper case.
  int FieldIndex(std::string_view name) const override {
    std::string n = Upper(Trim(name));
    for (size_t i = 0; i < fields_.size(); ++i)
      if (fields_[i].name == n) return static_cast<int>(i);
    return -1;
  }
  const cdx::FieldInfo& Field(int i) const override { return fields_[static_cast<size_t>(i)]; }
  // Values are read live from the selected work area at call time; engine fields are counted from
  // 1, hence i + 1.
  Value FieldValue(int i) const override { return E().GetField(i + 1); }
  uint32_t RecNo() const override { return E().RecNo(); }
  bool Deleted() const override { return E().Deleted(); }

 private:
  std::vector<cdx::FieldInfo> fields_;
};

// The scope key of the current record; no value when it cannot be evaluated.
Value ScopeKeyOf(const cdx::Expr* key) {
  if (!key) return Value();
  CurrentRecord rec;
  Value v;
  // A nil Value is neither text, number nor date, so CompareKey finds it equal to any bound and a
  // failed evaluation never counts as outside the scope.
  if (!key->Eval(rec, &v).ok()) return Value();
  return v;
}

// a > b and a < b for the key types (text compared over b's length, as a
// scope bound is).
int CompareKey(const Value& a, const Value& b) {
  if (a.IsText() && b.IsText()) {
    // Only the first characters of `a`, as many as `b` has, are compared: "GARCIA LOPEZ" against
    // the bound "GARCIA" gives 0.
    std::string x = a.text().substr(0, b.text().size());
    return x < b.text() ? -1 : (x > b.text() ? 1 : 0);
  }
  if (a.IsNumber() && b.IsNumber()) return a.number() < b.number() ? -1 : (a.number() > b.number() ? 1 : 0);
  if (a.IsDate() && b.IsDate()) {
    return a.date() < b.date() ? -1 : (b.date() < a.date() ? 1 : 0);
  }
  // Values of different or other types compare as equal.
  return 0;
}

uint32_t Le32(const unsigned char* p) {
  // Little-endian, as the table header stores its record count.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

bool LISTACTIL(std::optional<bool> on) {
  if (on) touch_mode = *on;
  return touch_mode;
}

void SEGUNDOS(double seconds) {
  // Zero or negative seconds return at once without sleeping.
  if (seconds <= 0) return;
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

WaitFunction SetWaitFunction(WaitFunction wait) {
  WaitFunction previous = std::move(Wait());
  Wait() = std::move(wait);
  return previous;
}

std::string IndexExtension() {
  Value v = AskHost("INDEXEXT");
  // An empty or non-text answer falls back to ".CDX".
  if (v.IsText() && !v.text().empty()) return v.text();
  return ".CDX";
}

std::string NetUseBareName(const std::string& path) {
  size_t sep = LastSeparator(path);
  std::string name = sep == std::string::npos ? path : path.substr(sep + 1);
  size_t dot = name.find_last_of('.');
  // A dot at position 0 is kept, so a name such as ".dbf" is not emptied; "c:\datos\EMPRESA.DBF"
  // gives "EMPRESA", then "Empresa".
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  if (name.empty()) return name;
  return Upper(name.substr(0, 1)) + LowerText(name.substr(1));
}

std::string NetUseFolder(const std::string& path) {
  size_t sep = LastSeparator(path);
  if (sep != std::string::npos) return Upper(path.substr(0, sep + 1));
  std::string current = platform::CurrentFolder();
  // With no separator the current drive is named: a current folder "d:\work" gives "D:\"; without
  // a drive letter just "\".
  if (current.size() >= 2 && current[1] == ':') return Upper(current.substr(0, 2)) + "\\";
  return "\\";
}

bool LNETUSE(const std::string& path, bool exclusive, double budget, const std::string& alias, bool, bool,
             bool new_slot, int order) {
  int tries = 0;
  // A budget of 0 means no time limit, yet the counter below still stops the loop after 10 unnamed
  // failures.
  const bool no_limit = budget == 0;
  const std::string bare = NetUseBareName(path);
  const std::string folder = NetUseFolder(path);
  while ((no_limit || budget > 0) && tries < 10) {
    // Without `new_slot` the current table is closed first, so the new one takes its work area.
    if (!new_slot && !E().SelectedAlias().empty()) E().Close();
    bool opened = E().Open(path, alias, exclusive ? tables::OpenMode::Exclusive : tables::OpenMode::Shared);
    // NetErr() is checked even after a successful Open, so a table the engine opened but reports
    // as refused counts as a failure and goes to the error code.
    if (opened && !NetErr()) {
      size_t sep = LastSeparator(path);
      // Folder plus bare name plus extension is simply `path` followed by IndexExtension(); the
      // order is set only when that file exists.
      std::string index = (sep == std::string::npos ? std::string() : path.substr(0, sep + 1)) +
                          (sep == std::string::npos ? path : path.substr(sep + 1)) + IndexExtension();
      if (Fs()->Exists(index)) E().SetOrder(order);
      return true;
    }
    Value code = NERRORCODE();
    int c = code.IsNumber() ? static_cast<int>(code.number()) : 0;
    const std::string crlf = "\n\r";
    switch (c) {
      case 2:
        MSGSTOP(Value::Text("No se ha encontrado el fichero que se intentaba abrir :" + bare + ".dbf." + crlf +
                            "Compruebe que este fichero exista en el directorio :" + crlf + folder),
                "Atención");
        break;
      case 3:
        MSGSTOP(Value::Text("El directorio :" + folder + " no existe o no es accesible." + crlf +
                            "Compruebe los directorios de la aplicación"),
                "Atención");
        break;
      case 4:
        MSGSTOP(Value::Text("Ha superado el máximo número de ficheros abiertos." + crlf +
                            "Debe cerrar algún proceso activo" + crlf +
                            " o reconfigurar el parámetro FILES del CONFIG.SYS"),
                "Atención");
        break;
      case 5:
      case 32:
        MSGALERT(Value::Text("Es necesario tener acceso exclusivo al fichero " + bare +
                             ".dbf. Revise los procesos abiertos"),
                 "Acceso denegado");
        break;
      default:
        // Only unnamed errors are retried: with the default budget of 1, the first such failure
        // waits one second, the budget becomes 0 and LNETUSE answers false without a message.
        ++tries;
        WaitFor(1);
        budget -= 1;
        continue;
    }
    // The error code is cleared only after a named error; a failure that runs out of budget leaves
    // it as it was.
    NERRORCODE(Value::Number(0));
    return false;
  }
  return false;
}

namespace {
// The append and the lock of the new record must both have worked: a shared
// append may add the record and still be refused its lock (another process
// holds the whole table), and the record cannot be written then.
bool AppendAndLock() {
  bool appended = E().AppendBlank();
  bool locked = appended && E().LockRecord(E().RecNo());
  // A failed append skips the lock attempt, and NetErr() is also checked so a refusal the engine
  // reports only there still counts as a failure.
  return appended && locked && !NetErr();
}
}  // namespace

bool LNETRECADD(double budget) {
  // One try before the loop; with a budget of 1 there are three attempts: now, at once in the
  // loop, and after the first 0.5 s wait, before the second wait takes the budget to 0.
  if (AppendAndLock()) return true;
  const bool no_limit = budget == 0;
  NoLimitQuestion question(no_limit, {"No se puede añadir un registro:", kFileLocked});
  while (no_limit || budget > 0) {
    if (AppendAndLock()) return true;
    WaitFor(0.5);
    budget -= 0.5;
    // Giving up here returns false without a message, unlike FILLOCK and LNETRECLOCK.
    if (question.Waited(0.5)) return false;
  }
  return false;
}

bool FILLOCK(double budget) {
  if (E().LockFile()) return true;
  const bool no_limit = budget == 0;
  NoLimitQuestion question(no_limit, {kFileLocked});
  while (no_limit || budget > 0) {
    // Waits first and then tries: a budget of 1 gives the first try and two more, 0.5 s apart.
    WaitFor(0.5);
    budget -= 0.5;
    if (E().LockFile()) return true;
    // The user's giving up ends the loop, and the warning below still follows.
    if (question.Waited(0.5)) break;
  }
  MSGALERT(Value::Text(kFileLocked), "Acceso denegado");
  return false;
}

bool LNETRECLOCK(double budget) {
  if (E().LockRecord(E().RecNo())) return true;
  const bool no_limit = budget == 0;
  NoLimitQuestion question(no_limit, {kRecordLocked});
  while (no_limit || budget > 0) {
    if (E().LockRecord(E().RecNo())) return true;
    // Window messages are processed before each sleep so that the interface keeps responding
    // during the wait.
    PumpPendingMessages();
    WaitFor(0.5);
    budget -= 0.5;
    if (question.Waited(0.5)) break;
  }
  MSGALERT(Value::Text(kRecordLocked), "Acceso denegado");
  return false;
}

bool LGOQUESTION(const std::vector<std::string>& lines) {
  // Lines beyond the third are dropped; fewer than three are passed as they are.
  std::vector<std::string> three(lines.begin(), lines.begin() + std::min<size_t>(lines.size(), 3));
  return CurrentTableDialogs()->AskGiveUp(three);
}

bool LNETQSTLOCK(const std::vector<std::string>& lines) {
  if (E().LockRecord(E().RecNo())) return true;
  // No pause between tries: each refusal asks the question at once, and the loop ends only on a
  // lock or when the user gives up.
  for (;;) {
    if (E().LockRecord(E().RecNo())) return true;
    if (LGOQUESTION(lines)) return false;
  }
}

bool LDELRECORD(DeleteBrowse* browse, bool remove) {
  std::string alias = browse ? browse->Alias() : E().SelectedAlias();
  std::string key_text = browse ? browse->ScopeKey() : std::string();
  Value lower = browse ? browse->ScopeLower() : Value();
  Value upper = browse ? browse->ScopeUpper() : Value();
  // Without a browse, or without a key text or a lower bound, the record is moved past with plain
  // skips and no scope check.
  const bool scoped = !Trim(key_text).empty() && !lower.IsNil();

  const bool confirmed = CurrentTableDialogs()->ConfirmDelete(LISTACTIL());
  if (confirmed && remove) {
    // The browse's table may not be the selected one, so the selected slot is saved here and
    // restored after the move.
    int previous = E().SelectedSlot();
    if (E().Select(alias)) {
      std::unique_ptr<cdx::Expr> key;
      if (scoped) {
        CurrentRecord catalog;
        // A key text that does not compile leaves `key` empty; the scope bounds are then not
        // compared, though `scoped` still makes a fallback seek the lower bound.
        if (!cdx::Compile(key_text, catalog, &key).ok()) key.reset();
      }
      E().Delete();
      E().Skip(1);
      // The next record is outside the scope when the table ends or its key is greater than the
      // upper bound; only then does the code step back.
      bool beyond = E().Eof() || (key && !upper.IsNil() && CompareKey(ScopeKeyOf(key.get()), upper) > 0);
      if (beyond) {
        E().Skip(-1);
        // After stepping back, a position at either end or a key below the lower bound makes it
        // fall back to the lower bound (scoped) or the first record.
        bool before = E().Bof() || E().Eof() || (key && CompareKey(ScopeKeyOf(key.get()), lower) < 0);
        if (before) {
          if (scoped) {
            E().Seek(lower, true);
          } else {
            E().GoTop();
          }
        }
      }
      E().SelectSlot(previous);
    }
  }
  // The browse is refreshed whenever the user confirmed, also when `remove` was false and nothing
  // changed.
  if (browse && confirmed) browse->Refresh();
  return confirmed;
}

bool CHECKINTEGRITYDATA(const std::string& folder, bool skip_question) {
  if (!skip_question && !CurrentTableDialogs()->AcceptIntegrityPass()) return false;
  std::string dir(Trim(folder));
  // A backslash is added when the folder does not end in a separator, so "C:\DATOS" lists
  // "C:\DATOS\".
  if (dir.empty() || (dir.back() != '\\' && dir.back() != '/')) dir += '\\';
  std::vector<platform::FileInfo> entries;
  // A folder that cannot be listed still answers true: the pass counts as having run.
  if (!Fs()->ListFolder(dir, &entries).ok()) return true;
  for (const platform::FileInfo& f : entries) {
    if (f.is_folder || f.size == 0) continue;
    // Names shorter than four characters cannot end in ".DBF"; the extension is compared
    // case-insensitively.
    if (f.name.size() < 4 || Upper(f.name.substr(f.name.size() - 4)) != ".DBF") continue;
    REWRITETABLEINFO(dir + f.name);
  }
  return true;
}

TableInfoRewrite REWRITETABLEINFO(const std::string& path) {
  TableInfoRewrite r;
  std::unique_ptr<platform::File> file;
  if (!Fs()->Open(path, platform::Access::ReadWrite, platform::Share::Exclusive, platform::Disposition::OpenExisting,
                  &file)
           .ok())
    return r;
  r.opened = true;
  uint64_t size = 0;
  if (!file->Size(&size).ok()) return r;
  unsigned char head[32];
  size_t got = 0;
  if (!file->ReadAt(0, head, 32, &got).ok() || got != 32) return r;
  r.records = Le32(head + 4);
  r.header_length = uint32_t(head[8]) | uint32_t(head[9]) << 8;
  r.record_length = uint32_t(head[10]) | uint32_t(head[11]) << 8;
  // A header that cannot hold its own first block and terminator, or that
  // reaches past the end of the file, makes no sense: nothing is touched.
  if (r.header_length < 33 || r.header_length > size || r.record_length == 0) return r;
  r.header_read = true;
  // These three first-byte values mark the tables whose descriptor bytes 18 and 19 are left alone
  // below.
  const bool foxpro_flags = head[0] == 0x30 || head[0] == 0x31 || head[0] == 0x32;

  // Descriptors are 32 bytes each, from byte 32 up to the header length: a header of 97 bytes
  // gives the descriptors at 32 and 64.
  for (uint64_t off = 32; off + 32 <= r.header_length; off += 32) {
    unsigned char d[32];
    if (!file->ReadAt(off, d, 32, &got).ok() || got == 0) break;
    // The terminator is checked before the short-read test, so a last, partial read that starts
    // with it still ends the walk normally.
    if (d[0] == 0x0D) break;
    if (got < 32) break;
    if (!foxpro_flags) {
      d[18] = 0;
      d[19] = 0;
    }
    for (int i = 24; i < 32; ++i) d[i] = 0;
    // Each descriptor is written back where it was read; a failed write stops the walk and leaves
    // the count at the descriptors already written.
    if (!file->WriteAt(off, d, 32).ok()) break;
    ++r.descriptors;
  }

  const uint64_t expected = uint64_t(r.header_length) + uint64_t(r.records) * r.record_length;
  // With 10 records of 50 bytes and a header of 97, 597 bytes are expected; only a file of exactly
  // 598 bytes is cut to 597 and given the end byte, ending at 598 again.
  if (size == expected + 1) {
    const unsigned char eof = 0x1A;
    if (file->Truncate(expected).ok() && file->WriteAt(expected, &eof, 1).ok()) r.end_byte_written = true;
  }
  file->Flush();
  return r;
}

namespace {

// Builds order `name` of the current table (see LIB_INDEXDATA).
bool BuildOrder(const std::string& name, const std::string& key_text, const std::string& for_text, bool unique) {
  const std::string path = E().TablePath();
  // Order names longer than 10 characters are refused before anything is read or closed.
  if (path.empty() || name.empty() || name.size() > 10) return false;
  const std::string alias = E().SelectedAlias();
  const tables::OpenMode mode = E().IsShared() ? tables::OpenMode::Shared : tables::OpenMode::Exclusive;
  const bool read_only = E().IsReadOnly();
  // The open mode, read-only state, alias and record are saved because the table is closed below
  // and reopened with them.
  const uint32_t at = E().RecNo();

  // The key of every record the tag covers, while the table is open.
  CurrentRecord catalog;
  std::unique_ptr<cdx::Expr> key, cond;
  if (!cdx::Compile(key_text, catalog, &key).ok()) return false;
  if (!for_text.empty() && !cdx::Compile(for_text, catalog, &cond).ok()) return false;
  std::vector<std::pair<Value, uint32_t>> values;
  const uint32_t count = E().RecCount();
  // Every key is read while the table is still open; records that fail the FOR condition, or whose
  // condition is not logical, are skipped.
  for (uint32_t r = 1; r <= count; ++r) {
    E().GoTo(r);
    if (cond) {
      Value in;
      if (!cond->Eval(catalog, &in).ok() || !in.IsLogical() || !in.logical()) continue;
    }
    Value v;
    // A key that fails on any record stops the build before the table is closed.
    if (!key->Eval(catalog, &v).ok()) return false;
    values.emplace_back(v, r);
  }
  E().Close();

  bool built = false;
  {
    std::unique_ptr<cdx::CdxFile> index;
    // The index file name is always the table path with ".cdx" appended, whatever IndexExtension()
    // answers.
    const std::string index_path = path + ".cdx";
    const bool existed = Fs()->Exists(index_path);
    platform::Status st =
        existed ? cdx::CdxFile::Open(Fs(), index_path, platform::Access::ReadWrite, platform::Share::Exclusive, &index)
                : cdx::CdxFile::Create(Fs(), index_path, platform::Share::Exclusive, &index);
    // An order name the index already has leaves the index untouched and `built` false.
    if (st.ok() && index->Bind(catalog).ok() && index->FindTag(name) < 0) {
      cdx::TagSpec spec;
      spec.name = Upper(name);
      spec.key_expr = key_text;
      spec.for_expr = for_text;
      spec.unique = unique;
      int tag = -1;
      if (index->AddTag(spec, catalog, &tag).ok()) {
        std::vector<cdx::CdxFile::Entry> entries;
        bool encoded = true;
        for (const auto& [v, r] : values) {
          std::string k;
          // One key that cannot be encoded for the tag's type stops the whole build; the tag added
          // above is then left without its built entries.
          if (!cdx::EncodeKey(v, index->Tag(tag), &k).ok()) {
            encoded = false;
            break;
          }
          entries.push_back({std::move(k), r});
        }
        built = encoded && index->BuildTag(tag, std::move(entries)).ok() && index->Flush().ok();
      }
    }
  }
  if (built) {
    // The table's header announces its structural index.
    std::unique_ptr<platform::File> dbf;
    if (Fs()->Open(path + ".dbf", platform::Access::ReadWrite, platform::Share::Exclusive,
                   platform::Disposition::OpenExisting, &dbf)
            .ok()) {
      unsigned char flags = 0;
      size_t got = 0;
      // The flag bit in byte 28 is set only when it is not set already, and only after the tag was
      // built and flushed.
      if (dbf->ReadAt(28, &flags, 1, &got).ok() && got == 1 && !(flags & 0x01)) {
        flags |= 0x01;
        dbf->WriteAt(28, &flags, 1);
      }
    }
  }
  // The table is reopened whether or not the build worked; if the reopen fails, the table stays
  // closed and the saved record is not restored.
  if (E().Open(path, alias, mode, read_only)) {
    if (built) E().SetOrder(E().OrderByName(name));
    E().GoTo(at);
  }
  return built;
}

}  // namespace

bool LIB_INDEXDATA(const std::string& order, const Value&, const std::string& key, bool unique) {
  ShowWaitCursor(true);
  // The FOR condition "!DELETED()" keeps records marked as deleted out of the order; the wait
  // cursor is shown for the whole build.
  bool built = BuildOrder(order, key, "!DELETED()", unique);
  ShowWaitCursor(false);
  return built;
}

void SDEINDEX() {
  const std::string table = CPATHSTART() + "Macros";
  if (!Fs()->Exists(table + ".dbf")) return;
  // The stale index flag is cleared before the index file is removed, so the reopen below does not
  // look for an index that is gone.
  CHECKMDX(table);
  Fs()->Remove(table + IndexExtension());
  // A budget of 0 waits without limit for exclusive use, with the periodic give-up question.
  if (!LNETUSE(table, true, 0, "Macros")) return;
  // Removing the deleted records: the table is made again with its structure
  // and refilled with its visible records from a copy aside.
  const std::vector<tables::FieldInfo> fields = E().Fields();
  E().Close();
  const std::string aside = CPATHSTART() + "Macros_sde";
  // A memo file travels with the table: both are renamed aside, and both are removed only after
  // AppendFrom worked.
  bool memo = Fs()->Exists(table + ".fpt");
  if (Fs()->Rename(table + ".dbf", aside + ".dbf").ok() &&
      (!memo || Fs()->Rename(table + ".fpt", aside + ".fpt").ok())) {
    if (E().Create(table, fields) && E().Open(table, "Macros", tables::OpenMode::Exclusive)) {
      if (E().AppendFrom(aside)) {
        Fs()->Remove(aside + ".dbf");
        if (memo) Fs()->Remove(aside + ".fpt");
      }
      E().Commit();
    }
  } else if (!E().Open(table, "Macros", tables::OpenMode::Exclusive)) {
    return;
  }
  if (!E().Select("Macros")) return;
  // Built on every record, with an empty FOR condition, on the reopened Macros table.
  BuildOrder("Nombre", "Upper(Nombre)", "", false);
  E().Close("Macros");
}

void DELDBFMDX(const std::string& path) {
  std::unique_ptr<platform::File> file;
  if (!Fs()->Open(path, platform::Access::ReadWrite, platform::Share::Exclusive, platform::Disposition::OpenExisting,
                  &file)
           .ok())
    return;
  uint64_t size = 0;
  // Files shorter than a 32-byte header, or whose size cannot be read, are left unchanged.
  if (!file->Size(&size).ok() || size < 32) return;
  const unsigned char zero = 0;
  file->WriteAt(28, &zero, 1);
}

void CHECKMDX(const std::string& path) {
  std::string ext = IndexExtension();
  // The extension is upper-cased before the comparison, so ".ntx" is skipped as well.
  if (Upper(ext) == ".NTX") return;
  size_t sep = LastSeparator(path);
  std::string folder = sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
  std::string bare = sep == std::string::npos ? path : path.substr(sep + 1);
  if (!Fs()->Exists(folder + bare + ext)) DELDBFMDX(folder + bare + ".dbf");
}

void DELVENDBF(const std::string& user_code) {
  // Removes just the one file; the code is trimmed, so " 01 " gives "GesVen01.dbf".
  Fs()->Remove(CPATHSTART() + "GesVen" + std::string(Trim(user_code)) + ".dbf");
}

void DELIMPRDBF(const std::string& user_code) {
  std::string base = CPATHSTART() + "GesPrn" + std::string(Trim(user_code));
  Fs()->Remove(base + ".dbf");
  // The index file uses IndexExtension(), so its name follows what the product answers for
  // INDEXEXT.
  Fs()->Remove(base + IndexExtension());
}

}  // namespace kx::framework
