// The tool count optimisation: a search for the machine counts of all tool sets that
// maximise revenue minus depreciation, by complete simulation runs. A move is proposed
// by usage rules (add a machine where a tool set is busy, remove one where its last
// machine is idle) and accepted by simulated annealing. Qt-free: the desktop window
// and the command-line runner both drive it, each through its own StudyEngine (how it
// loads and runs the engine) and OptimisationListener (what it shows).
//
// Every run is a whole engine cycle: Initialize, the machine count of every tool set,
// one Simulate over the total time, the queries, the final output of a run that
// improved the objective, and Reset. The first run uses the engine the host has
// already initialised.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "studies/annealing.h"
#include "studies/optimisation_files.h"

namespace tavrin::studies {

// The engine as a study sees it. The host implements it over the engine's exports.
class StudyEngine {
 public:
  virtual ~StudyEngine() = default;
  // Loads and initialises the engine for a new run (Initialize). false when the run
  // cannot start.
  virtual bool initialize() = 0;
  // _Tavrin_MachineCount for tool set `toolset`.
  virtual void machine_count(int toolset, int count) = 0;
  // Simulates `minutes` (Simulate). Answers the length of the interval as the host
  // records it (the minutes the engine reported), or -1 when the run failed.
  virtual int simulate(int minutes) = 0;
  virtual int out_wafers() = 0;                 // _Tavrin_GetOutWafCount
  virtual int last_use(int toolset) = 0;        // _Tavrin_GetLastUse
  virtual int recent_buf_ave(int toolset) = 0;  // _Tavrin_GetRecentBufAve
  virtual void final_output() = 0;              // _Tavrin_GetFinalOutput
  // Ends the run and unloads the engine (Reset). Called after every run, also after
  // a failed one: it must be harmless when no engine is loaded.
  virtual void reset() = 0;
  // The WIP statistics of the last simulated run, gathered from the engine's status
  // lines: the mean of the samples and the variance of that mean. They must stay
  // readable after reset() until the next initialize().
  virtual double wip_mean() const = 0;
  virtual double wip_variance() const = 0;
};

// The parameters of a study, as the window's fields give them.
struct OptimisationSettings {
  int iterations = 500;                // runs, the first included (read at the start)
  int revenue_per_wafer = 1000;        // per delivered wafer
  int depreciation_minutes = 2628000;  // five years of 365 days
  int annealing_constant = 1000000;    // G (read at the start)
  bool constant_temperature = false;   // keep T = G
  bool sa_only = false;                // no new usage marks: the move repeats
  UsageThresholds thresholds;          // Min %, Mid %, Max %
};

// What the host knows about the runs it makes.
struct StudyRun {
  StudyFiles files;
  int total_minutes = 200000;  // simulated per run (-t)
  int use_minutes = 0;         // start of the statistics (-use)
  std::string command_line;    // the engine's command line, for the log
};

enum class StudyOutcome {
  kNotStarted,  // the input could not be read (the listener was told why); nothing was run
  kStopped,     // ended early on request
  kCompleted,   // all iterations ran
  kFailed,      // a run or the data file failed (the listener was told why)
};

// One evaluated run, as the window shows it.
struct RunReport {
  int iteration = 0;  // runs so far, the first run is 1
  std::int64_t objective = 0;
  std::int64_t best = 0;  // after this run's acceptance
  int wafers = 0;
  AcceptCode accept = kBetter;
  std::optional<double> probability;  // acceptance probability of a run that was not better
};

struct StudyTimes {
  std::chrono::milliseconds iteration{0};  // the last iteration (the first: since the start)
  std::chrono::milliseconds total{0};      // since the start
  std::string total_text;                  // total_time_text(total)
};

// Display updates, and the fields that the user may change while the study runs.
// Every method has an empty default. An exception thrown from a method ends the study
// (the data file is closed) and leaves run(); the engine is then left as it was.
class OptimisationListener {
 public:
  virtual ~OptimisationListener() = default;
  // Called before the revenue, the depreciation, the check boxes and the thresholds are
  // used, so that their current values apply; iterations and the annealing constant
  // are taken once at the start.
  virtual void refresh_settings(OptimisationSettings &) {}
  // A message for the user (missing input file, failed run, unwritable file).
  virtual void error(const std::string &) {}
  // The labels of the three rule lamps: "Del " + Min %, "Add " + Max %, "Del " + Mid %.
  virtual void rule_labels(const std::string &, const std::string &, const std::string &) {}
  // An iteration after the first begins: rule lamps red; the previous run's WIP mean
  // and variance, rounded.
  virtual void iteration_started(int /*iteration*/, std::int64_t /*wip_mean*/,
                                 std::int64_t /*wip_variance*/) {}
  // The cooled temperature of this iteration (not called with a constant temperature).
  virtual void temperature_changed(double) {}
  // Which removal and addition rules fired for some tool set (not called for "SA only").
  virtual void rules_fired(bool /*del_min*/, bool /*del_mid*/, bool /*add*/) {}
  virtual void run_evaluated(const RunReport &) {}
  virtual void times_changed(const StudyTimes &) {}
  // The study has ended; the data file is closed and the log written.
  virtual void finished(StudyOutcome) {}
};

// Wall-clock services of a study; replaceable for tests.
class StudyClock {
 public:
  virtual ~StudyClock() = default;
  virtual std::chrono::milliseconds now() = 0;  // any monotonic origin
  virtual std::string date_time_text() = 0;     // for the log's first line
  virtual std::uint64_t seed() = 0;             // seed of the acceptance draws
};

// The system's steady clock, local time and a seed from the time of day.
StudyClock &system_study_clock();

// State of one tool set during a study.
struct ToolsetState {
  int cur = 0;    // current (accepted) count
  int start = 0;  // count of the first run
  int tried = 0;  // count of the last run
  int min = 0;
  int max = 0;
  int price = 0;
  int last_use = 100;  // usage % of the last machine in the last run
  int mean_use = 100;  // mean usage % in the last run
  ToolsetMarks marks;
};

class ToolCountOptimisation {
 public:
  ToolCountOptimisation(StudyEngine &engine, OptimisationListener &listener,
                        StudyClock &clock = system_study_clock());

  // Fixes the seed of the acceptance draws (otherwise taken from the clock at the
  // start of each study), so that a study can be repeated.
  void set_seed(std::uint64_t seed) { fixed_seed_ = seed; }
  // Replaces the acceptance draws by `draw` (a uniform number in [0, 1) per call).
  void set_uniform_source(std::function<double()> draw) { draw_ = std::move(draw); }

  // Runs a study. The engine must be initialised; the study resets it after each run,
  // except after the run in which a stop request is noticed.
  StudyOutcome run(const OptimisationSettings &settings, const StudyRun &run);

  // Asks a running study to end after its current run. Lock-free: may be called from
  // a signal handler or from inside an engine callback.
  void request_stop() { stop_requested_.store(true); }
  bool stop_requested() const { return stop_requested_.load(); }
  bool running() const { return running_.load(); }

  const std::vector<ToolsetState> &toolsets() const { return toolsets_; }
  double temperature() const { return temperature_; }
  std::int64_t best() const { return best_; }

 private:
  struct RunResult {
    int interval = 0;
    int wafers = 0;
    std::int64_t wip_mean = 0;
    std::int64_t wip_variance = 0;
  };

  // Lets the listener update the settings; false (after telling it) when they are unusable.
  bool refresh_settings();
  bool read_input(const StudyRun &run);
  // One complete run with the tried counts; nullopt when it failed (the engine is reset).
  std::optional<RunResult> simulate_tried_counts(const StudyRun &run, bool initialise);
  void query_usage();
  std::int64_t objective(const RunResult &result, const StudyRun &run);
  void compute_marks();
  double next_draw();
  StudyOutcome finish(StudyOutcome outcome, const StudyRun &run);
  std::chrono::milliseconds since(std::chrono::milliseconds start) const;

  StudyEngine &engine_;
  OptimisationListener &listener_;
  StudyClock &clock_;
  std::optional<std::uint64_t> fixed_seed_;
  std::function<double()> draw_;
  std::mt19937_64 generator_;

  OptimisationSettings settings_;
  int iterations_ = 0;
  std::vector<ToolsetState> toolsets_;
  std::int64_t best_ = 0;
  double temperature_ = 0.0;
  std::atomic<bool> stop_requested_{false};
  std::atomic<bool> running_{false};
  std::chrono::milliseconds start_time_{0};
  OptimisationDataFile data_file_;
  // The texts the window shows, which the log repeats.
  std::string iterations_done_text_;
  std::string total_time_text_;
  std::string annealing_text_;
};

}  // namespace tavrin::studies
