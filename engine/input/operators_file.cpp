// The operators file: working-time parameters of one operator, four values on
// lines 3, 5, 7 and 9; the other lines are labels.
#include "input/operators_file.h"

#include <sstream>
#include <string>
#include <vector>

#include "core/operator_model.h"
#include "frame/engine_state.h"
#include "frame/reporting.h"
#include "input/model_lines.h"

namespace tavrin {

namespace {

// A value that is 0 or negative (or missing) leaves the default.
template <typename T>
void take_if_positive(T value, T &setting) {
  if (value > 0) setting = value;
}

}  // namespace

void read_operators_file() {
  std::vector<std::string> lines;
  if (!read_model_lines(engine().config.operators_file, lines)) return;
  OperatorModel &model = engine().operator_model;
  take_if_positive(decimal_on_line(lines, 3), model.hours_per_week);
  take_if_positive(decimal_on_line(lines, 5), model.vacation_weeks);
  take_if_positive(decimal_on_line(lines, 7), model.loss_percent);
  take_if_positive(integer_on_line(lines, 9), model.extra_minutes);
  if (engine().config.no_out) return;
  std::ostringstream text;
  text << "Operator data loaded: " << model.hours_per_week << ' ' << model.vacation_weeks << ' '
       << model.loss_percent << ' ' << model.extra_minutes;
  log_line(text.str());
}

}  // namespace tavrin
