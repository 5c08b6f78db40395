// Binding the engine library (see engine_library.h).
#include "engine_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <type_traits>

namespace tavrin::host {

namespace {

// Clears a flag when the engine call that set it returns.
class CallGuard {
 public:
  // Expects the flag to be false on entry, because the destructor clears it and does not restore
  // an earlier value. call() tests the flag before it creates a guard.
  explicit CallGuard(bool &busy) : busy_(busy) { busy_ = true; }
  ~CallGuard() { busy_ = false; }
  // A copy would clear the flag at its own end while the guarded call is still running.
  CallGuard(const CallGuard &) = delete;
  CallGuard &operator=(const CallGuard &) = delete;

 private:
  bool &busy_;
};

std::string last_loader_error(const char *fallback) {
  // dlerror hands out a pending message once and then forgets it, so the pointer is kept for both
  // the test and the result. It is null when no error is pending, and the fallback stands in.
  const char *text = dlerror();
  return text != nullptr ? text : fallback;
}

// An absolute path keeps dlopen from consulting any search path.
std::string engine_path(const std::string &directory) {
  return std::filesystem::absolute(std::filesystem::path(directory) / kEngineFileName).string();
}

// The answer of a box nobody sees: OK, or Cancel where the box offers it.
int unattended_answer(int style) {
  // Only the low four bits of the style take part in the comparison; anything set above them does
  // not change the answer.
  return (style & 0x0F) == TAVRIN_MB_OKCANCEL ? TAVRIN_IDCANCEL : TAVRIN_IDOK;
}

}  // namespace

std::string program_path() {
  std::error_code error;
  // On Linux this link points to the running executable, whatever the current directory or the
  // name it was started by. A failure gives an empty string, which program_directory() turns into
  // ".".
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : self.string();
}

std::string program_directory() {
  const std::string self = program_path();
  return self.empty() ? "." : std::filesystem::path(self).parent_path().string();
}

int EngineListener::on_message_box(const char *title, const char *text, int style) {
  std::fprintf(stderr, "%s: %s\n", title, text);
  return unattended_answer(style);
}

EngineLibrary::EngineLibrary(EngineListener &listener) : listener_(listener) {
  // The engine gets plain function pointers, so the callbacks are static and find their object
  // through context. That ties the engine to this object's address, which stays fixed because
  // copying is deleted.
  host_.proc = &EngineLibrary::window_proc;
  host_.message_box = &EngineLibrary::message_box_proc;
  host_.context = this;
  host_handle_ = &host_;
}

EngineLibrary::~EngineLibrary() {
  std::string ignored;
  unload(ignored);
}

bool EngineLibrary::load(const std::string &directory, std::string &error) {
  // A second load is refused and the first library stays in use; unload() has to come before
  // another load().
  if (handle_ != nullptr) {
    error = "The engine is already loaded.";
    return false;
  }
  dlerror();
  // RTLD_NOW binds the library's undefined functions at once, so an unresolved one fails here and
  // not in the middle of a run. RTLD_LOCAL keeps its symbols from serving libraries loaded later.
  handle_ = dlopen(engine_path(directory).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    error = last_loader_error("Cannot load the engine library.");
    return false;
  }
  return true;
}

bool EngineLibrary::resolve(std::string &error) {
  // Collected in a fresh set, so a slot not found in this pass is null even if an earlier pass had
  // filled it.
  Exports found;
  std::string missing;
  // Generic because the slots differ in type: the cast takes its target from the slot itself.
  // Without a loaded library every name counts as missing.
  auto bind = [&](auto &slot, const char *name) {
    void *symbol = handle_ != nullptr ? dlsym(handle_, name) : nullptr;
    if (symbol == nullptr) {
      missing += missing.empty() ? name : std::string(", ") + name;
      return;
    }
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(symbol);
  };
  bind(found.init, TAVRIN_SYMBOL_INIT);
  bind(found.sim, TAVRIN_SYMBOL_SIM);
  bind(found.get_output, TAVRIN_SYMBOL_GET_OUTPUT);
  bind(found.get_final_output, TAVRIN_SYMBOL_GET_FINAL_OUTPUT);
  bind(found.get_buffer_size, TAVRIN_SYMBOL_GET_BUFFER_SIZE);
  bind(found.change_wip, TAVRIN_SYMBOL_CHANGE_WIP);
  bind(found.machine_count, TAVRIN_SYMBOL_MACHINE_COUNT);
  bind(found.print_lot_stat, TAVRIN_SYMBOL_PRINT_LOT_STAT);
  bind(found.print_fab_stat, TAVRIN_SYMBOL_PRINT_FAB_STAT);
  bind(found.find_lot, TAVRIN_SYMBOL_FIND_LOT);
  bind(found.undo_init, TAVRIN_SYMBOL_UNDO_INIT);
  bind(found.change_prio, TAVRIN_SYMBOL_CHANGE_PRIO);
  bind(found.store_lot, TAVRIN_SYMBOL_STORE_LOT);
  bind(found.retrieve_lot, TAVRIN_SYMBOL_RETRIEVE_LOT);
  bind(found.get_recent_buf_ave, TAVRIN_SYMBOL_GET_RECENT_BUF_AVE);
  bind(found.get_recent_buf_ind, TAVRIN_SYMBOL_GET_RECENT_BUF_IND);
  bind(found.set_maintenance, TAVRIN_SYMBOL_SET_MAINTENANCE);
  bind(found.print_product_stat, TAVRIN_SYMBOL_PRINT_PRODUCT_STAT);
  bind(found.load_run_sheet, TAVRIN_SYMBOL_LOAD_RUN_SHEET);
  bind(found.load_lot, TAVRIN_SYMBOL_LOAD_LOT);
  bind(found.set_stop, TAVRIN_SYMBOL_SET_STOP);
  bind(found.get_out_lot_count, TAVRIN_SYMBOL_GET_OUT_LOT_COUNT);
  bind(found.get_out_waf_count, TAVRIN_SYMBOL_GET_OUT_WAF_COUNT);
  bind(found.get_last_use, TAVRIN_SYMBOL_GET_LAST_USE);
  bind(found.get_toolset_count, TAVRIN_SYMBOL_GET_TOOLSET_COUNT);
  bind(found.get_wip, TAVRIN_SYMBOL_GET_WIP);
  bind(found.get_cost, TAVRIN_SYMBOL_GET_COST);
  // This one is a variable, not a function: the slot holds its address, and sim_time() reads the
  // current value through it each time.
  bind(found.sim_time, TAVRIN_SYMBOL_SIM_TIME);
  // What was found stays callable; a missing export answers -1.
  exports_ = found;
  complete_ = missing.empty();
  if (!complete_) error = std::string(kEngineFileName) + " lacks the export(s): " + missing;
  return complete_;
}

bool EngineLibrary::open(const std::string &directory, std::string &error) {
  // When only resolve() fails the library stays loaded, and unload() or the destructor releases
  // it.
  return load(directory, error) && resolve(error);
}

bool EngineLibrary::unload(std::string &error) {
  if (busy_) {
    // Its code is still running below us.
    error = "The engine cannot be released during one of its calls.";
    return false;
  }
  // Cleared before the release, since these pointers lead into the library's memory. Afterwards a
  // call answers -1 and sim_time() gives -1 where they would otherwise reach unmapped memory.
  exports_ = Exports{};
  complete_ = false;
  if (handle_ == nullptr) return true;
  void *handle = handle_;
  // Forgotten before the release, so that a failed release is never repeated.
  handle_ = nullptr;
  dlerror();
  if (dlclose(handle) != 0) {
    error = last_loader_error("Cannot release the engine library.");
    return false;
  }
  return true;
}

bool EngineLibrary::in_memory(const std::string &directory) {
  // RTLD_NOLOAD yields a handle only if the library is already resident, so asking does not load
  // it. A handle obtained this way adds a reference, which the dlclose below gives back; otherwise
  // the library would outlive its last real release.
  void *handle = dlopen(engine_path(directory).c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

// Common gate for the exports. The binding is tested before the busy flag, so a missing export
// does not add to refused_calls_, while a call made from inside a listener callback does.
template <typename Function, typename... Args>
int EngineLibrary::call(Function function, Args... args) {
  if (function == nullptr) return -1;
  if (busy_) {
    ++refused_calls_;
    return -1;
  }
  // Lives until the function has returned, so the flag covers the whole call, including the
  // callbacks the engine makes during it.
  CallGuard guard(busy_);
  return function(args...);
}

// Passes an engine message to the listener. For status and lot messages lparam carries a text
// pointer, with null replaced by an empty string; the idle message ignores it, and unknown
// messages are dropped. The result is 0 in each case.
intptr_t EngineLibrary::window_proc(void *context, unsigned message, uintptr_t /*wparam*/,
                                    intptr_t lparam) {
  auto *self = static_cast<EngineLibrary *>(context);
  const auto *text = reinterpret_cast<const char *>(lparam);
  // Nothing may unwind into the engine.
  try {
    switch (message) {
      case TAVRIN_MSG_STATUS:
        self->listener_.on_status_text(text != nullptr ? text : "");
        break;
      case TAVRIN_MSG_LOT:
        self->listener_.on_lot_text(text != nullptr ? text : "");
        break;
      case TAVRIN_MSG_IDLE:
        self->listener_.on_idle_tick();
        break;
      default:
        break;
    }
  } catch (...) {
  }
  return 0;
}

int EngineLibrary::message_box_proc(void *context, const char *title, const char *text, int style) {
  auto *self = static_cast<EngineLibrary *>(context);
  try {
    return self->listener_.on_message_box(title != nullptr ? title : "",
                                          text != nullptr ? text : "", style);
  } catch (...) {
    // A listener that throws counts as nobody answering, so the engine still receives a valid
    // button.
    return unattended_answer(style);
  }
}

int EngineLibrary::init(const std::string &command_line, const std::string &in_dir,
                        const std::string &out_dir, bool remote) {
  int32_t remote_flag = remote ? 1 : 0;
  // The engine receives the address of the member host_handle_, which lasts as long as this
  // object. The flag and the strings are only sure to be valid during the call.
  return call(exports_.init, &host_handle_, command_line.c_str(), in_dir.c_str(), out_dir.c_str(),
              &remote_flag);
}

int EngineLibrary::undo_init() {
  return call(exports_.undo_init);
}

// The engine takes its integers by address. Here, as in the other wrappers with integer
// parameters, that is the address of a local copy, so a value the engine writes there does not
// reach the caller.
int EngineLibrary::sim(int32_t minutes, const std::string &lot_line) {
  return call(exports_.sim, &minutes, lot_line.c_str());
}

int EngineLibrary::get_output(int32_t index) {
  return call(exports_.get_output, &index);
}
int EngineLibrary::get_final_output() {
  return call(exports_.get_final_output);
}
int EngineLibrary::print_lot_stat() {
  return call(exports_.print_lot_stat);
}
int EngineLibrary::print_product_stat(int32_t product) {
  return call(exports_.print_product_stat, &product);
}
int EngineLibrary::print_fab_stat() {
  return call(exports_.print_fab_stat);
}
int EngineLibrary::get_wip() {
  return call(exports_.get_wip);
}
int EngineLibrary::get_out_lot_count() {
  return call(exports_.get_out_lot_count);
}
int EngineLibrary::get_out_waf_count() {
  return call(exports_.get_out_waf_count);
}
int EngineLibrary::get_last_use(int32_t toolset) {
  return call(exports_.get_last_use, &toolset);
}
int EngineLibrary::get_recent_buf_ave(int32_t toolset) {
  return call(exports_.get_recent_buf_ave, &toolset);
}
int EngineLibrary::get_recent_buf_ind(int32_t toolset, int32_t machine) {
  return call(exports_.get_recent_buf_ind, &toolset, &machine);
}
int EngineLibrary::find_lot(int32_t lot) {
  return call(exports_.find_lot, &lot);
}
int EngineLibrary::change_prio(int32_t lot, int32_t prio) {
  return call(exports_.change_prio, &lot, &prio);
}
int EngineLibrary::store_lot(int32_t lot) {
  return call(exports_.store_lot, &lot);
}
int EngineLibrary::retrieve_lot(int32_t lot) {
  return call(exports_.retrieve_lot, &lot);
}
int EngineLibrary::load_run_sheet(int32_t process) {
  return call(exports_.load_run_sheet, &process);
}

// Here the addresses lead into the caller's own struct, so what the engine writes shows up there.
// The exception is keep_start, passed through a local byte and not copied back.
int EngineLibrary::load_lot(LotToLoad &lot) {
  unsigned char keep_start = lot.keep_start ? 1 : 0;
  return call(exports_.load_lot, &lot.process, &lot.product, &lot.attribute, &lot.wafers, &lot.prio,
              &lot.step, &lot.start_time, &lot.time_offset, &lot.flow_tenths, &keep_start);
}

int EngineLibrary::change_wip(int32_t wip) {
  return call(exports_.change_wip, &wip);
}
// The arguments go to the engine as given; no range is checked on this side.
int EngineLibrary::set_maintenance(int32_t toolset, int32_t machine, int32_t minutes) {
  return call(exports_.set_maintenance, &toolset, &machine, &minutes);
}
int EngineLibrary::set_stop(int32_t mode, int32_t a, int32_t b) {
  return call(exports_.set_stop, &mode, &a, &b);
}
int EngineLibrary::machine_count(int32_t toolset, int32_t count) {
  return call(exports_.machine_count, &toolset, &count);
}
int EngineLibrary::get_buffer_size(int32_t toolset) {
  return call(exports_.get_buffer_size, &toolset);
}
int EngineLibrary::get_toolset_count() {
  return call(exports_.get_toolset_count);
}
int EngineLibrary::get_cost(int32_t lot) {
  return call(exports_.get_cost, &lot);
}

}  // namespace tavrin::host
