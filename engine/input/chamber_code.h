// Chamber codes: for a tool set without batching (min_batches 0) the
// max_batches value names how many chambers each machine has, which the model
// turns into more machines and, for some codes, longer recipes.
#pragma once

#include <cstdint>
#include <optional>

#include "shared/tavrin_records.h"

namespace tavrin {

struct ChamberCode {
  int machine_factor;   // machines are multiplied by this
  bool longer_recipes;  // recipe times are multiplied by 1.25
};

// Codes 1 to 8; nothing for any other code.
std::optional<ChamberCode> chamber_code(std::int32_t code);

// The machine count a row gives after the chamber code and the limit of 20 for
// tool sets without batching (wide enough to hold any product).
std::int64_t machines_after_chamber_code(const ToolsetRow &row);

}  // namespace tavrin
