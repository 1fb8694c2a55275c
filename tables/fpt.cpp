/*
 * Reads and writes memo files in three layouts: FPT, dBase III DBT and dBase IV DBT. MemoKind
 * chooses the layout. Open reads the first 512 bytes through OpenHeaderFile, and Parse fills the
 * block size, next free block and file size before the handle is kept. Read and Write turn a block
 * number into a byte offset as block times block size. Write appends at the larger of the header's
 * next free block and the file's end, then updates the header, and reuses an FPT memo's blocks
 * when the new text fits. Zap resets the next free block and cuts the file back to its header.
 */
#include "tables/fpt.h"

#include <algorithm>

#include "tables/header_file.h"
#include "tables/types.h"

namespace kx::tables {
namespace {

constexpr char kDbtEnd = 0x1A;
constexpr unsigned char kDbt4Mark[4] = {0xFF, 0xFF, 0x08, 0x00};

}  // namespace

// Any other version byte maps to Fpt, including bytes of tables without memos.
MemoKind MemoKindOf(uint8_t version) {
  switch (version) {
    case 0x83: return MemoKind::Dbt3;  // dBase III with memo
    case 0x8B:                          // dBase IV with memo
    case 0x8E:                          // dBase IV with an SQL table
    case 0xCB: return MemoKind::Dbt4;   // dBase IV with memo and SQL table
    default: return MemoKind::Fpt;
  }
}

const char* MemoExtension(MemoKind kind) { return kind == MemoKind::Fpt ? ".fpt" : ".dbt"; }

Fault MemoFile::Parse(const std::string& path, const std::string& header, uint64_t file_size, MemoFile* out,
                      MemoKind kind) {
  out->path_ = path;
  out->kind_ = kind;
  const auto* h = reinterpret_cast<const unsigned char*>(header.data());
  // In a DBT header the next free block is little-endian at 0. dBase III blocks are always 512
  // bytes, while dBase IV reads its size from offset 20.
  if (kind != MemoKind::Fpt) {
    if (header.size() < 24 || file_size < 24)
      return CorruptFault(path, "memo file of " + std::to_string(file_size) + " bytes is too short for its header");
    out->next_free_ = GetLe32(h);
    out->block_size_ = kind == MemoKind::Dbt3 ? 512 : GetLe16(h + 20);
    if (out->block_size_ == 0) out->block_size_ = 512;  // some dBase IV writers leave it out
    out->size_ = file_size;
    if (out->block_size_ < 24) return CorruptFault(path, "memo block size " + std::to_string(out->block_size_) + " is too small");
    // Block 0 is the DBT header, so the next free block must be at least 1.
    if (out->next_free_ < 1) return CorruptFault(path, "next free memo block 0 lies inside the header");
    return Fault::Ok();
  }
  if (header.size() < 512 || file_size < 512)
    return CorruptFault(path, "memo file of " + std::to_string(file_size) + " bytes is too short for its header");
  out->next_free_ = GetBe32(h);
  out->block_size_ = GetBe16(h + 6);
  out->size_ = file_size;
  if (out->block_size_ == 0) return CorruptFault(path, "memo block size is 0");
  // The FPT header fills the first blocks, for example 8 blocks of 64 bytes or 6 of 100, so the
  // next free block may not point below them.
  if (out->next_free_ < out->FirstBlock())
    return CorruptFault(path, "next free memo block " + std::to_string(out->next_free_) + " lies inside the header");
  return Fault::Ok();
}

Fault MemoFile::Open(platform::FileSystem* fs, const std::string& path, bool read_only, platform::Share share,
                     std::unique_ptr<MemoFile>* out, MemoKind kind) {
  static constexpr HeaderFileTexts kTexts = {"cannot open the memo file", "cannot read the memo file size",
                                             "cannot read the memo header"};
  // Parse fills this object before the handle is kept. *out is set only when the whole open
  // succeeds, and a failed open drops the object.
  auto memo = std::make_unique<MemoFile>();
  Fault f = OpenHeaderFile(
      fs, path, read_only, share, kTexts, 512, nullptr,
      [&](const std::string& header, uint64_t size) { return Parse(path, header, size, memo.get(), kind); },
      &memo->file_);
  if (!f.ok()) return f;
  *out = std::move(memo);
  return Fault::Ok();
}

Fault MemoFile::Create(platform::FileSystem* fs, const std::string& path, uint32_t block_size) {
  // A block size of 0, or one too large for the 16-bit field, falls back to 64.
  if (block_size == 0 || block_size > 65535) block_size = 64;
  std::string header(512, '\0');
  auto* h = reinterpret_cast<unsigned char*>(header.data());
  // The first free block lies just past the header, for example (512 + 63) / 64 = 8.
  PutBe32(h, (512 + block_size - 1) / block_size);
  PutBe16(h + 6, uint16_t(block_size));
  // The header is padded to whole blocks, for example 600 bytes for 100-byte blocks, so the first
  // memo starts at block 6.
  header.resize(size_t((512 + block_size - 1) / block_size) * block_size, '\0');
  return CreateHeaderFile(fs, path, header, "cannot create the memo file", "cannot write the memo file");
}

Fault MemoFile::ReadDbt(uint32_t block, std::string* text) {
  std::string where = "memo block " + std::to_string(block);
  uint64_t off = uint64_t(block) * block_size_;
  if (off >= size_) return CorruptFault(path_, where + " is beyond the end of the memo file");
  size_t got = 0;
  platform::Status s;
  if (kind_ == MemoKind::Dbt4) {
    unsigned char head[8];
    s = file_->ReadAt(off, head, 8, &got);
    if (!s.ok()) return IoFault(path_, s, "cannot read a memo");
    // A short read, or a block without the mark, falls through to the end-mark scan below.
    if (got == 8 && std::equal(head, head + 4, kDbt4Mark)) {
      uint32_t len = GetLe32(head + 4);
      // The length counts the 8-byte prefix, so a value below 8 cannot be valid, and it must fit
      // between the block's offset and the file's end.
      if (len < 8 || uint64_t(len) > size_ - off)
        return CorruptFault(path_, where + " has length " + std::to_string(len) + ", beyond the end of the memo file");
      text->resize(len - 8);
      s = file_->ReadAt(off + 8, text->data(), len - 8, &got);
      if (!s.ok() || got < len - 8) {
        text->clear();
        return s.ok() ? CorruptFault(path_, where + " is truncated") : IoFault(path_, s, "cannot read a memo");
      }
      return Fault::Ok();
    }
    // Without its prefix: a memo ended as in dBase III.
  }
  // The text up to its end mark (or the end of the file).
  std::string chunk(block_size_, '\0');
  // Reads one block size at a time. A memo without an end mark runs to the end of the file and
  // still succeeds.
  while (off < size_) {
    s = file_->ReadAt(off, chunk.data(), chunk.size(), &got);
    if (!s.ok()) {
      text->clear();
      return IoFault(path_, s, "cannot read a memo");
    }
    if (got == 0) break;
    size_t end = chunk.find(kDbtEnd);
    // The end < got test ignores 0x1A bytes left in the buffer from an earlier, fuller read.
    if (end != std::string::npos && end < got) {
      text->append(chunk, 0, end);
      return Fault::Ok();
    }
    text->append(chunk, 0, got);
    off += got;
  }
  return Fault::Ok();
}

Fault MemoFile::Read(uint32_t block, std::string* text, uint32_t* type) {
  text->clear();
  // Block 0 means no memo: the text is empty, the call succeeds and *type is left unchanged.
  if (block == 0) return Fault::Ok();
  std::string where = "memo block " + std::to_string(block);
  if (block < FirstBlock()) return CorruptFault(path_, where + " lies inside the memo header");
  if (kind_ != MemoKind::Fpt) {
    if (type) *type = 1;
    return ReadDbt(block, text);
  }
  uint64_t off = uint64_t(block) * block_size_;
  if (off + 8 > size_) return CorruptFault(path_, where + " is beyond the end of the memo file");
  unsigned char head[8];
  size_t got = 0;
  platform::Status s = file_->ReadAt(off, head, 8, &got);
  if (!s.ok()) return IoFault(path_, s, "cannot read a memo");
  if (got < 8) return CorruptFault(path_, where + " is beyond the end of the memo file");
  uint32_t len = GetBe32(head + 4);
  if (type) *type = GetBe32(head);
  // This cannot underflow because off + 8 <= size_ was checked above. For example, block 8 with
  // 64-byte blocks sits at offset 512, so a length of 100 needs a file of at least 620 bytes.
  if (uint64_t(len) > size_ - off - 8)
    return CorruptFault(path_, where + " has length " + std::to_string(len) + ", beyond the end of the memo file");
  text->resize(len);
  s = file_->ReadAt(off + 8, text->data(), len, &got);
  if (!s.ok() || got < len) {
    text->clear();
    return s.ok() ? CorruptFault(path_, where + " is truncated") : IoFault(path_, s, "cannot read a memo");
  }
  return Fault::Ok();
}

Fault MemoFile::WriteHeaderNextFree(uint32_t next) {
  unsigned char nf[4];
  // FPT stores the pointer big-endian and DBT little-endian. next_free_ changes only after the
  // write succeeds.
  if (kind_ == MemoKind::Fpt) PutBe32(nf, next);
  else PutLe32(nf, next);
  platform::Status s = file_->WriteAt(0, nf, 4);
  if (!s.ok()) return IoFault(path_, s, "cannot write the memo header");
  next_free_ = next;
  return Fault::Ok();
}

Fault MemoFile::Write(uint32_t old_block, const std::string& text, uint32_t type, uint32_t* block) {
  // The limit keeps text.size() + 8 within the 32-bit length fields.
  if (text.size() > 0x7FFFFFF0u) return CorruptFault(path_, "memo is too long");
  std::string data;
  if (kind_ == MemoKind::Fpt) {
    uint64_t bytes = 8 + uint64_t(text.size());
    // The type, length and text are rounded up to whole blocks, for example 8 + 100 bytes becomes
    // 128 with 64-byte blocks.
    data.assign(size_t((bytes + block_size_ - 1) / block_size_) * block_size_, '\0');
    auto* d = reinterpret_cast<unsigned char*>(data.data());
    PutBe32(d, type);
    PutBe32(d + 4, uint32_t(text.size()));
  } else if (kind_ == MemoKind::Dbt4) {
    data.assign(8, '\0');
    auto* d = reinterpret_cast<unsigned char*>(data.data());
    std::copy(kDbt4Mark, kDbt4Mark + 4, d);
    PutLe32(d + 4, uint32_t(text.size() + 8));
  } else if (text.find(kDbtEnd) != std::string::npos) {
    Fault f = CorruptFault(path_, "a dBase III memo cannot hold the byte 0x1A");
    // The fault is built as corruption but carries kEngineDataType.
    f.engine = kEngineDataType;
    return f;
  }
  if (kind_ == MemoKind::Fpt) {
    std::copy(text.begin(), text.end(), data.begin() + 8);
  } else {
    data += text;
    // A dBase III memo ends with two 0x1A bytes, placed before the block padding.
    if (kind_ == MemoKind::Dbt3) data += std::string(2, kDbtEnd);
    data.resize((data.size() + block_size_ - 1) / block_size_ * block_size_, '\0');
  }
  // In place, an FPT memo writes only its head and text, not the padding.
  const uint64_t need = kind_ == MemoKind::Fpt ? 8 + uint64_t(text.size()) : data.size();

  // In place, when the old memo's blocks are large enough.
  if (kind_ == MemoKind::Fpt && old_block >= FirstBlock() && uint64_t(old_block) * block_size_ + 8 <= size_) {
    unsigned char head[8];
    size_t got = 0;
    uint64_t off = uint64_t(old_block) * block_size_;
    // A failed or short read of the old head is not an error; the memo then goes to the end.
    if (file_->ReadAt(off, head, 8, &got).ok() && got == 8) {
      uint64_t old_len = GetBe32(head + 4);
      // This is the room in the old memo's blocks: an old length of 100 with 64-byte blocks gives
      // 128, so a new image of up to 128 bytes fits. An old length that runs past the file's end
      // rules out reuse.
      uint64_t capacity = (8 + old_len + block_size_ - 1) / block_size_ * block_size_;
      if (off + 8 + old_len <= size_ && data.size() <= capacity) {
        // Only the memo's own bytes: the padding of the old blocks stays.
        platform::Status s = file_->WriteAt(off, data.data(), size_t(need));
        if (!s.ok()) return IoFault(path_, s, "cannot write a memo");
        *block = old_block;
        return Fault::Ok();
      }
    }
  }
  // At the end: never below the file's end, whatever the header says.
  uint64_t end_block = (size_ + block_size_ - 1) / block_size_;
  // For example, a 1000-byte file with 64-byte blocks ends at block 16, so a header saying 12
  // still yields 16.
  uint64_t at = std::max<uint64_t>(next_free_, end_block);
  // data is a whole number of blocks, so the division is exact.
  uint64_t new_next = at + data.size() / block_size_;
  if (new_next > 0xFFFFFFFFull) return CorruptFault(path_, "memo file is full");
  // The data is written before the header, so a failed data write leaves the header's pointer
  // unchanged.
  platform::Status s = file_->WriteAt(at * block_size_, data.data(), data.size());
  if (!s.ok()) return IoFault(path_, s, "cannot write a memo");
  size_ = std::max<uint64_t>(size_, at * block_size_ + data.size());
  Fault f = WriteHeaderNextFree(uint32_t(new_next));
  if (!f.ok()) return f;
  *block = uint32_t(at);
  return Fault::Ok();
}

Fault MemoFile::Zap() {
  // The header is reset before the cut, so it already points past the header even if the truncate
  // fails.
  Fault f = WriteHeaderNextFree(FirstBlock());
  if (!f.ok()) return f;
  // The header's blocks are kept: an FPT file keeps at least 512 bytes (600 for 100-byte blocks),
  // and a DBT keeps one block.
  uint64_t keep = std::max<uint64_t>(kind_ == MemoKind::Fpt ? 512 : 0, uint64_t(FirstBlock()) * block_size_);
  platform::Status s = file_->Truncate(keep);
  if (!s.ok()) return IoFault(path_, s, "cannot empty the memo file");
  size_ = keep;
  return Fault::Ok();
}

}  // namespace kx::tables
