// Parsing the runner's command line (see runner_options.h). Runner options begin
// with "--" (and -j for batch runs); everything else, and everything after a bare
// "--", is an engine option.
#include "runner_options.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <string_view>

namespace tavrin::cli {

namespace {

bool has_white_space(std::string_view text) {
  return text.find_first_of(" \t\n\r\v\f") != std::string_view::npos;
}

// A whole token as a number of type T, with an optional sign for signed types.
template <typename T>
bool whole_number(std::string_view text, T &value) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  return failure == std::errc() && end == text.data() + text.size() && !text.empty();
}

// The runner options of --optimise that take an integer: name, target and least value.
struct OptimiseIntOption {
  std::string_view name;
  int studies::OptimisationSettings::*setting;
  int least;
};

// "4,2,0,3": the machine counts of tool sets 0, 1, 2, ...
bool machine_counts(std::string_view text, std::vector<int> &counts) {
  counts.clear();
  for (;;) {
    const auto comma = text.find(',');
    int count = 0;
    if (!whole_number(text.substr(0, comma), count) || count < 0) return false;
    counts.push_back(count);
    if (comma == std::string_view::npos) return true;
    text.remove_prefix(comma + 1);
  }
}

int *threshold(studies::OptimisationSettings &settings, std::string_view name) {
  if (name == "--min") return &settings.thresholds.min;
  if (name == "--mid") return &settings.thresholds.mid;
  if (name == "--max") return &settings.thresholds.max;
  return nullptr;
}

}  // namespace

bool parse_runner_options(int argc, const char *const argv[], RunnerOptions &options,
                          std::string &error) {
  bool engine_only = false;
  bool batch = false, demo = false, help = false, version = false, jobs_given = false;
  bool dirs_given = false;
  bool optimise = false, optimise_options = false;
  bool import = false, seed_given = false;
  bool replications = false, slurm_options = false, collect = false;
  using Settings = studies::OptimisationSettings;
  const OptimiseIntOption int_options[] = {
      {"--iterations", &Settings::iterations, 1},
      {"--revenue", &Settings::revenue_per_wafer, 0},
      {"--depreciation", &Settings::depreciation_minutes, 1},
      {"--temperature", &Settings::annealing_constant, 0},
  };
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
    } else if (arg == "--optimise") {
      optimise = true;
    } else if (arg == "--constant-temperature") {
      optimise_options = true;
      options.optimisation.constant_temperature = true;
    } else if (arg == "--sa-only") {
      optimise_options = true;
      options.optimisation.sa_only = true;
    } else if (arg == "--seed") {
      std::string text;
      if (!value(text)) return false;
      std::uint64_t seed = 0;
      if (!whole_number(std::string_view(text), seed)) {
        error = "--seed needs a whole number, not \"" + text + "\"";
        return false;
      }
      options.seed = seed;
      seed_given = true;
    } else if (arg == "--import") {
      import = true;
      if (!value(options.import_dir)) return false;
    } else if (arg == "--replications") {
      std::string text;
      if (!value(text)) return false;
      if (!whole_number(std::string_view(text), options.replications) || options.replications < 1) {
        error = "--replications needs a number of runs of 1 or more, not \"" + text + "\"";
        return false;
      }
      replications = true;
    } else if (arg == "--slurm") {
      options.slurm = true;
    } else if (arg == "--slurm-args") {
      slurm_options = true;
      if (!value(options.slurm_args)) return false;
    } else if (arg == "--dry-run") {
      slurm_options = true;
      options.dry_run = true;
    } else if (arg == "--collect") {
      collect = true;
      if (!value(options.collect_path)) return false;
    } else if (arg == "--machine-counts") {
      std::string text;
      if (!value(text)) return false;
      if (!machine_counts(text, options.machine_counts)) {
        error = "--machine-counts needs machine counts separated by commas, not \"" + text + "\"";
        return false;
      }
    } else if (arg == "--horizon") {
      std::string text;
      if (!value(text)) return false;
      int minutes = 0;
      if (!whole_number(std::string_view(text), minutes) || minutes < 1) {
        error = "--horizon needs a number of minutes of 1 or more, not \"" + text + "\"";
        return false;
      }
      options.horizon = minutes;
    } else if (int *percent = threshold(options.optimisation, arg)) {
      std::string text;
      if (!value(text)) return false;
      if (!whole_number(std::string_view(text), *percent) || *percent < 0 || *percent > 100) {
        error = std::string(arg) + " needs a percentage from 0 to 100, not \"" + text + "\"";
        return false;
      }
      optimise_options = true;
    } else if (const auto *option = std::find_if(
                   std::begin(int_options), std::end(int_options),
                   [&](const OptimiseIntOption &candidate) { return candidate.name == arg; });
               option != std::end(int_options)) {
      std::string text;
      if (!value(text)) return false;
      int &setting = options.optimisation.*(option->setting);
      if (!whole_number(std::string_view(text), setting) || setting < option->least) {
        error = std::string(arg) + " needs a whole number of " + std::to_string(option->least) +
                " or more, not \"" + text + "\"";
        return false;
      }
      optimise_options = true;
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
  if (collect) {
    if (argc != 3) {
      error = "--collect takes the study's folder (or plan file) and nothing else";
      return false;
    }
    options.mode = Mode::kCollect;
    return true;
  }
  if (replications && (demo || import || options.print_lots)) {
    error = "--replications does not apply to --demo, --import or --lots";
    return false;
  }
  if ((options.slurm || slurm_options) && (!replications || optimise)) {
    error = "--slurm, --slurm-args and --dry-run apply only to --replications (without --optimise)";
    return false;
  }
  if (slurm_options && !options.slurm) {
    error = "--slurm-args and --dry-run apply only to --slurm";
    return false;
  }
  if (!options.machine_counts.empty() && (batch || demo || optimise || import || replications)) {
    error = "--machine-counts applies only to a single run";
    return false;
  }
  if (version) {
    options.mode = Mode::kVersion;
    return true;
  }
  if ((batch ? 1 : 0) + (demo ? 1 : 0) + (optimise ? 1 : 0) + (import ? 1 : 0) > 1) {
    error = "--batch, --demo, --optimise and --import cannot be combined";
    return false;
  }
  if (import) {
    if (options.out_dir.empty() || !options.in_dir.empty() || options.print_lots ||
        optimise_options || jobs_given || !options.log_dir.empty() ||
        !options.engine_options.empty()) {
      error = "--import takes the tables' folder, --out-dir and optionally --horizon and --seed";
      return false;
    }
    options.mode = Mode::kImport;
    return true;
  }
  if (options.horizon) {
    error = "--horizon applies only to --import";
    return false;
  }
  if (seed_given && !optimise && !replications) {
    error = "--seed applies only to --optimise, --replications and --import";
    return false;
  }
  if (optimise_options && !optimise) {
    error =
        "--iterations, --revenue, --depreciation, --temperature, --constant-temperature, "
        "--sa-only, --min, --mid and --max apply only to --optimise";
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
  if ((jobs_given && !replications) || !options.log_dir.empty()) {
    error = "-j and --log-dir apply only to --batch (-j also to --replications)";
    return false;
  }
  if (optimise) {
    if (options.print_lots) {
      error = "--lots does not apply to --optimise";
      return false;
    }
    options.mode = Mode::kOptimise;
    return true;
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
  tavrin --optimise [optimisation options] [--in-dir DIR] [--out-dir DIR] [--]
         [engine options]
      Tool count optimisation: repeated whole runs (the engine is loaded afresh
      for each) whose machine counts follow usage rules and simulated
      annealing, within the bounds of the optimisation file beside the tool set
      file (mach_dat.mset -> mach_dat.opti). Writes OUT_opt.data and
      OUT_opt.log into the output directory (OUT: the -out value, "tavrin").
      Ctrl-C stops after the current run.
  tavrin --import TABLES --out-dir MODEL [--horizon MINUTES] [--seed N]
      Turn a fab's tables (tool families, routes, parts, release streams,
      initial WIP, downtimes, setups, transport: tab-separated, columns by
      name) into a model folder: mach_dat.mset, the run sheets, lots.strt
      covering the horizon (default 1051200 minutes, two years), the initial
      WIP as wip.lstat, and import.txt, the report of every approximation.
  tavrin --replications N [--seed S] [-j J] [--in-dir DIR] [--out-dir D] [--]
         [engine options]
      A study: N whole runs of the model, run k with -set_rand S+k (S: 1), J
      at a time (default: one per processor core), each writing into
      D/rep001, D/rep002, ...; then D/OUT_summary.tsv with n, mean, sd, the
      95 % interval of the mean, min and max of every measure.
  tavrin --batch FILE --replications N [--seed S] [-j J] [--log-dir DIR]
      A sweep: every job line N times with the same seeds; each job writes
      into the rep folders of its own output directory, and the log folder
      gets BATCH_summary.tsv: a block per job and the differences of each job
      from the first, paired by seed.
  tavrin ... --replications N --slurm [--slurm-args "ARGS"] [--dry-run]
      The same study on a Slurm cluster: a job array of the runs and a job
      after it that collects the summary (--dry-run: show the script only).
  tavrin --collect DIR
      The summary of the study in DIR (or of one plan file) from the runs
      that finished; the runs that did not are named and left out.
  tavrin --help | --version

Runner options:
  --in-dir DIR    input directory handed to the engine (the engine option
                  -in_dir, the variable TAVRIN_IN_DIR and a built-in default
                  apply otherwise)
  --out-dir DIR   output directory handed to the engine (likewise -out_dir,
                  TAVRIN_OUT_DIR)
  --lots          print each delivered lot on standard output
  -j, --jobs N    batch jobs or study runs at the same time
  --machine-counts N0,N1,...
                  machine counts of tool sets 0, 1, ... for this run
  --log-dir DIR   where batch job logs go (default: FILE_logs)
  --              everything after it is an engine option

Optimisation options (defaults in brackets):
  --iterations N           runs, the first included [500]
  --revenue N              revenue per delivered wafer [1000]
  --depreciation N         depreciation period of a machine in minutes [2628000]
  --temperature N          annealing constant G [1000000]; run r+1 is judged at
                           G / ln(r + 1.718281828)
  --constant-temperature   keep the temperature at G
  --sa-only                no usage rules: every run repeats the current counts
  --min N, --mid N         remove a machine whose last machine was used less
                           than N % [25] (or [40] while more than two remain)
  --max N                  add a machine where the mean usage is above N % [65]
  --seed N                 seed of the acceptance draws [from the clock]
  --replications N         judge each candidate by the mean of N runs with
                           -set_rand S+1 ... S+N (S: --seed, else 1), -j J
                           of them at a time

Common engine options:
  -t minutes           total simulation time        -set_rand seed   random seed
  -in_strt file        lot start file               -in_mset file    tool set file
  -in_dir dir          input directory              -out_dir dir     output directory
  -out name            base name of output files    -use minute      start of statistics
  -op / -in_op file    operator demand (.opo)       -cost            cost events
  -trace [toolset]     time series files            -no_out          fewer log lines
  -all_cr -all_sptf -all_odd -all_edd -all_wspt     one dispatch rule for all tool sets

A run stops within a simulated day on SIGINT (Ctrl-C) or SIGTERM and writes
its output files for the minutes simulated; a second signal ends it at once.
A batch passes the signal on to its running jobs and starts no further job.
Jobs of a batch that write the same output files run one after another.

Exit status: 0 success (also an optimisation stopped with Ctrl-C, and a run
whose standard output was closed by its reader), 1 failed initialisation,
simulation or output (an output file or standard output could not be
written), or a missing optimisation file, 2 wrong use of the runner (or a
batch file without jobs), 130 / 143 a run or batch stopped by SIGINT /
SIGTERM. A batch run exits with 1 when any job failed, a study when any run failed
(the summary leaves such runs out). The engine's own log
is console.log in the working directory.
)";
}

}  // namespace tavrin::cli
