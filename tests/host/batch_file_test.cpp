// The batch file reader: line kinds, the job line to command line conversion, the
// directories in force for each job, job numbering and unreadable files.
#include "batch_file.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using tavrin::batch::LineKind;

struct KindCase {
  const char *line;
  LineKind kind;
};

TEST(BatchFile, ClassifiesLines) {
  const KindCase cases[] = {
      {"Tavrin.exe -t 50000", LineKind::kJob},
      {"Tavrin", LineKind::kJob},
      {"tavrin.exe -t 50000", LineKind::kOther},   // case matters
      {" Tavrin.exe -t 50000", LineKind::kOther},  // must begin the line
      {"TAVRIN -t 5", LineKind::kOther},
      {"set TAVRIN_IN_DIR=/data/in", LineKind::kInputDir},
      {"set TAVRIN_OUT_DIR=/data/out", LineKind::kOutputDir},
      {"SET TAVRIN_IN_DIR=/data/in", LineKind::kOther},
      {"rem set TAVRIN_IN_DIR=/data/in", LineKind::kOther},
      // A line naming the input directory is never read as the output directory.
      {"set TAVRIN_IN_DIR=/x TAVRIN_OUT_DIR=/y", LineKind::kInputDir},
      {"set PATH=/bin", LineKind::kOther},
      {"", LineKind::kOther},
  };
  for (const auto &c : cases) EXPECT_EQ(tavrin::batch::classify_line(c.line), c.kind) << c.line;
}

struct CommandCase {
  const char *line;
  const char *command_line;
};

TEST(BatchFile, ConvertsJobLinesToCommandLines) {
  const CommandCase cases[] = {
      // Redirection dropped (the blank before it stays), start file appended.
      {"Tavrin.exe -t 50000 -out run1 > run1.txt",
       "-t 50000 -out run1  -in_strt lot_sequence.strt"},
      {"Tavrin.exe", "-in_strt lot_sequence.strt"},
      {"Tavrin.exe > log.txt", "-in_strt lot_sequence.strt"},
      {"Tavrin.exe -in_strt mine.strt -t 10", "-in_strt mine.strt -t 10"},
      {"Tavrin -t 10", "-t 10 -in_strt lot_sequence.strt"},
      // A "-" only after the redirection does not count.
      {"Tavrin.exe > a-b.txt", "-in_strt lot_sequence.strt"},
      // The program name ends at the first "-", wherever it stands.
      {"Tavrin-2.exe -t 10", "-2.exe -t 10 -in_strt lot_sequence.strt"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(tavrin::batch::job_command_line(c.line), c.command_line) << c.line;
}

TEST(BatchFile, NumbersJobsAndKeepsDirectoriesPerJob) {
  std::istringstream text(
      "@echo off\r\n"
      "rem three runs\r\n"
      "Tavrin.exe -t 1000 -out first\r\n"
      "set TAVRIN_IN_DIR=/models/a\r\n"
      "set TAVRIN_OUT_DIR=/results\r\n"
      "tavrin.exe -t 5\r\n"
      "Tavrin.exe -t 2000 -out second\r\n"
      "set TAVRIN_IN_DIR=/models/b\r\n"
      "set TAVRIN_IN_DIR\r\n"
      "set TAVRIN_IN_DIR=/models/c\r\n"
      "Tavrin.exe -t 3000 -out third\n");
  const auto jobs = tavrin::batch::parse_batch(text);
  ASSERT_EQ(jobs.size(), 3u);

  EXPECT_EQ(jobs[0].number, 1);
  EXPECT_EQ(jobs[0].line_number, 3);
  EXPECT_EQ(jobs[0].line, "Tavrin.exe -t 1000 -out first");
  EXPECT_EQ(jobs[0].command_line, "-t 1000 -out first -in_strt lot_sequence.strt");
  EXPECT_EQ(jobs[0].in_dir, "");
  EXPECT_EQ(jobs[0].out_dir, "");

  EXPECT_EQ(jobs[1].number, 2);
  EXPECT_EQ(jobs[1].line_number, 7);
  EXPECT_EQ(jobs[1].in_dir, "/models/a");
  EXPECT_EQ(jobs[1].out_dir, "/results");

  EXPECT_EQ(jobs[2].number, 3);
  EXPECT_EQ(jobs[2].in_dir, "/models/c");
  EXPECT_EQ(jobs[2].out_dir, "/results");
}

TEST(BatchFile, DirectoryIsEverythingAfterTheFirstEquals) {
  EXPECT_EQ(tavrin::batch::directory_of("set TAVRIN_OUT_DIR=/a=b/c"), "/a=b/c");
  EXPECT_EQ(tavrin::batch::directory_of("set TAVRIN_OUT_DIR="), "");
  EXPECT_EQ(tavrin::batch::directory_of("set TAVRIN_OUT_DIR"), "");
}

// Only a regular file is read: /dev/zero never ends and a directory reads as a
// file without job lines. The reason is given for those, not for a missing file.
TEST(BatchFile, FilesThatCannotBeReadAreReported) {
  const std::string folder = testing::TempDir();
  const struct {
    std::string path;
    std::string problem;
  } cases[] = {
      {"/nonexistent/dir/morvanta.bat", ""},
      {"/dev/zero", "/dev/zero is not a regular file"},
      {folder, folder + " is not a regular file"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    std::string problem = "left over";
    EXPECT_FALSE(tavrin::batch::read_batch_file(c.path, &problem).has_value());
    EXPECT_EQ(problem, c.problem);
    EXPECT_FALSE(tavrin::batch::read_batch_file(c.path).has_value());
  }
}

}  // namespace
