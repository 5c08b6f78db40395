// The dispatcher's life: the engine's binding calls and their console lines,
// the run sheets and the time it is told, and its release when the library is
// unloaded.
#if !defined(__SANITIZE_ADDRESS__)
#include <malloc.h>
#endif

#include "plugin/brevandil_fixture.h"

namespace brevandil_test {
namespace {

constexpr int kCongestion = 11;

TEST_F(BrevandilTest, BindingCallsAnnounceThemselvesOnStandardOutput) {
  testing::internal::CaptureStdout();
  connect();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Dispatcher: Toolsets loaded\nDispatcher: Data loaded\n"
            "Dispatcher: New runsheet loaded\n");
  EXPECT_FALSE(dispatcher_->Reserved());
  EXPECT_STREQ(dispatcher_->MessageText(), "");
}

TEST_F(BrevandilTest, SetQueueTakesOnlyKnownToolsetsAndClasses) {
  connect();
  PrioList list;
  struct Case {
    int toolset, prio;
    bool taken;
  };
  for (Case c : {Case{3, 2, true},
                 {0, 0, true},
                 {4, 0, false},
                 {-1, 0, false},
                 {0, 3, false},
                 {0, -1, false}}) {
    EXPECT_EQ(dispatcher_->SetQueue(list, c.toolset, c.prio), c.taken)
        << c.toolset << "/" << c.prio;
  }
}

TEST_F(BrevandilTest, RunsheetLoadedGivesTheRulesANewRunSheet) {
  connect();
  fab_.crowd(2, 10);
  PrioList list{fab_.lot(1, 0)};
  list.front().process = 4;  // not loaded yet: the lot has no next step to be crowded
  EXPECT_EQ(dispatch(kCongestion, list), 3);

  fab_.run_sheets.emplace_back();
  fab_.set_sheet(4, {0, 2});
  fab_.process_index[4] = 4;
  fab_.process_times[4] = {10, 20};
  testing::internal::CaptureStdout();
  EXPECT_EQ(dispatcher_->RunsheetLoaded(fab_.run_sheets, fab_.process_index, fab_.process_times),
            0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Dispatcher: New runsheet loaded\n");
  EXPECT_EQ(dispatch(kCongestion, list), 0);  // its next tool set 2 is crowded
}

TEST_F(BrevandilTest, WaitingIsMeasuredAgainstTheMinuteOfSetTime) {
  connect(720);
  fab_.crowd(1, 10);
  PrioList list{fab_.lot(1, 0, 600), fab_.lot(2, 0, 0)};
  set_time(720);
  EXPECT_EQ(dispatch(kCongestion, list), 0);  // lot 2 waited exactly the limit
  set_time(721);
  EXPECT_EQ(dispatch(kCongestion, list), 3);
  EXPECT_EQ(lot_numbers(list), (std::vector<int>{2, 1}));
  EXPECT_NE(message().find("list at 721."), std::string::npos);
}

// Unloading the library releases every dispatcher its factory made, so an
// engine reset leaks nothing. The sanitizer build checks this with its leak
// report at exit; the plain build watches the heap shrink.
TEST(BrevandilLibrary, UnloadReleasesEveryDispatcherMade) {
  void *library = dlopen(plugin_path().c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  tavrin::MakeDispatcherFn make = find_factory(library);
  ASSERT_NE(make, nullptr);

  constexpr std::size_t kSheets = 500;  // about 4 MB of run sheet copies per dispatcher
  {
    tavrin::RunSheetTable sheets(kSheets);
    tavrin::ProcessIndex index;
    tavrin::ProcessTimes times;
    testing::internal::CaptureStdout();
    for (int made = 0; made < 2; ++made) {
      tavrin::DispatcherIf *dispatcher = make();
      ASSERT_NE(dispatcher, nullptr);
      dispatcher->RunsheetLoaded(sheets, index, times);
    }
    testing::internal::GetCapturedStdout();
  }
#if defined(__SANITIZE_ADDRESS__)
  dlclose(library);
#else
  const auto in_use = [] {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
  };
  const std::size_t before = in_use();
  dlclose(library);
  const std::size_t after = in_use();
  ASSERT_LE(after, before);
  EXPECT_GE(before - after, 2 * kSheets * sizeof(tavrin::RunSheet));
#endif
}

}  // namespace
}  // namespace brevandil_test
