// Whole runs of the built libtavrin.so, loaded through the hosts' binder the way
// every host loads it, once per run (the engine takes one initialisation per load).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/runner_process.h"
#include "engine_library.h"

namespace tavrin_test {

struct RunResult {
  bool ok = false;
  std::string problem;
  std::vector<std::string> lot_texts;  // messages 3025 in order
};

// Runs `options` (which must hold -t) on the model in `in_dir` into `out_dir`,
// simulating in calls of `interval` minutes (0: one call for the whole run).
inline RunResult run_engine(const std::string &options, const fs::path &in_dir,
                            const fs::path &out_dir, std::int32_t total,
                            std::int32_t interval = 0) {
  struct LotRecorder : tavrin::host::EngineListener {
    explicit LotRecorder(RunResult &result) : result(result) {}
    void on_lot_text(const char *text) override { result.lot_texts.emplace_back(text); }
    RunResult &result;
  };
  RunResult result;
  LotRecorder recorder(result);
  tavrin::host::EngineLibrary engine(recorder);
  if (!engine.open(bin_dir().string(), result.problem)) return result;

  fs::create_directories(out_dir);
  if (engine.init(options, in_dir.string(), out_dir.string(), true) != 0) {
    result.problem = "initialisation failed";
  } else {
    const std::int32_t step = interval > 0 ? interval : total;
    for (std::int32_t done = 0; done < total && result.problem.empty();) {
      const int simulated = engine.sim(std::min(step, total - done), "");
      if (simulated <= 0) result.problem = "simulation stopped at minute " + std::to_string(done);
      done += simulated;
    }
    // The lot report at the end holds the status of every lot the run started.
    if (result.problem.empty() && engine.print_lot_stat() != 0)
      result.problem = "lot report failed";
    if (result.problem.empty() && engine.get_final_output() != 0)
      result.problem = "final output failed";
  }
  engine.undo_init();
  result.ok = result.problem.empty();
  return result;
}

}  // namespace tavrin_test
