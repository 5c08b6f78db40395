// Parsing the runner's command line (see runner_options.h). Runner options begin
// with "--" (and -j for batch runs); everything else, and everything after a bare
// "--", is an engine option.
#include "runner_options.h"

#include <charconv>
#include <string_view>

namespace tavrin::cli {

namespace {

bool has_white_space(std::string_view text) {
  return text.find_first_of(" \t\n\r\v\f") != std::string_view::npos;
}

}  // namespace

bool parse_runner_options(int argc, const char *const argv[], RunnerOptions &options,
                          std::string &error) {
  bool engine_only = false;
  bool batch = false, demo = false, help = false, version = false, jobs_given = false;
  bool dirs_given = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (engine_only || (arg.substr(0, 2) != "--" && arg != "-j")) {
      // The engine splits its command line at white space and knows no quoting.
      if (has_white_space(arg)) {
        error = "engine option \"" + std::string(arg) + "\" contains white space";
        return false;
      }
      options.engine_options.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      engine_only = true;
      continue;
    }
    auto value = [&](std::string &target) {
      if (i + 1 >= argc) {
        error = std::string(arg) + " needs a value";
        return false;
      }
      target = argv[++i];
      return true;
    };
    if (arg == "--help") {
      help = true;
    } else if (arg == "--version") {
      version = true;
    } else if (arg == "--demo") {
      demo = true;
    } else if (arg == "--lots") {
      options.print_lots = true;
    } else if (arg == "--batch") {
      batch = true;
      if (!value(options.batch_file)) return false;
    } else if (arg == "--log-dir") {
      if (!value(options.log_dir)) return false;
    } else if (arg == "--in-dir") {
      dirs_given = true;
      if (!value(options.in_dir)) return false;
    } else if (arg == "--out-dir") {
      dirs_given = true;
      if (!value(options.out_dir)) return false;
    } else if (arg == "-j" || arg == "--jobs") {
      std::string text;
      if (!value(text)) return false;
      const auto [end, failure] =
          std::from_chars(text.data(), text.data() + text.size(), options.parallel_jobs);
      if (failure != std::errc() || end != text.data() + text.size() || options.parallel_jobs < 1) {
        error = std::string(arg) + " needs a number of jobs of 1 or more, not \"" + text + "\"";
        return false;
      }
      jobs_given = true;
    } else {
      error = "unknown option " + std::string(arg);
      return false;
    }
  }

  if (help) {
    options.mode = Mode::kHelp;
    return true;
  }
  if (version) {
    options.mode = Mode::kVersion;
    return true;
  }
  if (batch && demo) {
    error = "--batch and --demo cannot be combined";
    return false;
  }
  if (batch) {
    if (!options.engine_options.empty()) {
      error = "--batch takes its engine options from the batch file, not \"" +
              options.engine_options.front() + "\"";
      return false;
    }
    if (dirs_given || options.print_lots) {
      error = "--in-dir, --out-dir and --lots do not apply to --batch";
      return false;
    }
    options.mode = Mode::kBatch;
    return true;
  }
  if (jobs_given || !options.log_dir.empty()) {
    error = "-j and --log-dir apply only to --batch";
    return false;
  }
  if (demo && dirs_given) {
    error = "--demo always reads the bundled demo and writes into ./out";
    return false;
  }
  options.mode = demo ? Mode::kDemo : Mode::kRun;
  return true;
}

std::string usage_text() {
  return R"(Usage:
  tavrin [--in-dir DIR] [--out-dir DIR] [--lots] [--] [engine options]
      One whole run: initialise the engine with the engine options, simulate up
      to the total time (-t, default 200000 minutes), write the output files.
  tavrin --batch FILE [-j N] [--log-dir DIR]
      Run every job line of a batch file ("Tavrin ... options") as a separate
      process, N at a time (default: one per processor core).
  tavrin --demo [engine options]
      Run the bundled demo fab and write its results into ./out.
  tavrin --help | --version

Runner options:
  --in-dir DIR    input directory handed to the engine (the engine option
                  -in_dir, the variable TAVRIN_IN_DIR and a built-in default
                  apply otherwise)
  --out-dir DIR   output directory handed to the engine (likewise -out_dir,
                  TAVRIN_OUT_DIR)
  --lots          print each delivered lot on standard output
  -j, --jobs N    batch jobs run at the same time
  --log-dir DIR   where batch job logs go (default: FILE_logs)
  --              everything after it is an engine option

Common engine options:
  -t minutes           total simulation time        -set_rand seed   random seed
  -in_strt file        lot start file               -in_mset file    tool set file
  -in_dir dir          input directory              -out_dir dir     output directory
  -out name            base name of output files    -use minute      start of statistics
  -op / -in_op file    operator demand (.opo)       -cost            cost events
  -trace [toolset]     time series files            -no_out          fewer log lines
  -all_cr -all_sptf -all_odd -all_edd -all_wspt     one dispatch rule for all tool sets

Exit status: 0 success, 1 failed initialisation, simulation or output,
2 wrong use of the runner (or a batch file without jobs). A batch run exits
with 1 when any job failed. The engine's own log is console.log in the
working directory.
)";
}

}  // namespace tavrin::cli
