// Creating and closing the trace files.
#include "frame/trace_files.h"

#include <string>

#include "frame/engine_state.h"
#include "frame/reporting.h"

namespace tavrin {

std::ofstream tra_stream;
std::ofstream occ_stream;

namespace {

bool create_trace_file(std::ofstream &stream, const std::string &name, const char *what) {
  stream.open(name, std::ios::out | std::ios::trunc);
  if (!stream.is_open()) {
    const std::string text = "Can't open " + name + "!    ";
    if (remote_mode) {
      log_after_empty_line(text);
      send_status(text);
    } else {
      report_problem(text + "\nCheck if file is write protected", kTitleWarning, Icon::kNone);
    }
    init_error = true;
    return false;
  }
  stream << "Tavrin tool set";
  if (config.trace_toolset < toolset_count) {
    stream << " no. " << config.trace_toolset;
  } else {
    stream << "s";
  }
  stream << ": " << what << "\n\n";
  return true;
}

}  // namespace

bool open_trace_files() {
  return create_trace_file(tra_stream, config.tra_file, "machines available") &&
         create_trace_file(occ_stream, config.occ_file, "machines in use");
}

void close_trace_files() {
  if (tra_stream.is_open()) tra_stream.close();
  if (occ_stream.is_open()) occ_stream.close();
}

}  // namespace tavrin
