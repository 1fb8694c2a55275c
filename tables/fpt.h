// Memo files: FPT (FoxPro and Visual FoxPro) and DBT (dBase III and IV).
//
// FPT layout (integers big-endian): a 512-byte header with the next free
// block at 0 (4 bytes) and the block size at 6 (2 bytes); the header fills
// the first 512 / block-size blocks. A memo starts at a block boundary: its
// type (4 bytes: 0 picture, 1 text, 2 object), its length (4 bytes) and its
// bytes, padded to the block size. A record's memo field holds the memo's
// block number, 0 for none.
//
// DBT layout (integers little-endian): block 0 is the header, with the next
// free block at 0 (4 bytes). dBase III: 512-byte blocks; a memo is its text
// ended by 0x1A 0x1A (readers stop at the first 0x1A), padded to the block
// size. dBase IV: the block size at 20 (2 bytes); a memo starts with
// FF FF 08 00 and its length at 4 (4 bytes, the 8 bytes of this prefix
// included), then its bytes. New memos always go to the end of the file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/file_system.h"
#include "tables/fault.h"

namespace kx::tables {

enum class MemoKind { Fpt, Dbt3, Dbt4 };

// The kind of memo file a table of DBF version byte `version` has, and its
// extension (".fpt" or ".dbt").
MemoKind MemoKindOf(uint8_t version);
const char* MemoExtension(MemoKind kind);

class MemoFile {
 public:
  // Opens and checks the header. An open the system refuses is a fault with
  // its Windows code; a header that does not hold together is kEngineCorrupt.
  static Fault Open(platform::FileSystem* fs, const std::string& path, bool read_only, platform::Share share,
                    std::unique_ptr<MemoFile>* out, MemoKind kind = MemoKind::Fpt);
  // Checks a header image of a file of `file_size` bytes; fills `out`.
  static Fault Parse(const std::string& path, const std::string& header, uint64_t file_size, MemoFile* out,
                     MemoKind kind = MemoKind::Fpt);
  // Writes a new memo file with only its header, replacing an existing one.
  static Fault Create(platform::FileSystem* fs, const std::string& path, uint32_t block_size = 64);

  uint32_t block_size() const { return block_size_; }
  const std::string& path() const { return path_; }

  MemoKind kind() const { return kind_; }

  // Reads the memo starting at `block`. A block inside the header, a memo
  // that runs past the end of the file, or a length beyond it, is
  // kEngineCorrupt naming the block; *text is then empty. A DBT memo reads
  // as type 1 (text).
  Fault Read(uint32_t block, std::string* text, uint32_t* type = nullptr);
  // Stores `text` as a memo of `type`. When `old_block` holds a memo whose
  // blocks have room for the new text it is overwritten in place; otherwise
  // the text goes to new blocks at the end (data first, then the header's
  // next-free pointer). *block receives the memo's block number. A DBT
  // takes only text (type 1), at the end; a dBase III memo cannot hold the
  // byte 0x1A that ends it (kEngineDataType).
  Fault Write(uint32_t old_block, const std::string& text, uint32_t type, uint32_t* block);
  // Cuts the file to its header.
  Fault Zap();

 private:
  uint32_t FirstBlock() const { return kind_ == MemoKind::Fpt ? (512 + block_size_ - 1) / block_size_ : 1; }
  Fault ReadDbt(uint32_t block, std::string* text);
  Fault WriteHeaderNextFree(uint32_t next);

  MemoKind kind_ = MemoKind::Fpt;

  std::string path_;
  std::unique_ptr<platform::File> file_;
  uint32_t block_size_ = 64;
  uint32_t next_free_ = 0;
  uint64_t size_ = 0;
};

}  // namespace kx::tables
