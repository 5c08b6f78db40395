// What the runner shows on standard error while the engine works: a progress bar
// driven by the engine's periodic status line when standard error is a terminal,
// plain status lines otherwise, and every other engine text on a line of its own.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "status_line.h"

namespace tavrin::cli {

using host::StatusLine;

class ProgressDisplay {
 public:
  ProgressDisplay(std::FILE *stream, bool terminal) : stream_(stream), terminal_(terminal) {}
  ~ProgressDisplay() { finish(); }
  ProgressDisplay(const ProgressDisplay &) = delete;
  ProgressDisplay &operator=(const ProgressDisplay &) = delete;

  void update(const StatusLine &status);
  // Prints an engine text; the bar, if shown, is redrawn below it.
  void message(std::string_view text);
  // Ends the bar's line.
  void finish();

 private:
  void draw_bar();
  void clear_bar();

  std::FILE *stream_;
  bool terminal_;
  bool bar_shown_ = false;
  StatusLine last_;
};

}  // namespace tavrin::cli
