// The engine as every host binds it: libtavrin.so loaded from a given folder
// (never through a search path) for one run, every export resolved by its exact
// name, a host window that hands the engine's messages to a listener, one call
// at a time, and the library released at the end of the run. The runner, the
// desktop program, the benchmark and the tests all load the engine through it.
#pragma once

#include <cstdint>
#include <string>

#include "tavrin/tavrin.h"

namespace tavrin::host {

inline constexpr const char *kEngineFileName = "libtavrin.so";

// The running program's own file, and the folder that holds it (no trailing
// slash): hosts load the engine that lies beside them.
std::string program_path();
std::string program_directory();

// Receives what the engine sends while one of its calls runs. Called on the
// caller's thread, from inside the engine call; must not throw and must not
// call the engine. Every message is ignored unless a host overrides it.
class EngineListener {
 public:
  virtual ~EngineListener() = default;
  virtual void on_status_text(const char * /*text*/) {}  // message 3024
  virtual void on_lot_text(const char * /*text*/) {}     // message 3025
  virtual void on_idle_tick() {}                         // message 3026
  // A message box of the engine (message-box mode only): TAVRIN_MB_* style,
  // answers TAVRIN_IDOK or TAVRIN_IDCANCEL. Without a person to ask, the box is
  // written to standard error and answered at once: OK, or Cancel where offered,
  // so that no retry loop of the engine can spin.
  virtual int on_message_box(const char *title, const char *text, int style);
};

// Arguments of a loaded lot; the engine may write the step back (a negative
// step is entered at its absolute value).
struct LotToLoad {
  int32_t process = 0;
  int32_t product = 0;
  int32_t attribute = 0;
  int32_t wafers = 0;
  int32_t prio = 0;
  int32_t step = 0;
  int32_t start_time = 0;
  int32_t time_offset = 0;
  int32_t flow_tenths = 0;
  bool keep_start = false;
};

class EngineLibrary {
 public:
  explicit EngineLibrary(EngineListener &listener);
  ~EngineLibrary();
  EngineLibrary(const EngineLibrary &) = delete;
  EngineLibrary &operator=(const EngineLibrary &) = delete;

  // Opens libtavrin.so in directory. On failure returns false with the loader's
  // error text (which names the file).
  bool load(const std::string &directory, std::string &error);
  // Looks up every export. When some are missing, returns false with their
  // names in error; the exports found stay callable, the missing ones answer -1.
  bool resolve(std::string &error);
  // load() and resolve() in one, for hosts that start nothing on an incomplete
  // engine.
  bool open(const std::string &directory, std::string &error);
  // Releases the library and forgets it. Returns false with the loader's error
  // text when the release failed; nothing to release counts as success.
  bool unload(std::string &error);

  // Whether the engine of directory is in this process's memory, loaded by
  // anyone: after the last release it must not be.
  static bool in_memory(const std::string &directory);

  bool loaded() const { return handle_ != nullptr; }
  // Every export bound.
  bool resolved() const { return complete_; }
  // True while an engine call is in progress (the engine is not re-entrant).
  bool busy() const { return busy_; }
  // Calls refused because another call was in progress.
  int refused_calls() const { return refused_calls_; }

  // The engine's current minute; -1 while sim_time is not bound.
  int32_t sim_time() const { return exports_.sim_time != nullptr ? *exports_.sim_time : -1; }

  // The exports. Each answers -1 without calling the engine when its export is
  // not bound or another engine call is in progress.
  int init(const std::string &command_line, const std::string &in_dir, const std::string &out_dir,
           bool remote);
  int undo_init();
  int sim(int32_t minutes, const std::string &lot_line);
  int get_output(int32_t index);
  int get_final_output();
  int print_lot_stat();
  int print_product_stat(int32_t product);
  int print_fab_stat();
  int get_wip();
  int get_out_lot_count();
  int get_out_waf_count();
  int get_last_use(int32_t toolset);
  int get_recent_buf_ave(int32_t toolset);
  int get_recent_buf_ind(int32_t toolset, int32_t machine);
  int find_lot(int32_t lot);
  int change_prio(int32_t lot, int32_t prio);
  int store_lot(int32_t lot);
  int retrieve_lot(int32_t lot);
  int load_run_sheet(int32_t process);
  int load_lot(LotToLoad &lot);
  int change_wip(int32_t wip);
  int set_maintenance(int32_t toolset, int32_t machine, int32_t minutes);
  int set_stop(int32_t mode, int32_t a, int32_t b);
  int machine_count(int32_t toolset, int32_t count);
  int get_buffer_size(int32_t toolset);
  int get_toolset_count();
  int get_cost(int32_t lot);

 private:
  struct Exports {
    TavrinInitFn init = nullptr;
    TavrinSimFn sim = nullptr;
    TavrinIntFn get_output = nullptr;
    TavrinVoidFn get_final_output = nullptr;
    TavrinIntFn get_buffer_size = nullptr;
    TavrinIntFn change_wip = nullptr;
    TavrinIntIntFn machine_count = nullptr;
    TavrinVoidFn print_lot_stat = nullptr;
    TavrinVoidFn print_fab_stat = nullptr;
    TavrinIntFn find_lot = nullptr;
    TavrinVoidFn undo_init = nullptr;
    TavrinIntIntFn change_prio = nullptr;
    TavrinIntFn store_lot = nullptr;
    TavrinIntFn retrieve_lot = nullptr;
    TavrinIntFn get_recent_buf_ave = nullptr;
    TavrinIntIntFn get_recent_buf_ind = nullptr;
    TavrinIntIntIntFn set_maintenance = nullptr;
    TavrinIntFn print_product_stat = nullptr;
    TavrinIntFn load_run_sheet = nullptr;
    TavrinLoadLotFn load_lot = nullptr;
    TavrinIntIntIntFn set_stop = nullptr;
    TavrinVoidFn get_out_lot_count = nullptr;
    TavrinVoidFn get_out_waf_count = nullptr;
    TavrinIntFn get_last_use = nullptr;
    TavrinVoidFn get_toolset_count = nullptr;
    TavrinVoidFn get_wip = nullptr;
    TavrinIntFn get_cost = nullptr;
    const int32_t *sim_time = nullptr;
  };

  // Runs one engine call unless one is already running.
  template <typename Function, typename... Args>
  int call(Function function, Args... args);

  static intptr_t window_proc(void *context, unsigned message, uintptr_t wparam, intptr_t lparam);
  static int message_box_proc(void *context, const char *title, const char *text, int style);

  EngineListener &listener_;
  void *handle_ = nullptr;
  Exports exports_;
  bool complete_ = false;
  bool busy_ = false;
  int refused_calls_ = 0;
  // The engine keeps the handle (a TavrinHostWindow pointer) for the whole run.
  TavrinHostWindow host_{};
  TavrinHostWindow *host_handle_ = nullptr;
};

}  // namespace tavrin::host
