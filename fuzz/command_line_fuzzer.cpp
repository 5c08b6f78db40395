// The engine's command line: splitting, every option with its values and
// checks, then the directories and file names formed from them.
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "frame/command_line.h"
#include "frame/engine_state.h"
#include "fuzz_support.h"

namespace {

namespace fs = std::filesystem;

// A directory the options name may be created: only plain names below the
// scratch folder are let through, anything else is pointed at the folder.
bool stays_in_scratch(const std::string &dir) {
  if (dir.empty()) return true;
  const fs::path path(dir);
  if (path.is_absolute()) return false;
  for (const fs::path &part : path) {
    if (part == "..") return false;
  }
  return true;
}

void confine(std::string &dir) {
  if (!stays_in_scratch(dir)) dir = tavrin_fuzz::scratch_dir();
}

}  // namespace

TAVRIN_FUZZ_SET_UP

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  tavrin_fuzz::reset_engine_state();
  if (size == 0) return 0;
  // The first byte picks how problems are reported; the rest is the command line.
  tavrin::engine().host.remote_mode = (data[0] & 1) != 0;
  const auto text = tavrin_fuzz::as_text(data + 1, size - 1);

  tavrin::RunConfig cfg;
  cfg.in_dir = tavrin_fuzz::scratch_dir();
  cfg.out_dir = tavrin_fuzz::scratch_dir();
  const std::vector<std::string> args = tavrin::split_command_line(text);
  if (tavrin::read_options(args, cfg) != tavrin::OptionsResult::kReady) return 0;

  confine(cfg.in_dir);
  confine(cfg.out_dir);
  std::error_code ignored;
  const std::string out_dir = cfg.out_dir;
  const bool out_dir_existed = fs::exists(out_dir, ignored);
  tavrin::finish_run_config(cfg);
  // Folders made for the output directory would pile up over millions of runs.
  if (!out_dir_existed) fs::remove(out_dir, ignored);
  return 0;
}
