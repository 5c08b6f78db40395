// Reading a run's output folder for comparison: every file by name, with the
// clock texts (local dates and times, elapsed seconds) masked, since only they
// may differ between two runs of the same model and seed.
#pragma once

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "test_support.h"

namespace tavrin_test {

inline std::string without_clock_texts(const std::string &text) {
  static const std::regex local_time(
      R"([A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4})");
  static const std::regex elapsed(R"((Simulation time: *)[0-9.]+( sec))");
  std::string masked = std::regex_replace(text, local_time, "<local time>");
  return std::regex_replace(masked, elapsed, "$1<seconds>$2");
}

// File name -> masked contents of every regular file in `folder`.
inline std::map<std::string, std::string> output_files(const fs::path &folder) {
  std::map<std::string, std::string> files;
  for (const auto &entry : fs::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    files[entry.path().filename().string()] = without_clock_texts(read_file(entry.path()));
  }
  return files;
}

// Compares two output folders file by file; names the first differing line.
inline ::testing::AssertionResult same_outputs(const fs::path &a, const fs::path &b) {
  const auto first = output_files(a);
  const auto second = output_files(b);
  if (first.empty()) return ::testing::AssertionFailure() << a << " holds no output files";
  for (const auto &[name, text] : first) {
    const auto other = second.find(name);
    if (other == second.end()) return ::testing::AssertionFailure() << name << " missing in " << b;
    if (text == other->second) continue;
    std::istringstream x(text), y(other->second);
    std::string line_x, line_y;
    for (int line = 1;; ++line) {
      const bool more_x = static_cast<bool>(std::getline(x, line_x));
      const bool more_y = static_cast<bool>(std::getline(y, line_y));
      if (!more_x && !more_y) break;
      if (line_x != line_y || more_x != more_y) {
        return ::testing::AssertionFailure()
               << name << " differs at line " << line << ":\n  " << line_x << "\n  " << line_y;
      }
    }
  }
  if (second.size() != first.size()) {
    return ::testing::AssertionFailure() << b << " holds other files than " << a;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace tavrin_test
