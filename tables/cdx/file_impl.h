// The state of an open index file, shared by the pieces of CdxFile: the page
// cache and file (cdx_file.cpp), tree edits (tree_edit.cpp), the bulk build
// (build_tag.cpp), positions and cursors (cursor.cpp), the tag directory
// (tag_directory.cpp), expression binding (tag_keys.cpp) and the structural
// check (check.cpp). Private to the index code.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tables/cdx/cdx.h"
#include "tables/cdx/page.h"

namespace kx::cdx {

class CdxFile::Impl {
 public:
  struct TagState {
    TagInfo info;
    uint32_t root = 0;
    uint8_t fill = ' ';
    std::unique_ptr<Expr> key_expr, for_expr;
  };

  // A place in a tag's leaves.
  struct Pos {
    uint32_t page = 0;  // 0: past the end
    size_t index = 0;
  };

  kx::platform::FileSystem* fs = nullptr;
  std::string path;
  std::string name;  // file name only, for messages
  std::unique_ptr<kx::platform::File> file;
  bool writable = false;
  bool corrupt = false;
  bool bound = false;
  uint64_t file_end = 0;
  uint32_t free_head = 0;
  uint32_t counter = 0;
  uint32_t dir_root = 0;
  uint64_t generation = 1;
  std::vector<TagState> tags;
  std::vector<int> by_name;
  std::map<uint32_t, PageBytes> pages;
  std::set<uint32_t> dirty;
  // Decoded nodes by page. A page listed in `unencoded` was changed in its
  // node only: its bytes in `pages` are stale until Materialize encodes it
  // (before any read of the raw page and at Flush).
  std::unordered_map<uint32_t, std::shared_ptr<Node>> nodes;
  std::unordered_map<uint32_t, uint8_t> unencoded;  // page -> fill byte of its tag

  // ---- errors (cdx_file.cpp) ----
  Status Corrupt(const std::string& what);
  Status CorruptTag(const TagState* t, uint32_t page, const std::string& what);
  Status CanWrite();
  // kErrBadArgument unless 0 <= tag < tags.size().
  Status CheckTagNumber(int tag);

  // ---- pages (cdx_file.cpp) ----
  bool PageInFile(uint32_t off) const { return off >= 1024 && off % kPage == 0 && uint64_t(off) + kPage <= file_end; }
  void Materialize(uint32_t off);
  void MaterializeAll();
  // The node of `off` was changed in place (it still fits its page).
  void NodeChanged(uint32_t off, uint8_t fill);
  Status ReadRaw(uint32_t off, PageBytes* out);
  void WriteRaw(uint32_t off, const PageBytes& p);
  Status AllocPage(uint32_t* off);
  void FreePage(uint32_t off);
  Status ReadNode(const TagState* t, uint32_t off, int klen, uint8_t fill, std::shared_ptr<const Node>* out);
  Status ReadTagNode(const TagState& t, uint32_t off, std::shared_ptr<const Node>* out) {
    return ReadNode(&t, off, t.info.key_length, t.fill, out);
  }
  // Every page of the tree below `page`, that page first.
  // With `skip_leaves`, a leaf not read before is known by its attribute
  // alone and its keys are not decoded (for freeing a whole tree).
  Status CollectPages(const TagState* t, uint32_t page, int klen, uint8_t fill, int depth, std::vector<uint32_t>* out,
                      bool skip_leaves = false);
  void WriteHeaderFields();
  // Records a change in the compound header's fields.
  void Touch() { WriteHeaderFields(); }
  Status Flush();

  // ---- tree edits (tree_edit.cpp) ----
  Status StoreNode(const TagState& t, Node n, std::vector<Sep>* out);
  Status PatchLink(const TagState& t, uint32_t page, int at, uint32_t value);
  Status UnlinkAndFree(const TagState& t, const Node& n);
  Status SetRoot(TagState& t, uint32_t root);
  Status GrowRoot(TagState& t, std::vector<Sep> seps);
  Status InsertAt(TagState& t, uint32_t page, int depth, std::string_view key, uint32_t recno, std::vector<Sep>* out);
  Status RemoveAt(TagState& t, uint32_t page, int depth, std::string_view key, uint32_t recno, bool* found, std::vector<Sep>* out);
  Status ReplaceRootAfter(TagState& t, const std::vector<Sep>& out);
  // Refuses a change of tag `t` that the engine cannot compute.
  Status CanMaintain(const TagState& t);
  // Tag number `tag` for a change: the file writable, the number valid, the
  // tag one the engine keeps (CanMaintain).
  Status EditableTag(int tag, TagState** t);

  // ---- bulk build (build_tag.cpp) ----
  Status BuildTag(TagState& t, std::vector<CdxFile::Entry>& e);
  Status BuildTagSlots(TagState& t, CdxFile::KeySlots& e);
  Status CheckEmptyTag(TagState& t);
  Status BuildLevels(TagState& t, std::vector<Node> level);

  // ---- positions (cursor.cpp) ----
  Status NotWalkable(const TagState& t);
  // `forward`: the first entry for which `pred(key, recno)` holds, a
  // predicate that is false then true in index order. Backward: the last
  // entry for which it holds, a predicate that is true then false. Page 0
  // when there is none.
  Status Find(const TagState& t, const std::function<bool(const std::string&, uint32_t)>& pred, bool forward, Pos* pos);
  // The first entry of the first non-empty leaf from `page` on along the
  // sibling chain (backward: the last entry of the first from `page` back).
  Status Skip(const TagState& t, uint32_t page, bool forward, Pos* pos);
  // One entry on or back; from past the end, back goes to the last entry.
  Status Step(const TagState& t, Pos* pos, bool forward);
  Status EntryAt(const TagState& t, const Pos& pos, std::string* key, uint32_t* recno);
  // Whether the tag holds `key`, and the record of its first entry.
  Status HasKey(const TagState& t, std::string_view key, bool* has, uint32_t* recno);

  // ---- tag directory (tag_directory.cpp) ----
  Status ReadTagHeader(uint32_t off, TagState* t);
  Status ReadDirectory(std::vector<std::pair<std::string, uint32_t>>* out);
  // Reads the compound header, the directory and every tag header.
  Status Load();
  Status WriteDirectory();

  // ---- check (check.cpp) ----
  Status CheckTree(const TagState& t, std::set<uint32_t>* used);
  Status Check();
};

// The key type letter of a compiled key expression ('?' for none).
char KeyTypeOf(const Expr& e);
// The key length a key type takes without its null byte (character keys:
// the expression's width, one byte per character).
int NaturalLength(char type, const Expr& e);

}  // namespace kx::cdx
