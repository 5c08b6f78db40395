// Reading lot status files back (see lot_status_file.h).
#include "lot_status_file.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "number_text.h"

namespace tavrin::host {

namespace {

constexpr int kFieldCount = 10;  // up to the flow factor; rework is not read

bool is_separator_char(char c) {
  return c == ' ' || c == '\t';
}

// Splits off the fields, each ending at a tab; blanks and further tabs next to a
// tab belong to the separator, so no field is ever empty.
bool split_fields(std::string_view line, std::string_view (&fields)[kFieldCount]) {
  for (auto &field : fields) {
    // A field counts only when a tab follows it, so a line that ends right after its flow factor
    // is refused.
    const auto tab = line.find('\t');
    if (tab == std::string_view::npos) return false;
    // The fields are views into the caller's line and last only as long as its text.
    field = trim_blanks(line.substr(0, tab));
    line.remove_prefix(tab + 1);
    while (!line.empty() && is_separator_char(line.front())) line.remove_prefix(1);
  }
  return true;
}

LotStatusLine bad(std::string error) {
  LotStatusLine line;
  line.kind = LotStatusLine::Kind::kBad;
  line.error = std::move(error);
  return line;
}

}  // namespace

std::optional<std::vector<std::string>> read_text_lines(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    // getline stops at LF and keeps the CR of a CR LF ending; "1440\r" would not convert as the
    // snapshot minute.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  // A normal end of file sets eof and fail but not bad, so only a read error discards the lines.
  if (in.bad()) return std::nullopt;
  return lines;
}

std::optional<int32_t> parse_snapshot_minute(std::string_view line) {
  return parse_int(line);
}

LotStatusLine parse_lot_status_line(std::string_view line, char decimal_separator) {
  // This test comes before the fields are cut, so a finished line needs neither ten fields nor
  // valid numbers.
  if (line.find("ready") != std::string_view::npos ||
      line.find("scrap") != std::string_view::npos) {
    LotStatusLine finished;
    finished.kind = LotStatusLine::Kind::kFinished;
    return finished;
  }
  std::string_view fields[kFieldCount];
  if (!split_fields(line, fields)) return bad("The line does not hold the fields of a lot.");

  LotStatusLine result;
  // The targets stand in the order of fields 1 to 7; fields 0 (lot) and 8 (tool set or state word)
  // are not read.
  int32_t *const integers[] = {&result.lot.start_time, &result.lot.prio,   &result.lot.process,
                               &result.lot.product,    &result.lot.wafers, &result.lot.attribute,
                               &result.lot.step};
  for (int i = 0; i < 7; ++i) {
    const auto value = parse_int(fields[i + 1]);
    if (!value) return bad("'" + std::string(fields[i + 1]) + "' is not a valid integer value");
    *integers[i] = *value;
  }
  const std::string flow = adapt_decimal_point(std::string(fields[9]), decimal_separator);
  const auto factor = parse_decimal(flow, decimal_separator);
  // With a comma as separator "1.5" becomes "1,5", then 1.5, then 15 tenths. A factor too large
  // for tenths ends in the same error as one that is no number.
  const auto tenths = factor ? flow_tenths(*factor) : std::nullopt;
  if (!tenths) return bad("'" + flow + "' is not a valid floating point value");
  result.lot.flow_tenths = *tenths;
  result.kind = LotStatusLine::Kind::kLot;
  return result;
}

std::optional<LotStatusFile> read_lot_status_file(const std::string &path, std::string &error) {
  // A device or a directory is no file of lots (and /dev/zero would never end).
  std::error_code ec;
  // A path that does not exist passes this test and is reported by the failed read below.
  if (std::filesystem::exists(path, ec) && !std::filesystem::is_regular_file(path, ec)) {
    error = path + " is not a regular file";
    return std::nullopt;
  }
  const auto lines = read_text_lines(path);
  if (!lines) {
    error = "cannot read " + path;
    return std::nullopt;
  }
  const auto at_line = [&](std::size_t number, const std::string &problem) {
    error = path + ", line " + std::to_string(number) + ": " + problem;
    return std::nullopt;
  };
  // A file of two to five lines is accepted and simply holds no lots.
  if (lines->size() < 2) return at_line(2, "the minute of the snapshot is missing");
  LotStatusFile file;
  file.path = path;
  const auto minute = parse_snapshot_minute((*lines)[1]);
  if (!minute)
    return at_line(2,
                   "'" + std::string(trim_blanks((*lines)[1])) + "' is not a valid integer value");
  file.snapshot_minute = *minute;
  for (std::size_t index = kFirstLotLine - 1; index < lines->size(); ++index) {
    const LotStatusLine line = parse_lot_status_line((*lines)[index], '.');
    if (line.kind == LotStatusLine::Kind::kBad) return at_line(index + 1, line.error);
    if (line.kind == LotStatusLine::Kind::kFinished) {
      ++file.finished;
      continue;
    }
    LotStatusEntry entry{index + 1, line.lot};
    // Start times are kept relative to the minute of the snapshot.
    entry.lot.time_offset = file.snapshot_minute;
    file.lots.push_back(entry);
  }
  return file;
}

bool enter_lots(EngineLibrary &engine, const LotStatusFile &file, bool keep_start,
                std::string &error) {
  // Remembers the processes loaded in this call, so that lots sharing a process load its run sheet
  // once.
  std::vector<int32_t> loaded_processes;
  for (const LotStatusEntry &entry : file.lots) {
    const auto at_line = [&](const std::string &problem) {
      error = file.path + ", line " + std::to_string(entry.line) + ": " + problem;
      return false;
    };
    LotToLoad lot = entry.lot;
    if (std::find(loaded_processes.begin(), loaded_processes.end(), lot.process) ==
        loaded_processes.end()) {
      if (engine.load_run_sheet(lot.process) != 0)
        return at_line("the run sheet of process " + std::to_string(lot.process) +
                       " could not be loaded (console.log says why)");
      loaded_processes.push_back(lot.process);
    }
    lot.keep_start = keep_start;
    // Success is a positive answer here, but zero for load_run_sheet above.
    if (engine.load_lot(lot) <= 0)
      return at_line("the engine did not take the lot of process " + std::to_string(lot.process) +
                     " at step " + std::to_string(entry.lot.step));
  }
  return true;
}

}  // namespace tavrin::host
