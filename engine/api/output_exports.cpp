// Exports of the final output, the delivered-lot walk and the snapshot reports.
#include "api/export_guard.h"
#include "stats/final_output.h"
#include "stats/snapshot_reports.h"
#include "tavrin/tavrin.h"

using tavrin::guarded;

extern "C" int tavrin_get_final_output(void) {
  return guarded([] { return tavrin::get_final_output(); });
}

// A missing index is not refused here but passed on as -1, which leaves the answer to get_output.
extern "C" int tavrin_get_output(int32_t *index) {
  return guarded([index] { return tavrin::get_output(index != nullptr ? *index : -1); });
}

extern "C" int tavrin_print_lot_stat(void) {
  return guarded([] { return tavrin::print_lot_stat(); });
}

// Unlike the index above, a missing product is refused at once, before any report work begins.
extern "C" int tavrin_print_product_stat(int32_t *product) {
  if (product == nullptr) return -1;
  return guarded([product] { return tavrin::print_product_stat(*product); });
}

extern "C" int tavrin_print_fab_stat(void) {
  return guarded([] { return tavrin::print_fab_stat(); });
}
