// _Tavrin_Init and _Tavrin_UndoInit: the order of the steps, their messages in
// both reporting modes, the trace files and what a failure leaves behind.
#include <fstream>
#include <regex>

#include "core/machine_group.h"
#include "core/toolset_queue.h"
#include "engine_reset.h"
#include "frame/console_log_header.h"
#include "frame/engine_state.h"
#include "frame/reporting.h"
#include "frame/trace_files.h"
#include "platform/platform.h"
#include "test_support.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using tavrin_test::read_file;
using tavrin_test::RecordingHost;

// Each test normally runs in a freshly started process; this puts back what
// one initialisation leaves, so that the binary can also run all tests at once.
void reset_frame_state() {
  // Undo goes first, while the state of the run it has to close is still there; only then is the
  // engine state made new. Calling it without an earlier initialisation is fine, as undo then just
  // returns 0.
  tavrin_undo_init();
  tavrin_test::fresh_engine();
}

// Each test gets a scratch directory and an engine that counts as freshly loaded. Without the
// reset, the second test in one process would be refused, because a load allows a single
// initialisation.
class InitTest : public tavrin_test::ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    reset_frame_state();
    model_ = tavrin_test::fixture("frame/fixtures/model3").string();
  }
  void TearDown() override {
    // The reverse order of SetUp: the engine closes its log and trace files before the scratch
    // directory is torn down.
    reset_frame_state();
    ScratchDirTest::TearDown();
  }

  // Calls the entry point the way a host does, with the remote flag passed by pointer. The output
  // directory is always "out", relative to the scratch directory, so tests find results below
  // "out/".
  int init(const std::string &line, const std::string &in_dir, bool remote = false) {
    std::int32_t remote_flag = remote ? 1 : 0;
    return tavrin_init(&host.handle, line.c_str(), in_dir.c_str(), "out", &remote_flag);
  }
  int init(const std::string &line) { return init(line, model_); }

  std::string log() {
    // The log stream is usually still open, so buffered text has to reach the file before it is
    // read. The result is the whole file, including earlier runs of the same test.
    console_log().flush();
    return read_file("console.log");
  }
  bool log_has(const std::string &text) { return log().find(text) != std::string::npos; }

  RecordingHost host;
  std::string model_;
};

TEST_F(InitTest, InitialisesTheSmallModel) {
  ASSERT_EQ(init("-set_rand 5"), 0);
  EXPECT_TRUE(engine().life.init_done);
  EXPECT_FALSE(engine().life.init_error);
  EXPECT_EQ(tavrin_get_toolset_count(), 3);
  EXPECT_EQ(sim_time, 0);
  // The matrix is loaded only when a toolset asks for it, which this model does not do; the log
  // check for "from-to matrix" below looks at the same rule.
  EXPECT_TRUE(engine().model.transport_matrix.empty());
  EXPECT_EQ(host.texts(TAVRIN_MSG_STATUS), std::vector<std::string>{"Initialization completed"});
  EXPECT_EQ(host.texts(TAVRIN_MSG_LOT),
            std::vector<std::string>{"No *.strt file is specified. Please start lots manually!"});
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_TRUE(log_has("Command line: -set_rand 5\n"));
  EXPECT_TRUE(log_has("\nSeed value used: 5\n"));
  EXPECT_TRUE(log_has("\nTAVRIN_IN_DIR = " + model_ + "\n"));
  EXPECT_TRUE(log_has("Directory out created!\n\nTAVRIN_OUT_DIR = out\n\n"));
  EXPECT_FALSE(log_has("from-to matrix"));
  EXPECT_EQ(engine().config.mset_file, model_ + "/mach_dat.mset");

  EXPECT_EQ(tavrin_undo_init(), 0);
  EXPECT_FALSE(engine().life.init_done);
  EXPECT_FALSE(console_log().is_open());
  // Undo may be repeated: with nothing left to close it still returns 0.
  EXPECT_EQ(tavrin_undo_init(), 0);
}

TEST_F(InitTest, EachToolsetAdvancesTheSeedByItsNumber) {
  ASSERT_EQ(init("-set_rand 5 -no_out"), 0);
  // Streams not drawn from during set-up still hold their seeds.
  const std::uint32_t group_seeds[] = {5, 6, 8};
  for (std::size_t t = 0; t < 3; ++t) {
    // Streams of one toolset are kept apart by fixed offsets on its seed. Toolset 2 with seed 8
    // has 11 for unloading, 14 for processing and 8 + 2 = 10 for rework.
    EXPECT_EQ(engine().fab.machine_groups[t]->unload_rng.state(), group_seeds[t] + 3) << t;
    EXPECT_EQ(engine().fab.machine_groups[t]->process_rng.state(), group_seeds[t] + 6) << t;
    EXPECT_EQ(engine().fab.toolset_queues[t]->rework_rng.state(), group_seeds[t] + t) << t;
  }
  // The advanced seed is written back to the configuration, so after set-up it is 8 and no longer
  // the 5 from the command line.
  EXPECT_EQ(engine().config.seed, 8);
}

TEST_F(InitTest, WithoutHostWindowInitialisationIsTheSame) {
  std::int32_t remote = 1;
  // Two ways to have no host: a valid handle that points to no window, and no handle at all. The
  // second call also leaves out the command line and the remote flag, and both calls must succeed.
  TavrinHostWindow *none = nullptr;
  EXPECT_EQ(tavrin_init(&none, "-no_out", model_.c_str(), "out", &remote), 0);
  tavrin_undo_init();
  reset_frame_state();
  EXPECT_EQ(tavrin_init(nullptr, nullptr, model_.c_str(), "out", nullptr), 0);
}

TEST_F(InitTest, ConsoleLogHeaderIsAppendedPerRun) {
  // The input directory does not exist, yet the result is 0, because -issue ends the work before
  // directories are looked at. The two blanks in the line must show up in the log, which proves
  // that it is written as given and not rebuilt from its parts.
  ASSERT_EQ(init("-issue  -t 5", "no such dir"), 0);
  reset_frame_state();
  ASSERT_EQ(init("-issue", "no such dir"), 0);
  // The title line is as wide as the star lines: 23 stars, 27 characters of text with its blanks,
  // and 23 stars make 73.
  const std::string header =
      "\n\\*{73}\n\\*{23} Tavrin console log output \\*{23}\n\\*{73}\n\n"
      "               Tavrin  Version 3\\.0   ---  [A-Z][a-z]{2} [ 1-3][0-9] [0-9]{4} "
      "[0-9]{2}:[0-9]{2}:[0-9]{2}\n\nCommand line: ";
  const std::string started =
      "\n\nStarted at [A-Z][a-z]{2} [A-Z][a-z]{2} [ 1-3][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} "
      "[0-9]{4}\n\n\n     Issue number 1\n";
  const std::regex two_runs(header + "-issue  -t 5" + started + header + "-issue" + started);
  // regex_match has to cover the whole file, so the log must hold exactly two runs one after the
  // other. A log that is cut at start-up would fail here.
  EXPECT_TRUE(std::regex_match(log(), two_runs)) << log();
  EXPECT_FALSE(engine().life.init_done);
  EXPECT_FALSE(log_has("not found"));
}

// Records, run sheets and error flags of a run stay in the engine, so a second
// run needs a fresh load: a second Init is refused, whether the first one is
// still open, closed, or failed.
TEST_F(InitTest, OneInitialisationPerLoad) {
  const std::string refusal =
      "Tavrin has already been initialized in this load!\nThe engine runs one simulation per "
      "load: unload libtavrin.so and load it again for a new run.";
  ASSERT_EQ(init("-set_rand 5 -no_out", model_, true), 0);
  std::int32_t minutes = 20;
  ASSERT_EQ(tavrin_sim(&minutes, ""), 20);
  // Messages of the successful run are dropped so that the refusal can be compared as the only
  // entry.
  host.messages.clear();

  EXPECT_EQ(init("-set_rand 7", model_, true), -1);
  EXPECT_EQ(host.texts(TAVRIN_MSG_STATUS), std::vector<std::string>{refusal});
  EXPECT_TRUE(engine().life.init_error);
  // The open run is neither restarted nor given new settings.
  EXPECT_EQ(sim_time, 20);
  // Still the 8 that the first run arrived at from seed 5. Had the refused line been applied,
  // -set_rand 7 would have changed it.
  EXPECT_EQ(engine().config.seed, 8);

  tavrin_undo_init();
  engine().host.remote_mode = false;  // once on, it stays on for the load
  // Closing the run does not free the load for another one, and in message box mode the refusal
  // comes as a box.
  EXPECT_EQ(init("-t 100", model_), -1);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].title, "Tavrin Error");
  EXPECT_EQ(host.boxes[0].text, refusal);
  EXPECT_EQ(host.boxes[0].style, TAVRIN_MB_ICONERROR);
  // The refused call still writes its log header, so the log shows which command line was turned
  // down.
  EXPECT_TRUE(log_has("Command line: -t 100\n"));
  EXPECT_TRUE(log_has("\n\n" + refusal + "\n"));
  EXPECT_FALSE(engine().life.init_done);
  EXPECT_EQ(sim_time, 20);
  EXPECT_EQ(tavrin_undo_init(), 0);

  // A failed first initialisation counts as well.
  reset_frame_state();
  fs::create_directory("empty");
  EXPECT_EQ(init("-no_out", "empty", true), -1);
  host.messages.clear();
  // This model would load without trouble; the refusal comes only from the failed attempt before
  // it.
  EXPECT_EQ(init("-no_out", model_, true), -1);
  EXPECT_EQ(host.texts(TAVRIN_MSG_STATUS), std::vector<std::string>{refusal});
}

TEST(ConsoleLogHeader, VersionLineAndStartTime) {
  std::ostringstream out;
  write_console_log_header(out, "-t 5  -p1", 0);
  const std::string text = out.str();
  // The clock time depends on the time zone of the machine, so the comparison stops after "Started
  // at " and the end of the text is checked separately.
  EXPECT_NE(text.find("\n" + version_line() + "\n\nCommand line: -t 5  -p1\n\nStarted at "),
            std::string::npos);
  EXPECT_EQ(version_line().substr(0, 42), "               Tavrin  Version 3.0   ---  ");
  // 42 characters of fixed text, an 11 character date such as "Jan  1 2000", one blank and 8
  // characters of time make 62.
  EXPECT_EQ(version_line().size(), 42u + 11u + 1u + 8u);
  EXPECT_EQ(text.substr(text.size() - 2), "\n\n");
}

TEST_F(InitTest, ConsoleLogThatCannotBeOpened) {
  // A folder of that name makes opening the log fail even for a user who may write everywhere,
  // which file permissions would not achieve.
  fs::create_directory("console.log");
  EXPECT_EQ(init("", model_), -1);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].title, "Tavrin Error");
  EXPECT_EQ(host.boxes[0].text,
            "Can't open console.log!\nCheck if console.log is write protected.");
  EXPECT_EQ(host.boxes[0].style, TAVRIN_MB_ICONERROR);
  // This failure is told by the return value and the message alone; the error flag stays clear.
  EXPECT_FALSE(engine().life.init_error);

  reset_frame_state();
  EXPECT_EQ(init("", model_, true), -1);
  // Remote mode sends only the first line and leaves out the hint about write protection.
  EXPECT_EQ(host.texts(TAVRIN_MSG_STATUS), std::vector<std::string>{"Can't open console.log!"});
}

TEST_F(InitTest, MissingToolsetFile) {
  // The directory itself exists, so the directory check passes and the failure comes from the
  // missing toolset file.
  fs::create_directory("empty");
  EXPECT_EQ(init("", "empty"), -1);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].title, "Tavrin Error");
  EXPECT_EQ(host.boxes[0].text, "Could not open empty/mach_dat.mset!");
  EXPECT_EQ(host.boxes[0].style, TAVRIN_MB_ICONERROR);
  EXPECT_TRUE(
      log_has("\nCould not open empty/mach_dat.mset.\nFile is required, initialization "
              "not possible!\n"));
  EXPECT_FALSE(engine().life.init_done);
  // A host can call undo after a failed initialisation as well and gets 0.
  EXPECT_EQ(tavrin_undo_init(), 0);
  EXPECT_FALSE(engine().life.init_done);
}

// The ".out" file is created during initialisation; a name the system refuses
// as too long is said to be so, any other failure keeps the locked-file guess.
TEST_F(InitTest, OutFileThatCannotBeCreated) {
  // 300 characters are more than the 255 that common file systems allow for one name, so the
  // system reports the name as too long. The other case puts a folder where the file should go.
  const std::string long_base(300, 'r');
  fs::create_directories("out/taken.out");
  const struct {
    std::string base;
    std::string reason;
  } cases[] = {
      {long_base, "The file name is too long."},
      {"taken", "File may be locked by another user."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.reason);
    reset_frame_state();
    // The host is not part of the engine state, so the reset does not empty its message list.
    host.messages.clear();
    EXPECT_EQ(init("-out " + c.base, model_, true), -1);
    const std::vector<std::string> sent = host.texts(TAVRIN_MSG_STATUS);
    // The text is searched for among the messages sent, so other status messages do not disturb
    // the check.
    EXPECT_NE(std::find(sent.begin(), sent.end(),
                        "\nCould not open out/" + c.base + ".out.\n" + c.reason + "\n"),
              sent.end());
  }
}

// Parallel batch jobs into one new output folder race to make it: a folder
// that exists by the time it is made (made by the other job) is as good.
TEST_F(InitTest, OutputFolderThatExistsWhenItIsMadeIsUsed) {
  // Making the folder beforehand gives the same situation as losing the race, without a second
  // process.
  fs::create_directories("made_meanwhile");
  std::ofstream("a_file") << "x";
  const struct {
    const char *path;
    bool usable;
  } cases[] = {
      {"made_meanwhile", true},
      {"fresh", true},
      {"a_file", false},
      {"no_parent/below", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(platform::create_directory(c.path), c.usable);
    // Success has to mean that a folder stands there afterwards. A plain file of that name exists
    // too but is no use as an output folder, and a missing parent is not created.
    EXPECT_EQ(fs::is_directory(c.path), c.usable);
  }
}

TEST_F(InitTest, BufferLimitToolsetMustExist) {
  // Five toolsets have the numbers 0 to 4, so 5 is the first number that must be refused and 4,
  // tried at the end, the last one that works.
  tavrin_test::write_model("five", 5);
  const std::string text =
      "Check input values to -buf!\nToolset number selected (5) is larger than available "
      "toolsets (0-4).\nTavrin resets!\n";
  EXPECT_EQ(init("-buf 5 10", "five"), -1);
  EXPECT_TRUE(engine().life.init_error);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].title, "Tavrin Warning");
  EXPECT_EQ(host.boxes[0].text, text);
  EXPECT_EQ(host.boxes[0].style, TAVRIN_MB_OK);
  // In message box mode the text is shown but not logged; remote mode sends it and logs it.
  EXPECT_FALSE(log_has("\n" + text));

  reset_frame_state();
  EXPECT_EQ(init("-buf 5 10", "five", true), -1);
  EXPECT_EQ(host.texts(TAVRIN_MSG_STATUS), std::vector<std::string>{text});
  EXPECT_TRUE(log_has("\n\n" + text));

  reset_frame_state();
  EXPECT_EQ(init("-buf 4 10 -no_out", "five"), 0);
}

TEST_F(InitTest, TransportMatrixReadOnlyForANegativeTransportTime) {
  auto rows =
      std::vector<std::vector<int>>{tavrin_test::toolset_values(0), tavrin_test::toolset_values(1)};
  // One toolset with a negative transport time is enough to have the matrix read, and the log
  // names that toolset as the cause. Two toolsets give two rows of two values.
  rows[1][10] = -1;
  tavrin_test::write_toolset_file("m/mach_dat.mset", rows);
  ASSERT_EQ(init("", "m"), 0);
  EXPECT_TRUE(log_has("Loading from-to matrix caused by toolset no. 1 from m/mach_dat.fto:"));
  EXPECT_EQ(engine().model.transport_matrix,
            (std::vector<std::vector<std::int32_t>>{{5, 5}, {5, 5}}));
}

TEST_F(InitTest, PluginLoadedForTheCustomerRuleOnly) {
  // The plugin library need not have been built, so the test looks for the file first and then
  // expects either a clean load or the error for a missing library.
  const bool plugin_built = fs::exists(platform::engine_directory() + "/libbrevandil.so");
  const int result = init("-all_dispa 101 -no_out");
  // The customer rule counts as active even when its library cannot be loaded, so this flag alone
  // does not show that the plugin can be used.
  EXPECT_TRUE(engine().plugin.customer_active);
  if (plugin_built) {
    EXPECT_TRUE(log_has("libbrevandil.so loaded\n"));
    EXPECT_EQ(result, 0);
  } else {
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(engine().life.init_error);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].title, "Tavrin Error");
    EXPECT_EQ(host.boxes[0].text, "Customer API libbrevandil.so not found!\nTavrin resets!\n");
    EXPECT_EQ(host.boxes[0].style, TAVRIN_MB_OK);
  }

  reset_frame_state();
  // Rule 99 is also given by number but is not the customer rule, so nothing is loaded and a
  // missing library does no harm.
  EXPECT_EQ(init("-all_dispa 99 -no_out"), 0);
  EXPECT_FALSE(engine().plugin.customer_active);
  EXPECT_EQ(engine().plugin.plugin_library, nullptr);
}

TEST_F(InitTest, IssueReadsNoModel) {
  EXPECT_EQ(init("-issue", "no such dir"), 0);
  EXPECT_TRUE(log_has("\n     Issue number 1\n"));
  EXPECT_FALSE(log_has("Seed value used"));
  EXPECT_EQ(engine().model.toolset_count, 0);
  // The return value 0 does not mean that the engine is ready: after -issue no model is loaded and
  // init_done stays false.
  EXPECT_FALSE(engine().life.init_done);
  EXPECT_TRUE(host.messages.empty());
}

// A trace option and the complete text expected in the .tra and .occ files. No simulation runs in
// between, so the files hold their headers and nothing else.
struct TraceCase {
  const char *option;
  const char *tra_header;
  const char *occ_header;
};

TEST_F(InitTest, TraceFileHeaders) {
  // With ten toolsets, 3 names a single one. 10 lies just past the last number 9 and is treated
  // like -trace without a number, which gives the header for the tool sets together.
  tavrin_test::write_model("ten", 10);
  const TraceCase cases[] = {
      {"-trace 3", "Tavrin tool set no. 3: machines available\n\n",
       "Tavrin tool set no. 3: machines in use\n\n"},
      {"-trace 10", "Tavrin tool sets: machines available\n\n",
       "Tavrin tool sets: machines in use\n\n"},
      {"-trace", "Tavrin tool sets: machines available\n\n",
       "Tavrin tool sets: machines in use\n\n"},
  };
  for (const TraceCase &c : cases) {
    SCOPED_TRACE(c.option);
    reset_frame_state();
    ASSERT_EQ(init(std::string(c.option) + " -no_out", "ten"), 0);
    EXPECT_TRUE(tra_stream().is_open() && occ_stream().is_open());
    // Undo closes both streams, which also writes out what they still hold, so the files can be
    // read in full afterwards.
    tavrin_undo_init();
    EXPECT_FALSE(tra_stream().is_open() || occ_stream().is_open());
    EXPECT_EQ(read_file("out/tavrin.tra"), c.tra_header);
    EXPECT_EQ(read_file("out/tavrin.occ"), c.occ_header);
  }
}

TEST_F(InitTest, TraceFileThatCannotBeCreated) {
  // A folder takes the place of the .occ file. The .tra file is opened before it and is left on
  // disk after the failure.
  fs::create_directories("out/tavrin.occ");
  EXPECT_EQ(init("-trace -no_out"), -1);
  EXPECT_TRUE(engine().life.init_error);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].title, "Tavrin Warning");
  EXPECT_EQ(host.boxes[0].text, "Can't open out/tavrin.occ!    \nCheck if file is write protected");
  EXPECT_EQ(host.boxes[0].style, TAVRIN_MB_OK);
  EXPECT_TRUE(fs::exists("out/tavrin.tra"));

  reset_frame_state();
  EXPECT_EQ(init("-trace -no_out", model_, true), -1);
  // The blanks at the end are part of the message. Remote mode leaves out the second line that the
  // box shows.
  EXPECT_EQ(host.texts(TAVRIN_MSG_STATUS),
            std::vector<std::string>{"Can't open out/tavrin.occ!    "});
  EXPECT_TRUE(log_has("\n\nCan't open out/tavrin.occ!    \n"));
}

TEST_F(InitTest, EarlierInitialisationErrorFailsAtTheEnd) {
  // Set by hand before the call. The steps still run, and the flag is looked at only at the end,
  // where it turns the result into -1 and holds back the completion message.
  engine().life.init_error = true;  // never cleared within one load of the engine
  EXPECT_EQ(init("-no_out"), -1);
  EXPECT_TRUE(log_has("Error during initialization!\n\n"));
  EXPECT_TRUE(host.texts(TAVRIN_MSG_STATUS).empty());
  EXPECT_FALSE(engine().life.init_done);
}

TEST_F(InitTest, EmptyFabInRemoteModeForbidsSimulating) {
  tavrin_test::write_toolset_file("none/mach_dat.mset", {});
  EXPECT_EQ(init("-no_out", "none", true), 0);
  // The call returns 0 and reports completion, yet the simulation error is set. A host that looks
  // only at the result would miss that there is nothing to simulate.
  EXPECT_TRUE(engine().life.sim_error);
  EXPECT_EQ(
      host.texts(TAVRIN_MSG_STATUS),
      (std::vector<std::string>{"Number of machines less than 1", "Initialization completed"}));
}

TEST_F(InitTest, EmptyFabInMessageBoxModeEndsTheProcess) {
  tavrin_test::write_toolset_file("none/mach_dat.mset", {});
  // EXPECT_EXIT compares what the ending process writes to standard error, so the text must go
  // there and not to the recording host. The exit happens in a child process, and the test program
  // itself goes on.
  host.window.message_box = nullptr;  // boxes go to standard error
  EXPECT_EXIT(init("-no_out", "none"), testing::ExitedWithCode(255),
              "Error in libtavrin.so: Number of machines less than 1, program aborts!");
}

}  // namespace
}  // namespace tavrin
