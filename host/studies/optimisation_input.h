// The input of the tool count optimisation: the optimisation file beside the tool set
// file ("mach_dat.mset" -> "mach_dat.opti") with the bounds, start count and price of
// every tool set, and the machine counts of the tool set file itself, which fill in
// the values the optimisation file leaves at 0.
//
// Optimisation file, lines of at most 255 characters ended by CR, LF or CR LF:
//   1        title (not read)
//   2        the number n of tool sets, the whole line an integer
//   3        header (not read)
//   4..n+3   label <tab> minimum <tab> maximum <tab> start count <tab> price <tab>
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::studies {

inline constexpr int kMaxStudyToolsets = 256;
inline constexpr std::size_t kMaxInputLineLength = 255;

// A file that cannot be read as an optimisation input; what() names the file and the
// place.
class StudyInputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The lines of a text: each ends at CR, LF or CR LF (a missing end on the last line is
// fine) and is cut to its first 255 characters.
std::vector<std::string> split_input_lines(std::string_view text);

// The optimisation file that belongs to a tool set file: its name cut after the first
// "." of the file name (not of a directory) followed by "opti". A name without a "."
// gets ".opti" appended.
std::string optimisation_input_name(std::string_view toolset_file);

// The limits of one tool set as the optimisation uses them.
struct ToolsetLimits {
  int min = 0;    // fewest machines
  int max = 0;    // most machines
  int start = 0;  // count of the first run
  int price = 0;  // price per machine
};

// Fills in and orders the values of one line: a minimum of 0 becomes 1; a maximum of 0
// becomes the tool set file's count, and a maximum below the minimum the minimum; a
// start count of 0 becomes the tool set file's count, then is raised to the minimum
// and lowered to the maximum. file_count is needed only where a value is 0; without
// it such a line throws StudyInputError naming `toolset`.
ToolsetLimits clean_limits(ToolsetLimits raw, std::optional<int> file_count, int toolset);

// The machine counts of a tool set file's text: for each tool set line (after the
// title, count and header lines, as many as the count line names, at most 256) the
// text between the first and the second tab. An entry is empty when that text is no
// integer.
std::vector<std::optional<int>> toolset_machine_counts(std::string_view text);

// Reads and cleans an optimisation file's text; `file` names it in error messages.
// Throws StudyInputError for a count that is not an integer or not in 0..256, a
// missing tool set line, or a value that is missing, not an integer or negative.
std::vector<ToolsetLimits> parse_optimisation_input(
    std::string_view text, const std::vector<std::optional<int>> &file_counts,
    const std::string &file);

// Whether `path` names an existing file.
bool study_file_exists(const std::string &path);

// Reads the whole of a file; nullopt when it cannot be opened.
std::optional<std::string> read_study_file(const std::string &path);

}  // namespace tavrin::studies
