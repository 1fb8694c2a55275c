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

// Sorting of fixed-width slots as unsigned bytes over [from, to) of each
// slot: most significant byte first, each pass a stable counting sort by one
// byte into the other buffer, small groups by insertion. Bytes every slot of a
// group shares cost one counting pass and one comparison of the group, and
// no move. `W` is the slot width when known when compiled (the common short
// keys), so that moving a slot is a few word copies; 0 takes it from `width`.
template <size_t W>
class SlotSorter {
 public:
  SlotSorter(size_t width, size_t to) : width_(W ? W : width), to_(to), counts_(256 * (to + 1)), tmp_(width_) {}

  // Sorts the `n` slots at `a` by bytes [from, to); `b` has room for as
  // many. The slots end up at `a`. Stable: slots equal over the range keep
  // their order.
  void Sort(unsigned char* a, unsigned char* b, size_t n, size_t from) { Run(a, b, n, from, false); }

 private:
  static constexpr size_t kSmall = 24;

  size_t Width() const { return W ? W : width_; }
  void Move(unsigned char* to, const unsigned char* from) const { memcpy(to, from, W ? W : width_); }

  // The slots are in `a`; on return they are sorted in `b` when `to_b`,
  // else in `a`. A pass over byte `d` keeps its counts in counts_ at d, so
  // that deep keys do not take deep stack.
  void Run(unsigned char* a, unsigned char* b, size_t n, size_t d, bool to_b) {
    const size_t w = Width();
    while (true) {
      if (n <= kSmall || d >= to_) {
        if (d < to_) Insertion(a, n, d);
        if (to_b) memcpy(b, a, n * w);
        return;
      }
      size_t* at = &counts_[d * 256];
      std::fill(at, at + 256, size_t(0));
      const unsigned char* p = a + d;
      for (size_t i = 0; i < n; ++i, p += w) ++at[*p];
      if (at[a[d]] == n) {  // one byte for all: on past every byte they share
        d = SharedUpTo(a, n, d + 1);
        continue;
      }
      size_t sum = 0;
      for (int c = 0; c < 256; ++c) {
        size_t k = at[c];
        at[c] = sum;
        sum += k;
      }
      const unsigned char* src = a;
      for (size_t i = 0; i < n; ++i, src += w) Move(b + at[src[d]]++ * w, src);
      // Each at[c] is now the end of its group.
      size_t off = 0;
      for (int c = 0; c < 256; ++c) {
        size_t end = at[c];
        if (end == off) continue;
        Run(b + off * w, a + off * w, end - off, d + 1, !to_b);
        off = end;
      }
      return;
    }
  }

  // The end of the bytes from `d` on that the `n` slots at `a` all share
  // (to_ at most); compared a word at a time.
  size_t SharedUpTo(const unsigned char* a, size_t n, size_t d) const {
    const size_t w = Width();
    size_t end = to_;
    for (size_t i = 1; i < n && end > d; ++i) {
      const unsigned char* p = a + i * w;
      size_t k = d;
      while (k < end) {
        if (end - k >= 8) {
          uint64_t x, y;
          memcpy(&x, a + k, 8);
          memcpy(&y, p + k, 8);
          if (x == y) {
            k += 8;
            continue;
          }
        }
        if (a[k] != p[k]) break;
        ++k;
      }
      end = k;
    }
    return end;
  }

  void Insertion(unsigned char* a, size_t n, size_t d) {
    const size_t w = Width();
    unsigned char* tmp = tmp_.data();
    const size_t len = to_ - d;
    for (size_t i = 1; i < n; ++i) {
      unsigned char* p = a + i * w;
      if (memcmp(p - w + d, p + d, len) <= 0) continue;
      Move(tmp, p);
      size_t j = i;
      do {
        Move(a + j * w, a + (j - 1) * w);
        --j;
      } while (j > 0 && memcmp(a + (j - 1) * w + d, tmp + d, len) > 0);
      Move(a + j * w, tmp);
    }
  }

  size_t width_;
  size_t to_;
  std::vector<size_t> counts_;
  std::vector<unsigned char> tmp_;
};

// Sorts the `n` slots of `width` bytes at `a` as unsigned bytes over [from,
// to), stably, with `spare` room for as many.
void SortSlots(unsigned char* a, unsigned char* spare, size_t n, size_t width, size_t from, size_t to) {
  switch (width) {
    case 8: SlotSorter<8>(width, to).Sort(a, spare, n, from); break;
    case 16: SlotSorter<16>(width, to).Sort(a, spare, n, from); break;
    case 24: SlotSorter<24>(width, to).Sort(a, spare, n, from); break;
    case 32: SlotSorter<32>(width, to).Sort(a, spare, n, from); break;
    case 40: SlotSorter<40>(width, to).Sort(a, spare, n, from); break;
    default: SlotSorter<0>(width, to).Sort(a, spare, n, from); break;
  }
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

// BuildTag from slots: sorted in their buffer, and the leaves
// packed and encoded straight from the slots.
Status CdxFile::Impl::BuildTagSlots(TagState& t, CdxFile::KeySlots& e) {
  Status s = CheckEmptyTag(t);
  if (!s.ok()) return s;
  const int klen = t.info.key_length;
  const size_t width = e.width();
  const size_t n = e.size();
  if (n == 0) return Status::Ok();
  PhaseTimer timer(Phase::kSortKeys);
  // The bytes every key shares are not looked at again.
  size_t common = size_t(klen);
  unsigned char* first = e.bytes.data();
  for (size_t i = 1; i < n && common > 0; ++i) {
    const unsigned char* p = first + i * width;
    size_t c = 0;
    while (c < common && p[c] == first[c]) ++c;
    common = c;
  }
  // The sort is stable, so slots added in record order need only their keys
  // sorted; otherwise the record number is sorted on too.
  bool in_order = true;
  for (size_t i = 1; i < n && in_order; ++i)
    in_order = Be32(first + (i - 1) * width + klen) < Be32(first + i * width + klen);
  {
    std::vector<unsigned char> spare(n * width);
    SortSlots(first, spare.data(), n, width, common, size_t(klen) + (in_order ? 0 : 4));
  }
  // A UNIQUE tag keeps the lowest record number of each key: the first of
  // its run.
  size_t count = n;
  if (t.info.unique || t.info.candidate) {
    count = 1;
    for (size_t r = 1; r < n; ++r) {
      const unsigned char* p = first + r * width;
      if (memcmp(first + (count - 1) * width, p, size_t(klen)) == 0) {
        if (t.info.candidate)
          return Status::Error(kErrDuplicateKey, name + ": tag " + t.info.name + ": record " + std::to_string(Be32(first + (count - 1) * width + klen)) + " already has this key");
        continue;
      }
      if (count != r) memcpy(first + count * width, p, width);
      ++count;
    }
  }
  std::vector<unsigned char> sorted = std::move(e.bytes);
  e.bytes = {};
  auto key = [&](size_t i) { return reinterpret_cast<const char*>(&sorted[i * width]); };
  auto recno = [&](size_t i) { return Be32(&sorted[i * width + size_t(klen)]); };

  timer.Switch(Phase::kWriteTags);
  // The leaves, each as full as it goes: [starts[i], starts[i + 1]); the
  // counts each key is packed with kept for encoding.
  std::vector<size_t> starts;
  std::vector<uint16_t> packing(count);
  {
    size_t size = 0;
    int bytes = 0;
    uint32_t max_recno = 0;
    int prev_trail = 0;
    for (size_t i = 0; i < count; ++i) {
      int trail = KeyTrail(key(i), klen, t.fill);
      int dup = size ? KeyDup(key(i - 1), prev_trail, key(i), trail, klen) : 0;
      int len = klen - trail - dup;
      uint32_t rec = recno(i);
      if (size && !LeafFits(klen, size + 1, bytes + len, std::max(max_recno, rec))) {
        starts.push_back(i - size);
        size = 0;
        bytes = 0;
        max_recno = 0;
        dup = 0;
        len = klen - trail;
      }
      packing[i] = uint16_t(dup << 8 | trail);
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
                         i + 1 < leaves ? pg[i + 1] : kNone, t.fill, &bytes, &packing[from]))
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
