// The initial WIP as a lot status file (see wip_status.h).
#include "wip_status.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace tavrin::fab_import {

std::string tenths_text(long tenths) {
  std::string text = std::to_string(tenths / 10);
  if (tenths % 10 != 0) text += "." + std::to_string(tenths % 10);
  return text;
}

std::string wip_status_text(const FabTables &fab, const LotPlan &lots, const ToolsetPlan &toolsets,
                            const RunSheetPlan &sheets, Notes &notes) {
  const PriorityClasses classes(fab);
  std::ostringstream out;
  out << "Lot status after simulating for \n0\nminutes:\n\n"
      << "Lot\tStart\tPrio\tProcess\tProduct\tWafers\tAttrib\tStep\tToolset\tFlow F.\tRework\n";
  long number = 0;
  for (const WipLot &lot : fab.wip) {
    const ModelRunSheet &rows = sheets.sheets[fab.parts[lot.part].route];
    const std::size_t route = fab.parts[lot.part].route;
    const RouteSheet &sheet = sheets.routes[route];
    const long start = std::lround(lot.start - lots.reference);
    // The engine enters a lot started at minute 0 as started at minute 1.
    const long engine_start = start == 0 ? 1 : start;
    long tenths = 0;
    if (lot.due && sheet.engine_minutes > 0)
      tenths = std::lround((*lot.due - lots.reference - static_cast<double>(engine_start)) /
                           static_cast<double>(sheet.engine_minutes) * 10.0);
    // A lot at a step left out of the run sheet waits for the next step instead.
    std::size_t step = lot.step;
    while (step < sheet.row_of_step.size() && sheet.row_of_step[step] < 0) ++step;
    if (step == sheet.row_of_step.size()) {
      notes.left_out("initial lots at sampled steps left out at the end of their route");
      continue;
    }
    if (step != lot.step)
      notes.approximated("initial lots at sampled steps left out, entered at the next step");
    // A lot entered inside a window has not passed its begin marker.
    const int row = sheet.row_of_step[step];
    for (int k = row - 1; k >= 0; --k) {
      const int code = rows.rows[static_cast<std::size_t>(k)].toolset;
      if (code == kWindowEnd) break;
      if (code == kWindowBegin) {
        notes.approximated("initial lots inside a queue time window (entered without it)");
        break;
      }
    }
    if (tenths < 1) {
      notes.approximated("initial lots whose due date gives no flow factor (0.1 used)");
      tenths = 1;
    }
    out << ++number << '\t' << start << '\t' << classes.of(lot.priority, lot.hot) << '\t'
        << sheet.process << '\t' << lot.part + 1 << '\t' << lot.wafers << "\t1\t" << row << '\t'
        << toolsets.steps[route][step].toolset << '\t' << tenths_text(tenths) << "\t0\n";
  }
  return out.str();
}

}  // namespace tavrin::fab_import
