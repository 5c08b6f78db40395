// Studies from the runner's options (see study_session.h).
#include "study_session.h"

#include <cstdio>
#include <filesystem>

#include "batch_file.h"
#include "engine_options.h"
#include "experiments/slurm_submission.h"
#include "experiments/study_launch.h"
#include "output_location.h"
#include "run_session.h"

namespace tavrin::cli {

namespace {

namespace fs = std::filesystem;
using experiments::DesignPoint;
using experiments::StudyPlan;

// Resolves symbolic links in whatever part of the path exists, so an output directory that has yet
// to be created works too. No error leaves this function: if resolving fails, the result is the
// absolute path tidied as text, and if even that cannot be formed, the given path, which may then
// still be relative.
fs::path absolute_path(const std::string &path) {
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  if (error) return fs::path(path).lexically_normal();
  const fs::path resolved = fs::weakly_canonical(absolute, error);
  return error ? absolute.lexically_normal() : resolved;
}

}  // namespace

DesignPoint design_point(int number, const std::vector<std::string> &engine_options,
                         const std::string &host_in_dir, const std::string &host_out_dir) {
  DesignPoint point;
  point.number = number;
  point.engine_options = engine_options;
  point.in_dir = absolute_path(host::engine_directory(engine_options, "-in_dir", host_in_dir,
                                                      "TAVRIN_IN_DIR", "in"))
                     .string();
  const fs::path out_dir = absolute_path(
      host::engine_directory(engine_options, "-out_dir", host_out_dir, "TAVRIN_OUT_DIR", "out"));
  point.out_dir = out_dir.string();
  point.out_base =
      host::output_stem(engine_options, host_out_dir).lexically_relative(out_dir).string();
  return point;
}

namespace {

// Builds one design point per job line. Returns nothing, after a message on standard error, when
// the file cannot be read or holds no job.
std::optional<StudyPlan> sweep_plan(const StudyRequest &request) {
  std::string problem;
  const auto jobs = batch::read_batch_file(request.batch_file, &problem);
  if (!jobs || jobs->empty()) {
    // A message from the reader is more precise, so the general wording only fills in when it left
    // none.
    if (problem.empty())
      problem = jobs ? "batch file " + request.batch_file + " has no job line"
                     : "cannot read batch file " + request.batch_file;
    std::fprintf(stderr, "tavrin: %s\n", problem.c_str());
    return std::nullopt;
  }
  StudyPlan plan;
  plan.sweep = true;
  plan.name = fs::path(request.batch_file).stem().string();
  // The folder keeps the extension that the plan's name drops: without a log directory,
  // "sets/sweep.txt" gives the name "sweep" and the folder "sweep.txt_logs" in the working
  // directory, not in "sets".
  plan.folder = absolute_path(request.log_dir.empty()
                                  ? fs::path(request.batch_file).filename().string() + "_logs"
                                  : request.log_dir);
  // Options and directories come from the job line alone; those in the request itself are not used
  // for a sweep.
  for (const auto &job : *jobs)
    plan.points.push_back(
        design_point(job.number, host::command_words(job.command_line), job.in_dir, job.out_dir));
  return plan;
}

StudyPlan single_plan(const StudyRequest &request) {
  StudyPlan plan;
  DesignPoint point = design_point(1, request.engine_options, request.in_dir, request.out_dir);
  // Name and folder must be read here, before the point is moved into the plan.
  plan.name = fs::path(point.out_base).filename().string();
  plan.folder = point.out_dir;
  plan.points.push_back(std::move(point));
  return plan;
}

}  // namespace

int run_study(const StudyRequest &request, const std::string &program) {
  std::optional<StudyPlan> plan =
      request.batch_file.empty() ? single_plan(request) : sweep_plan(request);
  if (!plan) return kExitUsage;
  // Only a warning: the study goes on, and the option stays in the point's list.
  for (const auto &point : plan->points)
    if (host::engine_option_value(point.engine_options, "-set_rand"))
      std::fprintf(stderr, "tavrin: the seeds of the replications replace -set_rand%s\n",
                   plan->sweep ? (" of job " + std::to_string(point.number)).c_str() : "");
  plan->replications = request.replications;
  plan->seed = request.seed.value_or(1);
  // Both ways of running need a prepared plan, so this comes after replications and seed are set
  // and before the branch to Slurm.
  if (!experiments::prepare_study(*plan, stderr)) return kExitUsage;
  if (request.slurm) {
    experiments::SlurmRequest slurm;
    slurm.program = program;
    slurm.sbatch_args = host::command_words(request.slurm_args);
    slurm.dry_run = request.dry_run;
    return experiments::submit_study(*plan, slurm, stdout, stderr);
  }
  // Goes to standard error, which keeps this notice out of the study's standard output.
  std::fprintf(stderr, "Study %s: %zu runs, %d at a time; logs in %s\n", plan->name.c_str(),
               plan->runs().size(), request.parallel, plan->folder.c_str());
  return experiments::run_study_locally(*plan, program, request.parallel, stdout, stderr);
}

}  // namespace tavrin::cli
