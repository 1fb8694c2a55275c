/*
 * Creates a table and, when orders are given, its structural index, copying each OrderSpec field
 * for field into a cdx::TagSpec. A failure of either step becomes text in *error.
 */
#include "framework/indexed_table.h"

#include "tables/structural_index.h"

namespace kx::framework {

namespace {

// Stores the reason only when a sink was given and answers false, so callers can return it
// directly.
bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

}  // namespace

bool CreateIndexedTable(tables::WorkAreas& w, const std::string& path, const std::vector<tables::FieldInfo>& fields,
                        const std::vector<OrderSpec>& orders, std::string* error) {
  if (!w.Create(path, fields)) return Fail(error, "cannot create " + path);
  // Without orders the table needs no index file and is complete here.
  if (orders.empty()) return true;
  std::vector<cdx::TagSpec> tags;
  for (const OrderSpec& o : orders) {
    cdx::TagSpec spec;
    spec.name = o.tag;
    spec.key_expr = o.key;
    spec.for_expr = o.for_expr;
    spec.unique = o.unique;
    tags.push_back(spec);
  }
  auto st = tables::CreateStructuralIndex(w.file_system(), path, fields, tags);
  if (!st.ok()) return Fail(error, st.message());
  return true;
}

}  // namespace kx::framework
