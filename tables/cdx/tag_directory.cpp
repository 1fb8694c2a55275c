// The tag directory: the compound header's B-tree of tag names, the tag
// headers and their expression pools, and the creation of a new tag.
#include "tables/cdx/cdx.h"

#include <algorithm>
#include <cstring>

#include "tables/cdx/file_impl.h"

namespace kx::cdx {

namespace {

// Accepts 1 to 10 characters: the first an upper-case letter or underscore, the rest upper-case
// letters, digits or underscores. AddTag upper-cases the name before testing it, so "cust_1"
// passes as "CUST_1", while "1CUST" and "CUST-1" are refused.
bool ValidTagName(const std::string& n) {
  if (n.empty() || n.size() > 10) return false;
  if (!((n[0] >= 'A' && n[0] <= 'Z') || n[0] == '_')) return false;
  for (char c : n)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

}  // namespace

// Reads the tag header page at `off` and the expression pool page after it, then fills t->info,
// t->root and t->fill. Header fields: root at 0, key length at 12, options at 14, kind at 15,
// collation name at 494, descending flag at 502, FOR expression start and length at 504 and 506,
// key expression start and length at 508 and 510. t->info.name must be set first, because the
// messages use it.
Status CdxFile::Impl::ReadTagHeader(uint32_t off, TagState* t) {
  // The sum is taken in 64 bits so that a header near the 4 GB limit cannot wrap around and pass
  // the check.
  if (!PageInFile(off) || uint64_t(off) + 2 * kPage > file_end) return Corrupt("tag header at " + Hex(off) + " lies outside the file");
  PageBytes h, pool;
  Status s = ReadRaw(off, &h);
  if (!s.ok()) return s;
  s = ReadRaw(off + kPage, &pool);
  if (!s.ok()) return s;
  TagInfo& info = t->info;
  t->root = Le32(&h[0]);
  info.key_length = Le16(&h[12]);
  uint8_t opt = h[14];
  std::string where = "tag " + info.name + " (header " + Hex(off) + "): ";
  // A stored key length must lie in 1..kMaxKeyLength (240).
  if (info.key_length < 1 || info.key_length > kMaxKeyLength)
    return Corrupt(where + "key length " + std::to_string(info.key_length) + " out of range");
  // Option bit 0x20 must be set; AddTag writes it as part of 0x60.
  if (!(opt & 0x20)) return Corrupt(where + "not a compact index tag (options " + Hex(opt) + ")");
  info.unique = opt & 0x01;
  info.nullable = opt & 0x02;
  info.candidate = opt & 0x04;
  bool has_for = opt & 0x08;
  info.descending = Le16(&h[502]) != 0;
  // The collation name has 8 bytes and is cut at the first zero byte; with no zero byte, all 8 are
  // kept.
  std::string coll(reinterpret_cast<const char*>(&h[494]), 8);
  coll = coll.substr(0, coll.find('\0'));
  info.collation_name = coll;
  // A blank name (first byte zero) counts as machine collation.
  if (coll.empty() || UpperAscii(coll) == "MACHINE") {
    info.collation = Collation::Machine;
  } else if (UpperAscii(coll) == "GENERAL") {
    info.collation = Collation::General;
  } else {
    // Read and walked as stored; its keys cannot be computed.
    info.collation = Collation::Other;
    info.unmaintained = "collation " + coll;
  }
  // Byte 15 tells the kind of tag: 1 (2 in GENERAL collation) a B-tree of
  // keys; 5 the bitmap tags that Visual FoxPro 9 writes for logical
  // expressions, whose pages hold no keys.
  if (h[15] == 5) {
    info.walkable = false;
    info.unmaintained = "a bitmap tag";
  }
  // Each expression is a (start, length) pair of 16-bit header fields that points into the pool
  // page. start + length must not pass 512, so start 500 with length 20 is refused. The text ends
  // at its first zero byte: start 0, length 5 over "NAME\0" gives "NAME".
  auto expr = [&](int start_at, int len_at, std::string* out) -> bool {
    uint32_t start = Le16(&h[start_at]), len = Le16(&h[len_at]);
    if (start + len > kPage) return false;
    std::string sv(reinterpret_cast<const char*>(&pool[start]), len);
    *out = sv.substr(0, sv.find('\0'));
    return true;
  };
  if (!expr(508, 510, &info.key_expr)) return Corrupt(where + "key expression outside the expression pool");
  // The FOR slot is read and checked even when option bit 0x08 is clear; the line below then drops
  // its text.
  if (!expr(504, 506, &info.for_expr)) return Corrupt(where + "FOR expression outside the expression pool");
  if (!has_for) info.for_expr.clear();
  if (info.key_expr.empty()) return Corrupt(where + "empty key expression");
  info.header_offset = off;
  // This is provisional, because the key type is not known yet. Bind changes the fill once the key
  // expression is compiled.
  t->fill = info.collation == Collation::Machine ? ' ' : 0;
  // The root is only checked for lying in the file; its contents are decoded later.
  if (!PageInFile(t->root)) return Corrupt(where + "root page " + Hex(t->root) + " outside the file");
  return Status::Ok();
}

// Every (name, header offset) of the directory tree, in name order.
Status CdxFile::Impl::ReadDirectory(std::vector<std::pair<std::string, uint32_t>>* out) {
  // Holds the leaf pages visited, so that a sibling chain that loops back is reported instead of
  // read forever.
  std::set<uint32_t> seen;
  std::shared_ptr<const Node> n;
  uint32_t page = dir_root;
  // Descend to the leftmost leaf, then follow the sibling chain.
  for (int depth = 0;; ++depth) {
    // The depth limit stops a cycle of child pointers in the directory's interior nodes.
    if (depth > kMaxDepth) return CorruptTag(nullptr, page, "tag directory too deep (a cycle?)");
    // Directory nodes have 10-byte blank-filled keys and belong to no tag, hence the nullptr.
    Status s = ReadNode(nullptr, page, 10, ' ', &n);
    if (!s.ok()) return s;
    if (n->leaf()) break;
    if (n->size() == 0) return CorruptTag(nullptr, page, "empty interior node");
    // The first child leads to the leftmost, lowest-named leaf.
    page = n->children[0];
  }
  while (true) {
    if (!seen.insert(page).second) return CorruptTag(nullptr, page, "sibling chain loops");
    for (size_t i = 0; i < n->size(); ++i) {
      std::string nm = n->keys[i];
      while (!nm.empty() && (nm.back() == ' ' || nm.back() == '\0')) nm.pop_back();
      // A directory entry's record number is the file offset of that tag's header page.
      out->push_back({nm, n->recnos[i]});
    }
    if (n->right == kNone) break;
    page = n->right;
    Status s = ReadNode(nullptr, page, 10, ' ', &n);
    if (!s.ok()) return s;
    if (!n->leaf()) return CorruptTag(nullptr, page, "leaf sibling is not a leaf");
  }
  return Status::Ok();
}

// Opens the file: checks its size, decodes the compound header page, walks the directory, reads
// each tag's header, and finally reorders the tags by header offset.
Status CdxFile::Impl::Load() {
  uint64_t size = 0;
  Status s = file->Size(&size);
  if (!s.ok()) return Status::Error(s.code(), name + ": " + s.message());
  // 1024 bytes is two pages, the smallest size the header needs.
  if (size < 1024) return Corrupt("file of " + std::to_string(size) + " bytes is shorter than its header");
  if (size % kPage != 0) return Corrupt("file length " + std::to_string(size) + " is not a multiple of 512 (truncated?)");
  // 0xFFFFFE00 is the highest multiple of 512 below 2^32, so every page offset fits in 32 bits.
  if (size > 0xFFFFFE00ull) return Corrupt("file larger than 4 GB");
  file_end = size;
  PageBytes h;
  size_t got = 0;
  s = file->ReadAt(0, h.data(), kPage, &got);
  if (!s.ok()) return Status::Error(s.code(), name + ": " + s.message());
  if (got != kPage) return Corrupt("header cannot be read");
  pages[0] = h;
  dir_root = Le32(&h[0]);
  free_head = Le32(&h[4]);
  // kNone in the free-list field is taken as 0, an empty free list.
  if (free_head == kNone) free_head = 0;
  // This field is big-endian, unlike the little-endian fields around it.
  counter = Be32(&h[8]);
  // Directory keys are tag names of 10 bytes, the same width WriteDirectory pads names to.
  if (Le16(&h[12]) != 10) return Corrupt("compound header key length " + std::to_string(Le16(&h[12])) + " is not 10");
  // All three top option bits must be set.
  if ((h[14] & 0xE0) != 0xE0) return Corrupt("not a compound index (options " + Hex(h[14]) + ")");
  if (free_head != 0 && !PageInFile(free_head)) return Corrupt("free list head " + Hex(free_head) + " outside the file");
  std::vector<std::pair<std::string, uint32_t>> dir;
  s = ReadDirectory(&dir);
  if (!s.ok()) return s;
  std::set<uint32_t> offs;
  for (auto& [nm, off] : dir) {
    // Two directory entries pointing at one header would make both tags share a tree.
    if (!offs.insert(off).second) return Corrupt("two tags share the header at " + Hex(off));
    TagState t;
    t.info.name = UpperAscii(nm);
    s = ReadTagHeader(off, &t);
    if (!s.ok()) return s;
    tags.push_back(std::move(t));
  }
  // Creation order: the order of the headers in the file.
  std::vector<int> idx(tags.size());
  for (size_t i = 0; i < idx.size(); ++i) idx[i] = int(i);
  // Sorts the positions idx by header offset. Example: directory order A (header 0x1400), B
  // (0x0A00) gives idx [1,0], so tags becomes [B, A] and by_name [1, 0], meaning A is creation
  // index 1 and B is 0.
  std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) { return tags[a].info.header_offset < tags[b].info.header_offset; });
  std::vector<TagState> sorted;
  by_name.assign(tags.size(), 0);
  for (size_t i = 0; i < idx.size(); ++i) {
    by_name[size_t(idx[i])] = int(i);
    sorted.push_back(std::move(tags[size_t(idx[i])]));
  }
  // by_name[k] = creation index of the k-th tag in name order.
  tags = std::move(sorted);
  return Status::Ok();
}

// Rebuilds the directory tree from by_name: one 10-byte blank-padded name per tag with its header
// offset as record number. The entries go into one root leaf on the old root page, and the tree is
// split and grown when they do not fit.
Status CdxFile::Impl::WriteDirectory() {
  std::vector<Sep> entries;
  for (int k : by_name) {
    std::string nm = tags[size_t(k)].info.name;
    nm.resize(10, ' ');
    entries.push_back({nm, tags[size_t(k)].info.header_offset, 0});
  }
  // Free the old directory pages except its root, then rebuild below the root.
  std::vector<uint32_t> old;
  // Gathers the pages of the current directory tree so that they can be reused.
  Status s = CollectPages(nullptr, dir_root, 10, ' ', 0, &old);
  if (!s.ok()) return s;
  for (uint32_t pg : old)
    if (pg != dir_root) FreePage(pg);
  TagState dir;
  dir.info.name = "(directory)";
  dir.info.key_length = 10;
  dir.fill = ' ';
  // Offset 0 makes SetRoot, when GrowRoot calls it, write the new root into the directory-root
  // field of the compound header page.
  dir.info.header_offset = 0;
  Node root;
  root.page = dir_root;
  // attr 3 sets both the root bit (1) and the leaf bit (2).
  root.attr = 3;
  root.klen = 10;
  for (auto& e : entries) {
    root.keys.push_back(e.key);
    root.recnos.push_back(e.recno);
  }
  std::vector<Sep> out;
  s = StoreNode(dir, root, &out);
  if (!s.ok()) return s;
  // More than one separator means the root leaf was split; GrowRoot builds interior levels above
  // the pieces and sets dir.root, which becomes the new directory root.
  if (out.size() > 1) {
    s = GrowRoot(dir, out);
    if (!s.ok()) return s;
    dir_root = dir.root;
  }
  return Status::Ok();
}

int CdxFile::TagCount() const { return int(impl_->tags.size()); }
// `i` is a creation-order index, as are the results of FindTag and the entries of TagsByName.
const TagInfo& CdxFile::Tag(int i) const { return impl_->tags[size_t(i)].info; }

// The match is case-insensitive, because stored names are upper case and `name` is upper-cased.
// Returns the creation index, or -1 when no tag has that name.
int CdxFile::FindTag(std::string_view name) const {
  std::string u = UpperAscii(name);
  for (size_t i = 0; i < impl_->tags.size(); ++i)
    if (impl_->tags[i].info.name == u) return int(i);
  return -1;
}

std::vector<int> CdxFile::TagsByName() const { return impl_->by_name; }

// Creates an empty tag: checks the name, compiles the expressions and derives the key length. It
// then adds a header page and a pool page at the end of the file, writes an empty root leaf, and
// rewrites the directory. The new tag gets the last creation index, which is stored in *index.
Status CdxFile::AddTag(const TagSpec& spec, const FieldCatalog& catalog, int* index) {
  Status s = impl_->CanWrite();
  if (!s.ok()) return s;
  std::string nm = UpperAscii(spec.name);
  if (!ValidTagName(nm)) return Status::Error(kErrBadArgument, impl_->name + ": bad tag name '" + spec.name + "'");
  if (FindTag(nm) >= 0) return Status::Error(kErrBadArgument, impl_->name + ": tag " + nm + " exists already");
  std::unique_ptr<Expr> key, forx;
  s = Compile(spec.key_expr, catalog, &key);
  if (!s.ok()) return Status::Error(kErrExpression, impl_->name + ": tag " + nm + ", expression '" + spec.key_expr + "': " + s.message());
  if (!spec.for_expr.empty()) {
    s = Compile(spec.for_expr, catalog, &forx);
    if (!s.ok()) return Status::Error(kErrExpression, impl_->name + ": tag " + nm + ", expression '" + spec.for_expr + "': " + s.message());
    // The FOR expression must yield a logical value, as ComputeKeys requires.
    if (forx->type() != 'L') return Status::Error(kErrExpression, impl_->name + ": tag " + nm + ": the FOR expression must be logical");
  }
  char type = KeyTypeOf(*key);
  if (type == '?') return Status::Error(kErrExpression, impl_->name + ": tag " + nm + ": expression '" + spec.key_expr + "' has no key type");
  bool nullable = key->nullable();
  // Only character keys carry a collation; GENERAL takes two bytes a character.
  Collation collation = type == 'C' ? spec.collation : Collation::Machine;
  // Example: a character expression of width 10 in GENERAL collation that can be null gives 10*2+1
  // = 21 bytes; a non-null integer gives 4.
  int klen = NaturalLength(type, *key) * (collation == Collation::General ? 2 : 1) + (nullable ? 1 : 0);
  if (klen < 1 || klen > kMaxKeyLength)
    return Status::Error(kErrExpression, impl_->name + ": tag " + nm + ": key length " + std::to_string(klen) + " out of range 1 to 240");
  // Both texts and their two terminating zero bytes must fit in one 512-byte pool page, so the
  // texts together may take at most 510 bytes.
  if (spec.key_expr.size() + spec.for_expr.size() + 2 > kPage)
    return Status::Error(kErrExpression, impl_->name + ": tag " + nm + ": expressions longer than 510 bytes");

  // Header and expression pool, then the root leaf.
  uint32_t hdr = uint32_t(impl_->file_end);
  PageBytes h{}, pool{};
  impl_->WriteRaw(hdr, h);
  impl_->WriteRaw(hdr + kPage, pool);
  uint32_t root;
  s = impl_->AllocPage(&root);
  if (!s.ok()) return s;
  PutLe32(&h[0], root);
  PutLe16(&h[12], uint32_t(klen));
  // 0x60 includes the 0x20 bit that ReadTagHeader requires; the low bits are the flags that
  // ReadTagHeader decodes.
  h[14] = uint8_t(0x60 | (spec.unique ? 0x01 : 0) | (nullable ? 0x02 : 0) | (spec.candidate ? 0x04 : 0) | (forx ? 0x08 : 0));
  h[15] = 0x01;
  // h is zero-initialised, so the byte after "GENERAL" ends the name when ReadTagHeader reads it.
  if (collation == Collation::General) memcpy(&h[494], "GENERAL", 7);  // and a zero byte
  PutLe16(&h[502], spec.descending ? 1 : 0);
  // Both lengths count a terminating zero. Example: key "NAME" gives length 5, so the key text
  // sits at pool 0..4 and the FOR text starts at pool 5.
  uint32_t klen_expr = uint32_t(spec.key_expr.size() + 1);
  uint32_t flen_expr = uint32_t(spec.for_expr.size() + 1);
  PutLe16(&h[504], klen_expr);
  PutLe16(&h[506], flen_expr);
  PutLe16(&h[508], 0);
  PutLe16(&h[510], klen_expr);
  memcpy(&pool[0], spec.key_expr.data(), spec.key_expr.size());
  memcpy(&pool[klen_expr], spec.for_expr.data(), spec.for_expr.size());
  impl_->WriteRaw(hdr, h);
  impl_->WriteRaw(hdr + kPage, pool);

  Impl::TagState t;
  t.info.name = nm;
  t.info.key_expr = spec.key_expr;
  t.info.for_expr = spec.for_expr;
  t.info.unique = spec.unique;
  t.info.candidate = spec.candidate;
  t.info.descending = spec.descending;
  t.info.nullable = nullable;
  t.info.key_length = klen;
  t.info.key_type = type;
  t.info.collation = collation;
  t.info.header_offset = hdr;
  t.root = root;
  // The same fill rule Bind applies: blanks only for machine-collated character keys, zero bytes
  // otherwise.
  t.fill = type == 'C' && collation == Collation::Machine ? ' ' : 0;
  t.key_expr = std::move(key);
  t.for_expr = std::move(forx);
  Node r;
  r.page = root;
  r.attr = 3;
  r.klen = klen;
  std::vector<Sep> out;
  // Writes the empty root leaf to its page; a node with no entries yields no separator.
  s = impl_->StoreNode(t, r, &out);
  if (!s.ok()) return s;
  impl_->tags.push_back(std::move(t));
  int ci = int(impl_->tags.size()) - 1;
  // Name order.
  auto pos = std::lower_bound(impl_->by_name.begin(), impl_->by_name.end(), nm,
                              [&](int k, const std::string& n) { return impl_->tags[size_t(k)].info.name < n; });
  impl_->by_name.insert(pos, ci);
  // The directory is rebuilt after the tag exists in memory, because WriteDirectory reads every
  // name and offset from tags.
  s = impl_->WriteDirectory();
  if (!s.ok()) return s;
  impl_->Touch();
  *index = ci;
  return Status::Ok();
}

}  // namespace kx::cdx
