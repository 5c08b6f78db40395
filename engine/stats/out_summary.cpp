// The end-of-run part of ".out": the lot lines (unless they were written during
// the run) and the summary with the theoretical cycle times and the clocks.
#include <iomanip>

#include "frame/engine_state.h"
#include "frame/reporting.h"
#include "platform/platform.h"
#include "stats/final_output_files.h"
#include "stats/run_output_lines.h"

namespace tavrin {

OutLines append_out_lot_lines(const FinishedLots &lots) {
  platform::OutputFile out(engine().config.out_file, platform::FileMode::kAppend);
  if (!out.is_open()) {
    const std::string text = locked_file_text(engine().config.out_file);
    if (!engine().host.remote_mode) {
      // The box comes before the process ends, as it is the only notice given on this path.
      report_problem(text, kTitleEngineError, Icon::kNone);
      end_host_process();
    }
    send_status(text);
    console_log() << '\n' << text << '\n';
    // The caller returns -1 on kNotOpened at once, so neither the summary nor the exports are
    // written after this.
    engine().life.sim_error = true;
    return OutLines::kNotOpened;
  }
  // An empty run is only logged; the loop below then writes nothing and the result still depends
  // on finishing the file.
  if (lots.empty()) {
    log_line("Error during creating " + engine().config.out_file + " !");
    log_line("No processed lots available ?");
  }
  // append_out_line uses the same formatter, so lot lines look alike whether written during the
  // run or here.
  for (const FinishedLot &lot : lots) out << format_out_line(lot) << '\n';
  return finish_output_file(out) ? OutLines::kWritten : OutLines::kIncomplete;
}

bool append_out_summary(std::int32_t lots_processed, const RunClocks &clocks,
                        std::string &end_time) {
  platform::OutputFile out(engine().config.out_file, platform::FileMode::kAppend);
  if (!out.is_open()) return false;
  out << '\n';
  log_line();
  // Entry 0 of the run sheet table is the empty record, not a process.
  for (std::size_t i = 1; i < engine().model.run_sheets.size(); ++i) {
    // The table of raw times may be shorter than the run sheets; a process without an entry shows
    // 0 minutes.
    const std::int32_t raw =
        i < engine().model.raw_process_times.size() ? engine().model.raw_process_times[i] : 0;
    const std::string line = "Process " + std::to_string(engine().model.run_sheets[i].process) +
                             ": theoretical cycle time " + std::to_string(raw) + " minutes";
    out << line << '\n';
    log_line(line);
  }
  out << "\nLots processed:  " << lots_processed << '\n';
  // Set only once the file is open; get_final_output passes this same text on to the usage table
  // afterwards.
  end_time = platform::local_time_text(clocks.last_return);
  out << "\nStart:\t" << platform::local_time_text(clocks.started) << '\n';
  out << "End:\t" << end_time << '\n';
  // Milliseconds become seconds with one decimal: 12340 gives 12.34 and prints as "12.3 sec".
  const float seconds = static_cast<float>(static_cast<double>(clocks.wall_ms_total) * 0.001);
  out << "\nSimulation time: " << std::fixed << std::setprecision(1) << seconds << " sec\n";
  return finish_output_file(out);
}

}  // namespace tavrin
