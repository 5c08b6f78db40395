// Studies through the runner: its options, replications of the demo fab, a sweep
// in which one design point fails, the Slurm job script run task by task, the
// same sweep locally and through a real one-node Slurm, and the tool count
// optimisation judging candidates by the mean of several runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "cli/runner_process.h"
#include "experiments/run_measures.h"
#include "experiments/summary_file.h"
#include "runner_options.h"
#include "studies/annealing.h"

namespace {

using namespace tavrin_test;
using tavrin::experiments::read_summary;

const fs::path kDemo = fs::path(TAVRIN_TEST_DATA_DIR).parent_path() / "examples" / "demo";
// A short stretch of the demo fab: its lots take about four days.
const std::vector<std::string> kShortDemo{"-in_strt", "lot_sequence.strt", "-t", "20000", "-use",
                                          "2000"};

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string> &more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

ProcessResult shell(const std::string &script) {
  return run_process("/bin/sh", {"-c", script});
}

// Three design points of the demo fab: first in first out, critical ratio, earliest due date.
void write_sweep(const fs::path &file, const fs::path &out_dir,
                 const std::string &third = "-all_edd -out edd") {
  write_file(file, "rem three rules\nset TAVRIN_IN_DIR=" + kDemo.string() +
                       "\nset TAVRIN_OUT_DIR=" + out_dir.string() +
                       "\nTavrin -t 20000 -use 2000 -out fifo\n"
                       "Tavrin -t 20000 -use 2000 -all_cr -out cr\n"
                       "Tavrin -t 20000 -use 2000 " +
                       third + "\n");
}

class StudyRunner : public ScratchDirTest {};

TEST(StudyOptions, ModesAndWrongUse) {
  using namespace tavrin::cli;
  const auto parse = [](std::vector<const char *> args, RunnerOptions &options) {
    args.insert(args.begin(), "tavrin");
    std::string error;
    return parse_runner_options(static_cast<int>(args.size()), args.data(), options, error);
  };
  RunnerOptions study;
  ASSERT_TRUE(parse({"--replications", "5", "--seed", "9", "-j", "3", "-t", "100"}, study));
  EXPECT_EQ(study.mode, Mode::kRun);
  EXPECT_EQ(study.replications, 5);
  EXPECT_EQ(study.seed, 9u);
  EXPECT_EQ(study.parallel_jobs, 3);
  RunnerOptions cluster;
  ASSERT_TRUE(parse({"--batch", "a.bat", "--replications", "2", "--slurm", "--slurm-args",
                     "--partition=long", "--dry-run"},
                    cluster));
  EXPECT_EQ(cluster.mode, Mode::kBatch);
  EXPECT_TRUE(cluster.slurm && cluster.dry_run);
  EXPECT_EQ(cluster.slurm_args, "--partition=long");
  RunnerOptions collect;
  ASSERT_TRUE(parse({"--collect", "results"}, collect));
  EXPECT_EQ(collect.mode, Mode::kCollect);
  RunnerOptions counts;
  ASSERT_TRUE(parse({"--machine-counts", "3,0,12", "-t", "100"}, counts));
  EXPECT_EQ(counts.machine_counts, (std::vector<int>{3, 0, 12}));

  const std::vector<std::vector<const char *>> wrong = {
      {"--replications", "0"},
      {"--replications", "2", "--demo"},
      {"--replications", "2", "--lots"},
      {"--replications", "2", "--load-lots", "wip.lstat"},
      {"--slurm", "-t", "100"},
      {"--replications", "2", "--dry-run"},
      {"--optimise", "--replications", "2", "--slurm"},
      {"--collect", "x", "-t", "100"},
      {"--machine-counts", "3,x"},
      {"--machine-counts", "3", "--replications", "2"},
      {"--seed", "2", "-t", "100"},
  };
  for (const auto &args : wrong) {
    RunnerOptions options;
    EXPECT_FALSE(parse(args, options)) << args.front() << " " << args.back();
  }
}

TEST_F(StudyRunner, ReplicationsOfTheDemoFab) {
  const auto result =
      run_process(runner_path(), with({"--replications", "3", "--seed", "10", "-j", "2", "--in-dir",
                                       kDemo.string(), "--out-dir", "D", "-out", "demo"},
                                      kShortDemo));
  ASSERT_EQ(result.exit_status, 0) << result.err;
  const auto summary = read_summary("D/demo_summary.tsv");
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->value("lots_out", "n"), 3.0);
  EXPECT_EQ(summary->value("toolset_12.usage_percent", "n"), 3.0);
  double lots = 0.0;
  for (int k = 1; k <= 3; ++k) {
    const std::string rep = "rep00" + std::to_string(k);
    const std::string log = read_file("D/" + rep + ".log");
    // Replication k runs with -set_rand seed + k in its own folder, where its console.log stays.
    EXPECT_NE(log.find("-set_rand " + std::to_string(10 + k) + "\n"), std::string::npos) << log;
    EXPECT_TRUE(fs::exists("D/" + rep + "/console.log"));
    // The lots out read from the files are those the engine counted.
    int reported = -1;
    const auto at = log.find("Finished: minute 20000, ");
    ASSERT_NE(at, std::string::npos) << log;
    std::sscanf(log.c_str() + at, "Finished: minute 20000, %d lots out", &reported);
    const auto measures = tavrin::experiments::read_run_measures(
        {scratch() / "D" / rep / "demo", scratch() / "D" / (rep + ".log"), 2000, 20000});
    EXPECT_EQ(
        measures.at({tavrin::experiments::Scope::kFab, 0, tavrin::experiments::Kind::kLotsOut}),
        reported);
    lots += reported;
  }
  EXPECT_DOUBLE_EQ(*summary->value("lots_out", "mean"), lots / 3);
  EXPECT_NE(result.out.find("Summary of 3 of 3 runs"), std::string::npos) << result.out;
}

TEST_F(StudyRunner, AFailingDesignPointDoesNotStopTheOthers) {
  // Job 3 names a tool set file that does not exist: each of its runs fails.
  write_sweep("sweep.bat", scratch() / "results", "-in_mset missing.mset -out broken");
  const auto result =
      run_process(runner_path(), {"--batch", "sweep.bat", "--replications", "2", "-j", "2"});
  EXPECT_EQ(result.exit_status, 1) << result.err;
  for (const char *run : {"run 5 (job 3, replication 1)", "run 6 (job 3, replication 2)"})
    EXPECT_NE(result.err.find(std::string(run) + " failed with exit status 1"), std::string::npos)
        << result.err;
  const auto summary = read_summary("sweep.bat_logs/sweep_summary.tsv");
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->value("lots_out", "job1.n"), 2.0);
  EXPECT_EQ(summary->value("lots_out", "job2.n"), 2.0);
  EXPECT_EQ(summary->value("lots_out", "job3.n"), 0.0);
  EXPECT_EQ(summary->value("lots_out", "job2-job1.n"), 2.0);
  EXPECT_EQ(summary->value("lots_out", "job3-job1.n"), 0.0);
}

TEST_F(StudyRunner, JobScriptRunsTasksAndCollects) {
  write_sweep("sweep.bat", scratch() / "results");
  const auto dry = run_process(
      runner_path(), {"--batch", "sweep.bat", "--replications", "2", "--slurm", "--slurm-args",
                      "--partition=main", "--dry-run", "--log-dir", "study"});
  ASSERT_EQ(dry.exit_status, 0) << dry.err;
  // The script and both submissions are shown; nothing ran.
  EXPECT_NE(dry.out.find("#SBATCH --job-name=tavrin-sweep"), std::string::npos) << dry.out;
  EXPECT_NE(dry.out.find("'--array=0-5'"), std::string::npos) << dry.out;
  EXPECT_NE(dry.out.find("'--dependency=afterany:<array job id>'"), std::string::npos);
  EXPECT_NE(dry.out.find("'--partition=main'"), std::string::npos);
  EXPECT_EQ(dry.out.find("bin/tavrin'"), dry.out.find("bin/tavrin' --collect"));
  EXPECT_FALSE(fs::exists("study/job1_rep001.log"));
  EXPECT_TRUE(fs::exists("study/sweep_slurm.sh"));

  // Array task 3 is job 2, replication 2; the job without a task collects.
  auto task = shell("SLURM_ARRAY_TASK_ID=3 bash study/sweep_slurm.sh");
  EXPECT_EQ(task.exit_status, 0) << task.err;
  const std::string log = read_file("study/job2_rep002.log");
  EXPECT_NE(log.find("-all_cr -out cr -in_strt lot_sequence.strt -set_rand 3\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("\ntavrin study: exit status 0\n"), std::string::npos) << log;
  EXPECT_TRUE(fs::exists("results/rep002/cr.exo"));
  const auto collect = shell("bash study/sweep_slurm.sh");
  EXPECT_EQ(collect.exit_status, 1);
  EXPECT_NE(collect.out.find("Summary of 1 of 6 runs"), std::string::npos) << collect.out;
  const auto summary = read_summary("study/sweep_summary.tsv");
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->value("lots_out", "job2.n"), 1.0);
  EXPECT_EQ(summary->value("lots_out", "job1.n"), 0.0);
}

// A one-node Slurm on this machine: the one running, or one started for the test
// (root only) and stopped again at its end.
class SlurmCluster {
 public:
  SlurmCluster() {
    if (node_ready()) {
      usable_ = true;
      return;
    }
    if (::geteuid() != 0) {
      why_not_ = "starting a Slurm cluster needs root";
      return;
    }
    // slurmd needs the cgroup file system, which a bare root (a chroot) lacks.
    if (shell("mountpoint -q /sys/fs/cgroup").exit_status != 0) {
      why_not_ = "no cgroup file system at /sys/fs/cgroup, which slurmd needs";
      return;
    }
    could_start_ = true;
    if (shell("command -v sbatch && command -v slurmctld && command -v slurmd && "
              "command -v munged")
            .exit_status != 0) {
      why_not_ = "slurm-wlm and munge are not installed";
      return;
    }
    dir_ = fs::temp_directory_path() / ("tavrin_slurm_" + std::to_string(::getpid()));
    const auto start = shell("timeout 120 bash " + script().string() + " start " + dir_.string());
    started_ = true;
    usable_ = start.exit_status == 0;
    if (!usable_) why_not_ = "the cluster did not start: " + start.err;
  }
  ~SlurmCluster() {
    if (started_) shell("bash " + script().string() + " stop " + dir_.string());
    std::error_code ignored;
    if (started_) fs::remove_all(dir_, ignored);
  }
  bool usable() const { return usable_; }
  // Root, with a cgroup file system: a cluster should start here.
  bool could_start() const { return could_start_; }
  const std::string &why_not() const { return why_not_; }

  // Waits (bounded) until job `id` has left the queue.
  static bool wait_for(const std::string &id) {
    for (int i = 0; i < 300; ++i) {
      // An empty answer counts only from a controller that answered: while it is
      // busy or restarting squeue fails and prints nothing too.
      const auto queue = shell("squeue -h -j " + id);
      const bool listed = queue.out.find_first_not_of(" \n") != std::string::npos;
      if (queue.exit_status == 0 && !listed) return true;
      if (queue.err.find("Invalid job id") != std::string::npos) return true;  // already purged
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    return false;
  }

 private:
  static fs::path script() {
    return fs::path(TAVRIN_TEST_DATA_DIR).parent_path() / "scripts" / "slurm-cluster.sh";
  }
  static bool node_ready() {
    const auto state = shell("sinfo -h -N -o %T 2>/dev/null");
    return state.exit_status == 0 && (state.out.find("idle") != std::string::npos ||
                                      state.out.find("mixed") != std::string::npos ||
                                      state.out.find("allocated") != std::string::npos);
  }

  fs::path dir_;
  bool started_ = false;
  bool usable_ = false;
  bool could_start_ = false;
  std::string why_not_;
};

TEST_F(StudyRunner, SweepLocallyAndThroughSlurmGivesTheSameSummary) {
  // Three design points x five replications, two runs at a time here.
  write_sweep("local.bat", scratch() / "local");
  const auto local = run_process(runner_path(), {"--batch", "local.bat", "--replications", "5",
                                                 "-j", "2", "--log-dir", "study"});
  ASSERT_EQ(local.exit_status, 0) << local.err;
  const std::string local_summary = read_file("study/local_summary.tsv");
  EXPECT_NE(local_summary.find("\nlots_out\t5\t"), std::string::npos) << local_summary;

  SlurmCluster cluster;
  if (!cluster.usable()) {
    // CI installs Slurm and runs as root: there the cluster path must really run.
    const char *ci = std::getenv("CI");
    if (ci != nullptr && std::string(ci) == "true" && cluster.could_start())
      FAIL() << "no Slurm in CI: " << cluster.why_not();
    GTEST_SKIP() << "no Slurm here: " << cluster.why_not();
  }
  // The cluster's copy of the study: the same jobs under another name and folder.
  write_sweep("local.bat", scratch() / "cluster");
  fs::create_directories("cluster_study");
  fs::rename("local.bat", "cluster_study/local.bat");
  const auto submitted =
      run_process(runner_path(), {"--batch", "cluster_study/local.bat", "--replications", "5",
                                  "--slurm", "--log-dir", "cluster_study"});
  ASSERT_EQ(submitted.exit_status, 0) << submitted.err;
  char array_job[32] = {}, collect_job[32] = {};
  ASSERT_EQ(std::sscanf(submitted.out.c_str(), "Submitted job array %31s (15 runs) and job %31s",
                        array_job, collect_job),
            2)
      << submitted.out;
  ASSERT_TRUE(SlurmCluster::wait_for(collect_job)) << "the collecting job did not end";
  EXPECT_EQ(read_file("cluster_study/local_summary.tsv"), local_summary)
      << read_file("cluster_study/local_slurm/collect.out");
}

TEST_F(StudyRunner, OptimisationComparesMeansOfReplications) {
  const auto result =
      run_process(runner_path(),
                  with({"--optimise", "--iterations", "6", "--seed", "4", "--replications", "2",
                        "-j", "2", "--in-dir", kDemo.string(), "--out-dir", "R", "-out", "study"},
                       kShortDemo));
  ASSERT_EQ(result.exit_status, 0) << result.err;
  // The last line of the data file: run, objective, wafers, WIP mean and variance,
  // accept code, machine counts.
  std::istringstream data(read_file("R/study_opt.data"));
  std::string last, line;
  while (std::getline(data, line))
    if (line.rfind("    6 ", 0) == 0) last = line;
  long long iteration = 0, objective = 0, wafers = 0, wip = 0, variance = 0, accept = -1;
  int used = 0;
  ASSERT_EQ(std::sscanf(last.c_str(), "%lld %lld %lld %lld %lld %lld%n", &iteration, &objective,
                        &wafers, &wip, &variance, &accept, &used),
            6)
      << last;
  std::string counts;
  std::istringstream count_fields(last.substr(static_cast<std::size_t>(used)));
  for (int count = 0; count_fields >> count;)
    counts += (counts.empty() ? "" : ",") + std::to_string(count);
  // An improving candidate's runs are kept as the best, with their summary; the
  // runs of any other stay where the candidates run.
  const std::string folder = accept == 1 ? "R/study_best/" : "R/study_candidate/";
  double wafers_out = 0.0;
  for (int k = 1; k <= 2; ++k) {
    const std::string log = read_file(folder + "rep00" + std::to_string(k) + ".log");
    // Every candidate runs with the same seeds, and with its machine counts.
    EXPECT_NE(log.find("-set_rand " + std::to_string(4 + k) + "\n"), std::string::npos) << log;
    EXPECT_NE(log.find("--machine-counts " + counts + " "), std::string::npos) << counts << log;
    int lots = 0, out = 0;
    const auto finished = log.find("Finished: minute 20000, ");
    ASSERT_NE(finished, std::string::npos) << log;
    ASSERT_EQ(std::sscanf(log.c_str() + finished,
                          "Finished: minute 20000, %d lots out, %d wafers out", &lots, &out),
              2);
    wafers_out += out;
  }
  // The candidate's wafers are the mean of its runs'.
  EXPECT_EQ(wafers, tavrin::studies::round_half_even(wafers_out / 2));
  if (accept == 1) {
    const auto summary = read_summary(folder + "study_summary.tsv");
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->value("wafers_out", "mean"), wafers_out / 2);
  }
}

}  // namespace
