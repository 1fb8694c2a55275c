/*
 * Writes a new table's CDX file, then marks the table's DBF header as having one. Catalog gives
 * the tag builder the table's fields, matched by name in ASCII upper case.
 */
#include "tables/structural_index.h"

#include <memory>
#include <string_view>

#include "tables/area.h"

namespace kx::tables {
namespace {

class Catalog : public cdx::FieldCatalog {
 public:
  explicit Catalog(const std::vector<FieldInfo>& fields) {
    for (const FieldInfo& f : fields) {
      cdx::FieldInfo c;
      // Names are stored upper-cased, so FieldIndex matches regardless of case.
      c.name = UpperAscii(f.name);
      c.type = f.type;
      c.width = f.length;
      c.decimals = f.decimals;
      c.nullable = f.nullable;
      fields_.push_back(c);
    }
  }
  int FieldCount() const override { return static_cast<int>(fields_.size()); }
  int FieldIndex(std::string_view name) const override {
    const std::string up = UpperAscii(std::string(name));
    for (size_t i = 0; i < fields_.size(); ++i)
      if (fields_[i].name == up) return static_cast<int>(i);
    // Returns -1 for a name the table lacks.
    return -1;
  }
  const cdx::FieldInfo& Field(int i) const override { return fields_[static_cast<size_t>(i)]; }

 private:
  std::vector<cdx::FieldInfo> fields_;
};

}  // namespace

platform::Status CreateStructuralIndex(platform::FileSystem* fs, const std::string& path,
                                       const std::vector<FieldInfo>& fields, const std::vector<cdx::TagSpec>& tags) {
  std::unique_ptr<cdx::CdxFile> index;
  platform::Status st = cdx::CdxFile::Create(fs, path + ".cdx", platform::Share::Exclusive, &index);
  if (!st.ok()) return st;
  const Catalog catalog(fields);
  for (const cdx::TagSpec& spec : tags) {
    int n = 0;
    // Tags are added in the given order. The first failure ends the work, leaving the CDX partly
    // built and the DBF unmarked.
    st = index->AddTag(spec, catalog, &n);
    if (!st.ok()) return st;
  }
  st = index->Flush();
  if (!st.ok()) return st;
  // The index is closed before the DBF is opened exclusively.
  index.reset();
  std::unique_ptr<platform::File> file;
  st = fs->Open(path + ".dbf", platform::Access::ReadWrite, platform::Share::Exclusive,
                platform::Disposition::OpenExisting, &file);
  if (!st.ok()) return st;
  unsigned char flag = 0;
  size_t got = 0;
  st = file->ReadAt(28, &flag, 1, &got);
  // A short read of byte 28 becomes an error with code 0 and a message naming the DBF.
  if (st.ok() && got != 1) st = platform::Status::Error(0, "cannot read the header of " + path + ".dbf");
  if (!st.ok()) return st;
  // Only bit 0 is set; the other bits of byte 28 are kept.
  flag |= 0x01;
  return file->WriteAt(28, &flag, 1);
}

}  // namespace kx::tables
