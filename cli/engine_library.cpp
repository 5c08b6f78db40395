// Loading libtavrin.so beside the runner (see engine_library.h).
#include "engine_library.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>
#include <type_traits>

namespace tavrin::cli {

namespace {

constexpr const char *kEngineFile = "libtavrin.so";

}  // namespace

std::string program_path() {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : self.string();
}

std::string program_directory() {
  const std::string self = program_path();
  return self.empty() ? "." : std::filesystem::path(self).parent_path().string();
}

EngineLibrary::~EngineLibrary() {
  if (handle_) dlclose(handle_);
}

bool EngineLibrary::load(const std::string &directory) {
  const std::string path = directory + "/" + kEngineFile;
  // Only the copy beside the runner is used, never one found on a search path.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char *reason = dlerror();
    error_ = "cannot load " + path + ": " + (reason ? reason : "unknown error");
    return false;
  }
  bool complete = true;
  auto resolve = [&](auto &slot, const char *name) {
    void *symbol = dlsym(handle_, name);
    if (!symbol) {
      error_ += std::string(error_.empty() ? "" : "\n") + path + " has no export " + name;
      complete = false;
    }
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(symbol);
  };
  resolve(init, TAVRIN_SYMBOL_INIT);
  resolve(undo_init, TAVRIN_SYMBOL_UNDO_INIT);
  resolve(sim, TAVRIN_SYMBOL_SIM);
  resolve(get_final_output, TAVRIN_SYMBOL_GET_FINAL_OUTPUT);
  resolve(get_out_lot_count, TAVRIN_SYMBOL_GET_OUT_LOT_COUNT);
  resolve(get_out_waf_count, TAVRIN_SYMBOL_GET_OUT_WAF_COUNT);
  resolve(get_wip, TAVRIN_SYMBOL_GET_WIP);
  resolve(sim_time, TAVRIN_SYMBOL_SIM_TIME);
  return complete;
}

}  // namespace tavrin::cli
