/*
 * Moves field values between the work areas' current record and ordered value lists, reads and
 * writes single fields by name or position, and saves and restores a table's position. The
 * routines that take an alias first build a SelectIn, whose destructor puts the earlier selection
 * back on every return path. ACAMPOSBLANK reads an image with ACAMPOSLEE and blanks each value
 * through UVALBLANK, and AGETFIELD combines both. ACAMPOSGRABA hands its work to StoreRecordImage,
 * and the two-element list ASETSTATUS returns is the one GETSTATUS takes.
 */
#include "framework/record_transfer.h"

namespace kx {
namespace {

// Selects `alias` for the life of the object and restores the selection.
class SelectIn {
 public:
  // The previous slot is taken before Select runs, so the destructor restores it even when the
  // alias is unknown and ok_ stays false.
  SelectIn(tables::WorkAreas& w, const std::string& alias) : w_(w), previous_(w.SelectedSlot()) {
    ok_ = w.Select(alias);
  }
  ~SelectIn() { w_.SelectSlot(previous_); }
  bool ok() const { return ok_; }

 private:
  tables::WorkAreas& w_;
  int previous_;
  bool ok_ = false;
};

// A number is truncated to an int; a value of any other type gives 0, which callers reject as out
// of range.
int FieldNumber(const Value& field, tables::WorkAreas& w) {
  if (field.IsText()) return w.FieldPos(field.text());
  if (field.IsNumber()) return static_cast<int>(field.number());
  return 0;
}

}  // namespace

ValueList ACAMPOSLEE(tables::WorkAreas& w) {
  ValueList image;
  int n = w.FieldCount();
  image.reserve(size_t(n));
  for (int i = 1; i <= n; ++i) image.push_back(w.GetField(i));
  return image;
}

bool ACAMPOSGRABA(const ValueList& image, tables::WorkAreas& w) {
  StoreRecordImage(image, w);
  return true;
}

int StoreRecordImage(const ValueList& image, tables::WorkAreas& w) {
  int refused = 0;
  for (size_t i = 0; i < image.size(); ++i)
    if (!w.PutField(int(i + 1), image[i])) ++refused;
  return refused;
}

Value UVALBLANK(const Value& v) {
  switch (v.type()) {
    // Length is kept, so a three-character text becomes three blanks.
    case Value::Type::Text: return Value::Text(std::string(v.text().size(), ' '));
    case Value::Type::Memo: return Value::Memo(std::string(v.text().size(), ' '));
    // Decimals are kept: 12.50 with two decimals becomes 0 with two decimals.
    case Value::Type::Number: return Value::Number(0, v.decimals());
    case Value::Type::Logical: return Value::Logical(false);
    case Value::Type::Date: return Value::FromDate(Date{});
    default: return Value();
  }
}

ValueList ACAMPOSBLANK(tables::WorkAreas& w) {
  ValueList image = ACAMPOSLEE(w);
  for (Value& v : image) v = UVALBLANK(v);
  return image;
}

ValueList AGETFIELD(const Value& key, int order, const std::string& alias, tables::WorkAreas& w) {
  SelectIn in(w, alias);
  if (!in.ok()) return {};
  uint32_t recno = w.RecNo();
  int old_order = w.Order();
  // The blank image is made first, so a failed order change or seek returns blanks rather than an
  // empty list.
  ValueList image = ACAMPOSBLANK(w);
  // SetOrder runs before the order > 0 test, so order 0 changes the order too but never seeks.
  if (w.SetOrder(order) && order > 0 && w.Seek(key)) image = ACAMPOSLEE(w);
  // The old order is set back before GoTo, so the saved record number lands on the same record.
  w.SetOrder(old_order);
  w.GoTo(recno);
  return image;
}

Value UGETCAMPO(const Value& field, tables::WorkAreas& w) {
  int pos = FieldNumber(field, w);
  // Position 0 (an unknown name or a non-text, non-number argument) and positions past the last
  // field give no value.
  if (pos < 1 || pos > w.FieldCount()) return Value();
  return w.GetField(pos);
}

void UPUTCAMPO(const Value& field, const Value& value, tables::WorkAreas& w) {
  int pos = FieldNumber(field, w);
  if (pos < 1 || pos > w.FieldCount()) return;
  w.PutField(pos, value);
}

ValueList ASETSTATUS(const std::string& alias, tables::WorkAreas& w) {
  SelectIn in(w, alias);
  if (!in.ok()) return {};
  // Record number first, order second, the positions GETSTATUS reads.
  return {Value::Number(w.RecNo()), Value::Number(w.Order())};
}

void GETSTATUS(const std::string& alias, const ValueList& position, tables::WorkAreas& w) {
  SelectIn in(w, alias);
  if (!in.ok() || position.size() < 2 || !position[0].IsNumber() || !position[1].IsNumber()) return;
  // The order is set before the GoTo, so the record stays current after the order change. A list
  // shorter than two or with non-number elements is ignored.
  w.SetOrder(int(position[1].number()));
  w.GoTo(uint32_t(position[0].number()));
}

}  // namespace kx
