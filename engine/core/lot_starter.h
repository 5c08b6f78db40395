// The lot starter: prepares the next regular lot of the lot start list in
// advance and releases it at its start minute unless the WIP or buffer cap
// forbids it; starts manual lots from the line given to a simulation call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "input/lot_start_file.h"
#include "shared/tavrin_records.h"

namespace tavrin {

class LotStarter {
 public:
  // Reads the lot start file (unless "singlelot").
  void create();

  // Once, before the first minute of the first simulation call.
  void read_start_list();
  // Every minute: manual lot, then regular release.
  void release();
  // Whether release() can do anything in minute `now`: a manual lot waits,
  // or it is the next start minute or the first minute lots are released in.
  bool may_release(std::int32_t now, bool manual_lot_pending) const {
    return manual_lot_pending || now == next_start || now == kFirstReleaseMinute;
  }
  // Regular lots are released from this minute on; a first lot due earlier is
  // released then as well, so that a start time of 2 or 3 cannot block the list.
  static constexpr std::int32_t kFirstReleaseMinute = 4;
  // Starts a manual lot from a lot line; its number, or -1.
  std::int32_t start_manual_lot(const std::string &line);

  LotStartFile file;  // the line list and the classification of its lines
  std::int32_t line_index = 1;
  LineKind last_result = LineKind::kEmpty;
  bool relative = true;
  bool in_loop = false;
  std::int32_t loop_line = 0;
  std::int32_t loop_time = 0;
  std::int32_t loop_pass = 1;
  std::int32_t next_start = 2;
  LotToken prepared;             // the next regular lot
  std::int32_t lot_counter = 0;  // last lot number assigned
  bool regular_active = true;
  LotToken new_lot;  // handed to the lot mover (transfers.new_lot_ready)

 private:
  void prepare_lot(const LotLineValues &values, std::int32_t start);
  void load_prepared();
  void advance();
  void end_of_list();
  bool read_first_lot(std::int32_t line_number);
  void fatal_start_list_error(const std::vector<std::string> &lines, bool empty_file);
  void list_error(const std::vector<std::string> &lines);
  void release_regular();
  bool blocks_hold_lots_ = false;  // the open block has given a lot line since it opened
};

// Flow factor of a lot: the given value when at least 1.0, else that of its class.
float lot_flow_factor(float given, std::int32_t prio);

}  // namespace tavrin
