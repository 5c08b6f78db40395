// The testbed's high-volume fab through tavrin --import and a simulated year:
// no tool set is loaded beyond its capacity, the run sheets keep the tables'
// process times, and lots flow out at the rate they are released.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "cli/runner_process.h"
#include "import_fixture.h"

namespace {

using namespace tavrin_test;

#ifdef __SANITIZE_ADDRESS__
constexpr int kMinutes = 131400;  // a quarter: the sanitized engine is slow
#else
constexpr int kMinutes = 525600;
#endif
constexpr int kQuarter = 131400;
// Two lots every 51.69 minutes, hot lots every 2016 minutes and rarer ones.
constexpr double kReleasedPerQuarter = kQuarter * (2 / 51.69 + 2 / 2016.0 + 1 / 27397.61);
constexpr double kRawTimeTolerancePercent = 1.0;

// The rows of the import.txt table whose header line begins with `header`.
std::vector<std::vector<std::string>> report_table(const std::string &report,
                                                   const std::string &header) {
  std::vector<std::vector<std::string>> rows;
  const auto lines = lines_of(report);
  auto line = std::find_if(lines.begin(), lines.end(),
                           [&](const std::string &l) { return l.rfind(header, 0) == 0; });
  EXPECT_NE(line, lines.end()) << header;
  for (++line; line != lines.end() && !line->empty(); ++line) {
    std::istringstream in(*line);
    std::vector<std::string> fields;
    for (std::string f; in >> f;) fields.push_back(f);
    rows.push_back(fields);
  }
  return rows;
}

class HvlmImport : public ScratchDirTest {};

TEST_F(HvlmImport, ImportsAndRunsInASteadyState) {
  auto result =
      run_process(runner_path(), {"--import", hvlm_tables().string(), "--out-dir", "hvlm"});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  const std::string report = read_file("hvlm/import.txt");

  // The release rate is below every tool set's capacity.
  const auto loads = report_table(report, "no   family                  mach   lots/h");
  ASSERT_GT(loads.size(), 100u);
  for (const auto &row : loads) {
    const double load = std::stod(row.back());
    EXPECT_LT(load, 100.0) << row[1];
    EXPECT_LT(std::stod(row[row.size() - 3]), 60.0) << row[1] << ": lots an hour";
  }
  // The run sheets keep the tables' raw process times (sampled steps at their share).
  const auto routes = report_table(report, "process route");
  ASSERT_EQ(routes.size(), 2u);
  for (const auto &row : routes) {
    const double sampled = std::stod(row[7]), model = std::stod(row[8]);
    EXPECT_NEAR(model, sampled, sampled * kRawTimeTolerancePercent / 100) << row[1];
  }
  EXPECT_EQ(lines_of(read_file("hvlm/wip.lstat")).size(), 5u + 2255u);

  result =
      run_process(runner_path(), {"--in-dir", "hvlm", "--out-dir", "out", "-in_strt", "lots.strt",
                                  "-t", std::to_string(kMinutes), "-set_rand", "1"});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  // Finished lots by quarter of the year they left in.
  std::map<int, int> out_by_quarter;
  for (const auto &line : lines_of(read_file("out/tavrin.out"))) {
    std::istringstream in(line);
    int lot, process, product, wafers, prio, start, due, stop, duration;
    if (in >> lot >> process >> product >> wafers >> prio >> start >> due >> stop >> duration)
      ++out_by_quarter[stop / kQuarter];
  }
#ifdef __SANITIZE_ADDRESS__
  EXPECT_GT(out_by_quarter[0], 0);
#else
  // After the first quarter lots come out at nearly the rate they go in, and the
  // fab does not fill up.
  for (int quarter = 2; quarter < 4; ++quarter)
    EXPECT_GT(out_by_quarter[quarter], 0.85 * kReleasedPerQuarter) << "quarter " << quarter;
  const auto finished = result.out.find(" lots in the fab");
  ASSERT_NE(finished, std::string::npos) << result.out;
  const int wip = std::stoi(result.out.substr(result.out.rfind(", ", finished) + 2));
  EXPECT_LT(wip, 1.0 * kReleasedPerQuarter) << result.out;
#endif
}

}  // namespace
