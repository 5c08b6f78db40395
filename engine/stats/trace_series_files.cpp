// The WIP and buffer series of trace mode, written at the end of a run.
#include "frame/reporting.h"
#include "stats/final_output_files.h"

namespace tavrin {

bool write_wip_series(const std::string &name, const std::vector<WipTracePoint> &series) {
  platform::OutputFile out(name, platform::FileMode::kReplace);
  if (!out.is_open()) return false;
  out << "time\twip\n";
  for (const WipTracePoint &point : series) out << point.minute << '\t' << point.wip << '\n';
  return finish_output_file(out);
}

bool write_buffer_series(const std::string &name, const std::vector<BufferTracePoint> &series) {
  platform::OutputFile out(name, platform::FileMode::kReplace);
  if (!out.is_open()) return false;
  out << "toolset\ttime\tbuffer\n";
  for (const BufferTracePoint &point : series) {
    out << point.toolset << '\t' << point.minute << '\t' << point.length << '\n';
  }
  return finish_output_file(out);
}

}  // namespace tavrin
