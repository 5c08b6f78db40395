// The engine's command line: splitting it into tokens, reading the options into
// a RunConfig, and, after the last option, the seed line, the notice for runs
// without a lot start file, the input and output directories and every file name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frame/run_config.h"
#include "input/number_text.h"

namespace tavrin {

// Text reported for every usage error, and inside the unknown-option text.
extern const char *const kUsageText;

// Splits at white space (no quoting) after appending " End"; tokens from the
// token "End" on are dropped.
std::vector<std::string> split_command_line(std::string_view text);

enum class OptionsResult {
  kReady,   // go on with initialisation
  kIssue,   // -issue: initialisation ends at once with success
  kFailed,  // usage error or unknown option: initialisation fails
};

// Reads the options of `args` (element 0 is the program name and is skipped)
// into `cfg`, which the caller has reset to its defaults. Problems go to the
// console log and the host as each option prescribes.
OptionsResult read_options(const std::vector<std::string> &args, RunConfig &cfg);

// Sets out_base and forms the eleven output file names from it.
void set_output_names(RunConfig &cfg, const std::string &base_name);

// The steps after the last option: seed line, no-lot-start-file notice,
// directory resolution (host argument or option, then TAVRIN_IN_DIR /
// TAVRIN_OUT_DIR, then the built-in default), the output directory created
// when missing, and the file names joined with their directories. False when
// initialisation must fail.
bool finish_run_config(RunConfig &cfg);

// The whole option step of initialisation: split `text`, read the options and
// finish the configuration.
OptionsResult apply_command_line(std::string_view text, RunConfig &cfg);

}  // namespace tavrin
