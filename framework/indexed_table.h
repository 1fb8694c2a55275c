// Creating a table together with its structural index (the CDX of the same
// name), for the framework's temporary tables and per-user tables.
#pragma once

#include <string>
#include <vector>

#include "tables/workareas.h"

namespace kx::framework {

struct OrderSpec {
  std::string tag;       // 1..10 letters, digits or '_'
  std::string key;       // key expression
  std::string for_expr;  // "" for every record
  bool unique = false;
};

// Creates the empty table `path` (without extension) with `fields` and, when
// `orders` is not empty, its structural index with those orders, announced in
// the table's header so that an open finds it. Replaces existing files. On
// failure the result is false and *error (when given) says why; a table file
// already written is left behind.
bool CreateIndexedTable(tables::WorkAreas& w, const std::string& path, const std::vector<tables::FieldInfo>& fields,
                        const std::vector<OrderSpec>& orders, std::string* error = nullptr);

}  // namespace kx::framework
