// Progress bar and engine texts on standard error (see progress_display.h).
#include "progress_display.h"

#include <charconv>

namespace tavrin::cli {

namespace {

constexpr int kBarWidth = 40;

std::optional<int> number_after(std::string_view text, std::string_view label) {
  const auto at = text.find(label);
  if (at == std::string_view::npos) return std::nullopt;
  text.remove_prefix(at + label.size());
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  return value;
}

std::string_view trim_line_ends(std::string_view text) {
  while (!text.empty() && (text.front() == '\n' || text.front() == '\r')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<StatusLine> parse_status_line(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos || text.substr(first, 9) != "status = ") return std::nullopt;
  const auto percent = number_after(text, "status =");
  const auto wip = number_after(text, "wip =");
  if (!percent || !wip) return std::nullopt;
  return StatusLine{*percent, *wip};
}

void ProgressDisplay::update(const StatusLine &status) {
  last_ = status;
  if (terminal_) {
    draw_bar();
  } else {
    std::fprintf(stream_, "status %3d%%  wip %d\n", status.percent, status.wip);
    std::fflush(stream_);
  }
}

void ProgressDisplay::message(std::string_view text) {
  text = trim_line_ends(text);
  if (text.empty()) return;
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
  const int percent = last_.percent < 0 ? 0 : (last_.percent > 100 ? 100 : last_.percent);
  const int filled = percent * kBarWidth / 100;
  std::string bar(static_cast<std::size_t>(kBarWidth), '.');
  bar.replace(0, static_cast<std::size_t>(filled), static_cast<std::size_t>(filled), '#');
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
