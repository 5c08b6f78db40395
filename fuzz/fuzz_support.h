// Shared set-up of the fuzz targets: every target drives one real model-file
// reader (or the option parser) of the engine on the fuzzer's bytes. The engine
// keeps its model in engine-wide state, so each run starts from clean tables,
// and the readers that only take a file name read the bytes from a file in a
// private scratch folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavrin_fuzz {

// Called once per process: makes the scratch folder (and makes it the working
// directory, so that relative names the input may hold stay inside it), puts
// the engine in remote mode without a host window (problem reports become
// no-op status messages instead of boxes or a process exit), sends the console
// log to /dev/null (see reset_engine_state) and silences standard output.
void set_up_process();

// The scratch folder, without a trailing slash.
const std::string &scratch_dir();

// Writes `bytes` to `name` inside the scratch folder; returns the full path.
std::string write_scratch_file(const std::string &name, std::string_view bytes);

// The engine's state as a fresh load has it, in remote mode without a host
// window, with the console log sent to /dev/null and the scratch folder as
// input and output directory.
void reset_engine_state();

inline std::string_view as_text(const std::uint8_t *data, std::size_t size) {
  return {reinterpret_cast<const char *>(data), size};
}

}  // namespace tavrin_fuzz

// libFuzzer's process hook: every target shares the same set-up.
#define TAVRIN_FUZZ_SET_UP                               \
  extern "C" int LLVMFuzzerInitialize(int *, char ***) { \
    tavrin_fuzz::set_up_process();                       \
    return 0;                                            \
  }
