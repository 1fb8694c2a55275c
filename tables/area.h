// One open table: its files, its position and its pending record. The work
// areas (workareas.cpp) drive it; tools of the engine (dbftool) read it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tables/cdx/cdx.h"
#include "tables/cdx/expr.h"
#include "tables/dbf.h"
#include "tables/fault.h"
#include "tables/fpt.h"
#include "tables/workareas.h"

namespace kx::tables {

// Lock offsets of the Visual FoxPro convention: the append lock on the byte
// at kLockBase, record n on the byte at kLockBase - n, the whole file on the
// range below kLockBase that holds every record lock.
inline constexpr uint64_t kLockBase = 0x7FFFFFFEull;
inline constexpr uint64_t kFileLockStart = 0x40000000ull;

// `s` with the ASCII letters a-z in upper case (field names and aliases).
inline std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return s;
}

class Area final : public cdx::RecordContext {
 public:
  Area() = default;
  ~Area() override;

  // ---- cdx::RecordContext, over the record image in eval_rec_ ----
  int FieldCount() const override { return int(catalog_.size()); }
  int FieldIndex(std::string_view name) const override;
  const cdx::FieldInfo& Field(int i) const override { return catalog_[size_t(i)]; }
  Value FieldValue(int i) const override;
  uint32_t RecNo() const override { return eval_recno_; }
  bool Deleted() const override { return eval_rec_ && !eval_rec_->empty() && (*eval_rec_)[0] == '*'; }
  std::string_view FieldBytes(int i) const override {
    if (!eval_rec_ || i < 0 || size_t(i) >= dbf->fields().size()) return {};
    const DbfField& f = dbf->fields()[size_t(i)];
    if (f.null_bit >= 0 || size_t(f.offset) + size_t(f.info.length) > eval_rec_->size()) return {};
    return std::string_view(*eval_rec_).substr(f.offset, size_t(f.info.length));
  }

  // The keys of record image `rec` (number `recno`) for every tag.
  // `computable_only`: see cdx::CdxFile::ComputeKeys.
  Fault KeysOf(const std::string& rec, uint32_t recno, cdx::RecordKeys* keys, bool computable_only = false);

  // Number of records including a pending append.
  uint32_t Count() const { return dbf->record_count() + (pending_append ? 1 : 0); }
  bool AtEnd() const { return recno < 1 || recno > Count(); }
  // Loads record `n` (or the end position) as the current one. REQUIRES: no
  // pending change.
  Fault Load(uint32_t n);
  // Writes the pending record: memo blocks are already out; the index keys,
  // then the record (an appended one: data, end byte, header count).
  Fault Flush();
  // Drops a pending change (the record as it is on disk stays).
  void Discard();
  // The record about to change: keeps its old keys once.
  Fault BeginChange();

  // Walks. `forward`: one visible record on in the current order.
  Fault First(bool from_end);
  Fault Step(bool forward, bool* moved);
  Fault SyncCursor();

  std::string alias;
  std::string path;  // without extension
  int slot = 0;
  bool shared = false;
  bool read_only = false;
  std::unique_ptr<DbfFile> dbf;
  std::unique_ptr<MemoFile> memo;
  std::unique_ptr<cdx::CdxFile> cdx;
  std::vector<cdx::FieldInfo> catalog_;
  // The long field names a database container gives this table's fields
  // (long name, field index), when the table belongs to one.
  std::vector<std::pair<std::string, int>> long_names;
  int order = 0;
  std::unique_ptr<cdx::Cursor> cursor;
  bool cursor_synced = false;

  uint32_t recno = 0;
  std::string rec;
  bool bof = false;
  bool eof = true;
  bool found = false;
  bool dirty = false;
  bool pending_append = false;
  std::optional<cdx::RecordKeys> old_keys;

  // Bulk filling of an empty table (append from, a bulk-append bracket):
  // while `deferred` holds one list per tag, each appended record leaves its
  // keys here when it is written instead of inserting them, and
  // BuildDeferred builds every tag from its list (CdxFile::BuildTag).
  std::optional<std::vector<cdx::CdxFile::KeySlots>> deferred;
  // Starts deferring the keys when the table allows it: opened exclusively
  // and writable, a bound index whose tags are all empty and none of them a
  // candidate tag (which must refuse each duplicate as it comes), no record
  // and no pending change. True when the keys are deferred (also when they
  // already were); false leaves key-by-key maintenance on.
  bool Defer();
  // Builds every tag from its deferred keys and returns to key-by-key
  // maintenance (also on failure: the index must then be rebuilt).
  Fault BuildDeferred();
  // After this record gave `key` of UNIQUE tag `tag` up: gives the entry to
  // the lowest-numbered other record with that key, when the tag lost it.
  Fault Reown(int tag, const std::string& key);

  std::set<uint32_t> record_locks;
  bool file_locked = false;
  // The byte ranges (offset, length) that make up the file lock: the range
  // below kLockBase locked around the bytes of the records this handle had
  // locked, and those bytes (Windows refuses a lock that overlaps one of
  // the same handle, and unlocks only ranges exactly as they were locked).
  std::vector<std::pair<uint64_t, uint64_t>> file_lock_ranges;
  bool append_locked = false;

 private:
  Fault CursorFault(const platform::Status& s) const;
  // The pending record is written: no change pending any more.
  void Written();
  bool Visible(uint32_t n, Fault* f);
  // Makes record n, just read by Visible, the current record.
  Fault LoadVisible(uint32_t n);
  // Loads the first visible record from n on, going forward or back in
  // natural order (*hit false when there is none up to the end or record 1);
  // NextVisibleInTag the same from the cursor's key along the tag.
  Fault NextVisible(uint32_t n, bool forward, uint32_t count, bool* hit);
  Fault NextVisibleInTag(bool forward, uint32_t count, bool* hit);
  std::string visible_rec_;
  cdx::RecordKeys appended_keys_;  // spent keys of a bulk append, their room reused
  // The records that have each key of a UNIQUE tag, for Reown in an
  // exclusive open: read from the whole table by the tag's first Reown, kept
  // in step by Flush, and read again when the table's generation moved on
  // by another way (a bulk append, an emptying) or the tag is not the one
  // they were read for. A shared open reads the table at each Reown, as
  // other programs may have changed any record.
  struct KeyHolders {
    std::string tag;          // TagSignature of the tag they were read for
    uint64_t generation = 0;  // of the table when they were last in step
    std::unordered_map<std::string, std::set<uint32_t>> records;
  };
  std::vector<std::optional<KeyHolders>> key_holders_;
  std::string TagSignature(int tag) const;
  Fault ReadKeyHolders(int tag);
  // Reads every record in record order and gives `visit` each one that has
  // a key in tag `tag`, until `visit` answers false.
  Fault ScanKeys(int tag, const std::function<bool(uint32_t, std::string&&)>& visit);
  // Flush wrote record `recno`, whose keys went from `before` to `after`
  // for the tags in `changed`; `generation` is the table's before the write.
  void KeepKeyHolders(uint64_t generation, const std::vector<int>& changed, const cdx::RecordKeys& before,
                      const cdx::RecordKeys& after);
  mutable const std::string* eval_rec_ = nullptr;
  uint32_t eval_recno_ = 0;
};

// A fault from an index call.
Fault IndexFault(const std::string& path, const platform::Status& s);

}  // namespace kx::tables
