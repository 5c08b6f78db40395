// Number reading shared by the model file readers.
#include "input/line_values.h"

#include <limits>

namespace tavrin {

namespace {
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
}  // namespace

// The position moves and value is written only on success; a failure sets failed_, so the
// remaining numbers of the line are never tried.
bool LineValues::next(std::int32_t &value) {
  if (failed_) return false;
  while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
  std::size_t i = pos_;
  bool negative = false;
  if (i < text_.size() && (text_[i] == '+' || text_[i] == '-')) negative = text_[i++] == '-';
  const std::size_t first_digit = i;
  std::int64_t magnitude = 0;
  // One above the largest int32, which is the magnitude of the smallest one, so that -2147483648
  // still reads.
  const std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  while (i < text_.size() && text_[i] >= '0' && text_[i] <= '9') {
    // Past the limit further digits are skipped but not added, so the 64-bit sum cannot overflow:
    // 99999999999 stops growing at 9999999999, still out of range.
    if (magnitude <= limit) magnitude = magnitude * 10 + (text_[i] - '0');
    ++i;
  }
  const std::int64_t signed_value = negative ? -magnitude : magnitude;
  if (i == first_digit || signed_value > std::numeric_limits<std::int32_t>::max() ||
      signed_value < std::numeric_limits<std::int32_t>::min()) {
    failed_ = true;
    return false;
  }
  value = static_cast<std::int32_t>(signed_value);
  pos_ = i;
  return true;
}

bool leading_line_int(std::string_view line, std::int32_t &value) {
  LineValues values(line);
  return values.next(value);
}

bool read_line(std::istream &in, std::string &line) {
  return static_cast<bool>(std::getline(in, line));
}

}  // namespace tavrin
