// A lot status file read whole, as the runner's --load-lots reads it: the lots
// still in the fab with the LoadLot arguments the load data window would pass,
// and every file it refuses named with its line.
#include "lot_status_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using namespace tavrin_test;
using tavrin::host::read_lot_status_file;

// A lot line's values in the order of the LoadLot arguments.
std::vector<int> load_lot_arguments(const tavrin::host::LotToLoad &lot) {
  return {lot.process, lot.product,    lot.attribute,   lot.wafers,     lot.prio,
          lot.step,    lot.start_time, lot.time_offset, lot.flow_tenths};
}

TEST(LotStatusFile, ReadsTheLotsStillInTheFab) {
  const std::string path = fixture("host/fixtures/snapshot_1440.lstat").string();
  std::string error;
  const auto file = read_lot_status_file(path, error);
  ASSERT_TRUE(file.has_value()) << error;
  EXPECT_EQ(file->snapshot_minute, 1440);
  EXPECT_EQ(file->finished, 2u);  // the ready and the scrapped lot
  ASSERT_EQ(file->lots.size(), 3u);
  // Lines 6, 8 and 9; the stored lot keeps its negative step for the engine to turn.
  const std::vector<std::size_t> lines = {file->lots[0].line, file->lots[1].line,
                                          file->lots[2].line};
  EXPECT_EQ(lines, (std::vector<std::size_t>{6, 8, 9}));
  EXPECT_EQ(load_lot_arguments(file->lots[0].lot),
            (std::vector<int>{1, 3, 0, 25, 0, 2, 1000, 1440, 25}));
  EXPECT_EQ(load_lot_arguments(file->lots[1].lot),
            (std::vector<int>{1, 4, 2, 20, 1, -3, 0, 1440, 30}));
  EXPECT_EQ(load_lot_arguments(file->lots[2].lot),
            (std::vector<int>{1, 3, 0, 25, 2, 4, 1200, 1440, 20}));
  for (const auto &entry : file->lots) EXPECT_FALSE(entry.lot.keep_start);
}

class LotStatusFileRefusal : public ScratchDirTest {};

TEST_F(LotStatusFileRefusal, NamesTheFileAndLine) {
  const std::string header = "Lot status after simulating for \n1440\nminutes:\n\nLot\tStart\n";
  const std::string lot = "1\t0\t0\t1\t1\t25\t0\t0\t0\t2\t0\n";
  fs::create_directory("folder");
  const struct {
    const char *name;
    std::optional<std::string> text;  // none: no file of that name is written
    std::string error;
  } cases[] = {
      {"missing", std::nullopt, "cannot read missing"},
      {"folder", std::nullopt, "folder is not a regular file"},
      {"empty", "", "empty, line 2: the minute of the snapshot is missing"},
      {"minute", "Lot status\n14x0\n", "minute, line 2: '14x0' is not a valid integer value"},
      {"number", header + lot + "2\t0\t0\t1\tx\t25\t0\t0\t0\t2\t0\n",
       "number, line 7: 'x' is not a valid integer value"},
      {"flow", header + "2\t0\t0\t1\t1\t25\t0\t0\t0\t2,5\t0\n",
       "flow, line 6: '2,5' is not a valid floating point value"},
      {"short", header + lot + lot + "3\t0\t0\t1\n",
       "short, line 8: The line does not hold the fields of a lot."},
      {"blank line", header + "\n" + lot, "blank line, line 6: The line does not hold"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.text) write_file(c.name, *c.text);
    std::string error;
    EXPECT_FALSE(read_lot_status_file(c.name, error).has_value());
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
  // A snapshot of an empty fab has no lot lines at all.
  write_file("no lots", header);
  std::string error;
  const auto file = read_lot_status_file("no lots", error);
  ASSERT_TRUE(file.has_value()) << error;
  EXPECT_TRUE(file->lots.empty());
}

}  // namespace
