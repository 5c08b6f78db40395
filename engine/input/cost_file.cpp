#include "input/cost_file.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "frame/engine_state.h"
#include "frame/reporting.h"
#include "input/model_lines.h"

namespace tavrin {

namespace {

constexpr std::size_t kFirstRowLine = 10;

// N from line 2: the integer part of a positive decimal, else 0.
std::int32_t row_count_from(double value) {
  if (!(value > 0.0)) return 0;
  if (value >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  return static_cast<std::int32_t>(value);
}

bool read_cost_row(const std::string &line, CostRow &row) {
  int ignored = 0;
  return std::sscanf(line.c_str(), "%d%d%4f%d%d%d%d", &ignored, &row.column1, &row.column2,
                     &row.column3, &row.column4, &row.column5, &row.column6) == 7;
}

// A row without its seven numbers. A host in remote mode is not ended over a
// bad data file: the initialisation fails instead.
void reject_cost_row(std::int32_t row) {
  log_info_line("error");
  if (!engine().host.remote_mode) end_host_process();
  send_status("Error in cost file " + engine().config.cost_file + ": row " + std::to_string(row) +
              " (line " + std::to_string(kFirstRowLine - 1 + row) +
              ") does not hold seven numbers!");
  engine().life.init_error = true;
}

}  // namespace

void read_cost_file() {
  CostTable &cost_table = engine().cost_table;
  std::vector<std::string> lines;
  if (!read_model_lines(engine().config.cost_file, lines)) return;
  cost_table.row_count = row_count_from(decimal_on_line(lines, 2));
  if (const std::int32_t value = integer_on_line(lines, 4); value > 0) cost_table.line4 = value;
  if (const std::int32_t value = integer_on_line(lines, 6); value > 0) cost_table.line6 = value;
  if (const std::int32_t value = integer_on_line(lines, 8); value > 0) cost_table.line8 = value;
  log_info_line("Cost data loaded: " + std::to_string(cost_table.row_count) + " " +
                std::to_string(static_cast<long long>(lines.size()) - 8) + " " +
                std::to_string(cost_table.line4) + " " + std::to_string(cost_table.line6) + " " +
                std::to_string(cost_table.line8));

  // Rows the file announces but does not hold count as bad rows; sizing the
  // table by what is there keeps a wild row count from exhausting memory.
  const std::size_t present = lines.size() >= kFirstRowLine ? lines.size() - kFirstRowLine + 1 : 0;
  cost_table.rows.clear();
  cost_table.rows.reserve(std::min<std::size_t>(cost_table.row_count, present));
  for (std::int32_t row = 1; row <= cost_table.row_count; ++row) {
    const std::size_t index = kFirstRowLine - 2 + row;  // 0-based line of this row
    CostRow values;
    if (index >= lines.size() || !read_cost_row(lines[index], values)) {
      reject_cost_row(row);
      return;
    }
    cost_table.rows.push_back(values);
  }
}

}  // namespace tavrin
