// Loads the real libbrevandil.so the way the engine does (dlopen by path, the
// factory by its exported name) and gives each test a small fab to show it:
// four tool sets with their priority lists, three run sheets and a lot map.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "shared/tavrin_records.h"

namespace brevandil_test {

using tavrin::LotMap;
using tavrin::LotRecord;
using tavrin::LotToken;
using tavrin::PrioList;

inline std::string plugin_path() {
  const char *dir = std::getenv("TAVRIN_BIN_DIR");
  return std::string(dir != nullptr ? dir : TAVRIN_BIN_DIR) + "/libbrevandil.so";
}

inline tavrin::MakeDispatcherFn find_factory(void *library) {
  return reinterpret_cast<tavrin::MakeDispatcherFn>(dlsym(library, tavrin::kMakeDispatcherSymbol));
}

inline std::vector<int> lot_numbers(const PrioList &list) {
  std::vector<int> numbers;
  for (const LotToken &token : list) numbers.push_back(token.lot);
  return numbers;
}

// Processes of the small fab:
//   1: tool sets 0, 1, 2, then the end marker (cumulative raw times 10, 30, 60, 60)
//   2: tool set 0 only (a lot there is at its last step)
//   3: tool set 0, then an alternative-tool-sets marker
struct SmallFab {
  static constexpr int kToolsets = 4;
  tavrin::ToolsetRows rows = tavrin::ToolsetRows(kToolsets);
  std::vector<std::array<PrioList, 3>> lists = std::vector<std::array<PrioList, 3>>(kToolsets);
  tavrin::RunSheetTable run_sheets = tavrin::RunSheetTable(4);
  tavrin::ProcessIndex process_index{{1, 1}, {2, 2}, {3, 3}};
  tavrin::ProcessTimes process_times{{1, {10, 30, 60, 60}}, {2, {10}}, {3, {10, 10}}};
  LotMap lots;

  SmallFab() {
    set_sheet(1, {0, 1, 2, tavrin::kRunSheetEnd});
    set_sheet(2, {0});
    set_sheet(3, {0, tavrin::kAlternativeToolsets, 1});
  }
  void set_sheet(int process, std::vector<int> toolsets) {
    tavrin::RunSheet &sheet = run_sheets[process];
    sheet.process = process;
    sheet.step_count = static_cast<int>(toolsets.size());
    for (std::size_t s = 0; s < toolsets.size(); ++s) sheet.steps[s].toolset = toolsets[s];
  }
  // A lot waiting since `entered`, at `step` of `process`.
  LotToken lot(int number, int step, int entered = 0, int process = 1) {
    LotRecord &record = lots[number];
    record.queue_entry_time = entered;
    record.step_count = run_sheets[process].step_count;
    return LotToken{0, 0, number, process, step, 0, 1, 25};
  }
  // Fills tool set t's buffer with `count` lots spread over its three lists.
  void crowd(int t, int count) {
    for (int i = 0; i < count; ++i) lists[t][i % 3].push_back(LotToken{0, 0, 900 + i, 1, 0});
  }
};

class BrevandilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    library_ = dlopen(plugin_path().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
    tavrin::MakeDispatcherFn make = find_factory(library_);
    ASSERT_NE(make, nullptr);
    dispatcher_ = make();
    ASSERT_NE(dispatcher_, nullptr);
  }
  void TearDown() override {
    if (library_ != nullptr) dlclose(library_);
  }

  // The engine's binding sequence, with the wait limit given as sptf_wait.
  void connect(int wait_limit = 720) {
    int values = tavrin::kToolsetRowValues, required = tavrin::kToolsetRowMandatory;
    dispatcher_->ToolsetsLoaded(fab_.rows, values, required);
    int use_start = 0;
    dispatcher_->DataLoaded(use_start, wait_limit);
    for (int t = 0; t < SmallFab::kToolsets; ++t) {
      for (int p = 0; p < 3; ++p) dispatcher_->SetQueue(fab_.lists[t][p], t, p);
    }
    dispatcher_->RunsheetLoaded(fab_.run_sheets, fab_.process_index, fab_.process_times);
  }
  void set_time(int minute) { dispatcher_->SetTime(minute); }
  // Consults the dispatcher for one list; the time argument is deliberately
  // off, since the rules go by the minute SetTime gave.
  int dispatch(int type, PrioList &list, int toolset = 0, int prio = 1) {
    int ignored_time = -12345;
    return dispatcher_->Dispatch(toolset, ignored_time, type, prio, list, fab_.lots);
  }
  std::string message() const { return dispatcher_->MessageText(); }

  void *library_ = nullptr;
  tavrin::DispatcherIf *dispatcher_ = nullptr;
  SmallFab fab_;
};

}  // namespace brevandil_test
