// Binding the dispatch plug-in: deciding whether it is needed, a library
// without its factory, and the introduction of a made dispatcher.
#include "frame/plugin_binding.h"

#include <dlfcn.h>

#include "core/fab_setup.h"
#include "engine_test_fixture.h"

namespace tavrin {
namespace {

// Records the calls of the engine in order.
class RecordingDispatcher : public DispatcherIf {
 public:
  bool ToolsetsLoaded(ToolsetRows &rows, int &values_per_row, int &required_values) override {
    calls.push_back("ToolsetsLoaded " + std::to_string(rows.size()) + " " +
                    std::to_string(values_per_row) + " " + std::to_string(required_values));
    // The address is kept, not the contents, so a test can tell the engine's own table from a copy
    // with equal values.
    rows_seen = &rows;
    return true;
  }
  bool DataLoaded(int &use_start, int &sptf_wait) override {
    calls.push_back("DataLoaded " + std::to_string(use_start) + " " + std::to_string(sptf_wait));
    return true;
  }
  bool SetQueue(PrioList &list, int &toolset, int &prio) override {
    calls.push_back("SetQueue " + std::to_string(toolset) + " " + std::to_string(prio));
    // One entry per SetQueue call, so the position of a list matches the order in which the queues
    // were handed over.
    lists.push_back(&list);
    return true;
  }
  // This method and the four after it record nothing, so a call to one of them would not show up
  // in calls.
  int Dispatch(int &, int &, int &, int &, PrioList &, LotMap &) override { return 1; }
  int RunsheetLoaded(RunSheetTable &, ProcessIndex &, ProcessTimes &) override { return 0; }
  bool SetTime(int &) override { return true; }
  bool Reserved() override { return true; }
  const char *MessageText() override { return ""; }

  std::vector<std::string> calls;
  std::vector<PrioList *> lists;
  ToolsetRows *rows_seen = nullptr;
};

// Gives each test an engine with two tool sets and their records, the least that shows the order
// across tool sets as well as within one.
class PluginBindingTest : public EngineStateTest {
 protected:
  void SetUp() override {
    EngineStateTest::SetUp();
    engine().model.toolset_rows.assign(2, ToolsetRow{});
    engine().model.toolset_count = 2;
    allocate_toolset_tables();
    for (std::int32_t t = 0; t < engine().model.toolset_count; ++t) create_toolset_records(t);
  }
  void TearDown() override {
    // TearDown also runs when a failed ASSERT ends a test early, so the plug-in is unloaded then
    // too, before the base class takes down its part.
    unload_plugin();
    EngineStateTest::TearDown();
  }
};

TEST_F(PluginBindingTest, CustomerRuleDecidesWhetherThePluginIsNeeded) {
  // 99 and 100 are the two sides of the limit: one row with code 100 is enough to make the plug-in
  // needed, whatever the other row holds.
  engine().model.toolset_rows[1][kRuleCode] = 99;
  EXPECT_TRUE(load_plugin_if_needed());
  EXPECT_FALSE(engine().plugin.customer_active);
  EXPECT_EQ(engine().plugin.plugin_library, nullptr);
  EXPECT_EQ(log(), "");

  engine().model.toolset_rows[1][kRuleCode] = 100;
  load_plugin_if_needed();
  EXPECT_TRUE(engine().plugin.customer_active);
}

TEST_F(PluginBindingTest, LibraryWithoutFactory) {
  engine().plugin.customer_active = true;
  // The maths library loads but has no such factory, so the failure comes from the symbol lookup
  // and not from opening the file.
  engine().plugin.plugin_library = ::dlopen("libm.so.6", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(engine().plugin.plugin_library, nullptr);
  engine().host.remote_mode = true;
  EXPECT_FALSE(bind_dispatcher());
  EXPECT_TRUE(engine().life.init_error);
  // A failed binding must also give up the library handle, leaving neither a library nor a
  // dispatcher behind.
  EXPECT_EQ(engine().plugin.plugin_library, nullptr);
  EXPECT_EQ(engine().plugin.dispatcher, nullptr);
  const std::string text =
      "Function _MakeDispatcher not found in libbrevandil.so!\nTavrin resets!\n";
  EXPECT_EQ(host.texts(TAVRIN_MSG_STATUS), std::vector<std::string>{text});
  // The log gets an empty line ahead of the text, which the host message does not have.
  EXPECT_EQ(log(), "\n" + text);
}

TEST_F(PluginBindingTest, IntroductionInItsOrder) {
  // The two values differ, so passing them in the wrong order would change the recorded DataLoaded
  // call.
  engine().config.use_start = 50;
  engine().config.sptf_wait = 30;
  RecordingDispatcher fake;
  introduce_dispatcher(fake);
  const std::vector<std::string> expected{
      "ToolsetsLoaded 2 37 28", "DataLoaded 50 30", "SetQueue 0 0", "SetQueue 0 1",
      "SetQueue 0 2",           "SetQueue 1 0",     "SetQueue 1 1", "SetQueue 1 2"};
  EXPECT_EQ(fake.calls, expected);
  EXPECT_EQ(fake.rows_seen, &engine().model.toolset_rows);  // the engine's own table, not a copy
  ASSERT_EQ(fake.lists.size(), 6u);
  // With three priorities per tool set, tool set 1 and priority 1 come at 1 * 3 + 1 = 4.
  EXPECT_EQ(fake.lists[4], &toolset_prio_list(1, 1));
  EXPECT_EQ(log(),
            "Setup Api done\nStart Init Queues\nStart Toolset 0\nStart Toolset 1\nEnd Init "
            "Queues\nCustomer dispatch Api initialized\n");
  EXPECT_EQ(host.texts(TAVRIN_MSG_STATUS),
            std::vector<std::string>{"Customer dispatch Api initialized"});

  // Without console output the host still hears of it.
  engine().config.no_out = true;
  // Emptied so that the next check sees only the message of the second introduction.
  host.messages.clear();
  introduce_dispatcher(fake);
  EXPECT_EQ(host.texts(TAVRIN_MSG_STATUS),
            std::vector<std::string>{"Customer dispatch Api initialized"});
  const std::string text = log();
  // The ending is 16 characters long with its newline; the log stops there, without the closing
  // line that followed it in the first run.
  EXPECT_EQ(text.substr(text.size() - 16), "End Init Queues\n");
}

}  // namespace
}  // namespace tavrin
