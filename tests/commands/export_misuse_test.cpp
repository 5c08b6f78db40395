// Exports called before any fab exists, or with missing arguments, answer
// without touching a record.
#include "output/engine_run.h"

namespace {

// The exports are called on a freshly reset engine that has had no init call, so there are no tool
// sets or lots to find. Refusals come back as return values, mostly -1, with tavrin_get_output
// answering 0 instead. The fab report is the exception that still succeeds.
class ExportMisuseTest : public tavrin_test::ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    tavrin_test::fresh_engine();
  }
};

TEST_F(ExportMisuseTest, CommandsBeforeInitialisationAreRefused) {
  int32_t zero = 0, one = 1, three = 3;
  EXPECT_EQ(tavrin_get_buffer_size(&zero), -1);
  EXPECT_EQ(tavrin_set_maintenance(&zero, &zero, &one), -1);
  EXPECT_EQ(tavrin_machine_count(&zero, &one), -1);
  EXPECT_EQ(tavrin_find_lot(&one), -1);
  EXPECT_EQ(tavrin_change_prio(&one, &zero), -1);
  EXPECT_EQ(tavrin_store_lot(&one), -1);
  EXPECT_EQ(tavrin_retrieve_lot(&one), -1);
  EXPECT_EQ(tavrin_get_output(&zero), 0);
  EXPECT_EQ(tavrin_set_stop(&three, &zero, &one), -1);
  // The report needs no fab: with zero tool sets it writes the heading, the WIP line and the
  // column titles, and no rows. The 0 in the file name is the current minute.
  EXPECT_EQ(tavrin_print_fab_stat(), 0);
  EXPECT_EQ(tavrin_test::read_file("tavrin_0.fstat"),
            "Factory status after 0 minutes:\n\nWIP is 0 lots.\n\n"
            "toolset\ttools\tin use\tdown\tbuffer\tsetups\n\n");
}

TEST_F(ExportMisuseTest, MissingArgumentsAreRefused) {
  int32_t value = 1;
  unsigned char flag = 0;
  EXPECT_EQ(tavrin_find_lot(nullptr), -1);
  EXPECT_EQ(tavrin_change_prio(&value, nullptr), -1);
  EXPECT_EQ(tavrin_store_lot(nullptr), -1);
  EXPECT_EQ(tavrin_retrieve_lot(nullptr), -1);
  EXPECT_EQ(tavrin_load_run_sheet(nullptr), -1);
  // The null here is the step, which a successful load also writes back to the caller, so it is
  // needed for output as well as input.
  EXPECT_EQ(tavrin_load_lot(&value, &value, &value, &value, &value, nullptr, &value, &value, &value,
                            &flag),
            -1);
  EXPECT_EQ(tavrin_load_lot(&value, &value, &value, &value, &value, &value, &value, &value, &value,
                            nullptr),
            -1);
  EXPECT_EQ(tavrin_change_wip(nullptr), -1);
  EXPECT_EQ(tavrin_set_maintenance(&value, nullptr, &value), -1);
  EXPECT_EQ(tavrin_machine_count(nullptr, &value), -1);
  EXPECT_EQ(tavrin_set_stop(&value, &value, nullptr), -1);
  EXPECT_EQ(tavrin_get_buffer_size(nullptr), -1);
  EXPECT_EQ(tavrin_print_product_stat(nullptr), -1);
  // A null argument gives 0, the same answer as a tool set without output, so callers can't tell
  // the two apart by the result.
  EXPECT_EQ(tavrin_get_output(nullptr), 0);
}

}  // namespace
