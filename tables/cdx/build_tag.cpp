// The bulk build of a tag: every entry sorted, then the pages written from
// the leaves up, each as full as it goes.
#include "tables/cdx/cdx.h"

#include <algorithm>
#include <cstring>

#include "base/phase_times.h"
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

void CdxFile::KeySlots::Add(std::string_view key, uint32_t recno) {
  if (int(key.size()) != klen || recno == 0 || klen <= 0) {
    odd.push_back({std::string(key), recno});
    return;
  }
  size_t at = bytes.size();
  bytes.resize(at + width());
  unsigned char* p = &bytes[at];
  memcpy(p, key.data(), key.size());
  PutBe32(p + klen, recno);
}

// The tag must be empty to be built.
Status CdxFile::Impl::CheckEmptyTag(TagState& t) {
  std::shared_ptr<const Node> old_root;
  Status s = ReadTagNode(t, t.root, &old_root);
  if (!s.ok()) return s;
  if (!old_root->leaf() || old_root->size() != 0)
    return Status::Error(kErrBadArgument, name + ": tag " + t.info.name + " is not empty");
  return Status::Ok();
}

// BuildTag from slots: sorted in place of their addresses, and the leaves
// packed and encoded straight from the slots.
Status CdxFile::Impl::BuildTagSlots(TagState& t, CdxFile::KeySlots& e) {
  Status s = CheckEmptyTag(t);
  if (!s.ok()) return s;
  const int klen = t.info.key_length;
  const size_t width = e.width();
  const size_t n = e.size();
  if (n == 0) return Status::Ok();
  PhaseTimer timer(Phase::kSortKeys);
  // The bytes every key shares are left out of the sorted word, so that it
  // tells apart as many keys as it can.
  size_t common = size_t(klen);
  const unsigned char* first = e.bytes.data();
  for (size_t i = 1; i < n && common > 0; ++i) {
    const unsigned char* p = first + i * width;
    size_t c = 0;
    while (c < common && p[c] == first[c]) ++c;
    common = c;
  }
  const size_t at = std::min(common, width - 8);
  std::vector<SlotRef> refs(n);
  for (size_t i = 0; i < n; ++i) {
    const unsigned char* p = first + i * width;
    refs[i] = {WordAt(p + at), p};
  }
  std::sort(refs.begin(), refs.end(), [width](const SlotRef& a, const SlotRef& b) {
    if (a.head != b.head) return a.head < b.head;
    for (size_t o = 0; o < width; o += 8) {
      uint64_t x = WordAt(a.slot + o), y = WordAt(b.slot + o);
      if (x != y) return x < y;
    }
    return false;
  });
  // The slots in index order, a UNIQUE tag keeping the lowest record number
  // of each key.
  std::vector<unsigned char> sorted(n * width);
  size_t count = 0;
  for (size_t r = 0; r < n; ++r) {
    const unsigned char* p = refs[r].slot;
    if (count > 0 && (t.info.unique || t.info.candidate) &&
        memcmp(&sorted[(count - 1) * width], p, size_t(klen)) == 0) {
      if (t.info.candidate)
        return Status::Error(kErrDuplicateKey, name + ": tag " + t.info.name + ": record " + std::to_string(Be32(&sorted[(count - 1) * width] + klen)) + " already has this key");
      continue;
    }
    memcpy(&sorted[count * width], p, width);
    ++count;
  }
  std::vector<SlotRef>().swap(refs);
  std::vector<unsigned char>().swap(e.bytes);
  auto key = [&](size_t i) { return reinterpret_cast<const char*>(&sorted[i * width]); };
  auto recno = [&](size_t i) { return Be32(&sorted[i * width + size_t(klen)]); };

  timer.Switch(Phase::kWriteTags);
  // The leaves, each as full as it goes: [starts[i], starts[i + 1]).
  std::vector<size_t> starts;
  {
    size_t size = 0;
    int bytes = 0;
    uint32_t max_recno = 0;
    int prev_trail = 0;
    for (size_t i = 0; i < count; ++i) {
      int trail = KeyTrail(key(i), klen, t.fill);
      int len = klen - trail - (size ? KeyDup(key(i - 1), prev_trail, key(i), trail, klen) : 0);
      uint32_t rec = recno(i);
      if (size && !LeafFits(klen, size + 1, bytes + len, std::max(max_recno, rec))) {
        starts.push_back(i - size);
        size = 0;
        bytes = 0;
        max_recno = 0;
        len = klen - trail;
      }
      bytes += len;
      max_recno = std::max(max_recno, rec);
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
    if (!EncodeLeafSlots(klen, size, &sorted[from * width], width, attr, i ? pg[i - 1] : kNone,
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
    up.back().keys.emplace_back(key(last), size_t(klen));
    up.back().recnos.push_back(recno(last));
    up.back().children.push_back(pg[i]);
  }
  return BuildLevels(t, std::move(up));
}

Status CdxFile::Impl::BuildTag(TagState& t, std::vector<CdxFile::Entry>& e) {
  Status s = CheckEmptyTag(t);
  if (!s.ok()) return s;
  const int klen = t.info.key_length;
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
  const int klen = t->info.key_length;
  bool slots = klen > 0;
  for (const auto& x : entries)
    if (int(x.key.size()) != klen || x.recno == 0) {
      slots = false;
      break;
    }
  if (slots) {
    KeySlots k(klen);
    k.bytes.reserve(entries.size() * k.width());
    for (auto& x : entries) {
      k.Add(x.key, x.recno);
      std::string().swap(x.key);
    }
    std::vector<Entry>().swap(entries);
    s = impl_->BuildTagSlots(*t, k);
  } else {
    s = impl_->BuildTag(*t, entries);
  }
  if (!s.ok()) return s;
  impl_->Touch();
  return Status::Ok();
}

Status CdxFile::BuildTag(int tag, KeySlots slots) {
  Impl::TagState* t = nullptr;
  Status s = impl_->EditableTag(tag, &t);
  if (!s.ok()) return s;
  if (slots.klen != t->info.key_length || !slots.odd.empty()) {
    std::vector<Entry> entries = std::move(slots.odd);
    for (size_t i = 0, n = slots.size(), w = slots.width(); i < n; ++i) {
      const unsigned char* p = &slots.bytes[i * w];
      entries.push_back({std::string(reinterpret_cast<const char*>(p), size_t(slots.klen)), Be32(p + slots.klen)});
    }
    slots.clear();
    return BuildTag(tag, std::move(entries));
  }
  s = impl_->BuildTagSlots(*t, slots);
  if (!s.ok()) return s;
  impl_->Touch();
  return Status::Ok();
}

}  // namespace kx::cdx
