// The transport matrix, for a fab of 0 to 128 tool sets (chosen by the first byte).
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz_support.h"
#include "input/transport_matrix.h"

TAVRIN_FUZZ_SET_UP

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  tavrin_fuzz::reset_engine_state();
  if (size == 0) return 0;
  const std::int32_t toolsets = data[0] % 129;
  std::istringstream in{std::string(tavrin_fuzz::as_text(data + 1, size - 1))};
  const tavrin::TransportMatrix matrix =
      tavrin::read_transport_matrix(&in, toolsets, 0, "mach_dat.fto", "mach_dat.mset");
  // Every row must be complete: the lot mover indexes it by destination.
  if (matrix.size() != static_cast<std::size_t>(toolsets)) __builtin_trap();
  for (const auto &row : matrix) {
    if (row.size() != static_cast<std::size_t>(toolsets)) __builtin_trap();
  }
  return 0;
}
