// The result files of the tool count optimisation: the data file (one line per run,
// written and flushed value by value so that it can be watched while the study runs)
// and the log file of the study's input, and the time texts of its displays.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tavrin::studies {

// Where a study reads and writes. The optimisation file sits beside the tool set file;
// the results are named after the -out value (default "tavrin") in the out directory.
struct StudyFiles {
  std::string toolset_file;  // the tool set file as the engine reads it
  std::string input_file;    // the optimisation file
  std::string data_file;     // base + "_opt.data"
  std::string log_file;      // base + "_opt.log"
};

// The files of a study: in_dir/toolset_name, its optimisation file, and
// out_dir/out_value + "_opt.data" and "_opt.log" (no directory prefix when a
// directory is empty).
StudyFiles study_files(const std::string &in_dir, const std::string &toolset_name,
                       const std::string &out_dir, const std::string &out_value);

// One line of the data file.
struct DataLine {
  int iteration = 0;           // runs so far, the first run is 1
  std::int64_t objective = 0;  // of this run
  int wafers = 0;              // delivered wafers of this run
  std::int64_t wip_mean = 0;   // rounded WIP mean of this run
  std::int64_t wip_variance = 0;
  int accept = 0;           // AcceptCode
  std::vector<int> counts;  // machine counts tried in this run
};

// The data file. Layout: "Tool count optimization", a header of "Iter.", "objective"
// in 10 columns, "wafers", "meanWIP", "stdWIP", "accept" in 8 and the tool set numbers
// in 4, then one line per run: iteration in 5, objective in 10, wafers, WIP mean, WIP
// variance and accept code in 8, the counts in 4, all right-aligned.
class OptimisationDataFile {
 public:
  OptimisationDataFile() = default;
  ~OptimisationDataFile() { close(); }
  OptimisationDataFile(const OptimisationDataFile &) = delete;
  OptimisationDataFile &operator=(const OptimisationDataFile &) = delete;

  // Creates the file anew and writes the title and the header for `toolsets` tool
  // sets; false when it cannot be created or written.
  bool create(const std::string &path, int toolsets);
  // Appends a line; false when it could not be written.
  bool append(const DataLine &line);
  void close();

 private:
  // Writes one value's text and hands it to the system at once.
  void put(const std::string &text);

  std::FILE *file_ = nullptr;
  bool failed_ = false;
};

// The texts of the log file's fields.
struct LogEntries {
  std::string date_time;  // when the log is written
  std::string iterations;
  std::string revenue_per_wafer;
  std::string depreciation;
  std::string iterations_done;
  std::string total_time;
  std::string annealing;  // the last temperature shown (the constant before any cooling)
  std::string min_percent;
  std::string mid_percent;
  std::string max_percent;
  std::vector<int> start_counts;
  std::string simulation_duration;
  std::string usage_time;
  std::string command_line;
  bool sa_only = false;
  bool constant_temperature = false;
};

// The log file's text: "Input data of optimization at " + date_time, then one line per
// field with its label padded to 21 characters, then the two notes of the check boxes.
std::string log_text(const LogEntries &entries);

// Writes the log file anew; false when it cannot be written.
bool write_log_file(const std::string &path, const LogEntries &entries);

// A total time as "%2.2d:%2.2d:%2.2d" (hours, minutes, seconds rounded), three digits
// for the hours from 100 hours on.
std::string total_time_text(std::chrono::milliseconds duration);

// A short duration as a time of day "HH:MM:SS" (seconds truncated, hours past 24 wrap).
std::string clock_time_text(std::chrono::milliseconds duration);

// The local date and time "YYYY-MM-DD HH:MM:SS" of now.
std::string local_date_time_text();

}  // namespace tavrin::studies
