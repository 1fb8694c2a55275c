/*
 * Keeps up to 255 open tables in numbered slots and sends almost every operation to the Area in
 * the selected slot. OpenInto builds an Area from the DBF, its memo file and an optional CDX
 * index, then installs it in the lowest free slot and positions it. Moves, seeks and commits first
 * write the pending record through FlushArea; ordered walks, seeks and commits also build any
 * deferred tags first. Raise turns each Fault into an ErrorRecord, and a Retry answer makes the
 * open, create, write, append and zap loops try again. selected_, top_slot_ and last_error_ are
 * shared by every method, and top_slot_ bounds the alias search, so CloseSlot lowers it.
 */
#include "tables/workareas.h"

#include <algorithm>
#include <cstring>

#include "base/date.h"
#include "errors/record/error_record.h"
#include "errors/record/silent_courses.h"
#include "tables/area.h"
#include "tables/codec.h"
#include "tables/container.h"

namespace kx::tables {
namespace {

// Fields of the same shape (SameShape) and of a type whose value gives back
// its bytes: storing the source's value writes the source's bytes.
bool SameBytes(const DbfField& a, const DbfField& b) {
  if (!SameShape(a, b)) return false;
  switch (a.info.type) {
    // These types have fixed-width storage. Any other type, M among them, makes CopyFieldsFrom
    // decode the value and store it instead of copying bytes.
    case 'C': case 'N': case 'F': case 'L': case 'I': case 'Y': case 'D': return true;
    default: return false;
  }
}

// Whether a D field's bytes come back as they are from their value: blanks,
// or the digits of a day that exists (anything else reads as the empty date).
bool DateBytesKept(std::string_view b) {
  // The eight digits split into year v/10000, month v/100%100 and day v%100, so "12345678" gives
  // 1234, 56, 78, which IsValidYmd rejects. Eight digits never overflow an int.
  if (b.size() != 8) return false;
  if (b == "        ") return true;
  int v = 0;
  for (char c : b) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  return IsValidYmd(v / 10000, v / 100 % 100, v % 100);
}

// Slot numbers are 1-based; slot s lives at slots_[s - 1].
constexpr int kSlots = 255;

// Only spaces are trimmed; an all-blank string gives an empty string.
std::string TrimBlanks(const std::string& s) {
  size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  size_t b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
}

bool EndsWithNoCase(const std::string& s, const std::string& tail) {
  // Both sides are upper-cased, so ".DBF" and ".dbf" match; a string shorter than the tail never
  // matches.
  return s.size() >= tail.size() && UpperAscii(s.substr(s.size() - tail.size())) == UpperAscii(tail);
}

// "C:\KX\Empresa" -> "Empresa".
std::string BaseName(const std::string& path) {
  // Cuts after the last backslash, slash or drive colon, so "D:Empresa" also gives "Empresa".
  size_t cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The table's name without extension (a given ".dbf" is dropped).
std::string Stem(const std::string& path) {
  // "Empresa.DBF" gives "Empresa"; other extensions stay part of the name.
  return EndsWithNoCase(path, ".dbf") ? path.substr(0, path.size() - 4) : path;
}

// Text for the description line of a raised error; a code not listed gets the generic text.
const char* Describe(int gen_code) {
  switch (gen_code) {
    case kGenOpen: return "Open error";
    case kGenCreate: return "Create error";
    case kGenDataType: return "Data type error";
    case kGenAppendLock: return "Append lock failed";
    case kGenCorruption: return "Corruption detected";
    case kGenRead: return "Read error";
    case kGenWrite: return "Write error";
    case kGenDupAlias: return "Alias already in use";
    case kGenBadAlias: return "Alias not found";
    case kGenNoOrder: return "Order not found";
    case kGenReadOnly: return "Table is read-only";
    case kGenUnlocked: return "Record not locked";
    case kGenNoTable: return "No table in use";
    default: return "Table error";
  }
}

// Only engine, file and text are set; os_code keeps the Fault default.
Fault Simple(int engine, const std::string& file, std::string what) {
  Fault f;
  f.engine = engine;
  f.file = file;
  f.what = std::move(what);
  return f;
}

}  // namespace

WorkAreas& Engine() {
  // Created on first use and never deleted, so its destructor does not run at process exit.
  static WorkAreas* engine = new WorkAreas();
  return *engine;
}

// All 255 slots start empty.
WorkAreas::WorkAreas(platform::FileSystem* fs) : fs_(fs) { slots_.resize(kSlots); }

WorkAreas::~WorkAreas() {
  // report is false, so failed writes during destruction are not raised; the pending record is
  // discarded.
  for (int s = 1; s <= kSlots; ++s) CloseSlot(s, false);
}

void WorkAreas::SetFileSystem(platform::FileSystem* fs) { fs_ = fs; }

Area* WorkAreas::AreaAt(int slot) const {
  // Out-of-range numbers give nullptr, so callers may pass selected_ without checking it.
  if (slot < 1 || slot > kSlots) return nullptr;
  return slots_[size_t(slot - 1)].get();
}

Area* WorkAreas::Current() const { return AreaAt(selected_); }

bool WorkAreas::Raise(const Fault& f, int gen_code, const std::string& operation, bool can_retry) {
  last_error_ = f.engine;
  ErrorRecord e;
  // A corrupt file is always reported with the corruption gen code, whatever the caller passed.
  e.gen_code = f.engine == kEngineCorrupt ? kGenCorruption : gen_code;
  e.os_code = f.os_code;
  e.sub_system = kDriver;
  e.sub_code = f.engine;
  std::string d = Describe(e.gen_code);
  // A failed open or create with an OS code is described by that code alone, so the engine's text
  // is left out.
  bool plain_os_failure = f.os_code != 0 && (gen_code == kGenOpen || gen_code == kGenCreate);
  if (!f.what.empty() && !plain_os_failure) d += " (" + f.what + ")";
  e.description = d;
  e.file_name = f.file;
  e.operation = operation;
  e.can_retry = can_retry;
  e.can_default = true;
  // Retry is honoured only where the caller allowed it; otherwise the answer reads as giving up.
  ErrorAnswer a = RaiseWithSilentCourses(e, last_error_);
  return can_retry && a.action == ErrorAction::Retry;
}

// ---- Opening and selecting -----------------------------------------------------

bool WorkAreas::OpenInto(const std::string& path_in, const std::string& alias_in, OpenMode mode, bool read_only,
                         int* slot_out) {
  std::string path = Stem(path_in);
  // Example: "C:\KX\Empresa.dbf" becomes path "C:\KX\Empresa" and, with no alias given, alias
  // "Empresa". A given alias is trimmed, so stored aliases never carry blanks.
  std::string alias = TrimBlanks(alias_in.empty() ? BaseName(path) : alias_in);
  // Checked before a slot is taken, so a duplicate alias leaves every slot as it was.
  if (SlotOf(alias) != 0) {
    Raise(Simple(kEngineAliasInUse, path + ".dbf", "alias " + alias + " is open"), kGenDupAlias, "USE", false);
    return false;
  }
  int slot = 0;
  // Takes the lowest free slot; the loop stops once one is found.
  for (int s = 1; s <= kSlots && !slot; ++s)
    if (!AreaAt(s)) slot = s;
  if (!slot) {
    Raise(Simple(kEngineTooManyFiles, path + ".dbf", "every work area is in use"), kGenOpen, "USE", false);
    return false;
  }
  platform::Share share = mode == OpenMode::Shared ? platform::Share::Shared : platform::Share::Exclusive;
  platform::Access access = read_only ? platform::Access::Read : platform::Access::ReadWrite;
  for (;;) {
    // Each attempt builds a fresh Area; a failed attempt's Area is destroyed at the end of the
    // iteration, which closes whatever files it had opened.
    auto a = std::make_unique<Area>();
    a->alias = alias;
    a->path = path;
    a->slot = slot;
    a->shared = mode == OpenMode::Shared;
    a->read_only = read_only;
    Fault f = DbfFile::Open(fs_, path + ".dbf", read_only, share, &a->dbf);
    if (f.ok() && a->dbf->has_memo_fields()) {
      // The memo file's extension follows the DBF version, so it is opened only when the header
      // declares memo fields.
      MemoKind kind = MemoKindOf(a->dbf->version());
      f = MemoFile::Open(fs_, path + MemoExtension(kind), read_only, share, &a->memo, kind);
    }
    if (f.ok() && a->dbf->cdx_flag()) {
      platform::Status s = cdx::CdxFile::Open(fs_, path + ".cdx", access, share, &a->cdx);
      // Only "file or path not found" counts as missing; any other failure fails the open.
      if (!s.ok() && (s.code() == platform::kErrFileNotFound || s.code() == platform::kErrPathNotFound)) {
        a->cdx.reset();  // announced but missing: the table opens without index
      } else if (!s.ok()) {
        f = IndexFault(path + ".cdx", s);
        // For status codes under this bound the fault takes the engine number used for opens and
        // drops its text, so Raise shows the plain open description.
        if (s.code() < 0x10000) {
          f.engine = EngineNumberForOpen(s.code());
          f.what.clear();
        }
      }
    }
    if (f.ok()) {
      // The index's field catalog mirrors the DBF fields in order and must be filled before Bind.
      for (const DbfField& df : a->dbf->fields()) {
        cdx::FieldInfo ci;
        ci.name = df.info.name;
        ci.type = df.info.type;
        ci.width = df.info.length;
        ci.decimals = df.info.decimals;
        ci.nullable = df.info.nullable;
        a->catalog_.push_back(ci);
      }
      if (a->cdx) {
        a->long_names = ContainerFieldNames(fs_, path, *a->dbf);
        platform::Status s = a->cdx->Bind(*a);
        // A tag the engine cannot compute does not stop the open: it is read
        // as stored, and a change of the table is refused (RefuseChange).
        if (!s.ok()) f = IndexFault(path + ".cdx", s);
      }
    }
    if (f.ok()) {
      // A shared table reads around its cache, so records written by other users are seen.
      if (a->shared) a->dbf->DisableCache();
      // The raw pointer is taken before the move, which empties a.
      Area* raw = a.get();
      slots_[size_t(slot - 1)] = std::move(a);
      top_slot_ = std::max(top_slot_, slot);
      selected_ = slot;
      // A failed first read is raised, but the table stays open and the call still succeeds.
      f = raw->First(false);
      if (!f.ok()) {
        Raise(f, kGenRead, "USE", false);
      }
      *slot_out = slot;
      return true;
    }
    // Giving up returns false with the alias free and the previous selection kept.
    if (!Raise(f, kGenOpen, "USE", true)) return false;
  }
}

bool WorkAreas::Open(const std::string& path, const std::string& alias, OpenMode mode, bool read_only) {
  // Both are cleared before the open, so the silent course of a failed open can set the flag
  // again.
  last_error_ = 0;
  SetNetErr(false);
  int slot = 0;
  return OpenInto(path, alias, mode, read_only, &slot);
}

bool WorkAreas::Create(const std::string& path_in, const std::vector<FieldInfo>& fields) {
  last_error_ = 0;
  std::string path = Stem(path_in);
  // The memo file is always created as ".fpt" when any field has a memo type.
  bool memo = std::any_of(fields.begin(), fields.end(), [](const FieldInfo& f) { return IsMemoType(f.type); });
  for (;;) {
    Fault f = DbfFile::Create(fs_, path + ".dbf", fields, false, false);
    if (f.ok() && memo) f = MemoFile::Create(fs_, path + ".fpt");
    if (f.ok()) return true;
    // Mapped to a data-type error so that Raise does not report it as corruption; retry is offered
    // only when an OS code is present.
    if (f.engine == kEngineCorrupt) f.engine = kEngineDataType;  // a structure that cannot be written
    if (!Raise(f, kGenCreate, "CREATE", f.os_code != 0)) return false;
  }
}

bool WorkAreas::Select(const std::string& alias) {
  // An unknown or blank alias gives 0, and the selection is not changed.
  int s = SlotOf(alias);
  if (!s) return false;
  selected_ = s;
  return true;
}

bool WorkAreas::SelectSlot(int slot) {
  // A free slot may be selected; Current() is then nullptr.
  if (slot < 1 || slot > kSlots) return false;
  selected_ = slot;
  return true;
}

int WorkAreas::SelectedSlot() const { return selected_; }

std::string WorkAreas::SelectedAlias() const {
  Area* a = Current();
  return a ? a->alias : std::string();
}

bool WorkAreas::IsOpen(const std::string& alias) const { return SlotOf(alias) != 0; }

int WorkAreas::SlotOf(const std::string& alias) const {
  // Blanks around the alias are ignored and ASCII letters compare case-insensitively, so " empresa
  // " finds "EMPRESA".
  std::string_view want = alias;
  while (!want.empty() && want.front() == ' ') want.remove_prefix(1);
  while (!want.empty() && want.back() == ' ') want.remove_suffix(1);
  if (want.empty()) return 0;
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
  auto same = [&](const std::string& name) {
    if (name.size() != want.size()) return false;
    for (size_t i = 0; i < name.size(); ++i)
      if (upper(name[i]) != upper(want[i])) return false;
    return true;
  };
  // Slots above top_slot_ are always empty, so the search stops there.
  for (int s = 1; s <= top_slot_; ++s) {
    Area* a = AreaAt(s);
    if (a && same(a->alias)) return s;
  }
  return 0;
}

void WorkAreas::CloseSlot(int slot, bool report) {
  Area* a = AreaAt(slot);
  if (!a) return;
  // The pending record is written first; when that fails it is discarded, so the later steps do
  // not try to write it again.
  Fault f = a->Flush();
  if (!f.ok()) {
    if (report) Raise(f, kGenWrite, "CLOSE", false);
    a->Discard();
  }
  if (a->deferred) {
    // Deferred tags are built before the index is flushed, so the flush writes the built tags.
    f = a->BuildDeferred();
    if (!f.ok() && report) Raise(f, kGenWrite, "CLOSE", false);
  }
  if (a->cdx) {
    platform::Status s = a->cdx->Flush();
    if (!s.ok() && report) Raise(IndexFault(a->path + ".cdx", s), kGenWrite, "CLOSE", false);
  }
  // The DBF handle is flushed only for writable opens.
  if (a->dbf && !a->read_only) a->dbf->file()->Flush();
  // Destroying the Area closes its DBF, memo and index files.
  slots_[size_t(slot - 1)].reset();  // closes the files, which releases their locks
  while (top_slot_ > 0 && !AreaAt(top_slot_)) --top_slot_;
}

void WorkAreas::Close() {
  last_error_ = 0;
  // The selection stays on the freed slot, so Current() is then nullptr.
  CloseSlot(selected_, true);
}

void WorkAreas::Close(const std::string& alias) {
  last_error_ = 0;
  int s = SlotOf(alias);
  if (s) CloseSlot(s, true);
}

void WorkAreas::CloseAll() {
  last_error_ = 0;
  for (int s = 1; s <= kSlots; ++s) CloseSlot(s, true);
  // The selection returns to slot 1.
  selected_ = 1;
}

// ---- Walking ---------------------------------------------------------------------

bool WorkAreas::FlushArea(Area* a) {
  for (;;) {
    Fault f = a->Flush();
    if (f.ok()) return true;
    // Duplicate keys and corruption are not offered a retry; every other write failure is.
    bool retry = f.engine != kEngineDuplicateKey && f.engine != kEngineCorrupt;
    if (!Raise(f, kGenWrite, "REPLACE", retry)) {
      // Given up: the record stays as the file holds it.
      a->Discard();
      return false;
    }
  }
}

bool WorkAreas::BuildDeferred(Area* a, const std::string& operation) {
  // Without deferred tags there is nothing to build. A build failure is raised without retry.
  if (!a->deferred) return true;
  Fault f = a->BuildDeferred();
  if (f.ok()) return true;
  Raise(f, kGenWrite, operation, false);
  return false;
}

bool WorkAreas::SetOrder(int n) {
  last_error_ = 0;
  Area* a = Current();
  if (!a) {
    Raise(Simple(kEngineNotOpen, "", "no table is selected"), kGenNoTable, "SET ORDER", false);
    return false;
  }
  // Tags count only when the index is bound; with no index only 0 is accepted. With 3 tags, n = 4
  // or n = -1 is refused.
  int tags = (a->cdx && a->cdx->bound()) ? a->cdx->TagCount() : 0;
  if (n < 0 || n > tags) {
    Raise(Simple(kEngineNoOrder, a->path + ".cdx", "order " + std::to_string(n) + " of " + std::to_string(tags)),
          kGenNoOrder, "SET ORDER", false);
    return false;
  }
  // The pending record is written under the old order before the cursor changes.
  if (!FlushArea(a)) return false;
  a->order = n;
  // Tag n is cursor index n - 1; order 0 walks without a cursor.
  a->cursor = n ? a->cdx->NewCursor(n - 1) : nullptr;
  // The new cursor does not yet stand on the current record.
  a->cursor_synced = false;
  return true;
}

int WorkAreas::Order() const {
  Area* a = Current();
  return a ? a->order : 0;
}

int WorkAreas::OrderCount() const {
  Area* a = Current();
  // Counts the tags whenever an index exists, whether or not it is bound.
  return a && a->cdx ? a->cdx->TagCount() : 0;
}

std::vector<OrderInfo> WorkAreas::Orders() const {
  std::vector<OrderInfo> out;
  Area* a = Current();
  if (!a || !a->cdx) return out;
  for (int i = 0; i < a->cdx->TagCount(); ++i) {
    const cdx::TagInfo& t = a->cdx->Tag(i);
    OrderInfo o;
    o.tag = t.name;
    o.key = t.key_expr;
    o.for_expr = t.for_expr;
    // A candidate tag is reported as unique.
    o.unique = t.unique || t.candidate;
    o.descending = t.descending;
    out.push_back(o);
  }
  return out;
}

int WorkAreas::OrderByName(const std::string& tag) const {
  Area* a = Current();
  if (!a || !a->cdx) return 0;
  // Tag numbers are 1-based, so FindTag's 0-based index is shifted by one.
  return a->cdx->FindTag(TrimBlanks(tag)) + 1;
}

bool WorkAreas::GoTop() {
  last_error_ = 0;
  Area* a = Current();
  if (!a) return false;
  if (!FlushArea(a)) return false;
  // Natural order does not need the tags, so the deferred build happens only in a tag order.
  if (a->order && !BuildDeferred(a, "GO TOP")) return false;
  // A shared table rereads its record count, so records appended by others are reached.
  if (a->shared) a->dbf->RefreshCount();
  Fault f = a->First(false);
  if (!f.ok()) {
    Raise(f, kGenRead, "GO TOP", false);
    return false;
  }
  return true;
}

bool WorkAreas::GoBottom() {
  last_error_ = 0;
  Area* a = Current();
  if (!a) return false;
  if (!FlushArea(a)) return false;
  if (a->order && !BuildDeferred(a, "GO BOTTOM")) return false;
  if (a->shared) a->dbf->RefreshCount();
  // First(true) starts from the bottom.
  Fault f = a->First(true);
  if (!f.ok()) {
    Raise(f, kGenRead, "GO BOTTOM", false);
    return false;
  }
  return true;
}

bool WorkAreas::Skip(long n) {
  last_error_ = 0;
  Area* a = Current();
  if (!a) return false;
  if (!FlushArea(a)) return false;
  if (n != 0 && a->order && !BuildDeferred(a, "SKIP")) return false;
  // Skip(0) rereads the current record without moving and needs no tags.
  if (n == 0) {
    Fault f = a->Load(a->recno);
    if (!f.ok()) Raise(f, kGenRead, "SKIP", false);
    return f.ok();
  }
  bool forward = n > 0;
  long steps = forward ? n : -n;
  // Moves one visible record at a time and stops early at either end, still returning true.
  // Skip(-3) with two records before the current one makes two moves.
  for (long i = 0; i < steps; ++i) {
    bool moved = false;
    Fault f = a->Step(forward, &moved);
    if (!f.ok()) {
      Raise(f, kGenRead, "SKIP", false);
      return false;
    }
    if (!moved) break;
  }
  return true;
}

bool WorkAreas::GoTo(uint32_t recno) {
  last_error_ = 0;
  Area* a = Current();
  if (!a) return false;
  if (!FlushArea(a)) return false;
  // Bof is cleared before loading, since GoTo never lands before the first record.
  a->bof = false;
  Fault f = a->Load(recno);
  if (!f.ok()) {
    Raise(f, kGenRead, "GOTO", false);
    return false;
  }
  return true;
}

bool WorkAreas::Eof() const {
  Area* a = Current();
  return !a || a->eof;
}

bool WorkAreas::Bof() const {
  Area* a = Current();
  return !a || a->bof;
}

uint32_t WorkAreas::RecNo() const {
  Area* a = Current();
  return a ? a->recno : 0;
}

uint32_t WorkAreas::RecCount() const {
  Area* a = Current();
  return a ? a->Count() : 0;
}

bool WorkAreas::Seek(const Value& key, bool soft) {
  last_error_ = 0;
  Area* a = Current();
  if (!a) return false;
  // The order number and the cursor must both exist; either missing is raised as no order.
  if (!a->order || !a->cursor) {
    Raise(Simple(kEngineNoOrder, a->path + ".cdx", "no order is active"), kGenNoOrder, "SEEK", false);
    return false;
  }
  if (!FlushArea(a) || !BuildDeferred(a, "SEEK")) return false;
  const cdx::TagInfo& tag = a->cdx->Tag(a->order - 1);
  // A text key is a partial key: the records whose keys begin with k.match
  // (cdx::EncodeSeekKey tells how a GENERAL tag looks for a text).
  cdx::SeekKey k;
  platform::Status s = cdx::EncodeSeekKey(key, tag, &k);
  if (!s.ok()) {
    Raise(Simple(kEngineDataType, a->path + ".cdx", "seek key: " + s.message()), kGenDataType, "SEEK", false);
    return false;
  }
  // From k.start first; when no visible record under the key follows it,
  // from the first key that matches (the same place unless they differ).
  const bool twice = k.start != k.match;
  for (const std::string* from : {&k.start, &k.match}) {
    const bool last = from == &k.match || !twice;
    bool hit = false;
    s = a->cursor->Seek(*from, &hit);
    if (!s.ok()) {
      Raise(IndexFault(a->path + ".cdx", s), kGenRead, "SEEK", false);
      return false;
    }
    // The count is read once per pass; a record number from the index outside 1..count is raised
    // as corruption.
    uint32_t count = a->Count();
    // The first visible record under that key; deleted ones are passed over.
    while (a->cursor->Valid()) {
      uint32_t n = a->cursor->recno();
      if (n < 1 || n > count) {
        Raise(Simple(kEngineCorrupt, a->path + ".cdx", "index holds record " + std::to_string(n)), kGenRead, "SEEK",
              false);
        return false;
      }
      // A hit is a key whose first k.match.size() bytes equal k.match, so match "AB" hits key
      // "ABC".
      hit = a->cursor->key().compare(0, k.match.size(), k.match) == 0;
      // On the first of two passes a non-matching key ends that pass, and the second pass starts
      // from k.match.
      if (!hit && !last) break;
      Fault f = a->Load(n);
      if (!f.ok()) {
        Raise(f, kGenRead, "SEEK", false);
        return false;
      }
      // Records marked '*' are deleted and are passed over by stepping the cursor.
      if (a->rec.empty() || a->rec[0] != '*') {
        // With soft, the first visible record at or after the key is kept even without a hit, and
        // the result is false.
        if (hit || soft) {
          a->cursor_synced = true;
          a->found = hit;
          a->bof = false;
          return hit;
        }
        break;
      }
      s = a->cursor->Next();
      if (!s.ok()) {
        Raise(IndexFault(a->path + ".cdx", s), kGenRead, "SEEK", false);
        return false;
      }
    }
    if (last) break;
  }
  // Record 0 is outside the table, so Load goes to the end position.
  a->Load(0);
  a->eof = true;
  a->found = false;
  return false;
}

bool WorkAreas::Found() const {
  Area* a = Current();
  return a && a->found;
}

// ---- Fields ------------------------------------------------------------------------

int WorkAreas::FieldCount() const {
  Area* a = Current();
  // With a table open, dbf is assumed present.
  return a ? int(a->dbf->fields().size()) : 0;
}

int WorkAreas::FieldPos(const std::string& name) const {
  Area* a = Current();
  if (!a) return 0;
  // Names are trimmed and upper-cased before the lookup; the result is 1-based.
  return a->FieldIndex(UpperAscii(TrimBlanks(name))) + 1;
}

FieldInfo WorkAreas::Field(int pos) const {
  Area* a = Current();
  if (!a || pos < 1 || pos > int(a->dbf->fields().size())) return {};
  return a->dbf->fields()[size_t(pos - 1)].info;
}

std::vector<FieldInfo> WorkAreas::Fields() const {
  std::vector<FieldInfo> out;
  Area* a = Current();
  if (!a) return out;
  for (const DbfField& f : a->dbf->fields()) out.push_back(f.info);
  return out;
}

Value WorkAreas::GetField(int pos) {
  last_error_ = 0;
  Area* a = Current();
  if (!a || pos < 1 || pos > int(a->dbf->fields().size())) return Value();
  const DbfField& f = a->dbf->fields()[size_t(pos - 1)];
  // At the end position no record bytes are decoded.
  if (a->AtEnd()) return BlankValue(f.info);
  Fault fault;
  Value v = DecodeField(*a->dbf, f, a->rec, a->memo.get(), &fault);
  // A decoding fault is raised under the field's name, and the decoded value is still returned.
  if (!fault.ok()) Raise(fault, kGenRead, f.info.name, false);
  return v;
}

Value WorkAreas::GetField(const std::string& name) {
  int pos = FieldPos(name);
  return pos ? GetField(pos) : Value();
}

std::string_view WorkAreas::FieldBytes(int pos) const {
  Area* a = Current();
  if (!a || pos < 1 || pos > int(a->dbf->fields().size()) || a->AtEnd()) return {};
  const DbfField& f = a->dbf->fields()[size_t(pos - 1)];
  // The view points into a->rec, so any change or move of the record invalidates it.
  return std::string_view(a->rec).substr(f.offset, size_t(f.info.length));
}

int WorkAreas::CopyFieldsFrom(int source_slot) {
  last_error_ = 0;
  Area* to = Current();
  Area* from = AreaAt(source_slot);
  if (!from || from == to) return 0;
  const std::vector<DbfField>& in = from->dbf->fields();
  const size_t n = in.size();
  // Where a store could be refused or ignored, every field goes the way of
  // GetField and PutField, so the errors raised are theirs.
  const bool plain = to && !to->AtEnd() && !from->AtEnd() && !to->read_only &&
                     !(to->cdx && to->cdx->Unmaintained() >= 0) &&
                     !(to->shared && !to->file_locked && !to->record_locks.count(to->recno) && !to->pending_append);
  if (!plain) {
    std::vector<Value> image;
    image.reserve(n);
    // Each GetField runs with the source selected, and the selection is restored before the
    // stores. GetField and PutField clear last_error_ on each call.
    const int keep = selected_;
    selected_ = source_slot;
    for (size_t i = 0; i < n; ++i) image.push_back(GetField(int(i + 1)));
    selected_ = keep;
    int refused = 0;
    for (size_t i = 0; i < n; ++i)
      if (!PutField(int(i + 1), image[i])) ++refused;
    return refused;
  }
  const std::vector<DbfField>& out = to->dbf->fields();
  int refused = 0;
  bool changing = false;  // BeginChange done
  for (size_t i = 0; i < n; ++i) {
    const DbfField& s = in[i];
    if (i < out.size()) {
      const DbfField& d = out[i];
      if (SameBytes(s, d) &&
          (s.info.type != 'D' || DateBytesKept(std::string_view(from->rec).substr(s.offset, 8)))) {
        // BeginChange runs once, before the first byte copy; if it fails, fields fall back to
        // StoreField, which raises.
        if (!changing) changing = to->BeginChange().ok();
        if (changing) {
          std::memcpy(&to->rec[d.offset], from->rec.data() + s.offset, size_t(s.info.length));
          continue;
        }
      }
    }
    Fault fault;
    // Source fields beyond the target are still decoded, so their read errors are raised as
    // GetField would raise them.
    if (i >= out.size()) {  // read as GetField would, for the errors it raises
      DecodeField(*from->dbf, s, from->rec, from->memo.get(), &fault);
      if (!fault.ok()) Raise(fault, kGenRead, s.info.name, false);
      continue;
    }
    const DbfField& d = out[i];
    Value v = DecodeField(*from->dbf, s, from->rec, from->memo.get(), &fault);
    if (!fault.ok()) Raise(fault, kGenRead, s.info.name, false);
    if (!StoreField(to, d, v)) ++refused;
  }
  return refused;
}

bool WorkAreas::PutField(int pos, const Value& v) {
  last_error_ = 0;
  Area* a = Current();
  if (!a) {
    Raise(Simple(kEngineNotOpen, "", "no table is selected"), kGenNoTable, "REPLACE", false);
    return false;
  }
  // Positions outside the structure and the end position store nothing and are not failures.
  if (pos < 1 || pos > int(a->dbf->fields().size())) return true;
  if (a->AtEnd()) return true;
  const DbfField& f = a->dbf->fields()[size_t(pos - 1)];
  if (RefuseChange(a, "field " + f.info.name, f.info.name)) return false;
  // A shared table needs a file lock, a lock on this record, or a pending append before any store.
  if (a->shared && !a->file_locked && !a->record_locks.count(a->recno) && !a->pending_append) {
    Raise(Simple(kEngineNotLocked, a->path + ".dbf", "record " + std::to_string(a->recno)), kGenUnlocked,
          f.info.name, false);
    return false;
  }
  return StoreField(a, f, v);
}

bool WorkAreas::StoreField(Area* a, const DbfField& f, const Value& v) {
  for (;;) {
    Fault fault = a->BeginChange();
    // EncodeField leaves the record as it was when it fails.
    if (fault.ok()) fault = EncodeField(*a->dbf, f, v, &a->rec, a->memo.get());
    if (fault.ok()) return true;
    // A type mismatch is not offered a retry; a write failure is, unless the file is corrupt.
    int gen = fault.engine == kEngineDataType ? kGenDataType : kGenWrite;
    if (!Raise(fault, gen, f.info.name, gen == kGenWrite && fault.engine != kEngineCorrupt)) return false;
  }
}

bool WorkAreas::PutField(const std::string& name, const Value& v) {
  int pos = FieldPos(name);
  return pos ? PutField(pos, v) : true;
}

bool WorkAreas::Commit() {
  last_error_ = 0;
  Area* a = Current();
  if (!a) return false;
  // Order matters: the record's keys are written before the index is flushed. The DBF handle
  // itself is flushed only on close.
  if (!FlushArea(a) || !BuildDeferred(a, "COMMIT")) return false;
  if (a->cdx) {
    platform::Status s = a->cdx->Flush();
    if (!s.ok()) {
      Raise(IndexFault(a->path + ".cdx", s), kGenWrite, "COMMIT", false);
      return false;
    }
  }
  return true;
}

// ---- Records ---------------------------------------------------------------------

bool WorkAreas::RefuseChange(Area* a, const std::string& what, const std::string& operation) {
  // A read-only open is refused before the index is checked; Unmaintained() >= 0 means some tag
  // cannot be kept up to date.
  if (a->read_only) {
    Raise(Simple(kEngineReadOnly, a->path + ".dbf", what), kGenReadOnly, operation, false);
    return true;
  }
  if (a->cdx && a->cdx->Unmaintained() >= 0) {
    Raise(Simple(kEngineTagNotMaintained, a->path + ".cdx", a->cdx->UnmaintainedMessage()), kGenReadOnly, operation,
          false);
    return true;
  }
  return false;
}

bool WorkAreas::AppendBlankIn(Area* a) {
  if (RefuseChange(a, "append", "APPEND")) return false;
  // The previous pending record is written before the new one replaces it.
  if (!FlushArea(a)) return false;
  if (a->shared) {
    for (;;) {
      bool had = a->append_locked;
      // The append lock is taken only when not already held, and is released after the write only
      // in that case.
      platform::Status s = had ? platform::Status::Ok() : a->dbf->file()->Lock(kLockBase, 1);
      if (s.ok()) {
        // Rereading the count includes other users' appends; with 10 records the new one is number
        // 11.
        Fault f = a->dbf->RefreshCount();
        uint32_t n = a->dbf->record_count() + 1;
        std::string blank = a->dbf->BlankRecord();
        if (f.ok()) {
          a->rec = blank;
          a->recno = n;
          a->pending_append = true;
          a->eof = a->bof = false;
          // On a shared table the blank record is written at once, under the append lock.
          f = a->Flush();
          if (!f.ok()) a->Discard();
        }
        if (!had) a->dbf->file()->Unlock(kLockBase, 1);
        if (!f.ok()) {
          Raise(f, kGenWrite, "APPEND", false);
          return false;
        }
        // The new record's lock is tried unless the whole file is locked; a refused record lock is
        // not raised.
        if (!a->file_locked && a->dbf->file()->Lock(kLockBase - n, 1).ok()) a->record_locks.insert(n);
        a->Load(n);
        return true;
      }
      Fault lf = Simple(kEngineLockRefused, a->path + ".dbf", "the append lock is held by another user");
      // The lock refusal carries no OS code, so Raise keeps its text in the description.
      lf.os_code = 0;
      if (!Raise(lf, kGenAppendLock, "APPEND", true)) return false;
    }
  }
  // On an exclusive table nothing is written yet; the record reaches the file when it is left.
  a->rec = a->dbf->BlankRecord();
  a->pending_append = true;
  a->dirty = false;
  a->old_keys.reset();
  a->recno = a->dbf->record_count() + 1;
  a->eof = a->bof = false;
  a->found = false;
  a->cursor_synced = false;
  return true;
}

bool WorkAreas::AppendBlank() {
  last_error_ = 0;
  SetNetErr(false);
  Area* a = Current();
  if (!a) {
    Raise(Simple(kEngineNotOpen, "", "no table is selected"), kGenNoTable, "APPEND", false);
    return false;
  }
  return AppendBlankIn(a);
}

bool WorkAreas::Deleted() const {
  Area* a = Current();
  return a && !a->AtEnd() && !a->rec.empty() && a->rec[0] == '*';
}

static bool SetMark(WorkAreas* w, Area* a, char mark) {
  (void)w;
  // At the end position, or when the mark is already set, nothing changes and no write is started.
  if (a->AtEnd() || a->rec[0] == mark) return true;
  Fault f = a->BeginChange();
  // A BeginChange failure returns false here without raising.
  if (!f.ok()) return false;
  a->rec[0] = mark;
  return true;
}

bool WorkAreas::Delete() {
  last_error_ = 0;
  Area* a = Current();
  if (!a) return false;
  if (RefuseChange(a, "delete", "DELETE")) return false;
  if (!SetMark(this, a, '*')) return false;
  return true;
}

bool WorkAreas::Recall() {
  last_error_ = 0;
  Area* a = Current();
  if (!a) return false;
  if (RefuseChange(a, "recall", "RECALL")) return false;
  return SetMark(this, a, ' ');
}

bool WorkAreas::Zap() {
  last_error_ = 0;
  Area* a = Current();
  if (!a) return false;
  if (RefuseChange(a, "zap", "ZAP")) return false;
  // A shared table must hold the file lock.
  if (a->shared && !a->file_locked) {
    Raise(Simple(kEngineLockRefused, a->path + ".dbf", "removing every record needs an exclusive open"),
          kGenUnlocked, "ZAP", false);
    return false;
  }
  // The pending record is dropped so it is not written after the records are removed.
  a->Discard();
  for (;;) {
    // Empties the DBF, then the memo file, then the index; every failure except corruption may be
    // retried.
    Fault f = a->dbf->Zap();
    if (f.ok() && a->memo) f = a->memo->Zap();
    if (f.ok() && a->cdx) {
      platform::Status s = a->cdx->Zap();
      if (!s.ok()) f = IndexFault(a->path + ".cdx", s);
    }
    if (f.ok()) break;
    if (!Raise(f, kGenWrite, "ZAP", f.engine != kEngineCorrupt)) return false;
  }
  // A deferred index stays deferred, with no keys.
  if (a->deferred)
    for (auto& keys : *a->deferred) keys.clear();
  // With no records left, First goes to the end position.
  a->First(false);
  return true;
}

// ---- State ---------------------------------------------------------------------------

std::vector<AreaInfo> WorkAreas::OpenAreas() const {
  std::vector<AreaInfo> out;
  // Walks all 255 slots, not only up to top_slot_.
  for (int s = 1; s <= kSlots; ++s) {
    Area* a = AreaAt(s);
    if (!a) continue;
    AreaInfo i;
    i.slot = s;
    i.alias = a->alias;
    i.path = a->path;
    i.current = s == selected_;
    i.recno = a->recno;
    i.reccount = a->Count();
    i.bof = a->bof;
    i.eof = a->eof;
    i.order = a->order;
    i.driver = kDriver;
    if (a->cdx) {
      for (int t = 0; t < a->cdx->TagCount(); ++t) {
        const cdx::TagInfo& ti = a->cdx->Tag(t);
        // As in Orders(), a candidate tag is reported as unique.
        i.orders.push_back({ti.name, ti.key_expr, ti.for_expr, ti.unique || ti.candidate, ti.descending});
      }
    }
    out.push_back(std::move(i));
  }
  return out;
}

std::string WorkAreas::TablePath() const {
  Area* a = Current();
  return a ? a->path : std::string();
}

}  // namespace kx::tables
