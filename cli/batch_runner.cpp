// Batch runs as separate processes (see batch_runner.h). Jobs are started with
// posix_spawn on the runner's own executable and an argument vector, never through
// a shell, so nothing in a job line can do more than pass options to the engine.
#include "batch_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

#include "batch_file.h"
#include "output_location.h"
#include "run_session.h"
#include "stop_signals.h"

extern char **environ;

namespace tavrin::cli {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

enum class JobState { kWaiting, kRunning, kDone };

struct JobRun {
  batch::BatchJob job;
  fs::path log;
  fs::path output;                   // what the job's output files begin with
  std::optional<std::size_t> after;  // the job before it that writes the same files
  JobState state = JobState::kWaiting;
  pid_t pid = -1;
  Clock::time_point started;
  double seconds = 0.0;
  std::string result = "not run";
  bool ok = false;
  std::optional<int> lots_out;
};

std::vector<std::string> split_words(const std::string &text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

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
    runs[i].output = host::output_stem(split_words(runs[i].job.command_line), runs[i].job.out_dir);
    const auto [found, first] = last_writer.try_emplace(runs[i].output, i);
    if (!first) {
      runs[i].after = found->second;
      found->second = i;
    }
  }
}

// The stop signals and the end of a job, taken one at a time by the batch loop:
// they are blocked while it lives and collected with sigtimedwait, so that no
// signal can slip in between a check and the wait.
class BatchSignals {
 public:
  BatchSignals() {
    sigemptyset(&waited_);
    sigaddset(&waited_, SIGCHLD);
    for (const int signal : kStopSignals) {
      struct sigaction current {};
      sigaction(signal, nullptr, &current);
      // A batch started with a stop signal ignored (a background job) keeps it so.
      if (current.sa_handler != SIG_IGN) sigaddset(&waited_, signal);
    }
    sigprocmask(SIG_BLOCK, &waited_, &previous_);
  }
  ~BatchSignals() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  BatchSignals(const BatchSignals &) = delete;
  BatchSignals &operator=(const BatchSignals &) = delete;

  // The next signal, 0 after a second without one (the caller looks for ended
  // jobs then too, should an end have gone unsignalled).
  int wait() const {
    const timespec second{1, 0};
    const int signal = sigtimedwait(&waited_, nullptr, &second);
    return signal > 0 ? signal : 0;
  }

 private:
  sigset_t waited_;
  sigset_t previous_;
};

// Starts one job; its standard output and error are appended to its log file.
// The job gets a process group of its own, so that a Ctrl-C at the terminal
// reaches it once, through the batch runner, and not twice.
pid_t spawn_job(const JobRun &run, const std::string &runner_path, std::string &error) {
  std::vector<std::string> args{runner_path};
  if (!run.job.in_dir.empty()) args.insert(args.end(), {"--in-dir", run.job.in_dir});
  if (!run.job.out_dir.empty()) args.insert(args.end(), {"--out-dir", run.job.out_dir});
  args.push_back("--");
  for (auto &word : split_words(run.job.command_line)) args.push_back(std::move(word));
  std::vector<char *> argv;
  for (auto &arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string log = run.log.string();
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t signals;
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attributes, &signals);
  for (const int signal : kStopSignals) sigaddset(&signals, signal);
  posix_spawnattr_setsigdefault(&attributes, &signals);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  pid_t pid = -1;
  const int failure =
      posix_spawn(&pid, runner_path.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (failure != 0) {
    error = std::strerror(failure);
    return -1;
  }
  return pid;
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

// Starts the jobs that may run now, in file order, up to `parallel` at a time: a
// job waits for the job before it that writes the same files to finish.
void start_ready_jobs(std::vector<JobRun> &runs, std::size_t parallel, std::size_t &running,
                      const std::string &runner_path, const std::string &batch_file) {
  for (auto &run : runs) {
    if (running >= parallel) return;
    if (run.state != JobState::kWaiting) continue;
    if (run.after && runs[*run.after].state != JobState::kDone) continue;
    write_log_header(run, batch_file);
    std::string spawn_error;
    run.started = Clock::now();
    run.pid = spawn_job(run, runner_path, spawn_error);
    if (run.pid < 0) {
      run.state = JobState::kDone;
      run.result = "not started";
      std::fprintf(stderr, "[job %d] could not be started: %s\n", run.job.number,
                   spawn_error.c_str());
      continue;
    }
    run.state = JobState::kRunning;
    ++running;
    std::fprintf(stderr, "[job %d] started: %s\n", run.job.number, run.job.command_line.c_str());
  }
}

// Collects every job that has ended.
void collect_ended_jobs(std::vector<JobRun> &runs, std::size_t &running) {
  int status = 0;
  pid_t pid;
  while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
    for (auto &run : runs) {
      if (run.state != JobState::kRunning || run.pid != pid) continue;
      run.state = JobState::kDone;
      --running;
      run.seconds = std::chrono::duration<double>(Clock::now() - run.started).count();
      run.result = describe_status(status);
      run.ok = WIFEXITED(status) && WEXITSTATUS(status) == kExitOk;
      run.lots_out = lots_out_from_log(run.log);
      std::fprintf(stderr, "[job %d] %s after %.1f s (log %s)\n", run.job.number,
                   run.result.c_str(), run.seconds, run.log.c_str());
    }
  }
}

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
  int stop_signal = 0;
  {
    BatchSignals signals;
    std::size_t running = 0;
    const std::size_t parallel = static_cast<std::size_t>(std::max(1, options.parallel_jobs));
    for (;;) {
      if (stop_signal == 0)
        start_ready_jobs(runs, parallel, running, runner_path, options.batch_file);
      if (running == 0) break;
      const int signal = signals.wait();
      if (signal != 0 && signal != SIGCHLD) {
        if (stop_signal == 0) {
          stop_signal = signal;
          std::fprintf(stderr,
                       "tavrin: %s received: the running jobs stop, no further job starts\n",
                       signal_name(signal).c_str());
        }
        for (const auto &run : runs)
          if (run.state == JobState::kRunning) kill(run.pid, signal);
      }
      collect_ended_jobs(runs, running);
    }
  }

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
