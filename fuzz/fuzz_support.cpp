#include "fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "frame/engine_state.h"
#include "frame/reporting.h"

namespace tavrin_fuzz {

namespace {

std::string scratch;

void remove_scratch() {
  if (scratch.empty()) return;
  std::error_code ignored;
  std::filesystem::current_path("/", ignored);
  std::filesystem::remove_all(scratch, ignored);
}

// The readers open their files once per run: a memory-backed folder keeps the
// file system from setting the pace.
std::string scratch_base() {
  const char *tmp = std::getenv("TMPDIR");
  if (tmp != nullptr && *tmp != '\0') return tmp;
  std::error_code ignored;
  return std::filesystem::is_directory("/dev/shm", ignored) ? "/dev/shm" : "/tmp";
}

}  // namespace

void set_up_process() {
  std::string pattern = scratch_base() + "/tavrin-fuzz-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  scratch = pattern;
  std::atexit(remove_scratch);
  std::filesystem::current_path(scratch);
  // Directories left empty by the host and the options resolve into the scratch folder.
  setenv("TAVRIN_IN_DIR", scratch.c_str(), 1);
  setenv("TAVRIN_OUT_DIR", scratch.c_str(), 1);

  // The run sheet loader announces every loaded sheet on standard output.
  const int null_fd = open("/dev/null", O_WRONLY);
  if (null_fd >= 0) {
    std::fflush(stdout);
    dup2(null_fd, STDOUT_FILENO);
    close(null_fd);
  }
  reset_engine_state();
}

const std::string &scratch_dir() {
  return scratch;
}

std::string write_scratch_file(const std::string &name, std::string_view bytes) {
  const std::string path = scratch + "/" + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

void reset_engine_state() {
  using namespace tavrin;
  engine() = EngineState{};
  console_log().open("/dev/null");
  engine().host.remote_mode = true;
  engine().config.seed = 12345;
  engine().config.in_dir = scratch;
  engine().config.out_dir = scratch;
}

}  // namespace tavrin_fuzz
