/*
 * Converts between the bytes of one field inside a record image and a Value, choosing the layout
 * by the field's type letter. Decoding reads at the field's offset and treats a set null flag as
 * no value. A variable-length flag shortens V and Q text, and memo types follow a block number
 * into the memo file. Encoding builds the new bytes in a copy of the field's slice and writes them
 * back only after every check passes, clearing the null flag. Memo fields instead write their text
 * to the memo file and store only the returned block number.
 */
#include "tables/codec.h"

#include <cmath>
#include <cstring>

#include "base/date.h"
#include "base/number_text.h"

namespace kx::tables {
namespace {

// The fault names the table file and the field; callers may replace `engine` afterwards, as the
// memo case of EncodeField does.
Fault TypeFault(const DbfFile& dbf, const DbfField& f, std::string what) {
  Fault e;
  e.engine = kEngineDataType;
  e.file = dbf.path();
  e.what = "field " + f.info.name + ": " + std::move(what);
  return e;
}

const char* TypeName(const Value& v) {
  switch (v.type()) {
    case Value::Type::Text: return "text";
    case Value::Type::Memo: return "long text";
    case Value::Type::Number: return "number";
    case Value::Type::Date: return "date";
    case Value::Type::Logical: return "logical";
    case Value::Type::Nil: return "no value";
    default: return "a value of another type";
  }
}

// Byte 0 is least significant: the loop shifts in byte 7 first, so bytes 01 00 00 00 00 00 00 00
// give 1.
int64_t GetLe64(const unsigned char* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return static_cast<int64_t>(v);
}
void PutLe64(unsigned char* p, int64_t value) {
  uint64_t v = static_cast<uint64_t>(value);
  for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}
// The eight little-endian bytes are taken as the bit pattern of a double, copied with memcpy.
double GetDouble(const unsigned char* p) {
  uint64_t bits = static_cast<uint64_t>(GetLe64(p));
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}
void PutDouble(unsigned char* p, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  PutLe64(p, static_cast<int64_t>(bits));
}

}  // namespace

// A 4-byte field holds a binary little-endian block number. Wider fields hold decimal digits in
// which blanks and NULs are skipped, so "    12" gives 12. Any other byte gives 0.
uint32_t MemoBlock(const DbfField& f, const std::string& rec) {
  const auto* p = reinterpret_cast<const unsigned char*>(rec.data()) + f.offset;
  if (f.info.length == 4) return GetLe32(p);
  uint64_t n = 0;
  for (int i = 0; i < f.info.length; ++i) {
    if (p[i] >= '0' && p[i] <= '9') n = n * 10 + (p[i] - '0');
    else if (p[i] != ' ' && p[i] != 0) return 0;
    // Checking after every digit keeps n below 2^32 before each multiply, so n * 10 + 9 cannot
    // overflow 64 bits.
    if (n > 0xFFFFFFFFull) return 0;
  }
  return uint32_t(n);
}

void SetMemoBlock(const DbfField& f, std::string* rec, uint32_t block) {
  auto* p = reinterpret_cast<unsigned char*>(rec->data()) + f.offset;
  if (f.info.length == 4) {
    PutLe32(p, block);
    return;
  }
  // Block 0 is written as all blanks; other numbers are right-aligned, so block 57 in a 10-wide
  // field becomes 8 blanks then "57".
  std::string digits = block ? std::to_string(block) : "";
  std::memset(p, ' ', f.info.length);
  if (digits.size() <= size_t(f.info.length))
    std::memcpy(p + f.info.length - digits.size(), digits.data(), digits.size());
}

// The null-flags field is a bitmap: bit n lives in byte n/8 at position n%8 from the low end, so
// bit 10 is byte 1, mask 0x04. Without that field, or out of its range, the answer is false.
static bool GetBit(const DbfFile& dbf, int bit, const std::string& rec) {
  const DbfField* nf = dbf.null_flags();
  if (!nf || bit < 0 || bit >= nf->info.length * 8) return false;
  return (static_cast<unsigned char>(rec[nf->offset + bit / 8]) >> (bit % 8)) & 1;
}

// This uses the same bitmap layout as GetBit; a bit outside the flags field, or a table without
// one, leaves the record untouched.
static void SetBit(const DbfFile& dbf, int bit, std::string* rec, bool on) {
  const DbfField* nf = dbf.null_flags();
  if (!nf || bit < 0 || bit >= nf->info.length * 8) return;
  auto& b = reinterpret_cast<unsigned char&>((*rec)[nf->offset + bit / 8]);
  if (on) b = uint8_t(b | (1u << (bit % 8)));
  else b = uint8_t(b & ~(1u << (bit % 8)));
}

bool IsNullField(const DbfFile& dbf, const DbfField& f, const std::string& rec) {
  return f.null_bit >= 0 && GetBit(dbf, f.null_bit, rec);
}

void SetNullField(const DbfFile& dbf, const DbfField& f, std::string* rec, bool null) {
  if (f.null_bit >= 0) SetBit(dbf, f.null_bit, rec, null);
}

bool SameShape(const DbfField& a, const DbfField& b) {
  return a.info.type == b.info.type && a.info.length == b.info.length && a.info.decimals == b.info.decimals &&
         a.null_bit < 0 && b.null_bit < 0 && a.varlen_bit < 0 && b.varlen_bit < 0;
}

std::string StoredBytes(const DbfFile& dbf, const DbfField& f, const std::string& rec) {
  std::string s = rec.substr(f.offset, f.info.length);
  // When the variable-length flag is set, the last byte holds the real length: width 10 with last
  // byte 3 keeps 3 bytes. A length not below the width drops only that byte.
  if ((f.info.type == 'V' || f.info.type == 'Q') && GetBit(dbf, f.varlen_bit, rec)) {
    size_t n = static_cast<unsigned char>(s.back());
    s.resize(n < s.size() ? n : s.size() - 1);
  }
  return s;
}

Value BlankValue(const FieldInfo& f) {
  switch (f.type) {
    case 'C': case 'V': case 'Q': return Value::Text(std::string(size_t(f.length), ' '));
    case 'M': case 'G': case 'P': case 'W': return Value::Memo("");
    case 'N': case 'F': case 'B': case 'Y': case 'I': return Value::Number(0, f.decimals);
    case 'D': case 'T': return Value::FromDate(Date{});
    case 'L': return Value::Logical(false);
    default: return Value();
  }
}

Value DecodeField(const DbfFile& dbf, const DbfField& f, const std::string& rec, MemoFile* memo, Fault* fault) {
  // The null flag is tested before the type, so a null field of any type decodes as no value.
  if (IsNullField(dbf, f, rec)) return Value();
  const auto* p = reinterpret_cast<const unsigned char*>(rec.data()) + f.offset;
  switch (f.info.type) {
    case 'C':
      return Value::Text(rec.substr(f.offset, f.info.length));
    case 'V': case 'Q':
      return Value::Text(StoredBytes(dbf, f, rec));
    case 'N': case 'F': {
      std::string s = rec.substr(f.offset, f.info.length);
      double n = TextToNumber(s);
      // The raw digits are kept beside the number so EncodeField can write back the same text,
      // blanks included.
      return Value::WithStored(Value::Number(n, f.info.decimals), std::move(s));
    }
    case 'D':
      return Value::FromDate(STOD(rec.substr(f.offset, 8)));
    case 'L': {
      char c = rec[f.offset];
      // Only T, t, Y and y count as true; the raw character is kept so a blank or other letter is
      // stored back unchanged.
      return Value::WithStored(Value::Logical(c == 'T' || c == 't' || c == 'Y' || c == 'y'), std::string(1, c));
    }
    case 'I':
      return Value::Number(static_cast<int32_t>(GetLe32(p)), 0);
    case 'B': {
      double d = GetDouble(p);
      // A stored infinity or NaN reads as 0.
      if (!std::isfinite(d)) d = 0;
      return Value::Number(d, f.info.decimals);
    }
    case 'Y':
      // The stored integer is in currency units; EncodeField scales ordinary numbers by 10000 into
      // them.
      return Value::Currency(static_cast<int64_t>(GetLe64(p)));
    case 'T': {
      int32_t jdn = static_cast<int32_t>(GetLe32(p));
      // The first four bytes hold the day number and the next four the time in milliseconds; a day
      // of 0 or below is an empty date, and its time is ignored.
      if (jdn <= 0) return Value::FromDate(Date{});
      return Value::FromDateTime(Date{jdn}, GetLe32(p + 4));
    }
    case 'M': case 'G': case 'P': case 'W': {
      uint32_t block = MemoBlock(f, rec);
      std::string text;
      // Block 0 means no memo: empty text and no fault.
      if (block != 0) {
        if (!memo) {
          if (fault) {
            fault->engine = kEngineCorrupt;
            fault->file = dbf.path();
            fault->what = "field " + f.info.name + " points to a memo, but the table has no memo file";
          }
        } else {
          Fault mf = memo->Read(block, &text);
          if (!mf.ok()) {
            if (fault) *fault = mf;
            text.clear();
          }
        }
      }
      return Value::Memo(std::move(text));
    }
    default:
      return Value();
  }
}

Fault EncodeField(const DbfFile& dbf, const DbfField& f, const Value& v, std::string* rec, MemoFile* memo) {
  const FieldInfo& fi = f.info;
  // No value sets only the null flag and leaves the field's bytes as they were; a field without a
  // null bit refuses it.
  if (v.IsNil()) {
    if (f.null_bit < 0) return TypeFault(dbf, f, "no value stored into a field that cannot be null");
    SetNullField(dbf, f, rec, true);
    return Fault::Ok();
  }
  // Working on a copy lets every type fault return before *rec is touched.
  std::string out = rec->substr(f.offset, fi.length);
  auto* p = reinterpret_cast<unsigned char*>(out.data());
  auto wrong = [&] {
    return TypeFault(dbf, f, std::string(TypeName(v)) + " stored into a field of type " + fi.type);
  };
  switch (fi.type) {
    case 'C': {
      if (!v.IsText()) return wrong();
      const std::string& t = v.text();
      // Text is cut to the field width or padded with blanks.
      out.assign(t, 0, std::min<size_t>(t.size(), size_t(fi.length)));
      out.resize(size_t(fi.length), ' ');
      break;
    }
    case 'V': case 'Q': {
      if (!v.IsText()) return wrong();
      const std::string& t = v.text();
      // Text as wide as the field is stored without a length byte. Shorter text is padded and its
      // last byte set to the length: "abc" in width 10 becomes "abc", 6 pad bytes, then byte 3.
      if (t.size() >= size_t(fi.length)) {
        out.assign(t, 0, size_t(fi.length));
        SetBit(dbf, f.varlen_bit, rec, false);
      } else {
        out.assign(t);
        out.resize(size_t(fi.length), fi.type == 'V' ? ' ' : '\0');
        out.back() = static_cast<char>(t.size());
        SetBit(dbf, f.varlen_bit, rec, true);
      }
      break;
    }
    case 'N': case 'F': {
      if (!v.IsNumber()) return wrong();
      if (v.IsBlankField()) {  // a blank number stays blank
        out.assign(size_t(fi.length), ' ');
        break;
      }
      // The kept digits are reused only when width and decimals match, so a value copied from a
      // field of the same form is stored exactly as read.
      if (v.stored().size() == size_t(fi.length) && v.decimals() == fi.decimals) {
        out = v.stored();  // the digits as another field of this form held them
        break;
      }
      if (!std::isfinite(v.number())) return TypeFault(dbf, f, "number is not finite");
      std::string s = StrText(v.number(), fi.length, fi.decimals);
      // An empty result, a leading asterisk, or a length other than the width is taken to mean the
      // number does not fit.
      if (s.empty() || s[0] == '*' || s.size() != size_t(fi.length))
        return TypeFault(dbf, f, "number " + DecimalText(v.number()) + " is too long for the field");
      out = s;
      break;
    }
    case 'D': {
      if (!v.IsDate()) return wrong();
      out = DTOS(v.date());
      if (out.size() != 8) return TypeFault(dbf, f, "date out of range");
      break;
    }
    case 'T': {
      if (!v.IsDate()) return wrong();
      // An empty date is stored as eight zero bytes.
      bool empty = v.date().jdn <= 0;
      PutLe32(p, empty ? 0 : uint32_t(v.date().jdn));
      PutLe32(p + 4, empty ? 0 : v.time_ms());
      break;
    }
    case 'L': {
      if (!v.IsLogical()) return wrong();
      // A blank logical stays blank; any other stored letter (t, y, n ...)
      // goes back as it was.
      out = v.stored().size() == 1 ? v.stored() : v.logical() ? "T" : "F";
      break;
    }
    case 'I': {
      if (!v.IsNumber()) return wrong();
      double r = std::round(v.number());
      // The negated range test also rejects NaN. std::round takes halves away from zero, so 2.5 is
      // stored as 3 and -2.5 as -3.
      if (!(r >= -2147483648.0 && r <= 2147483647.0))
        return TypeFault(dbf, f, "number " + DecimalText(v.number()) + " is too long for the field");
      PutLe32(p, static_cast<uint32_t>(static_cast<int32_t>(r)));
      break;
    }
    case 'B': {
      if (!v.IsNumber()) return wrong();
      if (!std::isfinite(v.number())) return TypeFault(dbf, f, "number is not finite");
      PutDouble(p, v.number());
      break;
    }
    case 'Y': {
      if (!v.IsNumber()) return wrong();
      if (v.IsCurrency()) {
        PutLe64(p, v.currency_units());
        break;
      }
      // 1.23456 becomes round(12345.6) = 12346 units; the negated range test rejects NaN and
      // infinities.
      double r = std::round(v.number() * 10000.0);
      if (!(r > -9.2233720368547758e18 && r < 9.2233720368547758e18))
        return TypeFault(dbf, f, "number " + DecimalText(v.number()) + " is too long for the field");
      PutLe64(p, static_cast<int64_t>(r));
      break;
    }
    case 'M': case 'G': case 'P': case 'W': {
      if (!v.IsText()) return wrong();
      // Empty text writes no memo and stores block 0. Memo fields return here without the
      // write-back below, since only the block pointer in the record changes.
      uint32_t old = MemoBlock(f, *rec);
      uint32_t block = 0;
      if (!v.text().empty()) {
        if (!memo) {
          Fault e = TypeFault(dbf, f, "the table has no memo file");
          e.engine = kEngineCorrupt;
          return e;
        }
        Fault mf = memo->Write(old, v.text(), 1, &block);
        if (!mf.ok()) return mf;
      }
      SetNullField(dbf, f, rec, false);
      SetMemoBlock(f, rec, block);
      return Fault::Ok();
    }
    default:
      return wrong();
  }
  // The built bytes replace the field in one step, then the null flag is cleared.
  rec->replace(f.offset, fi.length, out);
  SetNullField(dbf, f, rec, false);
  return Fault::Ok();
}

}  // namespace kx::tables
