// The machine side of one tool set: its machines, each a small state machine
// stepped once per minute (setup, delays, processing, maintenance, breakdowns,
// interruption), and the group work that holds finished lots for the tool
// set's base time before handing them back (without a base time the transfer
// hands them back).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/random.h"
#include "frame/engine_records.h"
#include "input/toolset_setup.h"
#include "shared/tavrin_records.h"

namespace tavrin {

// States of a machine.
namespace machine_state {
enum : std::int32_t {
  kIdle = 0,
  kMaintenance1 = 1,
  kMaintenance2 = 2,
  kManualDown = 3,
  kBreakdown = 4,
  kSetup = 5,
  kPreDelay = 6,
  kProcessing = 7,
  kPostDelay = 8,
  kFinished = 9,
  kFinishedAlt = 10,  // behaves as kFinished
  kInterrupted = 11,
};
}  // namespace machine_state

// One machine: its working state, its mailboxes, what it last worked on, its
// maintenance and breakdown counters and its busy minutes. They lie together
// because a lot's start and finish read most of them at once, and a fab's
// records do not stay in the cache between two visits of a machine: what a
// step reads for every lot fills the first cache line, the mailboxes follow,
// what only going down reads comes last. A timed state is counted from the
// minute it began: its minutes spent are sim_time - state_start.
struct alignas(64) MachineSlot {
  std::int32_t state = machine_state::kIdle;
  std::int32_t duration = 0;     // length of the current setup, processing or post delay
  std::int32_t state_start = 0;  // minute the current timed state began
  std::int32_t process_start = 0;
  // The process minutes the lot in setup goes on with, for groups whose end
  // of a setup only begins the processing: taken at the setup's start, when
  // the token was just read, so that its end need not read the token's line.
  std::uint8_t after_setup = 0;
  bool idle_flag = true;      // published to the tool set (transfers.idle)
  bool down_flag = false;     // published to the tool set (transfers.down)
  bool request_seen = false;  // interruption request as seen at the previous look (-p1)

  // Setup state: what the last lot was.
  std::int32_t last_step = 0;
  std::int32_t last_product = 0;
  std::int32_t last_recipe = 0;

  // Counts and minutes that decide whether the machine goes down.
  std::int32_t lots_done = 0;  // a batch counts as one
  std::int32_t wafers_done = 0;
  // The first minute time or the host can take the machine down while it
  // stays idle (time_down_minute; INT32_MIN with a manual downtime asked),
  // kept by refresh_down_at whenever one of them changes: a finish then
  // tells whether it settles its idle step by one comparison.
  std::int32_t down_at = INT32_MAX;
  std::int32_t next_failure = 0;  // minute of the next breakdown
  // The earliest minute a maintenance by time is due (maintenance_minute over
  // the kinds by time, saturated; INT32_MAX: none or beyond any minute), kept
  // by refresh_maint_at whenever a maintenance begins and at the start of
  // every call.
  std::int32_t maint_at = INT32_MAX;
  // For a finish that settles the idle step: the minute of the step after it,
  // before which nothing can take the machine down. 0 after any other finish
  // and at the start of every call.
  std::int32_t settled_wake = 0;

  // Statistics.
  std::int32_t busy_minutes = 0;  // measurement period
  std::int32_t recent_busy = 0;   // current interval

  // The lot or batch being worked on, as accepted from input_box: it is
  // written only then, so it is also the last token accepted from the box,
  // and the two share a cache line.
  LotToken work;

  // Mailboxes. The input box (transfers.dispatch) is also the finished box
  // (transfers.finished): a tool set dispatches to a machine only while it is
  // free, from two minutes after its finish until it takes the lot, and the
  // transfer of the finish and the forwarding in the next one have read the
  // finished token by then. So a finish writes the line its work lies in.
  LotToken input_box;
  LotToken &finished_box() { return input_box; }
  const LotToken &finished_box() const { return input_box; }
  LotToken finished_seen;  // last token forwarded from it (read only with -p1)
  // What the group work hands back to the tool set after the base time
  // (transfers.output); a lot forwarded at once goes from the finished box.
  LotToken output_box;
  // Where the group work of a tool set with a base time finds the finished
  // token; the transfer forwards the others' from the finished box.
  LotToken finished_inbox;

  std::int32_t maint_count[2] = {0, 0};  // maintenances of each kind begun
  std::int32_t repair_time = 0;          // minutes of the next repair
  // Requested by the host between calls; 0 none. Read in the steps only
  // when going down: down_at tells whether it is there.
  std::int32_t manual_downtime = 0;
  bool present = false;  // in service: every machine below the count
};

class MachineGroup {
 public:
  explicit MachineGroup(std::int32_t toolset_number);
  MachineGroup(const MachineGroup &) = delete;
  MachineGroup &operator=(const MachineGroup &) = delete;

  // Keeps the recoded parameters of the row, seeds the four streams from
  // seed_value (the run-wide seed already advanced for this tool set), marks the
  // machines present and draws their first failure and repair times; notes the
  // initial idle, down and interruptible flags for the first transfer.
  void set_up(const MachineParams &row_params, std::int32_t seed_value);

  // One minute of machine m, one below the count (so present).
  void step_machine(std::int32_t m);
  // One minute of all machines: those that can change something in this minute
  // are stepped (every machine with -p1, where interruptions come any minute).
  void step_machines();
  // Lets every machine be stepped again from the current minute (after the host
  // may have changed downtimes or machine counts between two calls).
  void wake_all();
  // Starts a new interval of recent busy minutes: zeroes them on the machines
  // stepped in the last one (the others still hold 0).
  void clear_recent_busy();
  // The group work has something to do in minute `now`: finished lots came,
  // or a lot's base time has passed.
  bool group_work_due(std::int32_t now) const {
    return finished_pending != 0 || heaps_next_ <= now;
  }
  // The next minute in which a machine step or the group work can change
  // anything, after this minute's work (the transfer wakes the group for new
  // input and finished lots).
  std::int32_t next_work_minute() const;
  // The group's forwarding of finished lots, after all machines were stepped.
  void group_work();
  // Without a base time the group work only hands each finished lot on as it
  // is, so the transfer does that for it (forward_finished) in the minute the
  // group would have.
  bool forwards_at_once() const { return has(kForwardsAtOnce); }
  // Takes the finished lot of machine m, for the transfer to hand on from its
  // finished box; false when there is none or it was taken already.
  bool forward_finished(std::int32_t m);

  // Process minutes of a token on this tool set (random variation included).
  std::int32_t process_duration(const LotToken &token);
  // Marks machine m present and draws its next failure and repair times.
  void draw_breakdown_times(std::int32_t m);

  // The members are grouped by role. What the minute loop reads whenever it
  // looks at the group lies together at the head of the record. A mailbox or
  // flag names in brackets the member of TransferLists that hands it over.

  // Transfer bookkeeping (not part of the model): machines whose input or
  // finished inbox was written by the last transfer; machines with lots in
  // their base-time heap.
  std::uint64_t inputs_pending = 0;
  std::uint64_t finished_pending = 0;

 private:
  // The earliest ready minute of the base-time heaps (INT32_MAX: no heap
  // filled), read with the wakes whenever the group is looked at.
  std::int32_t heaps_next_ = INT32_MAX;
  // Earliest wake of the machines; with -p1 at most the minute after the
  // last step of the machines.
  std::int32_t next_wake_ = 0;
  // The machines stepped, bit m for machine m below machines_: every look at
  // the group masks its pending input with it.
  std::uint64_t in_service_ = 0;

 public:
  std::int32_t toolset = 0;  // identity; every noted flag and mailbox names it

 private:
  // What the parameters and the run's options make of a step (kFlag bits).
  enum : std::uint16_t {
    kSetups = 1,           // params.setup_kind != 0
    kBreakdowns = 2,       // params.mttr > 0
    kProductSetups = 4,    // setups by product (kinds 11 and 21)
    kUnloads = 8,          // no base time, and a post delay or random unload minutes
    kCountMaint = 16,      // a maintenance counted in lots or wafers: the idle step checks it
    kPlainDurations = 32,  // a process time is the recipe's as it stands (no variation or scaling)
    kShortRecipes = 64,    // plain durations, each in short_recipe_time_
    // params.base_time <= 0: read by the transfer for every finished lot,
    // when the parameters' lines have long left the cache.
    kForwardsAtOnce = 128,
    // No setup and no pre delay, short recipes: a lot goes straight into
    // processing, which its idle step begins without further calls.
    kPlainStart = 256,
    // No -p1, no setups by product, no unloads, no counted maintenance and
    // no booking of the processing: a finish makes no call.
    kPlainFinish = 512,
    // Setups, short recipes, no pre delay and no booking of the setup: the
    // end of a setup only begins the processing.
    kPlainSetupEnd = 2048,
  };
  std::uint16_t flags_ = kForwardsAtOnce;
  bool has(std::uint16_t flag) const { return (flags_ & flag) != 0; }
  // params.machines, clamped to the slots: the machines stepped.
  std::uint8_t machines_ = 0;
  // params.recipe_time, where each fits a byte: a lot's start then takes its
  // process time from the line the group's head shares with the first wakes.
  std::array<std::uint8_t, kRecipeCount> short_recipe_time_{};
  // The process time of a token with short recipes (kShortRecipes).
  std::int32_t short_duration(const LotToken &token) const {
    return static_cast<std::uint32_t>(token.recipe) < kRecipeCount
               ? short_recipe_time_[static_cast<std::size_t>(token.recipe)]
               : 0;
  }
  // Per machine, the first minute at which its step can change anything; the
  // minutes before it are left out (a machine with new input is stepped
  // anyway). Kept apart from the slots so that finding the machines due in a
  // minute reads one short array, four machines at a time (the lanes past the
  // last machine hold kNever, and are never read as machines).
  static constexpr std::size_t kWakeLanes = (kMachineSlots + 3) / 4 * 4;
  alignas(16) std::array<std::int32_t, kWakeLanes> wake_{};
  // The ready minute of the first lot of each machine's base-time heap (kept
  // only where heaps_filled has the machine's bit; their earliest is
  // heaps_next_): the group work and its wake read these instead of the heaps.
  std::array<std::int32_t, kMachineSlots> heap_ready_{};

 public:
  std::uint64_t heaps_filled = 0;  // machines with lots in their base-time heap

 private:
  // The parameters the steps of delays and booked work read, copied here by
  // refresh_parameter_copies: the parameters lie a few cache lines away.
  // They fill the room the line of the last heaps' fields leaves.
  std::int32_t pre_delay_ = 0;
  std::uint16_t booked_ = 0;  // bit a: params.operators[a].required

 private:  // The machine count the stagger was computed with, and the most machines
  // stepped since clear_recent_busy() (only these can have recent busy
  // minutes). They begin the cache line of the parameters' first fields,
  // so that the fields a lot's start and finish may read (setup, base and post
  // times, recipe times) lie together in the next line.
  alignas(64) std::int32_t stagger_machines_ = -1;
  std::int32_t recent_reach_ = 0;

 public:
  MachineParams params;  // the tool set's parameters from its row

  // The machines, each with its state, mailboxes and counters.
  std::array<MachineSlot, kMachineSlots> slots{};

  // Flags published to the tool set (the idle and down flags are in the slots).
  std::array<bool, kMachineSlots> interruptible{};  // -p1 (transfers.interruptible)

  // Mailboxes.
  // With -p1: interrupted work for the tool set, and its requests to interrupt.
  std::array<LotToken, kMachineSlots> handback_box{};   // (transfers.handback)
  std::array<bool, kMachineSlots> interrupt_request{};  // (transfers.interrupt)

  // Finished lots held for the base time, per machine: a min-heap on ready_time.
  std::array<std::vector<LotToken>, kMachineSlots> cascade_heap;

  // Statistics.
  std::int32_t setups = 0;  // setups begun on the machines (fab report)

  // Random streams.
  RandomStream unload_rng;   // random unload minutes (-rand_unl)
  RandomStream failure_rng;  // gamma: times between failures
  RandomStream repair_rng;   // gamma: repair times
  RandomStream process_rng;  // exponential process times (-exp_dur)

 private:
  // Share of each maintenance period by which the machines are staggered, for
  // the machine count in stagger_machines_.
  std::array<std::int64_t, 2> maint_stagger_{};
  // What the last refresh_parameter_copies() made the copies from: a call's
  // start refreshes them only when the parameters or the options differ,
  // compared byte for byte (bytes of padding can only cost a needless
  // refresh, never miss a change).
  MachineParams copied_params_{};
  std::uint8_t copied_options_ = 0;

  // The finished lot of machine m in `box` if not taken yet, now taken;
  // nullptr when none.
  const LotToken *take_finished(std::int32_t m, const LotToken &box);
  // step_machine(m), inline. kInput: the machine has new input, so it is
  // nearly always idle, which is asked first.
  template <bool kRequests, bool kInput = false>
  [[gnu::always_inline]] inline void step_one(std::int32_t m);
  // step_machines() for a minute in which only machines with new input are due.
  void take_new_input();
  // The earliest wake of the first `machines` machines (INT32_MAX: none).
  std::int32_t earliest_wake(std::int32_t machines) const;
  // Of the first `machines` machines, those whose wake is at or before `now`
  // (bit m for machine m).
  std::uint64_t machines_due(std::int32_t machines, std::int32_t now) const;
  // Whether try_go_down could find anything due (false: it would not).
  bool down_may_be_due(std::int32_t m);
  bool try_go_down(std::int32_t m);
  template <bool kPlain>
  bool settles_idle_at(std::int32_t m, std::int32_t minute, std::int32_t &wake);
  void go_down(std::int32_t m, std::int32_t state);
  [[gnu::always_inline]] inline void enter_timed_state(std::int32_t m, std::int32_t state,
                                                       std::int32_t minutes);
  std::int32_t time_down_minute(std::int32_t m);
  std::int32_t idle_wake(std::int32_t m);
  static std::int32_t idle_wake_from(std::int64_t down_minute, std::int32_t now);
  // kInput: the machine is known to have new input.
  template <bool kInput>
  [[gnu::noinline, gnu::flatten]] void step_idle(std::int32_t m);
  // step_idle() in every case, the rare ones included.
  [[gnu::noinline]] void step_idle_full(std::int32_t m);
  void step_down(std::int32_t m);
  [[gnu::noinline, gnu::flatten]] void step_working(std::int32_t m);
  // step_working() in any case (the plain finish is what it takes first).
  [[gnu::noinline]] void step_working_general(std::int32_t m);
  void start_lot(std::int32_t m);
  // start_lot() for a setup by product, or one that changes the recipe group,
  // which may call.
  [[gnu::noinline]] void start_changing_setup(std::int32_t m);
  [[gnu::always_inline]] inline void begin_setup(std::int32_t m, std::int32_t minutes);
  // start_processing() with a drawn or scaled process time, which calls.
  [[gnu::noinline]] void start_drawn_processing(std::int32_t m);
  [[gnu::always_inline]] inline void start_processing(std::int32_t m);
  template <bool kPlain>
  [[gnu::always_inline]] inline void finish(std::int32_t m);
  void interrupt(std::int32_t m);
  [[gnu::always_inline]] inline void publish_idle(std::int32_t m, bool value);
  [[gnu::always_inline]] inline void publish_down(std::int32_t m, bool value);
  void publish_interruptible(std::int32_t m, bool value);
  void book(std::int32_t m, int activity, std::int32_t base);
  std::int32_t draw_failure_time(std::int32_t now);
  std::int32_t draw_repair_time();
  std::int32_t random_unload_minutes();
  bool maintenance_due(std::int32_t m, int k, std::int32_t at);
  std::int64_t maintenance_minute(std::int32_t m, int k);
  void refresh_maint_at(std::int32_t m);
  void refresh_down_at(std::int32_t m);
  // The stagger, the flags, the copied parameters and the maint_at of the
  // machines in service, from the parameters (at the set-up and at the start
  // of a call after the host changed them).
  void refresh_parameter_copies();
  // The run options the flags are made of, one bit each.
  static std::uint8_t flag_options();
  // refresh_parameter_copies() if the machine count changed since.
  void check_stagger();
  std::int32_t down_minutes(std::int32_t m, std::int32_t state) const;
  bool debug_here() const;
};

// Recipe group of a recipe: 0 to 2, 3 to 5 and 6 to 8 form groups 0, 1 and 2.
inline std::int32_t recipe_group(std::int32_t recipe) {
  return recipe / 3;
}
// Product of a lot (0 for a lot without record, such as a batch).
std::int32_t lot_product(std::int32_t lot);

}  // namespace tavrin
