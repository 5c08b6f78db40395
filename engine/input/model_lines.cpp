/*
 * Loads a small model file into memory as lines, then serves numbers from it by line number. A
 * caller first fills the vector through read_model_lines and passes it to the two lookups, which
 * fall back to 0 for a line that is not there.
 */
#include "input/model_lines.h"

#include <cctype>
#include <charconv>
#include <fstream>
#include <system_error>

#include "frame/reporting.h"
#include "input/model_file.h"
#include "input/number_text.h"

namespace tavrin {

namespace {

// Every value of these files has a default: the file is reported and the
// caller keeps its defaults.
void report_model_file_missing(const std::string &file_name, const std::string &why) {
  report_problem("Could not open " + file_name + "!" + why, kTitleError, Icon::kError);
  log_line();
  log_line("Could not open " + file_name + "." + why + "\nDefault values will be used!");
}

}  // namespace

bool read_model_lines(const std::string &file_name, std::vector<std::string> &lines) {
  std::ifstream in;
  std::string why;
  if (!open_model_file(in, file_name, why)) {
    report_model_file_missing(file_name, why);
    return false;
  }
  // Cleared only after the open succeeded, so a failure leaves the caller's lines alone.
  lines.clear();
  for (std::string line; std::getline(in, line);) lines.push_back(std::move(line));
  return true;
}

double decimal_on_line(const std::vector<std::string> &lines, std::size_t number) {
  return number >= 1 && number <= lines.size() ? leading_decimal(lines[number - 1]) : 0.0;
}

std::int32_t integer_on_line(const std::vector<std::string> &lines, std::size_t number) {
  return number >= 1 && number <= lines.size() ? leading_int(lines[number - 1]) : 0;
}

}  // namespace tavrin
