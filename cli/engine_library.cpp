// Loading libtavrin.so beside the runner (see engine_library.h).
#include "engine_library.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace tavrin::cli {

namespace {

// Bare file name that load() joins to the directory it is given, so a loader search path is not
// consulted.
constexpr const char *kEngineFile = "libtavrin.so";

}  // namespace

std::string program_path() {
  // The error_code overload keeps a failed read of the link from throwing; the empty string
  // returned then makes program_directory() fall back to ".".
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : self.string();
}

std::string program_directory() {
  const std::string self = program_path();
  return self.empty() ? "." : std::filesystem::path(self).parent_path().string();
}

EngineLibrary::~EngineLibrary() {
  // Pointers filled in by resolve() point into the library and must not be used after this.
  if (handle_) dlclose(handle_);
}

template <typename Slot>
bool EngineLibrary::resolve(Slot &slot, const char *name) {
  // The null check matters because glibc takes a null handle as RTLD_DEFAULT and would search the
  // whole process. A failed lookup also resets the slot to null.
  void *symbol = handle_ ? dlsym(handle_, name) : nullptr;
  slot = reinterpret_cast<Slot>(symbol);
  if (symbol) return true;
  error_ += std::string(error_.empty() ? "" : "\n") + path_ + " has no export " + name;
  return false;
}

bool EngineLibrary::load(const std::string &directory) {
  path_ = directory + "/" + kEngineFile;
  // Only the copy beside the runner is used, never one found on a search path.
  handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    // dlerror() clears its message when read, so it is called once and the result kept.
    const char *reason = dlerror();
    error_ = "cannot load " + path_ + ": " + (reason ? reason : "unknown error");
    return false;
  }
  // Every export is looked up, so that the error names all that are missing.
  bool complete = resolve(init, TAVRIN_SYMBOL_INIT);
  // Unlike &&, &= still calls resolve() after an earlier failure.
  complete &= resolve(undo_init, TAVRIN_SYMBOL_UNDO_INIT);
  complete &= resolve(sim, TAVRIN_SYMBOL_SIM);
  complete &= resolve(get_final_output, TAVRIN_SYMBOL_GET_FINAL_OUTPUT);
  complete &= resolve(get_out_lot_count, TAVRIN_SYMBOL_GET_OUT_LOT_COUNT);
  complete &= resolve(get_out_waf_count, TAVRIN_SYMBOL_GET_OUT_WAF_COUNT);
  complete &= resolve(get_wip, TAVRIN_SYMBOL_GET_WIP);
  complete &= resolve(sim_time, TAVRIN_SYMBOL_SIM_TIME);
  return complete;
}

bool EngineLibrary::load_study_exports() {
  bool complete = resolve(machine_count, TAVRIN_SYMBOL_MACHINE_COUNT);
  complete &= resolve(get_last_use, TAVRIN_SYMBOL_GET_LAST_USE);
  complete &= resolve(get_recent_buf_ave, TAVRIN_SYMBOL_GET_RECENT_BUF_AVE);
  return complete;
}

}  // namespace tavrin::cli
