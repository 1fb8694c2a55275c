// The bulk build of a tag: every entry sorted, then the pages written from
// the leaves up, each as full as it goes.
#include "tables/cdx/cdx.h"

#include <algorithm>
#include <cstring>

#include "tables/cdx/file_impl.h"

namespace kx::cdx {

// Fills the empty tag `t` with `e` from the leaves up: leaves packed as full
// as they go, then each interior level above them. The top node goes into
// the tag's root page, so the tag header is not rewritten and a write cut
// short leaves it pointing at a page of the file.
namespace {

// A key and its record number in one slot of the build buffer: the key's
// bytes, then the record number big-endian, then zero bytes up to a whole
// number of 8-byte words, so that comparing two slots word by word as
// big-endian numbers gives their index order. The first word is kept beside
// the slot's address, so that most comparisons stay in the sorted array.
struct SlotRef {
  uint64_t head;
  const unsigned char* slot;
};

uint64_t WordAt(const unsigned char* p) {
  uint64_t v;
  memcpy(&v, p, 8);
  return __builtin_bswap64(v);
}

}  // namespace

// BuildTag for entries that all have keys of the tag's length and record
// numbers: the keys are moved into one buffer of fixed slots, sorted there,
// and the leaves are packed and encoded straight from the slots.
Status CdxFile::Impl::BuildTagFlat(TagState& t, std::vector<CdxFile::Entry>& e) {
  const int klen = t.info.key_length;
  const size_t width = (size_t(klen) + 4 + 7) / 8 * 8;
  const size_t n = e.size();
  std::vector<unsigned char> buf(n * width);
  std::vector<SlotRef> refs(n);
  for (size_t i = 0; i < n; ++i) {
    unsigned char* p = &buf[i * width];
    memcpy(p, e[i].key.data(), size_t(klen));
    PutBe32(p + klen, e[i].recno);
    refs[i] = {WordAt(p), p};
    std::string().swap(e[i].key);
  }
  std::vector<CdxFile::Entry>().swap(e);
  std::sort(refs.begin(), refs.end(), [width](const SlotRef& a, const SlotRef& b) {
    if (a.head != b.head) return a.head < b.head;
    for (size_t o = 8; o < width; o += 8) {
      uint64_t x = WordAt(a.slot + o), y = WordAt(b.slot + o);
      if (x != y) return x < y;
    }
    return false;
  });
  size_t count = n;
  if (t.info.unique || t.info.candidate) {
    size_t w = 0;
    for (size_t r = 0; r < n; ++r) {
      if (w > 0 && memcmp(refs[w - 1].slot, refs[r].slot, size_t(klen)) == 0) {
        if (t.info.candidate)
          return Status::Error(kErrDuplicateKey, name + ": tag " + t.info.name + ": record " + std::to_string(Be32(refs[w - 1].slot + klen)) + " already has this key");
        continue;  // the lowest record number keeps the key
      }
      refs[w++] = refs[r];
    }
    count = w;
  }
  std::vector<const char*> keys(count);
  std::vector<uint32_t> recnos(count);
  for (size_t i = 0; i < count; ++i) {
    keys[i] = reinterpret_cast<const char*>(refs[i].slot);
    recnos[i] = Be32(refs[i].slot + klen);
  }
  std::vector<SlotRef>().swap(refs);

  // The leaves, each as full as it goes: [starts[i], starts[i + 1]).
  std::vector<size_t> starts;
  {
    size_t size = 0;
    int bytes = 0;
    uint32_t max_recno = 0;
    int prev_trail = 0;
    for (size_t i = 0; i < count; ++i) {
      int trail = KeyTrail(keys[i], klen, t.fill);
      int len = klen - trail - (size ? KeyDup(keys[i - 1], prev_trail, keys[i], trail, klen) : 0);
      if (size && !LeafFits(klen, size + 1, bytes + len, std::max(max_recno, recnos[i]))) {
        starts.push_back(i - size);
        size = 0;
        bytes = 0;
        max_recno = 0;
        len = klen - trail;
      }
      bytes += len;
      max_recno = std::max(max_recno, recnos[i]);
      ++size;
      prev_trail = trail;
    }
    starts.push_back(count - size);
    starts.push_back(count);
  }
  const size_t leaves = starts.size() - 1;
  std::vector<uint32_t> pg(leaves);
  if (leaves == 1) {
    pg[0] = t.root;
  } else {
    for (auto& p : pg) {
      Status s = AllocPage(&p);
      if (!s.ok()) return s;
    }
  }
  const size_t fanout = InteriorCapacity(klen);
  std::vector<Node> up;
  for (size_t i = 0; i < leaves; ++i) {
    size_t from = starts[i], size = starts[i + 1] - starts[i];
    uint16_t attr = uint16_t(leaves == 1 ? 3 : 2);
    PageBytes bytes;
    if (!EncodeLeafKeys(klen, size, &keys[from], &recnos[from], attr, i ? pg[i - 1] : kNone,
                        i + 1 < leaves ? pg[i + 1] : kNone, t.fill, &bytes))
      return Status::Error(kErrUnsupported, name + ": tag " + t.info.name + ": a built node does not fit its page");
    WriteRaw(pg[i], bytes);
    if (leaves == 1) return Status::Ok();
    if (up.empty() || up.back().size() == fanout) {
      up.emplace_back();
      up.back().attr = 0;
      up.back().klen = klen;
    }
    size_t last = from + size - 1;
    up.back().keys.emplace_back(keys[last], size_t(klen));
    up.back().recnos.push_back(recnos[last]);
    up.back().children.push_back(pg[i]);
  }
  return BuildLevels(t, std::move(up));
}

Status CdxFile::Impl::BuildTag(TagState& t, std::vector<CdxFile::Entry>& e) {
  std::shared_ptr<const Node> old_root;
  Status s = ReadTagNode(t, t.root, &old_root);
  if (!s.ok()) return s;
  if (!old_root->leaf() || old_root->size() != 0)
    return Status::Error(kErrBadArgument, name + ": tag " + t.info.name + " is not empty");
  const int klen = t.info.key_length;
  bool flat = !e.empty();
  for (const auto& x : e)
    if (int(x.key.size()) != klen || x.recno == 0) {
      flat = false;
      break;
    }
  if (flat) return BuildTagFlat(t, e);
  std::sort(e.begin(), e.end(), [](const CdxFile::Entry& a, const CdxFile::Entry& b) {
    return CompareEntry(a.key, a.recno, b.key, b.recno) < 0;
  });
  if (t.info.unique || t.info.candidate) {
    size_t w = 0;
    for (size_t r = 0; r < e.size(); ++r) {
      if (w > 0 && e[w - 1].key == e[r].key) {
        if (t.info.candidate)
          return Status::Error(kErrDuplicateKey, name + ": tag " + t.info.name + ": record " + std::to_string(e[w - 1].recno) + " already has this key");
        continue;  // the lowest record number keeps the key
      }
      if (w != r) e[w] = std::move(e[r]);
      ++w;
    }
    e.resize(w);
  }
  if (e.empty()) return Status::Ok();
  for (const auto& x : e)
    if (int(x.key.size()) != klen || x.recno == 0)
      return Status::Error(kErrBadArgument, name + ": tag " + t.info.name + ": bad entry for record " + std::to_string(x.recno));
  std::vector<Node> level;
  {
    Node cur;
    cur.attr = 2;
    cur.klen = klen;
    int bytes = 0;
    uint32_t max_recno = 0;
    for (auto& x : e) {
      int len = PackedLength(cur.size() ? &cur.keys.back() : nullptr, x.key, klen, t.fill);
      if (cur.size() && !LeafFits(klen, cur.size() + 1, bytes + len, std::max(max_recno, x.recno))) {
        level.push_back(std::move(cur));
        cur = Node();
        cur.attr = 2;
        cur.klen = klen;
        bytes = 0;
        max_recno = 0;
        len = PackedLength(nullptr, x.key, klen, t.fill);
      }
      bytes += len;
      max_recno = std::max(max_recno, x.recno);
      cur.keys.push_back(std::move(x.key));
      cur.recnos.push_back(x.recno);
    }
    level.push_back(std::move(cur));
    e.clear();
  }
  return BuildLevels(t, std::move(level));
}

// Writes `level`, the nodes of one level in order, and the levels above it
// up to the node that goes into the tag's root page.
Status CdxFile::Impl::BuildLevels(TagState& t, std::vector<Node> level) {
  const int klen = t.info.key_length;
  Status s;
  const size_t fanout = InteriorCapacity(klen);
  while (true) {
    bool top = level.size() == 1;
    std::vector<uint32_t> pg(level.size());
    if (top) {
      pg[0] = t.root;
    } else {
      for (auto& p : pg) {
        s = AllocPage(&p);
        if (!s.ok()) return s;
      }
    }
    std::vector<Node> up;
    for (size_t i = 0; i < level.size(); ++i) {
      Node& n = level[i];
      n.page = pg[i];
      n.left = i ? pg[i - 1] : kNone;
      n.right = i + 1 < pg.size() ? pg[i + 1] : kNone;
      if (top) n.attr = uint16_t(n.attr | 1);
      PageBytes bytes;
      if (!EncodeNode(n, t.fill, &bytes)) return Status::Error(kErrUnsupported, name + ": tag " + t.info.name + ": a built node does not fit its page");
      WriteRaw(n.page, bytes);
      if (top) break;
      if (up.empty() || up.back().size() == fanout) {
        up.emplace_back();
        up.back().attr = 0;
        up.back().klen = klen;
      }
      up.back().keys.push_back(n.keys.back());
      up.back().recnos.push_back(n.recnos.back());
      up.back().children.push_back(n.page);
    }
    if (top) break;
    level = std::move(up);
  }
  return Status::Ok();
}

Status CdxFile::BuildTag(int tag, std::vector<Entry> entries) {
  Impl::TagState* t = nullptr;
  Status s = impl_->EditableTag(tag, &t);
  if (!s.ok()) return s;
  s = impl_->BuildTag(*t, entries);
  if (!s.ok()) return s;
  impl_->Touch();
  return Status::Ok();
}

}  // namespace kx::cdx
