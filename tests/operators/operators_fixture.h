// A clean engine state for the operator and cost models in a scratch working
// directory: default run configuration, a recording host, an open console log.
#pragma once

#include "core/cost_events.h"
#include "core/fab_setup.h"
#include "core/operator_model.h"
#include "engine_reset.h"
#include "frame/engine_state.h"
#include "frame/reporting.h"
#include "input/cost_file.h"
#include "input/operators_file.h"
#include "stats/final_output_files.h"
#include "test_support.h"

namespace operators_test {

using tavrin_test::fixture;
using tavrin_test::read_file;
using tavrin_test::RecordingHost;
using tavrin_test::write_file;

class OperatorModelTest : public tavrin_test::ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    tavrin_test::fresh_engine();
    tavrin::engine().host.host_window = &host_.window;
    tavrin::console_log().open("console.log");
  }
  void TearDown() override {
    tavrin::console_log().close();
    tavrin::engine().host.host_window = nullptr;
    ScratchDirTest::TearDown();
  }
  std::string console() {
    tavrin::console_log().flush();
    return read_file("console.log");
  }

  RecordingHost host_;
};

}  // namespace operators_test
