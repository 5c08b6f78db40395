// Placeholder bodies so that initialisation and the core link while the
// operator and cost models are being built; replaced by the real models.
#include "input/model_extras.h"

namespace tavrin {

void create_operator_and_cost_models() {}
void read_operators_file() {}
void read_cost_file() {}
void setup_operator_block(OperatorBlock &, std::int32_t) {}
void book_operator_work(const OperatorBlock &, int, std::int32_t, std::int32_t) {}
void write_operator_report() {}

}  // namespace tavrin
