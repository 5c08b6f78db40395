// The engine as a host sees it: its dynamic symbol table, and loading,
// initialising, resetting and unloading it the way the front end does.
#include <cstdio>
#include <set>

#include "engine_library.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// The environment variable is looked up at run time and wins over the macro of the same name,
// which is the directory fixed when the test was built.
std::string engine_dir() {
  const char *dir = std::getenv("TAVRIN_BIN_DIR");
  return dir != nullptr ? dir : TAVRIN_BIN_DIR;
}

std::string engine_path() {
  return engine_dir() + "/" + tavrin::host::kEngineFileName;
}

// Runs nm in a shell and collects the third column of its output. A failure to start the pipe, or
// an nm that prints nothing on standard output, gives an empty set and no error, so the caller has
// to treat an empty set as a failure.
std::set<std::string> defined_dynamic_symbols(const std::string &library) {
  std::set<std::string> names;
  // The quotes keep a path with spaces in one shell word. Without --defined-only the symbols the
  // engine imports from other libraries would be listed too.
  const std::string command = "nm -D --defined-only '" + library + "'";
  FILE *pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return names;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::istringstream fields(line);
    std::string address, type, name;
    // A defined symbol is printed as address, type letter and name; a line with fewer than three
    // fields is skipped.
    if (fields >> address >> type >> name) names.insert(name);
  }
  ::pclose(pipe);
  return names;
}

// Every name the public header promises.
const std::set<std::string> kPublicNames = {TAVRIN_SYMBOL_INIT,
                                            TAVRIN_SYMBOL_UNDO_INIT,
                                            TAVRIN_SYMBOL_SIM,
                                            TAVRIN_SYMBOL_GET_FINAL_OUTPUT,
                                            TAVRIN_SYMBOL_GET_OUTPUT,
                                            TAVRIN_SYMBOL_PRINT_LOT_STAT,
                                            TAVRIN_SYMBOL_PRINT_PRODUCT_STAT,
                                            TAVRIN_SYMBOL_PRINT_FAB_STAT,
                                            TAVRIN_SYMBOL_GET_WIP,
                                            TAVRIN_SYMBOL_GET_OUT_LOT_COUNT,
                                            TAVRIN_SYMBOL_GET_OUT_WAF_COUNT,
                                            TAVRIN_SYMBOL_GET_LAST_USE,
                                            TAVRIN_SYMBOL_GET_RECENT_BUF_AVE,
                                            TAVRIN_SYMBOL_GET_RECENT_BUF_IND,
                                            TAVRIN_SYMBOL_FIND_LOT,
                                            TAVRIN_SYMBOL_CHANGE_PRIO,
                                            TAVRIN_SYMBOL_STORE_LOT,
                                            TAVRIN_SYMBOL_RETRIEVE_LOT,
                                            TAVRIN_SYMBOL_LOAD_RUN_SHEET,
                                            TAVRIN_SYMBOL_LOAD_LOT,
                                            TAVRIN_SYMBOL_CHANGE_WIP,
                                            TAVRIN_SYMBOL_SET_MAINTENANCE,
                                            TAVRIN_SYMBOL_SET_STOP,
                                            TAVRIN_SYMBOL_MACHINE_COUNT,
                                            TAVRIN_SYMBOL_GET_BUFFER_SIZE,
                                            TAVRIN_SYMBOL_GET_TOOLSET_COUNT,
                                            TAVRIN_SYMBOL_GET_COST,
                                            TAVRIN_SYMBOL_SIM_TIME};

TEST(EngineSymbols, ExportsUnderTheirExactNames) {
  const std::set<std::string> names = defined_dynamic_symbols(engine_path());
  // Stops here when nm gave nothing, since the second loop below would pass on an empty set
  // without checking a single name.
  ASSERT_FALSE(names.empty()) << "nm found nothing in " << engine_path();
  // Every name the header promises: hosts resolve each of them by name.
  for (const std::string &name : kPublicNames) {
    EXPECT_EQ(names.count(name), 1u) << "missing export " << name;
  }
  // Nothing else leaves the engine, not even template code it instantiates.
  for (const std::string &name : names) {
    // Sanitizer builds may add their own bookkeeping symbols.
    if (name.rfind("__odr_asan", 0) == 0 || name.rfind("__asan", 0) == 0) continue;
    // The reverse of the first loop: together they require the two sets to be equal, apart from
    // the sanitizer names skipped above. A new export therefore has to be added to kPublicNames as
    // well.
    EXPECT_EQ(kPublicNames.count(name), 1u) << "unexpected export " << name;
  }
}

// The engine loaded through the hosts' binder, as the front end loads it at
// every Initialize; the status texts it sends are kept.
class LoadedEngine : private tavrin::host::EngineListener {
 public:
  // open() is called in the body because error_ is declared after library_ and does not exist yet
  // while library_ is being initialised. The constructor reports nothing itself, so a test asks
  // loaded() and reads error() for the reason.
  LoadedEngine() : library_(*this) { library_.open(engine_dir(), error_); }
  bool loaded() const { return library_.resolved(); }
  const std::string &error() const { return error_; }
  int init(const std::string &line, const std::string &in_dir) {
    return library_.init(line, in_dir, "out", true);
  }
  int undo_init() { return library_.undo_init(); }
  int toolset_count() { return library_.get_toolset_count(); }
  int simulate(std::int32_t minutes) { return library_.sim(minutes, ""); }
  std::int32_t sim_time() const { return library_.sim_time(); }

  // In order of arrival, so back() is the latest text. Declared before library_, it is built
  // earlier and destroyed later, and a text sent while the library closes still has a place to go.
  std::vector<std::string> status_texts;

 private:
  // Copies the characters into a string, so the engine's pointer need not stay valid after the
  // call.
  void on_status_text(const char *text) override { status_texts.emplace_back(text); }

  tavrin::host::EngineLibrary library_;
  std::string error_;
};

// Asks about the whole process, not about one LoadedEngine, so the answer is only telling once the
// objects of the preceding block are gone.
bool engine_is_loaded() {
  return tavrin::host::EngineLibrary::in_memory(engine_dir());
}

class EngineReload : public tavrin_test::ScratchDirTest {};

// Loads the engine three times, each in a block of its own so that the destructor runs before the
// next load: a full run, a failed initialisation, then a full run again. Each load must start
// without a trace of the one before.
TEST_F(EngineReload, EveryLoadStartsClean) {
  const std::string model = tavrin_test::fixture("frame/fixtures/model3").string();
  fs::create_directory("bad");
  tavrin_test::write_file("bad/mach_dat.mset", "title\n");
  {
    LoadedEngine engine;
    ASSERT_TRUE(engine.loaded()) << engine.error();
    ASSERT_EQ(engine.init("-no_out", model), 0);
    EXPECT_EQ(engine.toolset_count(), 3);
    engine.simulate(100);
    EXPECT_EQ(engine.sim_time(), 100);
    EXPECT_EQ(engine.undo_init(), 0);
  }
  // The zero checks below depend on this: opening a library that is still in memory hands back the
  // same image with its old global variables.
  EXPECT_FALSE(engine_is_loaded()) << "dlclose left the engine in memory";
  {
    // A failed initialisation leaves init_error behind in this load only.
    LoadedEngine engine;
    ASSERT_TRUE(engine.loaded());
    // The first load ended at minute 100 with 3 tool sets, so two zeros here show that the
    // engine's variables were set up anew.
    EXPECT_EQ(engine.sim_time(), 0);
    EXPECT_EQ(engine.toolset_count(), 0);
    EXPECT_EQ(engine.init("-no_out", "bad"), -1);
    // The reset has to report success after a failed initialisation too.
    EXPECT_EQ(engine.undo_init(), 0);
  }
  EXPECT_FALSE(engine_is_loaded());
  {
    LoadedEngine engine;
    ASSERT_TRUE(engine.loaded());
    EXPECT_EQ(engine.toolset_count(), 0);
    ASSERT_EQ(engine.init("-no_out", model), 0);
    EXPECT_EQ(engine.sim_time(), 0);
    EXPECT_EQ(engine.toolset_count(), 3);  // rows of the first load are gone
    EXPECT_EQ(engine.status_texts.back(), "Initialization completed");
    EXPECT_EQ(engine.undo_init(), 0);
  }
}

// Hosts reload the engine for every run; a second Init in one load is refused
// and leaves the next load free to run.
TEST_F(EngineReload, ASecondInitNeedsAFreshLoad) {
  const std::string model = tavrin_test::fixture("frame/fixtures/model3").string();
  {
    LoadedEngine engine;
    ASSERT_TRUE(engine.loaded()) << engine.error();
    ASSERT_EQ(engine.init("-no_out", model), 0);
    engine.simulate(30);
    EXPECT_EQ(engine.undo_init(), 0);
    // Refused although undo_init succeeded just before: a reset does not make the same load usable
    // again.
    EXPECT_EQ(engine.init("-no_out", model), -1);
    // The refused call must leave the clock where the 30 simulated minutes put it.
    EXPECT_EQ(engine.sim_time(), 30);
    const std::vector<std::string> &texts = engine.status_texts;
    ASSERT_FALSE(texts.empty());
    // rfind with position 0 tests for a prefix, so the engine may add more text after this
    // sentence.
    EXPECT_EQ(texts.back().rfind("Tavrin has already been initialized in this load!", 0), 0u)
        << texts.back();
    EXPECT_EQ(engine.undo_init(), 0);
  }
  LoadedEngine engine;
  ASSERT_EQ(engine.init("-no_out", model), 0);
  EXPECT_EQ(engine.sim_time(), 0);
  EXPECT_EQ(engine.undo_init(), 0);
}

}  // namespace
