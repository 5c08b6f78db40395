// Every model file reader opens its file through one check: a name that is not
// a regular file is refused at once, and the reader's own text says why.
#include "input/model_file.h"

#include <algorithm>
#include <functional>

#include "engine_test_fixture.h"
#include "input/cost_file.h"
#include "input/lot_start_file.h"
#include "input/operators_file.h"
#include "input/run_sheet_loader.h"
#include "input/transport_matrix.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

class ModelFileTest : public EngineStateTest {};

TEST_F(ModelFileTest, OnlyRegularFilesAreOpened) {
  tavrin_test::write_file("plain.txt", "title\n");
  fs::create_directory("folder");
  const struct {
    std::string name;
    bool opened;
    std::string why;
  } cases[] = {
      {"plain.txt", true, ""},
      {"missing.txt", false, ""},
      {"folder", false, "\nfolder is not a regular file."},
      {"/dev/zero", false, "\n/dev/zero is not a regular file."},
      {std::string(300, 'n'), false, "\nThe file name is too long."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::ifstream in;
    std::string why = "left over";
    EXPECT_EQ(open_model_file(in, c.name, why), c.opened);
    EXPECT_EQ(in.is_open(), c.opened);
    EXPECT_EQ(why, c.why);
  }
}

// Each reader given an endless device returns at once and tells the reason
// through its own channel: the console log for all, the host for some.
TEST_F(ModelFileTest, EveryReaderRefusesAnEndlessDevice) {
  engine().host.remote_mode = true;
  fs::create_directory("model");
  fs::create_symlink("/dev/zero", "model/7.proc");
  const struct {
    const char *reader;
    std::function<void()> read;
    std::string logged;
  } cases[] = {
      {"transport matrix",
       [this] {
         use_rows({{0, 1}});
         engine().model.toolset_rows[0][kUnlD] = -1;
         engine().config.fto_file = "/dev/zero";
         read_transport_matrix_if_needed();
       },
       "\nCould not open /dev/zero\nas is requested by negative value of unl_d for toolset no. 0 "
       "in mach_dat.mset.\n/dev/zero is not a regular file.\n"},
      {"lot start file", [] { LotStartFile().read("/dev/zero", "/dev/zero"); },
       "Error: Could not open input file /dev/zero\n/dev/zero is not a regular file.\n"},
      {"run sheet",
       [] {
         engine().config.in_dir = "model";
         LotToken token{0, 0, 3, 7, 0, 0, 0, 25};
         EXPECT_EQ(load_run_sheet(token), -1);
       },
       "\nProcesss model/7.proc is not available.\nmodel/7.proc is not a regular file.\n"},
      {"operators file",
       [] {
         engine().config.operators_file = "/dev/zero";
         read_operators_file();
       },
       "Could not open /dev/zero.\n/dev/zero is not a regular file.\nDefault values will be "
       "used!\n"},
      {"cost file",
       [] {
         engine().config.cost_file = "/dev/zero";
         read_cost_file();
       },
       "Could not open /dev/zero.\n/dev/zero is not a regular file.\nDefault values will be "
       "used!\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.reader);
    c.read();
    EXPECT_NE(log().find(c.logged), std::string::npos) << log();
  }
  // The readers that tell the host name the reason there as well.
  const std::vector<std::string> sent = host.texts(TAVRIN_MSG_STATUS);
  EXPECT_EQ(std::count(sent.begin(), sent.end(),
                       "Could not open /dev/zero!\n/dev/zero is not a regular file."),
            2);
}

}  // namespace
}  // namespace tavrin
