// Runs whose output does not reach the disk: files written line by line during
// the run report their loss once, not once per line, and a run on a disk that
// fills up answers -1 without leaving a half-written result under a final name.
#include <sys/mount.h>

#include <algorithm>
#include <map>

#include "output/engine_run.h"
#include "output/write_failure_support.h"

namespace {

namespace fs = std::filesystem;
using tavrin_test::read_file;

std::size_t count_of(const std::vector<std::string> &texts, const std::string &text) {
  return static_cast<std::size_t>(std::count(texts.begin(), texts.end(), text));
}

// One file of the run on a full device. The lines wait in a buffer, so a loss
// shows when the buffer is written: at the end of the file's write during the
// run (".out" and ".scp"), at the next status line (the console log), or when
// the final output writes out the trace files. The end-of-run writes of ".out"
// and ".scp" (summary, count) are a second, separate write.
struct LostFile {
  const char *name;
  const char *options;
  std::size_t reports_during_run;
  std::size_t reports_in_all;
};

void PrintTo(const LostFile &file, std::ostream *out) {
  *out << file.name;
}

class LostRunOutputTest : public tavrin_test::ScratchDirTest,
                          public ::testing::WithParamInterface<LostFile> {};

TEST_P(LostRunOutputTest, IsReportedOnceAndFailsTheFinalOutput) {
  const LostFile &file = GetParam();
  tavrin_test::link_to_full_device(file.name);
  tavrin_test::EngineRun run;
  ASSERT_EQ(run.init("output/fixtures/two_toolsets",
                     std::string("-in_strt lots.strt -t 200 -trace -out fab ") + file.options),
            0);
  // Losing lines does not end the simulation.
  ASSERT_EQ(run.sim(200), 200);
  const std::string text = tavrin_test::no_space_text(file.name);
  EXPECT_EQ(count_of(run.host.texts(TAVRIN_MSG_STATUS), text), file.reports_during_run);
  EXPECT_EQ(tavrin_get_final_output(), -1);
  EXPECT_EQ(tavrin_get_final_output(), -1);
  const std::vector<std::string> texts = run.host.texts(TAVRIN_MSG_STATUS);
  EXPECT_EQ(count_of(texts, text), file.reports_in_all);
  EXPECT_EQ(count_of(texts, "Data saved to fab.*"), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    EachFile, LostRunOutputTest,
    ::testing::Values(LostFile{"out/fab.out", "-cont_out", 1, 3}, LostFile{"out/fab.scp", "", 1, 3},
                      LostFile{"out/fab.tra", "", 0, 1}, LostFile{"out/fab.occ", "", 0, 1},
                      LostFile{"console.log", "", 1, 1}),
    [](const ::testing::TestParamInfo<LostFile> &info) {
      std::string name = fs::path(info.param.name).extension().string().substr(1);
      return name == "log" ? std::string("console_log") : name;
    });

// A tmpfs of the given size on a folder, unmounted again in every case.
class TmpfsMount {
 public:
  TmpfsMount(const fs::path &folder, const std::string &size) : folder_(folder) {
    fs::create_directories(folder);
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0) {
      mounted_ = true;
    } else {
      reason_ = std::string("a tmpfs cannot be mounted here: ") + std::strerror(errno);
    }
  }
  ~TmpfsMount() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  TmpfsMount(const TmpfsMount &) = delete;
  TmpfsMount &operator=(const TmpfsMount &) = delete;
  bool mounted() const { return mounted_; }
  const std::string &reason() const { return reason_; }

 private:
  fs::path folder_;
  bool mounted_ = false;
  std::string reason_;
};

// Works in a folder until the end of the scope.
class WorkingFolder {
 public:
  explicit WorkingFolder(const fs::path &folder) : previous_(fs::current_path()) {
    fs::current_path(folder);
  }
  ~WorkingFolder() { fs::current_path(previous_); }
  WorkingFolder(const WorkingFolder &) = delete;
  WorkingFolder &operator=(const WorkingFolder &) = delete;

 private:
  fs::path previous_;
};

class FullDiskTest : public tavrin_test::ScratchDirTest {};

// A year of the fixture fab on a 64 KiB disk that holds the output folder and
// the console log, with complete files of an earlier run in the folder.
TEST_F(FullDiskTest, YearOnASmallDiskLeavesNoHalfWrittenResult) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  const TmpfsMount disk(scratch() / "disk", "64k");
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  const WorkingFolder inside(scratch() / "disk");
  const std::map<std::string, std::string> earlier = {{"fab.exo", "an earlier export\n"},
                                                      {"fab.use", "an earlier usage table\n"}};
  for (const auto &[name, text] : earlier) tavrin_test::write_file("out/" + name, text);

  tavrin_test::EngineRun run;
  ASSERT_EQ(run.init("output/fixtures/two_toolsets",
                     "-in_strt year.strt -t 525600 -trace -out fab -set_rand 7"),
            0);
  ASSERT_EQ(run.sim(525600), 525600);
  EXPECT_EQ(tavrin_get_final_output(), -1);

  std::vector<std::string> failures;
  for (const std::string &text : run.host.texts(TAVRIN_MSG_STATUS)) {
    if (text.find("No space left on device") != std::string::npos) failures.push_back(text);
  }
  ASSERT_FALSE(failures.empty());
  for (const std::string &text : failures) EXPECT_EQ(text.rfind("Could not write ", 0), 0u);

  // A file written whole is the earlier one, or absent, wherever its write failed.
  for (const char *name : {"fab.wip", "fab.buf", "fab.exo", "fab.prod", "fab.use"}) {
    SCOPED_TRACE(name);
    const fs::path path = fs::path("out") / name;
    const bool failed = std::any_of(failures.begin(), failures.end(), [&](const std::string &t) {
      return t == tavrin_test::no_space_text(path.string());
    });
    const auto before = earlier.find(name);
    if (!fs::exists(path)) {
      EXPECT_EQ(before, earlier.end());
      continue;
    }
    const std::string content = read_file(path);
    if (failed) {
      ASSERT_NE(before, earlier.end());
      EXPECT_EQ(content, before->second);
    } else {
      ASSERT_FALSE(content.empty());
      EXPECT_EQ(content.back(), '\n');
    }
  }
  for (const char *folder : {".", "out"}) {
    for (const std::string &name : tavrin_test::names_in(folder)) {
      EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    }
  }
}

}  // namespace
