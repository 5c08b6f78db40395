// The operators file: four working-time values on fixed lines.
#include <cstdint>

#include "frame/engine_state.h"
#include "fuzz_support.h"
#include "input/operators_file.h"

// Feeds the input as text through a scratch file into one operators file read, with operators
// switched on in a freshly reset engine state.
TAVRIN_FUZZ_SET_UP

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  tavrin_fuzz::reset_engine_state();
  tavrin::engine().config.operators_on = true;
  tavrin::engine().config.operators_file =
      tavrin_fuzz::write_scratch_file("operators.in", tavrin_fuzz::as_text(data, size));
  tavrin::read_operators_file();
  return 0;
}
