// import.txt, the report a person reads before trusting an imported model:
// every tool set with its family, machines, recipes and time error, every route
// with its raw process time in the tables and in the model, the release
// streams, the expected load of every tool set at the release rate, and every
// approximation and omission with its count.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fab_tables.h"
#include "lot_list.h"
#include "model.h"
#include "run_sheet_mapping.h"
#include "toolset_mapping.h"

namespace tavrin::fab_import {

struct ExpectedLoad {
  double lots_per_hour = 0.0;  // lots (or batch members) arriving
  double busy_machines = 0.0;  // machine minutes asked for per minute
  double load = 0.0;           // busy machines over the machines available
};

// Machine minutes per minute each tool set must give at the release rate of the
// lot list (rework visits included), over its machines and their availability.
std::vector<ExpectedLoad> expected_loads(const FabTables &fab, const LotPlan &lots,
                                         const ToolsetPlan &toolsets, const RunSheetPlan &sheets);

// The tables' raw process time of a route: every step at full time, and with
// sampled steps at their share.
double table_raw_minutes(const FabTables &fab, std::size_t route, int wafers_per_lot,
                         bool sampled_at_share);

struct ReportInput {
  const FabTables &fab;
  const LotPlan &lots;
  const ToolsetPlan &toolsets;
  const RunSheetPlan &sheets;
  const std::vector<ExpectedLoad> &loads;
  const Notes &notes;
  int horizon;
  std::uint64_t seed;
};

std::string import_report_text(const ReportInput &in);

}  // namespace tavrin::fab_import
