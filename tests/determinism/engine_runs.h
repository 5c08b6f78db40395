// Whole runs of the built libtavrin.so, loaded with dlopen the way hosts load
// it, once per run (the engine takes one initialisation per load).
#pragma once

#include <dlfcn.h>

#include <algorithm>

#include <cstdint>
#include <string>
#include <vector>

#include "cli/runner_process.h"
#include "tavrin/tavrin.h"

namespace tavrin_test {

struct RunResult {
  bool ok = false;
  std::string problem;
  std::vector<std::string> lot_texts;  // messages 3025 in order
};

// Runs `options` (which must hold -t) on the model in `in_dir` into `out_dir`,
// simulating in calls of `interval` minutes (0: one call for the whole run).
inline RunResult run_engine(const std::string &options, const fs::path &in_dir,
                            const fs::path &out_dir, std::int32_t total, std::int32_t interval = 0) {
  RunResult result;
  const fs::path library = bin_dir() / "libtavrin.so";
  void *handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    result.problem = dlerror();
    return result;
  }
  const auto init = reinterpret_cast<TavrinInitFn>(dlsym(handle, TAVRIN_SYMBOL_INIT));
  const auto sim = reinterpret_cast<TavrinSimFn>(dlsym(handle, TAVRIN_SYMBOL_SIM));
  const auto final_output =
      reinterpret_cast<TavrinVoidFn>(dlsym(handle, TAVRIN_SYMBOL_GET_FINAL_OUTPUT));
  const auto undo = reinterpret_cast<TavrinVoidFn>(dlsym(handle, TAVRIN_SYMBOL_UNDO_INIT));
  if (!init || !sim || !final_output || !undo) {
    result.problem = "exports missing in " + library.string();
    dlclose(handle);
    return result;
  }

  const auto record = [](void *context, unsigned message, uintptr_t, intptr_t text) -> intptr_t {
    if (message == TAVRIN_MSG_LOT && text != 0) {
      static_cast<RunResult *>(context)->lot_texts.emplace_back(reinterpret_cast<const char *>(text));
    }
    return 0;
  };
  TavrinHostWindow window{record, nullptr, &result};
  TavrinHostWindow *window_handle = &window;
  std::int32_t remote = 1;
  fs::create_directories(out_dir);
  if (init(&window_handle, options.c_str(), in_dir.c_str(), out_dir.c_str(), &remote) != 0) {
    result.problem = "initialisation failed";
  } else {
    const std::int32_t step = interval > 0 ? interval : total;
    for (std::int32_t done = 0; done < total && result.problem.empty();) {
      std::int32_t minutes = std::min(step, total - done);
      const int simulated = sim(&minutes, "");
      if (simulated <= 0) result.problem = "simulation stopped at minute " + std::to_string(done);
      done += simulated;
    }
    if (result.problem.empty() && final_output() != 0) result.problem = "final output failed";
  }
  undo();
  dlclose(handle);
  result.ok = result.problem.empty();
  return result;
}

}  // namespace tavrin_test
