#include "updater/journal_mark.h"

#include <string_view>

#include "base/cp1252.h"
#include "base/number_text.h"
#include "base/phase_times.h"
#include "base/value.h"
#include "tables/workareas.h"

namespace kx::updater {
namespace {

bool Qualifies(std::string_view contra, double factura, double nfactick, std::string_view documento,
               std::string_view serie) {
  if (IsBlank(contra)) return false;
  if (Trim(contra).starts_with("REGULARIZACI")) return false;
  if (factura == 0 && nfactick == 0) return false;
  if (IsBlank(documento)) return false;
  serie = Trim(serie);
  if (serie.empty()) return false;
  return std::string_view("ABCRZ").find(serie) != std::string_view::npos;
}

std::string TextOf(const Value& v) { return v.IsText() ? v.text() : std::string(); }
double NumberOf(const Value& v) { return v.IsNumber() ? v.number() : 0; }

}  // namespace

bool QualifiesForL340(const JournalFields& r) {
  return Qualifies(r.contra, r.factura, r.nfactick, r.documento, r.serie);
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
    return updater::Qualifies(text(0), number(1), number(2), text(3), text(4));
  }
  // The record's own bytes: text fields as stored, numbers read as the
  // engine reads them (TextToNumber), so blanks and garbage count as 0.
  std::string_view contra = engine.FieldBytes(pos_[0]);
  if (IsBlank(contra)) return false;
  double factura = TextToNumber(engine.FieldBytes(pos_[1]));
  double nfactick = TextToNumber(engine.FieldBytes(pos_[2]));
  return updater::Qualifies(contra, factura, nfactick, engine.FieldBytes(pos_[3]), engine.FieldBytes(pos_[4]));
}

bool JournalMarker::Mark(tables::WorkAreas& engine) const {
  PhaseTimer phase(Phase::kMarking);
  if (l340_ == 0 || !Qualifies(engine)) return false;
  return engine.PutField(l340_, Value::Logical(true));
}

bool MarkCurrentRecord(tables::WorkAreas& engine) { return JournalMarker(engine).Mark(engine); }

}  // namespace kx::updater
