// Machines whose idle step is known at the minute they finish. A machine that
// finished a lot becomes idle two minutes later; when by then nothing can take
// it down (no maintenance or failure due, no manual downtime, the call still
// running), its finishing step files it here for that minute instead of
// waking it, and the minute settles it without stepping its group.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/transfer_lists.h"

namespace tavrin {

class IdleSettlements {
 public:
  // Machine `slot` is settled in `minute`, at most two minutes ahead.
  // Inline in the finish but for the growth, which would lengthen it.
  [[gnu::always_inline]] void file(std::int32_t minute, MachineSlotRef slot) {
    std::vector<MachineSlotRef> &due = due_[ring_index(minute)];
    if (due.size() != due.capacity()) [[likely]] {
      due.push_back(slot);
    } else {
      append_growing(due, slot);
    }
  }

  // Calls settle(slot) for every machine filed for `minute`, and forgets them.
  template <typename Settle>
  void take(std::int32_t minute, Settle settle) {
    std::vector<MachineSlotRef> &due = due_[ring_index(minute)];
    if (due.empty()) return;
    for (const MachineSlotRef slot : due) settle(slot);
    due.clear();
  }

  // Forgets every filed machine: a new call steps every machine anyway.
  void clear() {
    for (std::vector<MachineSlotRef> &due : due_) due.clear();
  }

 private:
  static std::size_t ring_index(std::int32_t minute) {
    return static_cast<std::size_t>(static_cast<std::uint32_t>(minute) & 3u);
  }

  std::array<std::vector<MachineSlotRef>, 4> due_;  // by minute, modulo 4
};

}  // namespace tavrin
