// The lot start file as a lot list: every line read and classified.
#include <cstdint>

#include "frame/engine_state.h"
#include "fuzz_support.h"
#include "input/lot_start_file.h"

TAVRIN_FUZZ_SET_UP

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  tavrin_fuzz::reset_engine_state();
  const std::string path =
      tavrin_fuzz::write_scratch_file("lots.strt", tavrin_fuzz::as_text(data, size));
  tavrin::LotStartFile file;
  file.read(path, "lots.strt");
  for (std::int32_t i = -1; i <= file.line_count(); ++i) file.classify(i);
  return 0;
}
