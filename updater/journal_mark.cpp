#include "updater/journal_mark.h"

#include <string_view>

#include "base/cp1252.h"
#include "base/number_text.h"
#include "base/phase_times.h"
#include "base/value.h"
#include "tables/workareas.h"

namespace kx::updater {
namespace {

// The rule's parts on the texts; the other part is that FACTURA or NFACTICK
// is not 0. The rule needs every part, so their order does not matter.
bool TextsQualify(std::string_view contra, std::string_view documento, std::string_view serie) {
  if (IsBlank(contra)) return false;
  if (Trim(contra).starts_with("REGULARIZACI")) return false;
  if (IsBlank(documento)) return false;
  serie = Trim(serie);
  if (serie.empty()) return false;
  return std::string_view("ABCRZ").find(serie) != std::string_view::npos;
}

// Whether a numeric field's bytes read as 0: blanks around an optional minus
// sign and decimal digits with at most one point are 0 when every digit is;
// anything else is read by the engine's own TextToNumber.
bool IsZero(std::string_view b) {
  size_t i = 0, n = b.size();
  while (i < n && b[i] == ' ') ++i;
  if (i < n && b[i] == '-') ++i;
  bool point = false, zero = true;
  for (; i < n && b[i] != ' '; ++i) {
    if (b[i] == '.' && !point) point = true;
    else if (b[i] >= '0' && b[i] <= '9') zero = zero && b[i] == '0';
    else return TextToNumber(b) == 0;
  }
  while (i < n && b[i] == ' ') ++i;
  if (i < n) return TextToNumber(b) == 0;
  return zero;
}

std::string TextOf(const Value& v) { return v.IsText() ? v.text() : std::string(); }
double NumberOf(const Value& v) { return v.IsNumber() ? v.number() : 0; }

}  // namespace

bool QualifiesForL340(const JournalFields& r) {
  return TextsQualify(r.contra, r.documento, r.serie) && !(r.factura == 0 && r.nfactick == 0);
}

JournalMarker::JournalMarker(tables::WorkAreas& engine) {
  l340_ = engine.FieldPos("L340");
  const char* names[] = {"CONTRA", "FACTURA", "NFACTICK", "DOCUMENTO", "SERIE"};
  const char types[] = {'C', 'N', 'N', 'C', 'C'};
  by_bytes_ = l340_ > 0;
  for (int i = 0; i < 5; ++i) {
    pos_[i] = engine.FieldPos(names[i]);
    if (pos_[i] == 0) {
      by_bytes_ = false;
      continue;
    }
    tables::FieldInfo f = engine.Field(pos_[i]);
    if (f.type != types[i] || f.nullable) by_bytes_ = false;
  }
}

bool JournalMarker::Qualifies(tables::WorkAreas& engine) const {
  if (!by_bytes_) {
    auto text = [&](int i) { return pos_[i] ? TextOf(engine.GetField(pos_[i])) : std::string(); };
    auto number = [&](int i) { return pos_[i] ? NumberOf(engine.GetField(pos_[i])) : 0.0; };
    return TextsQualify(text(0), text(3), text(4)) && !(number(1) == 0 && number(2) == 0);
  }
  // The record's own bytes: text fields as stored, and of the numbers only
  // whether they are 0 as the engine reads them (blanks and garbage are 0),
  // looked at when the texts qualify.
  return TextsQualify(engine.FieldBytes(pos_[0]), engine.FieldBytes(pos_[3]), engine.FieldBytes(pos_[4])) &&
         !(IsZero(engine.FieldBytes(pos_[1])) && IsZero(engine.FieldBytes(pos_[2])));
}

bool JournalMarker::Mark(tables::WorkAreas& engine) const {
  PhaseTimer phase(Phase::kMarking);
  if (l340_ == 0 || !Qualifies(engine)) return false;
  return engine.PutField(l340_, Value::Logical(true));
}

bool MarkCurrentRecord(tables::WorkAreas& engine) { return JournalMarker(engine).Mark(engine); }

}  // namespace kx::updater
