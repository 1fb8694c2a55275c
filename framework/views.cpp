/*
 * Opens groups of tables as numbered views ("environments") and closes them again. VIEWBEGIN
 * starts a queue, VIEWADD and VIEWADDTEMP append entries and fix each alias at once as base name
 * plus a counter, and NOPENVIEW opens the queue under a fresh environment number or undoes
 * everything and returns 0. RESTOREVIEW closes an environment's tables, deletes temporary files
 * not kept, hands alias counters back for reuse and restores the position of tables borrowed from
 * a joined view. All bookkeeping lives in one static State, including a running count of open file
 * handles checked against NHANDLERS.
 */
#include "framework/views.h"

#include <algorithm>
#include <map>

#include "base/cp1252.h"
#include "base/module_variables.h"
#include "base/setting.h"
#include "errors/record/error_record.h"
#include "framework/host_hooks.h"
#include "framework/indexed_table.h"
#include "framework/message_box.h"
#include "framework/startup.h"
#include "tables/workareas.h"

namespace kx::framework {

namespace {

// A line break as the framework's message box reads it.
constexpr const char* kBreak = "\n\r";

// One queued table; NOPENVIEW consumes the whole queue whether the opening succeeds or fails.
struct Pending {
  bool temporary = false;
  std::string name;    // the table name as passed (with the user code for a temporary table)
  std::string path;    // without extension (a temporary table: without its number)
  std::string base;    // alias base
  int counter = 0;
  std::string alias;
  std::vector<std::string> indexes;
  std::string mode;
  bool keep = false;
  Value source;
  std::vector<std::string> keys;
  std::string driver;
};

// One table opened by a view. `handles` is what it added to open_files: 1 for the table, plus 1
// when an order was set.
struct EnvTable {
  int env = 0;
  std::string alias;
  std::string path;
  int handles = 0;
  int counter = 0;
  std::string base;
  bool delete_files = false;  // a temporary table not kept
};

// The order and record a borrowed table had before this view selected it, put back by RESTOREVIEW.
struct Reused {
  int env = 0;
  std::string alias;
  uint32_t recno = 0;
  int order = 0;
};

// `in_use` holds the live environment numbers and `freed` the closed ones awaiting reuse, oldest
// first; `messages` is false in quiet mode.
struct State {
  std::vector<Pending> pending;
  std::vector<EnvTable> tables;
  std::vector<Reused> reused;
  std::map<std::string, int> counters;              // upper-case base -> highest counter
  std::vector<std::pair<int, std::string>> free_list;  // (counter, upper-case base)
  std::vector<int> in_use;
  std::vector<int> freed;
  int open_files = 0;
  bool messages = true;
  Setting<std::string> path_dbf{""};
  Setting<std::string> path_tmp{""};
  Setting<std::string> company{""};
  Setting<std::string> company2{""};
  Setting<std::string> path_conta{""};
  Setting<std::string> path_conta2{""};
  Setting<bool> conta_new{false};
  Setting<bool> zelbar{false};
  Setting<std::string> user{""};
};

KX_MODULE_VARIABLES(19);  // the members of State

State& S() {
  static State state;
  return state;
}

// Case-insensitive comparison, used to match table paths.
bool SameText(const std::string& a, const std::string& b) { return Upper(a) == Upper(b); }

std::string TrimmedText(std::string_view s) { return std::string(Trim(s)); }

// The alias counter for `base`: a counter a closed view gave back, else the
// next one of that base.
int TakeCounter(const std::string& base) {
  State& s = S();
  std::string key = Upper(base);
  for (auto it = s.free_list.begin(); it != s.free_list.end(); ++it) {
    if (it->second == key) {
      int n = it->first;
      s.free_list.erase(it);
      return n;
    }
  }
  // The key is upper-cased, so "Clientes" and "CLIENTES" share counters. The first table of a base
  // gets 1 ("CLIENTES1") and the next 2, but once counter 1 is given back the next request takes 1
  // again.
  return ++s.counters[key];
}

void GiveBackCounter(int counter, const std::string& base) { S().free_list.emplace_back(counter, Upper(base)); }

// The folder part of a path (up to and including its last separator) and
// the bare file name.
std::string FolderOf(const std::string& path) {
  // A name with no separator has no folder part, giving empty text.
  size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? "" : path.substr(0, cut + 1);
}
std::string BareName(const std::string& path) {
  size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}
// Example: "CLIENTES" becomes "Clientes".
std::string Capitalised(const std::string& name) {
  std::string out = Lower(name);
  if (!out.empty()) out = Upper(out.substr(0, 1)) + out.substr(1);
  return out;
}

std::string TooManyFilesText() {
  return std::string("Ha superado el máximo número de ficheros abiertos.") + kBreak + "Debe cerrar algún proceso activo" +
         kBreak + " o reconfigurar el parámetro FILES del CONFIG.SYS";
}

// Anything other than a number counts as code 0, which reports nothing.
int LastOpenCode() {
  Value code = NERRORCODE();
  return code.IsNumber() ? static_cast<int>(code.number()) : 0;
}

// The message of a failed open (`creating`: of a temporary table, which
// reports only a missing folder and a refused access).
void ReportOpenFailure(const std::string& path, bool creating) {
  int code = LastOpenCode();
  // The code is cleared even in quiet mode, so a later failure never reports a stale code.
  NERRORCODE(Value::Number(0));
  if (!S().messages) return;
  std::string folder = FolderOf(path);
  switch (code) {
    case 2:
      // A temporary table is created rather than found, so a missing file is not reported for it.
      if (creating) break;
      MSGSTOP(Value::Text("No se ha encontrado el fichero que se intentaba abrir :" + Capitalised(BareName(path)) +
                          ".dbf" + kBreak + "Compruebe que este fichero exista en el directorio :" + folder),
              "Atención");
      break;
    case 3:
      MSGSTOP(Value::Text("El directorio :" + folder + " no existe o no es accesible." + kBreak +
                          "Compruebe los directorios de la Aplicación"),
              "Atención");
      break;
    case 4:
      if (creating) break;
      MSGSTOP(Value::Text(TooManyFilesText()), "Atención");
      break;
    case 5:
    // Codes 5 and 32 share the access-denied notice.
    case 32:
      MSGINFO(Value::Text(std::string("Error en la apertura de ficheros.") + kBreak + "Revise los procesos abiertos"),
              "Acceso denegado");
      break;
    default:
      break;
  }
}

// The index names of `table` in the product's index chain.
std::vector<std::string> ChainIndexes(const std::string& table) {
  // Takes the first text entry of the host's chain whose trimmed, upper-cased form starts with the
  // table name, strips every space after the first comma and splits on commas, skipping empty
  // pieces. Example: "CLIENTES, CLI1 ,CLI2" gives "CLI1" and "CLI2". An empty table name, or a
  // matching entry with no comma, gives no indexes.
  std::vector<std::string> out;
  Value chain = AskHost("AINDEXCHAIN");
  if (!chain.IsList()) return out;
  std::string want = Upper(Trim(table));
  for (const Value& entry : chain.list()) {
    if (!entry.IsText()) continue;
    std::string text = Upper(Trim(entry.text()));
    if (want.empty() || text.compare(0, want.size(), want) != 0) continue;
    size_t comma = entry.text().find(',');
    if (comma == std::string::npos) return out;
    std::string rest;
    for (char c : entry.text().substr(comma + 1))
      if (c != ' ') rest += c;
    size_t start = 0;
    while (start <= rest.size()) {
      size_t end = rest.find(',', start);
      if (end == std::string::npos) end = rest.size();
      if (end > start) out.push_back(rest.substr(start, end - start));
      start = end + 1;
    }
    return out;
  }
  return out;
}

void DeleteTableFiles(const std::string& path) {
  platform::FileSystem* fs = tables::Engine().file_system();
  // Removes whichever of these companion files exist under the path.
  for (const char* ext : {".Dbf", ".Fpt", ".Ntx", ".Mdx", ".Cdx"}) {
    if (fs->Exists(path + ext)) fs->Remove(path + ext);
  }
}

// Makes a free file name + n for a temporary table: for n = 0, 1 ... deletes
// name + n + ".dbf" (and, when that worked, its index) and takes the first n
// whose table file is gone.
std::string FreeTemporaryName(const std::string& path) {
  // Example: for "\TMP\LISTJM" it tries "\TMP\LISTJM0"; when that .dbf exists and cannot be
  // removed, it moves on to "\TMP\LISTJM1".
  platform::FileSystem* fs = tables::Engine().file_system();
  for (int n = 0;; ++n) {
    std::string candidate = path + std::to_string(n);
    if (fs->Exists(candidate + ".dbf")) {
      if (fs->Remove(candidate + ".dbf").ok()) {
        if (fs->Exists(candidate + ".Cdx")) fs->Remove(candidate + ".Cdx");
        if (fs->Exists(candidate + ".Fpt")) fs->Remove(candidate + ".Fpt");
      }
    }
    if (!fs->Exists(candidate + ".dbf")) return candidate;
  }
}

bool InUse(int env) {
  const auto& v = S().in_use;
  // Environment numbers start at 1, so 0 or a negative is never in use.
  return env >= 1 && std::find(v.begin(), v.end(), env) != v.end();
}

// Reuses the oldest freed number first, else one past the highest in use, else 1. With 1 and 2 in
// use, the next is 3; after RESTOREVIEW(1) the next is 1 again.
int TakeEnvironmentNumber() {
  State& s = S();
  int env = 0;
  if (!s.freed.empty()) {
    env = s.freed.front();
    s.freed.erase(s.freed.begin());
  } else if (!s.in_use.empty()) {
    env = *std::max_element(s.in_use.begin(), s.in_use.end()) + 1;
  } else {
    env = 1;
  }
  s.in_use.push_back(env);
  return env;
}

}  // namespace

std::string CPATHDBF(std::optional<std::string> x) { return S().path_dbf(std::move(x)); }
std::string CPATHTMP(std::optional<std::string> x) { return S().path_tmp(std::move(x)); }
std::string CCODEMP(std::optional<std::string> x) { return S().company(std::move(x)); }
std::string CCODEMP2(std::optional<std::string> x) { return S().company2(std::move(x)); }
std::string CPATHCONTA(std::optional<std::string> x) { return S().path_conta(std::move(x)); }
std::string CPATHCONTA2(std::optional<std::string> x) { return S().path_conta2(std::move(x)); }
bool LCONTANUEVA(std::optional<bool> x) { return S().conta_new(x); }
bool LZELBAR(std::optional<bool> x) { return S().zelbar(x); }
std::string CCODUSER(std::optional<std::string> x) { return S().user(std::move(x)); }

// Adds n (which may be negative) to the open-handle count and returns the new total.
int NCHGFILES(int n) {
  S().open_files += n;
  return S().open_files;
}

bool VIEWBEGIN(bool lQuiet) {
  S().pending.clear();
  // Quiet mode only silences ReportOpenFailure; the too-many-files alert in NOPENVIEW is shown
  // either way.
  S().messages = !lQuiet;
  return true;
}

// The folder comes from cFolder first, then the per-company scheme, then the accounting paths,
// then CPATHDBF. Example: with LZELBAR on and company "01", table "CLIENTES" maps to
// "EMP01\CLIENTES01". The alias is fixed here so the caller knows it before opening.
bool VIEWADD(const std::string& cTable, std::string* cAlias, std::vector<std::string> aIndexes,
             const std::string& cMode, bool lAccounting, bool lChain, std::optional<std::string> cFolder,
             bool lSecondCompany, const std::string& cDriver) {
  // The chain's list replaces any indexes passed in.
  if (lChain) aIndexes = ChainIndexes(cTable);
  // A second-company table always uses the accounting paths.
  if (lSecondCompany) lAccounting = true;
  std::string prefix, suffix;
  if (cFolder) {
    prefix = *cFolder;
  } else if (LZELBAR()) {
    prefix = "EMP" + CCODEMP() + "\\";
    suffix = CCODEMP();
  } else if (lAccounting) {
    prefix = lSecondCompany ? CPATHCONTA2() : CPATHCONTA();
    if (!LCONTANUEVA()) suffix = lSecondCompany ? CCODEMP2() : CCODEMP();
  } else {
    prefix = CPATHDBF();
  }
  Pending p;
  p.name = cTable;
  p.path = prefix + cTable + suffix;
  for (std::string& index : aIndexes) index = prefix + index + suffix;
  p.indexes = std::move(aIndexes);
  p.base = cTable;
  p.counter = TakeCounter(p.base);
  p.alias = p.base + std::to_string(p.counter);
  p.mode = cMode;
  p.driver = cDriver;
  if (cAlias) *cAlias = p.alias;
  S().pending.push_back(std::move(p));
  return true;
}

bool VIEWADDTEMP(const std::string& cTable, std::string* cAlias, const Value& xSource, bool lKeep,
                 std::vector<std::string> aKeys, std::optional<std::string> cFolder, const std::string& cDriver) {
  // The trimmed user code is appended, so "LIST" with user "JM" becomes "LISTJM" with alias
  // "LISTJM1".
  std::string name = cTable + TrimmedText(CCODUSER());
  std::string folder;
  if (cFolder) {
    folder = TrimmedText(*cFolder);
    // A given folder gets a trailing backslash when it lacks one; an empty one becomes "\".
    if (folder.empty() || (folder.back() != '\\' && folder.back() != '/')) folder += '\\';
  } else if (LZELBAR()) {
    folder = "EMP" + CCODEMP() + "\\";
  } else {
    folder = CPATHTMP();
  }
  Pending p;
  p.temporary = true;
  p.name = name;
  p.path = folder + name;
  p.base = name;
  p.counter = TakeCounter(p.base);
  p.alias = p.base + std::to_string(p.counter);
  p.keep = lKeep;
  p.source = xSource;
  p.keys = std::move(aKeys);
  p.driver = cDriver;
  if (cAlias) *cAlias = p.alias;
  S().pending.push_back(std::move(p));
  return true;
}

// Returns the new environment number and fills aAliases in queue order, or returns 0 after undoing
// everything. The queue is moved out first, so it is empty whatever the outcome.
int NOPENVIEW(std::vector<std::string>* aAliases, int nJoin) {
  State& s = S();
  tables::WorkAreas& w = tables::Engine();
  std::vector<Pending> pending = std::move(s.pending);
  s.pending.clear();
  int env = TakeEnvironmentNumber();
  int selected_before = w.SelectedSlot();
  std::vector<std::string> opened;  // aliases in pending order
  bool ok = true;
  size_t next = 0;
  for (; next < pending.size() && ok; ++next) {
    Pending& p = pending[next];
    // 1. The open-file limit.
    if (s.open_files > NHANDLERS() - 16) {
      MSGALERT(Value::Text(TooManyFilesText()), "Atención");
      ok = false;
      break;
    }
    // 2. A table the joined environment already has open.
    if (nJoin > 0 && !p.temporary) {
      auto it = std::find_if(s.tables.begin(), s.tables.end(), [&](const EnvTable& t) {
        return t.env == nJoin && SameText(t.path, p.path) && w.IsOpen(t.alias);
      });
      if (it != s.tables.end()) {
        GiveBackCounter(p.counter, p.base);
        p.alias = it->alias;
        w.Select(p.alias);
        s.reused.push_back({env, p.alias, w.RecNo(), w.Order()});
        opened.push_back(p.alias);
        continue;
      }
    }
    EnvTable entry;
    entry.env = env;
    entry.alias = p.alias;
    entry.counter = p.counter;
    entry.base = p.base;
    if (!p.temporary) {
      // 3. A regular table.
      entry.path = p.path;
      // "exclusive" in any case, with or without spaces, opens exclusively; any other mode text
      // opens shared.
      tables::OpenMode mode = Upper(Trim(p.mode)) == "EXCLUSIVE" ? tables::OpenMode::Exclusive : tables::OpenMode::Shared;
      if (!w.Open(p.path, p.alias, mode) || NetErr()) {
        if (w.IsOpen(p.alias)) w.Close(p.alias);
        ReportOpenFailure(p.path, false);
        ok = false;
        break;
      }
      entry.handles = 1;
      if (w.OrderCount() > 0) {
        w.SetOrder(1);
        entry.handles += 1;
      }
      w.GoTop();
    } else {
      // 4. A temporary table.
      std::vector<tables::FieldInfo> fields;
      bool have_source = false;
      std::string source_alias;
      // A numeric source is the 1-based queue position of an earlier entry of this view. The third
      // entry (next = 2) with source 2 copies the fields of the second entry's alias.
      if (p.source.IsNumber()) {
        size_t pos = static_cast<size_t>(p.source.number());
        if (pos >= 1 && pos <= next) source_alias = opened.size() >= pos ? opened[pos - 1] : "";
      } else if (p.source.IsText()) {
        source_alias = TrimmedText(p.source.text());
      }
      if (!source_alias.empty() && w.IsOpen(source_alias)) {
        int slot = w.SelectedSlot();
        w.Select(source_alias);
        fields = w.Fields();
        // Reading the source's fields must not change the caller's selection, so the previous slot
        // is selected again.
        w.SelectSlot(slot);
        have_source = !fields.empty();
      }
      std::string file = FreeTemporaryName(p.path);
      std::vector<OrderSpec> orders;
      for (size_t k = 0; k < p.keys.size(); ++k)
        orders.push_back({"Tag" + std::to_string(next + 1) + std::to_string(k + 1), p.keys[k], "!DELETED()", false});
      SetNetErr(false);
      // Without an open source that has fields, nothing is created and the open counts as failed.
      bool created = have_source && CreateIndexedTable(w, file, fields, orders) && !NetErr();
      if (!created || !w.Open(file, p.alias, tables::OpenMode::Exclusive) || NetErr()) {
        if (w.IsOpen(p.alias)) w.Close(p.alias);
        if (have_source) DeleteTableFiles(file);
        ReportOpenFailure(file, true);
        ok = false;
        break;
      }
      entry.path = file;
      entry.handles = 1;
      if (!orders.empty()) {
        w.SetOrder(1);
        entry.handles += 1;
      }
      w.GoTop();
      // A table not kept has its files deleted when the view is restored.
      entry.delete_files = !p.keep;
    }
    // 5. The table belongs to the view.
    s.open_files += entry.handles;
    s.tables.push_back(entry);
    opened.push_back(p.alias);
  }
  if (!ok) {
    // Closes what this view opened so far and frees its number. After the break, `next` still
    // points at the failed entry, so its counter is given back too.
    RESTOREVIEW(env);
    // The tables not opened give their counters back.
    for (size_t i = next; i < pending.size(); ++i) GiveBackCounter(pending[i].counter, pending[i].base);
    w.SelectSlot(selected_before);
    return 0;
  }
  // On success the first table of the view is left selected.
  if (!opened.empty()) w.Select(opened.front());
  if (aAliases) *aAliases = opened;
  return env;
}

// Returns false for a number that is not in use.
bool RESTOREVIEW(int nEnv) {
  State& s = S();
  if (!InUse(nEnv)) return false;
  tables::WorkAreas& w = tables::Engine();
  int selected = w.SelectedSlot();
  std::string selected_alias = w.SelectedAlias();
  for (auto it = s.tables.begin(); it != s.tables.end();) {
    if (it->env != nEnv) {
      ++it;
      continue;
    }
    if (w.IsOpen(it->alias)) w.Close(it->alias);
    s.open_files -= it->handles;
    // A deleted temporary table's counter is not given back; every other table's counter is.
    if (it->delete_files) {
      DeleteTableFiles(it->path);
    } else {
      GiveBackCounter(it->counter, it->base);
    }
    it = s.tables.erase(it);
  }
  for (auto it = s.reused.begin(); it != s.reused.end();) {
    if (it->env != nEnv) {
      ++it;
      continue;
    }
    if (w.Select(it->alias)) {
      w.SetOrder(it->order);
      w.GoTo(it->recno);
    }
    it = s.reused.erase(it);
  }
  // Reselects the previously selected table by alias when it is still open, since that table may
  // have been one of those just closed; otherwise only its slot is restored.
  if (!selected_alias.empty() && w.IsOpen(selected_alias)) {
    w.Select(selected_alias);
  } else {
    w.SelectSlot(selected);
  }
  // The number moves to the freed list, where TakeEnvironmentNumber takes it before any new one.
  s.in_use.erase(std::find(s.in_use.begin(), s.in_use.end(), nEnv));
  s.freed.push_back(nEnv);
  return true;
}

std::vector<int> OpenViews() {
  std::vector<int> v = S().in_use;
  std::sort(v.begin(), v.end());
  return v;
}

// Clears only the view bookkeeping; it closes no tables, and the path and company settings keep
// their values.
void ResetViews() {
  State& s = S();
  s.pending.clear();
  s.tables.clear();
  s.reused.clear();
  s.counters.clear();
  s.free_list.clear();
  s.in_use.clear();
  s.freed.clear();
  s.open_files = 0;
  s.messages = true;
}

}  // namespace kx::framework
