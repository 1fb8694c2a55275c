// The table engine's own error numbers and the description of a field: the
// small types that the file formats and the work areas share.
#pragma once

#include <string>

namespace kx::tables {

// The engine's own error numbers, as its last-error register holds them. The
// handler maps four of them to Windows codes (5004 -> 2, 7004 -> 4,
// 7008 -> 5, 7040 -> 5) when an error record carries no Windows code.
enum EngineError : int {
  kEngineOk = 0,
  kEngineFileNotFound = 5004,     // the table's file (or its folder) is missing
  kEngineTooManyFiles = 7004,     // the system refused another open file
  kEngineAccessDenied = 7008,     // access denied / the file is held by someone else
  kEngineLockRefused = 7040,      // a record, file or append lock was refused
  kEngineCorrupt = 7100,          // a DBF, FPT or CDX file is corrupt or truncated
  kEngineDataType = 1020,         // a value of the wrong type or too long for its field
  kEngineReadWrite = 7200,        // a read or write of an open file failed
  kEngineNotOpen = 7300,          // no table is selected, or the alias is unknown
  kEngineAliasInUse = 7301,       // the alias is already open in another slot
  kEngineNoOrder = 7302,          // order number beyond the table's tags
  kEngineReadOnly = 7303,         // a write into a table opened read-only
  kEngineNotLocked = 7304,        // a write into a shared table's record without its lock
  kEngineDuplicateKey = 7105,     // a candidate tag already holds the record's key
  kEngineBadExpression = 7110,    // an index expression names what the table lacks
  kEngineTagNotMaintained = 7111, // a change that a tag the engine cannot keep up to date refuses
};

// One field of a table's structure.
struct FieldInfo {
  std::string name;      // upper case, as stored (at most 10 characters)
  char type = 'C';       // C N F D L M I B Y T G (also V, Q, W for VFP varchars/blobs)
  int length = 0;        // bytes in the record
  int decimals = 0;      // for N, F, B, Y
  bool nullable = false; // VFP: the field may hold a null
};

}  // namespace kx::tables
