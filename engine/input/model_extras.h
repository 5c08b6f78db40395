// Initialisation steps for the operator and cost models, called by initialisation.
#pragma once

namespace tavrin {

void create_operator_and_cost_models();  // both with their defaults
void read_operators_file();              // only called when operators are on
void read_cost_file();                   // only called when cost counting is on

}  // namespace tavrin
