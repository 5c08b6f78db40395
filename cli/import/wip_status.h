// The initial WIP as a lot status file, in the layout the engine writes its lot
// status snapshot in and the desktop program's load data window reads: a
// snapshot at minute 0 with one line per lot at the run sheet row of its step.
#pragma once

#include <string>

#include "fab_tables.h"
#include "lot_list.h"
#include "model.h"
#include "run_sheet_mapping.h"
#include "toolset_mapping.h"

namespace tavrin::fab_import {

// The flow factor of each lot makes the engine's due date (start + its raw
// process time × flow factor) meet the tables' due date.
std::string wip_status_text(const FabTables &fab, const LotPlan &lots, const ToolsetPlan &toolsets,
                            const RunSheetPlan &sheets, Notes &notes);

// A flow factor in tenths as the engine writes it ("2.5", "2").
std::string tenths_text(long tenths);

}  // namespace tavrin::fab_import
