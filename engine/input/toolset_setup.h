// Turning one tool set row into the working parameters of its machine side and
// its queue side, with the recodings (chamber codes, gamma shapes, maintenance
// kinds, rule codes, debug switches) and their console lines.
#pragma once

#include <array>
#include <cstdint>

#include "shared/tavrin_records.h"

namespace tavrin {

// One kind of work on a tool set that may need an operator.
struct OperatorEntry {
  std::int32_t code = 0;     // operator code GGKMMM
  std::int32_t time = 0;     // nominal time of the work (raw row value)
  std::int32_t minutes = 0;  // operator minutes precomputed with the nominal time
  std::int32_t group = -1;   // operator group; -1 none
  bool required = false;     // operator minutes are booked for this work
};

// Entries in order: pre delay, post delay, transport, repair, maintenance 1,
// maintenance 2, setup 1, setup 2, processing.
enum OperatorActivity : int {
  kOpPreDelay = 0,
  kOpPostDelay = 1,
  kOpTransport = 2,
  kOpRepair = 3,
  kOpMaint1 = 4,
  kOpMaint2 = 5,
  kOpSetup1 = 6,
  kOpSetup2 = 7,
  kOpProcess = 8,
};
using OperatorBlock = std::array<OperatorEntry, 9>;

// Kind of a maintenance interval.
enum class MaintenanceKind : std::int32_t { kMinutes = 0, kLots = 1, kWafers = 2 };

// Parameters of the machine side of a tool set.
struct MachineParams {
  std::int32_t machines = 0;
  std::int32_t max_batches = 0;
  std::int32_t min_batches = 0;
  std::int32_t rule_code = 0;
  std::int32_t mtbf = 0;
  std::int32_t mttr = 0;
  std::int32_t maint_interval[2] = {0, 0};
  MaintenanceKind maint_kind[2] = {MaintenanceKind::kMinutes, MaintenanceKind::kMinutes};
  std::int32_t maint_duration[2] = {0, 0};
  std::int32_t min_wafers = 0;
  std::int32_t setup_kind = 0;
  std::int32_t setup_time1 = 0;
  std::int32_t setup_time2 = 0;
  std::int32_t base_time = 0;
  std::int32_t pre_delay = 0;
  std::int32_t post_delay = 0;
  std::int32_t recipe_time[kRecipeCount] = {};
  OperatorBlock operators{};
  bool setup_used = false;
  bool batching = false;
  bool wafer_scaling = false;
  bool base_time_used = false;
};

// Parameters of the queue side of a tool set.
struct QueueParams {
  std::int32_t machines = 0;
  std::int32_t max_lots = 0;     // batch limits in lots (unreduced)
  std::int32_t min_lots = 0;
  std::int32_t max_wafers = 0;   // wafer limit of a batch with wafer batching
  std::int32_t rule = 0;         // own rule: code modulo 100
  std::int32_t dispatch_type = 0;  // customer dispatch type: code / 100
  bool customer_rule = false;
  bool rule_active = false;      // rules 1 to 5 order the lists
  std::int32_t unl_d = 0;        // transport minutes; negative: transport matrix
  std::int32_t setup_kind = 0;
  std::int32_t setup_time1 = 0;
  std::int32_t setup_time2 = 0;
  std::int32_t base_time = 0;
  std::int32_t recipe_time[kRecipeCount] = {};
  OperatorBlock operators{};
  bool batching = false;
  bool wafer_batching = false;
  bool batch_wait_active = false;
  bool usage_trace = false;      // this tool set writes the trace files
  bool setup_used = false;
  bool stepper = false;          // setup kind 11 or 21
  bool implanter = false;        // setup kind 12 or 22
  bool setup_aware = false;      // setup kind above 20
};

// Machine side of tool set t from its row (may change the run-wide gamma shapes).
MachineParams machine_params_from_row(std::int32_t t);
// Queue side of tool set t from its row.
QueueParams queue_params_from_row(std::int32_t t);

}  // namespace tavrin
