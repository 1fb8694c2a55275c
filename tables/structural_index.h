// The structural index of a new table: the CDX of the table's own name,
// which an open of the table finds and keeps up to date.
#pragma once

#include <string>
#include <vector>

#include "platform/file_system.h"
#include "tables/cdx/cdx.h"
#include "tables/types.h"

namespace kx::tables {

// Writes the structural index of table `path` (without extension), just
// created with `fields` and not open: `path`.cdx with `tags` in this order,
// announced in the table's header (byte 28, bit 0). Replaces an existing
// index file. A failure says what went wrong; the table stays as it is.
platform::Status CreateStructuralIndex(platform::FileSystem* fs, const std::string& path,
                                       const std::vector<FieldInfo>& fields, const std::vector<cdx::TagSpec>& tags);

}  // namespace kx::tables
