// One whole engine run for the runner (see run_session.h).
#include "run_session.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "batch_file.h"
#include "engine_library.h"
#include "progress_display.h"

namespace tavrin::cli {

namespace {

constexpr int kDefaultTotalTime = 200000;
constexpr std::string_view kSummaryPrefix = "Finished: ";
constexpr std::string_view kLotsOutLabel = " lots out";

// The engine reads an integer from the leading digits of a token.
int leading_integer(const std::string &token) {
  return std::atoi(token.c_str());
}

bool is_delivered_lot_text(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789- ") == std::string_view::npos;
}

// The host window: status lines drive the progress display, other status and
// problem texts are shown as they come, lot texts are printed on request.
struct RunHost {
  ProgressDisplay progress{stderr, isatty(STDERR_FILENO) == 1};
  bool print_lots = false;

  static intptr_t window_proc(void *context, unsigned message, uintptr_t, intptr_t lparam) {
    auto *host = static_cast<RunHost *>(context);
    const char *text = reinterpret_cast<const char *>(lparam);
    if (!text) return 0;
    if (message == TAVRIN_MSG_STATUS) {
      if (const auto status = parse_status_line(text))
        host->progress.update(*status);
      else
        host->progress.message(text);
    } else if (message == TAVRIN_MSG_LOT) {
      if (!is_delivered_lot_text(text))
        host->progress.message(text);
      else if (host->print_lots)
        std::printf("%s\n", text);
    }
    return 0;
  }
};

}  // namespace

int total_time_of(const std::vector<std::string> &engine_options) {
  const auto value = batch::engine_option_value(engine_options, "-t");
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
  EngineLibrary engine;
  if (!engine.load(engine_dir)) {
    std::fprintf(stderr, "tavrin: %s\n", engine.error().c_str());
    return kExitFailed;
  }

  std::string command_line;
  for (const auto &token : request.engine_options)
    command_line += (command_line.empty() ? "" : " ") + token;

  RunHost host;
  host.print_lots = request.print_lots;
  TavrinHostWindow window{&RunHost::window_proc, nullptr, &host};
  TavrinHostWindow *handle = &window;
  std::int32_t remote = 1;

  if (engine.init(&handle, command_line.c_str(), request.in_dir.c_str(), request.out_dir.c_str(),
                  &remote) != 0) {
    host.progress.finish();
    engine.undo_init();
    std::fprintf(stderr, "tavrin: initialisation failed (details in console.log)\n");
    return kExitFailed;
  }

  // -issue only asks the engine for its issue number: there is no model to run.
  const auto read_options = batch::options_before_end(request.engine_options);
  for (const auto &token : read_options) {
    if (token == "-issue") {
      engine.undo_init();
      return kExitOk;
    }
  }

  std::int32_t minutes = total_time_of(request.engine_options);
  const int simulated = engine.sim(&minutes, "");
  if (simulated < 0) {
    host.progress.finish();
    engine.undo_init();
    std::fprintf(stderr, "tavrin: simulation failed (details in console.log)\n");
    return kExitFailed;
  }
  if (engine.get_final_output() != 0) {
    host.progress.finish();
    engine.undo_init();
    std::fprintf(stderr, "tavrin: the output files could not be written\n");
    return kExitFailed;
  }
  host.progress.finish();
  const std::string summary = summary_line(*engine.sim_time, engine.get_out_lot_count(),
                                           engine.get_out_waf_count(), engine.get_wip());
  engine.undo_init();
  std::printf("%s\n", summary.c_str());
  std::fflush(stdout);
  return kExitOk;
}

}  // namespace tavrin::cli
