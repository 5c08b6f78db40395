// The two trace files of a run with -trace: machines available (".tra") and
// machines in use (".occ"). Open from initialisation until reset; the tool set
// work appends its trace lines to them.
#pragma once

#include "platform/output_file.h"

namespace tavrin {

// The two files ("machines available", "machines in use").
platform::OutputFile &tra_stream();
platform::OutputFile &occ_stream();

// Creates both files (".tra" first), emptying them, and writes their headers.
// On failure reports it, sets init_error and returns false.
bool open_trace_files();

// Writes out what the two hold so far; lines that did not reach a file are
// reported once for the run and remembered.
void flush_trace_files();

// Closes whichever of the two is open, with the same check.
void close_trace_files();

}  // namespace tavrin
