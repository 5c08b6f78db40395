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

// Runs each test in its own empty working directory, removed afterwards, so that
// "console.log" and output files of one test never meet another's.
class ScratchDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    scratch_ = fs::temp_directory_path() /
               ("tavrin_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" +
                std::to_string(::getpid()));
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
