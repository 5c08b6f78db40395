// The cost table read from the cost file that belongs to the tool set file
// ("mach_dat.mset" -> "mach_dat.cost"). Its values are checked and logged; the
// cost events counted during the run do not depend on them.
#pragma once

#include <cstdint>
#include <vector>

namespace tavrin {

// One row of the cost file (its first number is not kept).
struct CostRow {
  std::int32_t column1 = 0;
  float column2 = 0.0f;
  std::int32_t column3 = 0;
  std::int32_t column4 = 0;
  std::int32_t column5 = 0;
  std::int32_t column6 = 0;
};

struct CostTable {
  std::int32_t row_count = 0;    // line 2
  std::int32_t line4 = 2628000;  // line 4, when positive
  std::int32_t line6 = 1000;     // line 6, when positive
  std::int32_t line8 = 0;        // line 8, when positive
  std::vector<CostRow> rows;     // lines 10 ... 9 + row_count
};

// Reads the configured cost file into the cost table (only called when cost
// counting is on). A row without its seven numbers fails the initialisation
// (remote mode) or ends the host process.
void read_cost_file();

}  // namespace tavrin
