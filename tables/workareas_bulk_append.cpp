// The bulk-append bracket: the tags of the selected table are built once at
// its end instead of growing record by record.
#include "tables/workareas.h"

#include "tables/area.h"

namespace kx::tables {

bool WorkAreas::BeginBulkAppend() {
  last_error_ = 0;
  Area* a = Current();
  if (!a || a->read_only || !FlushArea(a)) return false;
  return a->Defer();
}

bool WorkAreas::EndBulkAppend() {
  last_error_ = 0;
  Area* a = Current();
  if (!a) return true;
  return FlushArea(a) && BuildDeferred(a, "APPEND");
}

bool WorkAreas::BulkAppending() const {
  Area* a = Current();
  return a && a->deferred.has_value();
}

}  // namespace kx::tables
