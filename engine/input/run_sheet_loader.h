// Loading run sheets on demand ("<process>.proc" in the input directory).
#pragma once

#include <cstdint>
#include <istream>
#include <string>

#include "shared/tavrin_records.h"

namespace tavrin {

// Loads the run sheet of token.process unless it is loaded already (and, for a
// main run sheet, the sub run sheets its rework values ask for). Returns 0 when
// the run sheet is available, -1 when not; then the token is cleared so that
// the caller skips the lot. The number of loaded run sheets is run_sheets.size() - 1.
std::int32_t load_run_sheet(LotToken &token);

// Reads the title, step count, column header and step lines of a run sheet
// into `sheet` (its step_count and steps; no end marker). Returns an empty text
// when the run sheet is sound, otherwise the console text that says why not;
// `name` names the file in it.
std::string read_run_sheet(std::istream &in, const std::string &name, RunSheet &sheet);

// After a lot is started: raw process time, due minute and step count of its
// lot record from its loaded run sheet.
void update_lot_record_after_start(const LotToken &token, LotRecord &record);

}  // namespace tavrin
