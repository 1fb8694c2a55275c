// Pages of a compact index file: the decoded node of a page, and the
// encoding of leaves and interior nodes (the layout is written down in
// page.cpp). Private to the index code.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kx::cdx {

inline constexpr uint32_t kPage = 512;
inline constexpr uint32_t kNone = 0xFFFFFFFFu;  // no sibling
inline constexpr int kMaxDepth = 32;
inline constexpr int kMaxKeyLength = 240;

using PageBytes = std::array<uint8_t, kPage>;

inline uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint32_t Be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline void PutLe16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void PutBe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}

// "0x1A00", for messages.
std::string Hex(uint32_t v);
// ASCII letters upper-cased, other bytes kept (tag names).
std::string UpperAscii(std::string_view s);

// Compares (key, recno) pairs in index order: -1, 0 or 1.
int CompareEntry(std::string_view ka, uint32_t ra, std::string_view kb, uint32_t rb);
// Compares the first prefix.size() bytes of key with prefix: -1, 0 or 1.
int ComparePrefix(std::string_view key, std::string_view prefix);

// A page decoded: its entries in index order.
struct Node {
  uint32_t page = 0;
  uint16_t attr = 0;
  uint32_t left = kNone, right = kNone;
  std::vector<std::string> keys;
  std::vector<uint32_t> recnos;
  std::vector<uint32_t> children;  // interior nodes only
  int klen = 0;
  // Leaves: bytes of the packed key texts and the highest record number, as
  // the page encoding would give them; text_bytes < 0 until computed.
  int text_bytes = -1;
  uint32_t max_recno = 0;
  bool leaf() const { return (attr & 2) != 0; }
  bool root() const { return (attr & 1) != 0; }
  size_t size() const { return keys.size(); }
};

// A node as its parent lists it: its highest entry and its page.
struct Sep {
  std::string key;
  uint32_t recno;
  uint32_t page;
};

// Encodes a node into a page; false when its entries do not fit in one.
// `fill` is the tag's trailing fill byte (leaves leave it out of key texts).
bool EncodeLeaf(const Node& n, uint8_t fill, PageBytes* out);
bool EncodeInterior(const Node& n, PageBytes* out);
bool EncodeNode(const Node& n, uint8_t fill, PageBytes* out);
// EncodeLeaf for `count` slots of `width` bytes from `slots`, each a key of
// `klen` bytes and its record number big-endian; the bytes EncodeLeaf writes.
// `packing`, when given, holds each key's counts as the leaf packs them
// (KeyDup << 8 | KeyTrail; the first key's dup 0), so they are not counted
// again.
bool EncodeLeafSlots(int klen, size_t count, const unsigned char* slots, size_t width, uint16_t attr, uint32_t left,
                     uint32_t right, uint8_t fill, PageBytes* out, const uint16_t* packing = nullptr);
// Packing of a leaf's key: its trailing fill bytes, and the leading bytes it
// shares with the previous key `prev` (whose trailing count is prev_trail),
// never more than either key stores.
int KeyTrail(const char* k, int klen, uint8_t fill);
int KeyDup(const char* prev, int prev_trail, const char* k, int trail, int klen);

// Decodes page `p` of keys of `klen` bytes into *n, a fresh node whose page
// number the caller sets (child pointers are not checked against the file).
// On failure returns what is wrong, else an empty text.
std::string DecodeNode(const PageBytes& p, int klen, uint8_t fill, Node* n);

// Bytes the text of key `k` takes in a leaf after `prev` (nullptr for the
// first key of the leaf), as EncodeLeaf packs it.
int PackedLength(const std::string* prev, const std::string& k, int klen, uint8_t fill);
// Computes n->text_bytes and n->max_recno of a leaf.
void MeasureLeaf(Node* n, uint8_t fill);
// Whether a leaf of `count` keys with these measures fits in one page (the
// test EncodeLeaf makes).
bool LeafFits(int klen, size_t count, int text_bytes, uint32_t max_recno);
// Entries an interior page holds.
size_t InteriorCapacity(int klen);

}  // namespace kx::cdx
