#include "frame/reporting.h"

#include <streambuf>

#include "frame/engine_state.h"
#include "platform/platform.h"

namespace tavrin {

std::ofstream console_log;

void log_line(const std::string &text) { console_log << text << '\n'; }

void log_info_line(const std::string &text) {
  if (!config.no_out) log_line(text);
}

void log_after_empty_line(const std::string &text) {
  console_log << '\n' << text;
  if (text.empty() || text.back() != '\n') console_log << '\n';
}

void send_status(const std::string &text) {
  platform::send_message(host_window, TAVRIN_MSG_STATUS, text.c_str());
}

void send_lot_text(const std::string &text) {
  platform::send_message(host_window, TAVRIN_MSG_LOT, text.c_str());
}

void send_idle_tick() { platform::send_message(host_window, TAVRIN_MSG_IDLE, nullptr); }

void report_problem(const std::string &text, const char *title, Icon icon) {
  if (remote_mode) {
    send_status(text);
  } else {
    platform::message_box(host_window, title, text, TAVRIN_MB_OK | static_cast<int>(icon));
  }
}

bool ask_ok_cancel(const std::string &text, const char *title, Icon icon) {
  return platform::message_box(host_window, title, text,
                               TAVRIN_MB_OKCANCEL | static_cast<int>(icon)) == TAVRIN_IDOK;
}

void end_host_process() {
  console_log.flush();
  platform::end_process();
}

namespace {
class NullBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type ch) override { return traits_type::not_eof(ch); }
  std::streamsize xsputn(const char *, std::streamsize count) override { return count; }
};
}  // namespace

std::ostream &debug_stream() {
  static NullBuffer buffer;
  static std::ostream stream(&buffer);
  return stream;
}

}  // namespace tavrin
