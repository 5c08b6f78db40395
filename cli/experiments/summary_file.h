// The summary of a study: a tab-separated table with a header line and one line
// per measure. A study of one design point has the columns measure, n, mean, sd,
// ci_low, ci_high, min, max; a sweep has a block of the same seven columns per
// design point ("job1.n", "job1.mean", ...) and then one per difference from the
// first point ("job2-job1.n", ...). A number is written with the fewest digits
// that read back as the same double; a value that is not defined is left empty.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "experiments/run_measures.h"
#include "experiments/statistics.h"

namespace tavrin::experiments {

struct SummaryBlock {
  std::string prefix;  // "" for the only block of a single design point
  std::map<MeasureKey, Summary> values;
};

// Writes the table (complete or not at all: through a temporary file renamed at
// the end); false with `error` set on failure.
bool write_summary(const std::filesystem::path &file, const std::vector<SummaryBlock> &blocks,
                   std::string &error);

// A summary read back: the column names after "measure", and per measure (in file
// order) its values, NaN where a field is empty.
struct SummaryTable {
  std::vector<std::string> columns;
  std::vector<std::pair<std::string, std::vector<double>>> rows;

  // The value of a measure in a column, nullopt when either is missing.
  std::optional<double> value(const std::string &measure, const std::string &column) const;
};

std::optional<SummaryTable> read_summary(const std::filesystem::path &file);

}  // namespace tavrin::experiments
