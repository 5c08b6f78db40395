// Tool families to the engine's tool sets. A family becomes one tool set with
// its tools as machines; a family of more tools than a tool set holds becomes
// several tool sets that share its steps out, or, when it never goes down, loads
// nothing and sets nothing up (a waiting step with "tools" for every lot), one
// delay tool set per delay time. Every step gets its tool set and recipe, the
// recipes being the step times clustered into the nine slots.
#pragma once

#include <cstddef>
#include <vector>

#include "fab_tables.h"
#include "model.h"

namespace tavrin::fab_import {

struct ToolsetPlan {
  std::vector<ModelToolset> toolsets;
  std::vector<std::vector<StepPlacement>> steps;  // [route][step]
  std::vector<std::vector<std::size_t>> toolsets_of_family;
  bool transport_matrix = false;            // some tool set takes its times from mach_dat.fto
  std::vector<std::vector<int>> transport;  // [from][to] minutes, when it does
};

// `lots_per_minute` per route weighs the steps when a family's steps are shared
// out; `wafers_per_lot` is the lot size batch limits and per-piece times are
// turned into lots with. Throws ImportError when the fab needs more tool sets
// than the engine has.
ToolsetPlan map_toolsets(const FabTables &fab, const std::vector<double> &lots_per_minute,
                         int wafers_per_lot, Notes &notes);

// The transport minutes between two locations (0 where the tables give none).
double transport_minutes(const FabTables &fab, const std::string &from, const std::string &to);

}  // namespace tavrin::fab_import
