// The tool count optimisation's cycle of runs (see tool_count_optimisation.h).
#include "studies/tool_count_optimisation.h"

#include <cmath>
#include <exception>

#include "studies/optimisation_input.h"

namespace tavrin::studies {

namespace {

// Drives one study through run(): a first run with the counts of the input sets the baseline, then
// later iterations propose counts from the usage marks, simulate them, compare the objective with
// best_ and keep or drop them. toolsets_ carries the state between the steps: cur holds the
// accepted counts, tried those given to the engine, and the usage figures feed the next marks. The
// engine is queried after simulate() and before reset(). Returns from run() go through finish(),
// which closes the data file and, unless the study never started, writes the log; RunningScope
// covers exceptions.
class SystemStudyClock : public StudyClock {
 public:
  std::chrono::milliseconds now() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
  }
  std::string date_time_text() override { return local_date_time_text(); }
  std::uint64_t seed() override {
    return static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  }
};

// Clears the running flag and closes the data file however run() is left.
class RunningScope {
 public:
  RunningScope(std::atomic<bool> &running, OptimisationDataFile &data_file)
      : running_(running), data_file_(data_file) {
    running_.store(true);
  }
  // On a normal return finish() has already done both steps; this serves an exception that leaves
  // run(). The file is closed first, so whoever sees running() turn false finds it closed.
  ~RunningScope() {
    data_file_.close();
    running_.store(false);
  }
  RunningScope(const RunningScope &) = delete;
  RunningScope &operator=(const RunningScope &) = delete;

 private:
  std::atomic<bool> &running_;
  OptimisationDataFile &data_file_;
};

std::string truncated_text(double value) {
  return std::to_string(static_cast<long long>(std::trunc(value)));
}

}  // namespace

StudyClock &system_study_clock() {
  static SystemStudyClock clock;
  return clock;
}

// Only references are kept, so the engine, the listener and the clock must outlive this object.
ToolCountOptimisation::ToolCountOptimisation(StudyEngine &engine, OptimisationListener &listener,
                                             StudyClock &clock)
    : engine_(engine), listener_(listener), clock_(clock) {}

std::chrono::milliseconds ToolCountOptimisation::since(std::chrono::milliseconds start) const {
  return clock_.now() - start;
}

bool ToolCountOptimisation::read_input(const StudyRun &run) {
  const std::string &input_file = run.files.input_file;
  if (!study_file_exists(input_file)) {
    listener_.error("File " + input_file + " not found!");
    return false;
  }
  const auto text = read_study_file(input_file);
  if (!text) {
    listener_.error("Could not read " + input_file + "!");
    return false;
  }
  // The tool set file fills in the counts the optimisation file leaves at 0.
  const auto toolset_text = read_study_file(run.files.toolset_file);
  // A tool set file that cannot be opened is no error yet: clean_limits complains only if a limit
  // of 0 needs its count.
  const auto file_counts =
      toolset_text ? toolset_machine_counts(*toolset_text) : std::vector<std::optional<int>>{};
  std::vector<ToolsetLimits> limits;
  try {
    limits = parse_optimisation_input(*text, file_counts, input_file);
  } catch (const StudyInputError &error) {
    listener_.error(error.what());
    return false;
  }
  // Filled only after the whole file has parsed, so bad input leaves toolsets_ as empty as run()
  // made it.
  for (const auto &limit : limits) {
    ToolsetState state;
    state.cur = state.start = state.tried = limit.start;
    state.min = limit.min;
    state.max = limit.max;
    state.price = limit.price;
    toolsets_.push_back(state);
  }
  return true;
}

// On nullopt the engine has already been reset here. On success it stays loaded, so that the
// caller can query it before resetting it.
std::optional<ToolCountOptimisation::RunResult> ToolCountOptimisation::simulate_tried_counts(
    const StudyRun &run, bool initialise) {
  if (initialise && !engine_.initialize()) {
    engine_.reset();
    return std::nullopt;
  }
  for (std::size_t t = 0; t < toolsets_.size(); ++t)
    engine_.machine_count(static_cast<int>(t), toolsets_[t].tried);
  RunResult result;
  result.interval = engine_.simulate(run.total_minutes);
  if (result.interval < 0) {
    engine_.reset();
    return std::nullopt;
  }
  result.wafers = engine_.out_wafers();
  result.wip_mean = round_half_even(engine_.wip_mean());
  result.wip_variance = round_half_even(engine_.wip_variance());
  return result;
}

// Must run before reset() unloads the engine. The figures belong to the tried counts, even when
// that run was rejected.
void ToolCountOptimisation::query_usage() {
  for (std::size_t t = 0; t < toolsets_.size(); ++t) {
    toolsets_[t].last_use = engine_.last_use(static_cast<int>(t));
    toolsets_[t].mean_use = engine_.recent_buf_ave(static_cast<int>(t));
  }
}

// Prices the tried counts, not the accepted ones, since the result came from them.
// refresh_settings must have succeeded before, so that the depreciation period is above 0.
std::int64_t ToolCountOptimisation::objective(const RunResult &result, const StudyRun &run) {
  std::vector<int> counts, prices;
  for (const auto &toolset : toolsets_) {
    counts.push_back(toolset.tried);
    prices.push_back(toolset.price);
  }
  const double factor =
      depreciation_factor(result.interval, run.use_minutes, settings_.depreciation_minutes);
  return run_objective(settings_.revenue_per_wafer, result.wafers, factor, counts, prices);
}

// A single tool set with a mark is enough to set the flag of that rule. The listener is also told
// when no flag is set.
void ToolCountOptimisation::compute_marks() {
  bool del_min = false, del_mid = false, add = false;
  for (auto &toolset : toolsets_) {
    toolset.marks = usage_marks(toolset.last_use, toolset.mean_use, toolset.cur, toolset.min,
                                toolset.max, settings_.thresholds);
    del_min = del_min || toolset.marks.del_min;
    del_mid = del_mid || toolset.marks.del_mid;
    add = add || toolset.marks.add;
  }
  listener_.rules_fired(del_min, del_mid, add);
}

// A source given by set_uniform_source replaces the generator, and a fixed seed then has no
// effect.
double ToolCountOptimisation::next_draw() {
  if (draw_) return draw_();
  // 53 random bits make a double in [0, 1) without ever reaching 1.
  return static_cast<double>(generator_() >> 11) * 0x1.0p-53;
}

// The listener writes straight into settings_, so the check is repeated at each refresh: a period
// that was valid at the start may be 0 now.
bool ToolCountOptimisation::refresh_settings() {
  listener_.refresh_settings(settings_);
  if (settings_.depreciation_minutes > 0) return true;
  listener_.error("The depreciation period must be above 0 minutes, not " +
                  std::to_string(settings_.depreciation_minutes) + ".");
  return false;
}

StudyOutcome ToolCountOptimisation::finish(StudyOutcome outcome, const StudyRun &run) {
  data_file_.close();
  if (outcome != StudyOutcome::kNotStarted) {
    LogEntries log;
    log.date_time = clock_.date_time_text();
    log.iterations = std::to_string(iterations_);
    log.revenue_per_wafer = std::to_string(settings_.revenue_per_wafer);
    log.depreciation = std::to_string(settings_.depreciation_minutes);
    log.iterations_done = iterations_done_text_;
    log.total_time = total_time_text_;
    log.annealing = annealing_text_;
    log.min_percent = std::to_string(settings_.thresholds.min);
    log.mid_percent = std::to_string(settings_.thresholds.mid);
    log.max_percent = std::to_string(settings_.thresholds.max);
    for (const auto &toolset : toolsets_) log.start_counts.push_back(toolset.start);
    log.simulation_duration = std::to_string(run.total_minutes);
    log.usage_time = std::to_string(run.use_minutes);
    log.command_line = run.command_line;
    log.sa_only = settings_.sa_only;
    log.constant_temperature = settings_.constant_temperature;
    if (!write_log_file(run.files.log_file, log)) {
      listener_.error("Could not write " + run.files.log_file + "!");
      // A stopped study stays reported as stopped even if its log cannot be written, while a
      // completed one turns into a failed one.
      if (outcome != StudyOutcome::kStopped) outcome = StudyOutcome::kFailed;
    }
  }
  // Cleared before finished(), so that running() is already false inside that callback.
  running_.store(false);
  listener_.finished(outcome);
  return outcome;
}

StudyOutcome ToolCountOptimisation::run(const OptimisationSettings &settings, const StudyRun &run) {
  RunningScope running(running_, data_file_);
  start_time_ = clock_.now();
  settings_ = settings;
  toolsets_.clear();
  best_ = 0;
  // Clears a request left from an earlier study; only requests made after this point count.
  stop_requested_.store(false);
  iterations_done_text_ = "0";
  total_time_text_ = "0";
  if (!refresh_settings()) return finish(StudyOutcome::kNotStarted, run);
  // The number of runs and the annealing constant are taken once.
  iterations_ = settings_.iterations;
  const double constant = settings_.annealing_constant;
  temperature_ = constant;
  annealing_text_ = std::to_string(settings_.annealing_constant);

  if (!read_input(run)) return finish(StudyOutcome::kNotStarted, run);
  const UsageThresholds &labels = settings_.thresholds;
  listener_.rule_labels("Del " + std::to_string(labels.min), "Add " + std::to_string(labels.max),
                        "Del " + std::to_string(labels.mid));

  // The first run: the counts of the optimisation file in the engine the host made.
  auto result = simulate_tried_counts(run, false);
  if (!result) {
    listener_.error("The first run of the optimisation failed.");
    return finish(StudyOutcome::kFailed, run);
  }
  query_usage();
  engine_.reset();
  // A stop during the first run ends the study before the data file is created, and the log then
  // shows 0 iterations done.
  if (stop_requested()) return finish(StudyOutcome::kStopped, run);

  if (!refresh_settings()) return finish(StudyOutcome::kFailed, run);
  best_ = objective(*result, run);
  std::vector<int> counts;
  for (const auto &toolset : toolsets_) counts.push_back(toolset.cur);
  if (!data_file_.create(run.files.data_file, static_cast<int>(toolsets_.size())) ||
      !data_file_.append(
          {1, best_, result->wafers, result->wip_mean, result->wip_variance, kBetter, counts})) {
    listener_.error("Could not write " + run.files.data_file + "!");
    return finish(StudyOutcome::kFailed, run);
  }
  iterations_done_text_ = "1";
  listener_.run_evaluated({1, best_, best_, result->wafers, kBetter, std::nullopt});
  const auto first_time = since(start_time_);
  total_time_text_ = total_time_text(first_time);
  listener_.times_changed({first_time, first_time, total_time_text_});
  // Seeded anew in each study, so with a fixed seed the generator starts the same sequence again.
  generator_.seed(fixed_seed_ ? *fixed_seed_ : clock_.seed());

  StudyOutcome outcome = StudyOutcome::kCompleted;
  // r counts the runs already made: with 500 iterations it goes from 1 to 499 and the run made
  // here is number r + 1. With 1 iteration or fewer the first run is the whole study.
  for (int r = 1; r < iterations_; ++r) {
    const auto iteration_start = clock_.now();
    // result still holds the previous run here, until simulate_tried_counts replaces it below.
    listener_.iteration_started(r + 1, result->wip_mean, result->wip_variance);
    if (!refresh_settings()) {
      outcome = StudyOutcome::kFailed;
      break;
    }
    if (!settings_.constant_temperature) {
      // Computed from the constant and r, not from the last temperature, so iterations spent at
      // constant temperature still count once cooling is switched on again.
      temperature_ = annealing_temperature(constant, r);
      annealing_text_ = truncated_text(temperature_);
      listener_.temperature_changed(temperature_);
    }
    // With "SA only" the marks keep their last values, so the move repeats.
    if (!settings_.sa_only) compute_marks();
    // Moves start from cur, so a rejected attempt is undone simply by proposing again.
    for (auto &toolset : toolsets_)
      toolset.tried = proposed_count(toolset.marks, toolset.cur, toolset.min, toolset.max);

    result = simulate_tried_counts(run, true);
    if (!result) {
      listener_.error("Run " + std::to_string(r + 1) + " of the optimisation failed.");
      outcome = StudyOutcome::kFailed;
      break;
    }
    const std::int64_t value = objective(*result, run);
    RunReport report{r + 1, value, best_, result->wafers, kBetter, std::nullopt};
    // A tie is put to the draw too: with best_ at 500, a value of 501 is accepted at once, but 500
    // is not. A better run uses up no random number.
    if (value <= best_) {
      report.probability = acceptance_probability(value, best_, temperature_);
      report.accept = accept_run(value, best_, *report.probability, next_draw());
    }
    if (report.accept != kRejected) {
      for (auto &toolset : toolsets_) toolset.cur = toolset.tried;
      // best_ follows each accepted run and can fall: once 900 is accepted over 1000, a later 950
      // counts as better.
      best_ = report.best = value;
    }
    counts.clear();
    for (const auto &toolset : toolsets_) counts.push_back(toolset.tried);
    if (!data_file_.append({r + 1, value, result->wafers, result->wip_mean, result->wip_variance,
                            report.accept, counts})) {
      listener_.error("Could not write " + run.files.data_file + "!");
      // Leaving the loop here skips the reset at its end, so it is done now.
      engine_.reset();
      outcome = StudyOutcome::kFailed;
      break;
    }
    iterations_done_text_ = std::to_string(r + 1);
    listener_.run_evaluated(report);
    // The output files of every improving run are written.
    if (report.accept == kBetter) engine_.final_output();
    // A stopped study leaves its last run in the engine for the host to look at.
    if (stop_requested()) {
      outcome = StudyOutcome::kStopped;
      break;
    }
    // The usage of the tried counts, accepted or not, steers the next move.
    query_usage();
    const auto total = since(start_time_);
    total_time_text_ = total_time_text(total);
    // Both times are taken before the reset, so the unloading falls into neither this iteration's
    // time nor the total shown for it.
    listener_.times_changed({clock_.now() - iteration_start, total, total_time_text_});
    engine_.reset();
  }
  return finish(outcome, run);
}

}  // namespace tavrin::studies
