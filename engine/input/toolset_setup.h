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

// Parameters of the machine side of a tool set, kept as they are by its
// MachineGroup. What a visit of the minute loop reads comes first.
struct MachineParams {
  std::int32_t machines = 0;     // machines in service (the host may change it)
  bool batching = false;         // lots are processed in batches
  bool wafer_scaling = false;    // process and base times grow with the wafers
  bool base_time_used = false;   // finished lots are held for the base time
  bool setup_used = false;       // setups are taken (setup kind above 0)
  std::int32_t max_batches = 0;  // batch limits of the row
  std::int32_t min_batches = 0;
  std::int32_t rule_code = 0;               // the row's dispatch rule code
  std::int32_t mtbf = 0;                    // mean minutes between failures (shape decoded)
  std::int32_t mttr = 0;                    // mean repair minutes (shape decoded)
  std::int32_t maint_interval[2] = {0, 0};  // of each maintenance, in units of its kind
  MaintenanceKind maint_kind[2] = {MaintenanceKind::kMinutes, MaintenanceKind::kMinutes};
  std::int32_t maint_duration[2] = {0, 0};  // minutes of each maintenance
  std::int32_t min_wafers = 0;              // wafers counted at least with wafer scaling
  std::int32_t setup_kind = 0;
  std::int32_t setup_time1 = 0;
  std::int32_t setup_time2 = 0;
  std::int32_t base_time = 0;                   // minutes a finished lot is held; 0 none
  std::int32_t pre_delay = 0;                   // minutes before processing
  std::int32_t post_delay = 0;                  // minutes after processing
  std::int32_t recipe_time[kRecipeCount] = {};  // process minutes per recipe
  OperatorBlock operators{};
};

// Parameters of the queue side of a tool set, kept as they are by its
// ToolsetQueue. What a visit of the minute loop reads comes first.
struct QueueParams {
  std::int32_t machines = 0;       // machines in service (the host may change it)
  bool batching = false;           // lots are dispatched in batches
  bool customer_rule = false;      // the customer dispatcher is consulted
  bool batch_wait_active = false;  // a lot waiting longer than -batch_wait may go alone
  bool usage_trace = false;        // this tool set writes the trace files
  bool rule_active = false;        // rules 1 to 5 order the lists
  bool wafer_batching = false;     // a batch is limited by its wafers too
  bool setup_used = false;         // setup kind above 0
  bool setup_aware = false;        // setup kind above 20: the dispatch follows the setups
  bool stepper = false;            // setup kind 11 or 21
  bool implanter = false;          // setup kind 12 or 22
  std::int32_t min_lots = 0;       // batch limits in lots (unreduced)
  std::int32_t max_lots = 0;
  std::int32_t max_wafers = 0;     // wafer limit of a batch with wafer batching
  std::int32_t rule = 0;           // own rule: code modulo 100
  std::int32_t dispatch_type = 0;  // customer dispatch type: code / 100
  std::int32_t unl_d = 0;          // transport minutes; negative: transport matrix
  std::int32_t setup_kind = 0;
  std::int32_t setup_time1 = 0;
  std::int32_t setup_time2 = 0;
  std::int32_t base_time = 0;
  std::int32_t recipe_time[kRecipeCount] = {};  // process minutes per recipe
  OperatorBlock operators{};
};

// Machine side of tool set t from its row (may change the run-wide gamma shapes).
MachineParams machine_params_from_row(std::int32_t t);
// Queue side of tool set t from its row.
QueueParams queue_params_from_row(std::int32_t t);

}  // namespace tavrin
