/*
 * Verifies a table's compound index against its records. It first runs the index's own structural
 * check. It then derives, for every tag, the entries the records should produce, by passing each
 * record from 1 to the record count through KeysOf. Each readable tag's stored entries are read in
 * full and checked for key order, compared with the expected list, and finally found again through
 * a cursor seek. The first fault found is returned. Tags that cannot be read, or whose keys cannot
 * be computed, only add a line to `notes`.
 */
#include "tables/check.h"

#include <algorithm>
#include <map>

namespace kx::tables {

Fault CheckIndex(Area& a, std::vector<std::string>* notes) {
  // Nothing to verify without an index, so the table passes.
  if (!a.cdx) return Fault::Ok();
  const std::string cdx_path = a.path + ".cdx";
  platform::Status s = a.cdx->Check();
  if (!s.ok()) return IndexFault(cdx_path, s);
  // When the tags are not bound to this table, keys cannot be computed, so this is reported as a
  // bad expression rather than as corruption.
  if (!a.cdx->bound()) return Fault{kEngineBadExpression, 0, cdx_path, "the tags cannot be evaluated on this table"};
  uint32_t count = a.dbf->record_count();
  int tags = a.cdx->TagCount();
  // Expected entries of every tag, from the records.
  std::vector<std::vector<cdx::CdxFile::Entry>> want(static_cast<size_t>(tags));
  std::string rec;
  for (uint32_t n = 1; n <= count; ++n) {
    Fault f = a.dbf->Read(n, &rec);
    if (!f.ok()) return f;
    cdx::RecordKeys keys;
    // A record gives tag t an entry only when keys[t] is set, and `keys` may hold fewer slots than
    // there are tags; missing slots give no entry.
    f = a.KeysOf(rec, n, &keys, true);
    if (!f.ok()) return f;
    // Entries are pushed in record order, so each expected list starts sorted by record number.
    for (int t = 0; t < tags && size_t(t) < keys.size(); ++t)
      if (keys[size_t(t)]) want[size_t(t)].push_back({*keys[size_t(t)], n});
  }
  for (int t = 0; t < tags; ++t) {
    const cdx::TagInfo& tag = a.cdx->Tag(t);
    std::string where = "tag " + tag.name + ": ";
    if (!tag.walkable) {
      if (notes) notes->push_back(where + "not read (" + tag.unmaintained + ")");
      continue;
    }
    std::vector<cdx::CdxFile::Entry> have;
    s = a.cdx->ReadAll(t, &have);
    if (!s.ok()) return IndexFault(cdx_path, s);
    // A descending tag is read high to low; reversed, it can be checked with the same ascending
    // comparison.
    if (tag.descending) std::reverse(have.begin(), have.end());
    // Keys in order, equal keys by record number.
    for (size_t i = 1; i < have.size(); ++i) {
      int c = have[i - 1].key.compare(have[i].key);
      // Equal keys need strictly rising record numbers, so ("A",5) followed by ("A",3), or a
      // repeated ("A",5), fails.
      if (c > 0 || (c == 0 && have[i - 1].recno >= have[i].recno))
        return Fault{kEngineCorrupt, 0, cdx_path,
                     where + "entries out of order at record " + std::to_string(have[i].recno)};
    }
    if (!tag.unmaintained.empty()) {
      if (notes) notes->push_back(where + "order checked, keys not recomputed (" + tag.unmaintained + ")");
      continue;
    }
    std::vector<cdx::CdxFile::Entry>& exp = want[size_t(t)];
    // Sorting by the same key-then-record order as the check above makes position i of `exp` the
    // entry expected at position i of `have`.
    std::sort(exp.begin(), exp.end(), [](const auto& x, const auto& y) {
      int c = x.key.compare(y.key);
      return c < 0 || (c == 0 && x.recno < y.recno);
    });
    // Here any record carrying a key may hold its single entry: if records 2 and 7 both give "X",
    // by_key["X"] is {2,7}, and one stored "X" entry for record 2 or 7 is accepted.
    if (tag.unique || tag.candidate) {
      // One entry per distinct key, held by a record with that key.
      std::map<std::string, std::vector<uint32_t>> by_key;
      for (const auto& e : exp) by_key[e.key].push_back(e.recno);
      if (have.size() != by_key.size())
        return Fault{kEngineCorrupt, 0, cdx_path,
                     where + std::to_string(have.size()) + " entries for " + std::to_string(by_key.size()) +
                         " distinct keys"};
      for (const auto& e : have) {
        auto it = by_key.find(e.key);
        if (it == by_key.end() || std::find(it->second.begin(), it->second.end(), e.recno) == it->second.end())
          return Fault{kEngineCorrupt, 0, cdx_path,
                       where + "entry of record " + std::to_string(e.recno) + " does not match its key"};
      }
    } else {
      // The common prefix is compared first, so a missing or extra record is reported at the first
      // position where the record numbers part.
      for (size_t i = 0; i < std::min(have.size(), exp.size()); ++i) {
        if (have[i].recno != exp[i].recno)
          return Fault{kEngineCorrupt, 0, cdx_path,
                       where + "entry " + std::to_string(i + 1) + " is record " + std::to_string(have[i].recno) +
                           ", the records give record " + std::to_string(exp[i].recno)};
        if (have[i].key != exp[i].key)
          return Fault{kEngineCorrupt, 0, cdx_path,
                       where + "entry " + std::to_string(i + 1) + " (record " + std::to_string(have[i].recno) +
                           ") holds a key that differs from the one its record gives"};
      }
      // This is reached only when the common prefix matched, so any difference lies in trailing
      // entries.
      if (have.size() != exp.size())
        return Fault{kEngineCorrupt, 0, cdx_path,
                     where + std::to_string(have.size()) + " entries for " + std::to_string(exp.size()) +
                         " records that belong in it"};
    }
    // Every key is found by a seek.
    std::unique_ptr<cdx::Cursor> cur = a.cdx->NewCursor(t);
    for (const auto& e : have) {
      bool found = false;
      // SeekEntry looks for the exact key and record pair, and the cursor must then sit on that
      // record.
      s = cur->SeekEntry(e.key, e.recno, &found);
      if (!s.ok()) return IndexFault(cdx_path, s);
      if (!found || !cur->Valid() || cur->recno() != e.recno)
        return Fault{kEngineCorrupt, 0, cdx_path, where + "a seek does not find record " + std::to_string(e.recno)};
      // A seek by key alone need only land on some entry with that key; with duplicate keys this
      // may be another record.
      s = cur->Seek(e.key, &found);
      if (!s.ok()) return IndexFault(cdx_path, s);
      if (!found || !cur->Valid() || cur->key() != e.key)
        return Fault{kEngineCorrupt, 0, cdx_path,
                     where + "a seek of the key of record " + std::to_string(e.recno) + " finds nothing"};
    }
  }
  return Fault::Ok();
}

}  // namespace kx::tables
