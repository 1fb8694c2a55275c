/*
 * Reads, checks, creates and updates DBF table files through a DbfFile handle. Open hands the
 * header image to Parse, which checks descriptors, widths, null-flag bits and the record count
 * against the file size; MakeHeader builds the image that Create writes. Read serves records from
 * a read-ahead cache or from records gathered by block appends, and Write and Append keep that
 * cache in step. Write, Append and Zap raise generation_ on every call, and RefreshCount raises it
 * when the count changes. Gathered records stay in block_ until FlushAppends writes them with the
 * end byte and then the header count, so count_ exceeds written_count() only while records are
 * gathered.
 */
#include "tables/dbf.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <utility>

#include "tables/header_file.h"

namespace kx::tables {
namespace {

// The header length is a 16-bit field, so this is the largest header there can be.
constexpr uint32_t kMaxHeader = 65535;
// Size of one read-ahead; Open turns it into a whole number of records.
constexpr uint32_t kCacheBytes = 64 * 1024;

// The nonzero test is needed because strchr also finds the string's terminating NUL, so a type
// byte of 0 would pass otherwise.
bool KnownType(char t) { return std::strchr("CNFDLMGPIBYTVQW0", t) != nullptr && t != 0; }

// The valid widths of each type; an empty answer is fine.
std::string CheckWidth(const FieldInfo& f) {
  auto bad = [&] {
    return "field " + f.name + " of type " + f.type + " has width " + std::to_string(f.length);
  };
  switch (f.type) {
    case 'C': case 'V': case 'Q':
      // The `(f.type == 'C')` term adds one byte only for C, so C allows 255 bytes and V and Q
      // allow 254.
      if (f.length < 1 || f.length > 254 + (f.type == 'C')) return bad();
      break;
    case 'N': case 'F':
      if (f.length < 1 || f.length > 20) return bad();
      // Decimals must leave room for at least a point and a digit: width 10 allows up to 8
      // decimals, and 0 decimals always passes.
      if (f.decimals < 0 || (f.decimals > 0 && f.decimals > f.length - 2)) {
        return "field " + f.name + " has " + std::to_string(f.decimals) + " decimals in width " +
               std::to_string(f.length);
      }
      break;
    case 'D':
      if (f.length != 8) return bad();
      break;
    case 'L':
      if (f.length != 1) return bad();
      break;
    case 'M': case 'G': case 'P': case 'W':
      // The two memo pointer forms: 4 binary bytes or 10 digits.
      if (f.length != 4 && f.length != 10) return bad();
      break;
    case 'I':
      if (f.length != 4) return bad();
      break;
    case 'B': case 'Y': case 'T':
      if (f.length != 8) return bad();
      break;
    case '0':
      if (f.length < 1 || f.length > 32) return bad();
      break;
    default:
      break;
  }
  return {};
}

// The header length that the first 32 bytes give, when it is worth reading:
// within the largest header and the file.
size_t HeaderLengthOf(const std::string& first, uint64_t file_size) {
  // Reads bytes 8-9 of the first 32. Returns 0 for a length of 32 or less, above kMaxHeader, or
  // past the file's end.
  uint32_t hl = GetLe16(reinterpret_cast<const unsigned char*>(first.data()) + 8);
  return hl > 32 && hl <= kMaxHeader && hl <= file_size ? hl : 0;
}

// Local date of now, for the header's last-update bytes; each platform branch fills its own tm
// rather than a shared static one.
void TodayParts(int* y, int* m, int* d) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &now);
#else
  localtime_r(&now, &tm);
#endif
  *y = tm.tm_year + 1900;
  *m = tm.tm_mon + 1;
  *d = tm.tm_mday;
}

}  // namespace

bool IsMemoType(char type) { return type == 'M' || type == 'G' || type == 'P' || type == 'W'; }

int WindowsCodePage(uint8_t mark) {
  switch (mark) {
    case 0x01: return 437;
    case 0x02: return 850;
    case 0x03: return 1252;
    case 0x04: return 10000;
    case 0x08: return 865;
    case 0x09: return 437;
    case 0x0A: return 850;
    case 0x0B: return 437;
    case 0x0D: return 437;
    case 0x0E: return 850;
    case 0x0F: return 437;
    case 0x10: return 850;
    case 0x11: return 437;
    case 0x12: return 850;
    case 0x13: return 932;
    case 0x14: return 850;
    case 0x15: return 437;
    case 0x16: return 850;
    case 0x17: return 865;
    case 0x18: return 437;
    case 0x19: return 437;
    case 0x1A: return 850;
    case 0x1B: return 437;
    case 0x1C: return 863;
    case 0x1D: return 850;
    case 0x1F: return 852;
    case 0x22: return 852;
    case 0x23: return 852;
    case 0x24: return 860;
    case 0x25: return 850;
    case 0x26: return 866;
    case 0x37: return 850;
    case 0x40: return 852;
    case 0x4D: return 936;
    case 0x4E: return 949;
    case 0x4F: return 950;
    case 0x50: return 874;
    case 0x57: return 1252;
    case 0x58: return 1252;
    case 0x59: return 1252;
    case 0x64: return 852;
    case 0x65: return 866;
    case 0x66: return 865;
    case 0x67: return 861;
    case 0x6A: return 737;
    case 0x6B: return 857;
    case 0x6C: return 863;
    case 0x78: return 950;
    case 0x79: return 949;
    case 0x7A: return 936;
    case 0x7B: return 932;
    case 0x7C: return 874;
    case 0x7D: return 1255;
    case 0x7E: return 1256;
    case 0x86: return 737;
    case 0x87: return 852;
    case 0x88: return 857;
    case 0x96: return 10007;
    case 0x97: return 10029;
    case 0x98: return 10006;
    case 0xC8: return 1250;
    case 0xC9: return 1251;
    case 0xCA: return 1254;
    case 0xCB: return 1253;
    case 0xCC: return 1257;
    default: return 0;
  }
}

bool DbfFile::has_memo_fields() const {
  for (const DbfField& f : fields_)
    if (IsMemoType(f.info.type)) return true;
  return false;
}

Fault DbfFile::Parse(const std::string& path, const std::string& image, uint64_t file_size,
                     DbfFile* out) {
  // The fixed 32 bytes must be both in the file and in the image; a header image shorter than its
  // stated length is caught once that length is read.
  if (file_size < 32 || image.size() < 32)
    return CorruptFault(path, "file of " + std::to_string(file_size) + " bytes is too short for a table header");
  const auto* h = reinterpret_cast<const unsigned char*>(image.data());
  // `out` is filled while parsing goes on, so after a fault it is partly set; Open drops the
  // handle in that case.
  out->path_ = path;
  out->version_ = h[0];
  out->count_ = GetLe32(h + 4);
  out->header_length_ = GetLe16(h + 8);
  out->record_length_ = GetLe16(h + 10);
  out->flags_ = h[28];
  out->code_page_ = h[29];
  out->fields_.clear();
  out->has_null_flags_ = false;
  uint32_t hl = out->header_length_;
  // 33 is the least possible length: 32 bytes of header plus the 0x0D terminator.
  if (hl < 33) return CorruptFault(path, "header length " + std::to_string(hl) + " is too small");
  if (hl > file_size)
    return CorruptFault(path, "header length " + std::to_string(hl) + " is beyond the file (" +
                             std::to_string(file_size) + " bytes)");
  if (image.size() < hl) return CorruptFault(path, "header is truncated");
  // A zero record length would break the divisions in Open and written_count.
  if (out->record_length_ < 1) return CorruptFault(path, "record length is 0");

  // `pos` walks the descriptors; `running` is the next field's offset in the record, starting at 1
  // after the deleted mark.
  uint32_t pos = 32;
  uint32_t running = 1;
  bool terminated = false;
  while (pos < hl) {
    if (h[pos] == 0x0D) {
      terminated = true;
      break;
    }
    // A partial descriptor at the end of the header stops the walk without a terminator; the check
    // after the loop decides whether that is acceptable.
    if (pos + 32 > hl) break;
    const unsigned char* d = h + pos;
    FieldInfo fi;
    size_t nlen = 0;
    while (nlen < 11 && d[nlen] != 0) ++nlen;
    fi.name.assign(reinterpret_cast<const char*>(d), nlen);
    while (!fi.name.empty() && fi.name.back() == ' ') fi.name.pop_back();
    fi.type = static_cast<char>(d[11]);
    if (fi.type >= 'a' && fi.type <= 'z') fi.type = static_cast<char>(fi.type - 'a' + 'A');
    fi.length = d[16];
    fi.decimals = d[17];
    uint8_t flags = d[18];
    std::string field_no = std::to_string(out->fields_.size() + 1);
    if (fi.name.empty()) return CorruptFault(path, "field " + field_no + " has no name");
    if (!KnownType(fi.type)) {
      return CorruptFault(path, "field " + fi.name + " has an unknown type (byte " +
                               std::to_string(int(d[11])) + ")");
    }
    // Only N, F, B and Y keep decimals; for other types the byte is cleared so that CheckWidth and
    // callers see 0.
    if (fi.type != 'N' && fi.type != 'F' && fi.type != 'B' && fi.type != 'Y') fi.decimals = 0;
    std::string width = CheckWidth(fi);
    if (!width.empty()) return CorruptFault(path, width);
    DbfField df;
    df.info = fi;
    df.flags = flags;
    // Offsets come from summing lengths in order, not from the descriptor's bytes 12-15.
    df.offset = running;
    // Descriptor flag 0x02 marks a nullable field; the _NullFlags field itself never counts as
    // nullable.
    df.info.nullable = (flags & 0x02) != 0 && fi.type != '0';
    running += fi.length;
    // The '0' field is kept out of fields_, but its length was already added to `running`, so
    // later offsets stay right.
    if (fi.type == '0') {
      if (out->has_null_flags_) return CorruptFault(path, "two null-flag fields");
      out->null_flags_ = df;
      out->has_null_flags_ = true;
    } else {
      out->fields_.push_back(df);
    }
    pos += 32;
    if (out->fields_.size() > 2048) return CorruptFault(path, "too many field descriptors");
  }
  // Some writers leave the terminator out when the descriptors fill the
  // header: the table holds together when they add up to the record length.
  if (!terminated && !(hl - pos < 32 && running == out->record_length_))
    return CorruptFault(path, "field descriptors are not terminated within the header");
  if (out->fields_.empty()) return CorruptFault(path, "table has no fields");
  // Visual FoxPro: the database container's path, NUL-padded, after the 0x0D.
  out->backlink_.clear();
  // Read only after a terminator: the backlink starts after the 0x0D and runs to the first NUL, at
  // most 263 bytes and never past the header length.
  if (terminated && out->is_vfp()) {
    size_t from = pos + 1, end = std::min<size_t>(hl, from + 263);
    while (from < end && h[from] != 0) out->backlink_.push_back(char(h[from++]));
  }
  // Fields may fill less than the record length but not more: the mark plus C 10 plus N 5 needs a
  // record length of at least 16.
  if (running > out->record_length_) {
    return CorruptFault(path, "fields need " + std::to_string(running) + " bytes, record length is " +
                             std::to_string(out->record_length_));
  }
  // Null and variable-length flags.
  int bit = 0;
  // Bits are handed out in field order, with a V or Q field's variable-length bit before its null
  // bit. A nullable V then a nullable N gives V bits 0 and 1 and N bit 2. Tables that are not
  // Visual FoxPro get no bits and no nullable fields.
  for (DbfField& f : out->fields_) {
    if (!out->is_vfp()) {
      f.info.nullable = false;
      continue;
    }
    if (f.info.type == 'V' || f.info.type == 'Q') f.varlen_bit = bit++;
    if (f.info.nullable) f.null_bit = bit++;
  }
  if (bit > 0) {
    if (!out->has_null_flags_) return CorruptFault(path, "nullable fields without a null-flag field");
    // Each byte of the null-flag field holds 8 bits: 8 bits fit in 1 byte, and 9 need 2.
    if (bit > out->null_flags_.info.length * 8) return CorruptFault(path, "null-flag field is too short");
  }
  // Computed in 64 bits so a large count times record length cannot wrap: a 97-byte header plus 10
  // records of 20 bytes needs 297 bytes.
  uint64_t need = uint64_t(hl) + uint64_t(out->count_) * out->record_length_;
  if (need > file_size) {
    return CorruptFault(path, "record count " + std::to_string(out->count_) + " needs " + std::to_string(need) +
                             " bytes, the file has " + std::to_string(file_size));
  }
  return Fault::Ok();
}

Fault DbfFile::Open(platform::FileSystem* fs, const std::string& path, bool read_only, platform::Share share,
                    std::unique_ptr<DbfFile>* out) {
  static constexpr HeaderFileTexts kTexts = {"cannot open the table", "cannot read the file size",
                                             "cannot read the header"};
  auto dbf = std::make_unique<DbfFile>();
  // Parse fills the new handle in place, and the handle reaches `out` only when both opening and
  // parsing succeed.
  Fault f = OpenHeaderFile(
      fs, path, read_only, share, kTexts, 32, HeaderLengthOf,
      [&](const std::string& image, uint64_t size) { return Parse(path, image, size, dbf.get()); }, &dbf->file_);
  if (!f.ok()) return f;
  dbf->read_only_ = read_only;
  // Holds as many whole records as fit in 64 KiB, at least one: 300-byte records give 218, and a
  // record over 64 KiB gives 1.
  dbf->cache_records_ = std::max<uint32_t>(1, kCacheBytes / dbf->record_length_);
  *out = std::move(dbf);
  return Fault::Ok();
}

Fault DbfFile::MakeHeader(const std::vector<FieldInfo>& in, bool vfp, bool with_cdx, std::string* image) {
  // Works on a copy, because types, lengths and decimals are normalized below.
  std::vector<FieldInfo> fields = in;
  bool memo = false;
  int null_bits = 0;
  for (FieldInfo& f : fields) {
    if (f.type >= 'a' && f.type <= 'z') f.type = static_cast<char>(f.type - 'a' + 'A');
    // This loop must finish for every field before the widths loop, because the memo width depends
    // on the final `vfp`.
    if (std::strchr("IBYTVQW", f.type) || f.nullable) vfp = true;
    if (IsMemoType(f.type)) memo = true;
    // At most 10 characters, so the 11-byte name area always keeps a NUL at its end.
    if (f.name.empty() || f.name.size() > 10) return CorruptFault("", "field name \"" + f.name + "\" is not 1 to 10 characters");
    // The '0' type is refused here because the null-flag field is added below from the counted
    // bits.
    if (!KnownType(f.type) || f.type == '0') return CorruptFault("", "field " + f.name + " has an unknown type");
  }
  for (FieldInfo& f : fields) {
    switch (f.type) {
      // Fixed-width types get their widths here, whatever length the caller gave.
      case 'D': case 'T': case 'B': case 'Y': f.length = 8; break;
      case 'L': f.length = 1; break;
      case 'I': f.length = 4; break;
      case 'M': case 'G': case 'P': case 'W': f.length = vfp ? 4 : 10; break;
      default: break;
    }
    if (f.type != 'N' && f.type != 'F' && f.type != 'B' && f.type != 'Y') f.decimals = 0;
    if (f.type == 'Y') f.decimals = 4;
    std::string width = CheckWidth(f);
    if (!width.empty()) return CorruptFault("", width);
    if (!vfp) f.nullable = false;
    // Counts the bits the same way Parse hands them out: one per V or Q field, plus one per
    // nullable field.
    if (f.type == 'V' || f.type == 'Q') ++null_bits;
    if (f.nullable) ++null_bits;
  }
  if (null_bits > 0) {
    FieldInfo nf;
    nf.name = "_NullFlags";
    nf.type = '0';
    // Rounded up to whole bytes: 9 bits give 2 bytes.
    nf.length = (null_bits + 7) / 8;
    fields.push_back(nf);
  }
  size_t nfields = fields.size();
  // For example, three Visual FoxPro fields plus _NullFlags give 32 + 4*32 + 1 + 263 = 424 bytes.
  uint32_t hl = uint32_t(32 + 32 * nfields + 1 + (vfp ? 263 : 0));
  // Starts at 1 for the deleted mark; both limits come from the 16-bit length fields.
  uint32_t rl = 1;
  for (const FieldInfo& f : fields) rl += uint32_t(f.length);
  if (hl > kMaxHeader || rl > 65535) return CorruptFault("", "structure is too large");
  // The image starts zero-filled, which NUL-pads names and leaves the backlink empty, as for a
  // free table.
  image->assign(hl, '\0');
  auto* h = reinterpret_cast<unsigned char*>(image->data());
  // The version byte follows the layout: 0x30 for Visual FoxPro, 0xF5 for FoxPro 2 with a memo,
  // 0x03 for dBase III.
  h[0] = vfp ? 0x30 : memo ? 0xF5 : 0x03;
  int y, m, d;
  TodayParts(&y, &m, &d);
  h[1] = uint8_t(y % 100);
  h[2] = uint8_t(m);
  h[3] = uint8_t(d);
  PutLe32(h + 4, 0);
  PutLe16(h + 8, uint16_t(hl));
  PutLe16(h + 10, uint16_t(rl));
  // The memo-file flag is set only for Visual FoxPro; FoxPro 2 shows its memo through version 0xF5
  // instead.
  h[28] = uint8_t((with_cdx ? 0x01 : 0) | (vfp && memo ? 0x02 : 0));
  h[29] = 0x03;
  uint32_t off = 1;
  for (size_t i = 0; i < nfields; ++i) {
    const FieldInfo& f = fields[i];
    unsigned char* dsc = h + 32 + 32 * i;
    for (size_t k = 0; k < f.name.size(); ++k) {
      char c = f.name[k];
      // Names are upper-cased, except _NullFlags, which keeps its mixed case.
      if (f.type != '0' && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      dsc[k] = static_cast<unsigned char>(c);
    }
    dsc[11] = static_cast<unsigned char>(f.type);
    if (vfp) PutLe32(dsc + 12, off);
    dsc[16] = uint8_t(f.length);
    dsc[17] = uint8_t(f.decimals);
    uint8_t flags = 0;
    // The null-flag field is marked as a system and binary field.
    if (f.type == '0') flags = 0x05;
    if (f.nullable) flags |= 0x02;
    if (vfp && std::strchr("IBYTQ", f.type)) flags |= 0x04;
    dsc[18] = flags;
    off += uint32_t(f.length);
  }
  // Terminates the descriptors; in Visual FoxPro layout the 263 zero bytes after it are the empty
  // backlink.
  h[32 + 32 * nfields] = 0x0D;
  return Fault::Ok();
}

Fault DbfFile::Create(platform::FileSystem* fs, const std::string& path, const std::vector<FieldInfo>& fields,
                      bool vfp, bool with_cdx) {
  std::string image;
  Fault f = MakeHeader(fields, vfp, with_cdx, &image);
  if (!f.ok()) {
    f.file = path;
    return f;
  }
  // A new table is its header followed by the end-of-file byte and no records.
  image.push_back('\x1A');
  return CreateHeaderFile(fs, path, image, "cannot create the table", "cannot write the new table");
}

const std::string& DbfFile::BlankRecord() const {
  // Built on the first call into the mutable blank_, then returned unchanged.
  if (!blank_.empty()) return blank_;
  std::string& rec = blank_;
  rec.assign(record_length_, ' ');
  for (const DbfField& f : fields_) {
    char fill = ' ';
    switch (f.info.type) {
      // Binary types blank to zero bytes, and memo pointers to zeros in the 4-byte form and spaces
      // in the 10-digit form. A C field with the binary flag (0x04) blanks to NULs; all other
      // fields stay spaces.
      case 'I': case 'B': case 'Y': case 'T': case 'Q': fill = '\0'; break;
      case 'M': case 'G': case 'P': case 'W': fill = f.info.length == 4 ? '\0' : ' '; break;
      case 'C': fill = (f.flags & 0x04) ? '\0' : ' '; break;
      default: break;
    }
    std::fill_n(rec.begin() + f.offset, f.info.length, fill);
  }
  // A zeroed null-flag field marks no field as null or as shorter than its width.
  if (has_null_flags_) std::fill_n(rec.begin() + null_flags_.offset, null_flags_.info.length, '\0');
  return rec;
}

Fault DbfFile::Read(uint32_t recno, std::string* rec) {
  if (recno < 1 || recno > count_) return CorruptFault(path_, "record " + std::to_string(recno) + " is out of range");
  // A cache hit also updates last_read_, so a walk in order keeps counting as sequential.
  if (!no_cache_ && recno >= cache_first_ && recno < cache_first_ + cache_count_) {
    rec->assign(cache_, size_t(recno - cache_first_) * record_length_, record_length_);
    last_read_ = recno;
    return Fault::Ok();
  }
  // A record still gathered by block appends is read from memory; the
  // read-ahead stops at the written ones.
  const uint32_t written = written_count();
  // Records past the ones on disk are in block_, in order: with 100 written and 2 gathered, record
  // 102 is the second record in block_.
  if (recno > written) {
    rec->assign(block_, size_t(recno - written - 1) * record_length_, record_length_);
    last_read_ = recno;
    return Fault::Ok();
  }
  // Read ahead only on a walk in record order; a jump reads one record.
  bool sequential = recno == 1 || recno == last_read_ + 1;
  last_read_ = recno;
  // Never reads past the written records: with 10 written, a walk reaching record 9 reads records
  // 9 and 10.
  uint32_t ahead = sequential && !no_cache_ ? std::max<uint32_t>(cache_records_, 1) : 1;
  uint32_t n = std::min<uint32_t>(ahead, written - recno + 1);
  cache_.resize(size_t(n) * record_length_);
  size_t got = 0;
  uint64_t off = uint64_t(header_length_) + uint64_t(recno - 1) * record_length_;
  // A short read keeps only whole records, since cache_count_ is got / record_length_.
  platform::Status s = file_->ReadAt(off, cache_.data(), cache_.size(), &got);
  if (!s.ok()) {
    // cache_ was resized and may hold partial data, so the cache is emptied on any failure.
    cache_count_ = 0;
    return IoFault(path_, s, "cannot read a record");
  }
  if (got < record_length_) {
    cache_count_ = 0;
    return CorruptFault(path_, "record " + std::to_string(recno) + " is beyond the end of the file");
  }
  cache_first_ = recno;
  cache_count_ = uint32_t(got / record_length_);
  rec->assign(cache_, 0, record_length_);
  return Fault::Ok();
}

Fault DbfFile::Write(uint32_t recno, const std::string& rec) {
  // Raised before the checks, so even a rejected write moves the generation on.
  ++generation_;
  if (recno < 1 || recno > count_ || rec.size() != record_length_)
    return CorruptFault(path_, "write of record " + std::to_string(recno) + " out of range");
  // Gathered records go out first: `recno` may be one of them, and its offset lies past the
  // records on disk.
  if (!block_.empty()) {
    Fault f = FlushAppends();
    if (!f.ok()) return f;
  }
  uint64_t off = uint64_t(header_length_) + uint64_t(recno - 1) * record_length_;
  platform::Status s = file_->WriteAt(off, rec.data(), rec.size());
  // A cached copy takes the new bytes; after a failed write its contents on disk are unknown, so
  // the cache is dropped.
  if (recno >= cache_first_ && recno < cache_first_ + cache_count_) {
    if (s.ok()) cache_.replace(size_t(recno - cache_first_) * record_length_, record_length_, rec);
    else cache_count_ = 0;
  }
  if (!s.ok()) return IoFault(path_, s, "cannot write a record");
  // The date and count are rewritten only until the handle's first successful header write; later
  // writes skip it.
  if (!date_written_) return WriteHeaderCount();
  return Fault::Ok();
}

Fault DbfFile::WriteHeaderCount() {
  // Bytes 1-7 go out in one write: the 3 date bytes, then the count at offsets 4-7.
  unsigned char h[7];
  int y, m, d;
  TodayParts(&y, &m, &d);
  h[0] = uint8_t(y % 100);
  h[1] = uint8_t(m);
  h[2] = uint8_t(d);
  PutLe32(h + 3, count_);
  platform::Status s = file_->WriteAt(1, h, sizeof h);
  if (!s.ok()) return IoFault(path_, s, "cannot write the table header");
  date_written_ = true;
  return Fault::Ok();
}

Fault DbfFile::Append(const std::string& rec) {
  ++generation_;
  if (rec.size() != record_length_) return CorruptFault(path_, "appended record has the wrong length");
  // count_ is 32-bit; one more record would wrap it.
  if (count_ == UINT32_MAX) return CorruptFault(path_, "table is full");
  if (block_bytes_ != 0) {
    // The full block goes out before this record joins the next one, so a
    // failure leaves this record not appended and the block to write again.
    if (!block_.empty() && block_.size() + rec.size() > block_bytes_) {
      Fault f = FlushAppends();
      if (!f.ok()) return f;
    }
    // Room for a full block plus one record, which also covers a first record larger than the
    // block size.
    if (block_.capacity() < block_bytes_) block_.reserve(block_bytes_ + record_length_);
    block_.append(rec);
    // count_ includes gathered records; written_count() takes them off again.
    ++count_;
    ExtendCache(rec);
    return Fault::Ok();
  }
  if (!block_.empty()) {  // left by block appends whose last write failed
    Fault f = FlushAppends();
    if (!f.ok()) return f;
  }
  // The record goes at the current end with the end byte in the same write; the count is raised
  // only after that.
  uint64_t off = uint64_t(header_length_) + uint64_t(count_) * record_length_;
  std::string data = rec;
  data.push_back('\x1A');
  platform::Status s = file_->WriteAt(off, data.data(), data.size());
  if (!s.ok()) return IoFault(path_, s, "cannot append a record");
  ++count_;
  Fault f = WriteHeaderCount();
  // The count is rolled back when the header write fails, so record_count() matches the header;
  // the written bytes stay past the counted records.
  if (!f.ok()) {
    --count_;
    return f;
  }
  ExtendCache(rec);
  return Fault::Ok();
}

void DbfFile::ExtendCache(const std::string& rec) {
  // Extends the cache only when it ends right before the new record: cache 101-110 with count now
  // 111, and only while it is below cache_records_.
  if (cache_count_ > 0 && cache_first_ + cache_count_ == count_ && cache_count_ < cache_records_) {
    cache_.append(rec);
    ++cache_count_;
  }
}

Fault DbfFile::Zap() {
  ++generation_;
  uint32_t old = count_;
  count_ = 0;
  // The header goes to count 0 first; only after that succeeds are gathered records and the cache
  // dropped.
  Fault f = WriteHeaderCount();
  if (!f.ok()) {
    count_ = old;
    return f;
  }
  block_.clear();  // gathered records are emptied with the rest
  cache_count_ = 0;
  char eof = '\x1A';
  platform::Status s = file_->WriteAt(header_length_, &eof, 1);
  // Truncation keeps the header and the one end byte: a 424-byte header leaves a 425-byte file.
  if (s.ok()) s = file_->Truncate(uint64_t(header_length_) + 1);
  if (!s.ok()) return IoFault(path_, s, "cannot empty the table");
  return Fault::Ok();
}

Fault DbfFile::RefreshCount() {
  // Gathered records are written first, so the count read back from disk includes them.
  if (!block_.empty()) {
    Fault f = FlushAppends();
    if (!f.ok()) return f;
  }
  unsigned char h[4];
  size_t got = 0;
  platform::Status s = file_->ReadAt(4, h, 4, &got);
  if (!s.ok() || got != 4) return IoFault(path_, s, "cannot read the table header");
  uint32_t count = GetLe32(h);
  uint64_t size = 0;
  s = file_->Size(&size);
  if (!s.ok()) return IoFault(path_, s, "cannot read the file size");
  // The same bound as in Parse: the count must fit within the file's size.
  if (uint64_t(header_length_) + uint64_t(count) * record_length_ > size)
    return CorruptFault(path_, "record count " + std::to_string(count) + " is beyond the end of the file");
  // Cached records survive an unchanged count; a changed count drops them and moves the generation
  // on.
  if (count != count_) {
    cache_count_ = 0;
    ++generation_;
  }
  count_ = count;
  return Fault::Ok();
}

DbfFile::~DbfFile() {
  // The flush result is discarded here.
  if (!block_.empty()) FlushAppends();
}

void DbfFile::BeginBlockAppends(size_t block_bytes) {
  // At least 1 so block appends count as on; with 1 byte, each append writes out the previous
  // record first.
  block_bytes_ = std::max<size_t>(block_bytes, 1);
}

Fault DbfFile::FlushAppends() {
  if (block_.empty()) return Fault::Ok();
  // Must be taken before the end byte is pushed, because written_count() divides block_.size() by
  // the record length.
  const uint32_t written = written_count();
  uint64_t off = uint64_t(header_length_) + uint64_t(written) * record_length_;
  // The end byte joins the block only for this single write and is popped straight after, so
  // block_ holds only whole records.
  block_.push_back('\x1A');
  platform::Status s = file_->WriteAt(off, block_.data(), block_.size());
  block_.pop_back();
  // On failure the block stays and count_ is unchanged, so the next call writes it again at the
  // same offset.
  if (!s.ok()) return IoFault(path_, s, "cannot append a record");
  Fault f = WriteHeaderCount();
  if (!f.ok()) return f;
  // The block is cleared only after the header count is written; a failed header write leaves it
  // to be written again.
  block_.clear();
  return Fault::Ok();
}

Fault DbfFile::EndBlockAppends() {
  block_bytes_ = 0;
  Fault f = FlushAppends();
  // Memory is released only when everything was written; after a failure the records stay
  // gathered.
  if (block_.empty()) block_.shrink_to_fit();
  return f;
}

}  // namespace kx::tables
