// A test fixture that runs the engine on a model in its scratch directory.
#pragma once

#include <string>

#include "core/lot_exit.h"
#include "core/lot_mover.h"
#include "core/lot_starter.h"
#include "core/machine_group.h"
#include "core/toolset_queue.h"
#include "core_model.h"
#include "engine_reset.h"
#include "frame/engine_state.h"
#include "stats/running_stats.h"
#include "tavrin/tavrin.h"

namespace core_test {

class CoreRunTest : public tavrin_test::ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    fresh_load();
  }
  // What a fresh load of the engine gives: one Init allowed, nothing of an
  // earlier model.
  void fresh_load() {
    tavrin_undo_init();
    tavrin_test::fresh_engine();
  }
  // Initialises the engine in remote mode on the model in "in/"; options are
  // added after the directory options. Returns the result of the init export.
  int init(const std::string &options, bool with_lot_file = true) {
    std::string line = "-in_dir in -out_dir out -set_rand 5 " + options;
    if (with_lot_file) line += " -in_strt lots.strt";
    std::int32_t remote = 1;
    return tavrin_init(&host.handle, line.c_str(), "", "", &remote);
  }
  void TearDown() override {
    fresh_load();  // nothing of this test, its host window least of all, outlives it
    ScratchDirTest::TearDown();
  }
  int sim(std::int32_t minutes, const char *lot_line = "") {
    std::int32_t m = minutes;
    return tavrin_sim(&m, lot_line);
  }
  // Runs one minute per call until the work of `minute` is done (sim_time is
  // then minute + 1).
  void complete(std::int32_t minute) {
    while (sim_time <= minute) ASSERT_EQ(sim(1), 1) << "at minute " << sim_time;
  }

  tavrin::ToolsetQueue &queue(int t) {
    return *tavrin::engine().fab.toolset_queues[static_cast<std::size_t>(t)];
  }
  tavrin::MachineGroup &group(int t) {
    return *tavrin::engine().fab.machine_groups[static_cast<std::size_t>(t)];
  }

  tavrin_test::RecordingHost host;
};

}  // namespace core_test
