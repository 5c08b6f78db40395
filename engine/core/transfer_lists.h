// The end-of-minute transfer: during a minute every participant writes only its
// own outgoing mailboxes and notes each write here; after all participants have
// worked, the main loop copies the noted mailboxes to their receivers, one kind
// of hand-over after the other in the order of the members below, and empties
// the lists. Each kind is named by its member; a mailbox names the member that
// hands it over. Costs follow the traffic.
#pragma once

#include <cstdint>
#include <vector>

namespace tavrin {

struct MachineSlotRef {
  std::int32_t toolset;
  std::int32_t machine;
};

struct TransferLists {
  bool new_lot_ready = false;     // lot starter's new lot -> lot mover's inbox
  bool lot_outbox_ready = false;  // lot mover's outbox -> lot output
  // The arrivals (lot mover -> tool set, to_toolset) are not listed here: they
  // are the entries of LotMover::routed, walked in the order they were put there.
  std::vector<std::int32_t> from_toolset;  // tool set departure -> lot mover
  std::vector<MachineSlotRef> dispatch;    // tool set dispatch -> machine input
  std::vector<MachineSlotRef> output;      // machine side output -> tool set return
  std::vector<MachineSlotRef> idle;        // idle flag -> tool set free flag
  std::vector<MachineSlotRef> down;        // down flag -> tool set down flag
  std::vector<MachineSlotRef> finished;    // machine finished -> group finished inbox
  // Finished lots of groups without a base time, noted by the previous
  // transfer: the group's work would only hand them on in the minute after
  // they finished, so this transfer does, with `output`, and the group is not
  // visited for them.
  std::vector<MachineSlotRef> forward;
  // Only with -p1:
  std::vector<MachineSlotRef> interruptible;  // interruptible flag -> tool set
  std::vector<MachineSlotRef> handback;       // interrupted work -> tool set
  std::vector<MachineSlotRef> interrupt;      // tool set request -> machine side
};

// Appends to one of the lists. Only the store is inline: the lists keep
// their room from minute to minute, so they seldom grow, and the growth inline
// lengthens the prologue of every caller. (Compared with != the size and
// capacity tell the compiler that push_back() cannot grow there.)
template <typename T>
[[gnu::noinline]] void append_growing(std::vector<T> &list, T value) {
  list.push_back(value);
}
template <typename T>
inline void append(std::vector<T> &list, T value) {
  if (list.size() != list.capacity()) [[likely]] {
    list.push_back(value);
  } else {
    append_growing(list, value);
  }
}
inline void note_machine_slot(std::vector<MachineSlotRef> &list, MachineSlotRef slot) {
  append(list, slot);
}

// Copies every noted mailbox to its receiver, in the order of TransferLists,
// and empties the lists (the three -p1 lists only with -p1). A return or an
// arrival that its tool set would take first in its next work is taken here
// where nothing could tell the difference (take_return_in_transfer,
// take_arrival_in_transfer), the arrivals after the flags.
void apply_transfers();

}  // namespace tavrin
