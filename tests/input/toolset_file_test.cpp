// The tool set file reader: rows, every refusal with its texts, and the limits.
#include "input/toolset_file.h"

#include <sstream>

#include "engine_test_fixture.h"

namespace tavrin {
namespace {

using tavrin_test::tab_joined;
using tavrin_test::toolset_values;

// Two ways into the reader: read() hands over a stream under the name f.mset, which the expected
// reports then contain, while read_fixture() sets the configured path and leaves its rows in the
// engine's model.
class ToolsetFileTest : public EngineStateTest {
 protected:
  std::int32_t read(const std::string &text, ToolsetRows &rows) {
    std::istringstream in(text);
    return read_toolset_file(&in, "f.mset", rows);
  }
  std::int32_t read_fixture(const std::string &name) {
    engine().config.mset_file = tavrin_test::fixture("input/fixtures/" + name).string();
    return read_toolset_file();
  }
};

std::string file_of(const std::vector<std::vector<int>> &rows, int count) {
  std::string text = "title\n" + std::to_string(count) + "\nheader\n";
  for (const auto &row : rows) text += tab_joined(row) + "\n";
  return text;
}

// An empty log string is found in whatever text is searched, so such a case checks the message box
// alone.
struct RefusalCase {
  const char *what;
  std::string text;
  std::string report;
  std::string log;  // expected part of the console log
};

TEST_F(ToolsetFileTest, RefusalsAndTheirTexts) {
  std::string bad_token_line = tab_joined(toolset_values(0));
  // The eight characters stand right behind the first value, so the x becomes the value with index
  // 4. Reading stops there, and the report counts the four values before it.
  bad_token_line.replace(bad_token_line.find("\t1\t0\t1\t1"), 8, "\t1\t0\t1\tx");
  const RefusalCase cases[] = {
      {"empty file", "", "f.mset is empty!", "\nf.mset is empty!Initialization is not possible!\n"},
      {"no count line", "title\n", "Number of tool sets missing in f.mset!",
       "\nNumber of tool sets missing in f.mset!Initialization is not possible!\n"},
      {"count not a number", "title\nthree\nheader\n", "Number of tool sets missing in f.mset!",
       ""},
      {"too many tool sets", "title\n129 tool sets\n",
       "Number of tool sets (129) larger than allowed value (128)!",
       "\nTotal number of tool sets = 129 in f.mset is larger\nthan predefined number of tool "
       "sets (128).\nInitialization is not possible!\n"},
      {"no header line", "title\n2\n", "Error in f.mset!", ""},
      {"tool set line missing", file_of({toolset_values(0)}, 2), "Toolset no. 1 not found!", ""},
      {"27 values", file_of({toolset_values(0), std::vector<int>(27, 1)}, 2),
       "Only 27 data values in line 1, 28 are needed!", ""},
      {"token without digits", "title\n1\nheader\n" + bad_token_line + "\n",
       "Only 4 data values in line 0, 28 are needed!", ""},
  };
  // Boxes and the error flag are reset per case. The console log keeps growing, so it is searched
  // for the expected part instead of being compared whole.
  for (const RefusalCase &c : cases) {
    SCOPED_TRACE(c.what);
    host.boxes.clear();
    engine().life.init_error = false;
    ToolsetRows rows;
    EXPECT_EQ(read(c.text, rows), -1);
    EXPECT_TRUE(engine().life.init_error);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].title, "Tavrin Error");
    EXPECT_EQ(host.boxes[0].text, c.report);
    EXPECT_EQ(host.boxes[0].style, TAVRIN_MB_ICONERROR);
    EXPECT_NE(log().find(c.log), std::string::npos);
  }
}

// Only a regular file is read: /dev/zero would be read without end and a
// directory would read as an empty file. The reason follows the usual text.
TEST_F(ToolsetFileTest, FileThatCannotBeOpened) {
  // In remote mode the report reaches the host as a status message, so messages are checked here
  // and not boxes.
  engine().host.remote_mode = true;
  std::filesystem::create_directory("folder.mset");
  const std::string long_name(300, 'm');
  const struct {
    std::string name;
    std::string why;
  } cases[] = {
      {"missing.mset", ""},
      {"folder.mset", "\nfolder.mset is not a regular file."},
      {"/dev/zero", "\n/dev/zero is not a regular file."},
      {long_name, "\nThe file name is too long."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    host.messages.clear();
    // Emptying the log file per case allows a comparison with the complete text below.
    std::ofstream(std::filesystem::path("console.log"), std::ios::trunc).close();
    engine().config.mset_file = c.name;
    EXPECT_EQ(read_toolset_file(), -1);
    // A file that cannot be opened returns -1 like a refused one but leaves init_error unset, so a
    // caller has to look at the result as well.
    EXPECT_FALSE(engine().life.init_error);
    EXPECT_EQ(host.texts(TAVRIN_MSG_STATUS),
              std::vector<std::string>{"Could not open " + c.name + "!" + c.why});
    EXPECT_EQ(log(), "\nCould not open " + c.name + "." + c.why +
                         "\nFile is required, initialization not possible!\n");
  }
}

TEST_F(ToolsetFileTest, ExactlyTheMandatoryValues) {
  ASSERT_EQ(read_fixture("toolsets_28_values.mset"), 1);
  ASSERT_EQ(engine().model.toolset_rows.size(), 1u);
  // Recipe times are optional: a row that ends after 28 values is accepted and its nine recipe
  // times read as 0.
  for (int r = 0; r < 9; ++r) EXPECT_EQ(engine().model.toolset_rows[0].recipe_time(r), 0);
  EXPECT_EQ(engine().model.toolset_rows[0][kMtbf], 99999);
  EXPECT_EQ(log(), "\n");

  EXPECT_EQ(read_fixture("toolsets_27_values.mset"), -1);
  EXPECT_EQ(host.boxes.back().text, "Only 27 data values in line 0, 28 are needed!");
}

TEST_F(ToolsetFileTest, ValuesAfterTheThirtySeventhAndLaterLinesAreIgnored) {
  std::vector<int> long_row = toolset_values(0);
  long_row.push_back(555);
  // Index 36 is the thirty-seventh value and the last one that counts; the 555 is put behind it.
  // The announced count of 1 keeps the reader from the second row and the garbage.
  long_row[36] = 36;
  ToolsetRows rows;
  ASSERT_EQ(read(file_of({long_row, toolset_values(1)}, 1) + "garbage\n", rows), 1);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][36], 36);
}

// 128 is the largest accepted count; 129 is among the refusals above.
TEST_F(ToolsetFileTest, CountLimits) {
  std::vector<std::vector<int>> many;
  for (int t = 0; t < 128; ++t) many.push_back(toolset_values(t));
  ToolsetRows rows;
  EXPECT_EQ(read(file_of(many, 128), rows), 128);
  EXPECT_EQ(rows.size(), 128u);

  // No tool sets, or a negative count, leave the empty fab to initialisation.
  engine().config.no_out = true;
  // The rows of the first read are removed, so the check for an empty list shows that neither call
  // added one. A count of -1 gives the result 0, not the error value.
  rows.clear();
  EXPECT_EQ(read("t\n0\nh\n", rows), 0);
  EXPECT_EQ(read("t\n-1\nh\n", rows), 0);
  EXPECT_TRUE(rows.empty());
  EXPECT_TRUE(host.boxes.empty());
}

// The range of 0 to 50 holds for plain and batching tool sets. With min_batches 0 the row carries
// a chamber code: 12 machines become 60, yet the row is accepted because the limit of 20 applies
// to it.
TEST_F(ToolsetFileTest, MachineCountsBeyondTheMachineSlotsAreRefused) {
  struct Case {
    int machines, max_batches, min_batches;
    std::int32_t result;
  };
  const Case cases[] = {
      {50, 1, 1, 1},   // every slot used
      {51, 1, 1, -1},  // one too many
      {60, 4, 2, -1},  // batching tool sets are not limited to 20
      {12, 8, 0, 1},   // chamber code 8 gives 60, then the limit of 20
      {-1, 1, 1, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.machines);
    auto row = toolset_values(0);
    row[1] = c.machines;
    row[3] = c.max_batches;
    row[4] = c.min_batches;
    ToolsetRows rows;
    EXPECT_EQ(read(file_of({row}, 1), rows), c.result);
  }
  // Boxes pile up over the loop. The row with 50 machines raises none, so the first box belongs to
  // the 51.
  EXPECT_EQ(host.boxes[0].text,
            "Toolset no. 0 in f.mset (line 4) has 51 machines, 0 to 50 are possible!");
  EXPECT_NE(log().find("\nToolset no. 0 in f.mset (line 4) has 60 machines, 0 to 50 are "
                       "possible!\nInitialization is not possible!\n"),
            std::string::npos);
}

TEST_F(ToolsetFileTest, WindowsLineEndsAndBlanksAreWhiteSpace) {
  std::string text = file_of({toolset_values(0)}, 1);
  // The step of 2 passes the inserted carriage return and the line feed behind it. With a smaller
  // step the same line feed would be found again and the loop would not end.
  for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2) {
    text.insert(at, "\r");
  }
  ToolsetRows rows;
  ASSERT_EQ(read(text, rows), 1);
  // The last recipe time stands directly before the carriage return, so it is the value that a
  // badly handled line end would spoil.
  EXPECT_EQ(rows[0].recipe_time(8), 10);
}

}  // namespace
}  // namespace tavrin
