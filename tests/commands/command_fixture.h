// A small hand-built fab for the command tests: two tool sets of two machines,
// lots placed directly in buffers, storage and the lot status table, and a host
// that records what the commands tell it.
#pragma once

#include <memory>

#include "core/lot_mover.h"
#include "core/machine_group.h"
#include "core/stop_condition.h"
#include "core/toolset_queue.h"
#include "engine_reset.h"
#include "frame/engine_state.h"
#include "frame/reporting.h"
#include "test_support.h"

namespace tavrin_test {

class CommandTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    fresh_engine();
    tavrin::engine().host.remote_mode = true;
    tavrin::engine().host.host_window = host.handle;
    tavrin::console_log().open("console.log");
    tavrin::engine().model.toolset_count = 2;
    for (int t = 0; t < 2; ++t) {
      tavrin::engine().fab.toolset_queues.push_back(std::make_unique<tavrin::ToolsetQueue>(t));
      tavrin::engine().fab.machine_groups.push_back(std::make_unique<tavrin::MachineGroup>(t));
      tavrin::engine().fab.toolset_queues.back()->params.machines = 2;
      tavrin::engine().fab.machine_groups.back()->params.machines = 2;
    }
    sim_time = 300;
  }
  void TearDown() override {
    fresh_engine();
    ScratchDirTest::TearDown();
  }

  tavrin::ToolsetQueue &queue(int t) { return *tavrin::engine().fab.toolset_queues[t]; }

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
    tavrin::LotStatus &status = tavrin::engine().lots.lot_status[lot];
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
    tavrin::console_log().flush();
    return read_file("console.log");
  }

  RecordingHost host;
};

}  // namespace tavrin_test
