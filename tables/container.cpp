/*
 * Finds the long field names that a Visual FoxPro database container gives one table. It opens the
 * container named by the table's backlink, resolved from the table's folder, as a DBF table. It
 * finds the columns for object id, parent id, type and name, then walks the container's records
 * once. The first live "TABLE" record whose name matches the table's file name fixes the table id,
 * and later "FIELD" records with that parent are collected in record order. The names are paired
 * with field indices only when their count equals the table's field count.
 */
#include "tables/container.h"

#include <memory>

#include "tables/codec.h"

namespace kx::tables {

namespace {

// Upper-cases ASCII letters only; bytes outside a-z, including those above 0x7F, stay as they are.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

// Drops trailing spaces and NULs (padding of either kind), then leading spaces; a value made only
// of padding becomes an empty string.
std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  size_t b = s.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b);
}

// Only the descriptor side is upper-cased, so `name` must already be upper case; returns the first
// match or null.
const DbfField* FieldNamed(const DbfFile& dbf, const char* name) {
  for (const DbfField& f : dbf.fields())
    if (Upper(f.info.name) == name) return &f;
  return nullptr;
}

}  // namespace

std::vector<std::pair<std::string, int>> ContainerFieldNames(platform::FileSystem* fs, const std::string& table_path,
                                                             const DbfFile& dbf) {
  std::vector<std::pair<std::string, int>> out;
  if (dbf.backlink().empty()) return out;
  // Keeps the separator in the folder so the backlink can be appended directly: "data\\orders"
  // gives folder "data\\" and table "ORDERS", and a bare name gives an empty folder.
  size_t cut = table_path.find_last_of("\\/");
  std::string folder = cut == std::string::npos ? std::string() : table_path.substr(0, cut + 1);
  std::string table = Upper(cut == std::string::npos ? table_path : table_path.substr(cut + 1));
  std::unique_ptr<DbfFile> dbc;
  if (!DbfFile::Open(fs, folder + dbf.backlink(), true, platform::Share::Shared, &dbc).ok()) return out;
  const DbfField* id = FieldNamed(*dbc, "OBJECTID");
  const DbfField* parent = FieldNamed(*dbc, "PARENTID");
  const DbfField* type = FieldNamed(*dbc, "OBJECTTYPE");
  const DbfField* name = FieldNamed(*dbc, "OBJECTNAME");
  // Type and name are sliced below as raw text, so both must be character fields; id and parent go
  // through DecodeField whatever their type.
  if (!id || !parent || !type || !name || name->info.type != 'C' || type->info.type != 'C') return out;
  // A non-number decodes to -1, which never equals a found table id, since only ids of 0 or more
  // are kept.
  auto number = [&](const DbfField& f, const std::string& rec) {
    Value v = DecodeField(*dbc, f, rec, nullptr, nullptr);
    return v.IsNumber() ? int64_t(v.number()) : int64_t(-1);
  };
  std::string rec;
  int64_t table_id = -1;
  std::vector<std::string> names;
  for (uint32_t n = 1; n <= dbc->record_count(); ++n) {
    // A failed read gives up on the whole list rather than return part of it.
    if (!dbc->Read(n, &rec).ok()) return {};
    if (rec[0] == '*') continue;
    std::string kind = Upper(Trimmed(rec.substr(type->offset, type->info.length)));
    std::string object = Trimmed(rec.substr(name->offset, name->info.length));
    if (kind == "TABLE" && table_id < 0 && Upper(object) == table) table_id = number(*id, rec);
    else if (kind == "FIELD" && table_id >= 0 && number(*parent, rec) == table_id) names.push_back(object);
  }
  if (table_id < 0 || names.size() != dbf.fields().size()) return out;
  for (size_t i = 0; i < names.size(); ++i) out.emplace_back(names[i], int(i));
  return out;
}

}  // namespace kx::tables
