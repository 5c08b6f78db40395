// Records that cross the boundary between the engine and the dispatch plug-in.
// Both libraries are built from these very definitions, so the field order and
// widths below are part of the contract and must not change. Every object the
// engine hands to the plug-in stays the engine's: DispatcherIf below says what a
// dispatcher may read, keep and change.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <vector>

namespace tavrin {

// A lot (or, with a negative lot number, a batch) wherever it waits or travels.
// A token whose lot is 0 is an empty slot.
struct LotToken {
  std::int32_t start_time = 0;  // minute the lot was released into the fab
  std::int32_t ready_time = 0;  // minute the current transport, processing or unloading ends
  std::int32_t lot = 0;         // lot number; negative for a batch; 0 for an empty slot
  std::int32_t process = 0;     // process number (selects the run sheet)
  std::int32_t step = 0;        // index of the current step in the run sheet
  std::int32_t recipe = 0;      // recipe 0..8 of the current step
  std::int32_t prio = 0;        // priority class 0, 1 or 2
  std::int32_t wafers = 0;      // number of wafers

  bool empty() const { return lot == 0; }
  friend bool operator==(const LotToken &, const LotToken &) = default;
};

// Per-lot data that does not travel with the token, kept in the lot map.
struct LotRecord {
  std::int32_t product = 0;
  std::int32_t queue_entry_time = 0;  // minute the lot entered its current buffer
  std::int32_t proc_time = 0;         // scratch of the engine's own SPTF and WSPT orderings
  std::int32_t unload_time = 0;       // transport minutes of its last departure
  std::int32_t rw_lot = 0;            // rw_*: the token's values from before it entered a
  std::int32_t rw_proc = 0;           // rework or send-ahead run sheet; rw_proc 0: in none
  std::int32_t rw_step = 0;
  std::int32_t rw_recipe = 0;
  std::int32_t rw_wafers = 0;
  std::int32_t tc_start = -1;    // start of the open time constraint window; -1 none
  std::int32_t tc_limit = 0;     // minutes that window allows
  std::int32_t saved_prio = -1;  // priority kept while a time constraint raises it; -1 none
  float flow_factor = 1.0f;
  std::int32_t raw_process_time = 0;  // of the lot's whole run sheet
  std::int32_t due = 0;               // due minute
  std::int32_t step_count = 1;        // steps of the lot's run sheet
  bool scrap_flag = false;            // the yield marked the lot for scrapping ...
  std::int32_t scrap_step = 0;        // ... from this step on
  std::int32_t lot_cost_events = 0;   // cost events charged to the lot
  std::int32_t weight = 1;            // weight of the WSPT ordering
  std::int32_t dispatch_mark = 0;     // written only by the plug-in, in its own copy
  std::int32_t attribute = 0;         // from the lot start definition
};
static_assert(sizeof(bool) == 1, "scrap_flag is one byte");

// The engine's lot map: one record per lot in the fab, by lot number, erased
// when the lot leaves. The engine keeps the addresses of its records.
using LotMap = std::map<std::int32_t, LotRecord>;
// One priority class of a tool set's buffer: the tokens of the lots waiting in it.
using PrioList = std::list<LotToken>;

// Tool set number codes of run sheet steps that are not tool sets.
inline constexpr std::int32_t kSubRunSheetEnd = 9997;
inline constexpr std::int32_t kRunSheetEnd = 9998;
inline constexpr std::int32_t kScrapStep = 9999;
inline constexpr std::int32_t kAlternativeToolsets = 11111;
inline constexpr std::int32_t kTimeConstraintBegin = 22222;
inline constexpr std::int32_t kTimeConstraintEnd = 22223;

// Location codes of a lot as the host sees them.
inline constexpr std::int32_t kLocationStored = 9990;
inline constexpr std::int32_t kLocationReady = 9998;
inline constexpr std::int32_t kLocationScrap = 9999;

struct RunSheetStep {
  std::int32_t toolset = 0;  // tool set number, or a marker code above
  std::int32_t recipe = 0;   // recipe 0..8, or the marker's own value
  std::int32_t rework = 0;   // rework or send-ahead value; 0 none
};

inline constexpr int kMaxRunSheetSteps = 700;

// A process's steps 0 to step_count - 1; slot step_count holds the end marker
// (kRunSheetEnd, or kSubRunSheetEnd for a rework or send-ahead run sheet).
struct RunSheet {
  std::int32_t process = 0;
  std::int32_t step_count = 0;
  RunSheetStep steps[kMaxRunSheetSteps] = {};
};

// The loaded run sheets; entry 0 is an all-zero record, loaded ones follow.
using RunSheetTable = std::vector<RunSheet>;
// Process number -> its entry in the run sheet table.
using ProcessIndex = std::map<std::int32_t, std::int32_t>;
// Process number -> raw process time of its steps 0 to j, for every step j.
using ProcessTimes = std::map<std::int32_t, std::vector<std::int32_t>>;

// Positions of the values of one tool set line, in file order.
enum ToolsetValue : int {
  kToolsetLabel = 0,
  kMachines = 1,
  kUnused2 = 2,
  kMaxBatches = 3,
  kMinBatches = 4,
  kRuleCode = 5,
  kPreDelay = 6,
  kPreDelayOp = 7,
  kPostDelay = 8,
  kPostDelayOp = 9,
  kUnlD = 10,
  kUnlDOp = 11,
  kMtbf = 12,
  kMttr = 13,
  kMttrOp = 14,
  kMaint1Interval = 15,
  kMaint1Duration = 16,
  kMaint1Op = 17,
  kMaint2Interval = 18,
  kMaint2Duration = 19,
  kMaint2Op = 20,
  kMinWafers = 21,
  kSetupKind = 22,
  kSetupOp = 23,
  kSetupTime1 = 24,
  kSetupTime2 = 25,
  kBaseTime = 26,
  kBaseTimeOp = 27,
  kRecipeTime0 = 28,  // recipe times 0..8 at 28..36
};

inline constexpr int kToolsetRowValues = 37;
inline constexpr int kToolsetRowMandatory = 28;
inline constexpr int kRecipeCount = 9;

// The integers of one line of the tool set file, unchanged for the whole run.
struct ToolsetRow {
  std::int32_t values[kToolsetRowValues] = {};

  std::int32_t &operator[](int index) { return values[index]; }
  std::int32_t operator[](int index) const { return values[index]; }
  std::int32_t recipe_time(int recipe) const { return values[kRecipeTime0 + recipe]; }
};

using ToolsetRows = std::vector<ToolsetRow>;

// The customer dispatcher as the engine sees it. Eight operations in this slot
// order; no virtual destructor: the engine never destroys the object, the
// plug-in releases it when its library is unloaded.
//
// When: _Tavrin_Init loads the plug-in (from the engine's own directory) only
// when a tool set's rule code (or the -all_dispa code) is 100 or more, makes one
// dispatcher with the factory and introduces the model: ToolsetsLoaded,
// DataLoaded, then SetQueue three times per tool set. During the run the engine
// calls RunsheetLoaded, Dispatch (with MessageText) and SetTime from inside the
// host's calls, on the host's thread, one call at a time. _Tavrin_UndoInit
// unloads the plug-in; nothing follows.
//
// What a dispatcher may do with engine data: keep the priority lists given to
// SetQueue for the whole run and read any of them at any call. The only change
// it may make is the order of the list passed to Dispatch, by relinking its
// nodes (splice within the list, sort): no insert, no erase, no change to a
// token. The lot map is read-only: the engine keeps the addresses of its
// records, so erasing one is forbidden; inserting (operator[] does) and writing
// are too. Everything else is read during the call; what is kept is copied,
// because the tables grow and move as the run goes on.
//
// Operations must not throw: the engine takes an exception from Dispatch as the
// answer -1, ignores one from SetTime or MessageText, and any other fails the
// export during which it happened.
class DispatcherIf {
 public:
  // Once, right after the factory: the tool set rows in tool set order, the
  // values per row (37) and how many of them are mandatory (28). The rows do not
  // change during the run. The result is not used.
  virtual bool ToolsetsLoaded(ToolsetRows &toolset_rows, int &values_per_row,
                              int &required_values) = 0;
  // Once, next: use_start (-use, the first minute of the measurement period) and
  // sptf_wait (-sptf_wait, default 720). The result is not used.
  virtual bool DataLoaded(int &use_start, int &sptf_wait) = 0;
  // Three times per tool set, tool sets in order, classes 0, 1, 2: the tool set's
  // list of that class. The list object stays in place until reset, so the
  // dispatcher may keep it. The result is not used.
  virtual bool SetQueue(PrioList &list, int &toolset, int &prio) = 0;
  // Before a customer-rule tool set starts lots (even minutes, a machine free,
  // lots waiting): once for each non-empty list, classes 1, 2, 0 in that order.
  // time is sim_time; dispatch_type is the tool set's rule code / 100. The answer:
  // 0 hold the whole tool set in this pass, 1 no action, 2 list reordered (the
  // engine logs its printout of it), 3 list reordered (the engine logs
  // MessageText()). Any other answer ends the consultation of this tool set.
  virtual int Dispatch(int &toolset, int &time, int &dispatch_type, int &prio, PrioList &list,
                       LotMap &lots) = 0;
  // After every run sheet the engine loads (at lot release, _Tavrin_LoadRunSheet
  // and _Tavrin_LoadLot, rework and send-ahead run sheets included): the whole
  // run sheet table and both process maps, the new run sheet already in them.
  // The result is not used.
  virtual int RunsheetLoaded(RunSheetTable &run_sheets, ProcessIndex &process_index,
                             ProcessTimes &process_times) = 0;
  // At the end of every simulated minute, with the new sim_time. The result is
  // not used.
  virtual bool SetTime(int &time) = 0;
  // Never called.
  virtual bool Reserved() = 0;
  // After a Dispatch that answered 3, unless -no_out: the text is written to the
  // console log as it stands, no line end added; null writes nothing. It must
  // stay valid until the dispatcher's next operation.
  virtual const char *MessageText() = 0;

 protected:
  ~DispatcherIf() = default;
};

// The plug-in's factory, exported as "_MakeDispatcher" and looked up once per
// run: a new dispatcher, which the plug-in owns. A null result, like a missing
// factory, fails the initialisation.
using MakeDispatcherFn = DispatcherIf *(*)();
inline constexpr const char *kMakeDispatcherSymbol = "_MakeDispatcher";

}  // namespace tavrin
