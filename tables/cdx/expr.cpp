// Compiler and evaluator of key and FOR expressions.
#include "tables/cdx/expr.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/cp1252.h"
#include "base/date.h"
#include "base/number_text.h"

namespace kx::cdx {

namespace {

using kx::Value;

// ---- text, numbers and dates (base/ does the work) ----

// STR(): as many of the decimals asked for as fit in the length (the number
// rounded half away from zero on its decimal form); asterisks only when the
// whole part does not fit. A length below 1 gives no text.
std::string Str(double n, int len, int dec) {
  // A length below 1 gives empty text, and lengths above 255 are cut to 255.
  if (len <= 0) return "";
  len = std::min(len, 255);
  std::string s;
  // Tries the asked decimals first, then one fewer each time. It keeps the first text that is not
  // all asterisks, or the 0-decimal text if every try fails. A negative count is taken as 0.
  for (int d = std::max(0, dec); d >= 0; --d) {
    s = StrText(n, len, d);
    if (s.find_first_not_of('*') != std::string::npos) break;
  }
  return s;
}

std::string TrimRightText(const std::string& s) { return std::string(TrimRight(s)); }
std::string TrimLeftText(const std::string& s) { return std::string(TrimLeft(s)); }

// ---- syntax tree ----

enum class Op {
  // These four are leaves: EvalNode answers them before evaluating any children.
  Lit, Field, Deleted, Recno,
  Concat, ConcatTrim, Add, Sub, Mul, Div, Mod, Pow, Neg,
  Eq, ExactEq, Ne, Lt, Le, Gt, Ge, Contains,
  And, Or, Not, Iif,
  Upper, Lower, Substr, Left, Right, Trim, LTrim, AllTrim, PadL, PadR, PadC, StrF, ValF,
  DtosF, DtocF, CtodF, Year, Month, Day, Empty, Len, Space, Replicate, Int, Abs, Max, Min, Round, Ttod,
};

struct Node {
  Op op = Op::Lit;
  char type = 'C';  // C N D L I Y T
  // The result width estimated at compile time, used for the widths of enclosing nodes.
  int width = 0;
  // Set on a field node from its catalog entry and, through Make, on every node above a nullable
  // child.
  bool nullable = false;
  // Catalog index of the field; meaningful only for Op::Field.
  int field = -1;
  char stored = 0;  // a field's DBF type letter
  // The constant a Lit node yields.
  Value lit;
  // Operands in order; the node owns them.
  std::vector<std::unique_ptr<Node>> kids;
};

// The three type letters that mix freely as numbers.
bool IsNum(char t) { return t == 'N' || t == 'I' || t == 'Y'; }

// ---- evaluation from the stored bytes (Expr::EvalText and the others) ----

bool IsLitNumber(const Node& n) { return n.op == Op::Lit && n.lit.IsNumber(); }
// Direct reading needs a non-nullable field whose stored type letter is one of types.
bool IsStoredField(const Node& n, const char* types) {
  return n.op == Op::Field && !n.nullable && n.stored != 0 && strchr(types, n.stored) != nullptr;
}

// Whether `n` has one of the shapes evaluated from the stored bytes, as
// text ('C'), number ('N') or logical ('L').
bool DirectShape(const Node& n, char as) {
  // Recursive: a shape is direct only when every node under it is.
  switch (as) {
    case 'C':
      if (n.op == Op::Lit) return n.lit.IsText();
      if (n.op == Op::Concat) return DirectShape(*n.kids[0], 'C') && DirectShape(*n.kids[1], 'C');
      if (n.op == Op::DtosF) return IsStoredField(*n.kids[0], "D");
      // Length and decimals must be literal numbers, since DirectText reads them with
      // lit.number(); a negated literal does not qualify.
      if (n.op == Op::StrF)
        return DirectShape(*n.kids[0], 'N') && (n.kids.size() < 2 || IsLitNumber(*n.kids[1])) &&
               (n.kids.size() < 3 || IsLitNumber(*n.kids[2]));
      // Only C fields; memo and V fields go through Eval.
      return IsStoredField(n, "C");
    case 'N': return IsLitNumber(n) || IsStoredField(n, "NF") || (n.op == Op::Neg && DirectShape(*n.kids[0], 'N'));
    case 'L':
      switch (n.op) {
        case Op::Deleted: return true;
        case Op::Not: return DirectShape(*n.kids[0], 'L');
        // Comparisons qualify only between two direct numbers; text comparisons need Eval's
        // padding rules.
        case Op::Eq: case Op::ExactEq: case Op::Ne: case Op::Lt: case Op::Le: case Op::Gt: case Op::Ge:
          return DirectShape(*n.kids[0], 'N') && DirectShape(*n.kids[1], 'N');
        default: return false;
      }
  }
  return false;
}

// A number as EvalNode gives it: a field's value is TextToNumber of its
// bytes (tables/codec.cpp DecodeField).
bool DirectNumber(const Node& n, const RecordContext& ctx, double* out) {
  if (n.op == Op::Lit) {
    *out = n.lit.number();
    return true;
  }
  // Negation may nest, e.g. - -FIELD.
  if (n.op == Op::Neg) {
    if (!DirectNumber(*n.kids[0], ctx, out)) return false;
    *out = -*out;
    return true;
  }
  // DirectShape leaves only a field here.
  std::string_view b = ctx.FieldBytes(n.field);
  // No bytes makes the whole direct read fail, so the caller falls back to Eval.
  if (b.empty()) return false;
  *out = TextToNumber(b);
  return true;
}

bool DirectText(const Node& n, const RecordContext& ctx, std::string* out) {
  switch (n.op) {
    case Op::Lit: out->append(n.lit.text()); return true;
    // Left part first; on failure the caller trims what was already appended.
    case Op::Concat: return DirectText(*n.kids[0], ctx, out) && DirectText(*n.kids[1], ctx, out);
    case Op::DtosF: {
      // The stored "YYYYMMDD" is the text DTOS gives when it names a valid
      // date; anything else reads as the empty date, eight blanks.
      std::string_view b = ctx.FieldBytes(n.kids[0]->field);
      if (b.empty()) return false;
      // Blanks or any non-digit byte give the eight-blank empty date.
      bool digits = b.size() == 8;
      for (size_t i = 0; digits && i < 8; ++i) digits = b[i] >= '0' && b[i] <= '9';
      auto num = [&](size_t at, size_t len) {
        int v = 0;
        for (size_t i = at; i < at + len; ++i) v = v * 10 + (b[i] - '0');
        return v;
      };
      if (digits && IsValidYmd(num(0, 4), num(4, 2), num(6, 2)))
        out->append(b);
      else
        out->append(8, ' ');
      return true;
    }
    case Op::StrF: {
      double x;
      if (!DirectNumber(*n.kids[0], ctx, &x)) return false;
      // The defaults 10 and 0 match EvalNode's STR case.
      int len = n.kids.size() > 1 ? int(std::lround(n.kids[1]->lit.number())) : 10;
      int dec = n.kids.size() > 2 ? int(std::lround(n.kids[2]->lit.number())) : 0;
      out->append(Str(x, len, dec));
      return true;
    }
    default: {
      // A C field's bytes are appended exactly as stored, trailing blanks included.
      std::string_view b = ctx.FieldBytes(n.field);
      if (b.empty()) return false;
      out->append(b);
      return true;
    }
  }
}

bool DirectLogical(const Node& n, const RecordContext& ctx, bool* out) {
  if (n.op == Op::Deleted) {
    *out = ctx.Deleted();
    return true;
  }
  if (n.op == Op::Not) {
    if (!DirectLogical(*n.kids[0], ctx, out)) return false;
    *out = !*out;
    return true;
  }
  // Only the six comparisons remain here, each between two direct numbers.
  double a, b;
  if (!DirectNumber(*n.kids[0], ctx, &a) || !DirectNumber(*n.kids[1], ctx, &b)) return false;
  int c = a < b ? -1 : a > b ? 1 : 0;  // as CompareValues
  switch (n.op) {
    // For numbers, = and == agree.
    case Op::Eq: case Op::ExactEq: *out = c == 0; break;
    case Op::Ne: *out = c != 0; break;
    case Op::Lt: *out = c < 0; break;
    case Op::Le: *out = c <= 0; break;
    case Op::Gt: *out = c > 0; break;
    // The remaining op is Ge.
    default: *out = c >= 0; break;
  }
  return true;
}

class CompiledExpr : public Expr {
 public:
  CompiledExpr(std::unique_ptr<Node> root, std::string text) : root_(std::move(root)), text_(std::move(text)) {
    // The direct shape is fixed once here, and only when it matches the root's own type.
    char t = root_->type;
    if ((t == 'C' || t == 'N' || t == 'L') && DirectShape(*root_, t)) direct_ = t;
  }
  Status Eval(const RecordContext& ctx, Value* result) const override { return EvalNode(*root_, ctx, result); }
  char type() const override { return root_->type; }
  int width() const override { return root_->width; }
  bool nullable() const override { return root_->nullable; }
  const std::string& text() const override { return text_; }
  bool EvalText(const RecordContext& ctx, std::string* out) const override {
    if (direct_ != 'C') return false;
    // A failed Concat may already have appended its left part; out is cut back to its old length.
    size_t was = out->size();
    if (DirectText(*root_, ctx, out)) return true;
    out->resize(was);
    return false;
  }
  bool EvalNumber(const RecordContext& ctx, double* out) const override {
    return direct_ == 'N' && DirectNumber(*root_, ctx, out);
  }
  bool EvalLogical(const RecordContext& ctx, bool* out) const override {
    return direct_ == 'L' && DirectLogical(*root_, ctx, out);
  }

 private:
  static Status EvalNode(const Node& n, const RecordContext& ctx, Value* out);
  std::unique_ptr<Node> root_;
  std::string text_;
  char direct_ = 0;  // the shape EvalText, EvalNumber or EvalLogical takes
};

// The shorter text compares as if padded with blanks, by unsigned byte: "AB" equals "AB  ", and
// "AB" sorts before "AB!" since a blank is below '!'.
int CompareText(const std::string& a, const std::string& b) {
  size_t n = std::max(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char ca = i < a.size() ? uint8_t(a[i]) : ' ';
    unsigned char cb = i < b.size() ? uint8_t(b[i]) : ' ';
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return 0;
}

// Three-way comparison of two values of one type class.
int CompareValues(const Value& a, const Value& b) {
  if (a.IsText()) return CompareText(a.text(), b.text());
  if (a.IsNumber()) return a.number() < b.number() ? -1 : a.number() > b.number() ? 1 : 0;
  if (a.IsDate()) return a.date().jdn < b.date().jdn ? -1 : a.date().jdn > b.date().jdn ? 1 : 0;
  if (a.IsLogical()) return int(a.logical()) - int(b.logical());
  return 0;
}

// "=" with SET EXACT OFF: a text equals another when it begins with it (a
// longer right operand compares padded with blanks).
bool Equal(const Value& a, const Value& b) {
  if (!a.IsText()) return CompareValues(a, b) == 0;
  const std::string& x = a.text();
  const std::string& y = b.text();
  // A longer or equal left side need only begin with the right: "ABC" = "AB" holds. A shorter left
  // compares padded, so "AB" = "AB  " holds but "AB" = "ABC" does not.
  return x.size() >= y.size() ? x.compare(0, y.size(), y) == 0 : CompareText(x, y) == 0;
}

// A value that is not a number reads as 0.
double Num(const Value& v) { return v.IsNumber() ? v.number() : 0; }
const std::string& Txt(const Value& v) { return v.text(); }

std::string Pad(const std::string& s, int n, char c, int where) {  // where: 0 left, 1 right, 2 centre
  if (n <= 0) return "";
  // Text longer than n is cut to its first n bytes on every side.
  if (int(s.size()) >= n) return s.substr(0, size_t(n));
  size_t fill = size_t(n) - s.size();
  if (where == 0) return std::string(fill, c) + s;
  if (where == 1) return s + std::string(fill, c);
  // Odd fill puts the extra byte on the right: "AB" centred in 5 gives " AB  ".
  size_t l = fill / 2;
  return std::string(l, c) + s + std::string(fill - l, c);
}

Status CompiledExpr::EvalNode(const Node& n, const RecordContext& ctx, Value* out) {
  switch (n.op) {
    case Op::Lit: *out = n.lit; return Status::Ok();
    case Op::Field:
      // The field index comes from the catalog at compile time; a record with fewer fields is an
      // error, not a crash.
      if (n.field < 0 || n.field >= ctx.FieldCount()) return Status::Error(kErrExpression, "field number out of range");
      *out = ctx.FieldValue(n.field);
      // Memo values become plain text so every text operation treats them alike.
      if (out->type() == Value::Type::Memo) *out = Value::Text(out->text());
      return Status::Ok();
    case Op::Deleted: *out = Value::Logical(ctx.Deleted()); return Status::Ok();
    case Op::Recno: *out = Value::Number(ctx.RecNo()); return Status::Ok();
    default: break;
  }
  std::vector<Value> v(n.kids.size());
  // IIF, .AND. and .OR. evaluate lazily.
  if (n.op == Op::Iif) {
    Status s = EvalNode(*n.kids[0], ctx, &v[0]);
    if (!s.ok()) return s;
    // A nil or non-logical condition takes the false branch; the other branch is never evaluated.
    bool c = v[0].IsLogical() && v[0].logical();
    return EvalNode(*n.kids[c ? 1 : 2], ctx, out);
  }
  if (n.op == Op::And || n.op == Op::Or) {
    Status s = EvalNode(*n.kids[0], ctx, &v[0]);
    if (!s.ok()) return s;
    // A nil left side cannot decide, so the right side is still evaluated.
    if (!v[0].IsNil()) {
      bool a = v[0].logical();
      if (n.op == Op::And && !a) return *out = Value::Logical(false), Status::Ok();
      if (n.op == Op::Or && a) return *out = Value::Logical(true), Status::Ok();
    }
    s = EvalNode(*n.kids[1], ctx, &v[1]);
    if (!s.ok()) return s;
    // With nil on either side the result is nil: .F. .AND. nil gives .F. before this point, but
    // .T. .AND. nil gives nil.
    if (v[0].IsNil() || v[1].IsNil()) {
      *out = Value();
      return Status::Ok();
    }
    *out = Value::Logical(v[1].logical());
    return Status::Ok();
  }
  for (size_t i = 0; i < n.kids.size(); ++i) {
    Status s = EvalNode(*n.kids[i], ctx, &v[i]);
    if (!s.ok()) return s;
    // Any nil operand makes the whole operation nil, before the operation runs.
    if (v[i].IsNil()) {
      *out = Value();
      return Status::Ok();
    }
  }
  auto num = [&](size_t i) { return Num(v[i]); };
  auto txt = [&](size_t i) -> const std::string& { return Txt(v[i]); };
  // Decimal counts give each numeric result its number of decimals.
  auto decs = [&](size_t i) { return v[i].IsNumber() ? v[i].decimals() : 0; };
  switch (n.op) {
    case Op::Concat: *out = Value::Text(txt(0) + txt(1)); break;
    case Op::ConcatTrim: {
      std::string a = TrimRightText(txt(0));
      *out = Value::Text(a + txt(1) + std::string(txt(0).size() - a.size(), ' '));
      break;
    }
    case Op::Add:
      // A day count added to a date is rounded to whole days, from either side.
      if (v[0].IsDate()) *out = Value::FromDate(Date{v[0].date().jdn + int32_t(std::lround(num(1)))});
      else if (v[1].IsDate()) *out = Value::FromDate(Date{v[1].date().jdn + int32_t(std::lround(num(0)))});
      else *out = Value::Number(num(0) + num(1), std::max(decs(0), decs(1)));
      break;
    case Op::Sub:
      // Date minus date is a number of days; date minus a number is a date.
      if (v[0].IsDate() && v[1].IsDate()) *out = Value::Number(v[0].date().jdn - v[1].date().jdn);
      else if (v[0].IsDate()) *out = Value::FromDate(Date{v[0].date().jdn - int32_t(std::lround(num(1)))});
      else *out = Value::Number(num(0) - num(1), std::max(decs(0), decs(1)));
      break;
    // Decimals add up: 1.5 * 2.25 carries 3 decimals.
    case Op::Mul: *out = Value::Number(num(0) * num(1), decs(0) + decs(1)); break;
    case Op::Div:
      if (num(1) == 0) return Status::Error(kErrExpression, "division by zero");
      *out = Value::Number(num(0) / num(1), std::max(2, decs(0)));
      break;
    case Op::Mod: {
      if (num(1) == 0) return Status::Error(kErrExpression, "division by zero");
      double r = std::fmod(num(0), num(1));
      // The remainder takes the divisor's sign: -7 % 3 gives fmod -1, adjusted to 2.
      if (r != 0 && ((r < 0) != (num(1) < 0))) r += num(1);
      *out = Value::Number(r, std::max(decs(0), decs(1)));
      break;
    }
    case Op::Pow: *out = Value::Number(std::pow(num(0), num(1)), 2); break;
    case Op::Neg: *out = Value::Number(-num(0), decs(0)); break;
    case Op::Eq: *out = Value::Logical(Equal(v[0], v[1])); break;
    case Op::ExactEq:
      *out = Value::Logical(v[0].IsText() ? txt(0) == txt(1) : CompareValues(v[0], v[1]) == 0);
      break;
    // Built on Equal, so "ABC" <> "AB" is false.
    case Op::Ne: *out = Value::Logical(!Equal(v[0], v[1])); break;
    case Op::Lt: *out = Value::Logical(CompareValues(v[0], v[1]) < 0); break;
    case Op::Le: *out = Value::Logical(CompareValues(v[0], v[1]) <= 0); break;
    case Op::Gt: *out = Value::Logical(CompareValues(v[0], v[1]) > 0); break;
    case Op::Ge: *out = Value::Logical(CompareValues(v[0], v[1]) >= 0); break;
    // True when the left text occurs anywhere in the right.
    case Op::Contains: *out = Value::Logical(txt(1).find(txt(0)) != std::string::npos); break;
    case Op::Not: *out = Value::Logical(!v[0].logical()); break;
    case Op::Upper: {
      *out = Value::Text(XbaseUpper(txt(0)));
      break;
    }
    case Op::Lower: {
      *out = Value::Text(XbaseLower(txt(0)));
      break;
    }
    case Op::Substr: {
      const std::string& s = txt(0);
      long start = std::lround(num(1));
      // A start below 1 counts from 1.
      if (start < 1) start = 1;
      long len = n.kids.size() > 2 ? std::lround(num(2)) : long(s.size());
      // A start past the end or a length of 0 or less gives empty text; a length beyond the end
      // stops at it, so SUBSTR("HELLO",4,10) gives "LO".
      if (size_t(start) > s.size() || len <= 0) {
        *out = Value::Text("");
      } else {
        *out = Value::Text(s.substr(size_t(start - 1), size_t(len)));
      }
      break;
    }
    case Op::Left: {
      // A count past the length returns the whole text.
      long k = std::lround(num(1));
      *out = Value::Text(k <= 0 ? "" : txt(0).substr(0, size_t(k)));
      break;
    }
    case Op::Right: {
      long k = std::lround(num(1));
      const std::string& s = txt(0);
      *out = Value::Text(k <= 0 ? "" : size_t(k) >= s.size() ? s : s.substr(s.size() - size_t(k)));
      break;
    }
    case Op::Trim: *out = Value::Text(TrimRightText(txt(0))); break;
    case Op::LTrim: *out = Value::Text(TrimLeftText(txt(0))); break;
    case Op::AllTrim: *out = Value::Text(std::string(Trim(txt(0)))); break;
    case Op::PadL:
    case Op::PadR:
    case Op::PadC: {
      std::string s;
      // Numbers are formatted 20 wide and left-trimmed, dates through DTOC, logicals as .T. or .F.
      if (v[0].IsText()) s = txt(0);
      else if (v[0].IsNumber()) s = TrimLeftText(Str(num(0), 20, decs(0)));
      else if (v[0].IsDate()) s = DTOC(v[0].date());
      else s = v[0].logical() ? ".T." : ".F.";
      // The fill is the first byte of the third argument, or a blank when it is absent or empty.
      char c = n.kids.size() > 2 && !txt(2).empty() ? txt(2)[0] : ' ';
      long k = std::lround(num(1));
      *out = Value::Text(Pad(s, int(std::clamp(k, 0L, 255L)), c, n.op == Op::PadL ? 0 : n.op == Op::PadR ? 1 : 2));
      break;
    }
    case Op::StrF: {
      int len = n.kids.size() > 1 ? int(std::lround(num(1))) : 10;
      int dec = n.kids.size() > 2 ? int(std::lround(num(2))) : 0;
      *out = Value::Text(Str(num(0), len, dec));
      break;
    }
    case Op::ValF: {
      int d = 0;
      // The decimals come from the text itself.
      double x = TextToNumber(txt(0), &d);
      *out = Value::Number(x, d);
      break;
    }
    case Op::DtosF: *out = Value::Text(DTOS(v[0].date())); break;
    case Op::DtocF: *out = Value::Text(DTOC(v[0].date())); break;
    case Op::CtodF: *out = Value::FromDate(CTOD(txt(0))); break;
    case Op::Year:
    case Op::Month:
    case Op::Day: {
      // YEAR, MONTH and DAY of an empty date are 0.
      if (v[0].date().empty()) {
        *out = Value::Number(0);
        break;
      }
      Ymd d = YmdFromDate(v[0].date());
      *out = Value::Number(n.op == Op::Year ? d.year : n.op == Op::Month ? d.month : d.day);
      break;
    }
    case Op::Empty: {
      bool e = false;
      // Text counts as empty when it holds only blanks, tabs, carriage returns or line feeds.
      if (v[0].IsText()) e = v[0].text().find_first_not_of(" \t\r\n") == std::string::npos;
      else if (v[0].IsNumber()) e = v[0].number() == 0;
      else if (v[0].IsDate()) e = v[0].date().empty();
      else if (v[0].IsLogical()) e = !v[0].logical();
      *out = Value::Logical(e);
      break;
    }
    case Op::Len: *out = Value::Number(double(txt(0).size())); break;
    // The count is clamped to 0..65535.
    case Op::Space: *out = Value::Text(std::string(size_t(std::clamp(std::lround(num(0)), 0L, 65535L)), ' ')); break;
    case Op::Replicate: {
      long k = std::clamp(std::lround(num(1)), 0L, 65535L);
      std::string s;
      // Stops once 65535 bytes are reached, so the result may pass that by less than one copy.
      for (long i = 0; i < k && s.size() < 65535; ++i) s += txt(0);
      *out = Value::Text(s);
      break;
    }
    // Truncates toward zero: -2.7 gives -2.
    case Op::Int: *out = Value::Number(std::trunc(num(0))); break;
    case Op::Abs: *out = Value::Number(std::fabs(num(0)), decs(0)); break;
    case Op::Max:
    case Op::Min: {
      int c = CompareValues(v[0], v[1]);
      *out = (n.op == Op::Max) == (c >= 0) ? v[0] : v[1];
      break;
    }
    case Op::Round: {
      int d = int(std::lround(num(1)));
      // Negative places round to tens and beyond: ROUND(1234.5,-2) scales by 0.01, rounds 12.345
      // to 12 and gives 1200 with 0 decimals.
      double f = std::pow(10.0, d);
      *out = Value::Number(std::round(num(0) * f) / f, std::max(0, d));
      break;
    }
    // The value is floored to a whole day number.
    case Op::Ttod: *out = Value::FromDate(Date{int32_t(std::floor(num(0)))}); break;
    default: return Status::Error(kErrExpression, "internal: unknown operation");
  }
  return Status::Ok();
}

// ---- lexer and parser ----

enum class Tok { End, Ident, Number, String, Date, Logical, Op, LParen, RParen, Comma, Arrow };

struct Token {
  Tok kind = Tok::End;
  std::string text;  // identifier (upper case), operator, string contents
  double num = 0;
  int decimals = 0;
  Date date;
  bool logical = false;
  size_t pos = 0;  // 0-based
};

// Identifiers are ASCII letters, digits and underscores only.
bool IsIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }

// Only ASCII letters change; other bytes pass unchanged.
std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return s;
}

// Recursive descent over a token list built in full first. Precedence climbs OR, AND, NOT,
// comparison, sum, product, power, unary, primary, and each level checks operand types as it
// builds its node.
class Parser {
 public:
  Parser(std::string_view text, const FieldCatalog& cat) : s_(text), cat_(cat) {}

  Status Parse(std::unique_ptr<Node>* out) {
    Status st = Lex();
    if (!st.ok()) return st;
    st = ParseOr(out);
    if (!st.ok()) return st;
    // Tokens left over after a complete expression are an error.
    if (Peek().kind != Tok::End) return Err(Peek().pos, "unexpected '" + Show(Peek()) + "'");
    return Status::Ok();
  }

 private:
  Status Err(size_t pos, const std::string& what) {
    // Positions are reported counting from 1.
    return Status::Error(kErrExpression, "position " + std::to_string(pos + 1) + ": " + what);
  }
  static std::string Show(const Token& t) {
    switch (t.kind) {
      case Tok::End: return "end of expression";
      case Tok::LParen: return "(";
      case Tok::RParen: return ")";
      case Tok::Comma: return ",";
      case Tok::Arrow: return "->";
      default: return t.text;
    }
  }

  Status Lex() {
    size_t i = 0;
    while (true) {
      while (i < s_.size() && (s_[i] == ' ' || s_[i] == '\t' || s_[i] == '\r' || s_[i] == '\n')) ++i;
      Token t;
      t.pos = i;
      if (i >= s_.size()) {
        t.kind = Tok::End;
        // The list always ends with an End token, which stops every parsing loop.
        toks_.push_back(t);
        return Status::Ok();
      }
      char c = s_[i];
      if (IsIdentStart(c)) {
        size_t j = i;
        while (j < s_.size() && IsIdentChar(s_[j])) ++j;
        t.kind = Tok::Ident;
        t.text = UpperAscii(std::string(s_.substr(i, j - i)));
        i = j;
        toks_.push_back(t);
        // An alias: NAME-> or NAME. followed by a name (not .AND. .OR. .NOT.).
        if (i + 1 < s_.size() && s_[i] == '-' && s_[i + 1] == '>') {
          Token a;
          a.kind = Tok::Arrow;
          a.pos = i;
          toks_.push_back(a);
          i += 2;
        } else if (i + 1 < s_.size() && s_[i] == '.' && IsIdentStart(s_[i + 1])) {
          size_t j2 = i + 1;
          while (j2 < s_.size() && IsIdentChar(s_[j2])) ++j2;
          std::string w = UpperAscii(std::string(s_.substr(i + 1, j2 - i - 1)));
          // NAME.WORD is an alias unless WORD is AND, OR or NOT closed by a dot: "A.AND.B" keeps
          // the operator, "CUST.NAME" becomes CUST -> NAME.
          bool op = j2 < s_.size() && s_[j2] == '.' && (w == "AND" || w == "OR" || w == "NOT");
          if (!op) {
            Token a;
            a.kind = Tok::Arrow;
            a.pos = i;
            toks_.push_back(a);
            i += 1;
          }
        }
        continue;
      }
      // A number may begin with its decimal point, as in ".5".
      if (isdigit(uint8_t(c)) || (c == '.' && i + 1 < s_.size() && isdigit(uint8_t(s_[i + 1])))) {
        size_t j = i;
        while (j < s_.size() && isdigit(uint8_t(s_[j]))) ++j;
        int dec = 0;
        // A dot followed by an identifier is left alone, so "1.AND.X" lexes as 1 then .AND.;
        // "12.50" gives 12.5 with 2 decimals.
        if (j < s_.size() && s_[j] == '.' && !(j + 1 < s_.size() && IsIdentStart(s_[j + 1]))) {
          ++j;
          while (j < s_.size() && isdigit(uint8_t(s_[j]))) {
            ++j;
            ++dec;
          }
        }
        t.kind = Tok::Number;
        t.text = std::string(s_.substr(i, j - i));
        t.num = strtod(t.text.c_str(), nullptr);
        t.decimals = dec;
        i = j;
        toks_.push_back(t);
        continue;
      }
      if (c == '"' || c == '\'' || c == '[') {
        char close = c == '[' ? ']' : c;
        // The first closing delimiter ends the text; there are no escapes.
        size_t j = s_.find(close, i + 1);
        if (j == std::string_view::npos) return Err(i, "text literal without its closing " + std::string(1, close));
        t.kind = Tok::String;
        t.text = std::string(s_.substr(i + 1, j - i - 1));
        i = j + 1;
        toks_.push_back(t);
        continue;
      }
      if (c == '{') {
        size_t j = s_.find('}', i + 1);
        if (j == std::string_view::npos) return Err(i, "date literal without its closing }");
        std::string body(s_.substr(i + 1, j - i - 1));
        t.kind = Tok::Date;
        std::string b = body;
        // Blanks are removed first, so "{ }" is the empty date.
        b.erase(std::remove(b.begin(), b.end(), ' '), b.end());
        if (b.empty() || b == "^" || b == "//" || b == "--") {
          t.date = Date{};
        } else if (b[0] == '^') {
          int y = 0, m = 0, d = 0;
          // The caret form is year, month and day separated by '-', '/' or '.', and must name a
          // valid date.
          if (sscanf(b.c_str() + 1, "%d%*[-/.]%d%*[-/.]%d", &y, &m, &d) != 3 || !IsValidYmd(y, m, d)) return Err(i, "bad date literal {" + body + "}");
          t.date = DateFromYmd(y, m, d);
        } else {
          // Other forms go through CTOD; a result that is empty is rejected.
          t.date = CTOD(b);
          if (t.date.empty()) return Err(i, "bad date literal {" + body + "}");
        }
        t.text = "{" + body + "}";
        i = j + 1;
        toks_.push_back(t);
        continue;
      }
      if (c == '.') {
        // .T. .F. .Y. .N. .AND. .OR. .NOT.
        size_t j = i + 1;
        while (j < s_.size() && IsIdentChar(s_[j])) ++j;
        // A dot must start a word closed by another dot.
        if (j < s_.size() && s_[j] == '.' && j > i + 1) {
          std::string w = UpperAscii(std::string(s_.substr(i + 1, j - i - 1)));
          if (w == "T" || w == "F" || w == "Y" || w == "N") {
            t.kind = Tok::Logical;
            t.logical = w == "T" || w == "Y";
            t.text = "." + w + ".";
          } else if (w == "AND" || w == "OR" || w == "NOT") {
            t.kind = Tok::Op;
            t.text = w;
          } else {
            return Err(i, "unknown operator ." + w + ".");
          }
          i = j + 1;
          toks_.push_back(t);
          continue;
        }
        return Err(i, "unexpected '.'");
      }
      if (c == '(') { t.kind = Tok::LParen; ++i; toks_.push_back(t); continue; }
      if (c == ')') { t.kind = Tok::RParen; ++i; toks_.push_back(t); continue; }
      if (c == ',') { t.kind = Tok::Comma; ++i; toks_.push_back(t); continue; }
      // Two-character operators come first, so "<=" is not read as "<" then "=".
      static const char* ops[] = {"**", "==", "<>", "!=", "<=", ">=", "+", "-", "*", "/", "%", "^", "=", "#", "<", ">", "$", "!"};
      bool matched = false;
      for (const char* o : ops) {
        size_t l = strlen(o);
        if (s_.substr(i, l) == o) {
          t.kind = Tok::Op;
          t.text = o;
          // Aliases are normalised: "!" to NOT, "**" to "^", "!=" and "#" to "<>".
          if (t.text == "!") t.text = "NOT";
          if (t.text == "**") t.text = "^";
          if (t.text == "!=" || t.text == "#") t.text = "<>";
          i += l;
          matched = true;
          break;
        }
      }
      if (!matched) return Err(i, "unexpected character '" + std::string(1, c) + "'");
      toks_.push_back(t);
    }
  }

  const Token& Peek() const { return toks_[k_]; }
  // Returns a copy and moves to the next token.
  Token Take() { return toks_[k_++]; }
  bool IsOp(const char* o) const { return Peek().kind == Tok::Op && Peek().text == o; }

  static std::unique_ptr<Node> Make(Op op, char type, int width, std::vector<std::unique_ptr<Node>> kids) {
    auto n = std::make_unique<Node>();
    n->op = op;
    n->type = type;
    n->width = width;
    // A node is nullable when any operand is.
    for (auto& k : kids) n->nullable = n->nullable || k->nullable;
    n->kids = std::move(kids);
    return n;
  }
  // Null operands are left out, giving one to three children.
  static std::vector<std::unique_ptr<Node>> Kids(std::unique_ptr<Node> a, std::unique_ptr<Node> b = nullptr, std::unique_ptr<Node> c = nullptr) {
    std::vector<std::unique_ptr<Node>> v;
    v.push_back(std::move(a));
    if (b) v.push_back(std::move(b));
    if (c) v.push_back(std::move(c));
    return v;
  }
  // All number-class letters, and any other, are named "number".
  static const char* TypeName(char t) {
    switch (t) {
      case 'C': return "text";
      case 'D': return "date";
      case 'L': return "logical";
      case 'T': return "datetime";
      default: return "number";
    }
  }

  Status ParseOr(std::unique_ptr<Node>* out) { return ParseLogical("OR", Op::Or, &Parser::ParseAnd, out); }
  Status ParseAnd(std::unique_ptr<Node>* out) { return ParseLogical("AND", Op::And, &Parser::ParseNot, out); }
  // operand { .op. operand }, left to right, logical operands only.
  Status ParseLogical(const char* name, Op op, Status (Parser::*operand)(std::unique_ptr<Node>*), std::unique_ptr<Node>* out) {
    Status s = (this->*operand)(out);
    // Left-associative; an operand error ends the loop and is returned.
    while (s.ok() && IsOp(name)) {
      size_t pos = Take().pos;
      std::unique_ptr<Node> r;
      s = (this->*operand)(&r);
      if (!s.ok()) return s;
      // Types are checked once both sides exist; the error points at the operator.
      if ((*out)->type != 'L' || r->type != 'L') return Err(pos, std::string(".") + name + ". needs logical operands");
      *out = Make(op, 'L', 1, Kids(std::move(*out), std::move(r)));
    }
    return s;
  }
  Status ParseNot(std::unique_ptr<Node>* out) {
    if (IsOp("NOT")) {
      size_t pos = Take().pos;
      std::unique_ptr<Node> a;
      // Recursion allows .NOT. .NOT. X; since NOT sits above comparisons, .NOT. A = B means .NOT.
      // (A = B).
      Status s = ParseNot(&a);
      if (!s.ok()) return s;
      if (a->type != 'L') return Err(pos, ".NOT. needs a logical operand");
      *out = Make(Op::Not, 'L', 1, Kids(std::move(a)));
      return Status::Ok();
    }
    return ParseCompare(out);
  }
  static char Class(char t) { return IsNum(t) ? 'N' : t; }
  Status ParseCompare(std::unique_ptr<Node>* out) {
    Status s = ParseSum(out);
    if (!s.ok()) return s;
    // Comparisons chain left to right: A = B = C compares the logical A = B with C, which must
    // then be logical.
    while (Peek().kind == Tok::Op) {
      const std::string& o = Peek().text;
      Op op;
      if (o == "=") op = Op::Eq;
      else if (o == "==") op = Op::ExactEq;
      else if (o == "<>") op = Op::Ne;
      else if (o == "<") op = Op::Lt;
      else if (o == "<=") op = Op::Le;
      else if (o == ">") op = Op::Gt;
      else if (o == ">=") op = Op::Ge;
      else if (o == "$") op = Op::Contains;
      else break;
      Token t = Take();
      std::unique_ptr<Node> r;
      s = ParseSum(&r);
      if (!s.ok()) return s;
      // Both sides must share a class, whatever the comparison.
      char a = Class((*out)->type), b = Class(r->type);
      if (a != b) return Err(t.pos, std::string("cannot compare ") + TypeName(a) + " with " + TypeName(b));
      if (op == Op::Contains && a != 'C') return Err(t.pos, "$ needs text operands");
      *out = Make(op, 'L', 1, Kids(std::move(*out), std::move(r)));
    }
    return Status::Ok();
  }
  Status ParseSum(std::unique_ptr<Node>* out) {
    Status s = ParseProduct(out);
    while (s.ok() && (IsOp("+") || IsOp("-"))) {
      Token t = Take();
      std::unique_ptr<Node> r;
      s = ParseProduct(&r);
      if (!s.ok()) return s;
      char a = Class((*out)->type), b = Class(r->type);
      bool plus = t.text == "+";
      if (a == 'C' && b == 'C') {
        // A concatenation's width is the sum of both widths.
        int w = (*out)->width + r->width;
        *out = Make(plus ? Op::Concat : Op::ConcatTrim, 'C', w, Kids(std::move(*out), std::move(r)));
      } else if (a == 'N' && b == 'N') {
        *out = Make(plus ? Op::Add : Op::Sub, 'N', 8, Kids(std::move(*out), std::move(r)));
      } else if (a == 'D' && b == 'N') {
        *out = Make(plus ? Op::Add : Op::Sub, 'D', 8, Kids(std::move(*out), std::move(r)));
      } else if (plus && a == 'N' && b == 'D') {
        *out = Make(Op::Add, 'D', 8, Kids(std::move(*out), std::move(r)));
      } else if (!plus && a == 'D' && b == 'D') {
        *out = Make(Op::Sub, 'N', 8, Kids(std::move(*out), std::move(r)));
      } else {
        return Err(t.pos, "operator " + t.text + " cannot join " + TypeName(a) + " and " + TypeName(b));
      }
    }
    return s;
  }
  Status ParseProduct(std::unique_ptr<Node>* out) {
    Status s = ParsePower(out);
    while (s.ok() && (IsOp("*") || IsOp("/") || IsOp("%"))) {
      Token t = Take();
      std::unique_ptr<Node> r;
      s = ParsePower(&r);
      if (!s.ok()) return s;
      // Both operands of *, / and % must be numbers.
      if (Class((*out)->type) != 'N' || Class(r->type) != 'N') return Err(t.pos, "operator " + t.text + " needs numbers");
      Op op = t.text == "*" ? Op::Mul : t.text == "/" ? Op::Div : Op::Mod;
      *out = Make(op, 'N', 8, Kids(std::move(*out), std::move(r)));
    }
    return s;
  }
  Status ParsePower(std::unique_ptr<Node>* out) {
    Status s = ParseUnary(out);
    // The left operand comes from ParseUnary, so -2^2 is (-2)^2, giving 4.
    if (s.ok() && IsOp("^")) {
      Token t = Take();
      std::unique_ptr<Node> r;
      // Recursing here makes ^ right-associative: 2^3^2 is 2^9.
      s = ParsePower(&r);
      if (!s.ok()) return s;
      if (Class((*out)->type) != 'N' || Class(r->type) != 'N') return Err(t.pos, "operator ^ needs numbers");
      *out = Make(Op::Pow, 'N', 8, Kids(std::move(*out), std::move(r)));
    }
    return s;
  }
  Status ParseUnary(std::unique_ptr<Node>* out) {
    if (IsOp("-") || IsOp("+")) {
      Token t = Take();
      std::unique_ptr<Node> a;
      Status s = ParseUnary(&a);
      if (!s.ok()) return s;
      if (Class(a->type) != 'N') return Err(t.pos, "sign before a value that is not a number");
      *out = t.text == "-" ? Make(Op::Neg, 'N', 8, Kids(std::move(a))) : std::move(a);
      if ((*out)->type != 'N') (*out)->type = 'N';
      return Status::Ok();
    }
    return ParsePrimary(out);
  }

  static std::unique_ptr<Node> Literal(Value v, char type, int width) {
    auto n = std::make_unique<Node>();
    n->op = Op::Lit;
    n->lit = std::move(v);
    n->type = type;
    n->width = width;
    return n;
  }

  Status ParsePrimary(std::unique_ptr<Node>* out) {
    Token t = Take();
    switch (t.kind) {
      case Tok::Number: *out = Literal(Value::Number(t.num, t.decimals), 'N', 8); return Status::Ok();
      // A text literal's width is its byte length.
      case Tok::String: *out = Literal(Value::Text(t.text), 'C', int(t.text.size())); return Status::Ok();
      case Tok::Date: *out = Literal(Value::FromDate(t.date), 'D', 8); return Status::Ok();
      case Tok::Logical: *out = Literal(Value::Logical(t.logical), 'L', 1); return Status::Ok();
      case Tok::LParen: {
        Status s = ParseOr(out);
        if (!s.ok()) return s;
        if (Peek().kind != Tok::RParen) return Err(Peek().pos, "')' expected, found '" + Show(Peek()) + "'");
        Take();
        return Status::Ok();
      }
      case Tok::Ident: break;
      default: return Err(t.pos, "a value expected, found '" + Show(t) + "'");
    }
    // An identifier followed by "(" is a function call.
    if (Peek().kind == Tok::LParen) return ParseCall(t, out);
    std::string name = t.text;
    size_t pos = t.pos;
    if (Peek().kind == Tok::Arrow) {
      Take();
      if (Peek().kind != Tok::Ident) return Err(Peek().pos, "field name expected after the alias " + t.text);
      Token f = Take();
      // The alias itself is dropped; only the field name is looked up.
      name = f.text;
      pos = f.pos;
    }
    int idx = cat_.FieldIndex(name);
    if (idx < 0) return Err(pos, "unknown field '" + name + "'");
    const FieldInfo& fi = cat_.Field(idx);
    auto n = std::make_unique<Node>();
    n->op = Op::Field;
    n->field = idx;
    n->stored = fi.type;
    n->nullable = fi.nullable;
    switch (fi.type) {
      // Memo fields read as text with width 10.
      case 'C': case 'M': case 'V': n->type = 'C'; n->width = fi.type == 'C' || fi.type == 'V' ? fi.width : 10; break;
      // B fields become plain numbers of width 8.
      case 'N': case 'F': case 'B': n->type = 'N'; n->width = 8; break;
      case 'I': n->type = 'I'; n->width = 4; break;
      case 'Y': n->type = 'Y'; n->width = 8; break;
      case 'T': n->type = 'T'; n->width = 8; break;
      case 'D': n->type = 'D'; n->width = 8; break;
      case 'L': n->type = 'L'; n->width = 1; break;
      default: return Err(pos, "field '" + name + "' of type " + std::string(1, fi.type) + " cannot be used in an expression");
    }
    *out = std::move(n);
    return Status::Ok();
  }

  struct Fn {
    const char* name;
    Op op;
    int min_args, max_args;
  };

  static const Fn* FindFn(const std::string& name) {
    static const Fn fns[] = {
        {"UPPER", Op::Upper, 1, 1},     {"LOWER", Op::Lower, 1, 1},     {"SUBSTR", Op::Substr, 2, 3},   {"LEFT", Op::Left, 2, 2},
        {"RIGHT", Op::Right, 2, 2},     {"TRIM", Op::Trim, 1, 1},       {"RTRIM", Op::Trim, 1, 1},      {"ALLTRIM", Op::AllTrim, 1, 1},
        {"LTRIM", Op::LTrim, 1, 1},     {"PADL", Op::PadL, 2, 3},       {"PADR", Op::PadR, 2, 3},       {"PADC", Op::PadC, 2, 3},
        {"STR", Op::StrF, 1, 3},        {"VAL", Op::ValF, 1, 1},        {"DTOS", Op::DtosF, 1, 1},      {"DTOC", Op::DtocF, 1, 1},
        {"CTOD", Op::CtodF, 1, 1},      {"YEAR", Op::Year, 1, 1},       {"MONTH", Op::Month, 1, 1},     {"DAY", Op::Day, 1, 1},
        {"IIF", Op::Iif, 3, 3},         {"DELETED", Op::Deleted, 0, 0}, {"RECNO", Op::Recno, 0, 0},     {"EMPTY", Op::Empty, 1, 1},
        {"LEN", Op::Len, 1, 1},         {"SPACE", Op::Space, 1, 1},     {"REPLICATE", Op::Replicate, 2, 2}, {"INT", Op::Int, 1, 1},
        {"ABS", Op::Abs, 1, 1},         {"MAX", Op::Max, 2, 2},         {"MIN", Op::Min, 2, 2},         {"ROUND", Op::Round, 2, 2},
        {"TTOD", Op::Ttod, 1, 1},
    };
    // An exact name wins over any prefix.
    for (const Fn& f : fns)
      if (name == f.name) return &f;
    // Names of four or more letters also match a longer function name they begin, e.g. SUBS for
    // SUBSTR or REPL for REPLICATE; prefixes matching different operations are rejected.
    if (name.size() >= 4) {
      const Fn* hit = nullptr;
      for (const Fn& f : fns) {
        if (strncmp(f.name, name.c_str(), name.size()) == 0 && strlen(f.name) > name.size()) {
          if (hit && hit->op != f.op) return nullptr;
          hit = &f;
        }
      }
      return hit;
    }
    return nullptr;
  }

  // Accepts a literal or a negated literal; used only to size results at compile time.
  static bool ConstNumber(const Node& n, double* v) {
    if (n.op == Op::Lit && n.lit.IsNumber()) {
      *v = n.lit.number();
      return true;
    }
    if (n.op == Op::Neg && n.kids[0]->op == Op::Lit && n.kids[0]->lit.IsNumber()) {
      *v = -n.kids[0]->lit.number();
      return true;
    }
    return false;
  }

  Status ParseCall(const Token& name, std::unique_ptr<Node>* out) {
    Take();  // (
    const Fn* fn = FindFn(name.text);
    if (!fn) return Err(name.pos, "unknown function '" + name.text + "'");
    std::vector<std::unique_ptr<Node>> args;
    std::vector<size_t> pos;
    if (Peek().kind != Tok::RParen) {
      while (true) {
        // Each argument's start is kept for error messages.
        pos.push_back(Peek().pos);
        std::unique_ptr<Node> a;
        Status s = ParseOr(&a);
        if (!s.ok()) return s;
        args.push_back(std::move(a));
        if (Peek().kind == Tok::Comma) {
          Take();
          continue;
        }
        break;
      }
    }
    if (Peek().kind != Tok::RParen) return Err(Peek().pos, "')' or ',' expected, found '" + Show(Peek()) + "'");
    Take();
    int argc = int(args.size());
    std::string fname = fn->name;
    if (argc < fn->min_args || argc > fn->max_args) {
      std::string want = fn->min_args == fn->max_args ? std::to_string(fn->min_args) : std::to_string(fn->min_args) + " to " + std::to_string(fn->max_args);
      return Err(name.pos, fname + "() takes " + want + " argument" + (fn->max_args == 1 ? "" : "s") + ", not " + std::to_string(argc));
    }
    auto need = [&](int i, char cls) -> Status {
      if (Class(args[size_t(i)]->type) != cls)
        return Err(pos[size_t(i)], "argument " + std::to_string(i + 1) + " of " + fname + "() must be " + (cls == 'C' ? "text" : cls == 'N' ? "a number" : cls == 'D' ? "a date" : "logical"));
      return Status::Ok();
    };
    // Uses the default when the argument is absent or not constant.
    auto cnum = [&](int i, double dflt) {
      double v;
      return i < argc && ConstNumber(*args[size_t(i)], &v) ? v : dflt;
    };
    char type = 'C';
    int width = 0;
    Status s;
    switch (fn->op) {
      case Op::Upper: case Op::Lower: case Op::Trim: case Op::LTrim: case Op::AllTrim:
        if (!(s = need(0, 'C')).ok()) return s;
        width = args[0]->width;
        break;
      case Op::Substr: {
        if (!(s = need(0, 'C')).ok() || !(s = need(1, 'N')).ok() || (argc > 2 && !(s = need(2, 'N')).ok())) return s;
        int start = int(cnum(1, 1));
        // Field width 10 with SUBSTR(x,3,5) leaves 8 bytes from position 3, so the width is
        // min(8,5) = 5; without a length it is 8.
        int avail = std::max(0, args[0]->width - std::max(1, start) + 1);
        width = argc > 2 ? std::min(avail, std::max(0, int(cnum(2, avail)))) : avail;
        break;
      }
      case Op::Left: case Op::Right:
        if (!(s = need(0, 'C')).ok() || !(s = need(1, 'N')).ok()) return s;
        // A constant count caps the width; otherwise the full input width is kept.
        width = std::min(args[0]->width, std::max(0, int(cnum(1, args[0]->width))));
        break;
      case Op::PadL: case Op::PadR: case Op::PadC:
        if (!(s = need(1, 'N')).ok() || (argc > 2 && !(s = need(2, 'C')).ok())) return s;
        // Argument 1 may be of any type except datetime; a non-constant length gives width 0.
        if (args[0]->type == 'T') return Err(pos[0], "argument 1 of " + fname + "() cannot be a datetime");
        width = std::max(0, int(cnum(1, 0)));
        break;
      case Op::StrF:
        if (!(s = need(0, 'N')).ok() || (argc > 1 && !(s = need(1, 'N')).ok()) || (argc > 2 && !(s = need(2, 'N')).ok())) return s;
        width = std::clamp(int(cnum(1, 10)), 0, 255);
        break;
      case Op::ValF:
        if (!(s = need(0, 'C')).ok()) return s;
        type = 'N';
        width = 8;
        break;
      case Op::DtosF: case Op::DtocF:
        if (!(s = need(0, 'D')).ok()) return s;
        // DTOC's width follows the date format at compile time.
        width = fn->op == Op::DtosF ? 8 : int(DateFormat().size());
        break;
      case Op::CtodF:
        if (!(s = need(0, 'C')).ok()) return s;
        type = 'D';
        width = 8;
        break;
      case Op::Year: case Op::Month: case Op::Day:
        if (!(s = need(0, 'D')).ok()) return s;
        type = 'N';
        width = 8;
        break;
      case Op::Iif: {
        if (!(s = need(0, 'L')).ok()) return s;
        char a = Class(args[1]->type), b = Class(args[2]->type);
        if (a != b) return Err(pos[2], std::string("IIF() branches of different types (") + TypeName(a) + ", " + TypeName(b) + ")");
        type = a;
        // Text takes the wider branch; other types take the first branch's width.
        width = a == 'C' ? std::max(args[1]->width, args[2]->width) : args[1]->width;
        break;
      }
      case Op::Deleted: type = 'L'; width = 1; break;
      case Op::Recno: type = 'N'; width = 8; break;
      // EMPTY takes an argument of any type.
      case Op::Empty: type = 'L'; width = 1; break;
      case Op::Len:
        if (!(s = need(0, 'C')).ok()) return s;
        type = 'N';
        width = 8;
        break;
      case Op::Space:
        if (!(s = need(0, 'N')).ok()) return s;
        width = std::clamp(int(cnum(0, 0)), 0, 255);
        break;
      case Op::Replicate:
        if (!(s = need(0, 'C')).ok() || !(s = need(1, 'N')).ok()) return s;
        // Width 3 repeated 4 times gives 12, capped at 255; a non-constant count gives 0.
        width = std::clamp(args[0]->width * int(cnum(1, 0)), 0, 255);
        break;
      case Op::Int: case Op::Abs:
        if (!(s = need(0, 'N')).ok()) return s;
        type = 'N';
        width = 8;
        break;
      case Op::Round:
        if (!(s = need(0, 'N')).ok() || !(s = need(1, 'N')).ok()) return s;
        type = 'N';
        width = 8;
        break;
      case Op::Max: case Op::Min: {
        char a = Class(args[0]->type), b = Class(args[1]->type);
        if (a != b) return Err(pos[1], fname + "() needs two values of one type");
        type = a;
        width = std::max(args[0]->width, args[1]->width);
        break;
      }
      case Op::Ttod:
        // TTOD needs a datetime exactly, not merely a number.
        if (args[0]->type != 'T') return Err(pos[0], "argument 1 of TTOD() must be a datetime");
        type = 'D';
        width = 8;
        break;
      default: return Err(name.pos, "internal: function without rules");
    }
    *out = Make(fn->op, type, width, std::move(args));
    return Status::Ok();
  }

  std::string_view s_;
  const FieldCatalog& cat_;
  std::vector<Token> toks_;
  // Index of the next token to take.
  size_t k_ = 0;
};

}  // namespace

Status Compile(std::string_view text, const FieldCatalog& catalog, std::unique_ptr<Expr>* result) {
  // Cleared first, so a failed compile leaves result empty.
  result->reset();
  std::unique_ptr<Node> root;
  Parser p(text, catalog);
  Status s = p.Parse(&root);
  if (!s.ok()) return s;
  *result = std::make_unique<CompiledExpr>(std::move(root), std::string(text));
  return Status::Ok();
}

}  // namespace kx::cdx
