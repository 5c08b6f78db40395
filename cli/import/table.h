// Reading the tab-separated tables a fab is described in: a header line that
// names the columns, then one row per line. Columns are found by their header
// name; every value that does not fit is reported with its file, line and column.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::fab_import {

// A table that cannot be read as the fab it should describe. The text names the
// file, the line (from 1) and, where one is to blame, the column.
class ImportError : public std::runtime_error {
 public:
  ImportError(const std::string &file, int line, const std::string &column,
              const std::string &message);
  explicit ImportError(const std::string &message);
};

// A column of a table: its position (from 0) and its header name.
struct Column {
  std::size_t index = 0;
  std::string name;
};

class Table {
 public:
  // Reads the whole file; an empty file or one that cannot be opened is an error.
  static Table read(const std::filesystem::path &path);
  // The same from text, `file` naming it in the messages.
  static Table parse(std::string_view text, const std::string &file);

  const std::string &file() const { return file_; }
  std::size_t rows() const { return rows_.size(); }
  // The file line of a row (from 1).
  int line(std::size_t row) const { return rows_[row].line; }

  // Header names are matched without regard to case.
  std::optional<Column> find_column(std::string_view name) const;
  Column column(std::string_view name) const;  // missing: an error naming it

  // The text of a cell, blanks removed at both ends; empty where the row is short.
  std::string_view text(std::size_t row, const Column &column) const;
  std::string_view text(std::size_t row, const std::optional<Column> &column) const;
  // A required text.
  std::string required_text(std::size_t row, const Column &column) const;
  // A decimal number; empty or not a number is an error.
  double number(std::size_t row, const Column &column) const;
  // Empty (or no such column) gives nullopt; text that is not a number is an error.
  std::optional<double> optional_number(std::size_t row, const std::optional<Column> &column) const;
  // A whole number of at least `least`.
  int whole(std::size_t row, const Column &column, int least) const;
  // The value times the minutes of the unit named in `unit` (empty: minutes).
  double minutes(std::size_t row, const Column &value, const std::optional<Column> &unit) const;
  std::optional<double> optional_minutes(std::size_t row, const std::optional<Column> &value,
                                         const std::optional<Column> &unit) const;
  // A date and time (MM/DD/YY[YY] HH:MM[:SS] or YYYY-MM-DD HH:MM[:SS]) in minutes
  // since 1970-01-01 00:00.
  double date_minutes(std::size_t row, const Column &column) const;
  std::optional<double> optional_date_minutes(std::size_t row,
                                              const std::optional<Column> &column) const;

  [[noreturn]] void fail(std::size_t row, const Column &column, const std::string &message) const;
  [[noreturn]] void fail(std::size_t row, const std::string &message) const;

 private:
  struct Row {
    int line = 0;
    std::vector<std::string> cells;
  };
  std::string file_;
  std::vector<std::string> header_;
  std::vector<Row> rows_;
};

// Minutes in one unit of time ("sec", "min", "hr", "day", "week" and their usual
// spellings); nullopt for a word that is no unit of time.
std::optional<double> minutes_per_unit(std::string_view unit);

// A date and time as above, in minutes since 1970-01-01 00:00.
std::optional<double> parse_date_minutes(std::string_view text);

// A decimal number, blanks around it allowed.
std::optional<double> parse_number(std::string_view text);

// The text in lower case (ASCII), for names matched without regard to case.
std::string lower_case(std::string_view text);

}  // namespace tavrin::fab_import
