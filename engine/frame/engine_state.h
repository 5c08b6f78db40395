// Engine-wide state of the one fab model a loaded engine holds. It lives from
// initialisation until the engine library is unloaded; a fresh load starts with
// every item zero or empty.
//
// Items whose type belongs to one subsystem (tool set sides, lot mover, lot
// starter, lot output, operator and cost models, statistics) are declared in
// that subsystem's header and defined beside their type.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "frame/run_config.h"
#include "shared/tavrin_records.h"
#include "tavrin/tavrin.h"

namespace tavrin {

inline constexpr int kMaxToolsets = 128;
inline constexpr int kMachineSlots = 50;
inline constexpr int kMaxMachinesUnbatched = 20;
inline constexpr int kPrioClasses = 3;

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

// Host binding
extern const TavrinHostWindow *host_window;
extern bool remote_mode;

// Life cycle
// Set by the first _Tavrin_Init of a load and never cleared: the engine runs one
// simulation per load, so a later Init is refused. A host that links the engine
// statically (the tests) clears it where it puts the state back to a fresh load's.
extern bool init_called;
extern bool init_done;
extern bool init_error;
extern bool sim_error;

// Run configuration
extern RunConfig config;

// Tool sets
extern std::int32_t toolset_count;
extern ToolsetRows toolset_rows;

// Transport minutes between tool sets, filled only when a tool set asks for it.
extern std::vector<std::vector<std::int32_t>> transport_matrix;

// Run sheets: entry 0 of run_sheets is an all-zero record; loaded sheets follow.
extern RunSheetTable run_sheets;
extern ProcessIndex process_index;
extern std::vector<std::int32_t> raw_process_times;  // per run_sheets entry
extern ProcessTimes process_times;                   // cumulative raw times per process

// The tool set and run sheet tables back to those of a freshly loaded engine,
// for a host that runs several models in one process without reloading.
void clear_model_tables();

// Lots
extern LotMap lot_map;
extern std::map<std::int32_t, LotStatus> lot_status;
extern std::int32_t wip_count;

// Dispatch plug-in
extern void *plugin_library;
extern DispatcherIf *dispatcher;
extern bool customer_active;

// Texts handed across the export boundary; valid until the next use.
extern std::string output_text;    // delivered lot handed out by the output query
extern std::string lot_line_text;  // copy of the manual lot line of a Sim call

// Clocks
extern std::time_t start_clock;

}  // namespace tavrin
