// The lot mover: takes the lots that enter the fab, leave a tool set or come
// back from storage, follows their run sheets through the marker steps
// (alternatives, time constraint windows, returns from sub run sheets, ends),
// applies the yields of new lots, keeps the lot status table and the WIP count,
// and hands lots to the tool sets and to the lot output one at a time. Also owns
// the minute counter and the storage state left behind by the lot commands.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "core/random.h"
#include "core/token_queue.h"
#include "frame/engine_records.h"
#include "shared/tavrin_records.h"

namespace tavrin {

struct RunSheetShortcut;  // core/run_sheet_lookup.h

// A lot command that waits for the lot's next move.
struct LotAction {
  enum class Kind : std::int32_t { kStore = 0, kSetPrio = 1 };
  Kind kind = Kind::kStore;
  std::int32_t prio = 0;  // kSetPrio only
};

// A set of tool set numbers, walked in ascending order.
class ToolsetSet {
 public:
  void insert(std::int32_t t) { words_[word(t)] |= std::uint64_t{1} << (t & 63); }
  void erase(std::int32_t t) { words_[word(t)] &= ~(std::uint64_t{1} << (t & 63)); }
  bool contains(std::int32_t t) const { return (words_[word(t)] >> (t & 63)) & 1u; }
  bool empty() const { return (words_[0] | words_[1]) == 0; }
  // Where t is kept, worked out once for a test and an insertion of it.
  struct Place {
    std::size_t word;
    std::uint64_t bit;
  };
  static Place place_of(std::int32_t t) { return {word(t), std::uint64_t{1} << (t & 63)}; }
  void insert(Place p) { words_[p.word] |= p.bit; }
  // Whether the member at p is in a or in b, with one test.
  static bool either_contains(const ToolsetSet &a, const ToolsetSet &b, Place p) {
    return ((a.words_[p.word] | b.words_[p.word]) & p.bit) != 0;
  }
  void clear() { words_ = {}; }
  // Calls f(t) for every member in ascending order (members may be erased by f).
  // Unrolled, each word's walk has the word's place as a constant, and no
  // registers are moved about between the words.
  template <typename F>
  void for_each(F f) const {
#pragma GCC unroll 2
    for (std::size_t w = 0; w < words_.size(); ++w) {
      std::uint64_t bits = words_[w];
      while (bits != 0) {
        const int bit = std::countr_zero(bits);
        bits &= bits - 1;
        f(static_cast<std::int32_t>(w * 64 + bit));
      }
    }
  }

 private:
  // A tool set number is never negative: as unsigned, its word index needs
  // no sign extension.
  static std::size_t word(std::int32_t t) {
    return static_cast<std::uint32_t>(t) >> 6;
  }
  std::array<std::uint64_t, (kMaxToolsets + 63) / 64> words_{};
};

class LotMover {
 public:
  // Sizes the per-tool-set mailboxes and queues; sim_time and wip_count become 0.
  void create(std::int32_t toolsets);

  // One minute of lot movement: sources, delivery, leaving the fab.
  void move_lots();

  // Carries out the first deferred action stored for the token's lot, if any
  // (a store empties the token).
  void apply_pending_action(LotToken &token);

  std::int32_t minute_counter = 0;
  LotToken lot_inbox;       // from the lot starter (transfers.new_lot_ready)
  LotToken lot_inbox_seen;  // last token accepted from it
  // Per tool set: the last token accepted from its departure mailbox. The
  // transfer compares the mailbox with it and copies only a new token here
  // (departures_pending), so move_lots() routes it without a look at either.
  // One to a 32-byte slot, so that no token lies across two cache lines.
  struct alignas(32) SeenDeparture {
    LotToken token;
  };
  std::vector<SeenDeparture> from_toolset;
  // The lots of the minute's delivery (the lots routed onto an empty transport
  // queue in the minute, then those the delivery took from a queue; at most
  // one a tool set). A short table that stays in the cache, where one box per
  // tool set was a line to fetch for every lot.
  std::array<LotToken, kMaxToolsets> routed{};
  // Puts the lot into this minute's delivery to tool set t, which has none yet.
  void deliver_at_once(std::int32_t t, const LotToken &token) { take_next_routed(t) = token; }
  // The entries of `routed` in use, and the tool set of entry i: the
  // transfer walks the minute's delivery in this order, which takes no walk
  // of the `delivered` bits (each arrival touches only its own tool set).
  std::size_t routed_count() const { return routed_count_; }
  std::int32_t routed_toolset(std::size_t i) const { return routed_toolset_[i]; }
  std::vector<TokenQueue> transport;  // per tool set: lots on their way to it
  TokenQueue exit_queue;              // lots leaving the fab
  LotToken lot_outbox;                // to the lot output (transfers.lot_outbox_ready)

  // Storage and deferred lot commands.
  std::map<std::int32_t, LotToken> stored_lots;  // lot number -> stored token
  std::deque<LotToken> returned_lots;            // retrieved, waiting to re-enter the flow
  std::multimap<std::int32_t, LotAction> pending_lot_actions;
  bool pending_actions_present = false;  // pending_lot_actions is not empty

  RandomStream yield_rng;  // lot and wafer yields, range 100

  // Transfer bookkeeping (not part of the model): tool sets whose departure
  // mailbox held a new token at the last transfer, and tool sets with lots in
  // transport.
  ToolsetSet departures_pending;
  ToolsetSet transport_filled;
  // Tool sets with a lot of this minute's delivery, which the transfer hands
  // over (the arrivals) and empties: those whose lot of the minute was routed
  // onto an empty transport queue, which waits in `routed` instead of passing
  // through the queue, then those the delivery took a lot from a queue for.
  ToolsetSet delivered;

 private:
  // By entry of `routed`: the tool set it is delivered to.
  std::array<std::uint8_t, kMaxToolsets> routed_toolset_{};
  std::size_t routed_count_ = 0;  // entries of `routed` in use
  // The next entry of `routed`, for tool set t's delivery.
  LotToken &take_next_routed(std::int32_t t) {
    return take_next_routed(t, ToolsetSet::place_of(t));
  }
  // As above, with where t is kept in `delivered`.
  LotToken &take_next_routed(std::int32_t t, ToolsetSet::Place place) {
    // The count read once: a store to the byte table may alias anything.
    const std::size_t n = routed_count_;
    routed_toolset_[n] = static_cast<std::uint8_t>(t);
    routed_count_ = n + 1;
    delivered.insert(place);
    return routed[n];
  }

  enum class Source { kNewLot, kStorage, kToolset };
  void route(LotToken token, Source source);
  // kPlain: no yields, no armed stop condition and no pending lot command,
  // which the routing of a departure cannot change.
  // `sheets`: the run sheets as taken for the minute's departures, taken again
  // after anything that may change them.
  template <bool kPlain>
  [[gnu::always_inline]] inline void route_departure(const LotToken &box, RunSheetShortcut &sheets);
  // A routed lot's status on its way to step s at tool set k (a negative
  // step), the rework note of the lot it was split from, and the lot stop check.
  // Returns where the status's step is kept (LotIndex::note_place()).
  [[gnu::always_inline]] inline std::int32_t &note_routing(const LotRecord &record,
                                                           std::int32_t lot, std::int32_t process,
                                                           std::int32_t s, std::int32_t k);
  // The end of a routing to tool set k with recipe v: checks, pending lot
  // commands, and the lot's place in this minute's delivery or its transport queue.
  // step_at: where the lot's status step is kept.
  [[gnu::always_inline]] inline void hand_on(LotToken &token, std::int32_t k, std::int32_t v,
                                             std::int32_t &step_at);
  // The status note and hand_on() of a departure in a minute without lot
  // commands, for tool set k and recipe v in range: the token goes unchanged
  // but for its recipe. The lot index's entries are taken for each lot: kept
  // across the walk they took registers, or stack slots, of their own, and a
  // rare note that files a lot had them taken again.
  [[gnu::always_inline]] inline void hand_on_plain(const LotToken &token, std::int32_t k,
                                                   std::int32_t v);
  // The status note of hand_on_plain() for a lot the index does not hold with
  // its record, or does not know yet to be in no rework under its token's
  // process (which it then files), or one in a sub run sheet.
  // Out of line, so that the walk of the departures keeps its registers.
  [[gnu::noinline, gnu::cold]] void note_rare_place(const LotToken &token, std::int32_t k,
                                                    std::int32_t step);
  void apply_yields(LotToken &token);
  void drop_lot(const LotToken &token, std::int32_t toolset_code, std::int32_t recipe,
                bool bad_recipe);
  void deliver();
  void leave_fab();
};

// The run sheet step `step` of `process`, or a step whose tool set code is -1
// when the process is not loaded or the index is out of range.
RunSheetStep run_sheet_step(std::int32_t process, std::int32_t step);

}  // namespace tavrin
