/*
 * Builds the Fault values that file steps return. Each sets the engine number, the file and the
 * description. OpenFault and IoFault also keep the system's code.
 */
#include "tables/fault.h"

#include <utility>

#include "platform/file_system.h"
#include "tables/types.h"

namespace kx::tables {

Fault OpenFault(const std::string& path, uint32_t os, std::string what) {
  Fault f;
  f.os_code = os;
  f.engine = EngineNumberForOpen(os);
  f.file = path;
  f.what = std::move(what);
  return f;
}

// A missing file or folder gives 5004 and too many open files gives 7004. Any other refusal counts
// as 7008.
int EngineNumberForOpen(uint32_t os) {
  switch (os) {
    case platform::kErrFileNotFound:
    case platform::kErrPathNotFound:
      return kEngineFileNotFound;
    case platform::kErrTooManyOpenFiles:
      return kEngineTooManyFiles;
    default:
      return kEngineAccessDenied;
  }
}

Fault CorruptFault(const std::string& path, std::string what) {
  Fault f;
  f.engine = kEngineCorrupt;
  f.file = path;
  f.what = std::move(what);
  return f;
}

Fault IoFault(const std::string& path, const platform::Status& s, const char* what) {
  Fault f;
  f.engine = kEngineReadWrite;
  f.os_code = s.code();
  f.file = path;
  // The system's message is appended in brackets only when it is not empty.
  f.what = std::string(what) + (s.message().empty() ? "" : " (" + s.message() + ")");
  return f;
}

}  // namespace kx::tables
