// Turning a tool set row into the parameters of its machine side and its queue
// side. Both sides run the same row-to-parameters step, so each console line of
// that step appears twice per tool set.
#include "input/toolset_setup.h"

#include <algorithm>

#include "core/operator_model.h"
#include "frame/engine_state.h"
#include "frame/numeric.h"
#include "frame/reporting.h"
#include "input/chamber_code.h"

namespace tavrin {

namespace {

constexpr std::int32_t kGammaShapeUnit = 100000;      // mean values from here on carry a shape
constexpr std::int32_t kMaintenanceLots = 2000000;    // intervals above count processed lots
constexpr std::int32_t kMaintenanceWafers = 3000000;  // intervals above count processed wafers
constexpr std::int32_t kWaferBatchingFrom = 1000;     // batch limits above count wafers
constexpr std::int32_t kSetupAwareFrom = 20;

// The row values both sides start from.
struct RowParams {
  std::int32_t machines = 0;
  std::int32_t max_batches = 0;
  std::int32_t min_batches = 0;
  std::int32_t rule_code = 0;
  std::int32_t mtbf = 0;
  std::int32_t maint_interval[2] = {0, 0};
  std::int32_t min_wafers = 0;
  std::int32_t setup_kind = 0;
  std::int32_t base_time = 0;
  std::int32_t recipe_time[kRecipeCount] = {};
  OperatorBlock operators{};
};

// Activity times and operator codes in the order of the operator block.
OperatorBlock operator_block_from_row(const ToolsetRow &row) {
  static constexpr int kPairs[kOpProcess + 1][2] = {
      {kPreDelay, kPreDelayOp}, {kPostDelay, kPostDelayOp},   {kUnlD, kUnlDOp},
      {kMttr, kMttrOp},         {kMaint1Duration, kMaint1Op}, {kMaint2Duration, kMaint2Op},
      {kSetupTime1, kSetupOp},  {kSetupTime2, kSetupOp},      {kRecipeTime0, kBaseTimeOp}};
  OperatorBlock block{};
  for (int k = 0; k <= kOpProcess; ++k) {
    block[k].time = row[kPairs[k][0]];
    block[k].code = row[kPairs[k][1]];
  }
  return block;
}

void apply_chamber_code(RowParams &p, std::int32_t t) {
  const std::optional<ChamberCode> code = chamber_code(p.max_batches);
  if (code) {
    // The product is formed in 64 bits and then saturated, so a huge machine count cannot wrap to
    // a negative number before the limit below is applied.
    p.machines = saturate_to_int32(std::int64_t{p.machines} * code->machine_factor);
    if (code->longer_recipes) {
      for (std::int32_t &time : p.recipe_time) {
        time = truncate_to_int32(static_cast<float>(time) * 1.25f);
      }
    }
  } else {
    console_log() << "\nToolset " << t << ": error, bad batch size\n"
                  << "min_batches and max_batches set to 1\n";
    p.min_batches = 1;
    p.max_batches = 1;
  }
  // This limit is reached only by rows with min_batches 0; rows with other batch limits keep their
  // machine count.
  if (p.machines > kMaxMachinesUnbatched) {
    console_log() << "\n Toolset " << t << ": number of machines limited to "
                  << kMaxMachinesUnbatched << ".\n"
                  << " batch size will not be modelled correctly.\n";
    p.machines = kMaxMachinesUnbatched;
  }
}

void apply_batch_sizes(RowParams &p, std::int32_t t) {
  if (p.min_batches == 0) apply_chamber_code(p, t);
  // Runs after the chamber code step, whose results pass it: a valid code keeps the minimum at 0,
  // a bad one has set both limits to 1. A row with 6 and 4 ends as 1 and 1, which is_batching
  // treats as no batching.
  if (p.min_batches > p.max_batches && p.min_batches > 0) {
    console_log() << " The minimum number of batches (min_batches) " << p.min_batches
                  << "\n has to be equal or smaller than the maximum number of batches (max_batch) "
                  << p.max_batches << "\n in toolset no. " << t
                  << "\n min_batches and max_batches set to 1 \n";
    p.min_batches = 1;
    p.max_batches = 1;
  }
}

RowParams row_to_params(std::int32_t t) {
  RowParams p;
  // The count and the row vector are checked separately, so an index outside either one yields the
  // zero defaults rather than a read past the rows.
  if (t < 0 || t >= engine().model.toolset_count ||
      static_cast<std::size_t>(t) >= engine().model.toolset_rows.size()) {
    return p;
  }
  const ToolsetRow &row = engine().model.toolset_rows[t];
  p.machines = row[kMachines];
  p.max_batches = row[kMaxBatches];
  p.min_batches = row[kMinBatches];
  p.rule_code = row[kRuleCode];
  p.mtbf = row[kMtbf];
  p.maint_interval[0] = row[kMaint1Interval];
  p.maint_interval[1] = row[kMaint2Interval];
  p.min_wafers = row[kMinWafers];
  p.setup_kind = row[kSetupKind];
  p.base_time = row[kBaseTime];
  for (int r = 0; r < kRecipeCount; ++r) p.recipe_time[r] = row.recipe_time(r);
  p.operators = operator_block_from_row(row);
  // The block is filled from the raw row before the batch sizes are applied, so the factor 1.25 of
  // a chamber code changes recipe_time but not the processing time held in the operator block.
  setup_operator_block(p.operators, t);
  apply_batch_sizes(p, t);
  return p;
}

bool is_batching(std::int32_t min_batches, std::int32_t max_batches) {
  return min_batches > 0 && max_batches > 1;
}

// A mean of 100000 or more carries a gamma shape in its upper digits: the shape
// (in tenths) replaces the run-wide one, the mean keeps the lower five digits.
void decode_gamma_shape(std::int32_t &mean, double &shape) {
  if (mean < kGammaShapeUnit) return;
  // The integer division drops the mean first: 2500480 gives 25 and so a shape of 2.5, then
  // 2500000 is subtracted and a mean of 480 remains. Smaller means return above and leave the
  // shape already in force.
  shape = (mean / kGammaShapeUnit) * 0.1;
  mean -= static_cast<std::int32_t>(shape * 1000000.0);
}

void decode_maintenance_interval(std::int32_t value, std::int32_t &interval,
                                 MaintenanceKind &kind) {
  // A value of 2000025 means every 25 lots and 3000500 means every 500 wafers, while 1440 stays an
  // interval of 1440 minutes.
  if (value > kMaintenanceLots && value < kMaintenanceWafers) {
    interval = value - kMaintenanceLots;
    kind = MaintenanceKind::kLots;
  } else if (value > kMaintenanceWafers) {
    interval = value - kMaintenanceWafers;
    kind = MaintenanceKind::kWafers;
  } else {
    interval = value;
    kind = MaintenanceKind::kMinutes;
  }
}

// The values both sides keep alike.
template <typename SideParams>
void copy_common(const RowParams &p, SideParams &side) {
  side.machines = p.machines;
  side.setup_kind = p.setup_kind;
  side.base_time = p.base_time;
  std::copy(std::begin(p.recipe_time), std::end(p.recipe_time), side.recipe_time);
  side.operators = p.operators;
  side.setup_time1 = p.operators[kOpSetup1].time;
  side.setup_time2 = p.operators[kOpSetup2].time;
}

}  // namespace

std::optional<ChamberCode> chamber_code(std::int32_t code) {
  static constexpr ChamberCode kCodes[] = {{1, false}, {2, true}, {2, false}, {3, true},
                                           {3, false}, {4, true}, {4, false}, {5, true}};
  // Codes count from 1 and the table from 0, so the range check has to come before the lookup. The
  // even codes are those that lengthen the recipes.
  if (code < 1 || code > 8) return std::nullopt;
  return kCodes[code - 1];
}

// Gives the machine count that apply_chamber_code would arrive at, without its console lines and
// without changing anything. A bad code leaves the count as it is apart from the limit.
std::int64_t machines_after_chamber_code(const ToolsetRow &row) {
  std::int64_t machines = row[kMachines];
  if (row[kMinBatches] != 0) return machines;
  if (const std::optional<ChamberCode> code = chamber_code(row[kMaxBatches])) {
    machines *= code->machine_factor;
  }
  return std::min<std::int64_t>(machines, kMaxMachinesUnbatched);
}

MachineParams machine_params_from_row(std::int32_t t) {
  const RowParams p = row_to_params(t);
  MachineParams m;
  copy_common(p, m);
  m.max_batches = p.max_batches;
  m.min_batches = p.min_batches;
  m.rule_code = p.rule_code;
  m.mtbf = p.mtbf;
  m.min_wafers = p.min_wafers;

  m.mttr = p.operators[kOpRepair].time;
  m.maint_duration[0] = p.operators[kOpMaint1].time;
  m.maint_duration[1] = p.operators[kOpMaint2].time;
  m.pre_delay = p.operators[kOpPreDelay].time;
  m.post_delay = p.operators[kOpPostDelay].time;

  // The switches clear only the working values; the operator block keeps the row's times. They
  // come before the flags and the shape decoding, so setup_used sees the cleared kind and a repair
  // time of 0 leaves ga_mttr untouched.
  if (engine().config.no_mttr) m.mttr = 0;
  if (engine().config.no_maint) m.maint_duration[0] = m.maint_duration[1] = 0;
  if (engine().config.no_delay) m.pre_delay = m.post_delay = 0;
  if (engine().config.no_setup) m.setup_kind = 0;

  m.setup_used = m.setup_kind > 0;
  // Batching is settled first because it rules out two other features: it clears the base time,
  // which then makes base_time_used false, and it disables wafer scaling whatever min_wafers says.
  m.batching = is_batching(m.min_batches, m.max_batches);
  if (m.batching) m.base_time = 0;
  m.wafer_scaling = m.min_wafers >= 1 && m.min_wafers <= 24 && !m.batching;
  m.base_time_used = m.base_time > 0;

  // The decoded shapes stay in force for the tool sets that follow.
  decode_gamma_shape(m.mtbf, engine().config.ga_mtbf);
  decode_gamma_shape(m.mttr, engine().config.ga_mttr);

  for (int i = 0; i < 2; ++i) {
    decode_maintenance_interval(p.maint_interval[i], m.maint_interval[i], m.maint_kind[i]);
  }
  return m;
}

QueueParams queue_params_from_row(std::int32_t t) {
  const RowParams p = row_to_params(t);
  QueueParams q;
  copy_common(p, q);
  // With no_trans the value is 0 and not negative, so transport_minutes returns 0 and does not
  // turn to the matrix.
  q.unl_d = engine().config.no_trans ? 0 : p.operators[kOpTransport].time;

  // A positive run-wide rule overrides the rule code of every row. Code 203 splits into dispatch
  // type 2 and rule 3, which sets both customer_rule and rule_active.
  const std::int32_t code =
      engine().config.dispatch_rule_all > 0 ? engine().config.dispatch_rule_all : p.rule_code;
  q.dispatch_type = code / 100;
  q.rule = code % 100;
  q.customer_rule = q.dispatch_type > 0;
  q.rule_active = q.rule >= 1 && q.rule <= 5;

  q.max_lots = p.max_batches;
  q.min_lots = p.min_batches;
  q.batching = is_batching(p.min_batches, p.max_batches);
  if (q.batching) q.base_time = 0;
  // Limits of 1025 and 1050 give max_wafers 50. Such a row also satisfies is_batching, so wafer
  // batching comes on top of batching.
  q.wafer_batching = p.min_batches > kWaferBatchingFrom && p.max_batches > kWaferBatchingFrom + 1;
  if (q.wafer_batching) q.max_wafers = p.max_batches - kWaferBatchingFrom;
  q.batch_wait_active = q.batching && engine().config.batch_wait > 0;

  q.usage_trace = engine().config.trace_on && (engine().config.trace_toolset == kAllToolsets ||
                                               engine().config.trace_toolset == t);

  q.setup_used = q.setup_kind > 0;
  // The kinds overlap on purpose: 21 is both a stepper and setup aware, while 11 is a stepper
  // only.
  q.stepper = q.setup_kind == 11 || q.setup_kind == 21;
  q.implanter = q.setup_kind == 12 || q.setup_kind == 22;
  q.setup_aware = q.setup_kind > kSetupAwareFrom;
  return q;
}

}  // namespace tavrin
