// APPEND FROM: the records of another table added to the selected one, field
// by field by name.
#include "tables/workareas.h"

#include <string>
#include <utility>
#include <vector>

#include "base/phase_times.h"
#include "errors/record/error_record.h"
#include "tables/area.h"
#include "tables/codec.h"

namespace kx::tables {

bool WorkAreas::AppendFrom(const std::string& path, const std::function<bool()>& before_each) {
  last_error_ = 0;
  SetNetErr(false);
  Area* target = Current();
  if (!target) {
    Raise(Fault{kEngineNotOpen, 0, "", "no table is selected"}, kGenNoTable, "APPEND FROM", false);
    return false;
  }
  if (RefuseChange(target, "append", "APPEND FROM") || !FlushArea(target)) return false;
  int target_slot = selected_;
  int src_slot = 0;
  std::string temp_alias;
  for (int n = 1; temp_alias.empty(); ++n) {
    std::string candidate = "__APPFROM" + std::to_string(n);
    if (!SlotOf(candidate)) temp_alias = candidate;
  }
  if (!OpenInto(path, temp_alias, OpenMode::Exclusive, true, &src_slot)) {
    selected_ = target_slot;
    return false;
  }
  Area* src = AreaAt(src_slot);
  selected_ = target_slot;

  // Field pairs by name; a pair of the same type and shape is copied as bytes.
  struct Pair {
    const DbfField* from;
    const DbfField* to;
    bool raw;
  };
  std::vector<Pair> pairs;
  for (const DbfField& sf : src->dbf->fields()) {
    int t = target->FieldIndex(UpperAscii(sf.info.name));
    if (t < 0) continue;
    const DbfField& tf = target->dbf->fields()[size_t(t)];
    bool raw = SameShape(sf, tf) && !IsMemoType(sf.info.type);
    pairs.push_back({&sf, &tf, raw});
  }
  auto family = [](char t) -> char {
    switch (t) {
      case 'N': case 'F': case 'I': case 'B': case 'Y': return 'N';
      case 'D': case 'T': return 'D';
      case 'C': case 'V': case 'Q': case 'M': case 'G': case 'P': case 'W': return 'C';
      default: return t;
    }
  };

  // Into an empty exclusive table the tags are built from the sorted keys
  // after the last record instead of growing record by record, as in a
  // bulk-append bracket (which, when open, builds them itself at its end).
  // The records reach the DBF in large blocks, each block whole before the
  // count covers it; if the program dies before the end, the DBF holds the
  // records of the blocks written so far and the index must be rebuilt from
  // the table (a refill is done again from the start).
  const bool own_build = !target->deferred && target->Defer();
  if (target->deferred) {
    // Room for a key of every source record at once, instead of growing the
    // lists (and copying them) record after record.
    for (cdx::CdxFile::KeySlots& list : *target->deferred)
      list.bytes.reserve(list.bytes.size() + size_t(src->dbf->record_count()) * list.width());
  }

  bool ok = true;
  Fault f;
  {
    PhaseTimer timer(Phase::kReadRecords);
    f = src->First(false);
  }
  while (ok && f.ok() && !src->AtEnd()) {
    if (before_each && !before_each()) break;
    if (!AppendBlankIn(target)) {
      ok = false;
      break;
    }
    for (const Pair& p : pairs) {
      if (p.raw) {
        target->rec.replace(p.to->offset, size_t(p.to->info.length), src->rec, p.from->offset,
                            size_t(p.from->info.length));
        continue;
      }
      Fault rf;
      Value v = DecodeField(*src->dbf, *p.from, src->rec, src->memo.get(), &rf);
      if (!rf.ok()) {
        Raise(rf, kGenRead, p.from->info.name, false);
        continue;
      }
      if (family(p.from->info.type) != family(p.to->info.type) && !v.IsNil()) {
        Fault tf{kEngineDataType, 0, target->path + ".dbf",
                 "field " + p.to->info.name + " of type " + p.to->info.type + " cannot take field " +
                     p.from->info.name + " of type " + p.from->info.type};
        Raise(tf, kGenDataType, p.to->info.name, false);
        continue;
      }
      if (v.IsNil() && p.to->null_bit < 0) v = BlankValue(p.to->info);
      StoreField(target, *p.to, v);
    }
    if (!FlushArea(target)) {
      ok = false;
      break;
    }
    bool moved = false;
    PhaseTimer timer(Phase::kReadRecords);
    f = src->Step(true, &moved);
  }
  if (!f.ok()) {
    Raise(f, kGenRead, "APPEND FROM", false);
    ok = false;
  }
  if (own_build && !BuildDeferred(target, "APPEND FROM")) ok = false;
  CloseSlot(src_slot, true);
  selected_ = target_slot;
  return ok;
}

}  // namespace kx::tables
