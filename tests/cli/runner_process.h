// Starting the runner (or any program) as a child process in the tests, with its
// standard output and error captured.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

extern char **environ;

namespace tavrin_test {

struct ProcessResult {
  int exit_status = -1;  // -1 when the process did not exit normally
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

// Runs `program` with `args` in the working directory; output goes through files
// in the working directory so that large outputs cannot block the child.
inline ProcessResult run_process(const fs::path &program, const std::vector<std::string> &args) {
  static int serial = 0;
  const std::string tag = std::to_string(::getpid()) + "_" + std::to_string(++serial);
  const fs::path out_file = fs::current_path() / (".child_out_" + tag);
  const fs::path err_file = fs::current_path() / (".child_err_" + tag);
  std::vector<std::string> all{program.string()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (auto &arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);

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
  result.out = read_file(out_file);
  result.err = read_file(err_file);
  fs::remove(out_file);
  fs::remove(err_file);
  return result;
}

}  // namespace tavrin_test
