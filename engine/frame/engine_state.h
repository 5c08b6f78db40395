// The state of the one fab model a loaded engine holds, gathered in one object:
// who hears the engine, where its life cycle stands, the run configuration, the
// model tables, the lots, the participants of a minute, the optional models,
// the statistics, the files kept open, the plug-in and the texts handed to the
// host. It lives from the load of the library until its unload; a fresh load
// starts with every item as a default-made EngineState has it, and a host that
// links the engine statically (the tests) gets the same by assigning one.
//
// Each group's type belongs to the subsystem that works on it and is declared
// in that subsystem's header; the groups that span subsystems are declared here.
#pragma once

#include <cstdint>
#include <ctime>
#include <istream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/cost_events.h"
#include "core/lot_exit.h"
#include "core/lot_index.h"
#include "core/lot_mover.h"
#include "core/lot_starter.h"
#include "core/machine_group.h"
#include "core/main_loop.h"
#include "core/operator_model.h"
#include "core/toolset_queue.h"
#include "frame/engine_records.h"
#include "frame/plugin_binding.h"
#include "frame/reporting.h"
#include "frame/run_config.h"
#include "input/cost_file.h"
#include "input/transport_matrix.h"
#include "platform/output_file.h"
#include "shared/tavrin_records.h"
#include "stats/running_stats.h"
#include "tavrin/tavrin.h"

namespace tavrin {

// The host that loaded the engine and how it wants to hear of problems.
struct HostBinding {
  const TavrinHostWindow *host_window = nullptr;  // given to Init; null: messages go nowhere
  bool remote_mode = false;  // problems become status messages instead of message boxes
};

struct LifeCycle {
  // Set by the first Init of a load and never cleared: the engine runs one
  // simulation per load, so a later Init is refused.
  bool init_called = false;
  bool init_done = false;   // Init completed; cleared by UndoInit
  bool init_error = false;  // an initialisation error; the host resets and unloads
  bool sim_error = false;   // an error that forbids simulating on
};

// Run sheet entries of recently used processes, by process number modulo the
// size. An entry is checked against the table before use, so a table that was
// emptied and filled anew is never misread.
struct RunSheetCache {
  static constexpr std::size_t kSize = 64;
  std::int32_t process[kSize] = {};  // process number cached in each slot
  std::size_t entry[kSize] = {};     // its entry of run_sheets; 0: none
};

// The fab model as read from the tool set file, the transport matrix and the
// run sheets.
struct ModelTables {
  std::int32_t toolset_count = 0;               // tool sets of the tool set file
  ToolsetRows toolset_rows;                     // one row per tool set, unchanged during the run
  TransportMatrix transport_matrix;             // filled only when a tool set asks for it
  RunSheetTable run_sheets = RunSheetTable(1);  // entry 0 all zero; loaded sheets follow
  ProcessIndex process_index;                   // process number -> entry of run_sheets
  std::vector<std::int32_t> raw_process_times = std::vector<std::int32_t>(1, 0);  // per entry
  ProcessTimes process_times;     // per process: cumulative raw time after each step
  RunSheetCache run_sheet_cache;  // look-up shortcut of run_sheet_step()
};

// The participants of a minute and the records they own.
struct FabParticipants {
  std::vector<std::unique_ptr<ToolsetQueue>> toolset_queues;  // queue sides by tool set
  std::vector<std::unique_ptr<MachineGroup>> machine_groups;  // machine sides by tool set
  std::vector<ToolsetQueue *> queue_table;  // the same queue sides, for the minute loop
  std::vector<MachineGroup *> group_table;  // the same machine sides, for the minute loop
  QueueScratch queue_scratch;               // storage every queue side reuses
  LotMover lot_mover;                       // lot movement and the minute counter
  LotStarter lot_starter;                   // lot release
  LotExit lot_exit;                         // lot output
};

// Files that stay open during a run, and what the output writers remember.
struct OutputStreams {
  // "console.log", open from Init to UndoInit.
  std::unique_ptr<ConsoleLog> console_log = std::make_unique<ConsoleLog>();
  // The trace files (".tra", ".occ"), open from Init to UndoInit with -trace.
  std::unique_ptr<platform::OutputFile> tra_stream = std::make_unique<platform::OutputFile>();
  std::unique_ptr<platform::OutputFile> occ_stream = std::make_unique<platform::OutputFile>();
  std::set<std::string> lost_run_output;  // files of this run that lost lines
  std::string last_end_time_text;  // end time of the last ".out" summary, for the usage table
  std::istream *prod_retry_input = nullptr;  // answers of the ".prod" retry; null: standard input
};

// Texts handed across the export boundary; each is valid until its next use.
struct HostTexts {
  std::string output_text;    // the delivered lot handed out by the output query
  std::string lot_line_text;  // copy of the manual lot line of a Sim call
};

struct EngineState {
  HostBinding host;              // host window and remote mode
  LifeCycle life;                // init_called, init_done, init_error, sim_error
  RunConfig config;              // settings of the command line
  ModelTables model;             // tool sets, transport matrix, run sheets
  LotIndex lots;                 // lot map, lot status table, WIP count
  FabParticipants fab;           // tool set sides, lot mover, lot starter, lot output
  MainLoopState loop;            // transfer lists, wake minutes, stop condition
  OperatorModel operator_model;  // operator working time and booked demand
  CostTable cost_table;          // the cost file's values
  CostEvents cost_events;        // cost events of the fab and of each lot
  RunningStats stats;            // counters, finished lots, traces, clocks
  OutputStreams output;          // console log, trace files, output losses
  PluginBinding plugin;          // plug-in library, dispatcher, customer_active
  HostTexts texts;               // texts handed to the host
};

namespace detail {
struct EngineInstance {
  static EngineState state;  // the one instance, defined in engine_state.cpp
};
}  // namespace detail

// The engine's state. Inline, so that a use in the minute loop costs no call.
inline EngineState &engine() {
  return detail::EngineInstance::state;
}

}  // namespace tavrin
