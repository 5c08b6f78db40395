// The lot output: the progress and WIP status line of every minute, and the
// recording of the lot that left the fab in the previous minute (delivered lots
// to the finished-lot list, the host and with -cont_out the ".out" file;
// scrapped lots to the ".scp" file).
#pragma once

#include <cstdint>

#include "shared/tavrin_records.h"

namespace tavrin {

class LotExit {
 public:
  // Writes the ".out" header unless -no_out.
  void create();

  // Status line: each percent of the total time once.
  void status_line();
  // Records the token handed over at the last transfer, if it is a new one.
  void record_leaving_lot();

  LotToken incoming;            // from the lot mover's outbox (transfers.lot_outbox_ready)
  std::int32_t total_time = 0;  // copy of the total simulation time
  std::int32_t scrapped_lots = 0;
  LotToken current;   // token examined in this minute
  LotToken previous;  // token examined in the previous minute
  std::int32_t last_percent = 0;
  bool scrap_header_written = false;
};

}  // namespace tavrin
