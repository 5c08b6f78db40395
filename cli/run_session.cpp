// One whole engine run for the runner (see run_session.h).
#include "run_session.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine_library.h"
#include "engine_options.h"
#include "lot_status_file.h"
#include "progress_display.h"
#include "standard_output.h"
#include "stop_signals.h"

namespace tavrin::cli {

namespace {

constexpr int kDefaultTotalTime = 200000;
// The engine runs a simulated day per call, so that a stop request takes effect
// within a day's work; the engine's results do not depend on how a run is cut.
constexpr std::int32_t kIntervalMinutes = 1440;
constexpr std::string_view kSummaryPrefix = "Finished: ";
constexpr std::string_view kLotsOutLabel = " lots out";
// The engine's texts at the start and end of every call, and after final output.
constexpr std::string_view kCallStartText = "Simulation started";
constexpr std::string_view kCallEndText = "Returned from simulation after";
constexpr std::string_view kDataSavedText = "Data saved to ";
// The engine's notice of a lot whose run sheet could not be loaded.
constexpr std::string_view kSkippedLotPrefix = "Lot no. ";
constexpr std::string_view kSkippedLotMiddle = " is skipped: run sheet ";
constexpr std::string_view kSkippedLotSuffix = " could not be loaded.";

// The engine reads an integer from the leading digits of a token.
int leading_integer(const std::string &token) {
  return std::atoi(token.c_str());
}

bool is_delivered_lot_text(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789- ") == std::string_view::npos;
}

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// An engine text of several lines as one line of the runner.
std::string one_line(std::string_view text) {
  std::string line;
  while (!text.empty()) {
    const auto end = std::min(text.find('\n'), text.size());
    std::string_view part = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    while (!part.empty() && (part.front() == ' ' || part.front() == '\r')) part.remove_prefix(1);
    while (!part.empty() && (part.back() == ' ' || part.back() == '\r')) part.remove_suffix(1);
    if (part.empty()) continue;
    if (!line.empty()) line += ' ';
    line += part;
  }
  return line;
}

// The run sheet named by a skipped-lot notice, nullopt for any other text.
std::optional<std::string> skipped_lot_run_sheet(std::string_view text) {
  if (!starts_with(text, kSkippedLotPrefix) || text.size() < kSkippedLotSuffix.size() ||
      text.substr(text.size() - kSkippedLotSuffix.size()) != kSkippedLotSuffix)
    return std::nullopt;
  const auto middle = text.find(kSkippedLotMiddle);
  if (middle == std::string_view::npos) return std::nullopt;
  const auto name = middle + kSkippedLotMiddle.size();
  return std::string(text.substr(name, text.size() - kSkippedLotSuffix.size() - name));
}

// The engine's listener: status lines drive the progress display, other status
// and problem texts are shown as they come, lot texts are printed on request.
// Skipped lots are counted and told once at the end, and the problems sent
// while the output files are written are kept for the final error lines.
struct RunHost : host::EngineListener {
  ProgressDisplay progress{stderr, isatty(STDERR_FILENO) == 1};
  StandardOutput *out = nullptr;
  bool print_lots = false;
  bool call_start_shown = false;
  bool writing_output = false;
  std::vector<std::string> output_problems;
  std::vector<std::pair<std::string, int>> skipped_lots;  // run sheet, lots

  void status_text(std::string_view text) {
    if (const auto status = host::parse_status_line(text)) {
      progress.update(*status);
      return;
    }
    // The run is one simulation to the person watching, whatever its calls.
    if (starts_with(text, kCallEndText)) return;
    if (starts_with(text, kCallStartText)) {
      if (call_start_shown) return;
      call_start_shown = true;
    }
    if (const auto sheet = skipped_lot_run_sheet(text)) {
      count_skipped_lot(*sheet);
      return;
    }
    progress.message(text);
    if (writing_output && !starts_with(text, kDataSavedText)) {
      if (std::string line = one_line(text); !line.empty()) output_problems.push_back(line);
    }
  }

  void count_skipped_lot(const std::string &sheet) {
    const auto found = std::find_if(
        skipped_lots.begin(), skipped_lots.end(),
        [&](const std::pair<std::string, int> &entry) { return entry.first == sheet; });
    if (found != skipped_lots.end())
      ++found->second;
    else
      skipped_lots.emplace_back(sheet, 1);
  }

  void on_status_text(const char *text) override { status_text(text); }
  void on_lot_text(const char *text) override {
    if (!is_delivered_lot_text(text))
      progress.message(text);
    else if (print_lots)
      out->write_line(text);
  }
};

struct SimulationEnd {
  bool failed = false;
  int stop_signal = 0;  // the signal that ended the run early, 0 when it ran to the end
};

// Simulates up to the total time, a day per call, until a stop signal arrives.
SimulationEnd simulate_to(std::int32_t total_time, host::EngineLibrary &engine, RunHost &host,
                          StopSignals &stop) {
  SimulationEnd end;
  const auto started = std::chrono::steady_clock::now();
  bool simulated = false;
  while (engine.sim_time() < total_time) {
    if ((end.stop_signal = stop.received()) != 0) {
      stop.end_at_once_from_now();
      break;
    }
    const std::int32_t before = engine.sim_time();
    if (engine.sim(std::min(kIntervalMinutes, total_time - before), "") < 0) {
      end.failed = true;
      return end;
    }
    simulated = true;
    if (engine.sim_time() == before) break;  // the engine will not go further
  }
  if (simulated) {
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - started;
    char text[64];
    std::snprintf(text, sizeof text, "Returned from simulation after %5.1f seconds.",
                  seconds.count());
    host.progress.message(text);
  }
  return end;
}

// The console log is the engine's, in the working directory; it is closed by now.
void note_in_console_log(const std::string &text) {
  std::ofstream log("console.log", std::ios::app);
  log << '\n' << text << '\n';
}

}  // namespace

int total_time_of(const std::vector<std::string> &engine_options) {
  const auto value = host::engine_option_value(engine_options, "-t");
  return value ? leading_integer(*value) : kDefaultTotalTime;
}

std::string summary_line(int minutes, int lots_out, int wafers_out, int wip) {
  return std::string(kSummaryPrefix) + "minute " + std::to_string(minutes) + ", " +
         std::to_string(lots_out) + std::string(kLotsOutLabel) + ", " + std::to_string(wafers_out) +
         " wafers out, " + std::to_string(wip) + " lots in the fab";
}

std::optional<int> lots_out_of_summary(std::string_view line) {
  if (line.substr(0, kSummaryPrefix.size()) != kSummaryPrefix) return std::nullopt;
  const auto label = line.find(kLotsOutLabel);
  const auto comma = line.rfind(", ", label);
  if (label == std::string_view::npos || comma == std::string_view::npos) return std::nullopt;
  return std::atoi(std::string(line.substr(comma + 2, label - comma - 2)).c_str());
}

int run_simulation(const RunRequest &request, const std::string &engine_dir) {
  StopSignals stop;
  StandardOutput out;
  // The lots to enter are read first: a bad file stops the run before the engine starts.
  std::optional<host::LotStatusFile> lots;
  if (!request.lots_file.empty()) {
    std::string problem;
    lots = host::read_lot_status_file(request.lots_file, problem);
    if (!lots) {
      std::fprintf(stderr, "tavrin: %s\n", problem.c_str());
      return kExitFailed;
    }
  }

  RunHost host;
  host.out = &out;
  host.print_lots = request.print_lots;
  host::EngineLibrary engine(host);
  std::string error;
  if (!engine.open(engine_dir, error)) {
    std::fprintf(stderr, "tavrin: %s\n", error.c_str());
    return kExitFailed;
  }

  std::string command_line;
  for (const auto &token : request.engine_options)
    command_line += (command_line.empty() ? "" : " ") + token;

  if (engine.init(command_line, request.in_dir, request.out_dir, true) != 0) {
    host.progress.finish();
    engine.undo_init();
    std::fprintf(stderr, "tavrin: initialisation failed (details in console.log)\n");
    return kExitFailed;
  }

  for (std::size_t t = 0; t < request.machine_counts.size(); ++t) {
    if (engine.machine_count(static_cast<std::int32_t>(t), request.machine_counts[t]) != 0) {
      host.progress.finish();
      engine.undo_init();
      std::fprintf(stderr,
                   "tavrin: %d machines for tool set %zu were refused (details in console.log)\n",
                   request.machine_counts[t], t);
      return kExitFailed;
    }
  }

  // -issue only asks the engine for its issue number: there is no model to run.
  const auto read_options = host::options_before_end(request.engine_options);
  for (const auto &token : read_options) {
    if (token == "-issue") {
      engine.undo_init();
      return kExitOk;
    }
  }

  if (lots) {
    // The lots keep their start minutes relative to the snapshot: they carry their
    // ages into the run and are counted when they leave.
    if (!host::enter_lots(engine, *lots, true, error)) {
      host.progress.finish();
      engine.undo_init();
      std::fprintf(stderr, "tavrin: %s\n", error.c_str());
      return kExitFailed;
    }
    std::string entered = "Entered " + std::to_string(lots->lots.size()) + " lots of " +
                          request.lots_file + " (snapshot of minute " +
                          std::to_string(lots->snapshot_minute);
    if (lots->finished > 0)
      entered += "; " + std::to_string(lots->finished) + " finished lots left out";
    host.progress.message(entered + ")");
  }

  const SimulationEnd end = simulate_to(total_time_of(request.engine_options), engine, host, stop);
  if (end.failed) {
    host.progress.finish();
    engine.undo_init();
    std::fprintf(stderr, "tavrin: simulation failed (details in console.log)\n");
    return kExitFailed;
  }
  host.writing_output = true;
  const bool written = engine.get_final_output() == 0;
  host.writing_output = false;
  host.progress.finish();
  const int minute = engine.sim_time();
  const std::string summary = summary_line(minute, engine.get_out_lot_count(),
                                           engine.get_out_waf_count(), engine.get_wip());
  engine.undo_init();

  for (const auto &[sheet, lots] : host.skipped_lots)
    std::fprintf(stderr,
                 "tavrin: %d lot%s skipped: run sheet %s could not be loaded (console.log says "
                 "why)\n",
                 lots, lots == 1 ? "" : "s", sheet.c_str());
  if (end.stop_signal != 0) {
    const std::string text = "Run interrupted at minute " + std::to_string(minute) + " by " +
                             signal_name(end.stop_signal) +
                             "; the output files cover the minutes simulated.";
    std::fprintf(stderr, "tavrin: %s\n", text.c_str());
    note_in_console_log(text);
  }
  if (!written) {
    if (host.output_problems.empty())
      host.output_problems.emplace_back("the output files could not be written");
    for (const auto &problem : host.output_problems)
      std::fprintf(stderr, "tavrin: results incomplete: %s\n", problem.c_str());
    return kExitFailed;
  }
  out.write_line(summary);
  out.flush();
  if (out.failed()) {
    if (!out.reader_gone()) {
      std::fprintf(stderr, "tavrin: results incomplete: %s\n", out.failure_text().c_str());
      return kExitFailed;
    }
    std::fprintf(stderr, "tavrin: %s; the run went on and wrote its files\n",
                 out.failure_text().c_str());
  }
  return end.stop_signal != 0 ? exit_status_for_signal(end.stop_signal) : kExitOk;
}

}  // namespace tavrin::cli
