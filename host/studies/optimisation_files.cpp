// Data file, log file and time texts of the tool count optimisation (see
// optimisation_files.h).
#include "studies/optimisation_files.h"

#include <ctime>
#include <fstream>

#include "studies/optimisation_input.h"

namespace tavrin::studies {

namespace {

// Builds the paths and texts of a tool count optimisation and writes its two files in different
// ways. OptimisationDataFile stays open between calls: create writes the heads and append adds a
// row, both through put, where the first write error sticks in failed_ until the next create. The
// log is composed whole by log_text and written at once by write_log_file. The time functions
// supply texts for durations and the local clock.
constexpr std::size_t kLabelWidth = 21;

// A value right-aligned in `width` columns (wider values keep all their digits).
std::string right_aligned(const std::string &text, std::size_t width) {
  return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

std::string right_aligned(std::int64_t value, std::size_t width) {
  return right_aligned(std::to_string(value), width);
}

std::string joined_path(const std::string &dir, const std::string &name) {
  // Joining an empty directory would put the file in the root directory.
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

std::string labelled(const std::string &label, const std::string &value) {
  std::string line = label;
  // The longest labels in log_text have 20 characters, so at least one blank stands before the
  // value.
  if (line.size() < kLabelWidth) line.append(kLabelWidth - line.size(), ' ');
  return line + value + "\n";
}

// Expects a value of at least 0; both duration functions raise negative durations to 0 first.
std::string two_digits(long long value) {
  return value < 10 ? "0" + std::to_string(value) : std::to_string(value);
}

}  // namespace

StudyFiles study_files(const std::string &in_dir, const std::string &toolset_name,
                       const std::string &out_dir, const std::string &out_value) {
  StudyFiles files;
  files.toolset_file = joined_path(in_dir, toolset_name);
  // Derived from the full tool set path, so toolset_file must be set before it.
  files.input_file = optimisation_input_name(files.toolset_file);
  files.data_file = joined_path(out_dir, out_value + "_opt.data");
  files.log_file = joined_path(out_dir, out_value + "_opt" + ".log");
  return files;
}

bool OptimisationDataFile::create(const std::string &path, int toolsets) {
  // Lets one object be used for several files: the previous file is closed and its error
  // forgotten.
  close();
  failed_ = false;
  file_ = std::fopen(path.c_str(), "w");
  if (!file_) return false;
  put("Tool count optimization\n");
  put("Iter.");
  put(right_aligned("objective", 10));
  for (const char *column : {"wafers", "meanWIP", "stdWIP", "accept"})
    put(right_aligned(column, 8));
  for (int t = 0; t < toolsets; ++t) put(right_aligned(t, 4));
  put("\n");
  return !failed_;
}

bool OptimisationDataFile::append(const DataLine &line) {
  if (!file_) return false;
  // The widths must match the heads from create: 5, 10, four times 8, then 4 for each tool set.
  put(right_aligned(line.iteration, 5));
  put(right_aligned(line.objective, 10));
  put(right_aligned(line.wafers, 8));
  put(right_aligned(line.wip_mean, 8));
  put(right_aligned(line.wip_variance, 8));
  put(right_aligned(line.accept, 8));
  for (const int count : line.counts) put(right_aligned(count, 4));
  put("\n");
  return !failed_;
}

void OptimisationDataFile::put(const std::string &text) {
  if (!file_ || failed_) return;
  // Flushing each piece brings a write error to light in the call that caused it and keeps
  // finished rows out of the buffer during a long run.
  if (std::fputs(text.c_str(), file_) == EOF || std::fflush(file_) != 0) failed_ = true;
}

void OptimisationDataFile::close() {
  if (file_) std::fclose(file_);
  // Cleared so that a second close does nothing and a later append answers false.
  file_ = nullptr;
}

std::string log_text(const LogEntries &entries) {
  std::string start_vector;
  // Each count is followed by a blank, the last one too: 2 and 3 give "2 3 ".
  for (const int count : entries.start_counts) start_vector += std::to_string(count) + " ";
  std::string text = "Input data of optimization at " + entries.date_time + "\n";
  text += labelled("No. of iterations:", entries.iterations);
  text += labelled("Rev. per wafer:", entries.revenue_per_wafer);
  text += labelled("Depreciation:", entries.depreciation);
  text += labelled("Iterations done:", entries.iterations_done);
  text += labelled("Total optim. time:", entries.total_time);
  text += labelled("Annealing const.:", entries.annealing);
  text += labelled("Min. percentage:", entries.min_percent);
  text += labelled("Mid. percentage:", entries.mid_percent);
  text += labelled("Max. percentage:", entries.max_percent);
  text += labelled("Start vector:", start_vector);
  text += labelled("Simulation duration:", entries.simulation_duration);
  text += labelled("Usage time:", entries.usage_time);
  text += labelled("Tavrin command line:", entries.command_line);
  if (entries.sa_only) text += "Simulated annealing only.\n";
  // The wording of this line is what existing study logs carry.
  if (entries.constant_temperature) text += "Constant annealing tmeperature.\n";
  return text;
}

bool write_log_file(const std::string &path, const LogEntries &entries) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out << log_text(entries);
  // Closing writes out what is still buffered, so the result is taken only afterwards to include
  // an error at that point.
  out.close();
  return !out.fail();
}

std::string total_time_text(std::chrono::milliseconds duration) {
  const long long ms = duration.count() < 0 ? 0 : duration.count();
  // Rounds to the nearest second: 59500 ms become 60 seconds and show as 00:01:00.
  const long long seconds = (ms + 500) / 1000;
  const long long hours = seconds / 3600;
  // From 100 hours on the hours simply take three (or more) digits.
  return two_digits(hours) + ":" + two_digits(seconds / 60 % 60) + ":" + two_digits(seconds % 60);
}

std::string clock_time_text(std::chrono::milliseconds duration) {
  // Cuts off part seconds, unlike total_time_text: 59999 ms show as 00:00:59.
  const long long seconds = duration.count() < 0 ? 0 : duration.count() / 1000;
  // Hours wrap at a full day, so 25 hours show as 01:00:00, where total_time_text gives 25:00:00.
  return two_digits(seconds / 3600 % 24) + ":" + two_digits(seconds / 60 % 60) + ":" +
         two_digits(seconds % 60);
}

std::string local_date_time_text() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills the caller's own struct, not a static one shared between threads.
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

}  // namespace tavrin::studies
