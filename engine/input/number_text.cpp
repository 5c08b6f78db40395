/*
 * Turns the number at the front of a text into an int or a double, with 0 for whatever cannot be
 * read. Both readers skip white space, measure the prefix that looks like a number and hand just
 * that part to from_chars, so trailing text does not matter.
 */
#include "input/number_text.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace tavrin {

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Length of the leading "[sign]digits[.digits][e[sign]digits]" of text, or 0
// when it holds no digit before the exponent.
std::size_t decimal_prefix_length(std::string_view text, bool allow_fraction) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  if (allow_fraction && i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  }
  // A lone sign or point is no number.
  if (digits == 0) return 0;
  if (allow_fraction && i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    // Looks ahead with j so that an incomplete exponent is left out: "2e+" has length 1, "2e+5"
    // length 4.
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && is_digit(text[j])) {
      while (j < text.size() && is_digit(text[j])) ++j;
      i = j;
    }
  }
  return i;
}

std::string_view trim_leading_space(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_space(text[i])) ++i;
  return text.substr(i);
}

}  // namespace

std::int32_t leading_int(std::string_view token) {
  const std::string_view text = trim_leading_space(token);
  // Without fraction and exponent, "12.7" and "12e3" both read as 12.
  const std::size_t length = decimal_prefix_length(text, false);
  if (length == 0) return 0;
  std::string_view digits = text.substr(0, length);
  // from_chars takes a minus sign but no plus sign.
  if (digits[0] == '+') digits.remove_prefix(1);
  std::int32_t value = 0;
  // A number the type cannot hold is no number at all.
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return error == std::errc() ? value : 0;
}

double leading_decimal(std::string_view token) {
  std::string_view text = trim_leading_space(token);
  const std::size_t length = decimal_prefix_length(text, true);
  if (length == 0) return 0.0;
  text = text.substr(0, length);
  if (text[0] == '+') text.remove_prefix(1);
  double value = 0.0;
  // from_chars does not depend on the host's locale, unlike strtod.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number such as 1e999 is reported as out of range and reads as 0.
  if (error != std::errc() || !std::isfinite(value)) return 0.0;
  return value;
}

}  // namespace tavrin
