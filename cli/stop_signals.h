// SIGINT and SIGTERM as a request to stop: the first one only sets a flag that
// the run looks at between its intervals of simulated minutes; once the run has
// seen it, a second one ends the process at once.
#pragma once

#include <csignal>
#include <iterator>
#include <string>

namespace tavrin::cli {

// The exit status of a run ended early by `signal`, as a shell reports it.
inline int exit_status_for_signal(int signal) {
  return 128 + signal;
}

// "SIGINT", "SIGTERM" or "signal N".
std::string signal_name(int signal);

// The signals that ask a run or a batch to stop.
inline constexpr int kStopSignals[] = {SIGINT, SIGTERM};

// Catches the stop signals for as long as it lives. A signal the runner was
// started with ignored (a background job of a script) stays ignored.
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals &) = delete;
  StopSignals &operator=(const StopSignals &) = delete;

  // The stop signal received first, 0 while none arrived.
  int received() const;
  // Called once the stop has been seen: any further stop signal ends the process.
  void end_at_once_from_now();

 private:
  struct sigaction previous_[std::size(kStopSignals)]{};
};

}  // namespace tavrin::cli
