// Placeholder bodies so that initialisation links while the operator and cost
// models are being built; replaced by the real readers.
#include "input/model_extras.h"

namespace tavrin {

void create_operator_and_cost_models() {}
void read_operators_file() {}
void read_cost_file() {}

}  // namespace tavrin
