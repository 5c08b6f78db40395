#include "input/model_lines.h"

#include <cctype>
#include <charconv>
#include <fstream>
#include <system_error>

#include "frame/reporting.h"
#include "input/number_text.h"

namespace tavrin {

namespace {

}  // namespace

bool read_model_lines(const std::string &file_name, std::vector<std::string> &lines) {
  std::ifstream in(file_name);
  if (!in) return false;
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

void report_model_file_missing(const std::string &file_name) {
  report_problem("Could not open " + file_name + "!", kTitleError, Icon::kError);
  log_line();
  log_line("Could not open " + file_name + ".\nDefault values will be used!");
}

}  // namespace tavrin
