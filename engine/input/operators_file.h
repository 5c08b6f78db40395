// The operators file ("operators.in"): the working-time parameters of one
// operator, read into the operator model when operators are counted (-op).
#pragma once

namespace tavrin {

// Reads the configured operators file; a value that is missing, 0 or negative
// leaves its default.
void read_operators_file();

}  // namespace tavrin
