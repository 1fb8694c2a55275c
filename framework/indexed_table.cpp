#include "framework/indexed_table.h"

#include <memory>

#include "base/cp1252.h"
#include "tables/cdx/cdx.h"

namespace kx::framework {

namespace {

class Catalog : public cdx::FieldCatalog {
 public:
  explicit Catalog(const std::vector<tables::FieldInfo>& fields) {
    for (const auto& f : fields) fields_.push_back({Upper(f.name), f.type, f.length, f.decimals, f.nullable});
  }
  int FieldCount() const override { return static_cast<int>(fields_.size()); }
  int FieldIndex(std::string_view name) const override {
    std::string up = Upper(name);
    for (size_t i = 0; i < fields_.size(); ++i)
      if (fields_[i].name == up) return static_cast<int>(i);
    return -1;
  }
  const cdx::FieldInfo& Field(int i) const override { return fields_[static_cast<size_t>(i)]; }

 private:
  std::vector<cdx::FieldInfo> fields_;
};

bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

}  // namespace

bool CreateIndexedTable(tables::WorkAreas& w, const std::string& path, const std::vector<tables::FieldInfo>& fields,
                        const std::vector<OrderSpec>& orders, std::string* error) {
  if (!w.Create(path, fields)) return Fail(error, "cannot create " + path);
  if (orders.empty()) return true;
  platform::FileSystem* fs = w.file_system();
  std::unique_ptr<cdx::CdxFile> cdx;
  auto st = cdx::CdxFile::Create(fs, path + ".cdx", platform::Share::Exclusive, &cdx);
  if (!st.ok()) return Fail(error, st.message());
  Catalog catalog(fields);
  for (const OrderSpec& o : orders) {
    cdx::TagSpec spec;
    spec.name = o.tag;
    spec.key_expr = o.key;
    spec.for_expr = o.for_expr;
    spec.unique = o.unique;
    int index = 0;
    st = cdx->AddTag(spec, catalog, &index);
    if (!st.ok()) return Fail(error, st.message());
  }
  st = cdx->Flush();
  if (!st.ok()) return Fail(error, st.message());
  cdx.reset();
  // The header's flag (byte 28, bit 0) announces the structural index.
  std::unique_ptr<platform::File> file;
  st = fs->Open(path + ".dbf", platform::Access::ReadWrite, platform::Share::Exclusive,
                platform::Disposition::OpenExisting, &file);
  if (!st.ok()) return Fail(error, st.message());
  unsigned char flag = 0;
  size_t got = 0;
  st = file->ReadAt(28, &flag, 1, &got);
  if (!st.ok() || got != 1) return Fail(error, "cannot read the header of " + path);
  flag |= 0x01;
  st = file->WriteAt(28, &flag, 1);
  if (!st.ok()) return Fail(error, st.message());
  return true;
}

}  // namespace kx::framework
