// Reading the tool set file ("mach_dat.mset"): a title line, the number of tool
// sets, a column header, then one line of 28 to 37 integers per tool set.
#pragma once

#include <cstdint>
#include <istream>
#include <string>

#include "shared/tavrin_records.h"

namespace tavrin {

// Reads the tool set lines of `in` into `rows` (n rows of 37 values, 0 where a
// line ends early). `in` null means the file could not be opened; `name`
// names the file in the messages. Returns the number of tool sets, or -1 after
// a reported error that forbids initialisation.
std::int32_t read_toolset_file(std::istream *in, const std::string &name, ToolsetRows &rows);

// Reads the configured tool set file into toolset_rows.
std::int32_t read_toolset_file();

}  // namespace tavrin
