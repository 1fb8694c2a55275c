// Record, file and append locks of shared opens, on the byte offsets of the
// Visual FoxPro convention (area.h).
#include "tables/workareas.h"

#include <utility>
#include <vector>

#include "tables/area.h"

namespace kx::tables {

bool WorkAreas::LockRecord(uint32_t recno) {
  last_error_ = 0;
  Area* a = Current();
  if (!a) return false;
  if (!a->shared || a->file_locked || a->record_locks.count(recno)) return true;
  if (!a->dbf->file()->Lock(kLockBase - recno, 1).ok()) {
    last_error_ = kEngineLockRefused;
    return false;
  }
  a->record_locks.insert(recno);
  // What another user wrote before the lock is what this record holds now.
  if (recno == a->recno && !a->dirty && !a->pending_append) a->Load(recno);
  return true;
}

bool WorkAreas::UnlockRecord(uint32_t recno) {
  last_error_ = 0;
  Area* a = Current();
  if (!a) return false;
  if (!a->record_locks.count(recno)) return true;
  if (recno == a->recno && !FlushArea(a)) return false;
  a->dbf->file()->Unlock(kLockBase - recno, 1);
  a->record_locks.erase(recno);
  return true;
}

bool WorkAreas::LockFile() {
  last_error_ = 0;
  Area* a = Current();
  if (!a) return false;
  if (!a->shared || a->file_locked) return true;
  // The whole range below kLockBase, locked around the bytes of the records
  // this handle holds, which stay locked and become part of the file lock:
  // no moment leaves one of those records unlocked.
  std::vector<std::pair<uint64_t, uint64_t>> gaps, held;
  uint64_t from = kFileLockStart;
  for (auto it = a->record_locks.rbegin(); it != a->record_locks.rend(); ++it) {  // ascending offsets
    uint64_t byte = kLockBase - *it;
    if (byte < from) continue;
    if (byte > from) gaps.push_back({from, byte - from});
    held.push_back({byte, 1});
    from = byte + 1;
  }
  if (from < kLockBase) gaps.push_back({from, kLockBase - from});
  for (size_t i = 0; i < gaps.size(); ++i) {
    if (!a->dbf->file()->Lock(gaps[i].first, gaps[i].second).ok()) {
      for (size_t k = 0; k < i; ++k) a->dbf->file()->Unlock(gaps[k].first, gaps[k].second);
      last_error_ = kEngineLockRefused;
      return false;
    }
  }
  a->file_lock_ranges = std::move(gaps);
  a->file_lock_ranges.insert(a->file_lock_ranges.end(), held.begin(), held.end());
  a->record_locks.clear();
  a->file_locked = true;
  a->dbf->RefreshCount();
  return true;
}

bool WorkAreas::LockAppend() {
  last_error_ = 0;
  Area* a = Current();
  if (!a) return false;
  if (!a->shared || a->append_locked) return true;
  if (!a->dbf->file()->Lock(kLockBase, 1).ok()) {
    last_error_ = kEngineLockRefused;
    return false;
  }
  a->append_locked = true;
  return true;
}

void WorkAreas::UnlockAppend() {
  Area* a = Current();
  if (!a || !a->append_locked) return;
  a->dbf->file()->Unlock(kLockBase, 1);
  a->append_locked = false;
}

void WorkAreas::UnlockAll() {
  last_error_ = 0;
  Area* a = Current();
  if (!a || !a->shared) return;
  FlushArea(a);
  if (a->cdx) a->cdx->Flush();
  for (uint32_t n : a->record_locks) a->dbf->file()->Unlock(kLockBase - n, 1);
  a->record_locks.clear();
  for (const auto& [offset, length] : a->file_lock_ranges) a->dbf->file()->Unlock(offset, length);
  a->file_lock_ranges.clear();
  a->file_locked = false;
  UnlockAppend();
}

bool WorkAreas::IsShared() const {
  Area* a = Current();
  return a && a->shared;
}

bool WorkAreas::IsReadOnly() const {
  Area* a = Current();
  return a && a->read_only;
}

}  // namespace kx::tables
