// Batch file reading and the job line to command line conversion (see batch_file.h).
#include "batch_file.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace tavrin::batch {

namespace {

// Turns batch text into a list of jobs in one forward pass. Each line is classified by its prefix;
// directory lines update the two current directories, and a job line copies them along with the
// options cut out of its own text. A directory line therefore affects only the jobs below it.
// Parsing takes any stream, while opening a file and checking its kind happen separately before
// it.
bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

}  // namespace

LineKind classify_line(std::string_view line) {
  if (starts_with(line, "Tavrin")) return LineKind::kJob;
  if (!starts_with(line, "set")) return LineKind::kOther;
  // A line naming the input directory is never examined for the output directory.
  if (contains(line, "TAVRIN_IN_DIR")) return LineKind::kInputDir;
  if (contains(line, "TAVRIN_OUT_DIR")) return LineKind::kOutputDir;
  return LineKind::kOther;
}

std::string directory_of(std::string_view line) {
  const auto equals = line.find('=');
  // A line that ends in "=" also gives an empty string, since substr accepts a start equal to the
  // length.
  return equals == std::string_view::npos ? std::string() : std::string(line.substr(equals + 1));
}

std::string job_command_line(std::string_view line) {
  // The redirection goes first, so that a dash in the output file's name is not taken for the
  // start of the options. "Tavrin -t 5 > a-b" is cut to "Tavrin -t 5 " and then to "-t 5 ".
  if (const auto redirect = line.find('>'); redirect != std::string_view::npos)
    line = line.substr(0, redirect);
  const auto dash = line.find('-');
  if (dash == std::string_view::npos) return std::string(kDefaultStartOption);
  std::string command_line(line.substr(dash));
  if (!contains(command_line, "-in_strt")) {
    command_line += ' ';
    command_line += kDefaultStartOption;
  }
  return command_line;
}

std::vector<BatchJob> parse_batch(std::istream &in) {
  std::vector<BatchJob> jobs;
  std::string in_dir;
  std::string out_dir;
  std::string line;
  int line_number = 0;
  while (std::getline(in, line)) {
    // Counted before classification, so blank and unrecognised lines keep the numbering in step
    // with the file.
    ++line_number;
    // Batch files are often written on systems that end lines with "\r\n".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    switch (classify_line(line)) {
      case LineKind::kJob: {
        BatchJob job;
        job.number = static_cast<int>(jobs.size()) + 1;
        job.line_number = line_number;
        job.line = line;
        job.command_line = job_command_line(line);
        job.in_dir = in_dir;
        job.out_dir = out_dir;
        jobs.push_back(std::move(job));
        break;
      }
      case LineKind::kInputDir:
        in_dir = directory_of(line);
        break;
      case LineKind::kOutputDir:
        out_dir = directory_of(line);
        break;
      case LineKind::kOther:
        break;
    }
  }
  return jobs;
}

std::optional<std::vector<BatchJob>> read_batch_file(const std::string &path,
                                                     std::string *problem) {
  if (problem) problem->clear();
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  // A missing path is let through here: opening it then fails and the problem text stays empty.
  if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    if (problem) *problem = path + " is not a regular file";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return parse_batch(in);
}

}  // namespace tavrin::batch
