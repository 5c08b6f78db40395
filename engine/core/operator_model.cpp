/*
 * Decodes operator codes into minutes and groups and adds up the operator minutes of the work
 * done, per group. setup_operator_block() fills in the minutes, group and required flag of each
 * entry, and book_operator_work() relies on them, so a block has to be set up before work is
 * booked on it. Bookings before the configured use_start are left out of the demand.
 */
#include "core/operator_model.h"

#include <string>

#include "core/cost_events.h"
#include "frame/engine_state.h"
#include "frame/reporting.h"

namespace tavrin {

namespace {

// Machine work that books operator time is charged as a cost event: delays,
// repairs, the first maintenance, setups and processing. Transports belong to
// the queue side and are not charged, nor is the second maintenance.
constexpr bool is_cost_event(int activity) {
  return activity == kOpPreDelay || activity == kOpPostDelay || activity == kOpRepair ||
         activity == kOpMaint1 || activity == kOpSetup1 || activity == kOpProcess;
}

}  // namespace

std::optional<std::int32_t> operator_code_minutes(std::int32_t code, std::int32_t base_time) {
  if (code < 0 || code > kMaxOperatorCode) return std::nullopt;
  // Code 122050 splits into group 12, kind 2 and value 50, so a base time of 90 gives 45 minutes.
  const std::int32_t value = code % 1000;
  // Checked before the kind, so code 5000 gives 0 minutes and is not reported as invalid.
  if (value == 0) return 0;
  switch ((code % 10000) / 1000) {
    case 1:
      return value;
    case 2: {
      // Widened: a long actual duration times up to 999 does not fit 32 bits.
      const std::int64_t minutes = std::int64_t{base_time} * value / 100;
      if (minutes > INT32_MAX) return INT32_MAX;
      if (minutes < INT32_MIN) return INT32_MIN;
      return static_cast<std::int32_t>(minutes);
    }
    default:
      return std::nullopt;
  }
}

std::int32_t operator_code_group(std::int32_t code) {
  if (code < 0 || code > kMaxOperatorCode || code / 10000 == 0) return -1;
  return code / 10000;
}

void setup_operator_block(OperatorBlock &block, std::int32_t t) {
  for (OperatorEntry &entry : block) {
    const std::optional<std::int32_t> minutes = operator_code_minutes(entry.code, entry.time);
    if (!minutes) {
      const std::string text = "Error in operator code " + std::to_string(entry.code) +
                               " in toolset no. " + std::to_string(t) + "!";
      const char *consequence = " Set to: no operator required.";
      if (engine().host.remote_mode) {
        report_problem(text + consequence, kTitleEngineError, Icon::kError);
      } else {
        report_problem(text + "\n" + consequence, kTitleEngineError, Icon::kError);
      }
      entry.minutes = 0;
      entry.required = false;
    } else {
      entry.minutes = *minutes;
      // The operators_on switch is read here and kept in the entry; changing it later takes effect
      // only when the block is set up again.
      entry.required = *minutes != 0 && engine().config.operators_on;
    }
    entry.group = operator_code_group(entry.code);
  }
}

void book_operator_work(const OperatorBlock &block, int activity, std::int32_t base_time,
                        std::int32_t lot) {
  if (activity < 0 || activity >= static_cast<int>(block.size())) return;
  const OperatorEntry &entry = block[activity];
  if (!entry.required || sim_time < engine().config.use_start) return;
  std::int32_t minutes = 0;
  switch (activity) {
    case kOpPreDelay:
    case kOpPostDelay:
    case kOpMaint1:
    case kOpMaint2:
      // These use the minutes decoded at setup from entry.time; base_time has no effect on them.
      minutes = entry.minutes;
      break;
    case kOpTransport:
    case kOpRepair:
    case kOpSetup1:
    case kOpProcess:
      // Decoded again with the actual base time: 50 percent of 7 minutes books 3, as the division
      // drops the remainder.
      minutes = operator_code_minutes(entry.code, base_time).value_or(0);
      break;
    default:  // both setup times book the first setup entry
      return;
  }
  // Leaves before extra_minutes is added, so work of 0 minutes books nothing and counts no cost
  // event.
  if (minutes <= 0) return;
  // Group -1 is a key like the others and collects the work of codes without a group.
  engine().operator_model.operator_demand[entry.group] +=
      std::int64_t{engine().operator_model.extra_minutes} + minutes;
  if (engine().config.cost_on && is_cost_event(activity)) count_cost_event(lot);
}

}  // namespace tavrin
