// A small hand-built fab for the command tests: two tool sets of two machines,
// lots placed directly in buffers, storage and the lot status table, and a host
// that records what the commands tell it.
#pragma once

#include <memory>

#include "core/fab_state.h"
#include "core/machine_group.h"
#include "core/stop_condition.h"
#include "core/toolset_queue.h"
#include "frame/engine_state.h"
#include "frame/reporting.h"
#include "test_support.h"

namespace tavrin_test {

class CommandTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    tavrin::config = tavrin::RunConfig{};
    tavrin::remote_mode = true;
    tavrin::host_window = host.handle;
    tavrin::console_log.open("console.log");
    tavrin::lot_status.clear();
    tavrin::lot_map.clear();
    tavrin::fab_state = tavrin::FabState{};
    tavrin::stop_condition.reset();
    tavrin::stop_request = false;
    tavrin::toolset_count = 2;
    tavrin::toolset_queues.clear();
    tavrin::machine_groups.clear();
    for (int t = 0; t < 2; ++t) {
      tavrin::toolset_queues.push_back(std::make_unique<tavrin::ToolsetQueue>(t));
      tavrin::machine_groups.push_back(std::make_unique<tavrin::MachineGroup>(t));
      tavrin::toolset_queues.back()->machines = 2;
      tavrin::machine_groups.back()->machines = 2;
    }
    sim_time = 300;
  }
  void TearDown() override {
    tavrin::console_log.close();
    tavrin::host_window = nullptr;
    tavrin::toolset_queues.clear();
    tavrin::machine_groups.clear();
    tavrin::toolset_count = 0;
    ScratchDirTest::TearDown();
  }

  tavrin::ToolsetQueue &queue(int t) { return *tavrin::toolset_queues[t]; }

  // A lot waiting in the buffer of tool set t in class prio.
  void buffer_lot(std::int32_t lot, int t, std::int32_t prio, std::int32_t ready_time = 7) {
    tavrin::LotToken token;
    token.lot = lot;
    token.process = 1;
    token.prio = prio;
    token.ready_time = ready_time;
    token.wafers = 25;
    tavrin::list_push_back(queue(t).prio_lists[prio], token);
    place(lot, t, 1, prio);
  }
  // The lot status of a lot at a location (a tool set or a state code).
  void place(std::int32_t lot, std::int32_t location, std::int32_t step = 1,
             std::int32_t prio = 0) {
    tavrin::LotStatus &status = tavrin::lot_status[lot];
    status.toolset = location;
    status.step = step;
    status.prio = prio;
  }
  // Lot numbers of a buffer list, front first.
  std::vector<std::int32_t> lots_in(int t, int prio) {
    std::vector<std::int32_t> lots;
    for (const auto &token : queue(t).prio_lists[prio]) lots.push_back(token.lot);
    return lots;
  }
  std::vector<std::string> statuses() const { return host.texts(TAVRIN_MSG_STATUS); }
  std::string console() {
    tavrin::console_log.flush();
    return read_file("console.log");
  }

  RecordingHost host;
};

}  // namespace tavrin_test
