/*
 * Takes a prepared case through the engine either as a series of separate timed runs or as one
 * long soak run. Each timed run builds its own EngineRun, while a soak keeps a single one and
 * advances it year by year. Both need the same call order: load, start, simulate, finish. The
 * first failing step ends the case with status 1, and lines already printed stay valid.
 */
#include "case_runner.h"

#include <time.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "engine_library.h"
#include "lot_status_file.h"

namespace tavrin_bench {

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Processor time of this process: on a shared machine it shows the work done
// when the wall time also counts the waits for a processor.
double cpu_ms() {
  timespec now{};
  // This clock sums the time of all threads, so with several threads busy the result can exceed
  // the wall time.
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  // Seconds and nanoseconds both become milliseconds: 2 s and 500000000 ns give 2500.
  return now.tv_sec * 1e3 + now.tv_nsec * 1e-6;
}

// One engine load with one initialisation (the engine allows one per load).
class EngineRun {
 public:
  explicit EngineRun(const CaseRun &run) : run_(run) {}

  bool load() {
    std::string error;
    if (engine_.open(run_.engine_dir, error)) return true;
    std::fprintf(stderr, "tavrin_bench: %s\n", error.c_str());
    return false;
  }

  // Init, and the lots of the case's lot status file entered as --load-lots does.
  bool start(std::int32_t total_minutes) {
    // The engine gets the length of the whole run here, even when simulate() later advances it in
    // slices.
    const std::string command_line = run_.options + " -t " + std::to_string(total_minutes);
    if (engine_.init(command_line, run_.folder, out_dir(), true) != 0) {
      std::fprintf(stderr, "tavrin_bench: initialisation failed for %s (see %s/console.log)\n",
                   run_.folder.c_str(), run_.folder.c_str());
      engine_.undo_init();
      return false;
    }
    if (run_.lots_file.empty()) return true;
    std::string error;
    const auto lots = tavrin::host::read_lot_status_file(run_.folder + "/" + run_.lots_file, error);
    if (!lots || !tavrin::host::enter_lots(engine_, *lots, true, error)) {
      std::fprintf(stderr, "tavrin_bench: %s\n", error.c_str());
      engine_.undo_init();
      return false;
    }
    return true;
  }

  bool simulate(std::int32_t minutes) {
    if (engine_.sim(minutes, "") < 0) {
      std::fprintf(stderr, "tavrin_bench: simulation failed for %s\n", run_.folder.c_str());
      return false;
    }
    return true;
  }

  bool finish() {
    const bool written = engine_.get_final_output() == 0;
    // Read before undo_init() ends the initialisation, and kept so that final_lots_out() can still
    // answer afterwards.
    lots_out_ = engine_.get_out_lot_count();
    engine_.undo_init();
    if (!written) std::fprintf(stderr, "tavrin_bench: final output failed\n");
    return written;
  }

  int lots_out() { return engine_.get_out_lot_count(); }
  int final_lots_out() const { return lots_out_; }

 private:
  std::string out_dir() const { return run_.folder + "/out"; }

  // Held by reference: the CaseRun must outlive this object.
  const CaseRun &run_;
  // The engine's messages are not shown: a listener that takes them and does
  // nothing costs what any host's dispatch costs at the least.
  tavrin::host::EngineListener ignore_messages_;
  // Declared after the listener it is given, as members are constructed in declaration order.
  tavrin::host::EngineLibrary engine_{ignore_messages_};
  int lots_out_ = 0;
};

// Loading the library stays outside every figure; total_ms spans initialisation, simulation and
// final output.
bool timed_run(const CaseRun &run, bool report) {
  EngineRun engine(run);
  if (!engine.load()) return false;
  const auto start = Clock::now();
  if (!engine.start(run.minutes)) return false;
  const double init_ms = ms_since(start);
  const auto sim_start = Clock::now();
  const double cpu_start = cpu_ms();
  if (!engine.simulate(run.minutes)) return false;
  const double sim_ms = ms_since(sim_start);
  const double sim_cpu_ms = cpu_ms() - cpu_start;
  const auto output_start = Clock::now();
  if (!engine.finish()) return false;
  const double output_ms = ms_since(output_start);
  const double total_ms = ms_since(start);
  if (report) {
    std::printf("run %.3f %.3f %.3f %.3f %.3f %d\n", init_ms, sim_ms, sim_cpu_ms, output_ms,
                total_ms, engine.final_lots_out());
    // A pipe is buffered in blocks; flushing hands the line over even if a later run crashes.
    std::fflush(stdout);
  }
  return true;
}

bool soak_run(const CaseRun &run) {
  EngineRun engine(run);
  // With 525600 minutes and 10 years the engine is initialised for 5256000 minutes.
  if (!engine.load() || !engine.start(run.minutes * run.soak_years)) return false;
  for (int year = 1; year <= run.soak_years; ++year) {
    const auto start = Clock::now();
    const double cpu_start = cpu_ms();
    if (!engine.simulate(run.minutes)) return false;
    const double sim_ms = ms_since(start);
    const double sim_cpu_ms = cpu_ms() - cpu_start;
    std::printf("year %d %.3f %.3f %ld %d\n", year, sim_ms, sim_cpu_ms, current_rss_kb(),
                engine.lots_out());
    std::fflush(stdout);
  }
  // The final output is neither timed nor reported, but its failure still fails the case.
  return engine.finish();
}

}  // namespace

long current_rss_kb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // The number follows the six characters of the label; stol skips the blanks before it and
    // stops at the unit.
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

int run_case(const CaseRun &run) {
  // A soak ignores the warm-up and run counts.
  if (run.soak_years > 0) return soak_run(run) ? 0 : 1;
  for (int i = 0; i < run.warmups; ++i) {
    if (!timed_run(run, false)) return 1;
  }
  for (int i = 0; i < run.runs; ++i) {
    if (!timed_run(run, true)) return 1;
  }
  return 0;
}

}  // namespace tavrin_bench
