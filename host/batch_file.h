// Reading batch files: the job lines that name a "Tavrin..." program, the
// "set TAVRIN_IN_DIR=" / "set TAVRIN_OUT_DIR=" lines, and the conversion of a job
// line into the engine's command line. Qt-free, shared by the runner and the
// desktop program.
#pragma once

#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::batch {

// Appended to every job whose options name no lot start file.
inline constexpr std::string_view kDefaultStartOption = "-in_strt lot_sequence.strt";

// One simulation run of a batch file.
struct BatchJob {
  int number = 0;            // 1, 2, ... in the order of the job lines
  int line_number = 0;       // line of the batch file, from 1
  std::string line;          // the job line as written (without its line end)
  std::string command_line;  // the engine options taken from it
  std::string in_dir;        // input directory of the last "set TAVRIN_IN_DIR=" before it
  std::string out_dir;       // output directory of the last "set TAVRIN_OUT_DIR=" before it
};

enum class LineKind { kOther, kJob, kInputDir, kOutputDir };

// Classifies one line. Matching is case-sensitive: a job line begins with "Tavrin",
// a directory line begins with "set" and names TAVRIN_IN_DIR (tried first) or
// TAVRIN_OUT_DIR.
LineKind classify_line(std::string_view line);

// The directory a "set" line assigns: everything after its first "=" (empty when
// the line has none).
std::string directory_of(std::string_view line);

// The engine options of a job line: an output redirection (from the first ">") is
// dropped, then the program name (everything before the first "-"); a line without
// any "-" runs with the default start file alone; a result without "-in_strt" gets
// " -in_strt lot_sequence.strt" appended.
std::string job_command_line(std::string_view line);

// All jobs of a batch file's text, with the directories in force for each. A line
// end may be "\n" or "\r\n".
std::vector<BatchJob> parse_batch(std::istream &in);

// Reads and parses a batch file; nullopt when it cannot be read. Only a regular
// file is read (a device such as /dev/zero never ends, a directory reads as
// nothing): for anything else `*problem` says so ("<path> is not a regular
// file"); it is left empty when the file cannot be opened.
std::optional<std::vector<BatchJob>> read_batch_file(const std::string &path,
                                                     std::string *problem = nullptr);

}  // namespace tavrin::batch
