// Reading back a lot status file written by the engine, so that a new run can
// start copies of the lots of an old one. Layout: line 2 holds the minute of the
// snapshot, lot lines start at line 6 with tab-separated fields
// lot, start, prio, process, product, wafers, attribute, step, tool set or state
// word, flow factor, rework.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine_library.h"

namespace morvanta {

inline constexpr std::size_t kFirstLotLine = 6;  // counted from 1

struct LotStatusLine {
  enum class Kind { kLot, kFinished, kBad };
  Kind kind = Kind::kBad;
  LotToLoad lot;      // time_offset and keep_start are not part of the file
  std::string error;  // for kBad: what did not convert
};

// The lines of a text file without their line ends (LF or CR LF); nullopt when
// the file cannot be read.
std::optional<std::vector<std::string>> read_text_lines(const std::string &path);

// Line 2: the snapshot minute, blanks around it allowed.
std::optional<int32_t> parse_snapshot_minute(std::string_view line);

// One lot line. Lines naming "ready" or "scrap" are finished lots. The flow factor
// is adapted to and read with the given decimal separator.
LotStatusLine parse_lot_status_line(std::string_view line, char decimal_separator);

}  // namespace morvanta
