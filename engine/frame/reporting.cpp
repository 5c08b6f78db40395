/*
 * Routes the engine's messages to the console log, the host window or a message box, and remembers
 * which output files lost lines. Problem reports choose between host message and box by
 * remote_mode, while log text goes through the one console log held in the engine state. A failed
 * run file passes from check_run_output_file() to a set of names that lets only its first loss be
 * reported. The console log keeps its own flag for this, because its loss cannot be written into
 * itself.
 */
#include "frame/reporting.h"

#include <set>
#include <streambuf>

#include "frame/engine_state.h"
#include "platform/platform.h"

namespace tavrin {

ConsoleLog &console_log() {
  return *engine().output.console_log;
}

void ConsoleLog::open(const std::string &name, std::ios::openmode mode) {
  OutputFile::open(
      name, (mode & std::ios::app) ? platform::FileMode::kAppend : platform::FileMode::kCreate);
  // A newly opened log may report a loss of its own again.
  loss_reported_ = false;
}

void ConsoleLog::close() {
  if (!is_open()) return;
  // Finishing comes before the check, so a failure in writing the last lines is still noticed.
  finish();
  check_console_log();
}

void log_line(const std::string &text) {
  console_log() << text << '\n';
}

void log_info_line(const std::string &text) {
  if (!engine().config.no_out) log_line(text);
}

void log_after_empty_line(const std::string &text) {
  console_log() << '\n' << text;
  // "a" gains a line end and "a\n" is left alone; an empty text gives two line ends.
  if (text.empty() || text.back() != '\n') console_log() << '\n';
}

void send_status(const std::string &text) {
  platform::send_message(engine().host.host_window, TAVRIN_MSG_STATUS, text.c_str());
}

void send_lot_text(const std::string &text) {
  platform::send_message(engine().host.host_window, TAVRIN_MSG_LOT, text.c_str());
}

void send_idle_tick() {
  platform::send_message(engine().host.host_window, TAVRIN_MSG_IDLE, nullptr);
}

void report_problem(const std::string &text, const char *title, Icon icon) {
  if (engine().host.remote_mode) {
    send_status(text);
  } else {
    // The icon's value is or-ed into the button flags; in remote mode title and icon are dropped.
    platform::message_box(engine().host.host_window, title, text,
                          TAVRIN_MB_OK | static_cast<int>(icon));
  }
}

void report_output_failure(const std::string &text) {
  report_problem(text, kTitleError, Icon::kError);
  log_after_empty_line(text);
}

bool finish_output_file(platform::OutputFile &file) {
  if (file.finish()) return true;
  report_output_failure(file.failure_text());
  return false;
}

bool note_run_output_loss(const std::string &name) {
  // The insertion succeeds only for a name not yet in the set, which is what marks a first loss.
  return engine().output.lost_run_output.insert(name).second;
}

void report_run_output_loss(const std::string &name, const std::string &text) {
  if (note_run_output_loss(name)) report_output_failure(text);
}

void check_run_output_file(const platform::OutputFile &file) {
  if (file.write_failed()) report_run_output_loss(file.name(), file.failure_text());
}

bool run_output_lost() {
  return !engine().output.lost_run_output.empty() || console_log().write_failed();
}

void forget_run_output_losses() {
  // Clears only the set of names; a write failure of the console log still counts in
  // run_output_lost().
  engine().output.lost_run_output.clear();
}

void check_console_log() {
  if (!console_log().write_failed() || console_log().loss_reported_) return;
  // Set before reporting, so later checks stay silent until the log is opened again.
  console_log().loss_reported_ = true;
  report_problem(console_log().failure_text(), kTitleError, Icon::kError);
}

bool ask_ok_cancel(const std::string &text, const char *title, Icon icon) {
  return platform::message_box(engine().host.host_window, title, text,
                               TAVRIN_MB_OKCANCEL | static_cast<int>(icon)) == TAVRIN_IDOK;
}

void end_host_process() {
  console_log().flush();
  platform::end_process();
}

namespace {
class NullBuffer : public std::streambuf {
 protected:
  // Returning anything but end-of-file means success, so the stream never enters a failed state
  // while discarding its text.
  int_type overflow(int_type ch) override { return traits_type::not_eof(ch); }
  std::streamsize xsputn(const char *, std::streamsize count) override { return count; }
};
}  // namespace

std::ostream &debug_stream() {
  // Declared before the stream that points to it, so it is built first and destroyed last.
  static NullBuffer buffer;
  static std::ostream stream(&buffer);
  return stream;
}

bool debug_covers(std::int32_t toolset) {
  const RunConfig &config = engine().config;
  // A number at or beyond the tool set count means all: with 12 tool sets, 3 covers only tool set
  // 3, while the default 1000 covers every one.
  return config.debug_on &&
         (config.debug_toolset == toolset || config.debug_toolset >= engine().model.toolset_count);
}

}  // namespace tavrin
