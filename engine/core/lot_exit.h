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

  // Status line: each percent of the total time once. Most minutes only
  // compare the minute with the first one of the next percent.
  void status_line(std::int32_t now) {
    if (now < status_minute_ && total_time == status_total_ && last_percent == status_percent_)
      return;
    write_status_line(now);
  }
  // Records the token handed over at the last transfer, if it is a new one.
  // Without a hand-over since a minute that found the same token twice there
  // is nothing to look at.
  void record_leaving_lot() {
    if (!settled_) record_next_token();
  }
  // The lot mover's outbox, handed over by the transfer (transfers.lot_outbox_ready).
  void hand_over(const LotToken &token) {
    incoming = token;
    settled_ = false;
  }

  std::int32_t total_time = 0;  // copy of the total simulation time
  std::int32_t scrapped_lots = 0;
  LotToken current;   // token examined in this minute
  LotToken previous;  // token examined in the previous minute
  std::int32_t last_percent = 0;
  bool scrap_header_written = false;

 private:
  void write_status_line(std::int32_t now);
  void record_next_token();

  LotToken incoming;      // set only by hand_over()
  bool settled_ = false;  // previous, current and incoming are one token
  // The first minute whose percent of status_total_ passes status_percent_.
  std::int64_t status_minute_ = 0;
  std::int32_t status_total_ = 0;
  std::int32_t status_percent_ = 0;
};

}  // namespace tavrin
