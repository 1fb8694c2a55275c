// Test helpers for the index tests: a minimal DBF reader (fields and record
// values, as the table layer hands them to the index) and a parser of the
// reference tables' manifest (the expected walk order of every tag).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "tests/support/paths.h"
#include "tables/cdx/cdx.h"
#include "tables/cdx/expr.h"

namespace kx::cdx::test {

// Reads the whole file into a string. A failed read only records a non-fatal failure naming the
// path, and the string is still returned, so callers must check what they got, as Load does with
// its 32-byte minimum.
inline std::string ReadFile(const std::string& path) {
  std::string s;
  kx::platform::Status st = kx::platform::ReadWholeFile(kx::platform::DefaultFileSystem(), path, &s);
  EXPECT_TRUE(st.ok()) << path << ": " << st.message();
  return s;
}

// Julian day number of a Gregorian date. January and February count as months 10 and 11 of the
// previous year, so the leap day falls at the end of the shifted year. For example, 2000-01-01
// gives a=1, yy=6799, mm=10, and the result is 307+2481635+1699-67+16-32045 = 2451545.
inline int32_t JdnOf(int y, int m, int d) {
  int a = (14 - m) / 12;
  int yy = y + 4800 - a;
  int mm = m + 12 * a - 3;
  return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

// A table held in memory, readable as a catalog and, per record, as the
// record context of the index.
class MemTable : public RecordContext {
 public:
  // Visible fields only. _NullFlags is left out, so field indices here skip it.
  std::vector<FieldInfo> fields;
  // Byte offset of each field inside a raw record, as stored in its descriptor. It counts from the
  // deletion byte.
  std::vector<int> offsets;
  // Bits go to nullable fields in descriptor order. The first nullable field gets bit 0, the
  // second gets bit 1, and so on.
  std::vector<int> null_bit;  // bit in _NullFlags, -1 when not nullable
  int null_field = -1;        // index in raw layout of _NullFlags
  // Offset of the _NullFlags bytes inside a record, or -1 when the table has none.
  int null_offset = -1;
  std::vector<std::string> records;  // raw bytes, deletion mark first
  // One-based record number. Every per-record method reads records[current - 1], so a test must
  // keep it within 1..records.size().
  uint32_t current = 1;

  // Parses the header as little-endian values: record count at byte 4, header length at 8, record
  // length at 10. It then reads 32-byte field descriptors and finally slices the records.
  bool Load(const std::string& path) {
    std::string d = ReadFile(path);
    if (d.size() < 32) return false;
    // Reads an n-byte little-endian unsigned value at offset o of the file.
    auto le = [&](size_t o, int n) {
      uint32_t v = 0;
      for (int i = 0; i < n; ++i) v |= uint32_t(uint8_t(d[o + i])) << (8 * i);
      return v;
    };
    uint32_t count = le(4, 4), hlen = le(8, 2), rlen = le(10, 2);
    int nbit = 0;
    // Stops at the 0x0D terminator, or when the next 32-byte descriptor would not fit before the
    // header length.
    for (size_t o = 32; o + 32 <= hlen && d[o] != 0x0D; o += 32) {
      FieldInfo f;
      // The name is up to 11 bytes and is cut at the first NUL.
      f.name = std::string(d.data() + o, strnlen(d.data() + o, 11));
      f.type = d[o + 11];
      int off = int(le(o + 12, 4));
      f.width = uint8_t(d[o + 16]);
      f.decimals = uint8_t(d[o + 17]);
      uint8_t flags = uint8_t(d[o + 18]);
      // The flags column becomes the null bitmap's location. It is not a field, so it gets no bit
      // and no index.
      if (f.name == "_NullFlags") {
        null_offset = off;
        continue;
      }
      // Flag 0x02 marks a nullable field, and only such fields consume a bit number.
      f.nullable = flags & 0x02;
      null_bit.push_back(f.nullable ? nbit++ : -1);
      fields.push_back(f);
      offsets.push_back(off);
    }
    // Each record starts at hlen + i * rlen and keeps its leading deletion byte.
    for (uint32_t i = 0; i < count; ++i) records.push_back(d.substr(hlen + size_t(i) * rlen, rlen));
    return true;
  }

  int FieldCount() const override { return int(fields.size()); }
  // Compares names with ASCII case folding. It returns the first match, or -1 when no name
  // matches.
  int FieldIndex(std::string_view name) const override {
    for (size_t i = 0; i < fields.size(); ++i) {
      const std::string& n = fields[i].name;
      if (n.size() != name.size()) continue;
      bool eq = true;
      for (size_t j = 0; j < n.size() && eq; ++j) eq = toupper(uint8_t(n[j])) == toupper(uint8_t(name[j]));
      if (eq) return int(i);
    }
    return -1;
  }
  const FieldInfo& Field(int i) const override { return fields[size_t(i)]; }
  uint32_t RecNo() const override { return current; }
  // A '*' deletion byte marks the record deleted.
  bool Deleted() const override { return records[current - 1][0] == '*'; }

  // The null bit is checked before any decoding, so a null field yields a default Value whatever
  // its stored bytes are.
  kx::Value FieldValue(int i) const override {
    const std::string& r = records[current - 1];
    const FieldInfo& f = fields[size_t(i)];
    if (f.nullable && null_offset >= 0) {
      int b = null_bit[size_t(i)];
      // Bit b lives in byte b / 8 at position b % 8. For example, bit 10 is bit 2 of the second
      // null byte.
      if ((uint8_t(r[size_t(null_offset) + size_t(b / 8)]) >> (b % 8)) & 1) return kx::Value();
    }
    std::string raw = r.substr(size_t(offsets[size_t(i)]), size_t(f.width));
    auto le64 = [&](size_t o) {
      uint64_t v = 0;
      for (int k = 0; k < 8; ++k) v |= uint64_t(uint8_t(raw[o + k])) << (8 * k);
      return v;
    };
    switch (f.type) {
      // Character values keep their trailing padding.
      case 'C': return kx::Value::Text(raw);
      case 'N':
      case 'F': {
        std::string t = raw;
        t.erase(0, t.find_first_not_of(' '));
        // Leading spaces are removed, an all-blank field reads as 0, and the field's decimals
        // travel with the number.
        return kx::Value::Number(t.empty() ? 0 : strtod(t.c_str(), nullptr), f.decimals);
      }
      case 'D': {
        // A blank date yields a default Date. Otherwise the YYYYMMDD digits become a Julian day
        // number.
        if (raw.find_first_not_of(' ') == std::string::npos) return kx::Value::FromDate(kx::Date{});
        int y = atoi(raw.substr(0, 4).c_str()), m = atoi(raw.substr(4, 2).c_str()), dd = atoi(raw.substr(6, 2).c_str());
        return kx::Value::FromDate(kx::Date{JdnOf(y, m, dd)});
      }
      // Only T, t, Y or y read as true. Any other byte, including a blank, reads as false.
      case 'L': return kx::Value::Logical(raw[0] == 'T' || raw[0] == 't' || raw[0] == 'Y' || raw[0] == 'y');
      case 'I': {
        int32_t v;
        memcpy(&v, raw.data(), 4);
        return kx::Value::Number(v);
      }
      case 'B': {
        uint64_t b = le64(0);
        double v;
        memcpy(&v, &b, 8);
        return kx::Value::Number(v, f.decimals);
      }
      // Currency is a 64-bit integer scaled by 10000. For example, 123456 reads as 12.3456 with 4
      // decimals.
      case 'Y': {
        int64_t v = int64_t(le64(0));
        return kx::Value::Number(double(v) / 10000.0, 4);
      }
      case 'T': {
        uint32_t day = 0, ms = 0;
        memcpy(&day, raw.data(), 4);
        memcpy(&ms, raw.data() + 4, 4);
        // Day number plus the fraction of the day. For example, ms = 43200000 adds 0.5.
        return kx::Value::Number(day + ms / 86400000.0);
      }
      // Every other type yields empty text.
      default: return kx::Value::Text("");
    }
  }
};

// Expected walk orders of every tag of every table in MANIFEST.md.
struct ManifestTag {
  std::string name;
  // One-based positions from the manifest's tag table: the order of creation and the order of
  // names.
  int creation = 0, name_order = 0;
  std::vector<uint32_t> order;       // complete, or empty when only ends are given
  std::vector<uint32_t> first, last;  // first/last 20 for the big table
  // Entry count taken from the parentheses after the tag name. It stays 0 for tags listed with no
  // entries.
  size_t entries = 0;
};

// Line-driven state machine. A "## " heading starts a table and resets both modes. A "| creation
// #" header starts tag-table rows that give creation and name order. After "### Tag orders of",
// each line beginning with a backtick gives one tag's count and either its first and last 20
// records or a fenced list of every record.
inline std::map<std::string, std::vector<ManifestTag>> ParseManifest() {
  std::map<std::string, std::vector<ManifestTag>> out;
  std::istringstream in(ReadFile(kx::test::FixturePath("reference-tables/MANIFEST.md")));
  std::string line, table;
  bool in_orders = false, in_tag_table = false;
  // Splits on commas and keeps only items holding a digit, so blanks and trailing commas are
  // dropped. For example, "3, 1, 2," yields {3, 1, 2}.
  auto numbers = [](const std::string& s) {
    std::vector<uint32_t> v;
    std::stringstream ss(s);
    std::string item;
    while (std::getline(ss, item, ','))
      if (item.find_first_of("0123456789") != std::string::npos) v.push_back(uint32_t(std::stoul(item)));
    return v;
  };
  // Returns the tag of the current table by name, appending it if new. The reference is used
  // before the next call, because an append can move the vector's elements.
  auto find = [&](const std::string& tag) -> ManifestTag& {
    for (auto& t : out[table])
      if (t.name == tag) return t;
    out[table].push_back({});
    out[table].back().name = tag;
    return out[table].back();
  };
  while (std::getline(in, line)) {
    // rfind with position 0 acts as a prefix test.
    if (line.rfind("## ", 0) == 0) {
      table = line.substr(3);
      in_orders = false;
      in_tag_table = false;
      continue;
    }
    if (line.rfind("### Tag orders of ", 0) == 0) {
      in_orders = true;
      continue;
    }
    if (line.rfind("| creation #", 0) == 0) {
      in_tag_table = true;
      continue;
    }
    if (in_tag_table) {
      if (line.rfind("|---", 0) == 0) continue;
      // Any line that is not a "| " row ends the tag table.
      if (line.rfind("| ", 0) != 0) {
        in_tag_table = false;
        continue;
      }
      std::vector<std::string> cells;
      std::stringstream ss(line);
      std::string c;
      while (std::getline(ss, c, '|')) cells.push_back(c);
      // cells[0] empty, 1 creation, 2 name order, 3 `tag`
      std::string tag = cells[3];
      // The name cell is written as `tag` with padding, so backticks and spaces are stripped.
      tag.erase(std::remove(tag.begin(), tag.end(), '`'), tag.end());
      tag.erase(std::remove(tag.begin(), tag.end(), ' '), tag.end());
      ManifestTag& t = find(tag);
      // stoi skips the cell's leading spaces.
      t.creation = std::stoi(cells[1]);
      t.name_order = std::stoi(cells[2]);
      continue;
    }
    if (!in_orders || line.empty() || line[0] != '`') continue;
    // The tag name is the text between the first two backticks.
    std::string tag = line.substr(1, line.find('`', 1) - 1);
    ManifestTag& t = find(tag);
    // A tag with no entries stays registered, with an empty order and a count of 0.
    if (line.find("no entries") != std::string::npos) continue;
    size_t first = line.find("first 20: ");
    if (first != std::string::npos) {
      size_t last = line.find("; last 20: ");
      // The first list lies between "first 20: " (10 characters) and "; last 20: " (11
      // characters).
      t.first = numbers(line.substr(first + 10, last - first - 10));
      t.last = numbers(line.substr(last + 11));
      t.entries = std::stoul(line.substr(line.find('(') + 1));
      continue;
    }
    t.entries = std::stoul(line.substr(line.find('(') + 1));
    // Skips the opening fence. The body lines are joined until the closing fence.
    std::getline(in, line);  // ```
    std::string body;
    while (std::getline(in, line) && line.rfind("```", 0) != 0) body += line;
    t.order = numbers(body);
  }
  return out;
}

inline std::vector<uint32_t> Recnos(const std::vector<CdxFile::Entry>& e) {
  std::vector<uint32_t> r;
  for (auto& x : e) r.push_back(x.recno);
  return r;
}

// Copies a fixture into a scratch folder (tests never write the originals).
inline std::string CopyFixture(const std::string& relative, const std::string& folder) {
  std::string data = ReadFile(kx::test::FixturePath(relative));
  std::string name = relative.substr(relative.find_last_of('/') + 1);
  std::string path = folder + "/" + name;
  EXPECT_TRUE(kx::platform::WriteWholeFile(kx::platform::DefaultFileSystem(), path, data).ok());
  return path;
}

// A table of values built by a test.
class ValueTable : public RecordContext {
 public:
  std::vector<FieldInfo> fields;
  // Rows are addressed by the one-based current record, with deleted kept parallel to rows.
  std::vector<std::vector<kx::Value>> rows;
  std::vector<bool> deleted;
  uint32_t current = 1;

  void AddField(const std::string& name, char type, int width, int decimals = 0, bool nullable = false) {
    FieldInfo f;
    f.name = name;
    f.type = type;
    f.width = width;
    f.decimals = decimals;
    f.nullable = nullable;
    fields.push_back(f);
  }
  uint32_t Append(std::vector<kx::Value> row, bool del = false) {
    rows.push_back(std::move(row));
    deleted.push_back(del);
    // Returns the new row's one-based record number.
    return uint32_t(rows.size());
  }
  int FieldCount() const override { return int(fields.size()); }
  int FieldIndex(std::string_view name) const override {
    for (size_t i = 0; i < fields.size(); ++i) {
      const std::string& n = fields[i].name;
      if (n.size() != name.size()) continue;
      bool eq = true;
      for (size_t j = 0; j < n.size() && eq; ++j) eq = toupper(uint8_t(n[j])) == toupper(uint8_t(name[j]));
      if (eq) return int(i);
    }
    return -1;
  }
  const FieldInfo& Field(int i) const override { return fields[size_t(i)]; }
  // Values come back exactly as appended. There is no null bitmap here.
  kx::Value FieldValue(int i) const override { return rows[current - 1][size_t(i)]; }
  uint32_t RecNo() const override { return current; }
  bool Deleted() const override { return deleted[current - 1]; }
};

}  // namespace kx::cdx::test
