/*
 * Opens a file whose header must parse before its handle is kept, and writes a new file from a
 * header image.
 */
#include "tables/header_file.h"

#include <utility>

namespace kx::tables {

Fault OpenHeaderFile(platform::FileSystem* fs, const std::string& path, bool read_only, platform::Share share,
                     const HeaderFileTexts& texts, size_t first_bytes, HeaderLength whole,
                     const HeaderParser& parse, std::unique_ptr<platform::File>* file) {
  std::unique_ptr<platform::File> opened;
  platform::Status s = fs->Open(path, read_only ? platform::Access::Read : platform::Access::ReadWrite, share,
                                platform::Disposition::OpenExisting, &opened);
  if (!s.ok()) return OpenFault(path, s.code(), texts.open);
  uint64_t file_size = 0;
  s = opened->Size(&file_size);
  if (!s.ok()) return IoFault(path, s, texts.size);
  std::string image(first_bytes, '\0');
  size_t got = 0;
  s = opened->ReadAt(0, image.data(), image.size(), &got);
  if (!s.ok()) return IoFault(path, s, texts.read);
  image.resize(got);
  // The full length is asked for only when all first_bytes bytes arrived. A shorter file is parsed
  // as read, and a returned length no larger than first_bytes means no second read.
  size_t length = whole && got == first_bytes ? whole(image, file_size) : 0;
  if (length > first_bytes) {
    image.resize(length);
    // The second read starts again at offset 0 and may return fewer bytes when the file is
    // shorter.
    s = opened->ReadAt(0, image.data(), length, &got);
    if (!s.ok()) return IoFault(path, s, texts.read);
    image.resize(got);
  }
  Fault f = parse(image, file_size);
  if (!f.ok()) return f;
  *file = std::move(opened);
  return Fault::Ok();
}

Fault CreateHeaderFile(platform::FileSystem* fs, const std::string& path, const std::string& image,
                       const char* create_what, const char* write_what) {
  std::unique_ptr<platform::File> file;
  platform::Status s = fs->Open(path, platform::Access::ReadWrite, platform::Share::Exclusive,
                                platform::Disposition::CreateAlways, &file);
  if (!s.ok()) return OpenFault(path, s.code(), create_what);
  s = file->WriteAt(0, image.data(), image.size());
  if (s.ok()) s = file->Flush();
  if (!s.ok()) return IoFault(path, s, write_what);
  return Fault::Ok();
}

}  // namespace kx::tables
