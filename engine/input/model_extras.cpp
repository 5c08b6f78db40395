/*
 * Resets the operator model, the cost table and the cost events in one call.
 */
#include "input/model_extras.h"

#include "core/cost_events.h"
#include "core/operator_model.h"
#include "input/cost_file.h"

namespace tavrin {

void create_operator_and_cost_models() {
  reset_operator_model();
  reset_cost_table();
  reset_cost_events();
}

}  // namespace tavrin
