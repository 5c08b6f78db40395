// The output file beneath every writer: a write that does not reach the disk is
// caught with the system's reason, and a file written whole takes the place of
// the earlier one only when it is complete.
#include "platform/output_file.h"

#include "output/write_failure_support.h"

namespace {

using tavrin::platform::FileMode;
using tavrin::platform::OutputFile;
using tavrin_test::names_in;
using tavrin_test::read_file;
using tavrin_test::write_file;
namespace fs = std::filesystem;

class OutputFileTest : public tavrin_test::ScratchDirTest {};

TEST_F(OutputFileTest, FullDeviceIsCaughtInEveryMode) {
  tavrin_test::link_to_full_device("full.txt");
  for (const FileMode mode : {FileMode::kAppend, FileMode::kCreate, FileMode::kReplace}) {
    SCOPED_TRACE(static_cast<int>(mode));
    // A short text waits in the buffer: finishing finds the failure.
    OutputFile line("full.txt", mode);
    ASSERT_TRUE(line.is_open());
    line << "one line\n";
    EXPECT_FALSE(line.write_failed());
    EXPECT_FALSE(line.finish());
    EXPECT_EQ(line.failure_text(), tavrin_test::no_space_text("full.txt"));

    // A long one fails while it is written, and the stream takes no more.
    OutputFile table("full.txt", mode);
    table << std::string(20000, 'x');
    EXPECT_TRUE(table.write_failed());
    EXPECT_TRUE(table.bad());
    EXPECT_FALSE(table.finish());
    EXPECT_EQ(table.failure_text(), tavrin_test::no_space_text("full.txt"));
  }
  // The link is written through, never replaced, and nothing is left beside it.
  EXPECT_TRUE(fs::is_symlink("full.txt"));
  EXPECT_EQ(names_in("."), std::vector<std::string>{"full.txt"});
}

TEST_F(OutputFileTest, ReplacementTakesThePlaceOnlyWhenComplete) {
  write_file("r.txt", "earlier\n");
  const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  fs::permissions("r.txt", mode);
  {
    OutputFile out("r.txt", FileMode::kReplace);
    out << "new\n";
    out.flush();
    EXPECT_EQ(read_file("r.txt"), "earlier\n");
    ASSERT_TRUE(out.finish());
  }
  EXPECT_EQ(read_file("r.txt"), "new\n");
  EXPECT_EQ(fs::status("r.txt").permissions(), mode);
  {
    OutputFile abandoned("r.txt", FileMode::kReplace);
    abandoned << "half";
  }
  EXPECT_EQ(read_file("r.txt"), "new\n");
  EXPECT_EQ(names_in("."), std::vector<std::string>{"r.txt"});
}

TEST_F(OutputFileTest, FileThatCannotBeWrittenIsNotOpened) {
  const tavrin_test::ReadOnlyFile read_only("locked.txt", "kept\n");
  if (!read_only.reason().empty()) GTEST_SKIP() << read_only.reason();
  fs::create_directory("folder.txt");
  for (const char *name : {"locked.txt", "folder.txt", "no_dir/x.txt"}) {
    for (const FileMode mode : {FileMode::kCreate, FileMode::kReplace}) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(static_cast<int>(mode)));
      OutputFile out;
      EXPECT_FALSE(out.open(name, mode));
      EXPECT_FALSE(out.is_open());
      EXPECT_FALSE(out.finish());
    }
  }
  EXPECT_EQ(read_file("locked.txt"), "kept\n");
  EXPECT_EQ(names_in("."), (std::vector<std::string>{"folder.txt", "locked.txt"}));
}

}  // namespace
