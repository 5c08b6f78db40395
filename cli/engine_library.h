// The engine as the runner sees it: libtavrin.so loaded from the runner's own
// directory with dlopen and its exports resolved by their exact names, so the
// runner exercises exactly what every other host uses.
#pragma once

#include <cstdint>
#include <string>

#include "tavrin/tavrin.h"

namespace tavrin::cli {

// The running program's own file, and the directory that holds it (no trailing slash).
std::string program_path();
std::string program_directory();

class EngineLibrary {
 public:
  EngineLibrary() = default;
  ~EngineLibrary();
  EngineLibrary(const EngineLibrary &) = delete;
  EngineLibrary &operator=(const EngineLibrary &) = delete;

  // Loads the engine from `directory`; false with error() set when the library or
  // one of the exports the runner needs is missing.
  bool load(const std::string &directory);
  const std::string &error() const { return error_; }
  // Resolves the further exports a tool count optimisation needs (after load()).
  bool load_study_exports();

  TavrinInitFn init = nullptr;
  TavrinVoidFn undo_init = nullptr;
  TavrinSimFn sim = nullptr;
  TavrinVoidFn get_final_output = nullptr;
  TavrinVoidFn get_out_lot_count = nullptr;
  TavrinVoidFn get_out_waf_count = nullptr;
  TavrinVoidFn get_wip = nullptr;
  const std::int32_t *sim_time = nullptr;
  // Resolved by load_study_exports().
  TavrinIntIntFn machine_count = nullptr;
  TavrinIntFn get_last_use = nullptr;
  TavrinIntFn get_recent_buf_ave = nullptr;

 private:
  // Looks up one export into `slot`; false (with error() extended) when it is missing.
  template <typename Slot>
  bool resolve(Slot &slot, const char *name);

  std::string path_;
  void *handle_ = nullptr;
  std::string error_;
};

}  // namespace tavrin::cli
