#include "api/lot_commands.h"

#include <string>

#include "frame/engine_state.h"
#include "frame/reporting.h"

namespace tavrin {

namespace {

void warn(const std::string &text) {
  report_problem(text, kTitleWarning, Icon::kWarning);
}

std::string lot_text(std::int32_t lot) {
  return "Lot no. " + std::to_string(lot);
}

}  // namespace

std::int32_t find_lot(std::int32_t lot) {
  const auto found = lot_status.find(lot);
  if (found != lot_status.end()) return found->second.toolset;
  warn(lot_text(lot) + " not available!");
  return -1;
}

}  // namespace tavrin
