// Run sheets: the loader reads "<process>.proc" from the input directory, sums
// the raw process times over the fab's tool sets and loads the sub run sheets
// that rework values ask for (the input is also the sub run sheet of tool set
// 0). The first byte sets the number of tool sets of the fab (0 to 15), whose
// process times are large enough to overflow sums.
#include <cstdint>
#include <string>

#include "frame/engine_state.h"
#include "fuzz_support.h"
#include "input/run_sheet_loader.h"

namespace {

constexpr std::int32_t kProcess = 7;

void make_fab(std::int32_t toolsets) {
  tavrin::engine().model.toolset_count = toolsets;
  tavrin::engine().model.toolset_rows.assign(static_cast<std::size_t>(toolsets),
                                             tavrin::ToolsetRow{});
  for (std::int32_t t = 0; t < toolsets; ++t) {
    tavrin::ToolsetRow &row = tavrin::engine().model.toolset_rows[static_cast<std::size_t>(t)];
    row[tavrin::kBaseTime] = t % 3 == 0 ? 0x3fffffff : t;
    for (int r = 0; r < tavrin::kRecipeCount; ++r) {
      row[tavrin::kRecipeTime0 + r] = t % 2 == 0 ? 0x7fffffff - r : 10 * r;
    }
  }
}

}  // namespace

TAVRIN_FUZZ_SET_UP

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  tavrin_fuzz::reset_engine_state();
  if (size == 0) return 0;
  make_fab(data[0] % 16);
  const auto text = tavrin_fuzz::as_text(data + 1, size - 1);
  tavrin_fuzz::write_scratch_file(std::to_string(kProcess) + ".proc", text);
  // The same bytes serve as the sub run sheet of a rework step at tool set 0.
  tavrin_fuzz::write_scratch_file(std::to_string(kProcess * 1000) + ".proc", text);

  tavrin::LotToken token;
  token.lot = 1;
  token.process = kProcess;
  token.wafers = 25;
  if (tavrin::load_run_sheet(token) != 0) return 0;
  // Loaded once: a second request must not read the file again.
  if (tavrin::load_run_sheet(token) != 0) __builtin_trap();
  tavrin::LotRecord record;
  record.flow_factor = 6.0f;
  tavrin::update_lot_record_after_start(token, record);
  return 0;
}
