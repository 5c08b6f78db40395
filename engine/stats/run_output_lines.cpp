// Lines appended to the output files during the run. Each file is opened for
// the line and closed again, so that a host can read it between two calls.
#include "stats/run_output_lines.h"

#include <cstdio>
#include <fstream>

#include "frame/engine_state.h"
#include "frame/file_problems.h"
#include "frame/trace_files.h"

namespace tavrin {

namespace {

// Opens a file for appending; false when it cannot be opened.
bool append_text(const std::string &file_name, const std::string &text) {
  std::ofstream out(file_name, std::ios::app);
  if (!out) return false;
  out << text;
  return static_cast<bool>(out);
}

}  // namespace

std::string format_out_line(const FinishedLot &r) {
  char buffer[9 * 12 + 2];
  std::snprintf(buffer, sizeof buffer, "%-8d%-8d%-8d%-8d%-8d%-8d%-8d%-8d%-8d", r.lot, r.proc,
                r.prod, r.wafers, r.prio, r.start, r.due, r.stop, r.dur);
  return buffer;
}

bool write_out_header() {
  std::ofstream out(config.out_file, std::ios::trunc);
  if (!out) return false;
  out << "lot:    proc:   prod.:  wafers: prio:   start:  due:    stop:   dur:    \n";
  return static_cast<bool>(out);
}

bool append_out_line(const FinishedLot &record) {
  return append_text(config.out_file, format_out_line(record) + "\n");
}

bool write_scrap_header() {
  std::ofstream out(config.scp_file, std::ios::trunc);
  if (!out) return false;
  out << "lot:\tproc:\tprod.:\twafers:\tprio:\tstart:\tdue:\tstop:\tdur:\tat step:\n";
  return static_cast<bool>(out);
}

bool append_scrap_line(const FinishedLot &r, std::int32_t step) {
  char buffer[10 * 12 + 2];
  std::snprintf(buffer, sizeof buffer, "%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\n", r.lot, r.proc,
                r.prod, r.wafers, r.prio, r.start, r.due, r.stop, r.dur, step);
  return append_text(config.scp_file, buffer);
}

std::string locked_file_text(const std::string &name) {
  return "\nCould not open " + name + ".\n" + unwritable_file_reason(name) + "\n";
}

namespace {
void write_trace_line(std::ofstream &stream, std::int32_t minute, std::int32_t toolset,
                      std::int32_t count) {
  if (stream.is_open()) stream << minute << '\t' << toolset << '\t' << count << '\n';
}
}  // namespace

void write_available_trace(std::int32_t minute, std::int32_t toolset, std::int32_t count) {
  write_trace_line(tra_stream, minute, toolset, count);
}

void write_in_use_trace(std::int32_t minute, std::int32_t toolset, std::int32_t count) {
  write_trace_line(occ_stream, minute, toolset, count);
}

}  // namespace tavrin
