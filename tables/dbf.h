// DBF table files: dBase III, FoxPro 2 and Visual FoxPro.
//
// Layout, as read and written here (all integers little-endian):
//   header (32 bytes): 0 version byte; 1-3 date of the last update (year
//     modulo 100, month, day); 4-7 record count; 8-9 header length;
//     10-11 record length; 28 flags (0x01 structural CDX, 0x02 memo file,
//     0x04 database container); 29 code page mark (0x03 Windows-1252).
//   field descriptors (32 bytes each) from offset 32 up to a 0x0D byte: 0-10
//     name (NUL-padded), 11 type, 12-15 offset in the record (Visual FoxPro),
//     16 length, 17 decimals, 18 flags (0x01 system, 0x02 nullable, 0x04
//     binary).
//   Visual FoxPro: 263 bytes of database backlink after the 0x0D.
//   records from the header length on: a deleted mark (' ' or '*') and the
//     fields in order; then, usually, a 0x1A end-of-file byte.
//
// Visual FoxPro keeps a hidden system field "_NullFlags" (type '0') with one
// bit per nullable field (and one per variable-length V or Q field, before
// its null bit), least significant bit first; it is not one of the fields
// that callers see.
//
// Consistency on disk: an appended record is written (data and end byte)
// before the header's count is raised, so the count never covers a record
// that is not all there. In block appends (the bulk refill of an emptied
// table) the same holds block by block: a block of records and the end byte
// go out in one write, then the count; a cut in between leaves a table of
// the records of the blocks before.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "tables/fault.h"
#include "tables/types.h"

namespace kx::tables {

struct DbfField {
  FieldInfo info;
  uint32_t offset = 0;  // of its first byte in the record (the mark is byte 0)
  uint8_t flags = 0;
  int null_bit = -1;    // bit of the null flag in _NullFlags, -1 when none
  int varlen_bit = -1;  // bit of the "shorter than its width" flag (V, Q)
};

// Memo pointer width: 4 binary bytes (Visual FoxPro) or 10 digits (older).
bool IsMemoType(char type);

// The Windows code page that a header's code page mark (byte 29) names:
// 0x03 1252, 0x01 437, 0x02 850, 0x64 852, 0x65 866, 0xC8 1250, 0xC9 1251,
// 0x7A 936 and so on; 0 for no mark (0) or one this list lacks.
int WindowsCodePage(uint8_t mark);

class DbfFile {
 public:
  // Bytes of records that block appends gather before writing them.
  static constexpr size_t kAppendBlockBytes = 1024 * 1024;

  DbfFile() = default;
  DbfFile(const DbfFile&) = delete;
  DbfFile& operator=(const DbfFile&) = delete;
  // Writes out records that block appends still hold (a failure there is
  // lost: callers that care end the blocks first).
  ~DbfFile();

  // Opens `path` (the full file name) and checks the header against the
  // file: lengths, field descriptors, record count within the file size.
  // A failure of the system's open is a fault with its Windows code; a
  // header that does not hold together is kEngineCorrupt naming the defect.
  static Fault Open(platform::FileSystem* fs, const std::string& path, bool read_only,
                    platform::Share share, std::unique_ptr<DbfFile>* out);
  // Checks a header image (as the first bytes of a file of `file_size`
  // bytes) and fills `out`; the reader of Open and of the fuzz target.
  static Fault Parse(const std::string& path, const std::string& image, uint64_t file_size,
                     DbfFile* out);
  // Writes a new, empty table file with the given fields, replacing an
  // existing file. Visual FoxPro layout when a field needs it (I B Y T,
  // nullable fields) or `vfp`; otherwise FoxPro 2 (0xF5) with a memo, dBase
  // III (0x03) without. `with_cdx` sets the structural-index flag.
  static Fault Create(platform::FileSystem* fs, const std::string& path,
                      const std::vector<FieldInfo>& fields, bool vfp, bool with_cdx);
  // The header image Create writes (for tests and tools).
  static Fault MakeHeader(const std::vector<FieldInfo>& fields, bool vfp, bool with_cdx,
                          std::string* image);

  const std::string& path() const { return path_; }
  const std::vector<DbfField>& fields() const { return fields_; }
  const DbfField* null_flags() const { return has_null_flags_ ? &null_flags_ : nullptr; }
  uint8_t version() const { return version_; }
  bool is_vfp() const { return version_ == 0x30 || version_ == 0x31 || version_ == 0x32; }
  bool cdx_flag() const { return (flags_ & 0x01) != 0; }
  bool has_memo_fields() const;
  uint32_t record_count() const { return count_; }
  uint32_t record_length() const { return record_length_; }
  uint32_t header_length() const { return header_length_; }
  uint8_t code_page() const { return code_page_; }
  // The path of the database container a Visual FoxPro table belongs to, as
  // its header holds it (relative to the table's folder); empty for a free
  // table.
  const std::string& backlink() const { return backlink_; }
  platform::File* file() const { return file_.get(); }
  // Moves on with every write, append, emptying or count change this handle
  // makes or sees: what was derived from the records at one generation still
  // holds while it is the same.
  uint64_t generation() const { return generation_; }
  bool read_only() const { return read_only_; }

  // Reads record `recno` (1..record_count()) into *rec.
  Fault Read(uint32_t recno, std::string* rec);
  // Overwrites record `recno` (1..record_count()) with `rec`.
  Fault Write(uint32_t recno, const std::string& rec);
  // Adds `rec` as record record_count() + 1: the data and the end byte
  // first, then the header's count and date. In block appends the record
  // joins the block in memory, which goes out first when it is full.
  Fault Append(const std::string& rec);
  // Block appends: from now on Append gathers records in memory and writes
  // them in blocks of about `block_bytes` (at least one record), each block
  // with the end byte in one write and the header's count after it. Read
  // serves the records not yet written from memory; Write, Zap (which drops
  // them), RefreshCount, FlushAppends, EndBlockAppends and the destructor
  // write them out first.
  void BeginBlockAppends(size_t block_bytes = kAppendBlockBytes);
  // Writes the records gathered so far: the block and the end byte, then
  // the count. On failure they stay gathered (record_count() counts them)
  // and a later call writes them again from the same place.
  Fault FlushAppends();
  // FlushAppends, then one write per record again (also on failure, when the
  // records stay gathered for a later FlushAppends or the destructor).
  Fault EndBlockAppends();
  bool block_appends() const { return block_bytes_ != 0; }
  // Records counted by the header on disk (the count less the gathered ones).
  uint32_t written_count() const {
    return block_.empty() ? count_ : count_ - uint32_t(block_.size() / record_length_);
  }
  // Cuts the file to its header (count 0, end byte).
  Fault Zap();
  // Reads the record count of the header again (shared opens, where other
  // programs append). A count beyond the file is a fault.
  Fault RefreshCount();
  // The record of blanks of this structure.
  const std::string& BlankRecord() const;  // made once, at the first call
  // Stops using the read cache (shared opens, where others write).
  void DisableCache() { no_cache_ = true; cache_records_ = 1; cache_.clear(); cache_count_ = 0; }

 private:
  Fault WriteHeaderCount();

  std::string path_;
  std::unique_ptr<platform::File> file_;
  bool read_only_ = true;
  uint8_t version_ = 0;
  uint8_t flags_ = 0;
  uint8_t code_page_ = 0;
  std::string backlink_;
  uint32_t count_ = 0;
  uint64_t generation_ = 0;
  uint32_t header_length_ = 0;
  uint32_t record_length_ = 0;
  std::vector<DbfField> fields_;
  DbfField null_flags_;
  bool has_null_flags_ = false;
  bool date_written_ = false;
  // Read cache: records [cache_first_, cache_first_ + cache_count_).
  std::string cache_;
  uint32_t cache_first_ = 0;
  uint32_t cache_count_ = 0;
  uint32_t cache_records_ = 0;
  bool no_cache_ = false;
  uint32_t last_read_ = 0;
  // Block appends: the size of a block (0: off) and the records gathered
  // after the written ones.
  size_t block_bytes_ = 0;
  std::string block_;
  mutable std::string blank_;  // BlankRecord

  // Adds the record just appended (the last counted) to the read cache when
  // the cache ends right before it and has room.
  void ExtendCache(const std::string& rec);
};

}  // namespace kx::tables
