/*
 * Turns a lot status file into text lines and a lot line into start data for a new run. A line
 * passes a check for finished lots, then the field split, then the number conversions; the first
 * failure returns a kBad result with its reason. The caller picks which line goes to which parser.
 */
#include "lot_status_file.h"

#include <fstream>

#include "number_text.h"

namespace morvanta {

namespace {

constexpr int kFieldCount = 10;  // up to the flow factor; rework is not read

bool is_separator_char(char c) {
  return c == ' ' || c == '\t';
}

// Splits off the fields, each ending at a tab; blanks and further tabs next to a
// tab belong to the separator, so no field is ever empty.
bool split_fields(std::string_view line, std::string_view (&fields)[kFieldCount]) {
  for (auto &field : fields) {
    const auto tab = line.find('\t');
    // The tenth field needs a closing tab as well, so a line that ends right after the flow factor
    // is refused.
    if (tab == std::string_view::npos) return false;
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
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The moved-from string can be reused, because getline clears it before reading.
    lines.push_back(std::move(line));
  }
  // Reaching the end sets only the eof and fail bits, so bad() singles out a real read error.
  if (in.bad()) return std::nullopt;
  return lines;
}

std::optional<int32_t> parse_snapshot_minute(std::string_view line) {
  return parse_int(line);
}

LotStatusLine parse_lot_status_line(std::string_view line, char decimal_separator) {
  if (line.find("ready") != std::string_view::npos ||
      line.find("scrap") != std::string_view::npos) {
    LotStatusLine finished;
    finished.kind = LotStatusLine::Kind::kFinished;
    return finished;
  }
  std::string_view fields[kFieldCount];
  if (!split_fields(line, fields)) return bad("The line does not hold the fields of a lot.");

  LotStatusLine result;
  int32_t *const integers[] = {&result.lot.start_time, &result.lot.prio,   &result.lot.process,
                               &result.lot.product,    &result.lot.wafers, &result.lot.attribute,
                               &result.lot.step};
  for (int i = 0; i < 7; ++i) {
    // Field 0, the lot, is skipped: i = 0 reads field 1 into start_time and i = 6 reads field 7
    // into step. Field 8 may hold a word and is not converted.
    const auto value = parse_int(fields[i + 1]);
    if (!value) return bad("'" + std::string(fields[i + 1]) + "' is not a valid integer value");
    *integers[i] = *value;
  }
  const std::string flow = adapt_decimal_point(std::string(fields[9]), decimal_separator);
  const auto factor = parse_decimal(flow, decimal_separator);
  const auto tenths = factor ? flow_tenths(*factor) : std::nullopt;
  if (!tenths) return bad("'" + flow + "' is not a valid floating point value");
  result.lot.flow_tenths = *tenths;
  result.kind = LotStatusLine::Kind::kLot;
  return result;
}

}  // namespace morvanta
