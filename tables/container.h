// Database containers of Visual FoxPro: the long field names of their tables.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "tables/dbf.h"

namespace kx::tables {

// The long names that the database container named by `dbf`'s backlink gives
// the fields of the table at `table_path` (without extension), as pairs of
// (long name, field index). The container is itself a table (the backlink's
// .dbc, relative to the table's folder) with one record per object:
// OBJECTID, PARENTID, OBJECTTYPE ("Table", "Field" ...) and OBJECTNAME; the
// table's object is the "Table" record named as the table's file, and its
// fields are the "Field" records whose parent it is, in field order.
// Empty when the table is free, or the container cannot be opened or read,
// or does not describe this table (no such object, another field count): the
// caller then does without long names.
std::vector<std::pair<std::string, int>> ContainerFieldNames(platform::FileSystem* fs, const std::string& table_path,
                                                             const DbfFile& dbf);

}  // namespace kx::tables
