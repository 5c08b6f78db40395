// Creating and closing the trace files.
#include "frame/trace_files.h"

#include <string>

#include "frame/engine_state.h"
#include "frame/reporting.h"

namespace tavrin {

platform::OutputFile tra_stream;
platform::OutputFile occ_stream;

namespace {

bool create_trace_file(platform::OutputFile &stream, const std::string &name, const char *what) {
  if (!stream.open(name, platform::FileMode::kCreate)) {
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

void flush_trace_files() {
  for (platform::OutputFile *stream : {&tra_stream, &occ_stream}) {
    if (!stream->is_open()) continue;
    stream->flush();
    check_run_output_file(*stream);
  }
}

void close_trace_files() {
  for (platform::OutputFile *stream : {&tra_stream, &occ_stream}) {
    if (!stream->is_open()) continue;
    stream->finish();
    check_run_output_file(*stream);
  }
}

}  // namespace tavrin
