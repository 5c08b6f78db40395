// A fixture for tests that reach into the engine's state: a scratch directory
// with an open console log, a recording host, and the settings, tool sets and
// whole engine state put back to a freshly loaded engine's.
#pragma once

#include "engine_reset.h"
#include "frame/engine_state.h"
#include "frame/reporting.h"
#include "test_support.h"

namespace tavrin {

class EngineStateTest : public tavrin_test::ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    tavrin_test::fresh_engine();
    engine().host.host_window = host.handle;
    console_log().open("console.log", std::ios::app);
  }
  void TearDown() override {
    console_log().close();
    engine().host.host_window = nullptr;
    ScratchDirTest::TearDown();
  }
  std::string log() {
    console_log().flush();
    return tavrin_test::read_file("console.log");
  }
  // Installs tool set rows as if the tool set file had been read.
  void use_rows(const std::vector<std::vector<int>> &rows) {
    engine().model.toolset_rows.clear();
    for (const auto &values : rows) {
      ToolsetRow row;
      for (std::size_t k = 0; k < values.size() && k < 37; ++k)
        row[static_cast<int>(k)] = values[k];
      engine().model.toolset_rows.push_back(row);
    }
    engine().model.toolset_count = static_cast<std::int32_t>(rows.size());
  }

  tavrin_test::RecordingHost host;
};

}  // namespace tavrin
