// Stop requests by signal (see stop_signals.h).
#include "stop_signals.h"

namespace tavrin::cli {

namespace {

// File scope because a signal handler receives no object; every StopSignals therefore shares this
// flag, and constructing one clears it.
volatile std::sig_atomic_t first_stop_signal = 0;

extern "C" void note_stop_signal(int signal) {
  // Keeps the first signal: SIGINT followed by SIGTERM still reads as SIGINT.
  if (first_stop_signal == 0) first_stop_signal = signal;
}

}  // namespace

std::string signal_name(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    default:
      return "signal " + std::to_string(signal);
  }
}

StopSignals::StopSignals() {
  first_stop_signal = 0;
  struct sigaction action {};
  action.sa_handler = note_stop_signal;
  // The same signal again finds the default action even before the run looks.
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
    // The old action is read before anything is installed, since both the ignore test and the
    // destructor depend on it.
    sigaction(kStopSignals[i], nullptr, &previous_[i]);
    if (previous_[i].sa_handler != SIG_IGN) sigaction(kStopSignals[i], &action, nullptr);
  }
}

StopSignals::~StopSignals() {
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
    sigaction(kStopSignals[i], &previous_[i], nullptr);
}

int StopSignals::received() const {
  return first_stop_signal;
}

// SA_RESETHAND resets only the signal that arrived. After SIGINT, SIGTERM would still just reach
// the handler, so both get the default action here.
void StopSignals::end_at_once_from_now() {
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
    if (previous_[i].sa_handler != SIG_IGN) std::signal(kStopSignals[i], SIG_DFL);
}

}  // namespace tavrin::cli
