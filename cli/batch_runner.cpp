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
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

#include "batch_file.h"
#include "run_session.h"

extern char **environ;

namespace tavrin::cli {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct JobRun {
  batch::BatchJob job;
  fs::path log;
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
    switch (WEXITSTATUS(status)) {
      case kExitOk:
        return "ok";
      case kExitFailed:
        return "failed";
      case kExitUsage:
        return "usage error";
      default:
        return "exit " + std::to_string(WEXITSTATUS(status));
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

// Starts one job; its standard output and error are appended to its log file.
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
  pid_t pid = -1;
  const int failure =
      posix_spawn(&pid, runner_path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failure != 0) {
    error = std::strerror(failure);
    return -1;
  }
  return pid;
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
  std::fflush(stdout);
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
  for (const auto &job : *jobs)
    runs.push_back({job,
                    log_dir / ("job" + std::to_string(job.number) + ".log"),
                    {},
                    0.0,
                    "not run",
                    false,
                    std::nullopt});

  std::map<pid_t, std::size_t> running;
  std::size_t next = 0;
  const std::size_t parallel = static_cast<std::size_t>(std::max(1, options.parallel_jobs));
  while (next < runs.size() || !running.empty()) {
    while (next < runs.size() && running.size() < parallel) {
      JobRun &run = runs[next++];
      write_log_header(run, options.batch_file);
      std::string spawn_error;
      run.started = Clock::now();
      const pid_t pid = spawn_job(run, runner_path, spawn_error);
      if (pid < 0) {
        run.result = "not started";
        std::fprintf(stderr, "[job %d] could not be started: %s\n", run.job.number,
                     spawn_error.c_str());
        continue;
      }
      std::fprintf(stderr, "[job %d] started: %s\n", run.job.number, run.job.command_line.c_str());
      running[pid] = static_cast<std::size_t>(&run - runs.data());
    }
    if (running.empty()) continue;
    int status = 0;
    const pid_t pid = waitpid(-1, &status, 0);
    if (pid < 0) {
      if (errno == EINTR) continue;
      break;  // no children left to wait for
    }
    const auto found = running.find(pid);
    if (found == running.end()) continue;
    JobRun &run = runs[found->second];
    running.erase(found);
    run.seconds = std::chrono::duration<double>(Clock::now() - run.started).count();
    run.result = describe_status(status);
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == kExitOk;
    run.lots_out = lots_out_from_log(run.log);
    std::fprintf(stderr, "[job %d] %s after %.1f s (log %s)\n", run.job.number, run.result.c_str(),
                 run.seconds, run.log.c_str());
  }

  print_summary(runs);
  std::printf("Logs of the jobs: %s\n", log_dir.c_str());
  for (const auto &run : runs)
    if (!run.ok) return kExitFailed;
  return kExitOk;
}

}  // namespace tavrin::cli
