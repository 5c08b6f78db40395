// Tables that do not describe a fab: each error names the file, the line and
// the column, the runner exits with 1, and no model folder is left half-written.
#include <gtest/gtest.h>

#include <string>

#include "cli/runner_process.h"
#include "import/fab_import.h"
#include "import/table.h"
#include "import_fixture.h"

namespace {

using namespace tavrin_test;
using tavrin::fab_import::import_fab;
using tavrin::fab_import::ImportError;

// Each case plants one fault in an otherwise good set of tables. The text to replace has to match
// the table exactly, tabs included, as a tab moves a value to another column.
struct BadTables {
  // Doubles as the name of the case's own folder of tables, so it must be unique and free of
  // slashes.
  const char *what;
  const char *file;
  std::string text;  // replaced by `by` in that file
  std::string by;
  // Only the start of the message is compared, so the importer may add more after it.
  const char *error;
};

class ImportTableErrors : public ScratchDirTest {};

TEST_F(ImportTableErrors, EachErrorNamesFileLineAndColumn) {
  const BadTables cases[] = {
      {"missing column", "tool.txt", "STNQTY", "QTY",
       "tool.txt, line 1, column STNQTY: the column is missing from the header"},
      {"bad number", "route_a.txt", "0.8\t0\tmin", "O.8\t0\tmin",
       "route_a.txt, line 4, column PTIME (5): 'O.8' is not a number"},
      {"unknown family in a route", "route_b.txt", "r_b\t20\tImplant", "r_b\t20\tImplnt",
       "route_b.txt, line 3, column STNFAM (3): the family Implnt is not in the tool table"},
      {"empty file", "order.txt", read_file(small_tables() / "order.txt"), "",
       "order.txt, line 1: the file is empty; its first line must name the columns"},
      {"header only", "part.txt",
       "Saleable\tprod_a\tpart_a\troute_a.txt\tr_a\nSaleable\tprod_b\tpart_b\troute_b.txt\tr_b\n",
       "", "part.txt, line 2: the table has no rows"},
      {"no unit of time", "route_a.txt", "5\t0\thr", "5\t0\tfortnights",
       "route_a.txt, line 3, column PTUNITS (7): 'fortnights' is not a unit of time"},
      {"step that the route lacks", "WIP.txt", "00:00:00\t30\t01/08", "00:00:00\t35\t01/08",
       "WIP.txt, line 2, column CURSTEP (6): step 35 is not a step of r_a"},
      {"date", "order.txt", "01/02/20 00:00:00", "2020-13-02 00:00",
       "order.txt, line 5, column START (5): '2020-13-02 00:00' is not a date and time"},
      {"calendar missing", "attach.txt", "Wet_C\tpm", "Wet_D\tpm",
       "attach.txt, line 7, column CALNAME (1): Wet_D is not in pmcal.txt"},
  };
  for (const BadTables &c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each case keeps the fault of one case out of the next.
    const fs::path tables = scratch() / c.what;
    copy_tables(small_tables(), tables);
    replace_in_file(tables / c.file, c.text, c.by);
    try {
      import_fab(tables, {});
      // Reached only when nothing was thrown. The failure is not fatal, so the remaining cases
      // still run.
      ADD_FAILURE() << "no error";
    } catch (const ImportError &error) {
      // rfind with position 0 can match only at the very start, which makes this a "starts with"
      // test.
      EXPECT_EQ(std::string(error.what()).rfind(c.error, 0), 0u) << error.what();
    }
  }
}

TEST_F(ImportTableErrors, SpreadsheetExportsWithByteOrderMarkAndLineEndsAreRead) {
  copy_tables(small_tables(), "crlf");
  std::string tools = read_file("crlf/tool.txt");
  // The insertion pushes the line end from at to at + 1, so the search goes on from at + 2. In
  // "a\nb" the line end moves from 1 to 2 and the search resumes at 3; resuming at 2 would find
  // the same line end for ever.
  for (std::size_t at = tools.find('\n'); at != std::string::npos; at = tools.find('\n', at + 2))
    tools.insert(at, "\r");
  // The three bytes are the UTF-8 byte order mark. Left in place they would become part of the
  // first column's name, just as a kept carriage return would stick to the last one.
  write_file("crlf/tool.txt", "\xEF\xBB\xBF" + tools);
  const auto plain = import_fab(small_tables(), {});
  const auto exported = import_fab("crlf", {});
  // The loop below indexes both lists with one counter, so differing sizes must end the test here.
  ASSERT_EQ(plain.files.size(), exported.files.size());
  for (std::size_t i = 0; i < plain.files.size(); ++i)
    EXPECT_EQ(plain.files[i], exported.files[i]) << plain.files[i].first;
}

TEST_F(ImportTableErrors, RunnerExitsWithOneAndLeavesTheModelFolderAsItWas) {
  // A first import fills the folder; a failed second one must leave it whole.
  auto result = run_process(runner_path(), {"--import", small_tables().string(), "--out-dir",
                                            "model", "--horizon", "3000"});
  // Without a complete first model the later comparison would prove nothing, so the test stops
  // here.
  ASSERT_EQ(result.exit_status, 0) << result.err;
  const std::string before = read_file("model/mach_dat.mset");
  copy_tables(small_tables(), "bad");
  replace_in_file("bad/route_b.txt", "r_b\t20\tImplant", "r_b\t20\tImplnt");
  // The same faulty tables go to a folder that already holds a model and to one that does not
  // exist yet, since a failure must neither damage the first nor create the second.
  for (const char *folder : {"model", "fresh"}) {
    SCOPED_TRACE(folder);
    result = run_process(runner_path(), {"--import", "bad", "--out-dir", folder});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_NE(result.err.find("route_b.txt, line 3, column STNFAM"), std::string::npos)
        << result.err;
  }
  EXPECT_FALSE(fs::exists("fresh"));
  EXPECT_EQ(read_file("model/mach_dat.mset"), before);
  // Nothing of the failed attempts is left beside the folders either.
  for (const auto &entry : fs::directory_iterator("."))
    EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();

  // A folder that holds something else is not replaced.
  write_file("other/notes.txt", "mine");
  // These are the good tables again, so the refusal is due to what the folder holds.
  result = run_process(runner_path(), {"--import", small_tables().string(), "--out-dir", "other"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(read_file("other/notes.txt"), "mine");
}

// Status 2 stands for a wrong command line, as against 1 for tables or folders that cannot be
// used. The cases leave out the output folder, mix the import with options of a simulation run,
// give a horizon of 0, or use import options without an import.
TEST_F(ImportTableErrors, WrongUseOfImportExitsWithTwo) {
  const std::vector<std::vector<std::string>> cases = {
      {"--import", "tables"},
      {"--import", "tables", "--out-dir", "m", "-t", "100"},
      {"--import", "tables", "--out-dir", "m", "--in-dir", "x"},
      {"--import", "tables", "--out-dir", "m", "--horizon", "0"},
      {"--import", "tables", "--out-dir", "m", "--demo"},
      {"--horizon", "100", "-t", "100"},
      {"--seed", "3", "-t", "100"},
  };
  for (const auto &args : cases) {
    const auto result = run_process(runner_path(), args);
    // Printing args[1] relies on each case having at least two arguments.
    EXPECT_EQ(result.exit_status, 2) << args[1] << "\n" << result.err;
    EXPECT_FALSE(fs::exists("m"));
  }
}

}  // namespace
