// Numbers of edit fields and lot status files (see number_text.h).
#include "number_text.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace tavrin::host {

namespace {

// Converts number text strictly: apart from blanks at the ends, the whole text must be a number.
// parse_int and parse_decimal end in std::from_chars, which ignores the process locale and takes
// no leading plus, so they remove the plus themselves and check that the conversion stopped at the
// very end. A flow factor goes through adapt_decimal_point, parse_decimal and flow_tenths in that
// order.
bool is_blank(char c) {
  return c == ' ' || c == '\t';
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<int32_t> parse_int(std::string_view text) {
  text = trim_blanks(text);
  const bool plus = !text.empty() && text.front() == '+';
  if (plus) text.remove_prefix(1);
  // from_chars takes a minus itself, so without the digit test "+-5" would read as -5.
  if (text.empty() || (plus && !is_digit(text.front()))) return std::nullopt;
  int32_t value = 0;
  const char *end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // Refuses both overflow, as in 2147483648, and left-over text, as in "12a".
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

std::string adapt_decimal_point(std::string text, char decimal_separator) {
  if (decimal_separator == ',') {
    // Only the first point changes: "1.2.3" becomes "1,2.3", which parse_decimal then refuses.
    const auto point = text.find('.');
    if (point != std::string::npos) text[point] = ',';
  }
  return text;
}

std::optional<double> parse_decimal(std::string_view text, char decimal_separator) {
  text = trim_blanks(text);
  // Checked by hand so that only this locale's separator is accepted; the
  // digits are then converted in the C form.
  std::string c_form;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) c_form += text[i++];
  // Digits on both sides of the separator count together, so "5." and ".5" pass but "." does not.
  int mantissa_digits = 0;
  while (i < text.size() && is_digit(text[i])) c_form += text[i++], ++mantissa_digits;
  if (i < text.size() && text[i] == decimal_separator) {
    c_form += '.';
    ++i;
    while (i < text.size() && is_digit(text[i])) c_form += text[i++], ++mantissa_digits;
  }
  if (mantissa_digits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    c_form += text[i++];
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) c_form += text[i++];
    int exponent_digits = 0;
    while (i < text.size() && is_digit(text[i])) c_form += text[i++], ++exponent_digits;
    if (exponent_digits == 0) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  const char *begin = c_form.data();
  // At least one digit was copied, so c_form is not empty here.
  if (*begin == '+') ++begin;
  double value = 0;
  const auto [stop, error] = std::from_chars(begin, c_form.data() + c_form.size(), value);
  if (error != std::errc() || stop != c_form.data() + c_form.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::optional<int32_t> flow_tenths(double flow_factor) {
  // The default rounding mode rounds halves to even.
  const double tenths = std::nearbyint(flow_factor * 10.0);
  // Checked while still a double, because casting a value outside int32_t is undefined. A factor
  // of 1.25 gives 12.5 and ends as 12.
  if (!std::isfinite(tenths) || tenths < std::numeric_limits<int32_t>::min() ||
      tenths > std::numeric_limits<int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<int32_t>(tenths);
}

}  // namespace tavrin::host
