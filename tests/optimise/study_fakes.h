// A scripted engine, clock and listener for driving the tool count optimisation
// without the engine library.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "studies/tool_count_optimisation.h"

namespace tavrin_test {

using namespace tavrin::studies;

struct FakeClock : StudyClock {
  std::chrono::milliseconds time{0};
  std::chrono::milliseconds now() override { return time; }
  std::string date_time_text() override { return "2024-05-01 12:00:00"; }
  std::uint64_t seed() override { return 42; }
};

// Usage of every tool set after one run: last-machine and mean usage in percent.
struct RunUsage {
  std::vector<int> last_use;
  std::vector<int> mean_use;
};

// Records every call as a short text. Run k (from 1) delivers wafers[k - 1] (the
// last entry for later runs) and reports usage[k - 1] (likewise).
struct FakeStudyEngine : StudyEngine {
  std::vector<std::string> calls;
  std::vector<int> wafers{1000};
  std::vector<RunUsage> usage{{{50, 50}, {50, 50}}};
  double mean = 12.5;
  double variance = 3.5;
  std::chrono::milliseconds run_time{3620600};  // 1 h 0 min 20.6 s per simulation
  FakeClock *clock = nullptr;
  int failing_init = 0;                     // this run's initialisation fails
  int failing_sim = 0;                      // this run's simulation fails
  std::function<void(int run)> during_run;  // called inside each simulation
  int runs = 0;
  bool loaded = true;  // the host initialised the engine for the first run

  bool initialize() override {
    calls.push_back("init");
    ++runs;
    loaded = runs != failing_init;
    return loaded;
  }
  void machine_count(int toolset, int count) override {
    calls.push_back("count " + std::to_string(toolset) + " " + std::to_string(count));
  }
  int simulate(int minutes) override {
    if (runs == 0) runs = 1;
    calls.push_back("sim " + std::to_string(minutes));
    if (clock) clock->time += run_time;
    if (during_run) during_run(runs);
    return runs == failing_sim ? -1 : minutes;
  }
  int out_wafers() override {
    calls.push_back("wafers");
    return wafers[std::min<std::size_t>(runs, wafers.size()) - 1];
  }
  int last_use(int toolset) override {
    calls.push_back("last " + std::to_string(toolset));
    return run_usage().last_use.at(toolset);
  }
  int recent_buf_ave(int toolset) override {
    calls.push_back("ave " + std::to_string(toolset));
    return run_usage().mean_use.at(toolset);
  }
  void final_output() override { calls.push_back("final"); }
  void reset() override {
    calls.push_back("reset");
    loaded = false;
  }
  double wip_mean() const override { return mean; }
  double wip_variance() const override { return variance; }

  const RunUsage &run_usage() const { return usage[std::min<std::size_t>(runs, usage.size()) - 1]; }
};

struct RecordingListener : OptimisationListener {
  std::vector<std::string> errors;
  std::vector<std::string> labels;
  std::vector<RunReport> reports;
  std::vector<double> temperatures;
  std::vector<std::string> rules;
  std::vector<std::pair<int, std::string>> iterations;  // iteration, "mean variance"
  std::vector<StudyTimes> times;
  std::vector<StudyOutcome> outcomes;
  std::function<void(OptimisationSettings &)> refresh;

  void refresh_settings(OptimisationSettings &settings) override {
    if (refresh) refresh(settings);
  }
  void error(const std::string &text) override { errors.push_back(text); }
  void rule_labels(const std::string &del_min, const std::string &add,
                   const std::string &del_mid) override {
    labels = {del_min, add, del_mid};
  }
  void iteration_started(int iteration, std::int64_t mean, std::int64_t variance) override {
    iterations.emplace_back(iteration, std::to_string(mean) + " " + std::to_string(variance));
  }
  void temperature_changed(double temperature) override { temperatures.push_back(temperature); }
  void rules_fired(bool del_min, bool del_mid, bool add) override {
    rules.push_back(std::string(del_min ? "min " : "") + (del_mid ? "mid " : "") +
                    (add ? "add" : ""));
  }
  void run_evaluated(const RunReport &report) override { reports.push_back(report); }
  void times_changed(const StudyTimes &t) override { times.push_back(t); }
  void finished(StudyOutcome outcome) override { outcomes.push_back(outcome); }
};

}  // namespace tavrin_test
