// Reading the tab-separated fab tables (see table.h).
#include "table.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

namespace tavrin::fab_import {

namespace {

// Returns a view into the caller's characters, not a copy, so the result is valid only as long as
// the text behind it.
std::string_view trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// A line with n tabs gives n + 1 cells, and empty cells are kept so that the later ones stay under
// their header: "a", tab, tab, "b" gives "a", "", "b". Quotes have no special meaning.
std::vector<std::string> split_tabs(std::string_view line) {
  std::vector<std::string> cells;
  for (;;) {
    const auto tab = line.find('\t');
    // Without a further tab, `tab` is npos and substr takes the rest of the line as the last cell.
    cells.emplace_back(line.substr(0, tab));
    if (tab == std::string_view::npos) break;
    line.remove_prefix(tab + 1);
  }
  return cells;
}

std::string where(const std::string &file, int line, const std::string &column) {
  std::string text = file + ", line " + std::to_string(line);
  if (!column.empty()) text += ", column " + column;
  return text;
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian calendar).
long days_from_civil(long y, long m, long d) {
  // The year is counted from March, so that a leap day falls at its end; January and February
  // belong to the year before.
  y -= m <= 2 ? 1 : 0;
  // Integer division rounds towards zero; taking 399 off a negative year first makes it round down
  // to the right 400-year era.
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  // With March as month 0, (153 * month + 2) / 5 gives the days before that month: 0, 31, 61, 92
  // and so on.
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days. For 1970-01-01 the era is 4 and `doe` 135080: 584388 +
  // 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

// The number written in the digits of `text` from `pos` on; `pos` moves past them.
std::optional<long> date_field(std::string_view text, std::size_t &pos) {
  const std::size_t begin = pos;
  while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) ++pos;
  // No digit at `pos` means that the field is missing, which callers must tell apart from a
  // written 0.
  if (pos == begin) return std::nullopt;
  long value = 0;
  std::from_chars(text.data() + begin, text.data() + pos, value);
  return value;
}

}  // namespace

ImportError::ImportError(const std::string &file, int line, const std::string &column,
                         const std::string &message)
    : std::runtime_error(where(file, line, column) + ": " + message) {}

ImportError::ImportError(const std::string &message) : std::runtime_error(message) {}

std::string lower_case(std::string_view text) {
  std::string result(text);
  // tolower is undefined for negative values other than EOF, and a plain char above 127 may be
  // negative, hence the cast.
  for (char &c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

std::optional<double> parse_number(std::string_view text) {
  text = trim(text);
  // from_chars does not accept a leading plus sign.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0.0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used up, so "12abc" is refused instead of read as 12. from_chars also
  // reads "inf" and "nan", which isfinite turns away.
  if (text.empty() || failure != std::errc() || end != text.data() + text.size() ||
      !std::isfinite(value))
    return std::nullopt;
  return value;
}

std::optional<double> minutes_per_unit(std::string_view unit) {
  static const std::pair<const char *, double> kUnits[] = {
      {"s", 1.0 / 60},       {"sec", 1.0 / 60}, {"secs", 1.0 / 60}, {"second", 1.0 / 60},
      {"seconds", 1.0 / 60}, {"m", 1.0},        {"min", 1.0},       {"mins", 1.0},
      {"minute", 1.0},       {"minutes", 1.0},  {"h", 60.0},        {"hr", 60.0},
      {"hrs", 60.0},         {"hour", 60.0},    {"hours", 60.0},    {"d", 1440.0},
      {"day", 1440.0},       {"days", 1440.0},  {"wk", 10080.0},    {"week", 10080.0},
      {"weeks", 10080.0},
  };
  // The whole word has to match after trimming and lowering, so " Hrs " is found as "hrs" and
  // gives 60.
  const std::string key = lower_case(trim(unit));
  for (const auto &[name, minutes] : kUnits)
    if (key == name) return minutes;
  return std::nullopt;
}

// The character after the first number decides the layout: '-' means the year came first, '/' the
// month. Each field must be followed by its separator before the next is read.
std::optional<double> parse_date_minutes(std::string_view text) {
  text = trim(text);
  std::size_t pos = 0;
  long year = 0, month = 0, day = 0;
  const auto first = date_field(text, pos);
  if (!first || pos >= text.size()) return std::nullopt;
  if (text[pos] == '-') {  // YYYY-MM-DD
    year = *first;
    ++pos;
    const auto m = date_field(text, pos);
    if (!m || pos >= text.size() || text[pos] != '-') return std::nullopt;
    ++pos;
    const auto d = date_field(text, pos);
    if (!d) return std::nullopt;
    month = *m;
    day = *d;
  } else if (text[pos] == '/') {  // MM/DD/YY or MM/DD/YYYY
    month = *first;
    ++pos;
    const auto d = date_field(text, pos);
    if (!d || pos >= text.size() || text[pos] != '/') return std::nullopt;
    ++pos;
    const std::size_t year_begin = pos;
    const auto y = date_field(text, pos);
    if (!y) return std::nullopt;
    day = *d;
    // The count of digits decides, not the value: "24" becomes 2024, while "0024" stays year 24.
    year = pos - year_begin <= 2 ? 2000 + *y : *y;
  } else {
    return std::nullopt;
  }
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  long hour = 0, minute = 0, second = 0;
  // A date alone is accepted and means midnight. Once a time follows, hours and minutes are needed
  // and seconds may be left out.
  if (pos < text.size()) {
    if (text[pos] != ' ' && text[pos] != 'T') return std::nullopt;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == 'T')) ++pos;
    const auto h = date_field(text, pos);
    if (!h || pos >= text.size() || text[pos] != ':') return std::nullopt;
    ++pos;
    const auto mi = date_field(text, pos);
    if (!mi) return std::nullopt;
    hour = *h;
    minute = *mi;
    if (pos < text.size() && text[pos] == ':') {
      ++pos;
      const auto s = date_field(text, pos);
      if (!s) return std::nullopt;
      second = *s;
    }
    // Text left over after the time, such as "AM", makes the whole value invalid.
    if (pos != text.size() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  }
  // 1970-01-02 01:30:30 gives 1 * 1440 + 90 + 0.5 = 1530.5; seconds survive as a fraction of a
  // minute.
  return static_cast<double>(days_from_civil(year, month, day)) * 1440.0 +
         static_cast<double>(hour * 60 + minute) + static_cast<double>(second) / 60.0;
}

Table Table::read(const std::filesystem::path &path) {
  // Messages carry the file name without its directories.
  const std::string name = path.filename().string();
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ImportError(name + ": the file cannot be opened");
  std::ostringstream text;
  text << in.rdbuf();
  return parse(text.str(), name);
}

Table Table::parse(std::string_view text, const std::string &file) {
  Table table;
  table.file_ = file;
  // Spreadsheet programs often begin a text export with a byte order mark.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  int line_number = 0;
  bool header_read = false;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Blank lines are counted too, although they give no row, so that messages name the line an
    // editor shows.
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (trim(line).empty()) continue;
    if (!header_read) {
      // Names are trimmed here, once, so that find_column has only case left to even out.
      for (const auto &name : split_tabs(line)) table.header_.emplace_back(trim(name));
      header_read = true;
      continue;
    }
    // Cells are copied as they stand, and text() trims them on reading. A row may have fewer or
    // more cells than the header.
    table.rows_.push_back({line_number, split_tabs(line)});
  }
  if (!header_read)
    throw ImportError(file, 1, "", "the file is empty; its first line must name the columns");
  return table;
}

std::optional<Column> Table::find_column(std::string_view name) const {
  const std::string wanted = lower_case(name);
  // If two columns share a name, the first one wins. The result carries the header's own spelling,
  // which messages then show.
  for (std::size_t i = 0; i < header_.size(); ++i)
    if (lower_case(header_[i]) == wanted) return Column{i, header_[i]};
  return std::nullopt;
}

Column Table::column(std::string_view name) const {
  if (auto found = find_column(name)) return *found;
  throw ImportError(file_, 1, std::string(name), "the column is missing from the header");
}

// The view points into the table's own cells, so it must not outlive the table. `row` has to be
// below rows(); only the column is checked against the row's length.
std::string_view Table::text(std::size_t row, const Column &column) const {
  const auto &cells = rows_[row].cells;
  return column.index < cells.size() ? trim(cells[column.index]) : std::string_view();
}

// An absent column reads like an empty cell, so callers need not tell the two apart.
std::string_view Table::text(std::size_t row, const std::optional<Column> &column) const {
  return column ? text(row, *column) : std::string_view();
}

std::string Table::required_text(std::size_t row, const Column &column) const {
  const auto value = text(row, column);
  if (value.empty()) fail(row, column, "a value is needed");
  return std::string(value);
}

double Table::number(std::size_t row, const Column &column) const {
  const auto value = text(row, column);
  if (value.empty()) fail(row, column, "a number is needed");
  const auto parsed = parse_number(value);
  if (!parsed) fail(row, column, "'" + std::string(value) + "' is not a number");
  // fail() throws, so `parsed` holds a value here.
  return *parsed;
}

std::optional<double> Table::optional_number(std::size_t row,
                                             const std::optional<Column> &column) const {
  if (!column || text(row, *column).empty()) return std::nullopt;
  return number(row, *column);
}

int Table::whole(std::size_t row, const Column &column, int least) const {
  const double value = number(row, column);
  // "3.0" passes as 3 and "3.5" fails. The upper limit is the largest 32-bit int, tested before
  // the cast because converting a double out of range is undefined.
  if (value != std::floor(value) || value < least || value > 2147483647.0)
    fail(row, column,
         "'" + std::string(text(row, column)) + "' is not a whole number of " +
             std::to_string(least) + " or more");
  return static_cast<int>(value);
}

double Table::minutes(std::size_t row, const Column &value,
                      const std::optional<Column> &unit) const {
  const double amount = number(row, value);
  const auto unit_text = text(row, unit);
  if (unit_text.empty()) return amount;
  const auto per_unit = minutes_per_unit(unit_text);
  // `unit` can be dereferenced here: without a column the unit text would have been empty and the
  // amount already returned as minutes. An amount of 1.5 with "hr" gives 90.
  if (!per_unit) fail(row, *unit, "'" + std::string(unit_text) + "' is not a unit of time");
  return amount * *per_unit;
}

std::optional<double> Table::optional_minutes(std::size_t row, const std::optional<Column> &value,
                                              const std::optional<Column> &unit) const {
  // Only the value may be missing; once it is there, a bad number or unknown unit still fails in
  // minutes().
  if (!value || text(row, *value).empty()) return std::nullopt;
  return minutes(row, *value, unit);
}

// An empty cell fails as well, since parse_date_minutes finds no first number in it.
double Table::date_minutes(std::size_t row, const Column &column) const {
  const auto value = text(row, column);
  const auto parsed = parse_date_minutes(value);
  if (!parsed)
    fail(row, column, "'" + std::string(value) + "' is not a date and time (MM/DD/YY HH:MM:SS)");
  return *parsed;
}

std::optional<double> Table::optional_date_minutes(std::size_t row,
                                                   const std::optional<Column> &column) const {
  if (!column || text(row, *column).empty()) return std::nullopt;
  return date_minutes(row, *column);
}

// Columns are shown counted from 1, though `index` starts at 0: index 2 appears as "(3)" after the
// name.
void Table::fail(std::size_t row, const Column &column, const std::string &message) const {
  throw ImportError(file_, rows_[row].line,
                    column.name + " (" + std::to_string(column.index + 1) + ")", message);
}

// For faults of a whole row: the empty column name makes where() leave the column out.
void Table::fail(std::size_t row, const std::string &message) const {
  throw ImportError(file_, rows_[row].line, "", message);
}

}  // namespace tavrin::fab_import
