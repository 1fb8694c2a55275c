// Files with a header, a table or a memo file: opening one, whose header is
// checked before the file is used (the file is opened, its size and its
// header are read and parsed, and the handle is kept only when the header
// holds together), and writing a new one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/file_system.h"
#include "tables/fault.h"

namespace kx::tables {

// What a failure of each step says, as the fault's description.
struct HeaderFileTexts {
  const char* open;  // the system refused the open
  const char* size;  // the file size could not be read
  const char* read;  // the header could not be read
};

// The whole length of a header from its first bytes and the file's size; 0
// when there is nothing more to read.
using HeaderLength = size_t (*)(const std::string& first, uint64_t file_size);

// How a header is parsed: its bytes as read and the file's size; the parser
// keeps what it needs of them.
using HeaderParser = std::function<Fault(const std::string& header, uint64_t file_size)>;

// Opens `path` (for reading only when `read_only`, else for reading and
// writing) with `share`, reads the file's size and its first `first_bytes`
// bytes (fewer when the file is shorter). When `whole` is given and names a
// length beyond `first_bytes`, the header is read again to that length. Then
// `parse` checks the header. On success *file holds the open file. A refused
// open is an OpenFault with the system's code; a failed size or read is an
// IoFault; a failed parse is the parser's fault. On failure the file is
// closed again and *file is left as it was.
Fault OpenHeaderFile(platform::FileSystem* fs, const std::string& path, bool read_only, platform::Share share,
                     const HeaderFileTexts& texts, size_t first_bytes, HeaderLength whole,
                     const HeaderParser& parse, std::unique_ptr<platform::File>* file);

// Writes a new file at `path` holding `image`, replacing an existing file,
// and flushes it. A refused create is an OpenFault with the system's code
// and the description `create_what`; a failed write or flush an IoFault
// with `write_what` (the file may then be partly written).
Fault CreateHeaderFile(platform::FileSystem* fs, const std::string& path, const std::string& image,
                       const char* create_what, const char* write_what);

}  // namespace kx::tables
