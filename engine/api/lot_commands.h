// Commands on single lots, called by the host between two simulation calls:
// where is a lot, change its priority, take it into central storage and back,
// load a run sheet in advance, and put a new lot into a tool set's buffer.
// A lot that is being processed or transported cannot be changed at once; its
// command leaves a deferred action that the lot mover carries out when the lot
// next moves.
#pragma once

#include <cstdint>

#include "shared/tavrin_records.h"

namespace tavrin {

// Location code of a lot: its tool set, 9990 stored, above 9990 left the fab;
// -1 (after a warning) when the lot is unknown.
std::int32_t find_lot(std::int32_t lot);

int change_prio(std::int32_t lot, std::int32_t prio);
int store_lot(std::int32_t lot);
int retrieve_lot(std::int32_t lot);
int load_run_sheet_of_process(std::int32_t process);

// The arguments of a lot put into a buffer by the host.
struct LoadLotRequest {
  std::int32_t process = 0;
  std::int32_t product = 0;
  std::int32_t attribute = 0;
  std::int32_t wafers = 0;
  std::int32_t prio = 0;
  std::int32_t step = 0;  // entry step; a negative value is made positive here
  std::int32_t start_time = 0;
  std::int32_t time_offset = 0;
  std::int32_t flow_tenths = 10;  // flow factor times 10
  bool keep_start = false;
};

// Returns the new lot number, or -1.
int load_lot(LoadLotRequest &request);

}  // namespace tavrin
