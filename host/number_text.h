// Numbers as the desktop program's edit fields and the lot status files hold them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin::host {

// A whole number: blanks around it allowed, an optional sign, decimal digits,
// within the range of a signed 32-bit integer.
std::optional<int32_t> parse_int(std::string_view text);

// Under a locale whose decimal separator is a comma, a flow factor typed or
// stored with a point has its first point replaced by a comma.
std::string adapt_decimal_point(std::string text, char decimal_separator);

// A decimal number written with the given separator (no group separators), with
// an optional exponent; blanks around it allowed.
std::optional<double> parse_decimal(std::string_view text, char decimal_separator);

// The flow factor in tenths, rounded to the nearest integer with halves to even;
// nullopt when it does not fit a signed 32-bit integer.
std::optional<int32_t> flow_tenths(double flow_factor);

// Blanks removed at both ends.
std::string_view trim_blanks(std::string_view text);

}  // namespace tavrin::host
