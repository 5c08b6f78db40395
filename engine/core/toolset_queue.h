// The queue side of one tool set: its buffer of waiting lots in three priority
// lists, the dispatch rules that order them, the hand-over of lots and batches
// to free machines, and the departure of finished lots after their transport
// time (with the rework and send-ahead decision). Stepped once per minute by the
// main loop; it sees its machines only through the mailboxes of the transfer.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "core/random.h"
#include "frame/engine_records.h"
#include "input/toolset_setup.h"
#include "shared/tavrin_records.h"

namespace tavrin {

// How a tool set orders its priority lists (rule codes 1 to 5; others keep FIFO).
enum class DispatchRule : std::int32_t {
  kFifo = 0,
  kCriticalRatio = 1,
  kShortestProcessTime = 2,
  kOperationDueDate = 3,
  kEarliestDueDate = 4,
  kWeightedShortestProcessTime = 5,
};

// One token of a list being ordered, with its key.
struct SortEntry {
  double key;
  PrioList::iterator node;
  bool waited;  // waited longer than sptf_wait (SPTF and WSPT)
};

// Storage every queue side reuses.
struct QueueScratch {
  // Nodes taken out of any token list wait here to be reused, so that lots
  // moving through the buffers allocate nothing once the fab has reached its
  // working size.
  PrioList spare_nodes;
  std::vector<SortEntry> sort_entries;  // the list being ordered
  std::vector<SortEntry> sort_scratch;  // the merge sort's second buffer
};

// Service order of the priority classes: highest (1), high (2), normal (0).
inline constexpr int kServiceOrder[kPrioClasses] = {1, 2, 0};

class ToolsetQueue {
 public:
  explicit ToolsetQueue(std::int32_t toolset_number);
  ToolsetQueue(const ToolsetQueue &) = delete;
  ToolsetQueue &operator=(const ToolsetQueue &) = delete;

  // Copies the parameters of the row (already recoded) and prepares the working
  // state: hold requests noted for the transfer, recipe counts, rule, streams
  // seeded with seed_value (the run-wide seed advanced for this tool set) + toolset.
  void set_up(const QueueParams &params, std::int32_t seed_value);

  // The tool set's work of one minute, in its fixed order.
  void work();
  // The next minute whose work can change anything, as far as the tool set
  // knows after its work of this minute: a departure falls due, or a dispatch
  // can start. Arrivals and returned lots wake the tool set for the next
  // minute anyway; changed machine flags see wake_for_new_flags().
  std::int32_t next_work_minute() const;
  // The first minute from `from` on in which dispatch() can hand anything to a
  // machine, with the buffer and the machines' flags as they stand: the next
  // even minute while lots wait and a machine is free, except that a batching
  // tool set without a customer rule waits until a batch can form (enough lots
  // of one recipe, or a lot waiting longer than the batch wait). INT32_MAX when
  // only an arrival or a machine that becomes free can make it act.
  std::int32_t next_dispatch_minute(std::int32_t from) const;
  // The minute the tool set must work after the transfer copied new free or
  // down flags: at once while the usage trace counts its machines (or with
  // -p1), else when a dispatch can start.
  std::int32_t wake_for_new_flags() const;
  // Adds the buffer length of every measured minute up to `through` that is not
  // yet in occupancy_sum: minutes without work leave the buffer unchanged, so
  // they are counted when the tool set works next (or at the end of a call).
  void account_occupancy(std::int32_t through);

  // Orders prio_lists[prio] by the tool set's rule (when a rule is active and
  // the list holds more than one token).
  void order_list(int prio);

  // After lots entered or left the buffer: recompute buffer_length, note the
  // buffer trace point and make the buffer stop check.
  void buffer_changed();
  void recompute_buffer_length();
  void record_buffer_trace() const;

  // Lowest-numbered machine below `machines` whose free flag is set, from `from`
  // on; -1 when none.
  std::int32_t lowest_free_machine(std::int32_t from = 0) const;
  // Machines below `machines` that are free and not down.
  std::int32_t available_free_machines() const;

  // The members are ordered so that what the minute loop reads whenever it
  // looks at the tool set lies together at the head of the record; the
  // per-machine mailboxes, read only for the machines named by a transfer or
  // a dispatch, come last.

  // Transfer bookkeeping (not part of the model): machines whose return or
  // hand-back box was written by the last transfer.
  std::uint64_t returns_pending = 0;
  std::uint64_t handbacks_pending = 0;
  bool arrival_pending = false;         // the arrival mailbox was written
  std::int32_t occupancy_through = -1;  // last minute counted into occupancy_sum

  // --- 1. arrival mailbox from the lot mover (transfer kind 3)
  LotToken arrival;
  // --- 2. per machine, copies of the machine side's flags (kinds 7, 8, 10)
  std::array<bool, kMachineSlots> free{};
  std::array<bool, kMachineSlots> interruptible{};
  std::array<bool, kMachineSlots> down{};
  // --- 4. the departing lot (kind 4)
  LotToken departure_box;
  // --- 5. last counts written to the trace files; customer rule state
  std::int32_t trace_available = 0;
  std::int32_t trace_in_use = 0;
  bool customer_rule = false;
  bool hold = false;  // set by a consultation of the customer dispatcher that answered hold
  // --- 7. per machine, interruption requests (kind 12, -p1)
  std::array<bool, kMachineSlots> interrupt_request{};
  // --- 8. statistics and identity
  std::int64_t occupancy_sum = 0;  // lot-minutes of buffer during the measurement period
  std::int32_t toolset = 0;
  std::int32_t buffer_length = 0;  // the three lists' lengths added up
  std::int32_t arrivals = 0;       // lots that entered the buffer
  std::int64_t wait_sum = 0;       // waiting minutes of lots taken from the buffer
  // --- 9. dispatch state
  LotToken arrival_seen;                                  // last token accepted from `arrival`
  std::array<std::int32_t, kRecipeCount> recipe_count{};  // waiting lots per recipe
  bool rule_active = false;
  std::int32_t rule = 0;
  std::int32_t dispatch_type = 0;
  DispatchRule ordering = DispatchRule::kFifo;
  std::int32_t departure_transport = 0;  // transport minutes of the departure being handled
  bool usage_trace = false;
  bool setup_aware = false;
  bool implanter = false;
  bool stepper = false;
  // --- 10. random streams
  RandomStream rework_rng;
  RandomStream machine_rng;
  // --- 11. departing lots waiting for their transport time
  PrioList departures;
  // --- 12. the waiting lots: [0] normal, [1] highest, [2] high priority
  // (a list's size() is its length)
  std::array<PrioList, kPrioClasses> prio_lists;
  // --- 13. parameters copied from the row
  std::array<std::int32_t, kRecipeCount> recipe_time{};
  std::int32_t max_lots = 0;
  std::int32_t min_lots = 0;
  std::int32_t max_wafers = 0;
  std::int32_t machines = 0;
  std::int32_t unl_d = 0;
  std::int32_t setup_kind = 0;
  std::int32_t setup_time1 = 0;
  std::int32_t setup_time2 = 0;
  std::int32_t base_time = 0;
  OperatorBlock operators{};
  // --- 14. batch flags and departure counters
  bool batching = false;
  bool wafer_batching = false;
  bool batch_wait_active = false;
  std::int32_t processed = 0;  // lots departed
  std::int32_t reworks = 0;
  std::int32_t sendahead_wafers = 0;

  // --- 3. per machine, lots handed back (kind 6) and interrupted lots (kind 11)
  std::array<LotToken, kMachineSlots> return_box{};
  std::array<LotToken, kMachineSlots> handback_box{};
  // --- 6. per machine, the lot or batch dispatched to it (kind 5)
  std::array<LotToken, kMachineSlots> dispatch_box{};
  // --- 10. last tokens accepted from the per-machine boxes
  std::array<LotToken, kMachineSlots> return_seen{};
  std::array<LotToken, kMachineSlots> handback_seen{};
  // --- 11. batch members per machine
  std::array<PrioList, kMachineSlots> batch_list;

 private:
  void take_returns();
  void schedule_departure(LotToken &token);
  void depart_one();
  void check_rework(LotToken &token);
  void take_handbacks();
  void take_arrival();
  void put_into_buffer(LotToken token);
  void dispatch();
  bool consult_dispatcher();
  void print_list(int prio);
  bool take_highest(LotToken &token);
  void send_to_machine(const LotToken &token, std::int32_t machine);
  void dispatch_single(const LotToken &token, std::int32_t machine);
  void plain_dispatch();
  void setup_dispatch();
  void batch_dispatch();
  std::int32_t collect_batch(std::int32_t recipe, std::int32_t machine,
                             std::initializer_list<int> lists, std::int32_t &wafers);
  void dispatch_batch(std::int32_t recipe, std::int32_t machine, std::initializer_list<int> lists,
                      std::int32_t prio);
  void request_interruption();
  void update_usage_trace();
  bool debug_here() const;
};

// Appends a token to a list, reusing a node of the engine's spare-node pool
// (lists hand their removed nodes back with release_front / release_node).
void list_push_back(PrioList &list, const LotToken &token);
void list_release_front(PrioList &list);
void list_release(PrioList &list, PrioList::iterator node);

}  // namespace tavrin
