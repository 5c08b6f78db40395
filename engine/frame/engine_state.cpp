#include "frame/engine_state.h"

// The exported minute counter.
std::int32_t sim_time = 0;  // declared extern "C" in tavrin.h

namespace tavrin {

const TavrinHostWindow *host_window = nullptr;
bool remote_mode = false;

bool init_called = false;
bool init_done = false;
bool init_error = false;
bool sim_error = false;

RunConfig config;

std::int32_t toolset_count = 0;
ToolsetRows toolset_rows;

std::vector<std::vector<std::int32_t>> transport_matrix;

RunSheetTable run_sheets(1);
ProcessIndex process_index;
std::vector<std::int32_t> raw_process_times(1, 0);
ProcessTimes process_times;

LotMap lot_map;
std::map<std::int32_t, LotStatus> lot_status;
std::int32_t wip_count = 0;

void *plugin_library = nullptr;
DispatcherIf *dispatcher = nullptr;
bool customer_active = false;

std::string output_text;
std::string lot_line_text;

std::time_t start_clock = 0;

void clear_model_tables() {
  toolset_count = 0;
  toolset_rows.clear();
  transport_matrix.clear();
  run_sheets.assign(1, RunSheet{});
  process_index.clear();
  raw_process_times.assign(1, 0);
  process_times.clear();
}

}  // namespace tavrin
