// The steps of initialisation in their fixed order, and reset.
#include "frame/initialisation.h"

#include <string>

#include "core/fab_setup.h"
#include "frame/command_line.h"
#include "frame/console_log_header.h"
#include "frame/engine_state.h"
#include "frame/plugin_binding.h"
#include "frame/reporting.h"
#include "frame/trace_files.h"
#include "input/cost_file.h"
#include "input/operators_file.h"
#include "input/toolset_file.h"
#include "input/transport_matrix.h"
#include "platform/platform.h"

namespace tavrin {

namespace {

constexpr int kReady = 0;
constexpr int kFailed = -1;

bool open_console_log() {
  if (console_log().is_open()) console_log().close();
  console_log().open("console.log", std::ios::out | std::ios::app);
  if (console_log().is_open()) return true;
  if (engine().host.remote_mode) {
    send_status("Can't open console.log!");
  } else {
    report_problem("Can't open console.log!\nCheck if console.log is write protected.", kTitleError,
                   Icon::kError);
  }
  return false;
}

// The tool set chosen by -buf must exist.
bool check_buffer_limit_toolset() {
  const std::int32_t toolset_count = engine().model.toolset_count;
  const std::int32_t watched = engine().config.buffer_limit_toolset;
  // An empty fab is reported when its records are made.
  if (toolset_count < 1 || watched < toolset_count) return true;
  const std::string text = "Check input values to -buf!\nToolset number selected (" +
                           std::to_string(watched) + ") is larger than available toolsets (0-" +
                           std::to_string(toolset_count - 1) + ").\nTavrin resets!\n";
  report_problem(text, kTitleWarning, Icon::kNone);
  if (engine().host.remote_mode) log_after_empty_line(text);
  engine().life.init_error = true;
  return false;
}

void check_toolset_count() {
  if (engine().model.toolset_count >= 1) return;
  if (engine().host.remote_mode) {
    send_status("Number of machines less than 1");
    engine().life.sim_error = true;
  } else {
    report_problem("Number of machines less than 1, program aborts!", kTitleEngineError,
                   Icon::kNone);
    end_host_process();
  }
}

// Records, tables and error flags of the first run stay, so a second run in
// the same load would not start clean: only a fresh load starts a new run.
int refuse_second_initialisation(const std::string &line, std::time_t now) {
  if (!open_console_log()) return kFailed;
  write_console_log_header(console_log(), line, now);
  const std::string text = std::string("Tavrin has already been initialized in this load!\n") +
                           "The engine runs one simulation per load: unload " + kEngineFileName +
                           " and load it again for a new run.";
  report_problem(text, kTitleError, Icon::kError);
  log_after_empty_line(text);
  engine().life.init_error = true;
  return kFailed;
}

void create_host_texts() {
  engine().texts.output_text.assign(1, '\0');
  engine().texts.lot_line_text.assign(1, '\0');
}

void release_host_texts() {
  std::string().swap(engine().texts.output_text);
  std::string().swap(engine().texts.lot_line_text);
}

}  // namespace

int initialise(TavrinHostWindow **window, const char *command_line, const char *in_dir,
               const char *out_dir, const std::int32_t *remote) {
  EngineState &state = engine();
  // The host and how it wants problems reported.
  state.host.host_window = window != nullptr ? *window : nullptr;
  if (remote != nullptr && *remote == 1) state.host.remote_mode = true;

  const std::string line = command_line != nullptr ? command_line : "";
  const std::time_t now = platform::wall_seconds();
  if (state.life.init_called) return refuse_second_initialisation(line, now);
  state.life.init_called = true;

  // Every setting back to its default; the seed from the clock until -set_rand.
  state.config = RunConfig{};
  state.config.seed = static_cast<std::int32_t>(now);
  state.config.in_dir = in_dir != nullptr ? in_dir : "";
  state.config.out_dir = out_dir != nullptr ? out_dir : "";

  if (!open_console_log()) return kFailed;
  write_console_log_header(console_log(), line, now);

  // Options, directories and file names.
  switch (apply_command_line(line, state.config)) {
    case OptionsResult::kReady:
      break;
    case OptionsResult::kIssue:
      return kReady;
    case OptionsResult::kFailed:
      return kFailed;
  }

  // The tool sets, with what they ask for: transport matrix and plug-in.
  state.model.toolset_count = read_toolset_file();
  if (state.model.toolset_count == -1) return kFailed;
  read_transport_matrix_if_needed();
  if (!check_buffer_limit_toolset()) return kFailed;
  if (!load_plugin_if_needed()) return kFailed;

  // The fab records, empty tool set entries first.
  allocate_toolset_tables();
  create_lot_mover();
  check_toolset_count();
  create_lot_starter();
  create_lot_exit();
  create_operator_and_cost_models();
  for (std::int32_t t = 0; t < state.model.toolset_count; ++t) create_toolset_records(t);
  fill_toolset_pointer_tables();

  seed_yield_stream();
  if (state.config.trace_on && !open_trace_files()) {
    unload_plugin();
    return kFailed;
  }
  create_host_texts();

  // Every tool set from its row (each advances the seed), then the optional models.
  for (std::int32_t t = 0; t < state.model.toolset_count; ++t) {
    setup_machine_group(t);
    setup_toolset_queue(t);
  }
  store_total_time_in_lot_exit();
  if (state.config.operators_on) read_operators_file();
  if (state.config.cost_on) read_cost_file();

  if (state.plugin.customer_active && !bind_dispatcher()) return kFailed;

  // A reader that reported and went on still fails the initialisation.
  if (state.life.init_error) {
    log_line("Error during initialization!");
    log_line();
    return kFailed;
  }
  send_status("Initialization completed");
  state.stats.start_clock = platform::wall_seconds();
  state.life.init_done = true;
  return kReady;
}

int undo_initialisation() {
  if (console_log().is_open()) console_log().close();
  unload_plugin();
  if (engine().life.init_done) {
    release_host_texts();
    close_trace_files();
    engine().life.init_done = false;
  }
  return 0;
}

}  // namespace tavrin
