// The command line: splitting, every option with its checks and messages, and
// the directories and file names that follow the options.
#include "frame/command_line.h"

#include <cstdlib>
#include <functional>

#include "engine_test_fixture.h"
#include "frame/engine_state.h"
#include "frame/reporting.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

// A second copy of the usage text, kept apart from kUsageText so that a change there makes the
// tests fail. The adjacent literals join into one string, and the blanks before some line ends
// belong to the text that is compared.
const char *const kExpectedUsage =
    "\n Usage:\n[-d [toolset no.]] [-t time] [-p1] [-op] [-in_op filename] [-use starttime]\n"
    "[-in_strt filename] [-in_mset filename] [-in_fto filename] [-out filename]\n[-in_dir dir] "
    "[-out_dir dir] [-trace [toolset no.]]   \n[-ff0 value] [-ff1 value] [-ff2 value] "
    "[-sptf_wait time] [-batch_wait time]  \n[-lot_y percent] [-waf_y percent] [-wip no_lots] "
    "[-buf buffer_no no_lots]\n[-rand_dur percent] [-rand_unl time] [-exp_dur] [-set_rand "
    "value] [-cost] \n[-all_cr] [-all_sptf] [-all_odd] [-all_edd] [-all_wspt] [-all_dispa "
    "value] \n[-no_out] [-cont_out] [-ga_mtbf [value]] [-ga_mttr [value]]\n\nDebug "
    "options:\n-no_mttr -no_maint -no_delay -no_setup -no_trans\n\n";

// Parsing tests share one cfg and the recording host of the base fixture. parse() renews cfg, but
// host boxes, host messages and engine flags carry over from one parse() to the next within a
// test.
class CommandLineTest : public EngineStateTest {
 protected:
  // Runs the splitter and the option reader only; the directory steps are not part of it. The
  // outcome is returned, while the settings are left in cfg for the test to look at.
  OptionsResult parse(const std::string &line) {
    // Back to the defaults first, so that a value set by an earlier line cannot make a later check
    // pass.
    cfg = RunConfig{};
    return read_options(split_command_line(line), cfg);
  }
  RunConfig cfg;
};

TEST(SplitCommandLine, CutsAtEndAndSplitsAtAnyWhiteSpace) {
  using Args = std::vector<std::string>;
  // The expected lists here start with an empty entry, so the first real option is at index 1.
  // Even an empty or blank line gives that one entry.
  EXPECT_EQ(split_command_line(""), Args{""});
  EXPECT_EQ(split_command_line("   "), Args{""});
  EXPECT_EQ(split_command_line(" -t\t5\n-p1\r\n"), (Args{"", "-t", "5", "-p1"}));
  // "End" cuts the line only as a word of its own: here "-t 7" is dropped, while "5End" in the
  // next check stays a single ordinary argument.
  EXPECT_EQ(split_command_line("-t 5 End -t 7"), (Args{"", "-t", "5"}));
  EXPECT_EQ(split_command_line("-t 5End"), (Args{"", "-t", "5End"}));
  EXPECT_EQ(split_command_line("End"), Args{""});
}

TEST(LeadingNumbers, ReadFromTheStartOfTheToken) {
  // Reading stops at the first character that no longer fits the number, so "42abc" gives 42.
  EXPECT_EQ(leading_int("42"), 42);
  EXPECT_EQ(leading_int("42abc"), 42);
  EXPECT_EQ(leading_int(" -7"), -7);
  EXPECT_EQ(leading_int("+7"), 7);
  // Text without a number gives 0, the same result as a real "0". Option code that accepts 0 as a
  // value therefore has to look at the token itself, as the "-d 0" and "-d x" rows of the options
  // table show.
  EXPECT_EQ(leading_int("abc"), 0);
  EXPECT_EQ(leading_int("-"), 0);
  // A number too large for the type becomes 0 and is not clamped to the nearest limit; the largest
  // 32-bit value in the next check is still read exactly.
  EXPECT_EQ(leading_int("-99999999999999999999"), 0);
  EXPECT_EQ(leading_int("2147483647"), 2147483647);
  EXPECT_DOUBLE_EQ(leading_decimal("2.5x"), 2.5);
  EXPECT_DOUBLE_EQ(leading_decimal("1e2"), 100.0);
  EXPECT_DOUBLE_EQ(leading_decimal(".5"), 0.5);
  // An exponent mark without digits is left out of the number, so "3e" reads as 3.
  EXPECT_DOUBLE_EQ(leading_decimal("3e"), 3.0);
  // The words nan and inf, which strtod would accept, count as no number here, and an overflowing
  // "1e999" gives 0 instead of infinity. Range checks after the call thus have an ordinary finite
  // value to compare.
  EXPECT_DOUBLE_EQ(leading_decimal("nan"), 0.0);
  EXPECT_DOUBLE_EQ(leading_decimal("inf"), 0.0);
  EXPECT_DOUBLE_EQ(leading_decimal("1e999"), 0.0);
}

// One row of the options table: a command line, the expected outcome and an optional look at the
// resulting settings. Rows that expect a failure pass nullptr, because only the outcome matters
// there.
struct OptionCase {
  const char *line;
  OptionsResult result;
  std::function<void(const RunConfig &)> check;
};

TEST_F(CommandLineTest, OptionsTable) {
  const auto ready = OptionsResult::kReady;
  const auto failed = OptionsResult::kFailed;
  const OptionCase cases[] = {
      {"", ready,
       [](const RunConfig &c) {
         // An empty line is valid and shows the defaults that later rows build on, such as total
         // time 200000 and the toolset number 1000 that stays when -d or -trace gets no number.
         EXPECT_EQ(c.total_time, 200000);
         EXPECT_EQ(c.debug_toolset, 1000);
         EXPECT_EQ(c.strt_file, "singlelot");
         EXPECT_FLOAT_EQ(c.class_flow_factor[1], 2.5f);
       }},
      {"-d 0", ready,
       [](const RunConfig &c) {
         // Toolset 0 exists, so a plain "0" must be accepted although unreadable text also reads
         // as 0. Only the exact token "0" gets this treatment: "-d x" and "-trace 00" both fail.
         EXPECT_TRUE(c.debug_on);
         EXPECT_EQ(c.debug_toolset, 0);
       }},
      {"-d 7", ready, [](const RunConfig &c) { EXPECT_EQ(c.debug_toolset, 7); }},
      {"-d -trace", ready,
       [](const RunConfig &c) {
         // The number after -d is optional. A following token that is itself an option is not
         // swallowed: -trace is still carried out and both toolset numbers stay at 1000.
         EXPECT_EQ(c.debug_toolset, 1000);
         EXPECT_TRUE(c.trace_on);
         EXPECT_EQ(c.trace_toolset, 1000);
       }},
      {"-d", ready, [](const RunConfig &c) { EXPECT_TRUE(c.debug_on); }},
      {"-d x", failed, nullptr},
      {"-trace 3", ready, [](const RunConfig &c) { EXPECT_EQ(c.trace_toolset, 3); }},
      {"-trace 00", failed, nullptr},
      {"-waf_y 0", ready,
       [](const RunConfig &c) {
         // A yield of 0 percent is a real setting when written as "0", so the switch goes on and
         // the value is 0.
         EXPECT_TRUE(c.wafer_yield_on);
         EXPECT_EQ(c.wafer_yield, 0);
       }},
      {"-waf_y 100", ready, [](const RunConfig &c) { EXPECT_EQ(c.wafer_yield, 100); }},
      {"-waf_y 00", ready,
       [](const RunConfig &c) {
         // "00" reads as 0 but is not the token "0", so it counts as a bad value. A bad yield does
         // not fail the line: the switch stays off and the preset 100 remains. A missing yield
         // value, by contrast, does fail it.
         EXPECT_FALSE(c.wafer_yield_on);
         EXPECT_EQ(c.wafer_yield, 100);
       }},
      {"-lot_y 101 -t 5", ready,
       [](const RunConfig &c) {
         // 101 is above the range and is dropped together with its option; reading goes on behind
         // it, which the total time of 5 proves.
         EXPECT_FALSE(c.lot_yield_on);
         EXPECT_EQ(c.total_time, 5);
       }},
      {"-lot_y 50", ready,
       [](const RunConfig &c) {
         EXPECT_TRUE(c.lot_yield_on);
         EXPECT_EQ(c.lot_yield, 50);
       }},
      {"-waf_y", failed, nullptr},
      {"-ff0 1.5 -ff1 0.5 -ff2 1e999", ready,
       [](const RunConfig &c) {
         // 1.5 is taken, 0.5 is refused and leaves 2.5, and 1e999 reads as 0 and leaves 4.0. As
         // with yields, a bad factor keeps the preset and the line stays valid, but a missing one
         // fails.
         EXPECT_FLOAT_EQ(c.class_flow_factor[0], 1.5f);
         EXPECT_FLOAT_EQ(c.class_flow_factor[1], 2.5f);
         EXPECT_FLOAT_EQ(c.class_flow_factor[2], 4.0f);
       }},
      {"-ff2", failed, nullptr},
      {"-set_rand 5", ready, [](const RunConfig &c) { EXPECT_EQ(c.seed, 5); }},
      {"-set_rand 0", failed, nullptr},
      {"-set_rand 99999999999", failed, nullptr},  // too large to hold: read as 0
      {"-set_rand 12abc", ready, [](const RunConfig &c) { EXPECT_EQ(c.seed, 12); }},
      {"-sptf_wait 30 -batch_wait 40", ready,
       [](const RunConfig &c) {
         EXPECT_EQ(c.sptf_wait, 30);
         EXPECT_EQ(c.batch_wait, 40);
       }},
      {"-batch_wait -1", failed, nullptr},
      {"-p1 -no_mttr -no_maint -no_delay -no_setup -no_trans -no_out -cont_out -op -cost AAA",
       ready,
       [](const RunConfig &c) {
         // Switches without a value can follow each other in one line. The loose word after -cost
         // does not make the line fail.
         EXPECT_TRUE(c.p1_mode && c.no_mttr && c.no_maint && c.no_delay && c.no_setup &&
                     c.no_trans && c.no_out && c.cont_out && c.operators_on && c.cost_on);
       }},
      {"-all_cr -all_dispa 101", ready,
       [](const RunConfig &c) { EXPECT_EQ(c.dispatch_rule_all, 101); }},
      {"-all_wspt", ready, [](const RunConfig &c) { EXPECT_EQ(c.dispatch_rule_all, 5); }},
      {"-all_dispa", failed, nullptr},
      {"-in_op ops.txt", ready,
       [](const RunConfig &c) {
         // Naming an operators file also switches operators on, so -op is not needed beside
         // -in_op.
         EXPECT_TRUE(c.operators_on);
         EXPECT_EQ(c.operators_file, "ops.txt");
       }},
      {"-in_op", failed, nullptr},
      {"-t 0", failed, nullptr},
      {"-t", failed, nullptr},
      {"-t 400000 -use 300000", ready, [](const RunConfig &c) { EXPECT_EQ(c.use_start, 300000); }},
      {"-use 0", failed, nullptr},
      {"-in_strt lots.strt", ready,
       [](const RunConfig &c) { EXPECT_EQ(c.strt_file, "lots.strt"); }},
      {"-in_mset a.b.mset", ready,
       [](const RunConfig &c) {
         // The cost file has no option of its own here: its name comes from the toolset file. Only
         // the last extension is exchanged, so "a.b.mset" leads to "a.b.cost" and a name without
         // extension simply gets ".cost" added.
         EXPECT_EQ(c.mset_file, "a.b.mset");
         EXPECT_EQ(c.cost_file, "a.b.cost");
       }},
      {"-in_mset plain", ready, [](const RunConfig &c) { EXPECT_EQ(c.cost_file, "plain.cost"); }},
      {"-in_fto m.fto", ready, [](const RunConfig &c) { EXPECT_EQ(c.fto_file, "m.fto"); }},
      {"-out run.x", ready,
       [](const RunConfig &c) {
         // The extension given to -out is thrown away, and the base that is left gets a separate
         // ending for each output file: "run.x" becomes run.out, run.occ and run.prod.
         EXPECT_EQ(c.out_base, "run");
         EXPECT_EQ(c.out_file, "run.out");
         EXPECT_EQ(c.occ_file, "run.occ");
         EXPECT_EQ(c.prod_file, "run.prod");
       }},
      {"-out", failed, nullptr},
      {"-in_dir a -out_dir b", ready,
       [](const RunConfig &c) {
         EXPECT_EQ(c.in_dir, "a");
         EXPECT_EQ(c.out_dir, "b");
       }},
      {"-in_dir", failed, nullptr},
      {"-buf 3 7", ready,
       [](const RunConfig &c) {
         // -buf needs two numbers, first the toolset and then the lots, and neither may be 0.
         // Whether the toolset exists cannot be told before the model is loaded, so that check
         // belongs to the initialisation.
         EXPECT_EQ(c.buffer_limit_toolset, 3);
         EXPECT_EQ(c.buffer_limit_lots, 7);
       }},
      {"-buf 0 5", failed, nullptr},
      {"-buf 5", failed, nullptr},
      {"-buf 5 0", failed, nullptr},
      {"-rand_dur 20", ready,
       [](const RunConfig &c) {
         EXPECT_TRUE(c.rand_dur_on);
         EXPECT_EQ(c.rand_dur_percent, 20);
       }},
      {"-rand_dur x", failed, nullptr},
      {"-exp_dur -rand_dur 20 -t 9", ready,
       [](const RunConfig &c) {
         // Of the two duration options the first one wins. The ignored -rand_dur still has to
         // consume its 20; left in place, that number would be read as an unknown option and -t 9
         // would not be reached.
         EXPECT_TRUE(c.exp_dur_on);
         EXPECT_FALSE(c.rand_dur_on);
         EXPECT_EQ(c.total_time, 9);
       }},
      {"-exp_dur -rand_dur", ready, [](const RunConfig &c) { EXPECT_FALSE(c.rand_dur_on); }},
      {"-rand_dur 20 -exp_dur", ready, [](const RunConfig &c) { EXPECT_FALSE(c.exp_dur_on); }},
      {"-rand_unl 4", ready,
       [](const RunConfig &c) {
         EXPECT_TRUE(c.rand_unl_on);
         EXPECT_EQ(c.rand_unl, 4);
       }},
      {"-rand_unl", failed, nullptr},
      {"-wip 12", ready, [](const RunConfig &c) { EXPECT_EQ(c.wip_limit, 12); }},
      {"-wip 0", failed, nullptr},
      {"-ga_mtbf -t 1000", ready,
       [](const RunConfig &c) {
         // The value of -ga_mtbf is optional as well: "-t" is not a number, so 0.7 is used and -t
         // is read as the next option. The matching value for -ga_mttr is 1.3.
         EXPECT_DOUBLE_EQ(c.ga_mtbf, 0.7);
         EXPECT_EQ(c.total_time, 1000);
       }},
      {"-ga_mtbf 2.5 -ga_mttr", ready,
       [](const RunConfig &c) {
         EXPECT_DOUBLE_EQ(c.ga_mtbf, 2.5);
         EXPECT_DOUBLE_EQ(c.ga_mttr, 1.3);
       }},
      {"-ga_mttr 0", failed, nullptr},  // 0 is left to be read as an option
      {"-t 5 End -t 7", ready, [](const RunConfig &c) { EXPECT_EQ(c.total_time, 5); }},
      {"-T 5", failed, nullptr},
  };
  // EXPECT instead of ASSERT lets the remaining rows run after a mismatch, and the trace adds the
  // failing command line to the report.
  for (const OptionCase &c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(parse(c.line), c.result);
    // An empty std::function must not be called, as it would throw, so rows with nullptr stop at
    // the outcome.
    if (c.check) c.check(cfg);
  }
}

// Only the last path part of a name has an extension; a dot in a folder name
// stays, so that runs into "../res/run1" and "../res/run2" keep apart.
TEST_F(CommandLineTest, ExtensionIsCutInTheLastPathPartOnly) {
  // A file name as typed and the base that must be left of it. The name is used for both -out and
  // -in_mset, so that output names and the cost file name are held to the same cutting rule.
  struct NameCase {
    const char *name;
    const char *base;
  };
  const NameCase cases[] = {
      {"results.txt", "results"},
      {"run", "run"},
      {"../res/run1", "../res/run1"},
      {"./run", "./run"},
      {"a.b/c", "a.b/c"},
      {"a.b/c.d.e", "a.b/c.d"},
      {"/tmp/x.y/run.out", "/tmp/x.y/run"},
  };
  // "a.b/c.d.e" loses only ".e" and gives "a.b/c.d.out", while "a.b/c" has no dot after its last
  // slash and is kept whole.
  for (const NameCase &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(parse(std::string("-out ") + c.name + " -in_mset " + c.name), OptionsResult::kReady);
    EXPECT_EQ(cfg.out_base, c.base);
    EXPECT_EQ(cfg.out_file, std::string(c.base) + ".out");
    EXPECT_EQ(cfg.exo_file, std::string(c.base) + ".exo");
    EXPECT_EQ(cfg.cost_file, std::string(c.base) + ".cost");
  }
}

TEST_F(CommandLineTest, UsageTextIsExact) {
  EXPECT_STREQ(kUsageText, kExpectedUsage);
}

TEST_F(CommandLineTest, UsageErrorInMessageBoxMode) {
  EXPECT_EQ(parse("-t"), OptionsResult::kFailed);
  // A usage error marks the engine as failed besides returning kFailed, so code that looks only at
  // the flag notices it too.
  EXPECT_TRUE(engine().life.init_error);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].title, "Tavrin Error");
  EXPECT_EQ(host.boxes[0].text, kExpectedUsage);
  EXPECT_EQ(host.boxes[0].style, TAVRIN_MB_OK | TAVRIN_MB_ICONERROR);
  // In message box mode the host gets the box alone, with no status message in addition.
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(CommandLineTest, UsageErrorInRemoteMode) {
  // The same kind of error is now routed differently: no box, a short status message for the host,
  // and the long usage text in the log only.
  engine().host.remote_mode = true;
  EXPECT_EQ(parse("-buf 1"), OptionsResult::kFailed);
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_EQ(host.texts(TAVRIN_MSG_STATUS), std::vector<std::string>{"Command line error"});
  EXPECT_EQ(log(), std::string("\nCommand line error\n\n") + kExpectedUsage);
}

TEST_F(CommandLineTest, UnknownOptionInBothModes) {
  const std::string text = std::string("\n Unknown option -x\n") + kExpectedUsage;
  // Reading stops at the unknown option. The -t 5 in front of it has already taken effect, the -t
  // 6 behind it is not read, so total time ends as 5.
  EXPECT_EQ(parse("-t 5 -x -t 6"), OptionsResult::kFailed);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, text);
  EXPECT_EQ(host.boxes[0].style, TAVRIN_MB_ICONERROR);
  EXPECT_EQ(cfg.total_time, 5);

  engine().host.remote_mode = true;
  EXPECT_EQ(parse("-x"), OptionsResult::kFailed);
  // For an unknown option the host receives the whole text including the usage, unlike the short
  // status of a usage error. The single entry also shows that the first half, in message box mode,
  // sent no status message.
  EXPECT_EQ(host.texts(TAVRIN_MSG_STATUS), std::vector<std::string>{text});
  EXPECT_EQ(log(), "\n" + text);
}

TEST_F(CommandLineTest, SecondRuleAndDurationConflictsAreSentAndLogged) {
  // A rule number given by -all_dispa holds against later named rules, which are skipped with a
  // notice. In the other order, "-all_cr -all_dispa 101" in the options table, the number replaces
  // the named rule.
  EXPECT_EQ(parse("-all_dispa 101 -all_cr -all_odd -rand_dur 5 -exp_dur"), OptionsResult::kReady);
  EXPECT_EQ(cfg.dispatch_rule_all, 101);
  const std::vector<std::string> expected{
      "A dispatch rule is already set, -all_cr will be ignored.",
      "A dispatch rule is already set, -all_odd will be ignored.",
      "-rand_dur already set, -exp_dur ignored"};
  EXPECT_EQ(host.texts(TAVRIN_MSG_STATUS), expected);
  // The log puts a line break before and after each notice, while the host gets the bare text.
  EXPECT_EQ(log(),
            "\nA dispatch rule is already set, -all_cr will be ignored.\n"
            "\nA dispatch rule is already set, -all_odd will be ignored.\n"
            "\n-rand_dur already set, -exp_dur ignored\n");
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_EQ(parse("-exp_dur -rand_dur 5"), OptionsResult::kReady);
  // Only the last message is compared because the host still holds the three from the first parse.
  EXPECT_EQ(host.texts(TAVRIN_MSG_STATUS).back(), "-exp_dur already set, -rand_dur ignored");
}

TEST_F(CommandLineTest, BadYieldAndFlowFactorGoToStandardError) {
  // These three messages go straight to standard error and not through the host, so the stream
  // itself is captured. Capturing has to start before parse().
  testing::internal::CaptureStderr();
  parse("-waf_y 101 -lot_y x -ff1 0.9");
  // "x" reads as 0 and is refused for the yield just like 101. The two blanks before 2.5 are part
  // of the expected text.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\nError in fab wafer yield definition, preset value 100 is used.\n"
            "\nError in fab lot yield definition, preset value 100 is used.\n"
            "\nError in flow factor definition, preset value  2.5 is used.\n");
}

TEST_F(CommandLineTest, UseNotBelowTotalTimeWarns) {
  // The limit is the total time known when -use is read. At that point it is still 200000, so
  // 300000 is refused although -t raises the total later; with -t 400000 placed first the same
  // value is accepted.
  EXPECT_EQ(parse("-use 300000 -t 400000"), OptionsResult::kReady);
  EXPECT_EQ(cfg.use_start, 0);
  EXPECT_EQ(cfg.total_time, 400000);
  const std::string lines =
      "***** Warning *****\nArgument to -use has to be smaller than simulation time (argument "
      "to -t).\n -use 0 assumed !";
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].title, "Tavrin Warning");
  EXPECT_EQ(host.boxes[0].text, lines);
  EXPECT_EQ(host.boxes[0].style, TAVRIN_MB_OK);
  EXPECT_EQ(log(), lines + "\n");

  engine().host.remote_mode = true;
  // Equal is not enough: 200000 against the default total of 200000 is refused, since the start
  // has to be strictly smaller.
  parse("-use 200000");
  EXPECT_EQ(host.texts(TAVRIN_MSG_STATUS), std::vector<std::string>{lines});
}

TEST_F(CommandLineTest, IssueEndsReadingAtOnce) {
  // -issue returns before the next token is looked at. The unknown -x therefore leaves no error
  // flag and no usage text.
  EXPECT_EQ(parse("-issue -x"), OptionsResult::kIssue);
  EXPECT_EQ(log(), "\n     Issue number 1\n");
  EXPECT_FALSE(engine().life.init_error);
  EXPECT_EQ(parse("-no_out -issue"), OptionsResult::kIssue);
  EXPECT_EQ(log(), "\n     Issue number 1\n");
}

// The steps after the options, with real directories.
class FinishTest : public CommandLineTest {
 protected:
  // Goes through the whole command line path, options first and then directories and file names,
  // and is true only for kReady. Seed 77 is set beforehand so that the logged seed is predictable
  // when the line has no -set_rand.
  bool finish(const std::string &line) {
    cfg = RunConfig{};
    cfg.seed = 77;
    return apply_command_line(line, cfg) == OptionsResult::kReady;
  }
};

TEST_F(FinishTest, JoinsNamesWithExistingDirectories) {
  fs::create_directory("model");
  fs::create_directory("results");
  ASSERT_TRUE(finish("-in_dir model -out_dir results -in_strt lots.strt -out run"));
  // The input directory is put in front of names from the line and of default names alike, and the
  // derived cost file gets it too.
  EXPECT_EQ(cfg.strt_file, "model/lots.strt");
  EXPECT_EQ(cfg.mset_file, "model/mach_dat.mset");
  EXPECT_EQ(cfg.fto_file, "model/mach_dat.fto");
  EXPECT_EQ(cfg.operators_file, "model/operators.in");
  EXPECT_EQ(cfg.cost_file, "model/mach_dat.cost");
  EXPECT_EQ(cfg.out_base, "results/run");
  EXPECT_EQ(cfg.out_file, "results/run.out");
  EXPECT_EQ(cfg.tra_file, "results/run.tra");
  // The order is fixed: first the seed, then the two directories.
  EXPECT_EQ(log(),
            "\nSeed value used: 77\n"
            "\nTAVRIN_IN_DIR = model\n"
            "TAVRIN_OUT_DIR = results\n\n");
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(FinishTest, NoLotStartFileNoticeAndSingleLotKept) {
  fs::create_directory("model");
  ASSERT_TRUE(finish("-in_dir model -out_dir . -no_out"));
  // "singlelot" is the default that means no lot start file was given, so it must not be joined
  // with the input directory. Joined, it would look like a real file name.
  EXPECT_EQ(cfg.strt_file, "singlelot");
  // The whole log is compared: with -no_out the seed and directory lines are absent, but this
  // notice is still written.
  EXPECT_EQ(log(), "\nNo input file *.strt has been defined!\nLots are now started manually.\n");
  EXPECT_EQ(host.texts(TAVRIN_MSG_LOT),
            std::vector<std::string>{"No *.strt file is specified. Please start lots manually!"});
}

TEST_F(FinishTest, LongFileNamesAreKeptWhole) {
  fs::create_directory("model");
  // 200 characters, 206 with "model/" in front, must come through without being cut.
  const std::string name(200, 'n');
  ASSERT_TRUE(finish("-in_dir model -out_dir . -in_strt " + name));
  EXPECT_EQ(cfg.strt_file, "model/" + name);
}

TEST_F(FinishTest, MissingInputDirectory) {
  EXPECT_FALSE(finish("-in_dir nowhere -out_dir ."));
  // A missing input directory sets the simulation error and leaves the initialisation error alone,
  // so the two flags have to be checked separately.
  EXPECT_TRUE(engine().life.sim_error);
  EXPECT_FALSE(engine().life.init_error);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].title, "Error in libtavrin.so");
  EXPECT_EQ(host.boxes[0].text, "\nDirectory nowhere not found!\n");
  EXPECT_EQ(host.boxes[0].style, TAVRIN_MB_OK);
  EXPECT_NE(log().find("Directory nowhere not found!\n\n"), std::string::npos);

  engine().host.remote_mode = true;
  EXPECT_FALSE(finish("-in_dir nowhere -out_dir . -no_out"));
  EXPECT_EQ(host.texts(TAVRIN_MSG_STATUS),
            std::vector<std::string>{"\nDirectory nowhere not found!\n"});
  EXPECT_NE(log().find("Directory nowhere not found!\n\n\n\nDirectory nowhere not found!\n"),
            std::string::npos);
}

TEST_F(FinishTest, OutputDirectoryIsCreatedOneLevel) {
  fs::create_directory("model");
  ASSERT_TRUE(finish("-in_dir model -out_dir fresh -no_out"));
  EXPECT_TRUE(fs::is_directory("fresh"));
  EXPECT_NE(log().find("Directory fresh not found!\n\nDirectory fresh created!\n\n"),
            std::string::npos);

  // Only the last folder of the path is made. Since "deep" is missing, "deep/er" fails, and no
  // half-made "deep" may be left behind.
  EXPECT_FALSE(finish("-in_dir model -out_dir deep/er -no_out"));
  EXPECT_FALSE(fs::exists("deep"));
  EXPECT_NE(log().find("Directory deep/er not found!\n\nCould not make directory deep/er !\n\n"),
            std::string::npos);
  // Trouble with the output directory is written to the log only, whereas a missing input
  // directory is also reported to the host.
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_TRUE(host.texts(TAVRIN_MSG_STATUS).empty());
}

TEST_F(FinishTest, DirectoriesFromTheEnvironmentThenTheBuiltInDefault) {
  fs::create_directory("env_in");
  fs::create_directory("env_out");
  ::setenv("TAVRIN_IN_DIR", "env_in", 1);
  ::setenv("TAVRIN_OUT_DIR", "env_out", 1);
  // Neither the line nor cfg names a directory, so both come from the environment.
  ASSERT_TRUE(finish("-no_out"));
  EXPECT_EQ(cfg.mset_file, "env_in/mach_dat.mset");
  EXPECT_EQ(cfg.out_file, "env_out/tavrin.out");

  // The host's own directory wins over the environment.
  cfg = RunConfig{};
  // finish() cannot be used for this case: it would replace cfg and wipe the directory set here.
  cfg.in_dir = "env_out";
  ASSERT_EQ(apply_command_line("-no_out", cfg), OptionsResult::kReady);
  EXPECT_EQ(cfg.mset_file, "env_out/mach_dat.mset");

  ::unsetenv("TAVRIN_IN_DIR");
  ::unsetenv("TAVRIN_OUT_DIR");
  // The result is not checked, because the built-in directory need not exist on the machine that
  // runs the test. Only the chosen name counts.
  finish("-no_out");
  EXPECT_EQ(cfg.in_dir, std::string(TAVRIN_DEFAULT_BASE_DIR) + "in");
}

}  // namespace
}  // namespace tavrin
