// The two spreadsheet exports of the cycle times: one column per process
// (".exo") or per product (".prod"), each lot's cycle time in its own column.
#include <cstdio>
#include <iostream>
#include <limits>
#include <unordered_map>

#include "frame/engine_state.h"
#include "frame/file_problems.h"
#include "frame/reporting.h"
#include "stats/final_output_files.h"

namespace tavrin {

namespace {

// Attempts at creating ".prod" before it is given up: the question waits on
// standard input, which may have no person behind it.
constexpr int kProdAttempts = 3;

std::string export_locked_text(const std::string &name) {
  return "Could not open " + name + ".\n" + unwritable_file_reason(name);
}

// ".exo": in remote mode the host is told and the file skipped; otherwise the
// person at the screen either retries (OK) or skips it (Cancel).
bool create_exo(platform::OutputFile &out, const std::string &name) {
  for (;;) {
    if (out.open(name, platform::FileMode::kReplace)) return true;
    const std::string text = export_locked_text(name) +
                             "\nClose other application and continue with OK or CANCEL for exit.";
    if (engine().host.remote_mode) {
      send_status(text);
      console_log() << '\n' << text << '\n';
      return false;
    }
    if (!ask_ok_cancel(text, kTitleWarning, Icon::kWarning)) return false;
  }
}

// ".prod": the question goes to the console log and the answer comes from
// standard input, one line per answer; "q" skips the file, anything else
// retries. End of input or a third failure skips it too.
bool create_prod(platform::OutputFile &out, const std::string &name) {
  for (int attempt = 1;; ++attempt) {
    if (out.open(name, platform::FileMode::kReplace)) return true;
    log_line("\n" + export_locked_text(name));
    log_line("Close other application and continue with RETURN or q for exit.");
    if (attempt == kProdAttempts) {
      log_line(name + " skipped after " + std::to_string(attempt) + " attempts.");
      return false;
    }
    console_log().flush();
    // Standard input unless a test gave the answers.
    std::istream *const answers = engine().output.prod_retry_input;
    std::istream &in = answers != nullptr ? *answers : std::cin;
    const int answer = in.get();
    if (answer == std::char_traits<char>::eof()) {
      log_line(name + " skipped: no answer on standard input.");
      return false;
    }
    if (answer != '\n') in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    if (answer == 'q') return false;
  }
}

}  // namespace

bool write_cycle_time_export(CycleTimeKey key, const FinishedLots &lots,
                             std::int32_t lots_processed) {
  const bool by_process = key == CycleTimeKey::kProcess;
  const std::string &name = by_process ? engine().config.exo_file : engine().config.prod_file;
  platform::OutputFile out;
  if (!(by_process ? create_exo(out, name) : create_prod(out, name))) return false;
  if (lots.empty()) {
    log_line("Error during creating " + name + " !");
    log_line(engine().config.out_file + " empty ?");
    // An export of an earlier run must not stand for this one.
    out.abandon();
    std::remove(name.c_str());
    return true;
  }
  auto key_of = [by_process](const FinishedLot &lot) { return by_process ? lot.proc : lot.prod; };

  // Columns are numbered 1, 2, ... in the order in which their keys first appear.
  std::vector<std::int32_t> keys;
  std::unordered_map<std::int32_t, std::size_t> column;
  for (const FinishedLot &lot : lots) {
    if (column.emplace(key_of(lot), keys.size() + 1).second) keys.push_back(key_of(lot));
  }

  out << (by_process ? "lots\tprocs.\tusage\n" : "lots\tprods.\tusage\n");
  out << lots_processed << '\t' << keys.size() << '\t' << engine().config.use_start << '\n';
  out << (by_process ? "lot:\tproc:\tprod.:\twafers:\tprio:\tstart:\tdue:\tstop:"
                     : "lot:\tproc:\tprod:\twafers:\tprio:\tstart:\tdue:\tstop:");
  for (std::int32_t k : keys) out << '\t' << k;
  out << '\n';
  for (const FinishedLot &lot : lots) {
    out << lot.lot << '\t' << lot.proc << '\t' << lot.prod << '\t' << lot.wafers << '\t' << lot.prio
        << '\t' << lot.start << '\t' << lot.due << '\t' << lot.stop
        << std::string(column[key_of(lot)], '\t') << lot.dur << '\n';
  }
  return finish_output_file(out);
}

}  // namespace tavrin
