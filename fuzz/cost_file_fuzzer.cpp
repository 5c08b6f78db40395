// The cost file: a row count, three values and the rows it announces. Remote
// mode (set by the fuzz set-up) turns a bad row into a failed initialisation
// instead of the end of the process.
#include <cstdint>

#include "frame/engine_state.h"
#include "fuzz_support.h"
#include "input/cost_file.h"

TAVRIN_FUZZ_SET_UP

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  tavrin_fuzz::reset_engine_state();
  tavrin::engine().config.cost_on = true;
  tavrin::engine().config.cost_file =
      tavrin_fuzz::write_scratch_file("mach_dat.cost", tavrin_fuzz::as_text(data, size));
  tavrin::read_cost_file();
  // What was kept never exceeds what was announced.
  if (tavrin::engine().cost_table.rows.size() >
      static_cast<std::size_t>(tavrin::engine().cost_table.row_count)) {
    __builtin_trap();
  }
  return 0;
}
