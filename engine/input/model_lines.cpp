#include "input/model_lines.h"

#include <cctype>
#include <charconv>
#include <fstream>
#include <system_error>

#include "frame/reporting.h"

namespace tavrin {

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Position after the leading blanks and the optional sign; `negative` tells the sign.
std::size_t skip_blanks_and_sign(std::string_view text, bool &negative) {
  std::size_t pos = 0;
  while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
  negative = pos < text.size() && text[pos] == '-';
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) ++pos;
  return pos;
}

std::size_t skip_digits(std::string_view text, std::size_t pos) {
  while (pos < text.size() && is_digit(text[pos])) ++pos;
  return pos;
}

}  // namespace

bool read_model_lines(const std::string &file_name, std::vector<std::string> &lines) {
  std::ifstream in(file_name);
  if (!in) return false;
  lines.clear();
  for (std::string line; std::getline(in, line);) lines.push_back(std::move(line));
  return true;
}

double leading_decimal(std::string_view text) {
  bool negative = false;
  const std::size_t start = skip_blanks_and_sign(text, negative);
  std::size_t end = skip_digits(text, start);
  bool any_digit = end > start;
  if (end < text.size() && text[end] == '.') {
    const std::size_t fraction_end = skip_digits(text, end + 1);
    any_digit = any_digit || fraction_end > end + 1;
    end = fraction_end;
  }
  if (!any_digit) return 0.0;
  if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
    std::size_t exponent = end + 1;
    if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
    const std::size_t exponent_end = skip_digits(text, exponent);
    if (exponent_end > exponent) end = exponent_end;
  }
  double value = 0.0;
  // from_chars, unlike strtod, does not depend on the host's locale.
  const auto result = std::from_chars(text.data() + start, text.data() + end, value);
  if (result.ec != std::errc()) return 0.0;
  return negative ? -value : value;
}

std::int32_t leading_integer(std::string_view text) {
  bool negative = false;
  const std::size_t start = skip_blanks_and_sign(text, negative);
  const std::size_t end = skip_digits(text, start);
  std::int64_t value = 0;
  const auto result = std::from_chars(text.data() + start, text.data() + end, value);
  if (result.ec != std::errc()) return 0;
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return 0;
  return static_cast<std::int32_t>(value);
}

double decimal_on_line(const std::vector<std::string> &lines, std::size_t number) {
  return number >= 1 && number <= lines.size() ? leading_decimal(lines[number - 1]) : 0.0;
}

std::int32_t integer_on_line(const std::vector<std::string> &lines, std::size_t number) {
  return number >= 1 && number <= lines.size() ? leading_integer(lines[number - 1]) : 0;
}

void report_model_file_missing(const std::string &file_name) {
  report_problem("Could not open " + file_name + "!", kTitleError, Icon::kError);
  log_line();
  log_line("Could not open " + file_name + ".\nDefault values will be used!");
}

}  // namespace tavrin
