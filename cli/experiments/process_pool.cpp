// Runner processes side by side (see process_pool.h).
#include "experiments/process_pool.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>

#include "stop_signals.h"

extern char **environ;

namespace tavrin::experiments {

namespace {

using Clock = std::chrono::steady_clock;

enum class TaskState { kWaiting, kRunning, kDone };

struct TaskRun {
  TaskState state = TaskState::kWaiting;
  pid_t pid = -1;
  Clock::time_point started;
};

// The stop signals and the end of a process, taken one at a time: they are
// blocked while the pool lives and collected with sigtimedwait, so that no
// signal can slip in between a check and the wait.
class PoolSignals {
 public:
  PoolSignals() {
    sigemptyset(&waited_);
    sigaddset(&waited_, SIGCHLD);
    for (const int signal : cli::kStopSignals) {
      struct sigaction current {};
      sigaction(signal, nullptr, &current);
      // A runner started with a stop signal ignored (a background job) keeps it so.
      if (current.sa_handler != SIG_IGN) sigaddset(&waited_, signal);
    }
    sigprocmask(SIG_BLOCK, &waited_, &previous_);
  }
  ~PoolSignals() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  PoolSignals(const PoolSignals &) = delete;
  PoolSignals &operator=(const PoolSignals &) = delete;

  // The next signal, 0 after a second without one (the caller looks for ended
  // processes then too, should an end have gone unsignalled).
  int wait() const {
    const timespec second{1, 0};
    const int signal = sigtimedwait(&waited_, nullptr, &second);
    return signal > 0 ? signal : 0;
  }

 private:
  sigset_t waited_;
  sigset_t previous_;
};

// Starts one task. It gets a process group of its own, so that a Ctrl-C at the
// terminal reaches it once, through the runner, and not twice.
pid_t spawn_task(const ProcessTask &task, std::string &error) {
  std::vector<std::string> args = task.argv;
  std::vector<char *> argv;
  for (auto &arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string log = task.log.string();
  const std::string dir = task.working_dir.string();
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t signals;
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attributes, &signals);
  for (const int signal : cli::kStopSignals) sigaddset(&signals, signal);
  posix_spawnattr_setsigdefault(&attributes, &signals);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  pid_t pid = -1;
  const int failure =
      posix_spawn(&pid, args.front().c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (failure != 0) {
    error = std::strerror(failure);
    return -1;
  }
  return pid;
}

class Pool {
 public:
  Pool(const std::vector<ProcessTask> &tasks, int parallel, ProcessListener &listener)
      : tasks_(tasks),
        runs_(tasks.size()),
        parallel_(static_cast<std::size_t>(std::max(1, parallel))),
        listener_(listener) {}

  int run() {
    PoolSignals signals;
    int stop_signal = 0;
    for (;;) {
      if (stop_signal == 0) start_ready();
      if (running_ == 0) break;
      const int signal = signals.wait();
      if (signal != 0 && signal != SIGCHLD && listener_.pass_on(signal)) {
        if (stop_signal == 0) {
          stop_signal = signal;
          listener_.stopping(signal);
        }
        // A second signal is passed on too and ends the processes at once.
        for (const auto &run : runs_)
          if (run.state == TaskState::kRunning) kill(run.pid, signal);
      }
      collect_ended();
    }
    return stop_signal;
  }

 private:
  void start_ready() {
    for (std::size_t i = 0; i < tasks_.size() && running_ < parallel_; ++i) {
      TaskRun &run = runs_[i];
      if (run.state != TaskState::kWaiting) continue;
      if (tasks_[i].after && runs_[*tasks_[i].after].state != TaskState::kDone) continue;
      listener_.starting(i);
      std::string error;
      run.started = Clock::now();
      run.pid = spawn_task(tasks_[i], error);
      if (run.pid < 0) {
        run.state = TaskState::kDone;
        listener_.not_started(i, error);
        continue;
      }
      run.state = TaskState::kRunning;
      ++running_;
      listener_.started(i);
    }
  }

  void collect_ended() {
    int status = 0;
    pid_t pid;
    while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
      for (std::size_t i = 0; i < runs_.size(); ++i) {
        TaskRun &run = runs_[i];
        if (run.state != TaskState::kRunning || run.pid != pid) continue;
        run.state = TaskState::kDone;
        --running_;
        const double seconds = std::chrono::duration<double>(Clock::now() - run.started).count();
        listener_.ended(i, status, seconds);
      }
    }
  }

  const std::vector<ProcessTask> &tasks_;
  std::vector<TaskRun> runs_;
  std::size_t parallel_;
  std::size_t running_ = 0;
  ProcessListener &listener_;
};

}  // namespace

int run_processes(const std::vector<ProcessTask> &tasks, int parallel, ProcessListener &listener) {
  return Pool(tasks, parallel, listener).run();
}

int shell_status(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return 255;
}

}  // namespace tavrin::experiments
