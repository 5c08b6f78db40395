// The tool set file: the reader with its checks, then every row turned into the
// parameters of its machine side and queue side (chamber codes, gamma shapes,
// maintenance kinds, rule codes, operator codes).
#include <cstdint>
#include <sstream>
#include <string>

#include "frame/engine_state.h"
#include "fuzz_support.h"
#include "input/toolset_file.h"
#include "input/toolset_setup.h"

TAVRIN_FUZZ_SET_UP

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  tavrin_fuzz::reset_engine_state();
  std::istringstream in{std::string(tavrin_fuzz::as_text(data, size))};
  tavrin::ToolsetRows rows;
  const std::int32_t count = tavrin::read_toolset_file(&in, "mach_dat.mset", rows);
  if (count <= 0) return 0;
  tavrin::engine().model.toolset_rows = std::move(rows);
  tavrin::engine().model.toolset_count = count;
  for (std::int32_t t = 0; t < count; ++t) {
    tavrin::machine_params_from_row(t);
    tavrin::queue_params_from_row(t);
  }
  return 0;
}
