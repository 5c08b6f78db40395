// The WIP and buffer series of trace mode, written at the end of a run.
#include <fstream>

#include "stats/final_output_files.h"

namespace tavrin {

void write_wip_series(const std::string &name, const std::vector<WipTracePoint> &series) {
  std::ofstream out(name, std::ios::out | std::ios::trunc);
  if (!out) return;
  out << "time\twip\n";
  for (const WipTracePoint &point : series) out << point.minute << '\t' << point.wip << '\n';
}

void write_buffer_series(const std::string &name, const std::vector<BufferTracePoint> &series) {
  std::ofstream out(name, std::ios::out | std::ios::trunc);
  if (!out) return;
  out << "toolset\ttime\tbuffer\n";
  for (const BufferTracePoint &point : series) {
    out << point.toolset << '\t' << point.minute << '\t' << point.length << '\n';
  }
}

}  // namespace tavrin
