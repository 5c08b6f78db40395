// Starting the runner (or any program) as a child process in the tests, with its
// standard output and error captured.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

extern char **environ;

namespace tavrin_test {

struct ProcessResult {
  int exit_status = -1;  // -1 when the process did not exit normally
  int end_signal = 0;    // the signal that ended it, 0 when it exited
  std::string out;
  std::string err;
};

// The folder of the built programs: $TAVRIN_BIN_DIR (set by ctest) or the build's own.
inline fs::path bin_dir() {
  const char *dir = std::getenv("TAVRIN_BIN_DIR");
  return dir && *dir ? fs::path(dir) : fs::path(TAVRIN_BIN_DIR);
}

inline fs::path runner_path() {
  return bin_dir() / "tavrin";
}

// The program and its arguments as posix_spawn takes them.
class ArgumentVector {
 public:
  ArgumentVector(const fs::path &program, const std::vector<std::string> &args)
      : words_{program.string()} {
    words_.insert(words_.end(), args.begin(), args.end());
    for (auto &word : words_) pointers_.push_back(word.data());
    pointers_.push_back(nullptr);
  }
  char *const *data() { return pointers_.data(); }

 private:
  std::vector<std::string> words_;
  std::vector<char *> pointers_;
};

// Runs `program` with `args` in the working directory; output goes through files
// in the working directory so that large outputs cannot block the child.
inline ProcessResult run_process(const fs::path &program, const std::vector<std::string> &args) {
  static int serial = 0;
  const std::string tag = std::to_string(::getpid()) + "_" + std::to_string(++serial);
  const fs::path out_file = fs::current_path() / (".child_out_" + tag);
  const fs::path err_file = fs::current_path() / (".child_err_" + tag);
  ArgumentVector argv(program, args);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_file.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_file.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ProcessResult result;
  pid_t pid = -1;
  const int failure = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failure != 0) {
    result.err = "could not start " + program.string();
    return result;
  }
  int status = 0;
  pid_t waited = -1;
  do {
    waited = waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited == pid && WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (waited == pid && WIFSIGNALED(status)) result.end_signal = WTERMSIG(status);
  result.out = read_file(out_file);
  result.err = read_file(err_file);
  fs::remove(out_file);
  fs::remove(err_file);
  return result;
}

// A running child whose standard output and error come through pipes, for tests
// that act while it runs: read what it has written so far, close its output
// early, send it a signal. Standard output may go to a file instead.
class ChildProcess {
 public:
  // With `output_unread` the reader of standard output is gone before the child
  // starts, so that every write to it fails, however quickly the child runs.
  ChildProcess(const fs::path &program, const std::vector<std::string> &args,
               const std::string &output_file = {}, bool output_unread = false) {
    int out_pipe[2] = {-1, -1};
    int err_pipe[2] = {-1, -1};
    if ((output_file.empty() && ::pipe(out_pipe) != 0) || ::pipe(err_pipe) != 0) return;
    if (output_unread && out_pipe[0] >= 0) {
      ::close(out_pipe[0]);
      out_pipe[0] = -1;
    }
    ArgumentVector argv(program, args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (output_file.empty()) {
      posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
      if (out_pipe[0] >= 0) posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
    } else {
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output_file.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, err_pipe[0]);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    for (const int end : {out_pipe[1], err_pipe[1]})
      if (end >= 0) ::close(end);
    fds_[0] = out_pipe[0];
    fds_[1] = err_pipe[0];
  }
  ~ChildProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      wait();
    }
    close_output();
    if (fds_[1] >= 0) ::close(fds_[1]);
  }
  ChildProcess(const ChildProcess &) = delete;
  ChildProcess &operator=(const ChildProcess &) = delete;

  bool started() const { return pid_ > 0; }
  void send(int signal) const { ::kill(pid_, signal); }

  // The reader of standard output goes away.
  void close_output() {
    if (fds_[0] >= 0) ::close(fds_[0]);
    fds_[0] = -1;
  }

  // Reads standard output (stream 0) or error (1), and only that, until `text` has
  // appeared in it; false when the stream ends first or stays silent for a minute.
  bool read_until(int stream, const std::string &text) {
    while (result_[stream].find(text) == std::string::npos) {
      if (!read_once(stream, 60000)) return false;
    }
    return true;
  }

  // Reads both streams to their end and waits for the child.
  ProcessResult finish() {
    while (fds_[0] >= 0 || fds_[1] >= 0) {
      pollfd targets[2] = {{fds_[0], POLLIN, 0}, {fds_[1], POLLIN, 0}};
      if (::poll(targets, 2, 60000) <= 0) break;
      for (int stream = 0; stream < 2; ++stream)
        if (targets[stream].revents != 0) read_once(stream, 0);
    }
    ProcessResult result = wait();
    result.out = result_[0];
    result.err = result_[1];
    return result;
  }

  const std::string &output() const { return result_[0]; }
  const std::string &error_output() const { return result_[1]; }

 private:
  // One read of a stream; false when it ended (then it is closed) or had nothing.
  bool read_once(int stream, int timeout_ms) {
    if (fds_[stream] < 0) return false;
    pollfd target{fds_[stream], POLLIN, 0};
    if (::poll(&target, 1, timeout_ms) <= 0) return false;
    char buffer[4096];
    const ssize_t got = ::read(fds_[stream], buffer, sizeof buffer);
    if (got > 0) {
      result_[stream].append(buffer, static_cast<std::size_t>(got));
      return true;
    }
    ::close(fds_[stream]);
    fds_[stream] = -1;
    return false;
  }

  ProcessResult wait() {
    ProcessResult result;
    int status = 0;
    pid_t waited = -1;
    do {
      waited = ::waitpid(pid_, &status, 0);
    } while (waited < 0 && errno == EINTR);
    pid_ = -1;
    if (waited > 0 && WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    if (waited > 0 && WIFSIGNALED(status)) result.end_signal = WTERMSIG(status);
    return result;
  }

  pid_t pid_ = -1;
  int fds_[2] = {-1, -1};
  std::string result_[2];
};

}  // namespace tavrin_test
