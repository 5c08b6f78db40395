// Creating and closing the trace files.
#include "frame/trace_files.h"

#include <string>

#include "frame/engine_state.h"
#include "frame/reporting.h"

namespace tavrin {

platform::OutputFile &tra_stream() {
  return *engine().output.tra_stream;
}

platform::OutputFile &occ_stream() {
  return *engine().output.occ_stream;
}

namespace {

// In remote mode a failure goes to both the log and the host; otherwise only a box is shown.
bool create_trace_file(platform::OutputFile &stream, const std::string &name, const char *what) {
  if (!stream.open(name, platform::FileMode::kCreate)) {
    const std::string text = "Can't open " + name + "!    ";
    if (engine().host.remote_mode) {
      log_after_empty_line(text);
      send_status(text);
    } else {
      report_problem(text + "\nCheck if file is write protected", kTitleWarning, Icon::kNone);
    }
    engine().life.init_error = true;
    return false;
  }
  stream << "Tavrin tool set";
  // The tool set count must already be read here. With 10 tool sets, a trace number of 3 gives
  // "Tavrin tool set no. 3: machines available", and 1000 gives "Tavrin tool sets: machines
  // available".
  if (engine().config.trace_toolset < engine().model.toolset_count) {
    stream << " no. " << engine().config.trace_toolset;
  } else {
    stream << "s";
  }
  stream << ": " << what << "\n\n";
  return true;
}

}  // namespace

bool open_trace_files() {
  // The second file is not created, or emptied, when the first one fails.
  return create_trace_file(tra_stream(), engine().config.tra_file, "machines available") &&
         create_trace_file(occ_stream(), engine().config.occ_file, "machines in use");
}

void flush_trace_files() {
  for (platform::OutputFile *stream : {&tra_stream(), &occ_stream()}) {
    // Makes the call harmless in a run without trace files.
    if (!stream->is_open()) continue;
    stream->flush();
    check_run_output_file(*stream);
  }
}

void close_trace_files() {
  for (platform::OutputFile *stream : {&tra_stream(), &occ_stream()}) {
    if (!stream->is_open()) continue;
    // The result is not used here because the check that follows asks the stream itself, which
    // also covers earlier failed writes.
    stream->finish();
    check_run_output_file(*stream);
  }
}

}  // namespace tavrin
