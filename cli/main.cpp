// tavrin: the command-line runner of the Tavrin engine. Headless runs, batch
// files run as separate processes, and the bundled demo fab.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "batch_runner.h"
#include "engine_library.h"
#include "experiments/collect.h"
#include "import/fab_import.h"
#include "optimise_session.h"
#include "run_session.h"
#include "runner_options.h"
#include "standard_output.h"
#include "study_session.h"

namespace {

namespace fs = std::filesystem;
using namespace tavrin::cli;
using tavrin::host::program_directory;
using tavrin::host::program_path;

// One year of the demo fab, fixed seed so that two demo runs give the same files;
// statistics start after a month of warm-up.
constexpr const char *kDemoOptions =
    "-in_strt lot_sequence.strt -t 525600 -use 43200 -set_rand 4711 -op -cost -trace 2 "
    "-batch_wait 240 -lot_y 99 -waf_y 99 -out demo";

// The demo folder: beside the program (an installed or copied build), or in the
// source tree the program was built from.
std::optional<fs::path> find_demo_folder() {
  const fs::path program_dir = program_directory();
  const fs::path candidates[] = {
      program_dir / "examples" / "demo",
      program_dir / ".." / "share" / "tavrin" / "examples" / "demo",
      fs::path(TAVRIN_SOURCE_DIR) / "examples" / "demo",
  };
  // The order of the candidates decides: a demo folder beside the program wins over one in the
  // share folder, and the source tree comes last. A folder counts only when it holds
  // mach_dat.mset, so an empty or partial examples/demo is passed over.
  for (const auto &candidate : candidates) {
    // With an error code, exists() answers false for a path that cannot be looked at instead of
    // throwing, and the search moves on to the next candidate.
    std::error_code error;
    // Besides resolving the "..", this makes the path absolute, which run_demo relies on: it
    // changes the working directory before the engine reads from this folder.
    if (fs::exists(candidate / "mach_dat.mset", error)) return fs::weakly_canonical(candidate);
  }
  return std::nullopt;
}

// Only the engine options and print_lots are taken from the command line. The input folder is the
// demo fab that was found, and the results go to "out" below the working directory of the caller.
int run_demo(RunnerOptions &options) {
  const auto demo = find_demo_folder();
  if (!demo) {
    std::fprintf(stderr, "tavrin: the demo fab (examples/demo) was not found beside %s or in %s\n",
                 program_directory().c_str(), TAVRIN_SOURCE_DIR);
    return kExitFailed;
  }
  RunRequest request;
  std::istringstream demo_options(kDemoOptions);
  // The text is cut at white space and knows no quotes, so no value in kDemoOptions may contain a
  // space. "-t 525600" becomes the two tokens "-t" and "525600".
  for (std::string token; demo_options >> token;) request.engine_options.push_back(token);
  // Options given after --demo come later and so override the demo's own.
  request.engine_options.insert(request.engine_options.end(), options.engine_options.begin(),
                                options.engine_options.end());
  request.in_dir = demo->string();
  // The engine writes console.log into the working directory: keep it with the results.
  const fs::path out = fs::current_path() / "out";
  std::error_code error;
  fs::create_directories(out, error);
  // This call sets the error anew, so the check below covers both steps: if the folder could not
  // be created, entering it fails as well. A folder left by an earlier demo run is no error and is
  // used again.
  fs::current_path(out, error);
  if (error) {
    std::fprintf(stderr, "tavrin: cannot use %s: %s\n", out.c_str(), error.message().c_str());
    return kExitFailed;
  }
  // The path was built from the old working directory and is absolute. A plain "out" would by now
  // mean out/out.
  request.out_dir = out.string();
  request.print_lots = options.print_lots;
  std::fprintf(stderr, "Running the demo fab from %s\n", request.in_dir.c_str());
  const int status = run_simulation(request, program_directory());
  if (status == kExitOk) {
    std::printf(
        "Results are in %s:\n"
        "  demo.out   finished lots and their cycle times    demo.exo   cycle times by process\n"
        "  demo.prod  cycle times by product                 demo.use   tool set usage\n"
        "  demo.opo   operator demand                        demo.scp   scrapped lots\n"
        "  demo.wip, demo.buf, demo.tra, demo.occ            time series of the traced tool set\n"
        "The engine's log is console.log there too.\n",
        request.out_dir.c_str());
  }
  return status;
}

// A job count of zero or less means one job per hardware thread. hardware_concurrency() may return
// 0 when the number is unknown, and the lower bound turns that into one job: 0 jobs asked for on 8
// threads gives 8, on an unknown number 1.
int parallel_runs(const RunnerOptions &options) {
  return options.parallel_jobs > 0
             ? options.parallel_jobs
             : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

int run_study(const RunnerOptions &options) {
  StudyRequest study;
  study.engine_options = options.engine_options;
  study.in_dir = options.in_dir;
  study.out_dir = options.out_dir;
  // Outside batch mode the field keeps its default, so a replicated single run does not pick up a
  // batch file.
  if (options.mode == Mode::kBatch) study.batch_file = options.batch_file;
  study.log_dir = options.log_dir;
  study.replications = options.replications;
  study.seed = options.seed;
  study.parallel = parallel_runs(options);
  study.slurm = options.slurm;
  study.slurm_args = options.slurm_args;
  study.dry_run = options.dry_run;
  // The qualified name is needed: inside this unnamed namespace the function above hides the
  // library's run_study.
  return tavrin::cli::run_study(study, program_path());
}

}  // namespace

// Each mode except a plain run returns from inside the switch, with the status of its runner as
// the exit code. Only kRun without replications leaves the switch and reaches the single
// simulation at the end.
int main(int argc, char *argv[]) {
  // A reader that closes standard output early must not end a run half-written.
  ignore_broken_pipes();
  RunnerOptions options;
  std::string error;
  if (!parse_runner_options(argc, argv, options, error)) {
    std::fprintf(stderr, "tavrin: %s\nTry 'tavrin --help'.\n", error.c_str());
    return kExitUsage;
  }
  switch (options.mode) {
    case Mode::kHelp:
      std::fputs(usage_text().c_str(), stdout);
      return kExitOk;
    case Mode::kVersion:
      std::printf("tavrin %s (command-line runner of the Tavrin engine)\n", TAVRIN_VERSION);
      return kExitOk;
    case Mode::kDemo:
      return run_demo(options);
    case Mode::kCollect:
      return tavrin::experiments::collect_path(options.collect_path, stdout, stderr);
    case Mode::kBatch: {
      if (options.replications > 0) return run_study(options);
      BatchOptions batch;
      batch.batch_file = options.batch_file;
      batch.parallel_jobs = parallel_runs(options);
      batch.log_dir = options.log_dir;
      return run_batch(batch, program_path());
    }
    case Mode::kOptimise: {
      OptimiseRequest request;
      request.engine_options = options.engine_options;
      request.in_dir = options.in_dir;
      request.out_dir = options.out_dir;
      request.settings = options.optimisation;
      request.seed = options.seed;
      // Replications do not lead to run_study here, because run_optimisation chooses its engine by
      // this number: above 0 each candidate is judged by replicated runs.
      request.replications = options.replications;
      request.parallel = parallel_runs(options);
      return run_optimisation(request, program_directory());
    }
    case Mode::kImport:
      return tavrin::fab_import::run_import(options.import_dir, options.out_dir, options.horizon,
                                            options.seed);
    case Mode::kRun:
      // With replications even a single run is a study. Without them it goes on below to
      // run_simulation.
      if (options.replications > 0) return run_study(options);
      break;
  }
  RunRequest request;
  request.engine_options = options.engine_options;
  request.in_dir = options.in_dir;
  request.out_dir = options.out_dir;
  request.print_lots = options.print_lots;
  request.lots_file = options.lots_file;
  request.machine_counts = options.machine_counts;
  return run_simulation(request, program_directory());
}
