// Binding the tags' key and FOR expressions to a table's fields, and
// computing a record's keys with them.
#include "tables/cdx/cdx.h"

#include "tables/cdx/file_impl.h"

namespace kx::cdx {

// Passes through the seven types a key can have. Any other expression type gives '?', which AddTag
// and Bind treat as having no key.
char KeyTypeOf(const Expr& e) {
  switch (e.type()) {
    case 'C': return 'C';
    case 'N': return 'N';
    case 'D': return 'D';
    case 'L': return 'L';
    case 'I': return 'I';
    case 'Y': return 'Y';
    case 'T': return 'T';
  }
  return '?';
}
// Key bytes before any collation doubling or null byte: a character key's width, 1 for logical, 4
// for integer, and 8 for every other type.
int NaturalLength(char type, const Expr& e) {
  switch (type) {
    case 'C': return e.width();
    case 'L': return 1;
    case 'I': return 4;
    default: return 8;
  }
}

// Works in two passes. The first compiles every tag's expressions into local vectors and records
// the first reason a tag cannot be computed. The second installs the results. Bind itself always
// succeeds; tags that fail are marked unmaintained instead.
Status CdxFile::Bind(const FieldCatalog& catalog) {
  std::vector<std::unique_ptr<Expr>> keys(impl_->tags.size()), fors(impl_->tags.size());
  std::vector<char> types(impl_->tags.size());
  std::vector<std::string> why(impl_->tags.size());
  for (size_t i = 0; i < impl_->tags.size(); ++i) {
    const TagInfo& info = impl_->tags[i].info;
    // The first thing that keeps the tag from being computed, if any.
    auto bad = [&](const std::string& expr, const std::string& what) {
      why[i] = "expression '" + expr + "': " + what;
      keys[i].reset();
      fors[i].reset();
      types[i] = '?';
    };
    Status s = Compile(info.key_expr, catalog, &keys[i]);
    if (!s.ok()) {
      bad(info.key_expr, s.message());
      continue;
    }
    types[i] = KeyTypeOf(*keys[i]);
    if (types[i] == '?') {
      bad(info.key_expr, "not a key type");
      continue;
    }
    // Character key lengths are not checked here, because collation may double them and a null
    // byte may be added.
    if (types[i] != 'C') {
      // Example: a nullable integer key must have stored length 4+1 = 5.
      int want = NaturalLength(types[i], *keys[i]) + (info.nullable ? 1 : 0);
      if (want != info.key_length) {
        bad(info.key_expr, "key length " + std::to_string(info.key_length) + " does not match the expression's type (" + std::to_string(want) + ")");
        continue;
      }
    }
    if (!info.for_expr.empty()) {
      s = Compile(info.for_expr, catalog, &fors[i]);
      if (!s.ok()) {
        // A FOR expression that fails also discards the key expression through `bad`, so the tag
        // is left uncomputable.
        bad(info.for_expr, s.message());
      } else if (fors[i]->type() != 'L') {
        bad(info.for_expr, "a FOR expression must be logical");
      }
    }
  }
  for (size_t i = 0; i < impl_->tags.size(); ++i) {
    auto& t = impl_->tags[i];
    t.key_expr = std::move(keys[i]);
    t.for_expr = std::move(fors[i]);
    t.info.key_type = types[i];
    // A reason set earlier by ReadTagHeader, such as a collation or a bitmap tag, takes precedence
    // over a compile failure.
    if (t.info.unmaintained.empty()) t.info.unmaintained = why[i];
    // A key of unknown type keeps the fill its collation gave it.
    uint8_t fill = types[i] == '?' ? t.fill : (types[i] == 'C' && t.info.collation == Collation::Machine) ? ' ' : 0;
    // Cached nodes were decoded with the old fill, so the node cache is emptied once
    // MaterializeAll has run.
    if (fill != t.fill) {
      t.fill = fill;
      impl_->MaterializeAll();
      impl_->nodes.clear();
    }
  }
  impl_->bound = true;
  return Status::Ok();
}

bool CdxFile::bound() const { return impl_->bound; }

// Returns the creation index of the first tag with a reason it cannot be maintained, or -1.
int CdxFile::Unmaintained() const {
  for (size_t i = 0; i < impl_->tags.size(); ++i)
    if (!impl_->tags[i].info.unmaintained.empty()) return int(i);
  return -1;
}

// Only meaningful when Unmaintained() >= 0, as in ComputeKeys.
std::string CdxFile::UnmaintainedMessage() const {
  const TagInfo& t = Tag(Unmaintained());
  return "tag " + t.name + " (" + t.unmaintained + "): the engine cannot keep this tag up to date";
}

// Fills one optional key per tag. A tag left empty is either uncomputable or filtered out by its
// FOR expression. With computable_only false, any uncomputable tag fails the whole call.
Status CdxFile::ComputeKeys(const RecordContext& ctx, RecordKeys* keys, bool computable_only) const {
  if (!impl_->bound) return Status::Error(kErrBadArgument, impl_->name + ": index expressions are not bound to the table");
  if (!computable_only && Unmaintained() >= 0) return Status::Error(kErrUnsupported, impl_->name + ": " + UnmaintainedMessage());
  // The strings of a list used before keep their room for this record's keys.
  keys->resize(impl_->tags.size());
  for (size_t i = 0; i < impl_->tags.size(); ++i) {
    const auto& t = impl_->tags[i];
    std::string key;
    if ((*keys)[i]) {
      key = std::move(*(*keys)[i]);
      key.clear();
      (*keys)[i].reset();
    }
    if (!t.info.unmaintained.empty()) continue;
    auto fail = [&](const std::string& expr, const Status& s) {
      return Status::Error(s.code(), impl_->name + ": tag " + t.info.name + ", expression '" + expr + "': " + s.message());
    };
    if (t.for_expr) {
      bool keep = false;
      // EvalLogical is tried first; when it declines, the general Eval runs, and any non-logical
      // value counts as false.
      if (!t.for_expr->EvalLogical(ctx, &keep)) {
        kx::Value v;
        Status s = t.for_expr->Eval(ctx, &v);
        if (!s.ok()) return fail(t.info.for_expr, s);
        keep = v.IsLogical() && v.logical();
      }
      if (!keep) continue;
    }
    // Keys of the common shapes straight from the record's bytes: text in
    // machine collation cut or padded with blanks to the key length, as
    // EncodeKey does it; a number field's value.
    const int klen = t.info.key_length;
    // The fast paths skip nullable keys, which carry an extra byte.
    if (!t.info.nullable && klen > 0) {
      if (t.info.key_type == 'C' && t.info.collation == Collation::Machine) {
        key.reserve(size_t(klen));
        if (t.key_expr->EvalText(ctx, &key)) {
          // Pads or cuts to the key length: with 10 bytes, "ABC" becomes "ABC" followed by 7
          // blanks.
          key.resize(size_t(klen), ' ');
          (*keys)[i] = std::move(key);
          continue;
        }
      } else if (t.info.key_type == 'N') {
        double n;
        if (t.key_expr->EvalNumber(ctx, &n)) {
          Status s = EncodeKey(kx::Value::Number(n), t.info, &key);
          if (!s.ok()) return fail(t.info.key_expr, s);
          (*keys)[i] = std::move(key);
          continue;
        }
      }
    }
    // Every other shape, and any fast path that declined, uses the general evaluation and
    // EncodeKey.
    kx::Value v;
    Status s = t.key_expr->Eval(ctx, &v);
    if (!s.ok()) return fail(t.info.key_expr, s);
    s = EncodeKey(v, t.info, &key);
    if (!s.ok()) return fail(t.info.key_expr, s);
    (*keys)[i] = std::move(key);
  }
  return Status::Ok();
}

}  // namespace kx::cdx
