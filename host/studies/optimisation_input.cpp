// Reading the optimisation file and the tool set file's machine counts (see
// optimisation_input.h).
#include "studies/optimisation_input.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tavrin::studies {

namespace {

// Turns the text of the two input files into checked integers in layers: split_input_lines cuts
// the lines, tab_fields the columns, whole_integer converts one value, and clean_limits settles
// the zeros and the order of the limits. The tool set file is read leniently, an unusable count
// giving an empty entry, while parse_optimisation_input stops at the first bad value with a
// StudyInputError. toolset_machine_counts has to run first, because its result is an argument of
// the parser.
constexpr std::size_t kFirstToolsetLine = 3;  // after title, count and header
constexpr const char *kFieldNames[] = {"label", "minimum", "maximum", "start count", "price"};

// Blanks and control characters around a value do not count.
std::string_view trimmed(std::string_view text) {
  // Without the cast, a byte above 127 would be negative where char is signed and would be trimmed
  // as a blank.
  const auto is_blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// The whole (trimmed) text as a decimal integer with an optional sign.
std::optional<int> whole_integer(std::string_view text) {
  text = trimmed(text);
  // from_chars takes a minus sign but no plus sign.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number followed by other text, such as "12a", or one too large for int gives nullopt.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The integer at the start of a line (the rest is ignored), as the engine reads the
// count line of a tool set file.
std::optional<int> leading_integer(std::string_view text) {
  text = trimmed(text);
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  return value;
}

// The fields are views into the line, which must outlive them. Empty columns are kept so that
// later ones hold their position: "a", two tabs and "b" give three fields, but "a" and one tab
// give one.
std::vector<std::string_view> tab_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t begin = 0;
  while (begin <= line.size()) {
    const std::size_t tab = line.find('\t', begin);
    if (tab == std::string_view::npos) {
      // The tab after the last value may be missing.
      if (begin < line.size()) fields.push_back(line.substr(begin));
      break;
    }
    fields.push_back(line.substr(begin, tab - begin));
    begin = tab + 1;
  }
  return fields;
}

[[noreturn]] void fail(const std::string &file, std::size_t line_index, const std::string &what) {
  throw StudyInputError(file + ", line " + std::to_string(line_index + 1) + ": " + what);
}

}  // namespace

std::vector<std::string> split_input_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", begin);
    const std::size_t stop = end == std::string_view::npos ? text.size() : end;
    // The rest of an overlong line is dropped, not carried into the next one, and empty lines are
    // kept, so indexes match the lines of the file.
    lines.emplace_back(text.substr(begin, std::min(stop - begin, kMaxInputLineLength)));
    if (end == std::string_view::npos) break;
    begin = end + 1;
    if (text[end] == '\r' && begin < text.size() && text[begin] == '\n') ++begin;
  }
  return lines;
}

std::string optimisation_input_name(std::string_view toolset_file) {
  const std::size_t name_start = toolset_file.find_last_of('/') + 1;  // npos + 1 == 0
  // Searching from the file name on leaves directory dots alone: "a.b/mach" becomes
  // "a.b/mach.opti", and "x.y.mset" becomes "x.opti".
  const std::size_t dot = toolset_file.find('.', name_start);
  if (dot == std::string_view::npos) return std::string(toolset_file) + ".opti";
  return std::string(toolset_file.substr(0, dot + 1)) + "opti";
}

ToolsetLimits clean_limits(ToolsetLimits raw, std::optional<int> file_count, int toolset) {
  // Called only for a value of 0, so a missing file count matters to no other line.
  const auto count_of_file = [&]() {
    if (!file_count)
      throw StudyInputError("the tool set file gives no machine count for tool set " +
                            std::to_string(toolset));
    return *file_count;
  };
  ToolsetLimits limits = raw;
  if (limits.min == 0) limits.min = 1;
  if (limits.max == 0) limits.max = count_of_file();
  if (limits.max < limits.min) limits.max = limits.min;
  if (limits.start == 0) limits.start = count_of_file();
  // max is at least min by now, so these two steps leave start inside the range. With minimum 5,
  // maximum 0, start 0 and a file count of 3, max becomes 3, then 5, and start likewise 3, then 5.
  limits.start = std::max(limits.start, limits.min);
  limits.start = std::min(limits.start, limits.max);
  return limits;
}

std::vector<std::optional<int>> toolset_machine_counts(std::string_view text) {
  const auto lines = split_input_lines(text);
  std::size_t toolsets = kMaxStudyToolsets;
  if (lines.size() > 1) {
    if (const auto count = leading_integer(lines[1]))
      toolsets = static_cast<std::size_t>(std::clamp(*count, 0, kMaxStudyToolsets));
  }
  std::vector<std::optional<int>> counts;
  for (std::size_t i = kFirstToolsetLine; i < lines.size() && counts.size() < toolsets; ++i) {
    const auto fields = tab_fields(lines[i]);
    // An unreadable count still takes an entry, because the index is the tool set number.
    counts.push_back(fields.size() > 1 ? whole_integer(fields[1]) : std::nullopt);
  }
  return counts;
}

std::vector<ToolsetLimits> parse_optimisation_input(
    std::string_view text, const std::vector<std::optional<int>> &file_counts,
    const std::string &file) {
  const auto lines = split_input_lines(text);
  if (lines.size() < 2) fail(file, 1, "the number of tool sets is missing");
  const auto count = whole_integer(lines[1]);
  if (!count) fail(file, 1, "the number of tool sets \"" + lines[1] + "\" is not an integer");
  if (*count < 0 || *count > kMaxStudyToolsets)
    fail(file, 1,
         "the number of tool sets must be 0 to " + std::to_string(kMaxStudyToolsets) + ", not " +
             std::to_string(*count));

  std::vector<ToolsetLimits> limits;
  for (int t = 0; t < *count; ++t) {
    const std::size_t index = kFirstToolsetLine + static_cast<std::size_t>(t);
    if (index >= lines.size())
      fail(file, index, "the line of tool set " + std::to_string(t) + " is missing");
    const auto fields = tab_fields(lines[index]);
    int values[4] = {};
    for (std::size_t k = 1; k <= 4; ++k) {
      const std::string name = kFieldNames[k];
      if (k >= fields.size()) fail(file, index, "the " + name + " is missing");
      const auto value = whole_integer(fields[k]);
      if (!value)
        fail(file, index, "the " + name + " \"" + std::string(fields[k]) + "\" is not an integer");
      // clean_limits fills in only zeros, so a negative value must not get through to it.
      if (*value < 0) fail(file, index, "the " + name + " must not be negative");
      values[k - 1] = *value;
    }
    const ToolsetLimits raw{values[0], values[1], values[2], values[3]};
    const std::optional<int> file_count =
        static_cast<std::size_t>(t) < file_counts.size() ? file_counts[t] : std::nullopt;
    try {
      limits.push_back(clean_limits(raw, file_count, t));
    } catch (const StudyInputError &error) {
      fail(file, index, error.what());
    }
  }
  return limits;
}

bool study_file_exists(const std::string &path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

std::optional<std::string> read_study_file(const std::string &path) {
  // Binary mode passes CR and LF unchanged to split_input_lines. An empty file gives an empty
  // string, not nullopt.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace tavrin::studies
