// Reading the numbers of one text line of a model file the way formatted
// stream input reads them: white space skipped, an optional sign and digits;
// the first value that cannot be read (no digits, or out of range) ends the line.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

namespace tavrin {

class LineValues {
 public:
  explicit LineValues(std::string_view line) : text_(line) {}

  // Reads the next integer; false (for this and every later call) when none.
  bool next(std::int32_t &value);

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  bool failed_ = false;
};

// The integer at the start of a line, as LineValues reads it.
bool leading_line_int(std::string_view line, std::int32_t &value);

// Reads one whole line, however long; false at the end of the input.
bool read_line(std::istream &in, std::string &line);

}  // namespace tavrin
