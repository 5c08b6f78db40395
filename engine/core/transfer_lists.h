// The end-of-minute transfer: during a minute every participant writes only its
// own outgoing mailboxes and notes each write here; after all participants have
// worked, the main loop copies the noted mailboxes to their receivers, kind by
// kind in the order below, and empties the lists. Costs follow the traffic.
#pragma once

#include <cstdint>
#include <vector>

namespace tavrin {

struct MachineSlotRef {
  std::int32_t toolset;
  std::int32_t machine;
};

struct TransferLists {
  bool new_lot_ready = false;                 // 1: lot starter's new lot -> lot mover's inbox
  bool lot_outbox_ready = false;              // 2: lot mover's outbox -> lot output
  std::vector<std::int32_t> to_toolset;       // 3: lot mover -> tool set arrival
  std::vector<std::int32_t> from_toolset;     // 4: tool set departure -> lot mover
  std::vector<MachineSlotRef> dispatch;       // 5: tool set dispatch -> machine input
  std::vector<MachineSlotRef> output;         // 6: machine side output -> tool set return
  std::vector<MachineSlotRef> idle;           // 7: idle flag -> tool set free flag
  std::vector<MachineSlotRef> down;           // 8: down flag -> tool set down flag
  std::vector<MachineSlotRef> finished;       // 9: machine finished -> group finished inbox
  std::vector<MachineSlotRef> interruptible;  // 10: (-p1) interruptible flag -> tool set
  std::vector<MachineSlotRef> handback;       // 11: (-p1) hand-back -> tool set
  std::vector<MachineSlotRef> interrupt;      // 12: (-p1) tool set request -> machine side
};

// Appends a machine slot to one of the lists. Kept out of line: the flag checks
// that call it run for every machine step, and most of them note nothing.
void note_machine_slot(std::vector<MachineSlotRef> &list, MachineSlotRef slot);

// Copies every noted mailbox to its receiver, kinds 1 to 12 in order, and
// empties the lists (kinds 10 to 12 only with -p1).
void apply_transfers();

}  // namespace tavrin
