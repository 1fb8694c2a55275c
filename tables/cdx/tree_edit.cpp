// Edits of a tag's B-tree: inserting and removing entries, splitting a
// node that outgrows its page, growing a new root, emptying every tag.
#include "tables/cdx/cdx.h"

#include "tables/cdx/file_impl.h"

namespace kx::cdx {

namespace {

// Index of the first entry of `n` not before (key, recno).
size_t LowerBound(const Node& n, std::string_view key, uint32_t recno) {
  // Binary search under CompareEntry order, which compares key first and then record number.
  // Returns n.size() when every entry sorts before (key, recno).
  size_t lo = 0, hi = n.size();
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (CompareEntry(n.keys[mid], n.recnos[mid], key, recno) < 0) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// True when the child's separator is still the one the node holds.
bool Unchanged(const Node& n, size_t i, const std::vector<Sep>& sub) {
  // True only when the child still maps to one node on the same page with the same highest entry,
  // so the parent needs no change.
  return sub.size() == 1 && sub[0].page == n.children[i] && sub[0].recno == n.recnos[i] && sub[0].key == n.keys[i];
}

// Replaces entry i with the child's separators in order. Two separators grow the node by one
// entry; an empty list just removes entry i.
void ReplaceEntry(Node* n, size_t i, const std::vector<Sep>& sub) {
  n->keys.erase(n->keys.begin() + i);
  n->recnos.erase(n->recnos.begin() + i);
  n->children.erase(n->children.begin() + i);
  for (size_t j = 0; j < sub.size(); ++j) {
    n->keys.insert(n->keys.begin() + i + j, sub[j].key);
    n->recnos.insert(n->recnos.begin() + i + j, sub[j].recno);
    n->children.insert(n->children.begin() + i + j, sub[j].page);
  }
}

}  // namespace

// Stores node n (its page is n.page). When it does not fit, splits it into
// several nodes (n.page keeps the first, new pages follow in the sibling
// chain). *out receives one separator per resulting node.
Status CdxFile::Impl::StoreNode(const TagState& t, Node n, std::vector<Sep>* out) {
  // Puts the stored node into the node cache when it fits in one page. A split writes its parts
  // straight to their pages and leaves the cache as it was.
  PageBytes p;
  out->clear();
  if (EncodeNode(n, t.fill, &p)) {
    WriteRaw(n.page, p);
    // A node with no entries contributes no separator.
    if (n.size()) out->push_back({n.keys.back(), n.recnos.back(), n.page});
    // Resets the leaf measures, so InsertAt measures the cached copy again before its next
    // in-place edit.
    n.text_bytes = -1;
    nodes[n.page] = std::make_shared<Node>(std::move(n));
    return Status::Ok();
  }
  // Split: try halves, then pack greedily.
  std::vector<std::pair<size_t, size_t>> ranges;
  // Trial encoding of the entries [from, to); only the leaf bit is copied into the trial node.
  auto fits = [&](size_t from, size_t to) {
    Node part;
    part.attr = uint16_t(n.attr & 2);
    part.klen = n.klen;
    part.keys.assign(n.keys.begin() + from, n.keys.begin() + to);
    part.recnos.assign(n.recnos.begin() + from, n.recnos.begin() + to);
    if (!n.leaf()) part.children.assign(n.children.begin() + from, n.children.begin() + to);
    PageBytes tmp;
    return EncodeNode(part, t.fill, &tmp);
  };
  size_t mid = n.size() / 2;
  // Equal halves are tried first, for example 9 entries as [0,4) and [4,9). Otherwise each part
  // greedily takes as many entries as still encode.
  if (n.size() >= 2 && fits(0, mid) && fits(mid, n.size())) {
    ranges = {{0, mid}, {mid, n.size()}};
  } else {
    size_t from = 0;
    while (from < n.size()) {
      size_t to = from + 1;
      // A single entry that cannot be encoded makes every split impossible.
      if (!fits(from, to)) return Status::Error(kErrUnsupported, name + ": tag " + t.info.name + ": a key does not fit in a page");
      while (to < n.size() && fits(from, to + 1)) ++to;
      ranges.push_back({from, to});
      from = to;
    }
  }
  std::vector<uint32_t> pagesv(ranges.size());
  // The first part reuses the node's own page, so the parent's pointer to it stays valid; the
  // other parts get new pages.
  pagesv[0] = n.page;
  for (size_t i = 1; i < ranges.size(); ++i) {
    Status s = AllocPage(&pagesv[i]);
    if (!s.ok()) return s;
  }
  uint32_t old_right = n.right;
  for (size_t i = 0; i < ranges.size(); ++i) {
    Node part;
    part.page = pagesv[i];
    // The first part loses the root bit, and the others keep only the leaf bit. GrowRoot marks the
    // new root when the parts need one.
    part.attr = uint16_t(i == 0 ? n.attr & ~1u : n.attr & 2);
    part.klen = n.klen;
    // The parts are chained between the old left and right siblings in order: left, part0, part1,
    // …, old right.
    part.left = i == 0 ? n.left : pagesv[i - 1];
    part.right = i + 1 < ranges.size() ? pagesv[i + 1] : old_right;
    auto [from, to] = ranges[i];
    part.keys.assign(n.keys.begin() + from, n.keys.begin() + to);
    part.recnos.assign(n.recnos.begin() + from, n.recnos.begin() + to);
    if (!n.leaf()) part.children.assign(n.children.begin() + from, n.children.begin() + to);
    if (!EncodeNode(part, t.fill, &p)) return Status::Error(kErrUnsupported, name + ": node split failed");
    WriteRaw(part.page, p);
    out->push_back({part.keys.back(), part.recnos.back(), part.page});
  }
  // The old right neighbour's left pointer (offset 4) must now point at the last part.
  if (old_right != kNone) {
    Status s = PatchLink(t, old_right, 4, pagesv.back());
    if (!s.ok()) return s;
  }
  return Status::Ok();
}

// Sets the left (at 4) or right (at 8) sibling pointer of a page.
Status CdxFile::Impl::PatchLink(const TagState& t, uint32_t page, int at, uint32_t value) {
  // Reads, changes and writes the raw page bytes.
  if (!PageInFile(page)) return CorruptTag(&t, page, "sibling pointer outside the file");
  PageBytes p;
  Status s = ReadRaw(page, &p);
  if (!s.ok()) return s;
  PutLe32(&p[at], value);
  WriteRaw(page, p);
  return Status::Ok();
}

// Joins the node's neighbours before freeing it: for A<->B<->C, removing B sets A.right to C and
// C.left to A.
Status CdxFile::Impl::UnlinkAndFree(const TagState& t, const Node& n) {
  if (n.left != kNone) {
    Status s = PatchLink(t, n.left, 8, n.right);
    if (!s.ok()) return s;
  }
  if (n.right != kNone) {
    Status s = PatchLink(t, n.right, 4, n.left);
    if (!s.ok()) return s;
  }
  FreePage(n.page);
  return Status::Ok();
}

// The root pointer is the first field of the tag header. For the directory's TagState,
// header_offset 0 makes this the compound header's directory root.
Status CdxFile::Impl::SetRoot(TagState& t, uint32_t root) {
  PageBytes p;
  Status s = ReadRaw(t.info.header_offset, &p);
  if (!s.ok()) return s;
  PutLe32(&p[0], root);
  WriteRaw(t.info.header_offset, p);
  t.root = root;
  return Status::Ok();
}

// Builds a new root above several separators (repeats while they do not fit).
Status CdxFile::Impl::GrowRoot(TagState& t, std::vector<Sep> seps) {
  // The old root page (first separator) is no longer the root.
  {
    // Clears the root bit in the old root page's attribute word on disk.
    PageBytes p;
    Status s = ReadRaw(seps[0].page, &p);
    if (!s.ok()) return s;
    PutLe16(&p[0], Le16(&p[0]) & ~1u);
    WriteRaw(seps[0].page, p);
  }
  // Each round allocates a page. When all separators fit one interior page, it becomes the root.
  // Otherwise they are stored as a non-root interior node on that page, StoreNode splits it, and
  // its separators feed the next level up.
  while (true) {
    uint32_t page;
    Status s = AllocPage(&page);
    if (!s.ok()) return s;
    Node r;
    r.page = page;
    r.attr = 1;
    r.klen = t.info.key_length;
    for (auto& sp : seps) {
      r.keys.push_back(sp.key);
      r.recnos.push_back(sp.recno);
      r.children.push_back(sp.page);
    }
    if (seps.size() <= InteriorCapacity(r.klen)) {
      PageBytes p;
      // Cannot fail, because the entry count was checked against InteriorCapacity.
      EncodeInterior(r, &p);
      WriteRaw(page, p);
      return SetRoot(t, page);
    }
    r.attr = 0;
    std::vector<Sep> next;
    s = StoreNode(t, r, &next);
    if (!s.ok()) return s;
    seps = std::move(next);
  }
}

// Adds (key, recno) below `page`; an entry already present changes nothing.
// A node that still fits its page is changed in place and encoded later;
// one that does not is split by StoreNode.
Status CdxFile::Impl::InsertAt(TagState& t, uint32_t page, int depth, std::string_view key, uint32_t recno, std::vector<Sep>* out) {
  // Recurses to the leaf where (key, recno) belongs. *out receives this node's separators for its
  // parent: one when it still fits its page, several when it was split.
  if (depth > kMaxDepth) return CorruptTag(&t, page, "tree deeper than " + std::to_string(kMaxDepth) + " levels (a cycle?)");
  std::shared_ptr<const Node> cur;
  Status s = ReadTagNode(t, page, &cur);
  if (!s.ok()) return s;
  // m is the cache entry for this page; a fitting insert edits it directly and NodeChanged records
  // the change.
  Node* m = nodes[page].get();
  if (cur->leaf()) {
    size_t i = LowerBound(*cur, key, recno);
    // The entry already exists, so only the current separator is reported.
    if (i < cur->size() && cur->recnos[i] == recno && cur->keys[i] == key) {
      *out = {{cur->keys.back(), cur->recnos.back(), page}};
      return Status::Ok();
    }
    if (m->text_bytes < 0) MeasureLeaf(m, t.fill);
    std::string k(key);
    int klen = m->klen;
    const std::string* prev = i > 0 ? &m->keys[i - 1] : nullptr;
    // The size change is the new key packed after its predecessor, plus the change in the
    // following key's packing now that it follows the new key. Example: inserting "ABC" between
    // "AB" and "ABD" makes "ABD" share 2 bytes with "ABC" instead of with "AB".
    int delta = PackedLength(prev, k, klen, t.fill);
    if (i < m->size()) delta += PackedLength(&k, m->keys[i], klen, t.fill) - PackedLength(prev, m->keys[i], klen, t.fill);
    uint32_t max_recno = std::max(m->max_recno, recno);
    // The new highest record number is one of the measures LeafFits tests, along with count and
    // text size.
    if (LeafFits(klen, m->size() + 1, m->text_bytes + delta, max_recno)) {
      m->keys.insert(m->keys.begin() + long(i), std::move(k));
      m->recnos.insert(m->recnos.begin() + long(i), recno);
      m->text_bytes += delta;
      m->max_recno = max_recno;
      NodeChanged(page, t.fill);
      *out = {{m->keys.back(), m->recnos.back(), page}};
      return Status::Ok();
    }
    // The leaf overflows, so a copy with the new entry goes to StoreNode, which splits it.
    Node n = *cur;
    n.keys.insert(n.keys.begin() + long(i), std::move(k));
    n.recnos.insert(n.recnos.begin() + long(i), recno);
    return StoreNode(t, std::move(n), out);
  }
  if (cur->size() == 0) return CorruptTag(&t, page, "interior node without keys");
  // A key above every separator goes into the last child, and that child's separator then rises to
  // the new key.
  size_t i = std::min(LowerBound(*cur, key, recno), cur->size() - 1);
  uint32_t child = cur->children[i];
  std::vector<Sep> sub;
  s = InsertAt(t, child, depth + 1, key, recno, &sub);
  if (!s.ok()) return s;
  // The child's changes may have dropped this node from the cache.
  s = ReadTagNode(t, page, &cur);
  if (!s.ok()) return s;
  m = nodes[page].get();
  if (Unchanged(*cur, i, sub)) {
    *out = {{cur->keys.back(), cur->recnos.back(), page}};
    return Status::Ok();
  }
  // Same child page, new highest entry: only this entry's separator is updated in place.
  if (sub.size() == 1 && sub[0].page == m->children[i]) {
    // Only the child's highest entry moved.
    m->keys[i] = sub[0].key;
    m->recnos[i] = sub[0].recno;
    NodeChanged(page, t.fill);
    *out = {{m->keys.back(), m->recnos.back(), page}};
    return Status::Ok();
  }
  // The child split, so its separators replace entry i; StoreNode may then split this node as
  // well.
  Node n = *cur;
  ReplaceEntry(&n, i, sub);
  return StoreNode(t, std::move(n), out);
}

// *found false: nothing changed.
Status CdxFile::Impl::RemoveAt(TagState& t, uint32_t page, int depth, std::string_view key, uint32_t recno, bool* found, std::vector<Sep>* out) {
  if (depth > kMaxDepth) return CorruptTag(&t, page, "tree deeper than " + std::to_string(kMaxDepth) + " levels (a cycle?)");
  std::shared_ptr<const Node> cur;
  Status s = ReadTagNode(t, page, &cur);
  if (!s.ok()) return s;
  Node n = *cur;
  *found = false;
  if (n.leaf()) {
    size_t i = 0;
    while (i < n.size() && CompareEntry(n.keys[i], n.recnos[i], key, recno) < 0) ++i;
    if (i == n.size() || CompareEntry(n.keys[i], n.recnos[i], key, recno) != 0) return Status::Ok();
    *found = true;
    n.keys.erase(n.keys.begin() + i);
    n.recnos.erase(n.recnos.begin() + i);
  } else {
    size_t i = 0;
    while (i < n.size() && CompareEntry(n.keys[i], n.recnos[i], key, recno) < 0) ++i;
    // A key above every separator is not in this subtree.
    if (i == n.size()) return Status::Ok();
    std::vector<Sep> sub;
    s = RemoveAt(t, n.children[i], depth + 1, key, recno, found, &sub);
    // On an error or a missing entry, *out is left untouched and the tree is unchanged.
    if (!s.ok() || !*found) return s;
    if (Unchanged(n, i, sub)) {
      *out = {{n.keys.back(), n.recnos.back(), n.page}};
      return Status::Ok();
    }
    ReplaceEntry(&n, i, sub);
  }
  // An emptied node gives *out no separator, so the parent's ReplaceEntry drops its entry. The
  // root is kept instead, as an empty leaf.
  if (n.size() == 0) {
    out->clear();
    if (n.root()) {
      n.attr = uint16_t(n.attr | 3);  // an empty tag is one empty root leaf
      n.children.clear();
      std::vector<Sep> ignored;
      return StoreNode(t, std::move(n), &ignored);
    }
    // A non-root empty node leaves the sibling chain and its page is freed.
    return UnlinkAndFree(t, n);
  }
  return StoreNode(t, std::move(n), out);
}

Status CdxFile::Impl::ReplaceRootAfter(TagState& t, const std::vector<Sep>& out) {
  // Only a split root needs a new level; with one separator or none, the root page stays the same.
  if (out.size() > 1) return GrowRoot(t, out);
  return Status::Ok();
}

// Refuses a change of tag `t` that the engine cannot compute.
Status CdxFile::Impl::CanMaintain(const TagState& t) {
  if (t.info.unmaintained.empty()) return Status::Ok();
  return Status::Error(kErrUnsupported, name + ": tag " + t.info.name + " (" + t.info.unmaintained + "): the engine cannot keep this tag up to date");
}

// Checks, in this order, that the file is writable, that the tag number is valid, and that the tag
// can be maintained.
Status CdxFile::Impl::EditableTag(int tag, TagState** t) {
  Status s = CanWrite();
  if (!s.ok()) return s;
  s = CheckTagNumber(tag);
  if (!s.ok()) return s;
  *t = &tags[size_t(tag)];
  return CanMaintain(**t);
}

Status CdxFile::Insert(int tag, std::string_view key, uint32_t recno) {
  Impl::TagState* tp = nullptr;
  Status s = impl_->EditableTag(tag, &tp);
  if (!s.ok()) return s;
  auto& t = *tp;
  if (int(key.size()) != t.info.key_length)
    return Status::Error(kErrBadArgument, impl_->name + ": tag " + t.info.name + ": key of " + std::to_string(key.size()) + " bytes, the tag's keys have " + std::to_string(t.info.key_length));
  // Record number 0 is refused.
  if (recno == 0) return Status::Error(kErrBadArgument, impl_->name + ": record number 0");
  // On a candidate tag another record's key is an error. On a unique tag the lowest record number
  // keeps the key. Example: the key is held by record 7 and record 3 inserts it, so 7 is removed
  // and 3 inserted; record 9 inserting it changes nothing.
  if (t.info.unique || t.info.candidate) {
    bool has = false;
    uint32_t other = 0;
    s = impl_->HasKey(t, key, &has, &other);
    if (!s.ok()) return s;
    if (has) {
      if (other == recno) return Status::Ok();
      if (t.info.candidate)
        return Status::Error(kErrDuplicateKey, impl_->name + ": tag " + t.info.name + ": record " + std::to_string(other) + " already has this key");
      if (other < recno) return Status::Ok();
      s = Remove(tag, key, other);  // the lowest record number keeps the key
      if (!s.ok()) return s;
    }
  }
  std::vector<Sep> out;
  // Inserting starts at the tag's current root.
  s = impl_->InsertAt(t, t.root, 0, key, recno, &out);
  if (!s.ok()) return s;
  s = impl_->ReplaceRootAfter(t, out);
  if (!s.ok()) return s;
  impl_->Touch();
  return Status::Ok();
}

Status CdxFile::Remove(int tag, std::string_view key, uint32_t recno) {
  Impl::TagState* tp = nullptr;
  Status s = impl_->EditableTag(tag, &tp);
  if (!s.ok()) return s;
  auto& t = *tp;
  if (int(key.size()) != t.info.key_length) return Status::Error(kErrBadArgument, impl_->name + ": tag " + t.info.name + ": wrong key length");
  bool found = false;
  std::vector<Sep> out;
  // A missing entry is not an error, and `found` is not reported.
  s = impl_->RemoveAt(t, t.root, 0, key, recno, &found, &out);
  if (!s.ok()) return s;
  s = impl_->ReplaceRootAfter(t, out);
  if (!s.ok()) return s;
  impl_->Touch();
  return Status::Ok();
}

// Inserting a record is an update from no keys to its keys; RemoveRecord is the reverse.
Status CdxFile::InsertRecord(uint32_t recno, const RecordKeys& keys) { return UpdateRecord(recno, RecordKeys(keys.size()), keys); }

Status CdxFile::RemoveRecord(uint32_t recno, const RecordKeys& keys) { return UpdateRecord(recno, keys, RecordKeys(keys.size())); }

// The first pass refuses candidate duplicates before any tag changes. The second pass removes each
// changed tag's old key and inserts its new one. Keys compared equal (including both absent) are
// skipped.
Status CdxFile::UpdateRecord(uint32_t recno, const RecordKeys& old_keys, const RecordKeys& new_keys) {
  Status s = impl_->CanWrite();
  if (!s.ok()) return s;
  if (old_keys.size() != impl_->tags.size() || new_keys.size() != impl_->tags.size())
    return Status::Error(kErrBadArgument, impl_->name + ": key list does not match the tags");
  // Refuse a duplicate in a candidate tag before changing anything.
  for (size_t i = 0; i < impl_->tags.size(); ++i) {
    auto& t = impl_->tags[i];
    // A key that did not change cannot create a new duplicate.
    if (!t.info.candidate || !new_keys[i] || old_keys[i] == new_keys[i]) continue;
    if (int(new_keys[i]->size()) != t.info.key_length) return Status::Error(kErrBadArgument, impl_->name + ": tag " + t.info.name + ": wrong key length");
    bool has = false;
    uint32_t other = 0;
    s = impl_->HasKey(t, *new_keys[i], &has, &other);
    if (!s.ok()) return s;
    if (has && other != recno)
      return Status::Error(kErrDuplicateKey, impl_->name + ": tag " + t.info.name + ": record " + std::to_string(other) + " already has this key");
  }
  for (size_t i = 0; i < impl_->tags.size(); ++i) {
    if (old_keys[i] == new_keys[i]) continue;
    if (old_keys[i]) {
      s = Remove(int(i), *old_keys[i], recno);
      if (!s.ok()) return s;
    }
    if (new_keys[i]) {
      s = Insert(int(i), *new_keys[i], recno);
      if (!s.ok()) return s;
    }
  }
  return Status::Ok();
}

// Every tag is checked first, so an unmaintainable tag stops the call before any tag is emptied.
// Each tag then keeps its root page, rewritten as an empty root leaf.
Status CdxFile::Zap() {
  Status s = impl_->CanWrite();
  if (!s.ok()) return s;
  for (auto& t : impl_->tags) {
    s = impl_->CanMaintain(t);
    if (!s.ok()) return s;
  }
  for (auto& t : impl_->tags) {
    std::vector<uint32_t> pages;
    s = impl_->CollectPages(&t, t.root, t.info.key_length, t.fill, 0, &pages, /*skip_leaves=*/true);
    if (!s.ok()) return s;
    // The root page is not freed, because the empty root leaf is stored on it.
    for (uint32_t p : pages)
      if (p != t.root) impl_->FreePage(p);
    Node r;
    r.page = t.root;
    r.attr = 3;
    r.klen = t.info.key_length;
    std::vector<Sep> out;
    s = impl_->StoreNode(t, r, &out);
    if (!s.ok()) return s;
  }
  impl_->Touch();
  return Status::Ok();
}

}  // namespace kx::cdx
