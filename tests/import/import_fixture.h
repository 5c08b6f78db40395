// Helpers of the importer's tests: table sets copied into the scratch folder,
// and an imported model read back the way the engine reads it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine_test_fixture.h"
#include "input/run_sheet_loader.h"
#include "input/toolset_file.h"
#include "test_support.h"

namespace tavrin_test {

// The hand-made table set that has a case of every mapping rule.
inline fs::path small_tables() {
  return fixture("import/fixtures/small");
}
inline fs::path hvlm_tables() {
  return fixture("import/fixtures/hvlm");
}

// A copy of a table set in `folder`, to be changed by a test.
inline void copy_tables(const fs::path &from, const fs::path &folder) {
  fs::create_directories(folder);
  for (const auto &entry : fs::directory_iterator(from))
    fs::copy_file(entry.path(), folder / entry.path().filename(),
                  fs::copy_options::overwrite_existing);
}

// Replaces the first occurrence of `text` in a file.
inline void replace_in_file(const fs::path &file, const std::string &text, const std::string &by) {
  std::string content = read_file(file);
  const auto at = content.find(text);
  ASSERT_NE(at, std::string::npos) << text << " not in " << file;
  content.replace(at, text.size(), by);
  write_file(file, content);
}

inline std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A model folder as the engine reads it: tool set rows, run sheets, and the
// tool set numbers import.txt gives the families ("Etch", "BigEtch 2/3").
struct ReadModel {
  tavrin::ToolsetRows rows;
  std::map<int, tavrin::RunSheet> sheets;  // by process
  std::map<std::string, int> toolset_of;

  const tavrin::ToolsetRow &row(const std::string &name) const {
    const auto found = toolset_of.find(name);
    EXPECT_NE(found, toolset_of.end()) << name;
    return rows.at(static_cast<std::size_t>(found == toolset_of.end() ? 0 : found->second));
  }
  // Run sheet rows of a process as (label, tool set, recipe, rework).
  std::vector<std::vector<int>> steps(int process) const {
    std::vector<std::vector<int>> result;
    const tavrin::RunSheet &sheet = sheets.at(process);
    for (int j = 0; j < sheet.step_count; ++j) {
      const auto &s = sheet.steps[j];
      result.push_back({0, s.toolset, s.recipe, s.rework});
    }
    return result;
  }
};

// Reads a model folder with the engine's own readers (the engine state must be
// set up: console log open).
inline ReadModel read_model(const fs::path &folder) {
  ReadModel model;
  std::ifstream mset(folder / "mach_dat.mset");
  EXPECT_GT(tavrin::read_toolset_file(&mset, "mach_dat.mset", model.rows), 0);
  for (const auto &entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() != ".proc") continue;
    std::ifstream in(entry.path());
    tavrin::RunSheet sheet;
    EXPECT_EQ(tavrin::read_run_sheet(in, entry.path().filename().string(), sheet), "");
    sheet.process = std::stoi(entry.path().stem().string());
    model.sheets[sheet.process] = sheet;
  }
  // import.txt: the tool set table runs from its header line to the next empty line.
  const auto report = lines_of(read_file(folder / "import.txt"));
  auto line = std::find_if(report.begin(), report.end(),
                           [](const std::string &l) { return l.rfind("no   family", 0) == 0; });
  EXPECT_NE(line, report.end());
  for (++line; line != report.end() && !line->empty(); ++line) {
    std::istringstream fields(*line);
    int number = 0;
    std::string family, part;
    fields >> number >> family >> part;
    if (part.find('/') != std::string::npos) family += " " + part;
    model.toolset_of[family] = number;
  }
  return model;
}

// The labels (route step numbers, 0 for markers) of a run sheet file, in order.
inline std::vector<int> labels_of(const fs::path &proc_file) {
  std::vector<int> labels;
  const auto lines = lines_of(read_file(proc_file));
  for (std::size_t i = 3; i < lines.size(); ++i) labels.push_back(std::stoi(lines[i]));
  return labels;
}

}  // namespace tavrin_test
