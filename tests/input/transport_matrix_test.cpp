// The transport matrix: when it is read, its defaults of 5 and every console line.
#include "input/transport_matrix.h"

#include <sstream>

#include "engine_test_fixture.h"

namespace tavrin {
namespace {

using Matrix = TransportMatrix;

// read() fixes tool set 1 as the cause and the names x.fto and x.mset; these arguments show up in
// the console texts, while the data comes from the stream.
class TransportMatrixTest : public EngineStateTest {
 protected:
  Matrix read(const std::string &text, std::int32_t n = 3) {
    std::istringstream in(text);
    return read_transport_matrix(&in, n, 1, "x.fto", "x.mset");
  }
};

// Must agree with the arguments that read() passes on, because it is compared character by
// character.
const char *const kLoading = "\nLoading from-to matrix caused by toolset no. 1 from x.fto:\n";

struct MatrixCase {
  const char *what;
  const char *text;
  Matrix matrix;
  std::string lines;  // console lines after the loading line
};

// The first number of a row is its label and is not stored: "0 1 2" in a matrix of three gives 1,
// 2 and the default 5. Lines are counted from 0 in the texts, starting behind the two header
// lines.
TEST_F(TransportMatrixTest, ReadingTable) {
  const MatrixCase cases[] = {
      {"complete",
       "title\nnumber\n0 0 1 2\n1 3 0 4\n2 5 6 0\nignored 9 9 9\n",
       {{0, 1, 2}, {3, 0, 4}, {5, 6, 0}},
       "O.k.\n"},
      {"title only",
       "title\n",
       {{5, 5, 5}, {5, 5, 5}, {5, 5, 5}},
       "Error in title or number line.\nA default value of 5 is applied instead.\n"},
      {"header lines only",
       "title\nnumber\n",
       {{5, 5, 5}, {5, 5, 5}, {5, 5, 5}},
       "We have 3 toolsets, but found only 0 lines.\nMissing transport delay values are set to "
       "default value 5.\nO.k.\n"},
      {"one row short",
       "t\nn\n0 1 2 3\n1 4 5 6\n",
       {{1, 2, 3}, {4, 5, 6}, {5, 5, 5}},
       "We have 3 toolsets, but found only 2 lines.\nMissing transport delay values are set to "
       "default value 5.\nO.k.\n"},
      {"one value short",
       "t\nn\n0 1 2\n1 4 5 6\n2 7 8 9\n",
       {{1, 2, 5}, {4, 5, 6}, {7, 8, 9}},
       "We have 3 toolsets, but found only 2 entries in line 0.\nMissing entries are set to "
       "default 5.\nO.k.\n"},
      {"label only",
       "t\nn\n0 1 2 3\n1\n2 7 8 9\n",
       {{1, 2, 3}, {5, 5, 5}, {7, 8, 9}},
       "We have 3 toolsets, but found only 0 entries in line 1.\nMissing entries are set to "
       "default 5.\nO.k.\n"},
      {"too many values",
       "t\nn\n0 1 2 3\n1 4 5 6 7 8\n2 7 8 9\n",
       {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}},
       "We have 3 toolsets, but found more entries in line 1.\nRest of the line is "
       "skipped!\nO.k.\n"},
      {"value without digits ends the line",
       "t\nn\n0 1 x 3\n1 4 5 6\n2 7 8 9\n",
       {{1, 5, 5}, {4, 5, 6}, {7, 8, 9}},
       "We have 3 toolsets, but found only 1 entries in line 0.\nMissing entries are set to "
       "default 5.\nO.k.\n"},
  };
  for (const MatrixCase &c : cases) {
    SCOPED_TRACE(c.what);
    // Closing and reopening with truncation empties the log, so each case is compared with exactly
    // its own lines.
    console_log().close();
    console_log().open("console.log", std::ios::trunc);
    EXPECT_EQ(read(c.text), c.matrix);
    EXPECT_EQ(log(), kLoading + c.lines);
  }
}

TEST_F(TransportMatrixTest, FileThatCannotBeOpened) {
  // A null stream stands for a file that could not be opened. The result is a full matrix of fives
  // in the requested size, so lookups still find values.
  EXPECT_EQ(read_transport_matrix(nullptr, 2, 1, "x.fto", "x.mset"), (Matrix{{5, 5}, {5, 5}}));
  EXPECT_EQ(log(), std::string(kLoading) +
                       "\nCould not open x.fto\nas is requested by negative value of unl_d for "
                       "toolset no. 1 in x.mset.\nAll unl_d in from-to matrix are set to a "
                       "default value of 5.\n");
  // The missing matrix is noted on the console alone: the host hears nothing and initialisation
  // goes on.
  EXPECT_TRUE(host.messages.empty());
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_FALSE(engine().life.init_error);
}

TEST_F(TransportMatrixTest, NoOutputHidesTheInformationalLines) {
  engine().config.no_out = true;
  // The text is complete for one tool set, so even the loading line is suppressed here.
  read("t\nn\n0 1\n", 1);
  EXPECT_EQ(log(), "");
}

TEST_F(TransportMatrixTest, ReadOnlyWhenAToolsetAsksForIt) {
  auto rows =
      std::vector<std::vector<int>>{tavrin_test::toolset_values(0), tavrin_test::toolset_values(1),
                                    tavrin_test::toolset_values(2)};
  use_rows(rows);
  engine().config.fto_file = tavrin_test::fixture("input/fixtures/transport_3x3.fto").string();
  // No tool set has a negative unl_d yet, so the configured file is left unread and the matrix
  // stays empty.
  read_transport_matrix_if_needed();
  EXPECT_TRUE(engine().model.transport_matrix.empty());
  EXPECT_EQ(log(), "");

  // Two tool sets ask for the matrix, with different negative values. The log names tool set 1,
  // the first of them.
  engine().model.toolset_rows[1][kUnlD] = -1;
  engine().model.toolset_rows[2][kUnlD] = -3;
  read_transport_matrix_if_needed();
  // The matrix covers the departures of tool set 0 as well, although that one did not ask for it.
  EXPECT_EQ(engine().model.transport_matrix, (Matrix{{0, 7, 8}, {9, 0, 10}, {11, 12, 0}}));
  EXPECT_NE(log().find("caused by toolset no. 1 from "), std::string::npos);
}

TEST_F(TransportMatrixTest, MinutesOfADeparture) {
  // Rows are the tool set left, columns the one headed for: from 0 to 1 takes 7 minutes, from 1 to
  // 0 takes 9.
  engine().model.transport_matrix = {{0, 7}, {9, 0}};
  EXPECT_EQ(transport_minutes(3, 0, 1), 3);  // the tool set's own time
  EXPECT_EQ(transport_minutes(0, 0, 1), 0);
  // A negative own time selects the matrix entry. A time of 0 is a real value and does not.
  EXPECT_EQ(transport_minutes(-1, 0, 1), 7);
  EXPECT_EQ(transport_minutes(-1, 1, 0), 9);
  // Destinations outside the matrix must not be used as an index; they get the default of 5.
  EXPECT_EQ(transport_minutes(-1, 0, kRunSheetEnd), 5);  // toward a marker
  EXPECT_EQ(transport_minutes(-1, 0, 9901), 5);
  EXPECT_EQ(transport_minutes(-1, 0, 50), 5);  // no such tool set
  EXPECT_EQ(transport_minutes(-1, 0, -2), 5);
}

}  // namespace
}  // namespace tavrin
