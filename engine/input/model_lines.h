// Reading the small line-oriented model files (operators file, cost file): the
// whole file as lines, and the leading number of a line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "input/number_text.h"

namespace tavrin {

// All lines of a text file, each without its line end; false when the file
// cannot be opened, which is reported to the host and in the console log (the
// caller then keeps its defaults).
bool read_model_lines(const std::string &file_name, std::vector<std::string> &lines);

// The value of line `number` (counted from 1) of `lines`, 0 when the file is
// shorter.
double decimal_on_line(const std::vector<std::string> &lines, std::size_t number);
std::int32_t integer_on_line(const std::vector<std::string> &lines, std::size_t number);

}  // namespace tavrin
