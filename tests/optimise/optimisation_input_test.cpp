// Reading the optimisation file: line ends and lengths, its name beside the tool set
// file, the cleaning of its values and the machine counts of the tool set file.
#include "studies/optimisation_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace tavrin::studies;
using Lines = std::vector<std::string>;

TEST(OptimisationInput, LinesEndAtCrLfOrCrLfAndAreCutTo255Characters) {
  EXPECT_EQ(split_input_lines("a\rb\nc\r\nd"), (Lines{"a", "b", "c", "d"}));
  // A lone CR ends "b" and the CR LF after it ends an empty line. The last line end adds no
  // further empty line.
  EXPECT_EQ(split_input_lines("a\n\nb\r\r\n"), (Lines{"a", "", "b", ""}));
  EXPECT_EQ(split_input_lines("a\n\rb"), (Lines{"a", "", "b"}));  // LF CR is two ends
  EXPECT_EQ(split_input_lines(""), Lines{});
  // The 45 characters beyond 255 are dropped and do not spill into the next line, so line numbers
  // still match the file.
  const std::string long_line(300, 'x');
  EXPECT_EQ(split_input_lines(long_line + "\n2"), (Lines{std::string(255, 'x'), "2"}));
}

TEST(OptimisationInput, NameIsTheToolSetFileCutAfterItsFirstDot) {
  const struct {
    const char *toolset_file;
    const char *input_file;
  } cases[] = {
      {"mach_dat.mset", "mach_dat.opti"},
      {"/opt/fab/IN/mach_dat.mset", "/opt/fab/IN/mach_dat.opti"},
      {"IN/fab.v2.mset", "IN/fab.opti"},
      // Dots in directories do not count.
      {"/home/a.b/IN/fab.mset", "/home/a.b/IN/fab.opti"},
      {"./IN/../fab.mset", "./IN/../fab.opti"},
      {"IN/fab", "IN/fab.opti"},
      {"fab.", "fab.opti"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(optimisation_input_name(c.toolset_file), c.input_file) << c.toolset_file;
}

TEST(OptimisationInput, CleaningFillsInFromTheToolSetFileAndOrdersTheBounds) {
  // The values stand in the order minimum, maximum, start, price. A minimum of 0 becomes 1, while
  // a maximum or start of 0 becomes the file's count; then the maximum is raised to the minimum
  // and the start is brought between the two. With {2, 0, 0, 9} and a count of 1, the maximum and
  // start become 1 and are then raised to 2.
  const struct {
    const char *name;
    ToolsetLimits raw;
    int file_count;
    ToolsetLimits cleaned;
  } cases[] = {
      {"all from the tool set file", {0, 0, 0, 9}, 3, {1, 3, 3, 9}},
      {"kept as given", {2, 6, 4, 9}, 3, {2, 6, 4, 9}},
      {"maximum below minimum", {4, 2, 3, 9}, 3, {4, 4, 4, 9}},
      {"start above the maximum", {1, 4, 9, 9}, 3, {1, 4, 4, 9}},
      {"start below the minimum", {3, 6, 1, 9}, 3, {3, 6, 3, 9}},
      {"file count above the maximum", {1, 4, 0, 9}, 7, {1, 4, 4, 9}},
      {"file count below the minimum", {2, 0, 0, 9}, 1, {2, 2, 2, 9}},
      {"no machines in the file", {0, 0, 0, 9}, 0, {1, 1, 1, 9}},
  };
  for (const auto &c : cases) {
    const auto cleaned = clean_limits(c.raw, c.file_count, 0);
    EXPECT_EQ(cleaned.min, c.cleaned.min) << c.name;
    EXPECT_EQ(cleaned.max, c.cleaned.max) << c.name;
    EXPECT_EQ(cleaned.start, c.cleaned.start) << c.name;
    EXPECT_EQ(cleaned.price, c.cleaned.price) << c.name;
  }
  // The tool set file's count is needed only where a value is 0.
  EXPECT_EQ(clean_limits({1, 4, 2, 9}, std::nullopt, 0).start, 2);
  // Here the maximum is 0 and there is no count to put in its place, so the limits are refused.
  EXPECT_THROW(clean_limits({1, 0, 2, 9}, std::nullopt, 0), StudyInputError);
}

TEST(OptimisationInput, ReadsTheLinesOfEveryToolSet) {
  // A title, the number of tool sets and a header come before the tool set lines. The first field
  // is a mere label, as "litho" shows; blanks around a number and a plus sign are accepted, and
  // text after the price's tab is ignored.
  const std::string text =
      "Optimisation of the test fab\r\n"
      " 3 \r\n"
      "label\tmin\tmax\tstart\tprice\t\r\n"
      "0\t1\t4\t2\t1000000\t\r\n"
      "litho\t0\t0\t0\t500000\r\n"  // no tab after the price
      "2\t 2 \t3\t0\t+7\t comment\r\n"
      "lines after the last tool set are not read\r\n";
  // The counts 5, 6 and 1 belong to the tool sets in order. The first needs none, having no zeros;
  // the second takes 6 for its maximum and start.
  const auto limits = parse_optimisation_input(text, {5, 6, 1}, "fab.opti");
  ASSERT_EQ(limits.size(), 3u);
  EXPECT_EQ(limits[0].min, 1);
  EXPECT_EQ(limits[0].max, 4);
  EXPECT_EQ(limits[0].start, 2);
  EXPECT_EQ(limits[0].price, 1000000);
  EXPECT_EQ(limits[1].min, 1);
  EXPECT_EQ(limits[1].max, 6);
  EXPECT_EQ(limits[1].start, 6);
  EXPECT_EQ(limits[1].price, 500000);
  EXPECT_EQ(limits[2].min, 2);
  EXPECT_EQ(limits[2].max, 3);
  EXPECT_EQ(limits[2].start, 2);  // the file's 1, raised to the minimum
  EXPECT_EQ(limits[2].price, 7);
}

TEST(OptimisationInput, BadFilesAreRefusedWithThePlace) {
  const std::string head = "title\n";
  const std::string header = "label\tmin\tmax\tstart\tprice\t\n";
  const struct {
    const char *name;
    std::string text;
    const char *message;
  } cases[] = {
      {"empty", "", "fab.opti, line 2: the number of tool sets is missing"},
      {"count with text", head + "2 tool sets\n",
       "line 2: the number of tool sets \"2 tool sets\""},
      {"too many tool sets", head + "257\n", "must be 0 to 256, not 257"},
      {"negative count", head + "-1\n", "must be 0 to 256, not -1"},
      {"tool set line missing", head + "2\n" + header + "0\t1\t2\t1\t5\t\n",
       "line 5: the line of tool set 1 is missing"},
      {"value missing", head + "1\n" + header + "0\t1\t2\n", "line 4: the start count is missing"},
      {"value not an integer", head + "1\n" + header + "0\t1\t2.5\t1\t5\t\n",
       "line 4: the maximum \"2.5\" is not an integer"},
      {"empty value", head + "1\n" + header + "0\t\t2\t1\t5\t\n",
       "line 4: the minimum \"\" is not an integer"},
      {"negative value", head + "1\n" + header + "0\t1\t2\t1\t-5\t\n",
       "line 4: the price must not be negative"},
      {"no count in the tool set file", head + "1\n" + header + "0\t1\t0\t1\t5\t\n",
       "line 4: the tool set file gives no machine count for tool set 0"},
  };
  for (const auto &c : cases) {
    try {
      // No machine counts are handed in. That matters only to the last case, whose maximum of 0
      // needs one.
      parse_optimisation_input(c.text, {}, "fab.opti");
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const StudyInputError &error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
          << c.name << ": " << error.what();
    }
  }
  // No tool sets at all is a valid, if idle, study.
  EXPECT_TRUE(parse_optimisation_input(head + "0\n", {}, "fab.opti").empty());
}

TEST(OptimisationInput, MachineCountsAreTheTextBetweenTheFirstTwoTabs) {
  // The leading number of the second line, 4, sets the size of the result, and the fifth tool set
  // line is left out. A line without a usable count keeps its place as nullopt, so the entries
  // after it do not shift.
  const std::string text =
      "fab\n"
      "4\ttool sets\n"
      "no\tmach\tunused\n"
      "0\t2\t0\t1\n"
      "1\t12\n"    // no second tab: the rest of the line
      "2 3 0 1\n"  // blanks are no tabs
      "3\tmany\t0\n"
      "4\t9\t0\n";  // beyond the file's own count
  const auto counts = toolset_machine_counts(text);
  ASSERT_EQ(counts.size(), 4u);
  EXPECT_EQ(counts[0], 2);
  EXPECT_EQ(counts[1], 12);
  EXPECT_EQ(counts[2], std::nullopt);
  EXPECT_EQ(counts[3], std::nullopt);
  EXPECT_TRUE(toolset_machine_counts("").empty());
}

}  // namespace
