// Lines appended to the output files during the run. Each file is opened for
// the line and closed again, so that a host can read it between two calls.
#include "stats/run_output_lines.h"

#include <cstdio>

#include "frame/engine_state.h"
#include "frame/file_problems.h"
#include "frame/reporting.h"
#include "frame/trace_files.h"

namespace tavrin {

namespace {

// Writes text to a file of the run; false only when the file cannot be opened.
// A write that does not reach the file is reported once for the run.
bool write_run_text(const std::string &file_name, platform::FileMode mode,
                    const std::string &text) {
  platform::OutputFile out(file_name, mode);
  if (!out.is_open()) return false;
  out << text;
  out.finish();
  check_run_output_file(out);
  return true;
}

}  // namespace

std::string format_out_line(const FinishedLot &r) {
  char buffer[9 * 12 + 2];
  std::snprintf(buffer, sizeof buffer, "%-8d%-8d%-8d%-8d%-8d%-8d%-8d%-8d%-8d", r.lot, r.proc,
                r.prod, r.wafers, r.prio, r.start, r.due, r.stop, r.dur);
  return buffer;
}

bool write_out_header() {
  return write_run_text(
      engine().config.out_file, platform::FileMode::kCreate,
      "lot:    proc:   prod.:  wafers: prio:   start:  due:    stop:   dur:    \n");
}

bool append_out_line(const FinishedLot &record) {
  return write_run_text(engine().config.out_file, platform::FileMode::kAppend,
                        format_out_line(record) + "\n");
}

bool write_scrap_header() {
  return write_run_text(
      engine().config.scp_file, platform::FileMode::kCreate,
      "lot:\tproc:\tprod.:\twafers:\tprio:\tstart:\tdue:\tstop:\tdur:\tat step:\n");
}

bool append_scrap_line(const FinishedLot &r, std::int32_t step) {
  char buffer[10 * 12 + 2];
  std::snprintf(buffer, sizeof buffer, "%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\n", r.lot, r.proc,
                r.prod, r.wafers, r.prio, r.start, r.due, r.stop, r.dur, step);
  return write_run_text(engine().config.scp_file, platform::FileMode::kAppend, buffer);
}

std::string locked_file_text(const std::string &name) {
  return "\nCould not open " + name + ".\n" + unwritable_file_reason(name) + "\n";
}

namespace {
void write_trace_line(platform::OutputFile &stream, std::int32_t minute, std::int32_t toolset,
                      std::int32_t count) {
  if (!stream.is_open()) return;
  stream << minute << '\t' << toolset << '\t' << count << '\n';
  check_run_output_file(stream);
}
}  // namespace

void write_available_trace(std::int32_t minute, std::int32_t toolset, std::int32_t count) {
  write_trace_line(tra_stream(), minute, toolset, count);
}

void write_in_use_trace(std::int32_t minute, std::int32_t toolset, std::int32_t count) {
  write_trace_line(occ_stream(), minute, toolset, count);
}

}  // namespace tavrin
