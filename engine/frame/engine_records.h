// The limits of a fab model and the engine's own per-lot status record. The
// records the plug-in shares (tokens, lot records, run sheets, tool set rows)
// are in shared/tavrin_records.h.
#pragma once

#include <cstdint>

namespace tavrin {

inline constexpr int kMaxToolsets = 128;
inline constexpr int kMachineSlots = 50;
inline constexpr int kMaxMachinesUnbatched = 20;
inline constexpr int kPrioClasses = 3;

// The machine slots 0 to machines - 1 as a bit set (bit m for machine m), as
// the tool set and its machine side keep their per-machine flags.
static_assert(kMachineSlots <= 64, "one bit per machine slot");
inline std::uint64_t machine_mask(std::int32_t machines) {
  if (machines <= 0) return 0;
  return machines >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << machines) - 1;
}

// Per-lot status behind the lot finder and the lot status report.
struct LotStatus {
  std::int32_t start = 0;
  std::int32_t prio = 0;
  std::int32_t process = 0;
  std::int32_t attribute = 0;
  std::int32_t wafers = 0;
  std::int32_t step = -9999;     // negative while travelling to that step
  std::int32_t toolset = -9999;  // tool set number or a location code (stored, ready, scrap)
  std::int32_t rework = 0;
  std::int32_t product = 0;
  float flow_factor = 5.5f;
  std::int32_t due = 1;
};

}  // namespace tavrin
