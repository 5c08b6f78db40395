// Drives a whole engine through its exports, the way a host does: initialise a
// fixture model in the scratch directory, simulate, and reset at the end.
#pragma once

#include <string>

#include "engine_reset.h"
#include "tavrin/tavrin.h"
#include "test_support.h"

namespace tavrin_test {

class EngineRun {
 public:
  // Each run stands for a fresh load of the engine, which takes one Init.
  EngineRun() { fresh_engine(); }
  EngineRun(const EngineRun &) = delete;
  EngineRun &operator=(const EngineRun &) = delete;
  ~EngineRun() {
    tavrin_undo_init();
    fresh_engine();  // the host window goes with this run
  }

  // Initialises with a fixture folder as input directory and "out" as output
  // directory; returns the result of the initialisation.
  int init(const std::string &fixture_folder, const std::string &options, bool remote = true) {
    const std::string in_dir = fixture(fixture_folder).string();
    int32_t remote_flag = remote ? 1 : 0;
    return tavrin_init(&handle_, options.c_str(), in_dir.c_str(), "out", &remote_flag);
  }

  // Simulates the given minutes; returns the minutes completed (or -1).
  int sim(int32_t minutes, const char *lot_line = "") { return tavrin_sim(&minutes, lot_line); }

  RecordingHost host;

 private:
  TavrinHostWindow *handle_ = host.handle;
};

}  // namespace tavrin_test
