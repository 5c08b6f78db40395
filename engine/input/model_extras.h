// The operator and cost models as the rest of the engine uses them.
#pragma once

#include <cstdint>

#include "input/toolset_setup.h"

namespace tavrin {

void create_operator_and_cost_models();  // both with their defaults
void read_operators_file();              // only called when operators are on
void read_cost_file();                   // only called when cost counting is on

// Checks and decodes the operator codes of one side of tool set t (invalid codes
// are reported and need no operator).
void setup_operator_block(OperatorBlock &block, std::int32_t t);

// Books the operator minutes of one piece of work (activity k of the block) when
// the entry requires an operator; base_time is the actual duration, transport
// time or unload time the activity is measured with. Bookings of the machine
// side also count a cost event for the lot when cost counting is on.
void book_operator_work(const OperatorBlock &block, int activity, std::int32_t base_time,
                        std::int32_t lot);

// Writes the operator demand report (".opo"); false when it could not be
// written completely.
bool write_operator_report();

}  // namespace tavrin
