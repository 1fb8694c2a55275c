// Pages of the compact compound index (CDX) file and their encoding.
//
// Layout (all pages 512 bytes, offsets are byte offsets in the file):
//
//  0     compound header (512 bytes) + expression pool (512 bytes). Its own
//        B-tree lists the tags: key = tag name (10 bytes), "record number" =
//        file offset of the tag header.
//  tag header (same layout as the compound header):
//        0 root page (LE32), 4 free-list head (LE32, 0 = none; used in the
//        compound header only), 8 change counter (big-endian in the compound
//        header, 0 in tag headers), 12 key length (LE16), 14 options
//        (0x20 compact, 0x40 compound member, 0x80 compound header, 0x01
//        unique, 0x02 nullable key, 0x04 candidate, 0x08 FOR clause),
//        15 signature 0x01, 494-501 collation name ("GENERAL\0" or zero),
//        502 descending (LE16), 504 start of the FOR expression in the pool,
//        506 its length, 508 start of the key expression, 510 its length
//        (lengths count the terminating NUL).
//  leaf page: 0 attributes (LE16: 2 leaf, +1 root; Visual FoxPro also sets
//        bit 2, which readers ignore and writers keep), 2 key count, 4 left
//        sibling, 8 right sibling (0xFFFFFFFF at the ends), 12 free bytes,
//        14 record-number mask (LE32), 18 duplicate-count mask, 19 trailing-
//        count mask, 20-22 their bit counts, 23 bytes per key-info entry;
//        key-info entries from 24 (record number | duplicates << rn bits |
//        trailing << (rn + dup bits), little-endian), key texts packed from
//        the end of the page: each key without the bytes it shares with the
//        previous key (never more than the previous key stores) and without
//        its trailing fill bytes (blanks for
//        machine-collation character keys, zero bytes otherwise; the keys
//        of GENERAL-collation character tags are laid out in general.cpp).
//  interior page: 0 attributes (0, +1 root), 2 count, 4 left, 8 right,
//        entries from 12: full key + record number (BE32) + child (BE32);
//        each entry holds the highest (key, record) of its child.
//  free page: 0 next free page (LE32, 0 at the end), the rest zero.
#include "tables/cdx/page.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

namespace kx::cdx {

namespace {

int BitLength(uint32_t v) { return int(std::bit_width(v)); }

// Bit layout of a compact leaf.
struct LeafBits {
  int rn_bits, dup_bits, trail_bits, bytes;
};

bool ChooseLeafBits(int klen, uint32_t max_recno, LeafBits* bits) {
  int kb = BitLength(uint32_t(klen));
  int need = std::max(12, BitLength(max_recno));
  for (int nb = 2; nb <= 4; ++nb) {
    int rn = nb * 8 - 2 * kb;
    if (rn >= need) {
      *bits = {rn, kb, kb, nb};
      return true;
    }
  }
  return false;
}

// How a key is packed in a leaf after `prev` (nullptr for the first key of
// the leaf): `dup` leading bytes taken from the previous key, `trail`
// trailing fill bytes left out. The duplicate count never reaches past the
// bytes the previous key stores (its length less its own trailing count):
// a reader that rebuilds the previous key from its stored bytes alone must
// read the same key, and no other writer of the format does otherwise.
struct Packing {
  int dup, trail;
};
Packing PackKey(const std::string* prev, const std::string& k, int klen, uint8_t fill) {
  Packing pk{0, KeyTrail(k.data(), klen, fill)};
  if (prev) pk.dup = KeyDup(prev->data(), KeyTrail(prev->data(), klen, fill), k.data(), pk.trail, klen);
  return pk;
}

// The leaf encoding over any list of keys: key(i) gives the `klen` bytes of
// the i-th key, rec(i) its record number; `packing`, when given, the dup and
// trail counts of each key (dup << 8 | trail) as KeyDup and KeyTrail give
// them.
template <class KeyAt, class RecAt>
bool EncodeLeafWith(int klen, size_t count, KeyAt key, RecAt rec, uint16_t attr, uint32_t left, uint32_t right,
                    uint8_t fill, PageBytes* out, const uint16_t* packing = nullptr) {
  uint32_t max_recno = 0;
  for (size_t i = 0; i < count; ++i) max_recno = std::max(max_recno, rec(i));
  LeafBits b;
  if (!ChooseLeafBits(klen, max_recno, &b)) return false;
  PageBytes& p = *out;
  p.fill(0);
  size_t info = 24;
  size_t data_end = kPage;
  const char* prev = nullptr;
  int prev_trail = 0;
  for (size_t i = 0; i < count; ++i) {
    const char* k = key(i);
    int trail, dup;
    if (packing) {
      trail = packing[i] & 0xFF;
      dup = packing[i] >> 8;
    } else {
      trail = KeyTrail(k, klen, fill);
      dup = prev ? KeyDup(prev, prev_trail, k, trail, klen) : 0;
    }
    size_t len = size_t(klen - dup - trail);
    if (info + b.bytes + len > data_end) return false;
    data_end -= len;
    memcpy(&p[data_end], k + dup, len);
    uint64_t v = uint64_t(rec(i)) | (uint64_t(dup) << b.rn_bits) | (uint64_t(trail) << (b.rn_bits + b.dup_bits));
    for (int j = 0; j < b.bytes; ++j) p[info + j] = uint8_t(v >> (8 * j));
    info += b.bytes;
    prev = k;
    prev_trail = trail;
  }
  PutLe16(&p[0], attr);
  PutLe16(&p[2], uint32_t(count));
  PutLe32(&p[4], left);
  PutLe32(&p[8], right);
  PutLe16(&p[12], uint32_t(data_end - info));
  PutLe32(&p[14], uint32_t((uint64_t(1) << b.rn_bits) - 1));
  p[18] = uint8_t((1u << b.dup_bits) - 1);
  p[19] = uint8_t((1u << b.trail_bits) - 1);
  p[20] = uint8_t(b.rn_bits);
  p[21] = uint8_t(b.dup_bits);
  p[22] = uint8_t(b.trail_bits);
  p[23] = uint8_t(b.bytes);
  return true;
}

}  // namespace

std::string Hex(uint32_t v) {
  char buf[16];
  snprintf(buf, sizeof buf, "0x%X", v);
  return buf;
}

std::string UpperAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return r;
}

// Compares (key, recno) pairs in index order.
int CompareEntry(std::string_view ka, uint32_t ra, std::string_view kb, uint32_t rb) {
  int c = ka.compare(kb);
  if (c != 0) return c < 0 ? -1 : 1;
  if (ra != rb) return ra < rb ? -1 : 1;
  return 0;
}

// Compares the first prefix.size() bytes of key with prefix.
int ComparePrefix(std::string_view key, std::string_view prefix) {
  std::string_view head = key.substr(0, std::min(key.size(), prefix.size()));
  int c = head.compare(prefix);
  if (c != 0) return c < 0 ? -1 : 1;
  return head.size() < prefix.size() ? -1 : 0;
}

bool EncodeLeaf(const Node& n, uint8_t fill, PageBytes* out) {
  return EncodeLeafWith(
      n.klen, n.size(), [&](size_t i) { return n.keys[i].data(); }, [&](size_t i) { return n.recnos[i]; }, n.attr,
      n.left, n.right, fill, out);
}

bool EncodeLeafSlots(int klen, size_t count, const unsigned char* slots, size_t width, uint16_t attr, uint32_t left,
                     uint32_t right, uint8_t fill, PageBytes* out, const uint16_t* packing) {
  return EncodeLeafWith(
      klen, count, [&](size_t i) { return reinterpret_cast<const char*>(slots + i * width); },
      [&](size_t i) { return Be32(slots + i * width + klen); }, attr, left, right, fill, out, packing);
}

int KeyTrail(const char* k, int klen, uint8_t fill) {
  int trail = 0;
  while (trail < klen && uint8_t(k[klen - 1 - trail]) == fill) ++trail;
  return trail;
}

int KeyDup(const char* prev, int prev_trail, const char* k, int trail, int klen) {
  int lim = std::min(klen - trail, klen - prev_trail);
  int dup = 0;
  while (dup < lim && prev[dup] == k[dup]) ++dup;
  return dup;
}

// Bytes the text of key `k` takes in a leaf after `prev` (nullptr for the
// first key of the leaf), as EncodeLeaf packs it.
int PackedLength(const std::string* prev, const std::string& k, int klen, uint8_t fill) {
  Packing pk = PackKey(prev, k, klen, fill);
  return klen - pk.dup - pk.trail;
}

void MeasureLeaf(Node* n, uint8_t fill) {
  n->text_bytes = 0;
  n->max_recno = 0;
  for (size_t i = 0; i < n->size(); ++i) {
    n->text_bytes += PackedLength(i ? &n->keys[i - 1] : nullptr, n->keys[i], n->klen, fill);
    n->max_recno = std::max(n->max_recno, n->recnos[i]);
  }
}

// Whether a leaf of `count` keys with these measures fits in one page (the
// test EncodeLeaf makes).
bool LeafFits(int klen, size_t count, int text_bytes, uint32_t max_recno) {
  LeafBits b;
  if (!ChooseLeafBits(klen, max_recno, &b)) return false;
  return 24 + count * size_t(b.bytes) + size_t(text_bytes) <= kPage;
}

size_t InteriorCapacity(int klen) { return (kPage - 12) / size_t(klen + 8); }

bool EncodeInterior(const Node& n, PageBytes* out) {
  if (n.size() > InteriorCapacity(n.klen)) return false;
  PageBytes& p = *out;
  p.fill(0);
  PutLe16(&p[0], n.attr);
  PutLe16(&p[2], uint32_t(n.size()));
  PutLe32(&p[4], n.left);
  PutLe32(&p[8], n.right);
  size_t o = 12;
  for (size_t i = 0; i < n.size(); ++i) {
    memcpy(&p[o], n.keys[i].data(), size_t(n.klen));
    PutBe32(&p[o + n.klen], n.recnos[i]);
    PutBe32(&p[o + n.klen + 4], n.children[i]);
    o += size_t(n.klen) + 8;
  }
  return true;
}

bool EncodeNode(const Node& n, uint8_t fill, PageBytes* out) { return n.leaf() ? EncodeLeaf(n, fill, out) : EncodeInterior(n, out); }

std::string DecodeNode(const PageBytes& p, int klen, uint8_t fill, Node* n) {
  n->klen = klen;
  n->attr = Le16(&p[0]);
  size_t count = Le16(&p[2]);
  n->left = Le32(&p[4]);
  n->right = Le32(&p[8]);
  // Only bits 0 (root) and 1 (leaf) decide how a node is read; real files
  // carry other bits too (4 to 7 occur), which stay as found when the node
  // is written again.
  if (n->leaf()) {
    int rb = p[20], db = p[21], tb = p[22], nb = p[23];
    if (nb < 1 || nb > 8 || rb + db + tb > nb * 8 || rb > 32 || db > 16 || tb > 16) return "leaf bit counts are inconsistent";
    if (24 + count * size_t(nb) > kPage) return "key count " + std::to_string(count) + " exceeds the page";
    size_t data_end = kPage;
    size_t info_end = 24 + count * size_t(nb);
    std::string prev;
    n->keys.reserve(count);
    n->recnos.reserve(count);
    for (size_t i = 0; i < count; ++i) {
      uint64_t v = 0;
      for (int j = 0; j < nb; ++j) v |= uint64_t(p[24 + i * nb + j]) << (8 * j);
      uint32_t rec = uint32_t(v & ((uint64_t(1) << rb) - 1));
      int dup = int((v >> rb) & ((uint64_t(1) << db) - 1));
      int trail = int((v >> (rb + db)) & ((uint64_t(1) << tb) - 1));
      if (dup + trail > klen || (i == 0 && dup > 0)) return "key " + std::to_string(i + 1) + " has bad duplicate/trailing counts";
      size_t len = size_t(klen - dup - trail);
      if (data_end < info_end + len) return "key texts overlap the key information";
      data_end -= len;
      std::string k;
      k.reserve(size_t(klen));
      k.append(prev, 0, size_t(dup));
      k.append(reinterpret_cast<const char*>(&p[data_end]), len);
      k.append(size_t(trail), char(fill));
      n->keys.push_back(k);
      n->recnos.push_back(rec);
      prev = std::move(k);
    }
    return "";
  }
  if (count > InteriorCapacity(klen)) return "key count " + std::to_string(count) + " exceeds the page";
  if (count == 0 && !n->root()) return "interior node without keys";
  size_t o = 12;
  for (size_t i = 0; i < count; ++i) {
    n->keys.emplace_back(reinterpret_cast<const char*>(&p[o]), size_t(klen));
    n->recnos.push_back(Be32(&p[o + klen]));
    n->children.push_back(Be32(&p[o + klen + 4]));
    o += size_t(klen) + 8;
  }
  return "";
}

}  // namespace kx::cdx
