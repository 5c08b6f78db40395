// The Slurm job script and its submission (see slurm_submission.h).
#include "experiments/slurm_submission.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "experiments/collect.h"
#include "experiments/study_launch.h"

// Turns a study plan into one bash script and hands that script to sbatch twice. submit_study
// writes the script, submits the array and puts the job id it gets back into the dependency of the
// collecting job, so the two submissions cannot change places. The script tells its two roles
// apart by whether SLURM_ARRAY_TASK_ID is set. captured_run passes words to the program without a
// shell, so quoting matters only for text inside the script or printed for the user.
extern char **environ;

namespace tavrin::experiments {

namespace {

namespace fs = std::filesystem;

// A word for the shell, taken literally whatever it holds.
std::string quoted(const std::string &word) {
  std::string text = "'";
  // Nothing is expanded between single quotes, so only the quote itself needs care: it ends the
  // quoting, adds an escaped quote and starts again. The word it's becomes 'it'\''s', and an empty
  // word becomes '' and so still counts as a word.
  for (const char c : word) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return text + "'";
}

std::string quoted_words(const std::vector<std::string> &words) {
  std::string text;
  for (const auto &word : words) text += (text.empty() ? "" : " ") + quoted(word);
  return text;
}

// Runs a command found in PATH, its standard output captured and its standard
// error passed through. Returns the shell's status, or -1 with `error` set when
// it could not be started.
int captured_run(const std::vector<std::string> &command, std::string &output, std::string &error) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) {
    error = std::strerror(errno);
    return -1;
  }
  // argv needs writable char pointers, hence the copy. The pointers lead into `words`, which must
  // stay unchanged until the spawn, and the list must end with a null pointer.
  std::vector<std::string> words = command;
  std::vector<char *> argv;
  for (auto &word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // These actions take effect in the child only: its standard output becomes the write end of the
  // pipe, and it drops the read end, which belongs to the parent.
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
  pid_t pid = -1;
  const int failure =
      posix_spawnp(&pid, words.front().c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_ends[1]);
  // posix_spawnp reports a failure through its return value, so the message is made from that and
  // not from errno.
  if (failure != 0) {
    ::close(pipe_ends[0]);
    error = words.front() + ": " + std::strerror(failure);
    return -1;
  }
  char buffer[4096];
  // A read of 0 means that no write end is open any more. The parent has to close its own copy
  // first, or this loop would never end. Reading comes before waiting because a child that fills
  // the pipe blocks until someone reads.
  for (ssize_t got; (got = ::read(pipe_ends[0], buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    output.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipe_ends[0]);
  int status = 0;
  // Collects the child so that no zombie stays behind; a wait interrupted by a signal is repeated.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by signal 9 gives 137. Neither branch is negative, which keeps -1 free for a
  // command that did not start.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The job id of sbatch --parsable: "1234" or "1234;cluster".
std::string job_id(const std::string &output) {
  // Stops at the first character that is no digit, be it the semicolon or the line end. Output
  // that does not begin with a digit gives an empty id, which submitted() takes as a failure.
  std::size_t end = 0;
  while (end < output.size() && output[end] >= '0' && output[end] <= '9') ++end;
  return output.substr(0, end);
}

// One submission; the job id, or empty after telling `err` why not.
std::string submitted(const std::vector<std::string> &command, std::FILE *err) {
  std::string output, error;
  const int status = captured_run(command, output, error);
  const std::string id = job_id(output);
  // Both conditions count: without an id the collecting job would have nothing to depend on, even
  // if the command reported success.
  if (status == 0 && !id.empty()) return id;
  if (status < 0)
    std::fprintf(err, "tavrin: cannot run %s\n", error.c_str());
  else
    std::fprintf(err, "tavrin: %s did not submit the job (status %d)%s%s\n",
                 command.front().c_str(), status, output.empty() ? "" : ": ", output.c_str());
  return {};
}

}  // namespace

fs::path slurm_script_file(const StudyPlan &plan) {
  return plan.folder / (plan.name + "_slurm.sh");
}

fs::path slurm_output_folder(const StudyPlan &plan) {
  return plan.folder / (plan.name + "_slurm");
}

std::string slurm_script(const StudyPlan &plan, const std::string &program) {
  const auto runs = plan.runs();
  std::ostringstream script;
  // The text for a plan with 3 replications sends task 4 to design point 4 / 3 = 1, replication 4
  // % 3 + 1 = 2, which is the order of plan.runs(). The test for the task id uses the :- form
  // because under set -u a plain reference would abort the collecting job, where the variable is
  // unset.
  script << "#!/bin/bash\n"
         << "# Tavrin study " << plan.name << ": " << plan.points.size() << " design point"
         << (plan.points.size() == 1 ? "" : "s") << " x " << plan.replications << " replications.\n"
         << "# Submitted as a job array of " << runs.size() << " tasks (task i: design point i / "
         << plan.replications << ", replication i % " << plan.replications << " + 1),\n"
         << "# then once more without an array: that job collects the summary.\n"
         << "#SBATCH --job-name=tavrin-" << plan.name << "\n"
         << "#SBATCH --ntasks=1\n"
         << "#SBATCH --cpus-per-task=1\n"
         << "set -u\n"
         << "if [ -z \"${SLURM_ARRAY_TASK_ID:-}\" ]; then\n"
         << "  exec " << quoted(program) << " --collect " << quoted(plan.plan_file().string())
         << "\n"
         << "fi\n"
         << "case \"$SLURM_ARRAY_TASK_ID\" in\n";
  // Each branch only sets variables and replaces the positional parameters with the run's command.
  // The shared tail then runs "$@", which keeps every word whole, spaces included.
  for (const auto &run : runs) {
    script << "  " << run.index << ")\n"
           << "    dir=" << quoted(run.dir.string()) << "\n"
           << "    log=" << quoted(run.log.string()) << "\n"
           << "    header=" << quoted(run_log_header(plan, run, program)) << "\n"
           << "    set -- " << quoted_words(plan.command(run, program)) << " ;;\n";
  }
  // The header starts the log afresh and all later output is appended. The status is saved at once
  // because the next printf would overwrite $?; it is logged and then becomes the task's own exit
  // status.
  script << "  *) echo \"no run for array task $SLURM_ARRAY_TASK_ID\" >&2; exit 2 ;;\n"
         << "esac\n"
         << "mkdir -p \"$dir\" && cd \"$dir\" || exit 1\n"
         << "printf '%s\\n' \"$header\" > \"$log\"\n"
         << "\"$@\" >> \"$log\" 2>&1\n"
         << "status=$?\n"
         << "printf " << quoted(std::string(kExitStatusPrefix) + "%s\\n")
         << " \"$status\" >> \"$log\"\n"
         << "exit \"$status\"\n";
  return script.str();
}

std::vector<std::string> array_submission(const StudyPlan &plan, const SlurmRequest &request) {
  std::vector<std::string> command{request.sbatch, "--parsable"};
  // Slurm's range includes both ends, so 6 runs give 0-5, the same numbers as the script's
  // branches. The plan must have at least one run, as the subtraction is unsigned.
  command.push_back("--array=0-" + std::to_string(plan.runs().size() - 1));
  command.push_back("--output=" + (slurm_output_folder(plan) / "task_%a.out").string());
  // The extra arguments must precede the script's name; sbatch would pass anything after it to the
  // script.
  command.insert(command.end(), request.sbatch_args.begin(), request.sbatch_args.end());
  command.push_back(slurm_script_file(plan).string());
  return command;
}

std::vector<std::string> collect_submission(const StudyPlan &plan, const SlurmRequest &request,
                                            const std::string &array_job) {
  std::vector<std::string> command{request.sbatch, "--parsable"};
  // The bare array id stands for all its tasks. With afterok instead, one failed task would keep
  // the summary from being collected.
  command.push_back("--dependency=afterany:" + array_job);
  command.push_back("--output=" + (slurm_output_folder(plan) / "collect.out").string());
  command.insert(command.end(), request.sbatch_args.begin(), request.sbatch_args.end());
  command.push_back(slurm_script_file(plan).string());
  return command;
}

int submit_study(const StudyPlan &plan, const SlurmRequest &request, std::FILE *out,
                 std::FILE *err) {
  const fs::path script_file = slurm_script_file(plan);
  const std::string script = slurm_script(plan, request.program);
  std::error_code error;
  // The folder must exist before the jobs start, since Slurm does not create the directory of an
  // --output file. A failure here is reported together with that of the script file below.
  fs::create_directories(slurm_output_folder(plan), error);
  {
    std::ofstream file(script_file, std::ios::trunc);
    file << script;
    // Closing flushes the stream, so a late write error such as a full disk shows in the test that
    // follows.
    file.close();
    if (error || !file) {
      std::fprintf(err, "tavrin: cannot write %s\n", script_file.c_str());
      return 1;
    }
  }
  fs::permissions(script_file, fs::perms::owner_exec | fs::perms::group_exec, fs::perm_options::add,
                  error);
  // A dry run has already written the script to disk at this point. No array id exists yet, so a
  // placeholder fills its position in the second command.
  if (request.dry_run) {
    std::fprintf(out, "%s\n# Submitted with:\n#   %s\n#   %s\n", script.c_str(),
                 quoted_words(array_submission(plan, request)).c_str(),
                 quoted_words(collect_submission(plan, request, "<array job id>")).c_str());
    std::fflush(out);
    return 0;
  }
  const std::string array_job = submitted(array_submission(plan, request), err);
  if (array_job.empty()) return 1;
  const std::string collect_job = submitted(collect_submission(plan, request, array_job), err);
  // The array is already queued and is not cancelled, so the message says how to collect by hand,
  // although the status is 1.
  if (collect_job.empty()) {
    std::fprintf(err,
                 "tavrin: job array %s runs, but nothing will collect it: run tavrin --collect %s "
                 "when it has finished\n",
                 array_job.c_str(), plan.folder.c_str());
    return 1;
  }
  std::fprintf(out,
               "Submitted job array %s (%zu runs) and job %s, which collects the summary into %s "
               "when the array has ended.\nJob script: %s\n",
               array_job.c_str(), plan.runs().size(), collect_job.c_str(),
               plan.summary_file().c_str(), script_file.c_str());
  std::fflush(out);
  return 0;
}

}  // namespace tavrin::experiments
