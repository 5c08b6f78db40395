// The optimisation's cycle of runs against a scripted engine: the exact data and log
// files, the engine calls of each run, acceptance, "SA only", constant temperature,
// stopping, failures and the time texts.
#include "studies/tool_count_optimisation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "study_fakes.h"
#include "test_support.h"

namespace {

using namespace tavrin_test;
using Calls = std::vector<std::string>;

// Runs whole tool count studies against a scripted engine, clock and listener, then checks what
// they leave behind: the outcome, the data and log files, the order of engine calls and the
// listener's records. The fixture writes an input for two tool sets and holds the objects the
// study works on. A test adjusts that script first and then calls run_study, or builds the study
// itself when it has to stop or seed it. Scripted usage steers the next machine counts, scripted
// wafers set the objective, and a fixed draw decides whether a worse run is kept.
class OptimisationStudy : public ScratchDirTest {
 protected:
  void SetUp() override {
    // The base set-up has to come first, because the relative IN and OUT paths below are meant for
    // the scratch directory.
    ScratchDirTest::SetUp();
    // Tool set 0 has its own bounds; tool set 1 takes them from the tool set file (5).
    write_file("IN/mach_dat.mset", "fab\n2\ttool sets\nno\tmach\tunused\n0\t3\t0\t1\n1\t5\t0\t1\n");
    // After the label come minimum, maximum, start count and price per machine. Zeros stand for no
    // value of its own, which is why tool set 1 starts at 5.
    write_file("IN/mach_dat.opti",
               "Optimisation of the test fab\r\n2\r\nlabel\tmin\tmax\tstart\tprice\t\r\n"
               "0\t1\t4\t2\t1000000\t\r\n1\t0\t0\t0\t500000\t\r\n");
    run.files = study_files("IN", "mach_dat.mset", "OUT", "study");
    fs::create_directories("OUT");
    // A tenth of the depreciation period per run: each machine costs a tenth of its price.
    run.total_minutes = 262800;
    run.use_minutes = 0;
    run.command_line = "-in_strt lots.strt -t 262800 -out study";
    settings.iterations = 3;
    // Without this link a simulation would take no time and the time texts would stay at zero.
    engine.clock = &clock;
  }

  // One fixed draw replaces the random numbers, so a worse run passes when its probability exceeds
  // the draw. The default 0.5 keeps moderate losses; a draw near 1 turns them down.
  StudyOutcome run_study(double draw = 0.5) {
    ToolCountOptimisation study(engine, listener, clock);
    study.set_uniform_source([draw] { return draw; });
    return study.run(settings, run);
  }

  // The heading ends in one column per tool set, here 0 and 1, so each expected line carries two
  // counts after the accept code.
  static std::string data_lines(const std::vector<std::string> &lines) {
    std::string text =
        "Tool count optimization\n"
        "Iter. objective  wafers meanWIP  stdWIP  accept   0   1\n";
    for (const auto &line : lines) text += line + "\n";
    return text;
  }

  // GoogleTest builds a new fixture for each test, so counters and records begin empty. A test
  // that runs several studies has to replace the engine itself.
  FakeClock clock;
  FakeStudyEngine engine;
  RecordingListener listener;
  OptimisationSettings settings;
  StudyRun run;
};

// The objective is wafers times 1000 less machine costs of 100000 and 50000 per machine and run.
// Run 1 gives 1000000 - (200000 + 250000) = 550000, run 2 gives 1100000 - (300000 + 200000) =
// 600000, and run 3 gives 1000000 - (300000 + 150000) = 550000.
TEST_F(OptimisationStudy, ThreeRunsWriteTheDataAndLogFilesAndCycleTheEngine) {
  // Run 1 with the start counts (2, 5): tool set 0 busy, tool set 1 idle, so run 2
  // tries (3, 4) and is better; tool set 1's last machine is then used 30 %, below
  // Mid % only, so run 3 tries (3, 3), is worse and is accepted by chance.
  engine.wafers = {1000, 1100, 1000};
  // Each entry holds the last-machine figures of both sets, then their mean figures. The 10 % of
  // tool set 1 lies below both 25 and 40, yet the set loses one machine, not two.
  engine.usage = {{{80, 10}, {70, 10}}, {{50, 30}, {50, 30}}, {{50, 50}, {50, 50}}};
  EXPECT_EQ(run_study(0.5), StudyOutcome::kCompleted);

  // The scripted 12.5 prints as 12 and 3.5 as 4, so halves go to the even neighbour. The accept
  // code is 1 for better, 2 for by chance and 0 for rejected.
  EXPECT_EQ(read_file("OUT/study_opt.data"),
            data_lines({"    1    550000    1000      12       4       1   2   5",
                        "    2    600000    1100      12       4       1   3   4",
                        "    3    550000    1000      12       4       2   3   3"}));
  // Three runs of 3620.6 s make 10861.8 s, rounded to 03:01:02. The annealing constant shown is
  // the last temperature, 761462.86, cut to a whole number.
  EXPECT_EQ(read_file("OUT/study_opt.log"),
            "Input data of optimization at 2024-05-01 12:00:00\n"
            "No. of iterations:   3\n"
            "Rev. per wafer:      1000\n"
            "Depreciation:        2628000\n"
            "Iterations done:     3\n"
            "Total optim. time:   03:01:02\n"
            "Annealing const.:    761462\n"
            "Min. percentage:     25\n"
            "Mid. percentage:     40\n"
            "Max. percentage:     65\n"
            "Start vector:        2 5 \n"
            "Simulation duration: 262800\n"
            "Usage time:          0\n"
            "Tavrin command line: -in_strt lots.strt -t 262800 -out study\n");

  const Calls usage = {"last 0", "ave 0", "last 1", "ave 1"};
  // Run 1 has no init, because the host has already initialised the engine. Later runs set their
  // counts after init, on the fresh engine.
  Calls expected = {"count 0 2", "count 1 5", "sim 262800", "wafers"};
  expected.insert(expected.end(), usage.begin(), usage.end());
  // The call of final follows run 2 because that run was better; run 3, accepted by chance, gets
  // none.
  expected.insert(expected.end(),
                  {"reset", "init", "count 0 3", "count 1 4", "sim 262800", "wafers", "final"});
  expected.insert(expected.end(), usage.begin(), usage.end());
  expected.insert(expected.end(),
                  {"reset", "init", "count 0 3", "count 1 3", "sim 262800", "wafers"});
  expected.insert(expected.end(), usage.begin(), usage.end());
  expected.push_back("reset");
  EXPECT_EQ(engine.calls, expected);

  EXPECT_EQ(listener.labels, (std::vector<std::string>{"Del 25", "Add 65", "Del 40"}));
  ASSERT_EQ(listener.reports.size(), 3u);
  EXPECT_EQ(listener.reports[1].accept, kBetter);
  EXPECT_FALSE(listener.reports[1].probability);
  EXPECT_EQ(listener.reports[2].accept, kByChance);
  // Here best is the objective last accepted, not the highest seen: the chance acceptance lowers
  // it from 600000 to 550000. The probability is exp(-50000 / 761462.86).
  EXPECT_EQ(listener.reports[2].best, 550000);
  EXPECT_NEAR(*listener.reports[2].probability, 0.936446, 1e-6);
  // Rules are reported between runs, hence two entries for three runs.
  EXPECT_EQ(listener.rules, (std::vector<std::string>{"min mid add", "mid "}));
  EXPECT_EQ(listener.iterations,
            (std::vector<std::pair<int, std::string>>{{2, "12 4"}, {3, "12 4"}}));
  ASSERT_EQ(listener.temperatures.size(), 2u);
  EXPECT_NEAR(listener.temperatures[0], 1000000, 1e-3);
  EXPECT_NEAR(listener.temperatures[1], 761462.86, 1e-2);
  ASSERT_EQ(listener.times.size(), 3u);
  EXPECT_EQ(listener.times[0].total_text, "01:00:21");
  EXPECT_EQ(listener.times[2].iteration, engine.run_time);
  EXPECT_EQ(listener.outcomes, std::vector<StudyOutcome>{StudyOutcome::kCompleted});
  EXPECT_TRUE(listener.errors.empty());
}

// At temperature 1000000 the loss of 150000 gives exp(-0.15), about 0.86, below the draw of 0.99.
// Run 3 tries (2, 5) because the usage of the rejected run 2, 50 % throughout, fires no rule; the
// marks of run 1 are not applied again.
TEST_F(OptimisationStudy, AWorseRunAboveTheDrawIsRejectedAndTheCountsStay) {
  engine.wafers = {1000, 900};
  engine.usage = {{{80, 10}, {70, 10}}, {{50, 50}, {50, 50}}};
  EXPECT_EQ(run_study(0.99), StudyOutcome::kCompleted);
  // Run 2 tries (3, 4) and loses 150000 against 550000; run 3 moves from (2, 5) again.
  EXPECT_EQ(read_file("OUT/study_opt.data"),
            data_lines({"    1    550000    1000      12       4       1   2   5",
                        "    2    400000     900      12       4       0   3   4",
                        "    3    450000     900      12       4       0   2   5"}));
  EXPECT_EQ(listener.reports[2].best, 550000);
  EXPECT_EQ(std::count(engine.calls.begin(), engine.calls.end(), "final"), 0);
}

// Unchanged counts and wafers make the loss 0 and the probability exp(0) = 1, above even this
// draw. Equal does not count as better, so the code is kByChance.
TEST_F(OptimisationStudy, AnEqualObjectiveIsAcceptedByChanceWhateverTheDraw) {
  settings.sa_only = true;
  EXPECT_EQ(run_study(0.999999), StudyOutcome::kCompleted);
  ASSERT_EQ(listener.reports.size(), 3u);
  // The first run has nothing to be compared with, so the check starts at the second report.
  for (int i = 1; i < 3; ++i) {
    EXPECT_EQ(listener.reports[i].accept, kByChance);
    EXPECT_EQ(*listener.reports[i].probability, 1.0);
  }
}

TEST_F(OptimisationStudy, SaOnlyRepeatsTheStartCountsWhateverTheUsage) {
  settings.sa_only = true;
  settings.iterations = 4;
  engine.usage = {{{0, 0}, {100, 100}}};  // every rule would fire
  EXPECT_EQ(run_study(), StudyOutcome::kCompleted);
  const std::string data = read_file("OUT/study_opt.data");
  for (int iteration = 1; iteration <= 4; ++iteration) {
    const std::string line = std::string(4, ' ') + std::to_string(iteration) + "    550000";
    EXPECT_NE(data.find(line), std::string::npos) << data;
  }
  // Counts are sent to the engine again in each run even when they have not changed, since a new
  // initialisation precedes them.
  EXPECT_EQ(std::count(engine.calls.begin(), engine.calls.end(), "count 0 2"), 4);
  EXPECT_EQ(std::count(engine.calls.begin(), engine.calls.end(), "count 1 5"), 4);
  EXPECT_TRUE(listener.rules.empty());
  const std::string log = read_file("OUT/study_opt.log");
  EXPECT_NE(log.find("\nSimulated annealing only.\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("tmeperature"), std::string::npos) << log;
}

// Usage above 65 % in run 1 marks an addition, so run 2 has 3 machines at tool set 0. The draw of
// 0.5 accepts its small loss, and run 3 applies the same mark to reach 4. Evaluating the zero
// usage of run 2 would have removed a machine instead.
TEST_F(OptimisationStudy, SaOnlyLaterKeepsTheLastMarks) {
  // Run 2's marks (add at tool set 0) stay in force once "SA only" is checked.
  engine.usage = {{{80, 80}, {70, 70}}, {{0, 0}, {0, 0}}};
  settings.iterations = 3;
  int refreshes = 0;
  // The first three refreshes leave the setting off, which gives the rules time to set their marks
  // before it comes on.
  listener.refresh = [&](OptimisationSettings &s) { s.sa_only = ++refreshes > 3; };
  EXPECT_EQ(run_study(), StudyOutcome::kCompleted);
  EXPECT_EQ(std::count(engine.calls.begin(), engine.calls.end(), "count 0 3"), 1);
  EXPECT_EQ(std::count(engine.calls.begin(), engine.calls.end(), "count 0 4"), 1);
}

TEST_F(OptimisationStudy, ConstantTemperatureStaysAtTheAnnealingConstant) {
  settings.constant_temperature = true;
  settings.annealing_constant = 200000;
  engine.wafers = {1000, 900};
  engine.usage = {{{80, 10}, {70, 10}}, {{50, 50}, {50, 50}}};
  EXPECT_EQ(run_study(0.99), StudyOutcome::kCompleted);
  EXPECT_TRUE(listener.temperatures.empty());
  // Run 2 loses 150000, giving exp(-0.75), about 0.47; run 3 loses 100000, giving exp(-0.5), about
  // 0.61. Both use the same 200000, and both fall below the draw.
  EXPECT_DOUBLE_EQ(*listener.reports[1].probability, std::exp(-150000.0 / 200000));
  EXPECT_DOUBLE_EQ(*listener.reports[2].probability, std::exp(-100000.0 / 200000));
  const std::string log = read_file("OUT/study_opt.log");
  EXPECT_NE(log.find("\nAnnealing const.:    200000\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\nConstant annealing tmeperature.\n"), std::string::npos) << log;
}

// Input is read before any output is opened, so even the log is absent.
TEST_F(OptimisationStudy, AMissingInputFileStopsBeforeAnyRun) {
  fs::remove("IN/mach_dat.opti");
  EXPECT_EQ(run_study(), StudyOutcome::kNotStarted);
  EXPECT_EQ(listener.errors, std::vector<std::string>{"File IN/mach_dat.opti not found!"});
  EXPECT_TRUE(engine.calls.empty());
  EXPECT_FALSE(fs::exists("OUT/study_opt.data"));
  EXPECT_FALSE(fs::exists("OUT/study_opt.log"));
}

TEST_F(OptimisationStudy, ABadInputFileIsReportedAndNothingRuns) {
  write_file("IN/mach_dat.opti", "title\n2\nheader\n0\t1\tmany\t2\t5\t\n");
  EXPECT_EQ(run_study(), StudyOutcome::kNotStarted);
  ASSERT_EQ(listener.errors.size(), 1u);
  EXPECT_NE(listener.errors[0].find("IN/mach_dat.opti, line 4: the maximum \"many\""),
            std::string::npos)
      << listener.errors[0];
  EXPECT_TRUE(engine.calls.empty());
}

TEST_F(OptimisationStudy, AStopDuringTheFirstRunWritesOnlyTheLog) {
  ToolCountOptimisation study(engine, listener, clock);
  // The request arrives from inside simulate, while run is still active; the study acts on it once
  // the simulation returns.
  engine.during_run = [&](int) { study.request_stop(); };
  EXPECT_EQ(study.run(settings, run), StudyOutcome::kStopped);
  EXPECT_FALSE(study.running());
  EXPECT_FALSE(fs::exists("OUT/study_opt.data"));
  const std::string log = read_file("OUT/study_opt.log");
  // An interrupted first run counts as no iteration, so the total is a bare 0 although the clock
  // has moved on by an hour.
  EXPECT_NE(log.find("\nIterations done:     0\nTotal optim. time:   0\nAnnealing const.:    "
                     "1000000\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(engine.calls.back(), "reset");
}

TEST_F(OptimisationStudy, AStopLaterEndsAfterTheCurrentRunAndKeepsItsEngine) {
  settings.iterations = 10;
  ToolCountOptimisation study(engine, listener, clock);
  // This parameter hides the fixture's run, which the call of study.run below still passes.
  engine.during_run = [&](int run) {
    EXPECT_TRUE(study.running());
    if (run == 2) study.request_stop();
  };
  engine.wafers = {1000, 1100};
  engine.usage = {{{80, 10}, {70, 10}}};
  EXPECT_EQ(study.run(settings, run), StudyOutcome::kStopped);
  EXPECT_EQ(read_file("OUT/study_opt.data"),
            data_lines({"    1    550000    1000      12       4       1   2   5",
                        "    2    600000    1100      12       4       1   3   4"}));
  // The stopped run's output is written, and its engine is left for the host.
  EXPECT_EQ(engine.calls.back(), "final");
  EXPECT_TRUE(engine.loaded);
  const std::string log = read_file("OUT/study_opt.log");
  EXPECT_NE(log.find("\nIterations done:     2\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\nNo. of iterations:   10\n"), std::string::npos) << log;
  EXPECT_EQ(listener.outcomes, std::vector<StudyOutcome>{StudyOutcome::kStopped});
}

TEST_F(OptimisationStudy, AFailedRunEndsTheStudyWithWhatWasWritten) {
  const struct {
    const char *name;
    int failing_init;
    int failing_sim;
    const char *error;
    bool data_file;
  } cases[] = {
      {"first simulation", 0, 1, "The first run of the optimisation failed.", false},
      {"second initialisation", 2, 0, "Run 2 of the optimisation failed.", true},
      {"third simulation", 0, 3, "Run 3 of the optimisation failed.", true},
  };
  for (const auto &c : cases) {
    // A data file left by an earlier case would satisfy the existence check of the next one.
    fs::remove_all("OUT");
    fs::create_directories("OUT");
    // The new engine restarts its run count at 0, so the failing run numbers apply to this case
    // alone.
    engine = FakeStudyEngine();
    engine.failing_init = c.failing_init;
    engine.failing_sim = c.failing_sim;
    listener = RecordingListener();
    EXPECT_EQ(run_study(), StudyOutcome::kFailed) << c.name;
    EXPECT_EQ(listener.errors, std::vector<std::string>{c.error}) << c.name;
    // Even a failed initialisation is followed by a reset, so the host never receives a
    // half-loaded engine.
    EXPECT_EQ(engine.calls.back(), "reset") << c.name;
    EXPECT_FALSE(engine.loaded) << c.name;
    EXPECT_EQ(fs::exists("OUT/study_opt.data"), c.data_file) << c.name;
    EXPECT_TRUE(fs::exists("OUT/study_opt.log")) << c.name;
  }
}

TEST_F(OptimisationStudy, AnUnwritableDataFileEndsTheStudy) {
  run.files.data_file = "missing/dir/study_opt.data";
  EXPECT_EQ(run_study(), StudyOutcome::kFailed);
  EXPECT_EQ(listener.errors,
            std::vector<std::string>{"Could not write missing/dir/study_opt.data!"});
  // No init means that the study gave up before beginning a second run.
  EXPECT_EQ(std::count(engine.calls.begin(), engine.calls.end(), "init"), 0);
}

// Machine prices are spread over this period, so a zero would leave the cost per run undefined.
TEST_F(OptimisationStudy, ADepreciationPeriodOfZeroIsRefused) {
  settings.depreciation_minutes = 0;
  EXPECT_EQ(run_study(), StudyOutcome::kNotStarted);
  EXPECT_EQ(listener.errors.size(), 1u);
  EXPECT_TRUE(engine.calls.empty());
}

TEST_F(OptimisationStudy, TheSameSeedRepeatsTheSameAcceptances) {
  // Each run after the first loses 1000 against the start, accepted with p = 1/e,
  // and once one is accepted the equal ones after it are accepted too.
  settings.iterations = 12;
  settings.sa_only = true;
  settings.constant_temperature = true;
  settings.annealing_constant = 1000;
  std::vector<std::string> files;
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Without a new engine the run counter would carry on, and the second study would not begin
    // with 1000 wafers.
    engine = FakeStudyEngine();
    engine.wafers = {1000, 999};
    ToolCountOptimisation study(engine, listener, clock);
    study.set_seed(7);
    EXPECT_EQ(study.run(settings, run), StudyOutcome::kCompleted);
    files.push_back(read_file("OUT/study_opt.data"));
  }
  // Equality also shows that the second study replaces the data file instead of appending to it.
  EXPECT_EQ(files[0], files[1]);
  // Seed 7 has to reject at least once before the first acceptance; otherwise no line with code 0
  // could appear.
  EXPECT_NE(files[0].find("       0   2   5\n"), std::string::npos) << files[0];
  EXPECT_NE(files[0].find("       2   2   5\n"), std::string::npos) << files[0];
}

// Rounding comes before the split into hours, minutes and seconds, so 3599500 ms carries through
// to 01:00:00 instead of showing 60 seconds.
TEST(StudyTimeTexts, TotalTimeRoundsSecondsAndGrowsToThreeHourDigits) {
  using std::chrono::milliseconds;
  const struct {
    long long ms;
    const char *text;
  } cases[] = {
      {0, "00:00:00"},
      {499, "00:00:00"},
      {500, "00:00:01"},
      {3599499, "00:59:59"},
      {3599500, "01:00:00"},
      {(99 * 3600 + 59 * 60 + 59) * 1000LL, "99:59:59"},
      {(99 * 3600 + 59 * 60 + 59) * 1000LL + 600, "100:00:00"},
      {(123 * 3600 + 4 * 60 + 5) * 1000LL, "123:04:05"},
  };
  for (const auto &c : cases) EXPECT_EQ(total_time_text(milliseconds(c.ms)), c.text) << c.ms;
  // The clock text behaves differently: 25 hours wrap to 01, and the 999 ms are dropped, not
  // rounded up.
  EXPECT_EQ(clock_time_text(milliseconds((25 * 3600 + 61) * 1000LL + 999)), "01:01:01");
}

}  // namespace
