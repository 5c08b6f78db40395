// Lines appended to the output files while the simulation runs: the ".out" lot
// line (with -cont_out), the ".scp" lines of scrapped lots, and the ".tra" and
// ".occ" trace lines. A file that cannot be opened is the caller's to report;
// text that does not reach an opened file is reported here, once for the run.
#pragma once

#include <cstdint>
#include <string>

#include "stats/running_stats.h"

namespace tavrin {

// The ".out" lot line of a record: nine left-justified fields of width 8.
std::string format_out_line(const FinishedLot &record);

// Creates ".out" (truncating) with its header; false when it cannot be created.
bool write_out_header();
// Appends a lot line to ".out"; false when the file cannot be opened.
bool append_out_line(const FinishedLot &record);

// Writes the ".scp" header (truncating); false when the file cannot be created.
bool write_scrap_header();
// Appends one scrapped lot; false when the file cannot be opened.
bool append_scrap_line(const FinishedLot &record, std::int32_t step);

// The text reported when an output file cannot be opened during the run.
std::string locked_file_text(const std::string &name);

// Trace lines: minute, tool set, count, tab separated.
void write_available_trace(std::int32_t minute, std::int32_t toolset, std::int32_t count);
void write_in_use_trace(std::int32_t minute, std::int32_t toolset, std::int32_t count);

}  // namespace tavrin
