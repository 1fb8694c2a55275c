// Sortable key bytes of values, as the compact index stores them.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "tables/cdx/cdx.h"
#include "tables/cdx/general.h"

namespace kx::cdx {

namespace {

void PutBe64(std::string* out, uint64_t v) {
  for (int i = 7; i >= 0; --i) out->push_back(char(uint8_t(v >> (8 * i))));
}

// IEEE double, big-endian, ordered as unsigned bytes.
void PutSortableDouble(std::string* out, double d) {
  if (d == 0 || std::isnan(d)) d = 0;  // -0 sorts as 0
  uint64_t bits;
  memcpy(&bits, &d, sizeof bits);
  if (bits & 0x8000000000000000ull)
    bits = ~bits;
  else
    bits |= 0x8000000000000000ull;
  PutBe64(out, bits);
}

// The key double of a datetime: the day number plus the time of day, rounded
// to whole seconds, as a fraction of the day, computed as the writers of
// these files compute it: the seconds since day 0 times the double nearest
// 1/86400 (which is a little below it). That product is one unit lower in
// its last bit than the plain sum day + seconds / 86400 for about a quarter
// of all times, and every such key must come out bit for bit. Days before 1
// are the empty datetime (0).
double DateTimeKey(int64_t jdn, int64_t ms) {
  if (jdn <= 0) return 0;
  const int64_t seconds = jdn * 86400 + (ms + 500) / 1000;
  return double(seconds) * (1.0 / 86400.0);
}

Status TypeError(const TagInfo& tag, const char* want, const kx::Value& v) {
  return Status::Error(kErrExpression, "tag " + tag.name + ": key value of type " + std::string(1, v.TypeLetter()) +
                                           " where " + want + " is needed");
}

}  // namespace

Status EncodeKey(const kx::Value& value, const TagInfo& tag, std::string* key) {
  key->clear();
  int len = tag.key_length - (tag.nullable ? 1 : 0);
  if (len < 1) return Status::Error(kErrBadArgument, "tag " + tag.name + ": key length " + std::to_string(tag.key_length));
  if (tag.nullable) {
    if (value.IsNil()) {
      key->assign(size_t(tag.key_length), '\0');
      return Status::Ok();
    }
    key->push_back(char(0x80));
  } else if (value.IsNil()) {
    return Status::Error(kErrExpression, "tag " + tag.name + ": a null value in a key that cannot be null");
  }
  switch (tag.key_type) {
    case 'C': {
      if (!value.IsText()) return TypeError(tag, "text", value);
      if (tag.collation == Collation::General) {
        // Two bytes per character; an odd length keeps a last zero byte.
        AppendGeneralKey(value.text(), size_t(len / 2), key);
        key->resize(size_t(tag.key_length), '\0');
        break;
      }
      std::string t = value.text().substr(0, size_t(len));
      t.resize(size_t(len), ' ');
      key->append(t);
      break;
    }
    case 'N': {
      if (!value.IsNumber()) return TypeError(tag, "a number", value);
      PutSortableDouble(key, value.number());
      break;
    }
    case 'T': {
      // A datetime as a field reads (a date with its time of day), or as an
      // expression sees it (day number + milliseconds / 86400000).
      int64_t jdn, ms;
      if (value.IsDate()) {
        jdn = value.date().jdn;
        ms = value.time_ms();
      } else if (value.IsNumber()) {
        double n = value.number();
        if (!(n >= 1 && n < 2147483648.0)) n = 0;
        double day = std::floor(n);
        jdn = int64_t(day);
        ms = std::llround((n - day) * 86400000.0);
      } else {
        return TypeError(tag, "a date", value);
      }
      PutSortableDouble(key, DateTimeKey(jdn, ms));
      break;
    }
    case 'D': {
      double d;
      if (value.IsDate())
        d = value.date().jdn;
      else if (value.IsNumber())
        d = value.number();
      else
        return TypeError(tag, "a date", value);
      PutSortableDouble(key, d);
      break;
    }
    case 'I': {
      if (!value.IsNumber()) return TypeError(tag, "a number", value);
      double n = std::trunc(value.number());
      if (n < -2147483648.0 || n > 2147483647.0) return Status::Error(kErrExpression, "tag " + tag.name + ": integer key out of range");
      uint32_t u = uint32_t(int32_t(n)) ^ 0x80000000u;
      for (int i = 3; i >= 0; --i) key->push_back(char(uint8_t(u >> (8 * i))));
      break;
    }
    case 'Y': {
      if (!value.IsNumber()) return TypeError(tag, "a number", value);
      // A currency field's value carries its exact amount; any other
      // number is scaled, the extreme ones clamped to the 64-bit range.
      double scaled = std::round(value.number() * 10000.0);
      int64_t units;
      if (value.IsCurrency())
        units = value.currency_units();
      else if (std::isnan(scaled))
        units = 0;
      else if (scaled >= 9.2233720368547758e18)
        units = INT64_MAX;
      else if (scaled <= -9.2233720368547758e18)
        units = -INT64_MAX;
      else
        units = int64_t(scaled);
      PutBe64(key, uint64_t(units) ^ 0x8000000000000000ull);
      break;
    }
    case 'L': {
      if (!value.IsLogical()) return TypeError(tag, "a logical", value);
      key->push_back(value.logical() ? 'T' : 'F');
      break;
    }
    default:
      return Status::Error(kErrBadArgument, "tag " + tag.name + ": key type is not known (index not bound to its table)");
  }
  if (int(key->size()) != tag.key_length)
    return Status::Error(kErrExpression, "tag " + tag.name + ": key of " + std::to_string(key->size()) + " bytes for a key length of " +
                                             std::to_string(tag.key_length));
  return Status::Ok();
}

Status EncodeSeekKey(const kx::Value& value, const TagInfo& tag, SeekKey* key) {
  key->start.clear();
  key->match.clear();
  if (!value.IsText() || tag.key_type != 'C') {
    Status s = EncodeKey(value, tag, &key->start);
    if (s.ok()) key->match = key->start;
    return s;
  }
  size_t len = size_t(tag.key_length - (tag.nullable ? 1 : 0));
  std::string prefix = tag.nullable ? std::string(1, char(0x80)) : std::string();
  if (tag.collation == Collation::Machine) {
    key->start = prefix + value.text().substr(0, len);
    key->match = key->start;
    return Status::Ok();
  }
  Status s = EncodeKey(value, tag, &key->start);
  if (!s.ok()) return s;
  if (value.text().size() >= len / 2) {
    key->match = key->start;  // as many characters as the key: the whole key
  } else {
    key->match = prefix;
    AppendGeneralPrimaries(value.text(), &key->match);
  }
  return Status::Ok();
}

}  // namespace kx::cdx
