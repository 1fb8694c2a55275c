/*
 * Reads and writes the memo file that holds a table's long texts in fixed-size blocks. Its header
 * takes at least 512 bytes: the next free block is big-endian in bytes 0–3 and the block size in
 * bytes 6–7. Each memo starts with an 8-byte head that gives its type and then its length. Open
 * reads the header and passes it to Parse, which checks it and fills the object; Create writes an
 * empty file and opens nothing. Read, Write and Zap work on an opened file and keep next_free_ and
 * size_ in step with what they write.
 */
#include "updater/tables/fpt.h"

#include <algorithm>

#include "updater/tables/workareas.h"

namespace kx::tables {
namespace {

// A corruption fault carries no system error code, only the file and what was wrong.
Fault Corrupt(const std::string& path, std::string what) {
  Fault f;
  f.engine = kEngineCorrupt;
  f.file = path;
  f.what = std::move(what);
  return f;
}

// When the system gives a message, it is added in parentheses after the description.
Fault IoFault(const std::string& path, const platform::Status& s, const char* what) {
  Fault f;
  f.engine = kEngineReadWrite;
  f.os_code = s.code();
  f.file = path;
  f.what = std::string(what) + (s.message().empty() ? "" : " (" + s.message() + ")");
  return f;
}

}  // namespace

Fault MemoFile::Parse(const std::string& path, const std::string& header, uint64_t file_size, MemoFile* out) {
  out->path_ = path;
  // Both the bytes read and the file size must reach 512, so a header cut short by a short read is
  // refused even when the file is large.
  if (header.size() < 512 || file_size < 512)
    return Corrupt(path, "memo file of " + std::to_string(file_size) + " bytes is too short for its header");
  const auto* h = reinterpret_cast<const unsigned char*>(header.data());
  out->next_free_ = GetBe32(h);
  out->block_size_ = GetBe16(h + 6);
  out->size_ = file_size;
  if (out->block_size_ == 0) return Corrupt(path, "memo block size is 0");
  // A next free block inside the header would let Write place a memo over the header.
  if (out->next_free_ < out->FirstBlock())
    return Corrupt(path, "next free memo block " + std::to_string(out->next_free_) + " lies inside the header");
  return Fault::Ok();
}

Fault MemoFile::Open(platform::FileSystem* fs, const std::string& path, bool read_only, platform::Share share,
                     std::unique_ptr<MemoFile>* out) {
  std::unique_ptr<platform::File> file;
  platform::Status s = fs->Open(path, read_only ? platform::Access::Read : platform::Access::ReadWrite, share,
                                platform::Disposition::OpenExisting, &file);
  if (!s.ok()) return OpenFault(path, s.code(), "cannot open the memo file");
  uint64_t size = 0;
  s = file->Size(&size);
  if (!s.ok()) return IoFault(path, s, "cannot read the memo file size");
  std::string header(512, '\0');
  size_t got = 0;
  s = file->ReadAt(0, header.data(), header.size(), &got);
  if (!s.ok()) return IoFault(path, s, "cannot read the memo header");
  // Cut to the bytes actually read, so that Parse sees a short read as a header that is too short.
  header.resize(got);
  auto memo = std::make_unique<MemoFile>();
  Fault f = Parse(path, header, size, memo.get());
  if (!f.ok()) return f;
  // The file is handed over only after Parse accepts the header; on a fault the new object and the
  // file are released here.
  memo->file_ = std::move(file);
  *out = std::move(memo);
  return Fault::Ok();
}

Fault MemoFile::Create(platform::FileSystem* fs, const std::string& path, uint32_t block_size) {
  // A block size of 0 or one that does not fit the 16-bit header field falls back to 64.
  if (block_size == 0 || block_size > 65535) block_size = 64;
  std::string header(512, '\0');
  auto* h = reinterpret_cast<unsigned char*>(header.data());
  // The first free block is the first one past the header: 64-byte blocks give (512+63)/64 = 8,
  // and 100-byte blocks give 6, with the file padded to 600 bytes.
  PutBe32(h, (512 + block_size - 1) / block_size);
  PutBe16(h + 6, uint16_t(block_size));
  header.resize(size_t((512 + block_size - 1) / block_size) * block_size, '\0');
  std::unique_ptr<platform::File> file;
  platform::Status s = fs->Open(path, platform::Access::ReadWrite, platform::Share::Exclusive,
                                platform::Disposition::CreateAlways, &file);
  if (!s.ok()) return OpenFault(path, s.code(), "cannot create the memo file");
  s = file->WriteAt(0, header.data(), header.size());
  if (s.ok()) s = file->Flush();
  if (!s.ok()) return IoFault(path, s, "cannot write the memo file");
  return Fault::Ok();
}

Fault MemoFile::Read(uint32_t block, std::string* text, uint32_t* type) {
  text->clear();
  // Block 0 means the field has no memo: an empty text and no fault.
  if (block == 0) return Fault::Ok();
  std::string where = "memo block " + std::to_string(block);
  if (block < FirstBlock()) return Corrupt(path_, where + " lies inside the memo header");
  uint64_t off = uint64_t(block) * block_size_;
  if (off + 8 > size_) return Corrupt(path_, where + " is beyond the end of the memo file");
  unsigned char head[8];
  size_t got = 0;
  platform::Status s = file_->ReadAt(off, head, 8, &got);
  if (!s.ok()) return IoFault(path_, s, "cannot read a memo");
  if (got < 8) return Corrupt(path_, where + " is beyond the end of the memo file");
  uint32_t len = GetBe32(head + 4);
  if (type) *type = GetBe32(head);
  // The length must fit in the bytes after the head; size_ - off - 8 cannot go below zero because
  // off + 8 <= size_ was checked above.
  if (uint64_t(len) > size_ - off - 8)
    return Corrupt(path_, where + " has length " + std::to_string(len) + ", beyond the end of the memo file");
  text->resize(len);
  s = file_->ReadAt(off + 8, text->data(), len, &got);
  if (!s.ok() || got < len) {
    text->clear();
    // A short read without a system error means the file ends inside the memo, so it is reported
    // as corruption.
    return s.ok() ? Corrupt(path_, where + " is truncated") : IoFault(path_, s, "cannot read a memo");
  }
  return Fault::Ok();
}

Fault MemoFile::Write(uint32_t old_block, const std::string& text, uint32_t type, uint32_t* block) {
  if (text.size() > 0x7FFFFFF0u) return Corrupt(path_, "memo is too long");
  uint64_t need = 8 + uint64_t(text.size());
  // The data is rounded up to whole blocks: a 100-byte text with 64-byte blocks needs 108 bytes,
  // so it takes two blocks, 128 bytes.
  std::string data(size_t((need + block_size_ - 1) / block_size_) * block_size_, '\0');
  auto* d = reinterpret_cast<unsigned char*>(data.data());
  PutBe32(d, type);
  PutBe32(d + 4, uint32_t(text.size()));
  std::copy(text.begin(), text.end(), data.begin() + 8);

  // In place, when the old memo's blocks are large enough.
  if (old_block >= FirstBlock() && uint64_t(old_block) * block_size_ + 8 <= size_) {
    unsigned char head[8];
    size_t got = 0;
    uint64_t off = uint64_t(old_block) * block_size_;
    if (file_->ReadAt(off, head, 8, &got).ok() && got == 8) {
      uint64_t old_len = GetBe32(head + 4);
      // The room is the old memo's whole blocks: an old length of 100 with 64-byte blocks gives
      // 128, so a new text of up to 120 bytes fits in place.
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
  // The later of the header's next free block and the block after the file's end is used. A
  // 1000-byte file with 64-byte blocks ends at block 16, so a header that says 10 cannot make the
  // memo overwrite data.
  uint64_t at = std::max<uint64_t>(next_free_, end_block);
  uint64_t new_next = at + data.size() / block_size_;
  // Block numbers are stored in 32 bits, so a memo that would end past them is refused before
  // anything is written.
  if (new_next > 0xFFFFFFFFull) return Corrupt(path_, "memo file is full");
  platform::Status s = file_->WriteAt(at * block_size_, data.data(), data.size());
  if (!s.ok()) return IoFault(path_, s, "cannot write a memo");
  size_ = std::max<uint64_t>(size_, at * block_size_ + data.size());
  unsigned char nf[4];
  PutBe32(nf, uint32_t(new_next));
  // The data is written before the header. If the header write fails, size_ already counts the new
  // blocks, so the next Write still lands after them.
  s = file_->WriteAt(0, nf, 4);
  if (!s.ok()) return IoFault(path_, s, "cannot write the memo header");
  next_free_ = uint32_t(new_next);
  *block = uint32_t(at);
  return Fault::Ok();
}

Fault MemoFile::Zap() {
  unsigned char nf[4];
  PutBe32(nf, FirstBlock());
  platform::Status s = file_->WriteAt(0, nf, 4);
  if (!s.ok()) return IoFault(path_, s, "cannot write the memo header");
  next_free_ = FirstBlock();
  // The header is kept whole: 64-byte blocks keep 8 × 64 = 512 bytes, and 100-byte blocks keep
  // 600.
  uint64_t keep = std::max<uint64_t>(512, uint64_t(FirstBlock()) * block_size_);
  s = file_->Truncate(keep);
  if (!s.ok()) return IoFault(path_, s, "cannot empty the memo file");
  size_ = keep;
  return Fault::Ok();
}

}  // namespace kx::tables
