/*
 * Answers host commands by reading or changing the engine's shared state directly; nothing here
 * advances simulated time. Commands that need a tool set's records get them from queue_of or
 * group_of, where null covers both a number out of range and a fab that was never built. These
 * commands and the WIP cap check their arguments before changing anything, so a refusal leaves the
 * state as it was. set_stop instead clears the old condition first and then sets up the new one.
 */
#include "api/fab_commands.h"

#include <string>

#include "api/lot_commands.h"
#include "api/toolset_records.h"
#include "core/stop_condition.h"
#include "frame/engine_state.h"
#include "frame/reporting.h"

namespace tavrin {

namespace {

void report_error(const std::string &text) {
  report_problem(text, kTitleError, Icon::kError);
}

// Announcements reach the host in every mode.
void announce(const std::string &text) {
  send_status(text);
}

std::string number(std::int32_t value) {
  return std::to_string(value);
}

// set_stop has already reset the old condition, so a refusal here does not bring it back.
int set_lot_stop(std::int32_t lot, std::int32_t step) {
  StopCondition &stop = engine().loop.stop_condition;
  const std::int32_t location = find_lot(lot);
  if (location >= kLocationReady) {
    report_error("Lot is ready or scrapped !");
    return -1;
  }
  // A location other than -1 means the status entry exists, so it is read without a test. A lot
  // now at step 12 is refused for step 12 or lower and accepted from 13 on.
  if (location != -1 && engine().lots.lot_status.find(lot)->step >= step) {
    report_error("Lot " + number(lot) + ", step " + number(step) + " has already been proceessed.");
    return -1;
  }
  stop.mode = StopMode::kLotStep;
  stop.armed = true;
  stop.lot = lot;
  stop.step = step;
  // An unknown lot is accepted as one still to be started, although find_lot has already warned
  // about it.
  if (location == -1) {
    announce("Simulation stops after lot " + number(lot) + " has been started and reached step " +
             number(step) + ".");
  } else {
    announce("Simulation stops as soon as lot " + number(lot) + " has reached step " +
             number(step) + ".");
  }
  return 0;
}

std::string ignored_range_text(const char *what, std::int32_t last) {
  return std::string(what) + " are available from no. 0 to " + number(last) +
         ".\nCommand will be ignored.";
}

}  // namespace

// Counts the lots in the priority lists themselves: lists of 4, 0 and 3 lots give 7.
int get_buffer_size(std::int32_t toolset) {
  if (const ToolsetQueue *queue = queue_of(toolset)) {
    std::size_t length = 0;
    for (const PrioList &list : queue->prio_lists) {
      length += list.size();
    }
    return static_cast<int>(length);
  }
  const std::string text =
      "Machines are available from no. 0 to " + number(engine().model.toolset_count - 1);
  if (engine().host.remote_mode) console_log() << '\n' << text << '\n';
  report_error(text);
  return -1;
}

int set_maintenance(std::int32_t toolset, std::int32_t machine, std::int32_t minutes) {
  MachineGroup *const found = group_of(toolset);
  if (found == nullptr) {
    report_error(ignored_range_text("Tool sets", engine().model.toolset_count - 1));
    return -1;
  }
  MachineGroup &group = *found;
  // The machine count and kMachineSlots are separate limits; the second bounds the slot index
  // whatever the count says.
  if (machine < 0 || machine >= group.params.machines || machine >= kMachineSlots) {
    report_error(ignored_range_text("Machines", group.params.machines - 1));
    return -1;
  }
  // A new request replaces one that is still waiting.
  group.slots[static_cast<std::size_t>(machine)].manual_downtime = minutes;
  return 0;
}

int machine_count(std::int32_t toolset, std::int32_t count) {
  ToolsetQueue *const queue = queue_of(toolset);
  MachineGroup *const group = group_of(toolset);
  if (queue == nullptr || group == nullptr) {
    report_error(ignored_range_text("Tool sets", engine().model.toolset_count - 1));
    return -1;
  }
  if (count < 1 || count > kMachineSlots) {
    report_error("1 to " + number(kMachineSlots) +
                 " machines maybe chosen in each toolset.\nCommand will be ignored.");
    return -1;
  }
  // An unchanged count must end here, since going on would draw new breakdown times for every
  // machine. The queue and the machine group hold separate copies of the count, which have to stay
  // equal.
  if (count == queue->params.machines) return 0;
  queue->params.machines = count;
  group->params.machines = count;
  // Slots above a lowered count keep what they hold; the machine step no longer
  // visits them.
  for (std::int32_t m = 0; m < count; ++m) group->draw_breakdown_times(m);
  return 0;
}

int change_wip(std::int32_t wip) {
  if (wip <= 0) {
    report_error("WIP must be larger than 0");
    return -1;
  }
  // Only the limit changes; lots already in the fab stay, even above a lowered cap.
  engine().config.wip_limit = wip;
  const std::string text =
      "Wip changed to " + number(wip) + " at " + number(sim_time) + " minutes.";
  log_info_line(text);
  announce(text);
  return 0;
}

int set_stop(std::int32_t mode, std::int32_t a, std::int32_t b) {
  StopCondition &stop = engine().loop.stop_condition;
  // This comes before the mode is examined, so an unknown mode still cancels the old condition,
  // along with a stop already requested, although the result is -1.
  stop.reset();
  engine().loop.stop_request = false;
  switch (mode) {
    case 1:
      return set_lot_stop(a, b);
    case 2:
      stop.mode = StopMode::kProcessStep;
      stop.armed = true;
      stop.process = a;
      stop.step = b;
      announce("Simulation stops as soon as any lot with process " + number(a) +
               " has reached step " + number(b) + ".");
      return -1;  // the host does not rely on the result of modes 2 and 3
    case 3:
      // The sign of b picks the direction, so zero has none: 20 watches for growth past the
      // threshold, a negative value for a fall.
      if (b == 0) return -1;
      stop.mode = StopMode::kBuffer;
      stop.buffer_check = true;
      stop.buffer_toolset = a;
      stop.threshold = b;
      announce("Simulation stops when buffer size of toolset " + number(a) +
               (b > 0 ? " exceeds " : " undercuts ") + number(b) + ".");
      return -1;
    default:
      return -1;
  }
}

}  // namespace tavrin
