// The queue side of one tool set: its buffer of waiting lots in three priority
// lists, the dispatch rules that order them, the hand-over of lots and batches
// to free machines, and the departure of finished lots after their transport
// time (with the rework and send-ahead decision). Stepped once per minute by the
// main loop; it sees its machines only through the mailboxes of the transfer.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/list_order.h"
#include "core/random.h"
#include "core/ratio_order.h"
#include "core/token_queue.h"
#include "frame/engine_records.h"
#include "input/toolset_setup.h"
#include "shared/tavrin_records.h"
#include "tavrin/tavrin.h"

namespace tavrin {

// How a tool set orders its priority lists (rule codes 1 to 5; others keep FIFO),
// in one byte, which the visit's bookkeeping line has room for.
enum class DispatchRule : std::uint8_t {
  kFifo = 0,
  kCriticalRatio = 1,
  kShortestProcessTime = 2,
  kOperationDueDate = 3,
  kEarliestDueDate = 4,
  kWeightedShortestProcessTime = 5,
};

// A flag per machine slot, kept as bit m of one word and read as an array of
// flags: the dispatch checks test the word, the reports and traces a machine.
struct MachineBits {
  static_assert(kMachineSlots <= 64);
  class Flag {
   public:
    Flag(std::uint64_t &bits, std::size_t m) : bits_(bits), m_(m) {}
    operator bool() const { return ((bits_ >> m_) & 1u) != 0; }
    Flag &operator=(bool value) {
      bits_ = (bits_ & ~(std::uint64_t{1} << m_)) | (std::uint64_t{value} << m_);
      return *this;
    }

   private:
    std::uint64_t &bits_;
    std::size_t m_;
  };
  bool operator[](std::size_t m) const { return ((bits >> m) & 1u) != 0; }
  Flag operator[](std::size_t m) { return Flag(bits, m); }
  // The flags of the first machines in order; the others are cleared.
  MachineBits &operator=(std::initializer_list<bool> flags) {
    bits = 0;
    std::size_t m = 0;
    for (const bool flag : flags) bits |= std::uint64_t{flag} << m++;
    return *this;
  }

  std::uint64_t bits = 0;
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
  // working size. Last in, first out: the node reused is the one released
  // last, most likely still in the cache.
  PrioList spare_nodes;
  std::vector<SortEntry> sort_entries;  // the list being ordered
  // An ordered list handed to its ListOrder.
  std::vector<double> keys;
  std::vector<bool> waited;
  std::vector<std::int32_t> entry_times;
  std::vector<RatioParts> ratio_parts;  // a list handed to its RatioOrder
  std::unordered_map<const LotToken *, const SortEntry *> by_node;
};

// Service order of the priority classes: highest (1), high (2), normal (0).
inline constexpr int kServiceOrder[kPrioClasses] = {1, 2, 0};

class alignas(64) ToolsetQueue {
 public:
  explicit ToolsetQueue(std::int32_t toolset_number);
  ToolsetQueue(const ToolsetQueue &) = delete;
  ToolsetQueue &operator=(const ToolsetQueue &) = delete;

  // Keeps the parameters of the row (already recoded) and prepares the working
  // state: hold requests noted for the transfer, recipe counts, rule, streams
  // seeded with seed_value (the run-wide seed advanced for this tool set) + toolset.
  void set_up(const QueueParams &row_params, std::int32_t seed_value);

  // The tool set's work of one minute, in its fixed order.
  void work();
  // The first departure leaves if it is ready: the part of the work of a
  // minute in which nothing else is due.
  void depart_one() {
    const LotToken *first = &departure_box;
    if (!first_in_box_) {
      if (departure_ring_.empty()) return;
      first = &departure_ring_.front();
    }
    if (first->ready_time > sim_time) return;
    depart_first();
  }
  // Takes the lot or batch machine m returned into the departures at once, in
  // the transfer that hands it over: what the tool set does with a return
  // depends on nothing else it holds, and the minute's work takes returns
  // first. False (the return waits for the tool set's work, as with -p1, or
  // for a machine beyond the count) when the tool set must take it itself.
  // The box is written (and returns_pending noted) only when the tool set reads it later.
  bool take_return_in_transfer(std::int32_t m, const LotToken &token);
  // Takes the new lot of the arrival box into the buffer at once, in the
  // transfer that hands it over, where nothing before the tool set's work in
  // the coming minute reads the buffer or the lot's record. Not so with -p1
  // (lots handed back enter the buffer first), a dispatcher plug-in (it may
  // read any lot's record), a usage trace, a buffer that caps the lot starts
  // or stops the call, a lot of an unknown priority (its message keeps its
  // place), or when the call ends with this minute (the host reads the buffers
  // then). False when the tool set must take it itself: the lot is then left
  // in the arrival box.
  bool take_arrival_in_transfer(const LotToken &token);
  // The minute the first departure leaves, not before `from`; INT32_MAX
  // without departures. Departures are filed apart from the rest of the work:
  // in a minute with nothing else to do, depart_one() is all of it.
  std::int32_t next_departure_minute(std::int32_t from) const;
  // The next minute whose work other than departures can change anything, as
  // far as the tool set knows after its work of this minute: a dispatch can
  // start. Arrivals (and returns the transfer leaves to the tool set) wake it
  // for the next minute anyway; changed machine flags see wake_for_new_flags().
  std::int32_t next_work_minute() const {
    // The count is compared first, and a new one is met in a call that ends it.
    if (params.machines != service_count_) [[unlikely]]
      return next_work_minute_new_count();
    const std::uint64_t mask = service_mask_;
    const std::int32_t next = sim_time + 1;
    // The visit just made took the arrival and every return of a machine in
    // service; only a customer dispatcher, which runs code of its own, might
    // have changed the machine count since.
    if ((full_visit_ & (kFullForP1 | kForeignCode)) != 0) [[unlikely]] {
      if ((full_visit_ & kFullForP1) != 0 || (returns_pending & mask) != 0) return next;
    }
    if (lists_empty()) return INT32_MAX;
    return dispatch_minute_for(next, mask);
  }
  // The first minute from `from` on in which dispatch() can hand anything to a
  // machine, with the buffer and the machines' flags as they stand: the next
  // even minute while lots wait and a machine is free, except that a batching
  // tool set without a customer rule waits until a batch can form (enough lots
  // of one recipe, or a lot waiting longer than the batch wait). INT32_MAX when
  // only an arrival or a machine that becomes free can make it act. Asked
  // only while lots wait: after the transfer took a lot, or for new flags of
  // a tool set it found with lots waiting (the flags of others wake nothing).
  std::int32_t next_dispatch_minute(std::int32_t from) const {
    // The lists are not looked at again: a tool set without a free machine
    // is answered in dispatch_minute_for().
    return dispatch_minute_for(from, in_service_mask());
  }
  // next_dispatch_minute() with lots waiting, for the machines of `mask`.
  std::int32_t dispatch_minute_for(std::int32_t from, std::uint64_t mask) const {
    if ((free.bits & mask) == 0) return INT32_MAX;
    // The customer dispatcher is asked whenever a dispatch could start; a lot of
    // the highest priority is always served.
    if (!params.batching || params.customer_rule || prio_lists[1].size() != 0)
      return even_minute(from);
    return next_batch_minute(from);
  }
  // The minute the tool set must work after the transfer copied new free or
  // down flags: at once while the usage trace counts its machines (or with
  // -p1), else when a dispatch can start.
  std::int32_t wake_for_new_flags() const;
  // Adds the buffer length of every measured minute up to `through` that is not
  // yet in occupancy_sum: a buffer keeps its length from the end of one minute's
  // work to the next change, so those minutes are counted just before anything
  // changes it (the work of a later minute, an arrival taken in the transfer)
  // or at the end of a call.
  void account_occupancy(std::int32_t through);

  // No list holds a lot. The lengths of the first two lists are read, each a
  // single load (empty() compares a list's first node with the list itself),
  // and those asking here mostly find all lists empty; the third list's
  // length lies on the next cache line, its first node on this one.
  bool lists_empty() const {
    return (prio_lists[0].size() | prio_lists[1].size()) == 0 && prio_lists[2].empty();
  }

  // Orders prio_lists[prio] by the tool set's rule (when a rule is active and
  // the list holds more than one token).
  void order_list(int prio) {
    if (prio < 0 || prio >= kPrioClasses) return;
    order_list_of(static_cast<std::size_t>(prio));
  }
  // Lists shorter than this are ordered without a ListOrder or RatioOrder.
  static constexpr std::size_t kFollowFrom = 64;
  // Puts every list in the order its rule keeps, before anything but a
  // dispatch reads or changes the lists.
  void settle_lists();

  // After lots entered or left the buffer: recompute buffer_length, note the
  // buffer trace point and make the buffer stop check.
  void buffer_changed();
  void recompute_buffer_length();
  void record_buffer_trace() const;

  // Lowest-numbered machine in service whose free flag is set, from `from` on;
  // -1 when none.
  std::int32_t lowest_free_machine(std::int32_t from = 0) const {
    if (from >= kMachineSlots) return -1;
    const std::uint64_t candidates =
        free.bits & in_service_mask() & (~std::uint64_t{0} << std::max(from, 0));
    return candidates == 0 ? -1 : std::countr_zero(candidates);
  }
  // At least two machines in service are free and not down.
  bool two_machines_available() const {
    const std::uint64_t available = free.bits & ~down.bits & in_service_mask();
    return (available & (available - 1)) != 0;
  }
  // The minute loop writes the free and down flags through these.
  void set_free(std::int32_t m, bool value) {
    // The bit set or cleared after a test of the flag (often known where this
    // is inlined) rather than blended, which masks and shifts for both cases.
    const std::uint64_t bit = std::uint64_t{1} << m;
    if (value) {
      free.bits |= bit;
    } else {
      free.bits &= ~bit;
    }
  }
  void set_down(std::int32_t m, bool value) { down[static_cast<std::size_t>(m)] = value; }

  // The members are grouped by the cache lines each path reads (the record
  // starts on a line of its own). A hand-over in the transfer and a visit
  // read the first lines only: the machine bits and the head of the
  // parameters; the departures; the visit's bookkeeping with the last
  // accepted arrival; the buffer's lists and counts. The per-machine
  // mailboxes, read only for the machines named by a transfer or a dispatch,
  // come last. A mailbox or flag names in brackets the member of
  // TransferLists that hands it over.

  // The machines as the last transfer showed them, bit m for machine m: the
  // dispatch asks for the lowest free machine several times a lot, and a loop
  // over the flags grows with the tool set. A machine that becomes free makes
  // the transfer ask for the next dispatch minute, which reads these, the
  // service mask, the parameters' head and the lists' lengths alone.
  MachineBits free;  // from the idle flags (transfers.idle)

 private:
  // in_service_mask() as last computed, for a machine count of
  // service_count_: the host may change params.machines at any time, so the
  // count is compared at each read, which is still shorter than making the mask.
  mutable std::uint64_t service_mask_ = 0;
  mutable std::int32_t service_count_ = 0;
  // `toolset` again, on the line the arrival gate in the transfer reads for
  // the parameters' flags.
  const std::int32_t arrival_toolset_;

 public:
  // The tool set's parameters from its row: the machine count, the flags and
  // the unload time that a visit and a hand-over read share the first line.
  QueueParams params;

  // On the parameters' last line, read by a dispatch that looks at a second
  // machine.
  MachineBits down;   // from the down flags (transfers.down)
  bool hold = false;  // the customer dispatcher's last consultation answered hold
  // Transfer bookkeeping (not part of the model): machines whose hand-back
  // box was written by the last transfer (-p1).
  std::uint64_t handbacks_pending = 0;

  // Departing lots waiting for their transport time, first in first out (only
  // the first may leave), read through this view.
  class Departures {
   public:
    explicit Departures(const ToolsetQueue &queue) : q_(queue) {}
    std::size_t size() const { return q_.departure_ring_.size() + (q_.first_in_box_ ? 1 : 0); }
    bool empty() const { return size() == 0; }
    const LotToken &front() const {
      return q_.first_in_box_ ? q_.departure_box : q_.departure_ring_.front();
    }
    const LotToken &back() const {
      return q_.departure_ring_.empty() ? q_.departure_box : q_.departure_ring_.back();
    }

   private:
    const ToolsetQueue &q_;
  };
  Departures departures() const { return Departures(*this); }

  // A return and a departure read this line and the parameters' head, and of
  // the departures nothing else while at most one waits: a lot returned
  // while none waits becomes the first departure in the departure box itself
  // (first_in_box_), the others wait in a ring behind it, whose tokens lie
  // together in memory. A departure leaves its token in the box for the
  // transfer, which copies it before any return of the same minute (and the
  // work takes returns before its departure), so a return that finds no
  // departure waiting may write the box.
 private:
  alignas(64) TokenQueue departure_ring_;

 public:
  LotToken departure_box;      // to the lot mover (transfers.from_toolset)
  std::int32_t processed = 0;  // lots departed
  const std::int32_t toolset;  // identity

 private:
  // The departure box holds the first departure, which has not left yet.
  bool first_in_box_ = false;
  // params.operators[kOpTransport].required, as set_up() left it: read twice
  // for every departure, from a cache line of the parameters read for nothing else.
  bool transport_operators_ = false;
  // Some machine's return box was left for the work to take (returns_pending
  // may be set): a return taken in the transfer then writes its box as well.
  // Kept here, on the line a return reads, not beside returns_pending.
  bool returns_waiting_ = false;
  // The list of the lot work() is dispatching, for finish_plain_dispatch()
  // or finish_last_dispatch(), which follow it in the same visit: read from
  // this line, which the visit read already, after the record's look-up.
  std::uint8_t dispatched_list_ = 0;

 public:
  // The visit's bookkeeping, which an arrival taken in the transfer reads as
  // well. Transfer bookkeeping (not part of the model): machines whose return
  // box was written by the last transfer, and whether the arrival box was.
  alignas(64) std::uint64_t returns_pending = 0;
  std::int64_t occupancy_sum = 0;  // lot-minutes of buffer during the measurement period
  // Last minute counted into occupancy_sum, never before the measurement's
  // start (set_up() moves it there), so that a count needs no clamp.
  std::int32_t occupancy_through = -1;
  std::int32_t buffer_length = 0;  // the three lists' lengths added up
  bool arrival_pending = false;

 private:
  // Bit p: list_order[p] may follow its list; bit 3 + p: ratio_order[p] may.
  // Set when one takes its list over; while the bit is clear the order holds
  // nothing and is not read (it lies far from the fields read on every visit).
  std::uint8_t followed_ = 0;
  // Fixed by set_up(): what makes every visit do the whole work, -p1
  // (engine().config.p1_mode, which next_work_minute() reads as well) and the
  // usage trace, tested at once with the pending arrival and returns; and a
  // customer rule, whose dispatcher may change what next_work_minute() reads.
  static constexpr std::uint8_t kFullForP1 = 1;
  static constexpr std::uint8_t kFullForTrace = 2;
  static constexpr std::uint8_t kFullVisit = kFullForP1 | kFullForTrace;
  static constexpr std::uint8_t kForeignCode = 4;
  std::uint8_t full_visit_ = 0;
  bool list_followed(std::size_t prio) const { return ((followed_ >> prio) & 1u) != 0; }
  bool ratio_followed(std::size_t prio) const { return ((followed_ >> (prio + 3)) & 1u) != 0; }
  void set_followed(std::size_t bit, bool value) {
    followed_ = static_cast<std::uint8_t>((followed_ & ~(1u << bit)) | (unsigned{value} << bit));
  }

 public:
  DispatchRule ordering = DispatchRule::kFifo;  // params.rule while a rule is active
  std::int32_t arrivals = 0;                    // lots that entered the buffer
  // Last token accepted from `arrival`, which the gate of every arrival
  // compares: beside the counts the same arrival changes, not beside the box.
  LotToken arrival_seen;

  // The buffer: the lengths of the first two lists and the first node of the
  // third lie on the lists' first line, with what lists_empty() reads.
  alignas(64)
      std::array<PrioList, kPrioClasses> prio_lists;  // [0] normal, [1] highest, [2] high priority
  std::array<std::int32_t, kRecipeCount> recipe_count{};  // waiting lots per recipe

 private:
  // Each list's length right after its last ordering (32 bits: no list comes
  // near 2^32 lots).
  std::array<std::uint32_t, kPrioClasses> ordered_size_{};

 public:
  std::int64_t wait_sum = 0;  // waiting minutes of lots taken from the buffer

  // Each list's order as the rule keeps it lot by lot; a list that changed behind
  // its back (a dispatcher, a priority changed from outside) is sorted whole.
  std::array<ListOrder, kPrioClasses> list_order;
  // The same for the critical ratio, whose lists are put in order when read.
  std::array<RatioOrder, kPrioClasses> ratio_order;
  std::array<bool, kMachineSlots> interruptible{};  // -p1 (transfers.interruptible)

  // The arrival box, read by the work only, on a line of its own.
  alignas(64) LotToken arrival;  // a lot for the buffer, from the lot mover (transfers.to_toolset)

  // Statistics (lots departed and arrived, waiting minutes and buffer
  // occupancy are kept at the head).
  std::int32_t reworks = 0;
  std::int32_t sendahead_wafers = 0;
  std::int32_t trace_available = 0;  // machine counts last written to the trace files
  std::int32_t trace_in_use = 0;

  // Random streams.
  RandomStream rework_rng;   // rework and send-ahead decisions
  RandomStream machine_rng;  // the machine asked to hand back its lot (-p1)

  // Per machine: the mailboxes between the tool set and its machine side, and
  // the batches. Each table starts on a cache line, so that no token of a
  // box is split over two lines.
  // Lot or batch (transfers.dispatch).
  alignas(64) std::array<LotToken, kMachineSlots> dispatch_box{};
  alignas(64) std::array<LotToken, kMachineSlots> return_box{};   // handed back (transfers.output)
  alignas(64) std::array<LotToken, kMachineSlots> return_seen{};  // last token accepted from each
  std::array<LotToken, kMachineSlots> handback_box{};  // interrupted work, -p1 (transfers.handback)
  std::array<LotToken, kMachineSlots> handback_seen{};  // last token accepted from each
  std::array<bool, kMachineSlots> interrupt_request{};  // -p1, to the machine (transfers.interrupt)
  std::array<PrioList, kMachineSlots> batch_list;       // members of the batch on each machine

 private:
  // work() of a visit with more to do than to dispatch one plain lot.
  [[gnu::noinline]] void work_in_full();
  // work() after a change of the machine count.
  [[gnu::noinline]] void work_with_new_count();
  // The end of work()'s dispatch of the first lot of
  // prio_lists[dispatched_list_] to first_machine when others wait, whose
  // node is released here: a second free machine may take the next lot.
  [[gnu::noinline]] void finish_plain_dispatch(std::int32_t lot, std::int32_t first_machine);
  // finish_plain_dispatch() of the buffer's last lot, which leaves no
  // second lot to dispatch.
  [[gnu::noinline]] void finish_last_dispatch(std::int32_t lot);
  // The first node of the list back to the spare nodes, in a call of its own
  // that ends the visit's work.
  [[gnu::noinline]] static void release_first(PrioList &list);
  // release_first(), then dispatch_highest() of a second lot.
  [[gnu::noinline]] void release_and_dispatch(PrioList &list, std::int32_t machine);
  void depart_first();
  // Room for a new last departure (see first_in_box_).
  LotToken &new_departure() {
    if (first_in_box_ || !departure_ring_.empty()) return departure_ring_.emplace_back();
    first_in_box_ = true;
    return departure_box;
  }
  void take_returns();
  void take_return(std::int32_t m, const LotToken &box);
  [[gnu::always_inline]] inline void schedule_departure(LotToken &token);
  // The parts of take_return() and schedule_departure() most lots do without,
  // out of line: a batch's return, the transport time from the matrix (a tool
  // set without an unload time of its own), the unload time the transport
  // operators' booking reads.
  [[gnu::noinline]] void take_batch_return(std::int32_t m);
  // take_return() of a lot when the departure ring must grow for it.
  [[gnu::noinline]] void take_return_growing(const LotToken &box);
  [[gnu::noinline]] std::int32_t matrix_transport_minutes(const LotToken &token) const;
  [[gnu::noinline]] static void note_unload_time(std::int32_t lot, std::int32_t d);
  // schedule_departure() of a lot whose transport time comes from the matrix
  // or whose unload time the transport operators' booking reads: the calls
  // stay out of the common path, which then keeps fewer registers.
  [[gnu::noinline]] void schedule_other_departure(LotToken &token);
  // The rework or send-ahead decision of a departing lot whose finished step
  // has the value v > 0 (out of line: most steps have none).
  [[gnu::noinline]] void check_rework(LotToken &token, std::int32_t v);
  // The end of depart_first() for a departure that books the transport
  // operators, whose finished step has a rework or send-ahead value, or
  // whose process the look-up shortcut misses.
  [[gnu::noinline]] void depart_with_calls(bool transport);
  // Books the transport operators' work of a departure (out of line: few
  // tool sets need them).
  [[gnu::noinline]] void book_transport(std::int32_t lot) const;
  void take_handbacks();
  void take_arrival(const LotToken &token);
  // take_arrival() but for the buffer trace and the buffer stop check; false
  // when the token is empty or was taken already.
  bool enter_arrival(const LotToken &token) {
    // The lot numbers first: the whole comparison is out of line, and a tool
    // set seldom takes the same lot twice in a row.
    if (token.lot == 0 || (token.lot == arrival_seen.lot && token == arrival_seen)) return false;
    admit_arrival(token);
    return true;
  }
  // enter_arrival() of a token not taken yet.
  [[gnu::noinline]] void admit_arrival(const LotToken &token);
  [[gnu::always_inline]] inline void put_into_buffer(const LotToken &token);
  // put_into_buffer() of a lot whose priority is none of the three (out of
  // line, for the short prologue of the common path).
  [[gnu::noinline, gnu::cold]] void put_with_unknown_priority(const LotToken &token);
  // order_list() of a priority class known to be one of the three.
  void order_list_of(std::size_t p) {
    if (!params.rule_active) return;
    // A list of one lot that neither order follows only notes its length: most
    // lots enter an empty list.
    if (prio_lists[p].size() < 2 && ((followed_ >> p) & 0b1001u) == 0) {
      ordered_size_[p] = static_cast<std::uint32_t>(prio_lists[p].size());
      return;
    }
    order_list_by_rule(p);
  }
  // order_list() of a list that holds more than one lot or is followed.
  void order_list_by_rule(std::size_t p);
  // order_list_by_rule() of a list whose last lot cannot be put in its place
  // alone: a list under the critical ratio or a dispatcher, followed by its
  // order, long, or changed by hand, or one with a lot past the waiting limit.
  [[gnu::noinline]] void sort_list(std::size_t p);
  [[gnu::noinline]] void dispatch();
  bool consult_dispatcher();
  void print_list(int prio);
  // The list served first that holds a lot, and the node of its first lot;
  // false when every list is empty.
  bool highest_first(std::size_t &p, PrioList::iterator &first) {
    // kServiceOrder; a list found to hold a lot is not read again.
    if (prio_lists[1].size() != 0) {
      p = 1;
    } else if (!prio_lists[2].empty()) {
      p = 2;
    } else if (prio_lists[0].size() != 0) {
      p = 0;
    } else {
      return false;
    }
    PrioList &list = prio_lists[p];
    // Only the first lot is read: a list in critical-ratio order need not be settled.
    first = ratio_followed(p) ? ratio_order[p].front(list) : list.begin();
    return true;
  }
  // Takes the node out of prio_lists[p]: its kept orders forget it, and it is
  // a spare node again.
  [[gnu::always_inline]] inline void remove_node(std::size_t p, PrioList::iterator node);
  bool take_highest(LotToken &token);
  // The lot's key under the tool set's rule (SPT and WSPT note the process time
  // in the lot record, as the plug-in may read it).
  [[gnu::always_inline]] inline double rule_key(const LotToken &token, LotRecord &record) const;
  // Whether lists are kept in order lot by lot instead of being sorted whole.
  bool ordered_lot_by_lot() const;
  // The same for the critical ratio.
  bool ratio_lot_by_lot() const;
  // Puts the list's last lot in its place when the rest stands in order (a
  // short list whose keys stay while its lots wait); false when the list must
  // be sorted whole.
  bool insert_last_in_order(PrioList &list, bool waiting_rule);
  // Before a node leaves prio_lists[prio]: tells the list's kept order. Most
  // lists are followed by neither order, which is all most calls look at.
  void forget_node(std::size_t prio, PrioList::iterator node) {
    if (((followed_ >> prio) & 0b1001u) != 0) forget_followed_node(prio, node);
  }
  void forget_followed_node(std::size_t prio, PrioList::iterator node);
  void send_to_machine(const LotToken &token, std::int32_t machine);
  // The machine's dispatch box has just been written: the transfer hands it on.
  void sent_to_machine(std::int32_t machine);
  void dispatch_single(const LotToken &token, std::int32_t machine);
  // Hands the first lot of the highest list that holds one to the machine;
  // false when the lists are empty.
  [[gnu::always_inline]] inline bool dispatch_highest(std::int32_t machine);
  // The bookkeeping of a lot whose token has just been written into the
  // machine's dispatch box.
  [[gnu::always_inline]] inline void dispatched_single(std::int32_t machine);
  // The usage trace points of dispatched_single() (out of line: few tool sets
  // have a usage trace).
  [[gnu::noinline]] void trace_dispatch();
  // Dispatches first to `first_machine`, the lowest free machine as dispatch()
  // found it, so that the flags are not masked and searched twice.
  [[gnu::noinline]] void plain_dispatch(std::int32_t first_machine);
  void setup_dispatch();
  void batch_dispatch();
  std::int32_t collect_batch(std::int32_t recipe, std::int32_t machine,
                             std::initializer_list<int> lists, std::int32_t &wafers);
  void dispatch_batch(std::int32_t recipe, std::int32_t machine, std::initializer_list<int> lists,
                      std::int32_t prio);
  void request_interruption();
  void update_usage_trace();
  bool debug_here() const;
  // Dispatching happens in even minutes only.
  static std::int32_t even_minute(std::int64_t minute) {
    return static_cast<std::int32_t>(std::min<std::int64_t>(minute + (minute & 1), INT32_MAX));
  }
  // next_dispatch_minute() of a batching tool set with lots waiting, a free
  // machine, no customer rule and no lot of the highest priority: kept out of
  // line, as most calls are answered before it.
  std::int32_t next_batch_minute(std::int32_t from) const;
  // next_work_minute() after a change of the machine count (out of line, so
  // that the common path calls nothing and saves no registers).
  [[gnu::noinline]] std::int32_t next_work_minute_new_count() const;

  // machine_mask(params.machines) on the words of per-machine bits, which hold
  // none from kMachineSlots on: a count above it masks as kMachineSlots does.
  std::uint64_t in_service_mask() const {
    if (params.machines == service_count_) [[likely]]
      return service_mask_;
    return new_service_mask();
  }
  // in_service_mask() for a count other than the last (out of line: the
  // count seldom changes).
  [[gnu::noinline]] std::uint64_t new_service_mask() const {
    const auto count = static_cast<std::uint32_t>(params.machines);
    service_count_ = params.machines;
    if (count <= kMachineSlots)
      service_mask_ = (std::uint64_t{1} << count) - 1;
    else
      service_mask_ = params.machines < 0 ? 0 : machine_mask(kMachineSlots);
    return service_mask_;
  }
};

// Appends a token to a list, reusing a node of the engine's spare-node pool
// (lists hand their removed nodes back with release_front / release_node).
void list_push_back(PrioList &list, const LotToken &token);
void list_release_front(PrioList &list);
void list_release(PrioList &list, PrioList::iterator node);

}  // namespace tavrin
