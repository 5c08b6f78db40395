// Progress bar and engine texts on standard error (see progress_display.h).
#include "progress_display.h"

namespace tavrin::cli {

namespace {

constexpr int kBarWidth = 40;

std::string_view trim_line_ends(std::string_view text) {
  while (!text.empty() && (text.front() == '\n' || text.front() == '\r')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.remove_suffix(1);
  return text;
}

}  // namespace

// The status is kept in last_ so that message() can draw the bar again without waiting for a new
// status line.
void ProgressDisplay::update(const StatusLine &status) {
  last_ = status;
  if (terminal_) {
    draw_bar();
  } else {
    std::fprintf(stream_, "status %3d%%  wip %d\n", status.progress, status.wip);
    std::fflush(stream_);
  }
}

void ProgressDisplay::message(std::string_view text) {
  text = trim_line_ends(text);
  if (text.empty()) return;
  // clear_bar() resets bar_shown_, so whether the bar has to come back must be remembered before
  // that call.
  const bool redraw = bar_shown_;
  clear_bar();
  std::fprintf(stream_, "%.*s\n", static_cast<int>(text.size()), text.data());
  if (redraw) draw_bar();
  std::fflush(stream_);
}

void ProgressDisplay::finish() {
  if (!bar_shown_) return;
  std::fputc('\n', stream_);
  std::fflush(stream_);
  bar_shown_ = false;
}

void ProgressDisplay::draw_bar() {
  // The clamp keeps filled between 0 and kBarWidth; a negative value would turn into a huge size
  // in bar.replace(). Progress 37 fills 37 * 40 / 100 = 14 cells.
  const int percent = last_.progress < 0 ? 0 : (last_.progress > 100 ? 100 : last_.progress);
  const int filled = percent * kBarWidth / 100;
  std::string bar(static_cast<std::size_t>(kBarWidth), '.');
  bar.replace(0, static_cast<std::size_t>(filled), static_cast<std::size_t>(filled), '#');
  // There is no newline: the next bar starts at the carriage return and overwrites this one, and
  // the padding after wip covers digits left by a longer number.
  std::fprintf(stream_, "\r[%s] %3d%%  wip %-8d", bar.c_str(), percent, last_.wip);
  std::fflush(stream_);
  bar_shown_ = true;
}

void ProgressDisplay::clear_bar() {
  if (!bar_shown_) return;
  std::fputs("\r\033[K", stream_);
  bar_shown_ = false;
}

}  // namespace tavrin::cli
