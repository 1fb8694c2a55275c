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

// Opens the table `path` (without extension) shared (or exclusively), trying
// while the budget lasts and at most 10 times, one second apart, for a
// failure the messages below do not name. When the table opened and its
// index file (folder + bare name + INDEXEXT) exists, order `order` is made
// active. A failure with code 2, 3, 4, 5 or 32 in NERRORCODE shows its
// message (stop box "Atención", or for 5 and 32 the warning box "Acceso
// denegado"), resets the code to 0 and answers false. `new_slot` false opens
// in place of the current table (which is closed first). Arguments 5 and 6
// are accepted and change nothing.
bool LNETUSE(const std::string& path, bool exclusive = false, double budget = 1, const std::string& alias = "",
             bool unused5 = true, bool unused6 = false, bool new_slot = true, int order = 1);

// The bare name and folder LNETUSE names in its messages: the file name
// without folder and extension, capitalised ("Empresa"); the part of the path
// up to its last backslash, in upper case (the current drive + "\" when the
// path has none).
std::string NetUseBareName(const std::string& path);
std::string NetUseFolder(const std::string& path);

// Appends a blank record to the current table and locks it, trying every 0.5
// seconds while the budget lasts. False, without a message, when it could not.
bool LNETRECADD(double budget = 1);
// Locks the whole current table, trying every 0.5 seconds while the budget
// lasts; else the warning box "El fichero que se intenta procesar está
// bloqueado" and false.
bool FILLOCK(double budget);
// Locks the current record, trying every 0.5 seconds while the budget lasts
// and letting pending window messages through before each wait; else the
// warning box "El registro que se intenta procesar está bloqueado" and false.
bool LNETRECLOCK(double budget = 1);
// Locks the current record, asking LGOQUESTION after each refusal: false when
// the user gave up.
bool LNETQSTLOCK(const std::vector<std::string>& lines);
// Dialog 20048 with up to three lines: true when the user chose to give up.
bool LGOQUESTION(const std::vector<std::string>& lines);

// What LDELRECORD needs of a browse: its table, its scope and a repaint.
class DeleteBrowse {
 public:
  virtual ~DeleteBrowse() = default;
  virtual std::string Alias() const = 0;
  // The scope: key expression text and the lower and upper key bounds (no
  // value when unset). Scoped when the key and the lower bound are set.
  virtual std::string ScopeKey() const = 0;
  virtual Value ScopeLower() const = 0;
  virtual Value ScopeUpper() const = 0;
  // Re-stabilises the rows and repaints the whole browse.
  virtual void Refresh() = 0;
};

// Asks (dialog 20013, or 20014 in touch-screen mode) whether to delete the
// current record of the browse's table (the current table without a browse);
// when confirmed and `remove`, marks it deleted and moves to the next record
// within the scope, else the previous one, else the first (or the scope's
// lower bound). Answers whether the user confirmed.
bool LDELRECORD(DeleteBrowse* browse = nullptr, bool remove = true);

// Builds on the current table the order `order` (1 to 10 characters) on the
// key expression text `key`, covering only the records not marked as
// deleted (FOR !DELETED()), unique when `unique`; argument 2 is not used. The
// table is closed for the build (its index file must be had alone) and
// opened again as it was, on the same record, with the new order active. A
// table that others hold, a key that does not compile, or an order name the
// index already has leave the index as it was and answer false.
bool LIB_INDEXDATA(const std::string& order, const Value& unused = Value(), const std::string& key = "",
                   bool unique = false);

// The framework's own index rebuild, its Macros step: when "Macros.dbf" is in
// the start folder, clears a stale index flag (CHECKMDX), deletes its index
// file, opens it exclusively (LNETUSE, no time limit) under "Macros", removes
// the records marked as deleted, builds the order "Nombre" on
// "Upper(Nombre)" over every record and closes it.
void SDEINDEX();

// Integrity pass: after dialog 20200 (unless `skip_question`), rewrites the
// header of every non-empty "*.dbf" of `folder`. True when the pass ran.
bool CHECKINTEGRITYDATA(const std::string& folder, bool skip_question = false);

// What REWRITETABLEINFO did to one table file.
struct TableInfoRewrite {
  bool opened = false;      // the file could be had alone
  bool header_read = false; // its first 32 bytes were read and make sense
  uint32_t records = 0;
  uint32_t header_length = 0;
  uint32_t record_length = 0;
  int descriptors = 0;      // field descriptors rewritten
  bool end_byte_written = false;
};

// Clears the reserved bytes of every field descriptor inside the header of
// the table file `path` (bytes 18, 19 and 24 to 31; a Visual FoxPro table
// keeps bytes 18 to 23, which hold its field flags and auto-increment
// values). The walk stops at the header terminator, at the header length
// and at the end of the file. When the file is header + records + one byte
// long, the end byte 0x1A is written at its place; a file whose size
// disagrees otherwise is left as it is (the table engine's check reports it).
// A file another process holds, or whose header does not make sense, is not
// touched.
TableInfoRewrite REWRITETABLEINFO(const std::string& path);

// When the index extension is not ".NTX" and the table `path` (without
// extension) has no index file, clears its header's index flag (DELDBFMDX).
void CHECKMDX(const std::string& path);
// Writes 0 into byte 28 of the table file `path` (the flag that announces a
// structural index). A file shorter than a header is left alone.
void DELDBFMDX(const std::string& path);
// Delete the start folder's "GesVen" + code + ".dbf", and "GesPrn" + code +
// ".dbf" and + the index extension (the code trimmed).
void DELVENDBF(const std::string& user_code);
void DELIMPRDBF(const std::string& user_code);

// The index extension the product answers (INDEXEXT), ".CDX" when it answers
// nothing.
std::string IndexExtension();

}  // namespace kx::framework
