// Positions in a tag's leaves and the cursors built on them. A walk descends
// from the root to a leaf and then follows the sibling chain, in either
// direction: both directions are one piece of code, told which way to go.
#include "tables/cdx/cdx.h"

#include <algorithm>

#include "tables/cdx/file_impl.h"

namespace kx::cdx {

Status CdxFile::Impl::NotWalkable(const TagState& t) {
  return Status::Error(kErrUnsupported, name + ": tag " + t.info.name + " is " + t.info.unmaintained + ", which this engine does not read");
}

Status CdxFile::Impl::Find(const TagState& t, const std::function<bool(const std::string&, uint32_t)>& pred, bool forward, Pos* pos) {
  if (!t.info.walkable) return NotWalkable(t);
  uint32_t page = t.root;
  for (int depth = 0;; ++depth) {
    if (depth > kMaxDepth) return CorruptTag(&t, page, "tree too deep (a cycle?)");
    std::shared_ptr<const Node> n;
    Status s = ReadTagNode(t, page, &n);
    if (!s.ok()) return s;
    // Where `pred` changes along the node, by halving: forward the first
    // entry that holds, backward the first that no longer does.
    size_t lo = 0, hi = n->size();
    while (lo < hi) {
      size_t mid = (lo + hi) / 2;
      if (pred(n->keys[mid], n->recnos[mid]) == forward) hi = mid;
      else lo = mid + 1;
    }
    if (n->leaf()) {
      if (forward && lo < n->size()) {
        *pos = {page, lo};
        return Status::Ok();
      }
      if (!forward && lo > 0) {
        *pos = {page, lo - 1};
        return Status::Ok();
      }
      // No answer in this leaf: it is in the next non-empty leaf that way.
      return Skip(t, forward ? n->right : n->left, forward, pos);
    }
    // Each entry holds the highest entry of its child: the child of the
    // change point holds the answer, or it is beside that child. Backward,
    // where the predicate holds for every entry, the last child.
    size_t i = lo;
    if (i == n->size()) {
      if (forward || n->size() == 0) {
        *pos = {};
        return Status::Ok();
      }
      i = n->size() - 1;
    }
    page = n->children[i];
  }
}

Status CdxFile::Impl::Skip(const TagState& t, uint32_t page, bool forward, Pos* pos) {
  for (int guard = 0; page != kNone; ++guard) {
    if (guard > 100000) return CorruptTag(&t, page, "sibling chain does not end");
    std::shared_ptr<const Node> n;
    Status s = ReadTagNode(t, page, &n);
    if (!s.ok()) return s;
    if (!n->leaf()) return CorruptTag(&t, page, "leaf sibling is not a leaf");
    if (n->size()) {
      *pos = {page, forward ? 0 : n->size() - 1};
      return Status::Ok();
    }
    page = forward ? n->right : n->left;
  }
  *pos = {};
  return Status::Ok();
}

Status CdxFile::Impl::Step(const TagState& t, Pos* pos, bool forward) {
  if (pos->page == 0) {
    if (forward) return Status::Ok();
    return Find(t, [](const std::string&, uint32_t) { return true; }, false, pos);
  }
  std::shared_ptr<const Node> n;
  Status s = ReadTagNode(t, pos->page, &n);
  if (!s.ok()) return s;
  if (forward) {
    if (pos->index + 1 < n->size()) {
      ++pos->index;
      return Status::Ok();
    }
    return Skip(t, n->right, true, pos);
  }
  if (pos->index > 0 && pos->index <= n->size()) {
    --pos->index;
    return Status::Ok();
  }
  return Skip(t, n->left, false, pos);
}

Status CdxFile::Impl::EntryAt(const TagState& t, const Pos& pos, std::string* key, uint32_t* recno) {
  std::shared_ptr<const Node> n;
  Status s = ReadTagNode(t, pos.page, &n);
  if (!s.ok()) return s;
  if (pos.index >= n->size()) return CorruptTag(&t, pos.page, "position outside the node");
  *key = n->keys[pos.index];
  *recno = n->recnos[pos.index];
  return Status::Ok();
}

Status CdxFile::Impl::HasKey(const TagState& t, std::string_view key, bool* has, uint32_t* recno) {
  Pos pos;
  Status s = Find(t, [&](const std::string& k, uint32_t) { return k.compare(key) >= 0; }, true, &pos);
  if (!s.ok()) return s;
  *has = false;
  if (pos.page == 0) return Status::Ok();
  std::string k;
  uint32_t r;
  s = EntryAt(t, pos, &k, &r);
  if (!s.ok()) return s;
  if (k == key) {
    *has = true;
    *recno = r;
  }
  return Status::Ok();
}

namespace {

class CursorImpl : public Cursor {
 public:
  CursorImpl(CdxFile::Impl* f, int tag) : f_(f), tag_(tag) {}

  Status First() override { return GoEnd(!Desc()); }
  Status Last() override { return GoEnd(Desc()); }
  Status Next() override { return Move(!Desc()); }
  Status Prev() override { return Move(Desc()); }

  Status Seek(std::string_view key, bool* found) override {
    *found = false;
    const auto& t = T();
    CdxFile::Impl::Pos pos;
    Status s;
    if (!Desc()) {
      s = f_->Find(t, [&](const std::string& k, uint32_t) { return ComparePrefix(k, key) >= 0; }, true, &pos);
    } else {
      // The first entry in walk order is the last one stored that the key
      // does not pass.
      s = f_->Find(t, [&](const std::string& k, uint32_t) { return ComparePrefix(k, key) <= 0; }, false, &pos);
    }
    if (!s.ok()) return Fail(s);
    s = Load(pos);
    if (!s.ok()) return s;
    *found = valid_ && ComparePrefix(key_, key) == 0;
    return Status::Ok();
  }

  Status SeekEntry(std::string_view key, uint32_t recno, bool* found) override {
    *found = false;
    CdxFile::Impl::Pos pos;
    Status s = f_->Find(T(), [&](const std::string& k, uint32_t r) { return CompareEntry(k, r, key, recno) >= 0; }, true, &pos);
    if (!s.ok()) return Fail(s);
    s = Load(pos);
    if (!s.ok()) return s;
    if (valid_ && key_ == key && recno_ == recno) {
      *found = true;
    } else {
      valid_ = false;
    }
    return Status::Ok();
  }

  bool Valid() const override { return valid_; }
  uint32_t recno() const override { return recno_; }
  const std::string& key() const override { return key_; }

 private:
  const CdxFile::Impl::TagState& T() const { return f_->tags[size_t(tag_)]; }
  bool Desc() const { return T().info.descending; }

  Status Fail(Status s) {
    valid_ = false;
    return s;
  }

  Status Load(const CdxFile::Impl::Pos& pos) {
    pos_ = pos;
    gen_ = f_->generation;
    if (pos.page == 0) {
      valid_ = false;
      return Status::Ok();
    }
    Status s = f_->EntryAt(T(), pos, &key_, &recno_);
    if (!s.ok()) return Fail(s);
    valid_ = true;
    return Status::Ok();
  }

  Status GoEnd(bool first_in_storage) {
    CdxFile::Impl::Pos pos;
    Status s = f_->Find(T(), [](const std::string&, uint32_t) { return true; }, first_in_storage, &pos);
    if (!s.ok()) return Fail(s);
    return Load(pos);
  }

  Status Move(bool forward) {
    if (!valid_) return Status::Error(kErrBadArgument, "cursor is not positioned");
    CdxFile::Impl::Pos pos = pos_;
    bool step = true;
    if (gen_ != f_->generation) {
      // The index changed: find our entry (or its successor) again.
      std::string k = key_;
      uint32_t r = recno_;
      Status s = f_->Find(T(), [&](const std::string& kk, uint32_t rr) { return CompareEntry(kk, rr, k, r) >= 0; }, true, &pos);
      if (!s.ok()) return Fail(s);
      bool exact = false;
      if (pos.page != 0) {
        std::string kk;
        uint32_t rr;
        s = f_->EntryAt(T(), pos, &kk, &rr);
        if (!s.ok()) return Fail(s);
        exact = kk == k && rr == r;
      }
      if (!exact && forward) step = false;  // the successor is already the next entry
    }
    if (step) {
      Status s = f_->Step(T(), &pos, forward);
      if (!s.ok()) return Fail(s);
    }
    return Load(pos);
  }

  CdxFile::Impl* f_;
  int tag_;
  bool valid_ = false;
  std::string key_;
  uint32_t recno_ = 0;
  CdxFile::Impl::Pos pos_;
  uint64_t gen_ = 0;
};

}  // namespace

std::unique_ptr<Cursor> CdxFile::NewCursor(int tag) { return std::make_unique<CursorImpl>(impl_.get(), tag); }

Status CdxFile::ReadAll(int tag, std::vector<Entry>* entries) {
  entries->clear();
  Status s = impl_->CheckTagNumber(tag);
  if (!s.ok()) return s;
  const auto& t = impl_->tags[size_t(tag)];
  // Walk the leaves from the left through the sibling chain, guarding loops.
  Impl::Pos pos;
  s = impl_->Find(t, [](const std::string&, uint32_t) { return true; }, true, &pos);
  if (!s.ok()) return s;
  std::set<uint32_t> seen;
  uint32_t page = pos.page;
  while (page != 0 && page != kNone) {
    if (!seen.insert(page).second) return impl_->CorruptTag(&t, page, "leaf chain loops");
    std::shared_ptr<const Node> n;
    s = impl_->ReadTagNode(t, page, &n);
    if (!s.ok()) return s;
    if (!n->leaf()) return impl_->CorruptTag(&t, page, "leaf sibling is not a leaf");
    for (size_t i = 0; i < n->size(); ++i) entries->push_back({n->keys[i], n->recnos[i]});
    page = n->right;
  }
  if (t.info.descending) std::reverse(entries->begin(), entries->end());
  return Status::Ok();
}

}  // namespace kx::cdx
