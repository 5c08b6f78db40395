// Records that cross the boundary between the engine and the dispatch plug-in.
// Both libraries are built from these very definitions, so the field order and
// widths below are part of the contract and must not change.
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
  std::int32_t queue_entry_time = 0;
  std::int32_t proc_time = 0;
  std::int32_t unload_time = 0;
  std::int32_t rw_lot = 0;
  std::int32_t rw_proc = 0;  // 0: the lot is in no rework or send-ahead run sheet
  std::int32_t rw_step = 0;
  std::int32_t rw_recipe = 0;
  std::int32_t rw_wafers = 0;
  std::int32_t tc_start = -1;  // start of the open time constraint window; -1 none
  std::int32_t tc_limit = 0;
  std::int32_t saved_prio = -1;  // priority kept while a time constraint raises it; -1 none
  float flow_factor = 1.0f;
  std::int32_t raw_process_time = 0;
  std::int32_t due = 0;
  std::int32_t step_count = 1;
  bool scrap_flag = false;
  std::int32_t scrap_step = 0;
  std::int32_t lot_cost_events = 0;
  std::int32_t weight = 1;
  std::int32_t dispatch_mark = 0;  // written only by the plug-in, in its own copy
  std::int32_t attribute = 0;
};
static_assert(sizeof(bool) == 1, "scrap_flag is one byte");

using LotMap = std::map<std::int32_t, LotRecord>;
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

struct RunSheet {
  std::int32_t process = 0;
  std::int32_t step_count = 0;
  RunSheetStep steps[kMaxRunSheetSteps] = {};
};

using RunSheetTable = std::vector<RunSheet>;
using ProcessIndex = std::map<std::int32_t, std::int32_t>;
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
class DispatcherIf {
 public:
  virtual bool ToolsetsLoaded(ToolsetRows &toolset_rows, int &values_per_row,
                              int &required_values) = 0;
  virtual bool DataLoaded(int &use_start, int &sptf_wait) = 0;
  virtual bool SetQueue(PrioList &list, int &toolset, int &prio) = 0;
  virtual int Dispatch(int &toolset, int &time, int &dispatch_type, int &prio, PrioList &list,
                       LotMap &lots) = 0;
  virtual int RunsheetLoaded(RunSheetTable &run_sheets, ProcessIndex &process_index,
                             ProcessTimes &process_times) = 0;
  virtual bool SetTime(int &time) = 0;
  virtual bool Reserved() = 0;
  virtual const char *MessageText() = 0;

 protected:
  ~DispatcherIf() = default;
};

// The plug-in's factory, exported as "_MakeDispatcher".
using MakeDispatcherFn = DispatcherIf *(*)();
inline constexpr const char *kMakeDispatcherSymbol = "_MakeDispatcher";

}  // namespace tavrin
