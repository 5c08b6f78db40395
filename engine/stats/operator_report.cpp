// The operator demand report (".opo"): booked minutes and operators needed per
// operator group.
#include <cmath>
#include <cstdint>

#include "core/operator_model.h"
#include "frame/engine_state.h"
#include "frame/reporting.h"
#include "stats/final_output_files.h"

namespace tavrin {

namespace {

// Operators needed for `minutes` of work when one operator works `available`
// minutes: the whole operators the minutes fill, plus one.
std::int64_t operators_needed(std::int64_t minutes, double available) {
  const double count = std::trunc(static_cast<double>(minutes) * (1.0 / available)) + 1.0;
  if (!(count < 9.0e18)) return INT64_MAX;
  if (count < -9.0e18) return INT64_MIN;
  return static_cast<std::int64_t>(count);
}

}  // namespace

bool write_operator_report() {
  if (!engine().config.operators_on) return true;
  const double available = engine().operator_model.working_minutes(static_cast<double>(sim_time) -
                                                                   engine().config.use_start);
  platform::OutputFile out(engine().config.opo_file, platform::FileMode::kReplace);
  if (!out.is_open()) return false;
  // Without working time in the measured period no number of operators can be
  // derived; the minutes are still shown.
  const bool measurable = available > 0.0 && std::isfinite(available);
  for (const auto &[group, minutes] : engine().operator_model.operator_demand) {
    out << "operator " << group << "  minutes: " << minutes
        << "  number of operators: " << (measurable ? operators_needed(minutes, available) : 0)
        << '\n';
  }
  if (!measurable) {
    out << "No working time of an operator between minute " << engine().config.use_start
        << " and minute " << sim_time << ": the numbers of operators are given as 0.\n";
  }
  return finish_output_file(out);
}

}  // namespace tavrin
