// The lot output: the progress and WIP status line of every minute, and the
// recording of the lot that left the fab in the previous minute (delivered lots
// to the finished-lot list, the host and with -cont_out the ".out" file;
// scrapped lots to the ".scp" file).
#pragma once

#include <climits>
#include <cstdint>

#include "shared/tavrin_records.h"

namespace tavrin {

class LotExit {
 public:
  // Writes the ".out" header unless -no_out.
  void create();

  // The lot output of minute `now`: the status line, each percent of the
  // total time once, then the recording of the token handed over at the last
  // transfer, if it is a new one. Most minutes have neither: they only compare
  // the minute with the first one that may have news (and the total time with
  // the one it was worked out for).
  void end_minute(std::int32_t now) {
    if (now < look_minute_ && total_time == status_total_) return;
    end_minute_in_full(now);
  }
  // The lot mover's outbox, handed over by the transfer (transfers.lot_outbox_ready).
  void hand_over(const LotToken &token) {
    incoming = token;
    settled_ = false;
    look_minute_ = INT64_MIN;
  }
  // The last percent written; one set anew is looked at in the next minute.
  std::int32_t last_percent() const { return last_percent_; }
  void set_last_percent(std::int32_t percent) {
    last_percent_ = percent;
    status_minute_ = look_minute_ = INT64_MIN;
  }

  std::int32_t total_time = 0;  // copy of the total simulation time
  std::int32_t scrapped_lots = 0;
  LotToken current;   // token examined in this minute
  LotToken previous;  // token examined in the previous minute
  bool scrap_header_written = false;

 private:
  void end_minute_in_full(std::int32_t now);
  void write_status_line(std::int32_t now);
  void record_next_token();

  LotToken incoming;      // set only by hand_over()
  bool settled_ = false;  // previous, current and incoming are one token
  // The first minute whose percent of status_total_ passes last_percent_.
  std::int64_t status_minute_ = 0;
  // status_minute_ once settled_, else INT64_MIN: the first minute to look.
  std::int64_t look_minute_ = INT64_MIN;
  std::int32_t status_total_ = 0;
  std::int32_t last_percent_ = 0;
};

}  // namespace tavrin
