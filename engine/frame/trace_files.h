// The two trace files of a run with -trace: machines available (".tra") and
// machines in use (".occ"). Open from initialisation until reset; the tool set
// work appends its trace lines to them.
#pragma once

#include <fstream>

namespace tavrin {

extern std::ofstream tra_stream;
extern std::ofstream occ_stream;

// Creates both files (".tra" first), emptying them, and writes their headers.
// On failure reports it, sets init_error and returns false.
bool open_trace_files();

// Closes whichever of the two is open.
void close_trace_files();

}  // namespace tavrin
