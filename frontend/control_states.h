// Which controls of the main window and the interactive control window are
// enabled after each step of a run.
#pragma once

class QWidget;

namespace morvanta {

enum class RunEvent { kInitSucceeded, kSimStarts, kSimEnded, kFinalOutput, kReset };

// Enables and disables the controls named for the event; controls the event does
// not name keep their state. Either window may be null.
void apply_control_states(RunEvent event, QWidget *main_window, QWidget *int_control);

}  // namespace morvanta
