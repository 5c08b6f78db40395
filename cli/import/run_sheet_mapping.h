// Routes to run sheets: one run sheet per route with its steps on their tool
// sets, queue-time limits as time constraint windows, and rework loops as sub
// run sheets that repeat the steps the tables send a lot back through.
#pragma once

#include <cstddef>
#include <vector>

#include "fab_tables.h"
#include "model.h"
#include "toolset_mapping.h"

namespace tavrin::fab_import {

struct ReworkLoop {
  std::size_t route = 0;
  std::size_t from = 0, to = 0;  // steps repeated, both included
  int percent = 0;
};

struct RouteSheet {
  int process = 0;
  std::vector<int> row_of_step;  // run sheet row of each route step; -1: left out
  long model_minutes = 0;        // every tool set step: base time + recipe time
  long engine_minutes = 0;       // as the engine sums it: up to the first marker
  int windows = 0;
};

struct RunSheetPlan {
  std::vector<ModelRunSheet> sheets;  // the routes' run sheets, then the sub run sheets
  std::vector<RouteSheet> routes;
  std::vector<ReworkLoop> loops;
};

// Route r becomes process r + 1. Throws ImportError when a route does not fit
// the 699 rows of a run sheet.
RunSheetPlan map_run_sheets(const FabTables &fab, const ToolsetPlan &toolsets, Notes &notes);

}  // namespace tavrin::fab_import
