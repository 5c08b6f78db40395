/*
 * Looks up the wanted state of named controls in a constant table and applies it to two windows.
 * The event picks a column, a row's flag picks the window, and the control is found by its object
 * name. Nothing is remembered between calls, so a control that an event leaves alone still shows
 * what earlier events or other code gave it.
 */
#include "control_states.h"

#include <QWidget>
#include <array>

namespace morvanta {

namespace {

// signed is spelled out because plain char may be unsigned, where -1 would not fit.
enum State : signed char { kOff = 0, kOn = 1, kKeep = -1 };

struct Row {
  bool in_int_control;
  const char *name;
  // Initialize succeeded, Simulate starts, Simulate ended, Final Output, Reset.
  std::array<State, 5> states;
};

constexpr Row kRows[] = {
    {false, "InitButton", {kOff, kOff, kKeep, kKeep, kOn}},
    {false, "SimuButton", {kOn, kOff, kOn, kOff, kOff}},
    {false, "SimSpecButton", {kOn, kOff, kKeep, kOff, kOff}},
    {false, "FinalButton", {kKeep, kOff, kOn, kOff, kOff}},
    {false, "ResetButton", {kOn, kOff, kOn, kKeep, kOff}},
    {false, "LotStatusButton", {kOn, kOff, kOn, kKeep, kOff}},
    {false, "FabStatusButton", {kOn, kOff, kOn, kKeep, kOff}},
    {false, "InitDataButton", {kOn, kOff, kKeep, kKeep, kOff}},
    {false, "BatchButton", {kOff, kOff, kKeep, kKeep, kOn}},
    {false, "CheckPlot", {kOff, kOff, kKeep, kKeep, kOn}},
    {true, "NewLotButton", {kOn, kOff, kOn, kKeep, kOff}},
    {true, "GetProdButton", {kOn, kOff, kOn, kKeep, kOff}},
    {true, "WipSetButton", {kOn, kOff, kOn, kKeep, kOff}},
    {true, "SetMaintButton", {kOn, kOff, kOn, kKeep, kOff}},
    {true, "BuffSizeButton", {kOn, kOff, kOn, kKeep, kOff}},
    {true, "FindLotButton", {kKeep, kOff, kOn, kKeep, kOff}},
    {true, "ChangePrioButton", {kKeep, kOff, kOn, kKeep, kOff}},
    {true, "StoreLotButton", {kKeep, kOff, kOn, kKeep, kOff}},
    {true, "RetLotButton", {kKeep, kOff, kOn, kKeep, kOff}},
    {true, "SetStopButton", {kKeep, kOff, kOn, kKeep, kOff}},
    {true, "AveUseButton", {kKeep, kKeep, kOn, kKeep, kOff}},
    {true, "IndUseButton", {kKeep, kKeep, kOn, kKeep, kOff}},
    {true, "AddMachButton", {kKeep, kOff, kOn, kKeep, kKeep}},
    {true, "Get_OutputButton", {kKeep, kOff, kOn, kOff, kOff}},
};

}  // namespace

void apply_control_states(RunEvent event, QWidget *main_window, QWidget *int_control) {
  // The enumerator's value is the index into states, so RunEvent and the columns must keep the
  // same order: kSimEnded is 2, which turns SimuButton on and leaves InitButton as it was.
  const auto column = static_cast<std::size_t>(event);
  for (const Row &row : kRows) {
    const State state = row.states[column];
    QWidget *window = row.in_int_control ? int_control : main_window;
    if (state == kKeep || window == nullptr) continue;
    // findChild also searches nested widgets. A name that is not found is skipped silently, so a
    // renamed control would just stop following the table.
    if (auto *control = window->findChild<QWidget *>(QLatin1String(row.name))) {
      control->setEnabled(state == kOn);
    }
  }
}

}  // namespace morvanta
