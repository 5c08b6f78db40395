// Lot release: the start list is walked one lot ahead, each lot released at its
// start minute unless a cap forbids it; manual lots from the simulation call.
#include "core/lot_starter.h"

#include <cstdio>

#include "core/main_loop.h"
#include "core/toolset_queue.h"
#include "core/transfer_lists.h"
#include "frame/engine_state.h"
#include "frame/reporting.h"
#include "input/run_sheet_loader.h"

namespace tavrin {

namespace {

// Keeps one regular lot ready ahead of time: its token in prepared, its minute in next_start and
// its record already in the lot map under its number. create() has to run first, then
// read_start_list(), which sets up that first lot, and then release() once a minute. When the lot
// falls due, release_regular() copies the token to new_lot, raises new_lot_ready and has advance()
// read on to the next usable lot. A manual lot goes out through the same new_lot slot and takes
// over the number of the lot in waiting.
std::string joined(const std::vector<std::string> &lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines[i];
  }
  return text;
}

}  // namespace

float lot_flow_factor(float given, std::int32_t prio) {
  if (given >= 1.0f) return given;
  // Priorities 1 and 2 have a class of their own and every other value falls into class 0: with no
  // factor given, priority 2 reads entry 2, priority 7 reads entry 0.
  const int cls = prio == 1 ? 1 : prio == 2 ? 2 : 0;
  return engine().config.class_flow_factor[cls];
}

// Assigning a fresh object resets the counters and the list position, so the file has to be read
// after it, or its lines would be lost.
void LotStarter::create() {
  *this = LotStarter{};
  if (engine().config.lot_start_file_given())
    file.read(engine().config.strt_file, engine().config.strt_file);
}

// ---------------------------------------------------------------------------
// Preparing lots

void LotStarter::prepare_lot(const LotLineValues &values, std::int32_t start) {
  // Counted up before use, so the first lot is number 1 and 0 can stand for an empty token. The
  // number stays used even when the lot is skipped later.
  ++lot_counter;
  LotRecord &record = engine().lots.lot_map[lot_counter];
  record = LotRecord{};
  record.product = values.product;
  record.attribute = values.attribute;
  record.flow_factor = lot_flow_factor(values.flow_factor, values.prio);
  prepared = LotToken{start, 0, lot_counter, values.process, 0, 0, values.prio, values.wafers};
}

void LotStarter::load_prepared() {
  // Lot and process are copied out because a failed load clears the token, while the message below
  // still needs both. next_start keeps its value after a failure, so release_regular() still runs
  // in that minute and moves the list on.
  const std::int32_t lot = prepared.lot;
  const std::int32_t process = prepared.process;
  if (load_run_sheet(prepared) != 0) {  // the token is cleared: the lot is skipped
    // The loader tells the console log why; a remote host learns of the lost lot.
    if (engine().host.remote_mode)
      send_status("Lot no. " + std::to_string(lot) + " is skipped: run sheet " +
                  std::to_string(process) + ".proc could not be loaded.");
    return;
  }
  update_lot_record_after_start(prepared, engine().lots.lot_map[lot]);
}

// ---------------------------------------------------------------------------
// Reading the start list

void LotStarter::fatal_start_list_error(const std::vector<std::string> &lines, bool empty_file) {
  const std::string text = joined(lines);
  if (!empty_file)
    for (const std::string &line : lines) log_line(line);
  // In remote mode the host process goes on and only sim_error is set, so control comes back here
  // and the callers must return by themselves. Otherwise the process is ended below.
  if (engine().host.remote_mode) {
    send_status(text);
    engine().life.sim_error = true;
    if (empty_file) log_line(text);
    return;
  }
  report_problem(text, kTitleEngineError, empty_file ? Icon::kNone : Icon::kError);
  end_host_process();
}

bool LotStarter::read_first_lot(std::int32_t line_number) {
  // The first start time is taken as it stands, in relative lists too, and becomes the base to
  // which a relative list adds its next one.
  next_start = file.values.start;
  if (next_start < 2) {
    fatal_start_list_error({"\nError in line " + std::to_string(line_number) + " of " +
                                engine().config.strt_file + ".",
                            "Time in start: must be larger than 1.", "Tavrin terminates!"},
                           false);
    return false;
  }
  prepare_lot(file.values, next_start);
  load_prepared();
  // True means only that the start time was accepted. A run sheet that failed to load gives true
  // as well, so that the caller still moves line_index past this line.
  return true;
}

void LotStarter::read_start_list() {
  if (!engine().config.lot_start_file_given()) return;
  const std::string &name = engine().config.strt_file;
  if (file.line_count() < 4) {
    fatal_start_list_error(
        {name + " is empty or not correct!", "Please correct " + name + ".", "Tavrin terminates!"},
        true);
    return;
  }
  relative = file.classify(1) != LineKind::kAbsolute;
  if (file.classify(2) == LineKind::kEmpty) {
    fatal_start_list_error({"Line 2 of " + name + " is empty or not correct!",
                            "Please correct " + name + ".", "Tavrin terminates!"},
                           false);
    return;
  }
  switch (file.classify(3)) {
    case LineKind::kLot:
      if (read_first_lot(4)) line_index = 4;
      return;
    case LineKind::kLoopStart:
      in_loop = true;
      loop_line = 3;
      // The line after this start_loop must be a lot, as checked below, so the block is known to
      // hold one.
      blocks_hold_lots_ = true;
      if (file.line_count() <= 4) {
        fatal_start_list_error(
            {"Missing lines in " + name + " after line no. 4.", "Tavrin terminates!"}, false);
        return;
      }
      if (file.classify(4) != LineKind::kLot) {
        fatal_start_list_error({"\nError in line 5 of " + name + ".",
                                "Start_loop not followed by lot.", "Tavrin terminates!"},
                               false);
        return;
      }
      // Absolute times in an opening block count from minute 0; a block met later by advance()
      // counts from the minute in which it is met.
      loop_time = 0;
      if (read_first_lot(5)) line_index = 5;
      return;
    default:
      fatal_start_list_error(
          {"Line 4 of " + name + " is empty or not correct!", "Please select correct *.strt file."},
          false);
      return;
  }
}

// ---------------------------------------------------------------------------
// Advancing the list

void LotStarter::list_error(const std::vector<std::string> &lines) {
  for (const std::string &line : lines) log_line(line);
  const std::string text = joined(lines);
  if (engine().host.remote_mode) {
    send_status(text);
    engine().life.sim_error = true;
  } else {
    report_problem(text, kTitleEngineError, Icon::kError);
  }
}

void LotStarter::end_of_list() {
  log_info_line("\n" + std::to_string(lot_counter) + " lots read.");
  log_info_line("No more lots in " + engine().config.strt_file + ".");
  log_info_line();
  regular_active = false;
}

void LotStarter::advance() {
  const std::string &name = engine().config.strt_file;
  // Captures by reference, so each message names the line that line_index stands on at that
  // moment.
  const auto line_ref = [&] { return std::to_string(line_index + 1) + " of " + name; };
  // Goes round until a lot lies in the future, the list ends or an error is reported. Loop lines
  // and lots already too late are used up within the same call.
  while (true) {
    if (line_index >= file.line_count()) {
      end_of_list();
      return;
    }
    last_result = file.classify(line_index);
    switch (last_result) {
      case LineKind::kLot: {
        const std::int32_t t = file.values.start;
        if (t <= 0) {
          list_error({"\nError in line " + line_ref() + ".",
                      "Time in start: must be larger than 0.", "Program aborts!"});
          return;
        }
        // With a line time of 20: a relative list with next_start 100 gives 120, an absolute block
        // opened at minute 90 gives 110, and an absolute line outside a block gives 20. Relative
        // wins over the block. The sum is made in 64 bits and capped, so it cannot overflow.
        const std::int64_t base = relative ? next_start : in_loop ? loop_time : 0;
        next_start = static_cast<std::int32_t>(std::min<std::int64_t>(base + t, INT32_MAX));
        blocks_hold_lots_ = true;
        prepare_lot(file.values, next_start);
        ++line_index;
        // Must be strictly later, because release() has already had its turn in this minute. In a
        // relative list a skipped lot still moves the base: at minute 50 with base 30, a time of
        // 10 gives 40 and is skipped, then 15 gives 55 and is loaded.
        if (next_start > sim_time) {
          load_prepared();
          return;
        }
        log_line("\nstart time has passed, lot no. " + std::to_string(prepared.lot) +
                 " will be skipped\n");
        prepared = LotToken{};
        continue;
      }
      case LineKind::kLoopStart:
        if (in_loop) {
          list_error({"\nError: start_loop found in line " + line_ref(),
                      "Another start_loop was set previously without intermittent repeat.",
                      "Please correct " + name + ", program will exit!"});
          return;
        }
        in_loop = true;
        loop_line = line_index;
        loop_time = sim_time;
        blocks_hold_lots_ = false;
        ++line_index;
        continue;
      case LineKind::kRepeat:
        if (!in_loop) {
          list_error({"\nError: repeat found in line " + line_ref(),
                      "No previous start_loop is available.",
                      "Please correct " + name + ", program will exit!"});
          return;
        }
        // Has to be cleared before jumping back, since loop_line is the start_loop line itself and
        // meeting it with in_loop set is an error.
        in_loop = false;
        // loop_pass counts the pass just finished, so repeat_n is the total number of passes: with
        // 3, passes 1 and 2 jump back, and pass 3 goes on to the next line and resets the count
        // for a later block.
        if (loop_pass < file.repeat_n) {
          line_index = loop_line;
          ++loop_pass;
        } else {
          ++line_index;
          loop_pass = 1;
        }
        continue;
      case LineKind::kEndlessRepeat:
        if (!in_loop) {
          list_error({"\nError: repeat found in line " + line_ref(),
                      "Another repeat was set previously without intermittent start_loop.",
                      "Please correct " + name + ", program will exit!"});
          return;
        }
        // A block without lots would be repeated for ever within one minute.
        if (!blocks_hold_lots_) {
          end_of_list();
          return;
        }
        in_loop = false;
        line_index = loop_line;
        continue;
      case LineKind::kEmpty:
        end_of_list();
        return;
      default:
        log_line("\n\nNo valid lot data found in " + name + " after lot no. " +
                 std::to_string(lot_counter));
        log_line("No more lots will be read in !\n\n");
        regular_active = false;
        return;
    }
  }
}

// ---------------------------------------------------------------------------
// Release

void LotStarter::release() {
  const RunConfig &config = engine().config;
  MainLoopState &loop = engine().loop;
  bool manual_turned_away = false;
  if (loop.manual_lot_pending) {
    // Cleared before the attempt, so a request is answered once, whether or not a lot starts.
    loop.manual_lot_pending = false;
    // new_lot holds a single token, so with a start list a manual lot is taken only while the next
    // regular start is still ahead.
    if (!config.lot_start_file_given() || sim_time < next_start) {
      const std::int32_t lot = start_manual_lot(engine().texts.lot_line_text);
      if (lot >= 0)
        send_status("Lot number " + std::to_string(lot) + " started manually at  " +
                    std::to_string(sim_time) + ".");
      else
        send_status("No lot started!");
      return;
    }
    send_status("No lot started manually at " + std::to_string(sim_time) + "!");
    send_status("A regular lot from " + config.strt_file + " is due at " +
                std::to_string(next_start) + ".");
    // Lets the regular lot through in the same call: the guard below is passed over and the due
    // test alone decides.
    manual_turned_away = true;
  }
  if (!manual_turned_away &&
      (!config.lot_start_file_given() || !regular_active || sim_time < kFirstReleaseMinute))
    return;
  // The second case catches up a first lot planned before the first release minute. next_start
  // begins as 2 even if no lot was read, hence the test of lot_counter.
  const bool due = sim_time == next_start ||
                   (sim_time == kFirstReleaseMinute && next_start < kFirstReleaseMinute &&
                    regular_active && lot_counter > 0);
  if (!due) return;
  release_regular();
}

void LotStarter::release_regular() {
  const RunConfig &config = engine().config;
  LotMap &lot_map = engine().lots.lot_map;
  const std::int32_t watched = config.buffer_limit_toolset;
  // A watched number outside the queue table counts as an empty buffer.
  const std::int32_t buffer =
      watched >= 0 && static_cast<std::size_t>(watched) < engine().fab.queue_table.size()
          ? engine().fab.queue_table[static_cast<std::size_t>(watched)]->buffer_length
          : 0;
  // Both caps are exclusive: with a wip_limit of 100, a lot goes out at a WIP count of 99 but not
  // at 100.
  if (engine().lots.wip_count < config.wip_limit && buffer < config.buffer_limit_lots) {
    if (config.dispatch_rule_all == 5 && prepared.lot != 0)
      lot_map[prepared.lot].weight = lot_map[prepared.lot].attribute;
    // Copied before advance() below, which overwrites prepared with the following lot.
    new_lot = prepared;
    engine().loop.transfers.new_lot_ready = true;
  }
  // A lot turned away by a cap is lost; the list goes on all the same.
  if (line_index < file.line_count())
    advance();
  else
    end_of_list();
}

std::int32_t LotStarter::start_manual_lot(const std::string &line) {
  LotMap &lot_map = engine().lots.lot_map;
  std::int32_t values[8] = {};
  float flow_factor = 0.0f;
  const char *p = line.c_str();
  bool complete = true;
  // Scanning stops at the first bad value. The values at 0 and 5 are read but not used; they keep
  // the later columns in place.
  for (std::int32_t &value : values) complete = complete && scan_int(p, value);
  complete = complete && scan_float4(p, flow_factor);
  if (!complete) {
    report_problem("Unknown data in lot, skipped", kTitleEngineError, Icon::kWarning);
    return -1;
  }
  const std::int32_t process = values[1], product = values[2], attribute = values[3];
  const std::int32_t wafers = values[4], prio = values[6], start_step = values[7];

  if (lot_counter == 0) lot_counter = 1;
  const std::int32_t number = lot_counter;
  LotToken token{sim_time, 0, number, process, start_step, 0, prio, wafers};
  // Loaded before any number is moved, so a failure leaves the prepared lot with its number and
  // record.
  if (load_run_sheet(token) != 0) {
    send_lot_text("Loading process failed. Lot is skipped!");
    return -1;
  }
  // The prepared regular lot held this number; it moves to the next one.
  ++lot_counter;
  // With regular lot 7 in waiting, the manual lot becomes 7 and the regular lot 8, its record
  // copied along. This must come before the record of 7 is filled with the manual lot's values
  // below.
  if (const auto record = lot_map.find(number); record != lot_map.end())
    lot_map[lot_counter] = record->second;
  if (prepared.lot == number) prepared.lot = lot_counter;

  LotRecord &record = lot_map[number];
  record.product = product;
  record.attribute = attribute;
  record.flow_factor = lot_flow_factor(flow_factor, prio);
  update_lot_record_after_start(token, record);
  new_lot = token;
  engine().loop.transfers.new_lot_ready = true;
  return number;
}

}  // namespace tavrin
