// Small fab models written by the tests themselves, and a runner that
// initialises the engine on them in remote mode and steps it minute by minute.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "shared/tavrin_records.h"
#include "test_support.h"

namespace core_test {

using tavrin_test::write_file;

// One tool set line: one machine, no batching, FIFO, everything else 0.
struct ToolsetLine {
  std::array<std::int32_t, tavrin::kToolsetRowValues> v{};
  ToolsetLine() {
    v[tavrin::kMachines] = 1;
    v[tavrin::kMaxBatches] = 1;  // chamber code 1: unchanged
  }
  ToolsetLine &set(int index, std::int32_t value) {
    v[static_cast<std::size_t>(index)] = value;
    return *this;
  }
  ToolsetLine &recipe(int r, std::int32_t minutes) {
    return set(tavrin::kRecipeTime0 + r, minutes);
  }
};

inline std::string toolset_file(const std::vector<ToolsetLine> &lines) {
  std::string text = "tool sets\n" + std::to_string(lines.size()) + "\nheader\n";
  for (std::size_t t = 0; t < lines.size(); ++t) {
    std::vector<std::int32_t> values(lines[t].v.begin(), lines[t].v.end());
    values[0] = static_cast<std::int32_t>(t);
    for (std::size_t i = 0; i < values.size(); ++i)
      text += (i ? "\t" : "") + std::to_string(values[i]);
    text += "\n";
  }
  return text;
}

struct Step {
  std::int32_t toolset;
  std::int32_t recipe;
  std::int32_t rework = 0;
};

inline std::string run_sheet_file(const std::vector<Step> &steps) {
  std::string text = "run sheet\n" + std::to_string(steps.size()) + "\nstep toolset recipe\n";
  for (std::size_t j = 0; j < steps.size(); ++j)
    text += std::to_string(j) + " " + std::to_string(steps[j].toolset) + " " +
            std::to_string(steps[j].recipe) + " " + std::to_string(steps[j].rework) + "\n";
  return text;
}

// A lot line: number proc prod attr wafers start prio flowf.
inline std::string lot_line(int number, int process, int product, int attribute, int wafers,
                            int start, int prio, const char *flow = "0") {
  return std::to_string(number) + " " + std::to_string(process) + " " + std::to_string(product) +
         " " + std::to_string(attribute) + " " + std::to_string(wafers) + " " +
         std::to_string(start) + " " + std::to_string(prio) + " " + flow + "\n";
}

// Writes a model into "in/" of the working directory: tool sets, run sheets
// (process number -> steps) and optionally a lot start file "lots.strt".
struct Model {
  std::vector<ToolsetLine> toolsets;
  std::vector<std::pair<int, std::vector<Step>>> run_sheets;
  std::string lot_start;  // whole file text; empty: no lot start file

  void write() const {
    write_file("in/mach_dat.mset", toolset_file(toolsets));
    for (const auto &[process, steps] : run_sheets)
      write_file("in/" + std::to_string(process) + ".proc", run_sheet_file(steps));
    if (!lot_start.empty()) write_file("in/lots.strt", lot_start);
  }
};

}  // namespace core_test
