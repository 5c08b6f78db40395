// Loading the dispatch plug-in and introducing the engine's data to it.
#include "frame/plugin_binding.h"

#include <string>

#include "core/fab_setup.h"
#include "frame/engine_state.h"
#include "frame/reporting.h"
#include "platform/platform.h"

namespace tavrin {

namespace {

// Rule codes from here up need the plug-in: 99 does not load it, 100 does.
constexpr std::int32_t kCustomerRuleFrom = 100;

// Reports a binding failure: two lines, each ended; in remote mode also logged.
void report_binding_failure(const std::string &first_line) {
  const std::string text = first_line + "\nTavrin resets!\n";
  report_problem(text, kTitleError, Icon::kNone);
  if (engine().host.remote_mode) log_after_empty_line(text);
  engine().life.init_error = true;
}

}  // namespace

bool load_plugin_if_needed() {
  PluginBinding &plugin = engine().plugin;
  // Plain assignment gives the flag a fresh start from the run-wide rule; the rows below can only
  // switch it on, so one tool set is enough.
  plugin.customer_active = engine().config.dispatch_rule_all >= kCustomerRuleFrom;
  for (const ToolsetRow &row : engine().model.toolset_rows) {
    if (row[kRuleCode] >= kCustomerRuleFrom) plugin.customer_active = true;
  }
  // Without a customer rule the library handle stays null, and initialise() uses the flag to skip
  // bind_dispatcher().
  if (!plugin.customer_active) return true;

  plugin.plugin_library = platform::load_library_beside_engine(kPluginFileName);
  if (plugin.plugin_library == nullptr) {
    report_binding_failure(std::string("Customer API ") + kPluginFileName + " not found!");
    return false;
  }
  log_line(std::string(kPluginFileName) + " loaded");
  return true;
}

// Needs the handle left by load_plugin_if_needed(), and runs after the tool set records and queues
// are set up because the dispatcher is given their priority lists.
bool bind_dispatcher() {
  PluginBinding &plugin = engine().plugin;
  void *factory = platform::find_symbol(plugin.plugin_library, kMakeDispatcherSymbol);
  if (factory == nullptr) {
    report_binding_failure(std::string("Function ") + kMakeDispatcherSymbol + " not found in " +
                           kPluginFileName + "!");
    unload_plugin();
    return false;
  }
  plugin.dispatcher = reinterpret_cast<MakeDispatcherFn>(factory)();
  if (plugin.dispatcher == nullptr) {
    // A factory that makes nothing cannot dispatch: treat it like a missing one.
    report_binding_failure(std::string("Function ") + kMakeDispatcherSymbol + " in " +
                           kPluginFileName + " made no dispatcher!");
    // Unloading also clears the handle, so the unload_plugin() call at reset finds nothing left to
    // release.
    unload_plugin();
    return false;
  }

  introduce_dispatcher(*plugin.dispatcher);
  return true;
}

void introduce_dispatcher(DispatcherIf &dispatcher_object) {
  int values_per_row = kToolsetRowValues;
  int required_values = kToolsetRowMandatory;
  // The dispatcher gets the rows first, then the run data, then the queues. The numbers go in as
  // local copies, so the call cannot alter the engine's settings through them.
  dispatcher_object.ToolsetsLoaded(engine().model.toolset_rows, values_per_row, required_values);
  int use_start = engine().config.use_start;
  int sptf_wait = engine().config.sptf_wait;
  dispatcher_object.DataLoaded(use_start, sptf_wait);

  log_line("Setup Api done");
  log_line("Start Init Queues");
  for (std::int32_t t = 0; t < engine().model.toolset_count; ++t) {
    log_line("Start Toolset " + std::to_string(t));
    // One SetQueue call per tool set and priority, with priority running fastest: (0,0), (0,1),
    // (0,2), then (1,0). The copies keep the call away from the loop counters.
    for (int prio = 0; prio < kPrioClasses; ++prio) {
      int toolset = t;
      int list_prio = prio;
      dispatcher_object.SetQueue(toolset_prio_list(t, prio), toolset, list_prio);
    }
  }
  log_line("End Init Queues");

  send_status("Customer dispatch Api initialized");
  log_info_line("Customer dispatch Api initialized");
}

void unload_plugin() {
  PluginBinding &plugin = engine().plugin;
  if (plugin.plugin_library == nullptr) return;
  // The dispatcher's code lives in the library, so the pointer is dropped before the unload leaves
  // it dangling. customer_active keeps its value.
  plugin.dispatcher = nullptr;
  platform::unload_library(plugin.plugin_library);
  plugin.plugin_library = nullptr;
}

}  // namespace tavrin
