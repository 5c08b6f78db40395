// The lot output of every minute: the status line at each new percent of the
// total time, then the recording of the lot that left the fab.
#include "core/lot_exit.h"

#include <cstdint>
#include <string>

#include "core/lot_mover.h"
#include "frame/engine_state.h"
#include "frame/numeric.h"
#include "frame/reporting.h"
#include "stats/run_output_lines.h"
#include "stats/running_stats.h"

namespace tavrin {

namespace {

// A file that cannot be opened while lots are recorded ends the call with an
// error (remote mode) or the host process (message-box mode).
void report_locked_file(const std::string &name) {
  const std::string text = locked_file_text(name);
  // Remote mode hands control back with sim_error set, so the caller must return by itself before
  // it counts or forgets the lot.
  if (engine().host.remote_mode) {
    note_run_output_loss(name);
    send_status(text);
    log_line("\n" + text + "\n");
    engine().life.sim_error = true;
    return;
  }
  report_problem(text, kTitleEngineError, Icon::kNone);
  end_host_process();
}

}  // namespace

// Resets all members, total_time included, so the total must be stored after this call. Until then
// status_line() returns without output.
void LotExit::create() {
  const RunConfig &config = engine().config;
  *this = LotExit{};
  if (config.no_out || write_out_header()) return;
  const std::string text = locked_file_text(config.out_file);
  if (engine().host.remote_mode) {
    send_status(text);
    engine().life.init_error = true;
    return;
  }
  report_problem(text, kTitleEngineError, Icon::kNone);
  end_host_process();
}

void LotExit::end_minute_in_full(std::int32_t now) {
  if (now >= status_minute_ || total_time != status_total_) write_status_line(now);
  // Without a hand-over since a minute that found the same token twice there
  // is nothing to look at.
  if (!settled_) record_next_token();
  look_minute_ = settled_ ? status_minute_ : INT64_MIN;
}

void LotExit::write_status_line(std::int32_t now) {
  if (total_time > 0) {
    const auto percent = static_cast<std::int32_t>(std::int64_t{now} * 100 / total_time);
    if (percent > last_percent_) {
      const std::string text = " status = " + std::to_string(percent) +
                               "%   wip = " + std::to_string(engine().lots.wip_count) + ";  ";
      if (!engine().config.no_out) {
        if (last_percent_ == 0) console_log() << '\n';
        console_log() << text << '\n';
        console_log().flush();
        check_console_log();
      }
      send_status(text);
      send_idle_tick();
      last_percent_ = percent;
      if (percent == 99 && !engine().config.no_out) console_log() << '\n';
    }
  }
  // now * 100 / total_time > last_percent_ from this minute on.
  status_total_ = total_time;
  if (total_time <= 0)
    status_minute_ = INT64_MAX;
  else if (last_percent_ < 0)
    status_minute_ = INT64_MIN;  // every minute looks
  else
    status_minute_ = ((std::int64_t{last_percent_} + 1) * total_time + 99) / 100;
}

void LotExit::record_next_token() {
  const RunConfig &config = engine().config;
  LotIndex &lots = engine().lots;
  RunningStats &stats = engine().stats;
  previous = current;
  current = incoming;
  if (current == previous) {
    settled_ = true;
    return;
  }
  if (current.lot == 0) return;

  const LotToken &token = current;
  const auto record = lots.lot_map.find(token.lot);
  const bool known = record != lots.lot_map.end();
  FinishedLot lot{token.lot,
                  token.process,
                  known ? record->second.product : 0,
                  token.wafers,
                  token.prio,
                  token.start_time,
                  known ? record->second.due : 0,
                  sim_time,
                  sim_time - token.start_time};
  const std::int32_t code = run_sheet_step(token.process, token.step).toolset;

  if (code == kRunSheetEnd && token.start_time != 0) {
    if (config.cont_out && !config.no_out && !append_out_line(lot)) {
      report_locked_file(config.out_file);
      return;
    }
    stats.finished_lots.push_back(lot);
    std::string text = std::to_string(lot.lot);
    for (const std::int32_t value :
         {lot.proc, lot.prod, lot.wafers, lot.prio, lot.start, lot.due, lot.stop, lot.dur})
      text += ' ' + std::to_string(value);
    send_lot_text(text);
    stats.delivered_lots.push_back(std::move(text));
    ++stats.lots_processed;
    if (sim_time > config.use_start) {
      ++stats.lots_out;
      stats.wafers_out = saturate_to_int32(std::int64_t{stats.wafers_out} + token.wafers);
    }
    if (known) lots.forget(record);
    lots.settle(token.lot);
    return;
  }

  // With -no_out scrapped lots are neither written nor counted, and stay findable.
  if (config.no_out) return;
  const bool scrapped =
      code == kScrapStep || token.start_time == 0 || (known && record->second.scrap_flag);
  if (!scrapped) return;
  if (!scrap_header_written) {
    if (!write_scrap_header()) {
      report_locked_file(config.scp_file);
      return;
    }
    scrap_header_written = true;
  }
  if (!append_scrap_line(lot, token.step)) {
    const std::string text = "Could not open " + config.scp_file + ": scrapped lot no. " +
                             std::to_string(token.lot) + " is not listed.";
    // The host hears of the first lost line; the log lists every one.
    if (note_run_output_loss(config.scp_file)) {
      report_output_failure(text);
    } else {
      log_after_empty_line(text);
    }
  }
  ++scrapped_lots;
  if (known) lots.forget(record);
  lots.settle(token.lot);
}

}  // namespace tavrin
