// Reading back a lot status file written by the engine (or by the importer, for
// a fab's initial WIP), so that a new run can start copies of the lots of an old
// one: line by line in the desktop program's load data window, whole in the
// runner's --load-lots. Layout: line 2 holds the minute of the snapshot, lot
// lines start at line 6 with tab-separated fields lot, start, prio, process,
// product, wafers, attribute, step, tool set or state word, flow factor, rework.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine_library.h"

namespace tavrin::host {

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

// One lot to enter, with the line it came from (counted from 1).
struct LotStatusEntry {
  std::size_t line = 0;
  LotToLoad lot;  // time_offset is the snapshot minute; keep_start is left to the caller
};

// A lot status file read whole: the lots still in the fab, in file order.
struct LotStatusFile {
  std::string path;
  int32_t snapshot_minute = 0;
  std::vector<LotStatusEntry> lots;
  std::size_t finished = 0;  // lines of ready or scrapped lots, which are not entered
};

// Reads every line of a lot status file, flow factors written with a point. On
// the first line that does not convert, a missing line 2, or a file that cannot
// be read, returns nullopt with `error` naming the file and the line.
std::optional<LotStatusFile> read_lot_status_file(const std::string &path, std::string &error);

// Enters every lot of a file read whole through the engine's lot commands, after
// Init and before the first minute, with the "Save lots to output" choice of the
// load data window as `keep_start`. Each process's run sheet is loaded before
// its first lot, so that a missing one is named with the line that needs it.
// False with `error` naming the file and line of the first lot the engine
// refuses; the lots before it stay entered.
bool enter_lots(EngineLibrary &engine, const LotStatusFile &file, bool keep_start,
                std::string &error);

}  // namespace tavrin::host
