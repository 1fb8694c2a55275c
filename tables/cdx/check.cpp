// The structural check of an index: every tag's tree, the directory and
// the free list.
#include "tables/cdx/cdx.h"

#include <functional>

#include "tables/cdx/file_impl.h"

namespace kx::cdx {

// Walks the tag's tree depth-first, children left to right, adding each page to used. That set is
// shared with the directory, the tag headers and the other tags, so a page claimed twice fails.
// After the walk, the pages gathered per depth are checked against their sibling pointers.
Status CdxFile::Impl::CheckTree(const TagState& t, std::set<uint32_t>* used) {
  // Pages per depth, in visit order, which is left to right within each depth.
  std::vector<std::vector<uint32_t>> levels;
  // last_key, last_rec and any carry the previous leaf entry from one leaf to the next, so order
  // is checked across the whole tag.
  std::string last_key;
  uint32_t last_rec = 0;
  bool any = false;
  // Passes back through mk and mr the last entry of the subtree at page; the parent compares it
  // with its own entry for that child.
  std::function<Status(uint32_t, int, std::string*, uint32_t*)> walk = [&](uint32_t page, int depth, std::string* mk, uint32_t* mr) -> Status {
    if (depth > kMaxDepth) return CorruptTag(&t, page, "tree too deep (a cycle?)");
    if (!used->insert(page).second) return CorruptTag(&t, page, "page reached twice");
    std::shared_ptr<const Node> n;
    Status s = ReadTagNode(t, page, &n);
    if (!s.ok()) return s;
    // The root flag must be set on the root page and on no other.
    if (n->root() != (depth == 0)) return CorruptTag(&t, page, "root attribute wrong");
    if (levels.size() <= size_t(depth)) levels.resize(size_t(depth) + 1);
    levels[size_t(depth)].push_back(page);
    if (n->leaf()) {
      // Rejects a leaf when a node visited earlier lies deeper than it.
      if (levels.size() != size_t(depth) + 1) return CorruptTag(&t, page, "leaves at different depths");
      PageBytes raw, enc;
      s = ReadRaw(page, &raw);
      if (!s.ok()) return s;
      if (!EncodeLeaf(*n, t.fill, &enc)) return CorruptTag(&t, page, "leaf keys do not fit in a page");
      // Shifted in 64 bits so a count of 32 gives 0xFFFFFFFF; a count of 16 gives 0xFFFF.
      uint32_t maxmask = uint32_t((uint64_t(1) << raw[20]) - 1);
      // The masks in bytes 14 to 19 must match the bit counts in bytes 20 to 22.
      if (Le32(&raw[14]) != maxmask || raw[18] != uint8_t((1u << raw[21]) - 1) || raw[19] != uint8_t((1u << raw[22]) - 1))
        return CorruptTag(&t, page, "leaf masks do not match their bit counts");
      size_t used_bytes = 0;
      {
        // Recompute the free space from the stored entries.
        int rb = raw[20], db = raw[21], tb = raw[22], nb = raw[23];
        int prev_trail = 0;
        for (size_t i = 0; i < n->size(); ++i) {
          uint64_t v = 0;
          // Entry i occupies nb bytes from 24 + i*nb, read little-endian.
          for (int j = 0; j < nb; ++j) v |= uint64_t(raw[24 + i * nb + j]) << (8 * j);
          // From the low bits up: rb bits of record number, db bits of duplicate count, tb bits of
          // trailing count.
          int dup = int((v >> rb) & ((uint64_t(1) << db) - 1));
          int trail = int((v >> (rb + db)) & ((uint64_t(1) << tb) - 1));
          // Key length 10, dup 3, trail 2 and nb 3 take 5 key bytes plus 3 packed bytes, 8 in all.
          used_bytes += size_t(t.info.key_length - dup - trail) + size_t(nb);
          if (n->recnos[i] == 0) return CorruptTag(&t, page, "record number 0");
          // Other readers rebuild a key from the bytes the previous key
          // stores; a duplicate count beyond them reads differently there.
          if (i > 0 && dup > t.info.key_length - prev_trail)
            return CorruptTag(&t, page, "key " + std::to_string(i + 1) + " takes " + std::to_string(dup) + " bytes from the previous key, which stores only " +
                                            std::to_string(t.info.key_length - prev_trail));
          prev_trail = trail;
        }
      }
      // Byte 12 must hold the page size less the 24 header bytes and the entry bytes totalled
      // above.
      if (Le16(&raw[12]) != kPage - 24 - used_bytes) return CorruptTag(&t, page, "free-space count " + std::to_string(Le16(&raw[12])) + " should be " + std::to_string(kPage - 24 - used_bytes));
      for (size_t i = 0; i < n->size(); ++i) {
        if (any) {
          // Entries must rise strictly across all leaves, so a repeated key and record pair fails.
          int c = CompareEntry(last_key, last_rec, n->keys[i], n->recnos[i]);
          if (c >= 0) return CorruptTag(&t, page, "keys out of order");
          // Unique and candidate tags also reject equal keys under different record numbers.
          if ((t.info.unique || t.info.candidate) && last_key == n->keys[i]) return CorruptTag(&t, page, "repeated key in a unique tag");
        }
        any = true;
        last_key = n->keys[i];
        last_rec = n->recnos[i];
      }
    } else {
      if (n->size() == 0 && depth > 0) return CorruptTag(&t, page, "empty interior node");
      for (size_t i = 0; i < n->size(); ++i) {
        std::string ck;
        uint32_t cr = 0;
        s = walk(n->children[i], depth + 1, &ck, &cr);
        if (!s.ok()) return s;
        // Interior entry i must equal the last entry of child i.
        if (ck != n->keys[i] || cr != n->recnos[i]) return CorruptTag(&t, page, "interior key " + std::to_string(i + 1) + " is not the last key of its child");
      }
    }
    // This also rejects an empty leaf below the root.
    if (n->size()) {
      *mk = n->keys.back();
      *mr = n->recnos.back();
    } else if (depth > 0) {
      return CorruptTag(&t, page, "empty node below the root");
    }
    return Status::Ok();
  };
  std::string k;
  uint32_t r = 0;
  Status s = walk(t.root, 0, &k, &r);
  if (!s.ok()) return s;
  // Each page's left must name the page before it and right the page after, kNone at the ends.
  for (auto& level : levels) {
    for (size_t i = 0; i < level.size(); ++i) {
      std::shared_ptr<const Node> n;
      s = ReadTagNode(t, level[i], &n);
      if (!s.ok()) return s;
      uint32_t want_left = i == 0 ? kNone : level[i - 1];
      uint32_t want_right = i + 1 == level.size() ? kNone : level[i + 1];
      if (n->left != want_left || n->right != want_right) return CorruptTag(&t, level[i], "sibling pointers are wrong");
    }
  }
  return Status::Ok();
}

// Marks the directory pages and the tag headers, checks each walkable tag, then follows the free
// list.
Status CdxFile::Impl::Check() {
  std::set<uint32_t> used;
  std::vector<uint32_t> dir_pages;
  Status s = CollectPages(nullptr, dir_root, 10, ' ', 0, &dir_pages);
  if (!s.ok()) return s;
  for (uint32_t p : dir_pages)
    if (!used.insert(p).second) return CorruptTag(nullptr, p, "page reached twice");
  for (auto& t : tags) {
    // Each header takes two consecutive pages, marked without a duplicate check.
    used.insert(t.info.header_offset);
    used.insert(t.info.header_offset + kPage);
  }
  for (auto& t : tags) {
    if (!t.info.walkable) {
      used.insert(t.root);  // its pages are not a tree the check can follow
      continue;
    }
    s = CheckTree(t, &used);
    if (!s.ok()) return s;
  }
  std::set<uint32_t> seen;
  // Free pages chain through their first four bytes; 0 ends the chain.
  for (uint32_t p = free_head; p != 0;) {
    if (!PageInFile(p)) return Corrupt("free list page " + Hex(p) + " outside the file");
    if (!seen.insert(p).second) return Corrupt("free list loops at " + Hex(p));
    if (used.count(p)) return Corrupt("free list page " + Hex(p) + " is in use");
    PageBytes b;
    s = ReadRaw(p, &b);
    if (!s.ok()) return s;
    p = Le32(&b[0]);
  }
  return Status::Ok();
}

Status CdxFile::Check() { return impl_->Check(); }

}  // namespace kx::cdx
