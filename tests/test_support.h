// Helpers shared by the test binaries: a scratch working directory per test,
// file helpers, and a host window that records the engine's messages.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tavrin/tavrin.h"

namespace tavrin_test {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void write_file(const fs::path &path, const std::string &text) {
  fs::create_directories(path.parent_path().empty() ? fs::path(".") : path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Folder of fixture files beside the tests: tests/<relative>.
inline fs::path fixture(const std::string &relative) {
  return fs::path(TAVRIN_TEST_DATA_DIR) / relative;
}

// The 37 values of an ordinary tool set line: one machine, no batching, no
// failures to speak of, no setups, transport 0, every recipe 10 minutes.
inline std::vector<int> toolset_values(int label) {
  std::vector<int> v(37, 0);
  v[0] = label;
  v[1] = 1;       // machines
  v[3] = 1;       // max_batches
  v[4] = 1;       // min_batches
  v[12] = 99999;  // mtbf
  v[13] = 10;     // mttr
  for (int r = 28; r < 37; ++r) v[r] = 10;
  return v;
}

inline std::string tab_joined(const std::vector<int> &values) {
  std::string line;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) line += '\t';
    line += std::to_string(values[i]);
  }
  return line;
}

// A tool set file with one line per row.
inline void write_toolset_file(const fs::path &path, const std::vector<std::vector<int>> &rows) {
  std::string text = "Tool sets\n" + std::to_string(rows.size()) + "\nlabel\tmachines\t...\n";
  for (const auto &row : rows) text += tab_joined(row) + "\n";
  write_file(path, text);
}

// A model folder with n ordinary tool sets ("mach_dat.mset").
inline void write_model(const fs::path &dir, int toolsets) {
  std::vector<std::vector<int>> rows;
  for (int t = 0; t < toolsets; ++t) rows.push_back(toolset_values(t));
  write_toolset_file(dir / "mach_dat.mset", rows);
}

// A run sheet "<process>.proc" with steps {toolset, recipe[, rework]}.
inline void write_run_sheet(const fs::path &dir, int process,
                            const std::vector<std::vector<int>> &steps) {
  std::string text = "Process " + std::to_string(process) + "\n" + std::to_string(steps.size()) +
                     "\nstep\ttoolset\trecipe\trework\n";
  for (std::size_t j = 0; j < steps.size(); ++j) {
    std::vector<int> line{static_cast<int>(j) + 1};
    line.insert(line.end(), steps[j].begin(), steps[j].end());
    text += tab_joined(line) + "\n";
  }
  write_file(dir / (std::to_string(process) + ".proc"), text);
}

// Runs each test in its own empty working directory, removed afterwards, so that
// "console.log" and output files of one test never meet another's.
class ScratchDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    scratch_ = fs::temp_directory_path() / ("tavrin_" + std::string(info->test_suite_name()) + "_" +
                                            info->name() + "_" + std::to_string(::getpid()));
    fs::remove_all(scratch_);
    fs::create_directories(scratch_);
    previous_ = fs::current_path();
    fs::current_path(scratch_);
  }
  void TearDown() override {
    fs::current_path(previous_);
    std::error_code ec;
    fs::remove_all(scratch_, ec);
  }
  const fs::path &scratch() const { return scratch_; }

 private:
  fs::path scratch_;
  fs::path previous_;
};

// A host window that records every message and message box.
struct RecordingHost {
  struct Message {
    unsigned code;
    std::string text;
    bool has_text;
  };
  struct Box {
    std::string title;
    std::string text;
    int style;
  };
  std::vector<Message> messages;
  std::vector<Box> boxes;
  int box_answer = TAVRIN_IDOK;
  TavrinHostWindow window{&RecordingHost::proc, &RecordingHost::box, this};
  TavrinHostWindow *handle = &window;

  std::vector<std::string> texts(unsigned code) const {
    std::vector<std::string> out;
    for (const auto &m : messages)
      if (m.code == code) out.push_back(m.text);
    return out;
  }

  static intptr_t proc(void *context, unsigned message, uintptr_t, intptr_t lparam) {
    auto *self = static_cast<RecordingHost *>(context);
    const char *text = reinterpret_cast<const char *>(lparam);
    self->messages.push_back({message, text ? text : "", text != nullptr});
    return 0;
  }
  static int box(void *context, const char *title, const char *text, int style) {
    auto *self = static_cast<RecordingHost *>(context);
    self->boxes.push_back({title, text, style});
    return self->box_answer;
  }
};

}  // namespace tavrin_test
