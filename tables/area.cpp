#include "tables/area.h"

#include <algorithm>

#include "base/phase_times.h"
#include "tables/codec.h"

namespace kx::tables {

Fault IndexFault(const std::string& path, const platform::Status& s) {
  Fault f;
  f.file = path;
  f.what = s.message();
  if (s.code() == cdx::kErrCorrupt) {
    f.engine = kEngineCorrupt;
  } else if (s.code() == cdx::kErrDuplicateKey) {
    f.engine = kEngineDuplicateKey;
  } else if (s.code() == cdx::kErrExpression || s.code() == cdx::kErrUnsupported) {
    f.engine = kEngineBadExpression;
  } else if (s.code() < 0x10000) {
    f.engine = kEngineReadWrite;
    f.os_code = s.code();
  } else {
    f.engine = kEngineCorrupt;
  }
  return f;
}

Area::~Area() = default;

Fault Area::CursorFault(const platform::Status& s) const {
  return IndexFault(path + ".cdx", s);
}

namespace {
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k) {
    char x = a[k], y = b[k];
    if (x >= 'a' && x <= 'z') x = char(x - 32);
    if (y >= 'a' && y <= 'z') y = char(y - 32);
    if (x != y) return false;
  }
  return true;
}
}  // namespace

int Area::FieldIndex(std::string_view name) const {
  for (size_t i = 0; i < catalog_.size(); ++i)
    if (SameName(catalog_[i].name, name)) return int(i);
  // A table of a database container keeps 10-character names in its file
  // and the long ones in the container, which its expressions may use.
  if (name.size() > 10) {
    for (const auto& [long_name, i] : long_names)
      if (SameName(long_name, name)) return i;
    // Without the container: the field the name was cut to, when that is
    // unambiguous. Names that agree in their first 9 characters were cut
    // with a number at the end ("customer_id" and "customer_idx" to
    // CUSTOMER_I and CUSTOMER_2): then only the container can tell.
    if (!long_names.empty()) return -1;
    int found = -1, alike = 0;
    for (size_t i = 0; i < catalog_.size(); ++i) {
      const std::string& n = catalog_[i].name;
      if (n.size() >= 9 && SameName(n.substr(0, 9), name.substr(0, 9))) ++alike;
      if (SameName(n, name.substr(0, 10))) found = int(i);
    }
    return alike == 1 ? found : -1;
  }
  return -1;
}

Value Area::FieldValue(int i) const {
  if (!eval_rec_ || i < 0 || size_t(i) >= dbf->fields().size()) return Value();
  const DbfField& f = dbf->fields()[size_t(i)];
  if (f.info.type == 'T' && !IsNullField(*dbf, f, *eval_rec_)) {
    // Datetimes as the index wants them: the day number and the time of day
    // in milliseconds as a fraction of the day (0 when empty).
    const auto* p = reinterpret_cast<const unsigned char*>(eval_rec_->data()) + f.offset;
    int32_t jdn = static_cast<int32_t>(GetLe32(p));
    uint32_t ms = GetLe32(p + 4);
    return Value::Number(jdn > 0 ? double(jdn) + double(ms) / 86400000.0 : 0.0);
  }
  Fault ignored;
  return DecodeField(*dbf, f, *eval_rec_, memo.get(), &ignored);
}

Fault Area::KeysOf(const std::string& r, uint32_t n, cdx::RecordKeys* keys, bool computable_only) {
  if (!cdx || !cdx->bound()) {
    keys->clear();
    return Fault::Ok();
  }
  eval_rec_ = &r;
  eval_recno_ = n;
  platform::Status s = cdx->ComputeKeys(*this, keys, computable_only);  // reuses the list's strings
  eval_rec_ = nullptr;
  if (!s.ok()) {
    keys->clear();
    return CursorFault(s);
  }
  return Fault::Ok();
}

Fault Area::Load(uint32_t n) {
  found = false;
  if (n >= 1 && n <= Count()) {
    Fault f = dbf->Read(n, &rec);
    if (!f.ok()) {
      recno = Count() + 1;
      rec = dbf->BlankRecord();
      eof = true;
      return f;
    }
    recno = n;
    eof = false;
  } else {
    recno = Count() + 1;
    rec = dbf->BlankRecord();
    eof = true;
  }
  cursor_synced = false;
  return Fault::Ok();
}

Fault Area::BeginChange() {
  if (dirty || pending_append) {
    dirty = true;
    return Fault::Ok();
  }
  if (cdx && cdx->bound()) {
    cdx::RecordKeys keys;
    Fault f = KeysOf(rec, recno, &keys);
    if (!f.ok()) return f;
    old_keys = std::move(keys);
  }
  dirty = true;
  return Fault::Ok();
}

void Area::Discard() {
  if (pending_append) {
    pending_append = false;
    dirty = false;
    old_keys.reset();
    Load(recno);  // now beyond the count: the end position
    return;
  }
  if (dirty) {
    dirty = false;
    old_keys.reset();
    uint32_t n = recno;
    Load(n);
  }
}

Fault Area::Flush() {
  if (!dirty && !pending_append) return Fault::Ok();
  bool indexed = cdx && cdx->bound();
  // The keys of the last record appended in a bulk append lend their
  // strings to this one's.
  cdx::RecordKeys new_keys;
  if (indexed) {
    new_keys.swap(appended_keys_);
    PhaseTimer timer(Phase::kComputeKeys);
    Fault f = KeysOf(rec, recno, &new_keys);
    if (!f.ok()) return f;
  }
  if (deferred) {
    if (indexed && pending_append) {
      // The keys wait for the build; the record joins the block of records
      // to write (DbfFile::BeginBlockAppends).
      PhaseTimer timer(Phase::kWriteRecords);
      Fault f = dbf->Append(rec);
      if (!f.ok()) return f;
      for (size_t t = 0; t < new_keys.size() && t < deferred->size(); ++t)
        if (new_keys[t]) (*deferred)[t].Add(*new_keys[t], recno);
      appended_keys_ = std::move(new_keys);
      Written();
      return Fault::Ok();
    }
    // A change to a record written before: its keys are in the lists, not
    // in the tags, so the tags are built first and the change goes the
    // usual way.
    Fault f = BuildDeferred();
    if (!f.ok()) return f;
  }
  cdx::RecordKeys before;
  if (indexed && !pending_append && old_keys) before = *old_keys;
  before.resize(new_keys.size());
  // Index first, tag by tag, so that a refused key (a candidate tag's
  // duplicate) leaves every tag and the table as they were.
  std::vector<int> changed;
  auto undo = [&] {
    for (auto it = changed.rbegin(); it != changed.rend(); ++it) {
      size_t t = size_t(*it);
      if (new_keys[t]) cdx->Remove(*it, *new_keys[t], recno);
      if (before[t]) cdx->Insert(*it, *before[t], recno);
    }
  };
  for (size_t t = 0; t < new_keys.size(); ++t) {
    if (before[t] == new_keys[t] && !pending_append) continue;
    if (before[t]) {
      platform::Status s = cdx->Remove(int(t), *before[t], recno);
      if (!s.ok()) {
        undo();
        return CursorFault(s);
      }
    }
    if (new_keys[t]) {
      platform::Status s = cdx->Insert(int(t), *new_keys[t], recno);
      if (!s.ok()) {
        if (before[t]) cdx->Insert(int(t), *before[t], recno);
        undo();
        Fault f = CursorFault(s);
        if (f.engine == kEngineDuplicateKey)
          f.what = "tag " + cdx->Tag(int(t)).name + " already holds the key of record " + std::to_string(recno);
        return f;
      }
    }
    changed.push_back(int(t));
  }
  const uint64_t generation = dbf->generation();
  Fault f = pending_append ? dbf->Append(rec) : dbf->Write(recno, rec);
  if (!f.ok()) {
    undo();
    return f;
  }
  KeepKeyHolders(generation, changed, before, new_keys);
  // A UNIQUE tag holds each key once, for the first record (in record order)
  // that has it. When this record gave its key up, the next record with that
  // key takes the entry.
  for (int t : changed) {
    const cdx::TagInfo& info = cdx->Tag(t);
    if (!info.unique || info.candidate || !before[size_t(t)]) continue;
    f = Reown(t, *before[size_t(t)]);
    if (!f.ok()) return f;
  }
  Written();
  return Fault::Ok();
}

void Area::Written() {
  pending_append = false;
  dirty = false;
  old_keys.reset();
  cursor_synced = false;
}

Fault Area::Reown(int tag, const std::string& key) {
  bool held = false;
  std::unique_ptr<cdx::Cursor> c = cdx->NewCursor(tag);
  platform::Status s = c->Seek(key, &held);
  if (!s.ok()) return CursorFault(s);
  if (held && c->Valid() && c->key() == key) return Fault::Ok();
  uint32_t next = 0;
  if (!shared) {
    Fault f = ReadKeyHolders(tag);
    if (!f.ok()) return f;
    const auto& records = key_holders_[size_t(tag)]->records;
    auto it = records.find(key);
    if (it != records.end()) {
      for (uint32_t n : it->second) {
        if (n != recno) {
          next = n;
          break;
        }
      }
    }
  } else {
    Fault f = ScanKeys(tag, [&](uint32_t n, std::string&& k) {
      if (n != recno && k == key) next = n;
      return next == 0;
    });
    if (!f.ok()) return f;
  }
  if (next == 0) return Fault::Ok();
  s = cdx->Insert(tag, key, next);
  return s.ok() ? Fault::Ok() : CursorFault(s);
}

std::string Area::TagSignature(int tag) const {
  const cdx::TagInfo& t = cdx->Tag(tag);
  return std::to_string(t.header_offset) + '\n' + t.name + '\n' + t.key_expr + '\n' + t.for_expr + '\n' +
         std::to_string(t.key_length) + '\n' + std::to_string(int(t.collation)) + (t.descending ? "D" : "A");
}

Fault Area::ReadKeyHolders(int tag) {
  if (key_holders_.size() < size_t(cdx->TagCount())) key_holders_.resize(size_t(cdx->TagCount()));
  std::optional<KeyHolders>& h = key_holders_[size_t(tag)];
  std::string signature = TagSignature(tag);
  if (h && h->generation == dbf->generation() && h->tag == signature) return Fault::Ok();
  h.reset();
  KeyHolders fresh;
  fresh.tag = std::move(signature);
  fresh.generation = dbf->generation();
  Fault f = ScanKeys(tag, [&](uint32_t n, std::string&& k) {
    fresh.records[std::move(k)].insert(n);
    return true;
  });
  if (!f.ok()) return f;
  h = std::move(fresh);
  return Fault::Ok();
}

Fault Area::ScanKeys(int tag, const std::function<bool(uint32_t, std::string&&)>& visit) {
  std::string other;
  cdx::RecordKeys keys;
  for (uint32_t n = 1; n <= dbf->record_count(); ++n) {
    Fault f = dbf->Read(n, &other);
    if (!f.ok()) return f;
    f = KeysOf(other, n, &keys);
    if (!f.ok()) return f;
    if (size_t(tag) < keys.size() && keys[size_t(tag)] && !visit(n, std::move(*keys[size_t(tag)]))) break;
  }
  return Fault::Ok();
}

void Area::KeepKeyHolders(uint64_t generation, const std::vector<int>& changed, const cdx::RecordKeys& before,
                          const cdx::RecordKeys& after) {
  for (size_t t = 0; t < key_holders_.size(); ++t) {
    std::optional<KeyHolders>& h = key_holders_[t];
    if (!h) continue;
    if (h->generation != generation) {
      h.reset();  // out of step already: read again when needed
      continue;
    }
    h->generation = dbf->generation();
    if (std::find(changed.begin(), changed.end(), int(t)) == changed.end()) continue;
    if (t < before.size() && before[t]) {
      auto it = h->records.find(*before[t]);
      if (it != h->records.end()) {
        it->second.erase(recno);
        if (it->second.empty()) h->records.erase(it);
      }
    }
    if (t < after.size() && after[t]) h->records[*after[t]].insert(recno);
  }
}

bool Area::Defer() {
  if (deferred) return true;
  if (shared || read_only || !cdx || !cdx->bound() || dirty || pending_append || dbf->record_count() != 0)
    return false;
  for (int t = 0; t < cdx->TagCount(); ++t) {
    if (cdx->Tag(t).candidate) return false;
    // A stale index (keys without records) keeps the usual way: a tag is
    // built only into an empty one.
    std::unique_ptr<cdx::Cursor> c = cdx->NewCursor(t);
    if (!c->First().ok() || c->Valid()) return false;
  }
  deferred.emplace();
  for (int t = 0; t < cdx->TagCount(); ++t) deferred->emplace_back(cdx->Tag(t).key_length);
  // A refill cut short is done again from the start, so the records go out
  // in large blocks rather than one by one.
  dbf->BeginBlockAppends();
  return true;
}

Fault Area::BuildDeferred() {
  if (!deferred) return Fault::Ok();
  PhaseTimer phase(Phase::kTagBuilds);
  // The records first, then the tags that point at them.
  {
    PhaseTimer timer(Phase::kWriteRecords);
    Fault written = dbf->EndBlockAppends();
    if (!written.ok()) return written;
  }
  std::vector<cdx::CdxFile::KeySlots> lists = std::move(*deferred);
  deferred.reset();
  for (size_t t = 0; t < lists.size(); ++t) {
    PhaseTimer timer(Phase::kWriteTags);
    platform::Status s = cdx->BuildTag(int(t), std::move(lists[t]));
    if (!s.ok()) return CursorFault(s);
  }
  cursor_synced = false;
  return Fault::Ok();
}

bool Area::Visible(uint32_t n, Fault* f) {
  *f = dbf->Read(n, &visible_rec_);
  if (!f->ok()) return false;
  return visible_rec_.empty() || visible_rec_[0] != '*';
}

Fault Area::LoadVisible(uint32_t n) {
  found = false;
  rec.swap(visible_rec_);
  recno = n;
  eof = false;
  cursor_synced = false;
  return Fault::Ok();
}

Fault Area::NextVisible(uint32_t n, bool forward, uint32_t count, bool* hit) {
  *hit = false;
  for (; n >= 1 && n <= count; forward ? ++n : --n) {
    Fault f;
    if (Visible(n, &f)) {
      *hit = true;
      return LoadVisible(n);
    }
    if (!f.ok()) return f;
  }
  return Fault::Ok();
}

Fault Area::NextVisibleInTag(bool forward, uint32_t count, bool* hit) {
  *hit = false;
  while (cursor->Valid()) {
    uint32_t n = cursor->recno();
    if (n < 1 || n > count) return Fault{kEngineCorrupt, 0, path + ".cdx",
                                         "index holds record " + std::to_string(n) + " of " + std::to_string(count)};
    Fault f;
    if (Visible(n, &f)) {
      f = LoadVisible(n);
      cursor_synced = true;
      *hit = true;
      return f;
    }
    if (!f.ok()) return f;
    platform::Status s = forward ? cursor->Next() : cursor->Prev();
    if (!s.ok()) return CursorFault(s);
  }
  return Fault::Ok();
}

Fault Area::First(bool from_end) {
  bof = eof = false;
  found = false;
  uint32_t count = Count();
  bool hit = false;
  Fault f;
  if (order == 0) {
    f = NextVisible(from_end ? count : 1, !from_end, count, &hit);
  } else {
    platform::Status s = from_end ? cursor->Last() : cursor->First();
    if (!s.ok()) return CursorFault(s);
    f = NextVisibleInTag(!from_end, count, &hit);
  }
  if (hit || !f.ok()) return f;
  Load(0);
  bof = eof = true;
  return Fault::Ok();
}

Fault Area::SyncCursor() {
  // Exactly on the current record's entry, or (a record its tag leaves out)
  // where its key would be.
  cursor_synced = true;
  if (AtEnd()) return Fault::Ok();
  cdx::RecordKeys keys;
  Fault f = KeysOf(rec, recno, &keys);
  if (!f.ok()) return f;
  size_t t = size_t(order - 1);
  if (t < keys.size() && keys[t]) {
    bool hit = false;
    platform::Status s = cursor->SeekEntry(*keys[t], recno, &hit);
    if (!s.ok()) return CursorFault(s);
    if (hit) return Fault::Ok();
    s = cursor->Seek(*keys[t], &hit);
    if (!s.ok()) return CursorFault(s);
  }
  cursor_synced = false;  // soft position: the entry after the record
  return Fault::Ok();
}

Fault Area::Step(bool forward, bool* moved) {
  *moved = false;
  uint32_t count = Count();
  bof = false;
  Fault f;
  if (order == 0) {
    if (forward && AtEnd()) {
      eof = true;
      return Fault::Ok();
    }
    uint32_t start = forward ? recno + 1 : AtEnd() ? count : recno - 1;
    f = NextVisible(start, forward, count, moved);
  } else {
    // In tag order.
    platform::Status s;
    if (AtEnd()) {
      if (forward) {
        eof = true;
        return Fault::Ok();
      }
      s = cursor->Last();
      if (!s.ok()) return CursorFault(s);
    } else {
      bool exact = true;
      if (!cursor_synced) {
        f = SyncCursor();
        if (!f.ok()) return f;
        exact = cursor_synced;
      }
      if (forward) {
        if (exact && cursor->Valid()) s = cursor->Next();
      } else {
        if (!cursor->Valid()) s = cursor->Last();
        else s = cursor->Prev();
      }
      if (!s.ok()) return CursorFault(s);
    }
    f = NextVisibleInTag(forward, count, moved);
  }
  if (*moved || !f.ok()) return f;
  if (forward) {
    Load(0);
    eof = true;
    return Fault::Ok();
  }
  f = First(false);
  bof = true;
  return f;
}

}  // namespace kx::tables
