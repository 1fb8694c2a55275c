// The index file: opening and creating it, its page cache, the free list
// and writing changes out. The file layout is written down in page.cpp.
#include "tables/cdx/cdx.h"

#include "tables/cdx/file_impl.h"

namespace kx::cdx {

using kx::platform::Access;
using kx::platform::Disposition;
using kx::platform::FileSystem;
using kx::platform::Share;

// ---- errors ----

Status CdxFile::Impl::Corrupt(const std::string& what) {
  // Sets the file-wide corrupt flag before returning, so every later CanWrite fails and Flush
  // discards pending pages instead of writing them.
  corrupt = true;
  return Status::Error(kErrCorrupt, name + ": corrupt index: " + what);
}

// A null tag stands for the compound header's own name B-tree; the page offset is shown in hex.
Status CdxFile::Impl::CorruptTag(const TagState* t, uint32_t page, const std::string& what) {
  std::string where = t ? "tag " + t->info.name : std::string("tag directory");
  return Corrupt(where + ", page " + Hex(page) + ": " + what);
}

// Corruption is checked first, so a corrupt file opened read-only reports kErrCorrupt rather than
// an access error.
Status CdxFile::Impl::CanWrite() {
  if (corrupt) return Status::Error(kErrCorrupt, name + ": index found corrupt; it is not written");
  if (!writable) return Status::Error(kx::platform::kErrAccessDenied, name + ": index opened for reading only");
  return Status::Ok();
}

Status CdxFile::Impl::CheckTagNumber(int tag) {
  // The message numbers tags from 1, as "select order n" does: index 0 is "tag number 1".
  if (tag < 0 || size_t(tag) >= tags.size()) return Status::Error(kErrBadArgument, name + ": no tag number " + std::to_string(tag + 1));
  return Status::Ok();
}

// ---- pages ----

void CdxFile::Impl::Materialize(uint32_t off) {
  // A node changed through NodeChanged lives only in nodes until its bytes are needed. This
  // encodes it into pages once, with the fill recorded at the change. The entry leaves unencoded
  // first, and an offset no longer in nodes is simply dropped.
  auto u = unencoded.find(off);
  if (u == unencoded.end()) return;
  uint8_t fill = u->second;
  unencoded.erase(u);
  auto n = nodes.find(off);
  if (n == nodes.end()) return;
  EncodeNode(*n->second, fill, &pages[off]);  // fits: checked when it changed
}

// Each pass takes the first entry again because Materialize erases it.
void CdxFile::Impl::MaterializeAll() {
  while (!unencoded.empty()) Materialize(unencoded.begin()->first);
}

// Only the fill is recorded here; the bytes are produced later by Materialize. The offset is
// marked dirty so Flush writes it.
void CdxFile::Impl::NodeChanged(uint32_t off, uint8_t fill) {
  unencoded[off] = fill;
  dirty.insert(off);
  ++generation;
}

// Materializing first makes the cached bytes of a changed node current before they are copied. A
// short read means the page lies past the end of the file. A page read from disk is kept in pages
// for later reads.
Status CdxFile::Impl::ReadRaw(uint32_t off, PageBytes* out) {
  Materialize(off);
  auto it = pages.find(off);
  if (it != pages.end()) {
    *out = it->second;
    return Status::Ok();
  }
  size_t got = 0;
  Status s = file->ReadAt(off, out->data(), kPage, &got);
  if (!s.ok()) return Status::Error(s.code(), name + ": " + s.message());
  if (got != kPage) return Corrupt("page " + Hex(off) + " lies beyond the end of the file");
  pages[off] = *out;
  return Status::Ok();
}

// Raw bytes supersede any decoded node for this offset. Without erasing it from nodes and
// unencoded, a later Materialize would overwrite these bytes with a stale node. For example,
// writing at 1024 raises file_end to at least 1536.
void CdxFile::Impl::WriteRaw(uint32_t off, const PageBytes& p) {
  pages[off] = p;
  dirty.insert(off);
  nodes.erase(off);
  unencoded.erase(off);
  ++generation;
  if (off + uint64_t(kPage) > file_end) file_end = off + uint64_t(kPage);
}

// Free pages form a chain through their first 4 bytes (little-endian), ending at 0. The head and
// its link are checked against the file, and a page linking to itself is rejected.
Status CdxFile::Impl::AllocPage(uint32_t* off) {
  if (free_head != 0) {
    if (!PageInFile(free_head)) return Corrupt("free list points outside the file (" + Hex(free_head) + ")");
    PageBytes p;
    Status s = ReadRaw(free_head, &p);
    if (!s.ok()) return s;
    uint32_t next = Le32(&p[0]);
    if (next != 0 && (!PageInFile(next) || next == free_head)) return Corrupt("free list page " + Hex(free_head) + " points to " + Hex(next));
    *off = free_head;
    free_head = next;
    return Status::Ok();
  }
  // Keeps the end of every appended page within 32-bit offsets.
  if (file_end + kPage > 0xFFFFFE00ull) return Status::Error(kErrUnsupported, name + ": index file would exceed 4 GB");
  *off = uint32_t(file_end);
  // The zeroed page is written at once so that file_end advances and the next append gets a
  // distinct offset.
  PageBytes z{};
  WriteRaw(*off, z);
  return Status::Ok();
}

// Pushes the page onto the head of the free list. free_head reaches the file only when
// WriteHeaderFields stores it at header offset 4.
void CdxFile::Impl::FreePage(uint32_t off) {
  PageBytes p{};
  PutLe32(&p[0], free_head);
  WriteRaw(off, p);
  free_head = off;
}

Status CdxFile::Impl::ReadNode(const TagState* t, uint32_t off, int klen, uint8_t fill, std::shared_ptr<const Node>* out) {
  auto it = nodes.find(off);
  // A cached node is reused only if it was decoded with the same key length; otherwise it is
  // decoded again and replaces the cache entry.
  if (it != nodes.end() && it->second->klen == klen) {
    *out = it->second;
    return Status::Ok();
  }
  if (!PageInFile(off)) return CorruptTag(t, off, "node pointer outside the file");
  PageBytes p;
  Status s = ReadRaw(off, &p);
  if (!s.ok()) return s;
  auto n = std::make_shared<Node>();
  n->page = off;
  std::string bad = DecodeNode(p, klen, fill, n.get());
  if (!bad.empty()) return CorruptTag(t, off, bad);
  for (uint32_t child : n->children)
    if (!PageInFile(child) || child == off) return CorruptTag(t, off, "child pointer " + Hex(child) + " out of range");
  nodes[off] = n;
  *out = n;
  return Status::Ok();
}

Status CdxFile::Impl::CollectPages(const TagState* t, uint32_t page, int klen, uint8_t fill, int depth, std::vector<uint32_t>* out,
                                   bool skip_leaves) {
  // The depth bound stops a cyclic tree from recursing without end.
  if (depth > kMaxDepth) return CorruptTag(t, page, "tree too deep (a cycle?)");
  // With skip_leaves, an uncached page whose attribute has the leaf bit (2) is listed without
  // being decoded. Cached pages and interior pages are decoded and their children visited, parents
  // before children.
  if (skip_leaves && !nodes.count(page)) {
    if (!PageInFile(page)) return CorruptTag(t, page, "node pointer outside the file");
    PageBytes p;
    Status s = ReadRaw(page, &p);
    if (!s.ok()) return s;
    if (Le16(p.data()) & 2) {
      out->push_back(page);
      return Status::Ok();
    }
  }
  std::shared_ptr<const Node> n;
  Status s = ReadNode(t, page, klen, fill, &n);
  if (!s.ok()) return s;
  out->push_back(page);
  for (uint32_t c : n->children) {
    s = CollectPages(t, c, klen, fill, depth + 1, out, skip_leaves);
    if (!s.ok()) return s;
  }
  return Status::Ok();
}

// The directory root goes at offset 0, the free-list head at 4 and the change counter at 8
// (big-endian). Page 0 is rewritten only when one of them differs.
void CdxFile::Impl::WriteHeaderFields() {
  PageBytes h = pages[0];
  PutLe32(&h[0], dir_root);
  PutLe32(&h[4], free_head);
  PutBe32(&h[8], counter);
  if (h != pages[0]) WriteRaw(0, h);
}

Status CdxFile::Impl::Flush() {
  // Changed nodes are encoded first so that dirty covers their bytes. With nothing dirty, the
  // counter is not bumped.
  MaterializeAll();
  if (dirty.empty()) return Status::Ok();
  if (corrupt) {
    dirty.clear();
    return Status::Error(kErrCorrupt, name + ": index found corrupt; changes were not written");
  }
  ++counter;
  WriteHeaderFields();
  // On a write error dirty is kept, so a later Flush writes every pending page again.
  for (uint32_t off : dirty) {
    Status s = file->WriteAt(off, pages[off].data(), kPage);
    if (!s.ok()) return Status::Error(s.code(), name + ": " + s.message());
  }
  dirty.clear();
  Status s = file->Flush();
  if (!s.ok()) return Status::Error(s.code(), name + ": " + s.message());
  return Status::Ok();
}

// ---------------------------------------------------------------------------

namespace {

// Only the file name, for messages; both '/' and '\\' count as separators.
std::string BaseName(const std::string& path) {
  size_t p = path.find_last_of("/\\");
  return p == std::string::npos ? path : path.substr(p + 1);
}

// The state of a file just opened (or created), before its header is read.
Status OpenImpl(FileSystem* fs, const std::string& path, Access access, Share share, Disposition disposition,
                std::unique_ptr<CdxFile::Impl>* out) {
  auto impl = std::make_unique<CdxFile::Impl>();
  impl->fs = fs;
  impl->path = path;
  impl->name = BaseName(path);
  impl->writable = access == Access::ReadWrite;
  Status s = fs->Open(path, access, share, disposition, &impl->file);
  if (!s.ok()) return Status::Error(s.code(), impl->name + ": " + s.message());
  *out = std::move(impl);
  return Status::Ok();
}

}  // namespace

CdxFile::CdxFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

CdxFile::~CdxFile() {
  // Errors of this Flush are lost; a corrupt or read-only file is not flushed.
  if (impl_ && impl_->writable && !impl_->corrupt) impl_->Flush();
}

Status CdxFile::Open(FileSystem* fs, const std::string& path, Access access, Share share, std::unique_ptr<CdxFile>* result) {
  // Emptied first so that every failure leaves *result empty.
  result->reset();
  std::unique_ptr<Impl> impl;
  Status s = OpenImpl(fs, path, access, share, Disposition::OpenExisting, &impl);
  if (!s.ok()) return s;
  s = impl->Load();
  if (!s.ok()) return s;
  result->reset(new CdxFile(std::move(impl)));
  return Status::Ok();
}

Status CdxFile::Create(FileSystem* fs, const std::string& path, Share share, std::unique_ptr<CdxFile>* result) {
  result->reset();
  std::unique_ptr<Impl> impl;
  Status s = OpenImpl(fs, path, Access::ReadWrite, share, Disposition::CreateAlways, &impl);
  if (!s.ok()) return s;
  // Page 0 is the compound header, with its name B-tree rooted at 1024 and a key length of 10 (tag
  // names). Page 512 is its all-zero expression pool.
  PageBytes h{}, pool{};
  PutLe32(&h[0], 1024);
  PutLe16(&h[12], 10);
  h[14] = 0xE0;
  h[15] = 0x01;
  PutLe16(&h[504], 1);
  PutLe16(&h[506], 1);
  PutLe16(&h[508], 0);
  PutLe16(&h[510], 1);
  // Starting from 0, WriteRaw grows file_end over the three pages to 1536, so the first AllocPage
  // appends after them.
  impl->file_end = 0;
  impl->WriteRaw(0, h);
  impl->WriteRaw(kPage, pool);
  impl->dir_root = 1024;
  // There are no tags to bind, so the new file counts as bound.
  impl->bound = true;  // no tags yet
  Node root;
  root.page = 1024;
  // An empty leaf with the leaf bit (2) set, blank-filled, as the root of the tag directory.
  root.attr = 3;
  root.klen = 10;
  PageBytes r;
  EncodeLeaf(root, ' ', &r);
  impl->WriteRaw(1024, r);
  // Clears any old bytes of the file; the three pages are still dirty, so the Flush below writes
  // them.
  s = impl->file->Truncate(0);
  if (!s.ok()) return Status::Error(s.code(), impl->name + ": " + s.message());
  s = impl->Flush();
  if (!s.ok()) return s;
  result->reset(new CdxFile(std::move(impl)));
  return Status::Ok();
}

const std::string& CdxFile::path() const { return impl_->path; }

Status CdxFile::Flush() { return impl_->Flush(); }

}  // namespace kx::cdx
