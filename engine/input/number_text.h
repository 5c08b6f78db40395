// Numbers at the start of a text, read the way the model files and the
// command line need them: leading white space, an optional sign and digits
// (for a decimal also a fraction and an exponent); the rest is ignored.
#pragma once

#include <cstdint>
#include <string_view>

namespace tavrin {

// No digits, or a value too large to hold, read as 0.
std::int32_t leading_int(std::string_view text);
// No number, or one too large to hold, reads as 0. Independent of the locale.
double leading_decimal(std::string_view text);

}  // namespace tavrin
