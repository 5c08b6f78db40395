// Runner processes side by side: a process that fails or is killed does not stop
// the others, each writes into its own log from its own working directory, and a
// process that must follow another starts only after that one has ended.
#include "experiments/process_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using namespace tavrin::experiments;
using tavrin_test::read_file;
namespace fs = std::filesystem;

struct Recorder : ProcessListener {
  std::vector<std::string> events;
  std::map<std::size_t, int> statuses;
  void started(std::size_t task) override { events.push_back("start " + std::to_string(task)); }
  void not_started(std::size_t task, const std::string &) override {
    events.push_back("not started " + std::to_string(task));
  }
  void ended(std::size_t task, int wait_status, double) override {
    events.push_back("end " + std::to_string(task));
    statuses[task] = shell_status(wait_status);
  }
};

class ProcessPool : public tavrin_test::ScratchDirTest {};

TEST_F(ProcessPool, OneFailingOrKilledProcessDoesNotStopTheOthers) {
  fs::create_directories("inside");
  const auto shell = [](const std::string &script) {
    return std::vector<std::string>{"/bin/sh", "-c", script};
  };
  const std::vector<ProcessTask> tasks{
      {shell("exit 3"), {}, scratch() / "0.log", {}},
      {shell("kill -9 $$"), {}, scratch() / "1.log", {}},
      {shell("pwd; echo to stderr >&2"), scratch() / "inside", scratch() / "2.log", {}},
      {shell("echo after the first"), {}, scratch() / "3.log", 0},
      {{"/no/such/program"}, {}, scratch() / "4.log", {}},
  };
  Recorder recorder;
  EXPECT_EQ(run_processes(tasks, 2, recorder), 0);
  const std::map<std::size_t, int> statuses{{0, 3}, {1, 128 + 9}, {2, 0}, {3, 0}};
  EXPECT_EQ(recorder.statuses, statuses);
  EXPECT_EQ(read_file("2.log"), (scratch() / "inside").string() + "\nto stderr\n");
  EXPECT_EQ(read_file("3.log"), "after the first\n");
  const auto at = [&](const std::string &event) {
    return std::find(recorder.events.begin(), recorder.events.end(), event) -
           recorder.events.begin();
  };
  EXPECT_LT(at("end 0"), at("start 3"));
  EXPECT_LT(at("not started 4"), static_cast<long>(recorder.events.size()));
}

}  // namespace
