// The single end-of-run files, written from given figures: layouts byte for
// byte, the retry dialogues of the two exports, and the failure texts.
#include "stats/final_output_files.h"

#include <functional>
#include <regex>
#include <sstream>

#include "engine_reset.h"
#include "frame/engine_state.h"
#include "frame/reporting.h"
#include "output/write_failure_support.h"
#include "test_support.h"

namespace {

using tavrin::FinishedLot;
using tavrin_test::read_file;
namespace fs = std::filesystem;

// Checks the writers of the end-of-run files by handing them made-up figures and comparing the
// files, the console log and the host's messages with exact texts. The writers take their file
// names, host mode and retry input from the global engine state, so the fixture renews that state
// around each test and attaches a recording host. Remote mode is the starting point, and tests
// that need a dialogue switch it off. Later tests send the same writers to paths that cannot be
// opened and to a full device, and check their answers as well as their messages.
class FinalOutputFilesTest : public tavrin_test::ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    tavrin_test::fresh_engine();
    tavrin::engine().host.remote_mode = true;
    tavrin::engine().host.host_window = host.handle;
    tavrin::console_log().open("console.log");
  }
  void TearDown() override {
    // The engine state still points at this fixture's host, so it is renewed before that host is
    // destroyed.
    tavrin_test::fresh_engine();
    ScratchDirTest::TearDown();
  }
  std::string console() {
    // Buffered lines would be missing from the file without this flush.
    tavrin::console_log().flush();
    return read_file("console.log");
  }
  tavrin_test::RecordingHost host;
};

// Fills in 25 wafers, priority 0 and a due time 100 after the start; the last field is the cycle
// time, so a start of 10 and a stop of 60 give 50.
FinishedLot finished(std::int32_t lot, std::int32_t proc, std::int32_t prod, std::int32_t start,
                     std::int32_t stop) {
  return {lot, proc, prod, 25, 0, start, start + 100, stop, stop - start};
}

// Key columns appear in the order in which the lots first use them, so process 7 precedes 3. Lot 2
// belongs to the second column and gets an extra tab before its 70. The 9 in the heading is the
// count passed in, not the number of lots listed; the 2 counts distinct keys.
TEST_F(FinalOutputFilesTest, ExportsPutEachCycleTimeInItsKeyColumn) {
  const tavrin::FinishedLots lots = {finished(1, 7, 40, 10, 60), finished(2, 3, 41, 20, 90),
                                     finished(3, 7, 41, 30, 95)};
  tavrin::engine().config.use_start = 500;
  tavrin::write_cycle_time_export(tavrin::CycleTimeKey::kProcess, lots, 9);
  tavrin::write_cycle_time_export(tavrin::CycleTimeKey::kProduct, lots, 9);
  EXPECT_EQ(read_file("tavrin.exo"),
            "lots\tprocs.\tusage\n9\t2\t500\n"
            "lot:\tproc:\tprod.:\twafers:\tprio:\tstart:\tdue:\tstop:\t7\t3\n"
            "1\t7\t40\t25\t0\t10\t110\t60\t50\n"
            "2\t3\t41\t25\t0\t20\t120\t90\t\t70\n"
            "3\t7\t41\t25\t0\t30\t130\t95\t65\n");
  EXPECT_EQ(read_file("tavrin.prod"),
            "lots\tprods.\tusage\n9\t2\t500\n"
            "lot:\tproc:\tprod:\twafers:\tprio:\tstart:\tdue:\tstop:\t40\t41\n"
            "1\t7\t40\t25\t0\t10\t110\t60\t50\n"
            "2\t3\t41\t25\t0\t20\t120\t90\t\t70\n"
            "3\t7\t41\t25\t0\t30\t130\t95\t\t65\n");
}

// An export without lots would hold nothing but headings, so no file stays behind and the console
// says why.
TEST_F(FinalOutputFilesTest, ExportsOfARunWithoutLotsAreRemoved) {
  tavrin::write_cycle_time_export(tavrin::CycleTimeKey::kProcess, {}, 0);
  tavrin::write_cycle_time_export(tavrin::CycleTimeKey::kProduct, {}, 0);
  EXPECT_FALSE(fs::exists("tavrin.exo"));
  EXPECT_FALSE(fs::exists("tavrin.prod"));
  EXPECT_EQ(console(),
            "Error during creating tavrin.exo !\ntavrin.out empty ?\n"
            "Error during creating tavrin.prod !\ntavrin.out empty ?\n");
}

const char *const kExoLocked =
    "Could not open no_dir/x.exo.\nFile may be locked by another user.\n"
    "Close other application and continue with OK or CANCEL for exit.";

// Remote mode must not wait for a person, so the writer sends a status message and opens no box.
// The console copy gets a line break on either side.
TEST_F(FinalOutputFilesTest, ExoInRemoteModeIsSkippedWithAMessage) {
  tavrin::engine().config.exo_file = "no_dir/x.exo";
  tavrin::write_cycle_time_export(tavrin::CycleTimeKey::kProcess, {finished(1, 1, 1, 0, 9)}, 1);
  EXPECT_EQ(host.texts(TAVRIN_MSG_STATUS), std::vector<std::string>{kExoLocked});
  EXPECT_EQ(console(), "\n" + std::string(kExoLocked) + "\n");
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(FinalOutputFilesTest, ExoQuestionRetriesOnOkAndSkipsOnCancel) {
  // A person who frees the file and answers OK: the second attempt succeeds.
  struct Person {
    // The host window takes a plain function pointer, so the answer is a static function without
    // captures. Creating the directory here is what lets the second attempt open the file.
    static int answer(void *, const char *, const char *, int) {
      fs::create_directory("no_dir");
      return TAVRIN_IDOK;
    }
  };
  TavrinHostWindow freeing{nullptr, &Person::answer, nullptr};
  tavrin::engine().host.remote_mode = false;
  tavrin::engine().host.host_window = &freeing;
  tavrin::engine().config.exo_file = "no_dir/x.exo";
  tavrin::write_cycle_time_export(tavrin::CycleTimeKey::kProcess, {finished(1, 1, 1, 0, 9)}, 1);
  EXPECT_TRUE(fs::exists("no_dir/x.exo"));

  // From here the recording host answers, so its single box belongs to the cancelled question
  // alone. The path changes too, because no_dir now exists.
  tavrin::engine().host.host_window = host.handle;
  host.box_answer = TAVRIN_IDCANCEL;
  tavrin::engine().config.exo_file = "other_dir/x.exo";
  tavrin::write_cycle_time_export(tavrin::CycleTimeKey::kProcess, {finished(1, 1, 1, 0, 9)}, 1);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].title, "Tavrin Warning");
  EXPECT_EQ(host.boxes[0].style, TAVRIN_MB_OKCANCEL | TAVRIN_MB_ICONWARNING);
  EXPECT_FALSE(fs::exists("other_dir/x.exo"));
}

// This export asks on the console and reads its answers from a stream, even though the fixture has
// set remote mode.
TEST_F(FinalOutputFilesTest, ProdRetryStopsAtQuitEndOfInputOrThirdAttempt) {
  const std::string question =
      "\nCould not open no_dir/x.prod.\nFile may be locked by another user.\n"
      "Close other application and continue with RETURN or q for exit.\n";
  struct Case {
    const char *input;
    int questions;
    std::string last_line;
  };
  // A line other than q means try again. The last case offers four answers, but the third failed
  // attempt ends the questions; an empty stream ends them after the first, so an unattended run
  // cannot hang.
  const Case cases[] = {
      {"q\n", 1, ""},
      {"again\nq\n", 2, ""},
      {"", 1, "no_dir/x.prod skipped: no answer on standard input.\n"},
      {"\n\n\n\n", 3, "no_dir/x.prod skipped after 3 attempts.\n"},
  };
  tavrin::engine().config.prod_file = "no_dir/x.prod";
  for (const auto &c : cases) {
    SCOPED_TRACE(c.input);
    tavrin::console_log().close();
    // Truncating gives each case an empty log, since the comparison below covers the whole text.
    tavrin::console_log().open("console.log", std::ios::trunc);
    std::istringstream input(c.input);
    // The engine keeps only a pointer to this stream, so it has to be set anew for each case.
    tavrin::engine().output.prod_retry_input = &input;
    tavrin::write_cycle_time_export(tavrin::CycleTimeKey::kProduct, {finished(1, 1, 1, 0, 9)}, 1);
    std::string expected;
    for (int i = 0; i < c.questions; ++i) expected += question;
    EXPECT_EQ(console(), expected + c.last_line);
  }
}

// With a period of 100 minutes, busy minutes and percentages are the same numbers. Tool set 0
// averages (50 + 25 + 0) / 3 = 25 and has an occupancy of 150 / 100 = 1.5. For tool set 2 the
// average of 99.5 is cut to 99, while the occupancy of 0.99 is rounded to 1.0.
TEST_F(FinalOutputFilesTest, UseTableLayoutAndArithmetic) {
  std::vector<tavrin::ToolsetUsage> toolsets(3);
  toolsets[0] = {90, 4, 150, {50, 25, 0}};  // wait 22.5 -> 22; occupancy 1.5
  toolsets[1] = {7, 0, 0, {100}};           // no arrivals: mean wait 0
  toolsets[2] = {0, 1, 99, {99, 100}};      // 99 % and 100 %
  tavrin::write_use_table("t.use", "Mon Dec 14 05:00:00 2026", toolsets, 100);
  EXPECT_EQ(read_file("t.use"),
            "Buffer and machine usage   Mon Dec 14 05:00:00 2026\n\n"
            "toolset  mean    mean     average   per machine\n"
            "number   wait  occupancy  usage[%]  usage[%]\n"
            "  0        22      1.5      25        50      25       0 \n"
            "  1         0      0.0     100       100 \n"
            "  2         0      1.0      99        99     100 \n");
}

// The mean wait, 10 / 2 = 5, does not depend on the period and is still shown. The columns that
// divide by the period read zero when it is not positive.
TEST_F(FinalOutputFilesTest, UseTableWithoutMeasuredPeriodReadsZero) {
  tavrin::write_use_table("t.use", "", {{10, 2, 30, {40}}}, -50);
  EXPECT_EQ(read_file("t.use"),
            "Buffer and machine usage   \n\n"
            "toolset  mean    mean     average   per machine\n"
            "number   wait  occupancy  usage[%]  usage[%]\n"
            "  0         5      0.0       0         0 \n");
}

TEST_F(FinalOutputFilesTest, UnopenableUseFileGoesToTheConsole) {
  tavrin::write_use_table("no_dir/t.use", "", {}, 100);
  EXPECT_EQ(console(), "\nCould not open no_dir/t.use.\n");
}

TEST_F(FinalOutputFilesTest, TraceSeries) {
  tavrin::write_wip_series("t.wip", {{11, 1}, {57, 0}});
  // Entries hold time, tool set and buffer, but the file puts the tool set first: {12, 3, 1}
  // becomes 3, 12, 1.
  tavrin::write_buffer_series("t.buf", {{12, 3, 1}, {14, 3, 0}});
  EXPECT_EQ(read_file("t.wip"), "time\twip\n11\t1\n57\t0\n");
  EXPECT_EQ(read_file("t.buf"), "toolset\ttime\tbuffer\n3\t12\t1\n3\t14\t0\n");
  tavrin::write_wip_series("no_dir/t.wip", {{1, 1}});  // skipped silently
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(console(), "");
}

// Values are padded to eight characters with no separator of their own, so the nine digits of
// 123456789 run straight into the following 2 and push the rest of the line along. The existing
// heading stays, since lines are appended.
TEST_F(FinalOutputFilesTest, OutLotLinesPadToEightAndLongValuesPush) {
  tavrin_test::write_file("tavrin.out", "header\n");
  ASSERT_EQ(tavrin::append_out_lot_lines(
                {{1, 2, 3, 25, 0, 10, 70, 59, 49}, {123456789, 2, 3, 25, 1, -5, 7, 59, 64}}),
            tavrin::OutLines::kWritten);
  EXPECT_EQ(read_file("tavrin.out"),
            "header\n"
            "1       2       3       25      0       10      70      59      49      \n"
            "1234567892       3       25      1       -5      7       59      64      \n");
}

// Having no lots is not a failure to write: the answer is still kWritten, and the console carries
// the note.
TEST_F(FinalOutputFilesTest, OutWithoutLotsNotesItOnTheConsole) {
  ASSERT_EQ(tavrin::append_out_lot_lines({}), tavrin::OutLines::kWritten);
  EXPECT_EQ(console(), "Error during creating tavrin.out !\nNo processed lots available ?\n");
}

// Unlike a locked export, which is merely skipped, a main output file that cannot be opened marks
// the simulation as failed.
TEST_F(FinalOutputFilesTest, UnopenableOutInRemoteModeSetsSimError) {
  tavrin::engine().config.out_file = "no_dir/x.out";
  EXPECT_EQ(tavrin::append_out_lot_lines({}), tavrin::OutLines::kNotOpened);
  const std::string text = "\nCould not open no_dir/x.out.\nFile may be locked by another user.\n";
  EXPECT_EQ(host.texts(TAVRIN_MSG_STATUS), std::vector<std::string>{text});
  EXPECT_EQ(console(), "\n" + text + "\n");
  EXPECT_TRUE(tavrin::engine().life.sim_error);
}

// The call ends its process, so GoogleTest runs it in a child and matches the text on standard
// error. A status of 255 is what exit(-1) yields. Without the fixture, the test sets the host
// mode, window and file name itself.
TEST(FinalOutputFilesDeathTest, UnopenableOutInBoxModeEndsTheProcess) {
  tavrin::engine().host.remote_mode = false;
  tavrin::engine().host.host_window = nullptr;
  tavrin::engine().config.out_file = "no_dir_at_all/x.out";
  EXPECT_EXIT(tavrin::append_out_lot_lines({}), ::testing::ExitedWithCode(255),
              "Error in libtavrin.so: \nCould not open no_dir_at_all/x.out.");
}

TEST_F(FinalOutputFilesTest, SummaryListsEveryRunSheetAndTheClocks) {
  tavrin::engine().model.run_sheets.resize(3);
  // Entry 0 is left unfilled and does not appear in the summary. Sheets and raw process times
  // share an index, so process 7 goes with 130 and 7003 with 45.
  tavrin::engine().model.run_sheets[1].process = 7;
  tavrin::engine().model.run_sheets[2].process = 7003;
  tavrin::engine().model.raw_process_times = {0, 130, 45};
  const tavrin::RunClocks clocks{1000000000, 1000000075, 12345};
  std::string end;
  ASSERT_TRUE(tavrin::append_out_summary(42, clocks, end));
  // Clock texts depend on the local time zone, so the test checks their form, not their value.
  const std::regex time_form("[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}");
  EXPECT_TRUE(std::regex_match(end, time_form)) << end;
  const std::string text = read_file("tavrin.out");
  const std::string head =
      "\nProcess 7: theoretical cycle time 130 minutes\n"
      "Process 7003: theoretical cycle time 45 minutes\n"
      "\nLots processed:  42\n\nStart:\t";
  ASSERT_EQ(text.substr(0, head.size()), head);
  // The start time takes 24 characters, skipped here without comparison. The 12345 ms of the
  // clocks appear as 12.3 sec.
  EXPECT_EQ(text.substr(head.size() + 24), "\nEnd:\t" + end + "\n\nSimulation time: 12.3 sec\n");
  EXPECT_EQ(console(),
            "\nProcess 7: theoretical cycle time 130 minutes\n"
            "Process 7003: theoretical cycle time 45 minutes\n");
  tavrin::engine().config.out_file = "no_dir/x.out";
  std::string untouched = "earlier";
  EXPECT_FALSE(tavrin::append_out_summary(1, clocks, untouched));
  // When the file cannot be opened, the caller's end time must keep its earlier value.
  EXPECT_EQ(untouched, "earlier");
}

// Every end-of-run writer on a full device: the failure names the file and the
// system's reason, reaches the host and the console log, and the writer answers
// that its file is incomplete.
TEST_F(FinalOutputFilesTest, EveryWriterReportsAFullDevice) {
  const tavrin::FinishedLots lots = {finished(1, 7, 40, 10, 60)};
  struct Case {
    const char *name;
    std::function<bool()> write;
  };
  const Case cases[] = {
      {"tavrin.wip",
       [] {
         return tavrin::write_wip_series("tavrin.wip", {{1, 1}});
       }},
      {"tavrin.buf",
       [] {
         return tavrin::write_buffer_series("tavrin.buf", {{1, 0, 2}});
       }},
      {"tavrin.exo",
       [&] { return tavrin::write_cycle_time_export(tavrin::CycleTimeKey::kProcess, lots, 1); }},
      {"tavrin.prod",
       [&] { return tavrin::write_cycle_time_export(tavrin::CycleTimeKey::kProduct, lots, 1); }},
      {"tavrin.use",
       [] {
         return tavrin::write_use_table("tavrin.use", "", {{1, 1, 1, {1}}}, 10);
       }},
      {"tavrin.out",
       [&] { return tavrin::append_out_lot_lines(lots) == tavrin::OutLines::kWritten; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    tavrin_test::link_to_full_device(c.name);
    // Each case expects exactly one status text, so those of the previous writer have to go.
    host.messages.clear();
    EXPECT_FALSE(c.write());
    const std::string text = tavrin_test::no_space_text(c.name);
    EXPECT_EQ(host.texts(TAVRIN_MSG_STATUS), std::vector<std::string>{text});
    // The console log grows from case to case, hence a search instead of a comparison of the whole
    // text.
    EXPECT_NE(console().find("\n" + text + "\n"), std::string::npos);
  }
  std::string end_time;
  // tavrin.out still leads to the full device from the last case. The end time is filled in all
  // the same, unlike when the file cannot be opened.
  EXPECT_FALSE(tavrin::append_out_summary(1, {}, end_time));
  EXPECT_FALSE(end_time.empty());
  // A full device is reported but, in contrast to an output file that cannot be opened, does not
  // mark the simulation as failed.
  EXPECT_FALSE(tavrin::engine().life.sim_error);
}

// A file that cannot be opened at all now also counts as not written.
TEST_F(FinalOutputFilesTest, SkippedFilesAnswerNotWritten) {
  // Cancel ends the question at once; the answer false then tells the caller that the export is
  // missing.
  host.box_answer = TAVRIN_IDCANCEL;
  tavrin::engine().host.remote_mode = false;
  tavrin::engine().config.exo_file = "no_dir/x.exo";
  EXPECT_FALSE(tavrin::write_cycle_time_export(tavrin::CycleTimeKey::kProcess,
                                               {finished(1, 1, 1, 0, 9)}, 1));
  EXPECT_FALSE(tavrin::write_wip_series("no_dir/t.wip", {{1, 1}}));
  EXPECT_FALSE(tavrin::write_use_table("no_dir/t.use", "", {}, 100));
  // Without lots the exports are removed on purpose: no failure.
  EXPECT_TRUE(tavrin::write_cycle_time_export(tavrin::CycleTimeKey::kProduct, {}, 0));
}

}  // namespace
