// Runner processes side by side: a list of commands started a few at a time, each
// in a process group of its own with its output appended to its log file, never
// through a shell. SIGINT or SIGTERM to the runner is passed on to the running
// processes and no further one starts; one process failing or being killed does
// not touch the others. Batch jobs and the runs of a study both go through here.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::experiments {

struct ProcessTask {
  std::vector<std::string> argv;      // argv[0] is the program's path
  std::filesystem::path working_dir;  // empty: the runner's own
  std::filesystem::path log;          // standard output and error are appended here
  std::optional<std::size_t> after;   // a task that must have ended before this starts
};

// What the caller hears about its tasks; every method has an empty default.
class ProcessListener {
 public:
  virtual ~ProcessListener() = default;
  virtual void starting(std::size_t /*task*/) {}  // just before the start
  virtual void started(std::size_t /*task*/) {}
  virtual void not_started(std::size_t /*task*/, const std::string & /*error*/) {}
  // `wait_status` as waitpid reports it.
  virtual void ended(std::size_t /*task*/, int /*wait_status*/, double /*seconds*/) {}
  // Whether a stop signal is passed on to the running processes and ends the
  // starting of further ones; when not, the pool goes on as if it had not come.
  virtual bool pass_on(int /*signal*/) { return true; }
  // The first stop signal that was passed on has arrived.
  virtual void stopping(int /*signal*/) {}
};

// Runs the tasks in list order, up to `parallel` at a time; a task waits for the
// one it must follow. Returns the stop signal that ended the list early, 0 when
// every task was started.
int run_processes(const std::vector<ProcessTask> &tasks, int parallel, ProcessListener &listener);

// A wait status as a shell reports it: the exit code, or 128 + the signal.
int shell_status(int wait_status);

}  // namespace tavrin::experiments
