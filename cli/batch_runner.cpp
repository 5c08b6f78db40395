// Batch runs as separate processes (see batch_runner.h). Jobs are started on the
// runner's own executable with an argument vector, never through a shell, so
// nothing in a job line can do more than pass options to the engine.
#include "batch_runner.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <vector>

#include "batch_file.h"
#include "engine_options.h"
#include "experiments/process_pool.h"
#include "output_location.h"
#include "run_session.h"
#include "stop_signals.h"

namespace tavrin::cli {

namespace {

namespace fs = std::filesystem;

struct JobRun {
  batch::BatchJob job;
  fs::path log;
  fs::path output;                   // what the job's output files begin with
  std::optional<std::size_t> after;  // the job before it that writes the same files
  double seconds = 0.0;
  std::string result = "not run";
  bool ok = false;
  std::optional<int> lots_out;
};

std::string describe_status(int status) {
  if (WIFEXITED(status)) {
    const int code = WEXITSTATUS(status);
    if (code == exit_status_for_signal(SIGINT)) return "interrupted";
    if (code == exit_status_for_signal(SIGTERM)) return "terminated";
    switch (code) {
      case kExitOk:
        return "ok";
      case kExitFailed:
        return "failed";
      case kExitUsage:
        return "usage error";
      default:
        return "exit " + std::to_string(code);
    }
  }
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "unknown";
}

std::optional<int> lots_out_from_log(const fs::path &log) {
  std::ifstream in(log);
  std::optional<int> lots;
  for (std::string line; std::getline(in, line);)
    if (const auto found = lots_out_of_summary(line)) lots = found;
  return lots;
}

void write_log_header(const JobRun &run, const std::string &batch_file) {
  std::ofstream log(run.log, std::ios::trunc);
  log << "job " << run.job.number << ", line " << run.job.line_number << " of " << batch_file
      << ": " << run.job.line << "\n"
      << "command line: " << run.job.command_line << "\n"
      << "TAVRIN_IN_DIR=" << run.job.in_dir << "\n"
      << "TAVRIN_OUT_DIR=" << run.job.out_dir << "\n\n";
}

// Links every job to the job before it that writes the same output files: the
// two must not run at the same time, or their files would mix.
void link_jobs_sharing_output(std::vector<JobRun> &runs) {
  std::map<fs::path, std::size_t> last_writer;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    runs[i].output =
        host::output_stem(host::command_words(runs[i].job.command_line), runs[i].job.out_dir);
    const auto [found, first] = last_writer.try_emplace(runs[i].output, i);
    if (!first) {
      runs[i].after = found->second;
      found->second = i;
    }
  }
}

// The command of a job: the runner itself with the job's directories and options.
std::vector<std::string> job_command(const JobRun &run, const std::string &runner_path) {
  std::vector<std::string> args{runner_path};
  if (!run.job.in_dir.empty()) args.insert(args.end(), {"--in-dir", run.job.in_dir});
  if (!run.job.out_dir.empty()) args.insert(args.end(), {"--out-dir", run.job.out_dir});
  args.push_back("--");
  for (auto &word : host::command_words(run.job.command_line)) args.push_back(std::move(word));
  return args;
}

// "2", "2 and 3", "2, 3 and 4".
std::string job_list(const std::vector<int> &numbers) {
  std::string text;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) text += i + 1 == numbers.size() ? " and " : ", ";
    text += std::to_string(numbers[i]);
  }
  return text;
}

void print_summary(const std::vector<JobRun> &runs) {
  std::size_t command_width = std::strlen("command line");
  for (const auto &run : runs) command_width = std::max(command_width, run.job.command_line.size());
  const int width = static_cast<int>(command_width);
  std::printf("\n%4s  %-*s  %-12s %9s %10s\n", "job", width, "command line", "result", "lots out",
              "wall time");
  for (const auto &run : runs) {
    const std::string lots = run.lots_out ? std::to_string(*run.lots_out) : "-";
    std::printf("%4d  %-*s  %-12s %9s %8.1f s\n", run.job.number, width,
                run.job.command_line.c_str(), run.result.c_str(), lots.c_str(), run.seconds);
  }
  // Each group of jobs that share their output files, under its first job.
  std::map<std::size_t, std::vector<int>> sharing;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    std::size_t first = i;
    while (runs[first].after) first = *runs[first].after;
    if (first != i) sharing[first].push_back(runs[i].job.number);
  }
  for (const auto &[first, others] : sharing) {
    std::printf(
        "Job%s %s write%s the same output files as job %d (%s.*): they ran one after "
        "another, in file order.\n",
        others.size() == 1 ? "" : "s", job_list(others).c_str(), others.size() == 1 ? "s" : "",
        runs[first].job.number, fs::proximate(runs[first].output).c_str());
  }
  std::fflush(stdout);
}

// What the batch shows and keeps of its jobs as they start and end.
class BatchListener : public experiments::ProcessListener {
 public:
  BatchListener(std::vector<JobRun> &runs, const std::string &batch_file)
      : runs_(runs), batch_file_(batch_file) {}

  void starting(std::size_t task) override { write_log_header(runs_[task], batch_file_); }
  void started(std::size_t task) override {
    std::fprintf(stderr, "[job %d] started: %s\n", runs_[task].job.number,
                 runs_[task].job.command_line.c_str());
  }
  void not_started(std::size_t task, const std::string &error) override {
    runs_[task].result = "not started";
    std::fprintf(stderr, "[job %d] could not be started: %s\n", runs_[task].job.number,
                 error.c_str());
  }
  void ended(std::size_t task, int status, double seconds) override {
    JobRun &run = runs_[task];
    run.seconds = seconds;
    run.result = describe_status(status);
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == kExitOk;
    run.lots_out = lots_out_from_log(run.log);
    std::fprintf(stderr, "[job %d] %s after %.1f s (log %s)\n", run.job.number, run.result.c_str(),
                 run.seconds, run.log.c_str());
  }
  void stopping(int signal) override {
    std::fprintf(stderr, "tavrin: %s received: the running jobs stop, no further job starts\n",
                 signal_name(signal).c_str());
  }

 private:
  std::vector<JobRun> &runs_;
  const std::string &batch_file_;
};

}  // namespace

int run_batch(const BatchOptions &options, const std::string &runner_path) {
  std::string problem;
  const auto jobs = batch::read_batch_file(options.batch_file, &problem);
  if (!jobs) {
    if (problem.empty()) problem = "cannot read batch file " + options.batch_file;
    std::fprintf(stderr, "tavrin: %s\n", problem.c_str());
    return kExitUsage;
  }
  if (jobs->empty()) {
    std::fprintf(stderr,
                 "tavrin: batch file %s has no job line (a line beginning with \"Tavrin\")\n",
                 options.batch_file.c_str());
    return kExitUsage;
  }
  const fs::path log_dir =
      options.log_dir.empty() ? fs::path(fs::path(options.batch_file).filename().string() + "_logs")
                              : fs::path(options.log_dir);
  std::error_code error;
  fs::create_directories(log_dir, error);
  if (error) {
    std::fprintf(stderr, "tavrin: cannot create log directory %s: %s\n", log_dir.c_str(),
                 error.message().c_str());
    return kExitFailed;
  }

  std::vector<JobRun> runs;
  for (const auto &job : *jobs) {
    JobRun &run = runs.emplace_back();
    run.job = job;
    run.log = log_dir / ("job" + std::to_string(job.number) + ".log");
  }
  link_jobs_sharing_output(runs);

  // A stop signal is passed on to the running jobs, which stop within a
  // simulated day and write their files; no further job starts. A second one is
  // passed on too and ends them at once.
  std::vector<experiments::ProcessTask> tasks;
  for (const auto &run : runs)
    tasks.push_back({job_command(run, runner_path), {}, run.log, run.after});
  BatchListener listener(runs, options.batch_file);
  const int stop_signal = experiments::run_processes(tasks, options.parallel_jobs, listener);

  print_summary(runs);
  std::printf("Logs of the jobs: %s\n", log_dir.c_str());
  if (stop_signal != 0) {
    std::printf("Stopped by %s.\n", signal_name(stop_signal).c_str());
    std::fflush(stdout);
    return exit_status_for_signal(stop_signal);
  }
  for (const auto &run : runs)
    if (!run.ok) return kExitFailed;
  return kExitOk;
}

}  // namespace tavrin::cli
