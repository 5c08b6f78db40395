// Preparing a study and running it on this machine (see study_launch.h).
#include "experiments/study_launch.h"

#include <cstring>
#include <fstream>

#include "experiments/collect.h"
#include "experiments/process_pool.h"

namespace tavrin::experiments {

namespace {

namespace fs = std::filesystem;

// Prepares a study on disk, runs its commands through run_processes and collects the results.
// prepare_study comes first, because the logs go into the folder it creates. During the runs
// StudyListener receives the events of the process pool, frames each log with a header and a
// status line, and reports progress if it has a stream. It uses the task number as an index into
// the runs, and it keeps references, so the plan, runs, program and callback must outlive it.
class StudyListener : public ProcessListener {
 public:
  StudyListener(const StudyPlan &plan, const std::vector<PlannedRun> &runs,
                const std::string &program, std::FILE *err,
                const std::function<bool(int)> &pass_on_stop)
      : plan_(plan), runs_(runs), program_(program), err_(err), pass_on_stop_(pass_on_stop) {}

  void starting(std::size_t task) override {
    std::ofstream log(runs_[task].log, std::ios::trunc);
    log << run_log_header(plan_, runs_[task], program_) << '\n';
  }
  void not_started(std::size_t task, const std::string &error) override {
    if (!err_) return;
    std::fprintf(err_, "[%s] could not be started: %s\n", plan_.describe(runs_[task]).c_str(),
                 error.c_str());
  }
  void ended(std::size_t task, int wait_status, double seconds) override {
    const int status = shell_status(wait_status);
    // Appending keeps the header and the run's output. This comes before the test of err_, so the
    // log gets its last line even when nobody follows the progress.
    std::ofstream(runs_[task].log, std::ios::app) << exit_status_line(status) << '\n';
    if (!err_) return;
    std::fprintf(err_, "[%s] %s after %.1f s\n", plan_.describe(runs_[task]).c_str(),
                 status == 0 ? "ok" : ("exit status " + std::to_string(status)).c_str(), seconds);
  }
  // An empty function counts as yes; it has to be tested first, since calling it would throw.
  bool pass_on(int signal) override { return !pass_on_stop_ || pass_on_stop_(signal); }
  void stopping(int signal) override {
    if (!err_) return;
    std::fprintf(err_, "tavrin: SIG%s received: the running runs stop, no further run starts\n",
                 sigabbrev_np(signal));
  }

 private:
  const StudyPlan &plan_;
  const std::vector<PlannedRun> &runs_;
  const std::string &program_;
  std::FILE *err_;
  const std::function<bool(int)> &pass_on_stop_;
};

std::string joined(const std::vector<std::string> &words) {
  std::string text;
  for (const auto &word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

}  // namespace

std::string run_log_header(const StudyPlan &plan, const PlannedRun &run,
                           const std::string &program) {
  return "tavrin study " + plan.name + ", " + plan.describe(run) + ", seed " +
         std::to_string(run.seed) + ": " + joined(plan.command(run, program));
}

bool prepare_study(const StudyPlan &plan, std::FILE *err) {
  // The check comes before anything on disk changes, so a refused plan leaves an earlier study's
  // files as they were.
  if (const std::string problem = plan_problem(plan); !problem.empty()) {
    std::fprintf(err, "tavrin: %s\n", problem.c_str());
    return false;
  }
  std::vector<fs::path> folders{plan.folder};
  const auto runs = plan.runs();
  for (const auto &run : runs) folders.push_back(run.dir);
  for (const auto &folder : folders) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
      std::fprintf(err, "tavrin: cannot create %s: %s\n", folder.c_str(), error.message().c_str());
      return false;
    }
  }
  for (const auto &run : runs) {
    // A log that does not exist is the usual case in a new folder and no reason to stop, so the
    // result is not examined.
    std::error_code stale;
    fs::remove(run.log, stale);
  }
  std::string problem;
  if (!write_plan(plan, problem)) {
    std::fprintf(err, "tavrin: %s\n", problem.c_str());
    return false;
  }
  return true;
}

int run_study_runs(const StudyPlan &plan, const std::string &program, int parallel,
                   std::FILE *progress, const std::function<bool(int)> &pass_on_stop) {
  const auto runs = plan.runs();
  std::vector<ProcessTask> tasks;
  // One task per run, in the order of `runs`: the listener relies on task i being runs[i].
  for (const auto &run : runs) tasks.push_back({plan.command(run, program), run.dir, run.log, {}});
  StudyListener listener(plan, runs, program, progress, pass_on_stop);
  return run_processes(tasks, parallel, listener);
}

int run_study_locally(const StudyPlan &plan, const std::string &program, int parallel,
                      std::FILE *out, std::FILE *err) {
  const int stop_signal = run_study_runs(plan, program, parallel, err);
  // The collection also follows a stopped study, but the signal then decides the exit status:
  // SIGINT, number 2, gives 130 whatever the collection returned.
  const int status = collect_study(plan, out, err);
  return stop_signal != 0 ? 128 + stop_signal : status;
}

}  // namespace tavrin::experiments
