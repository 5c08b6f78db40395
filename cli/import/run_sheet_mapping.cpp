// Routes to run sheets (see run_sheet_mapping.h).
//
// The engine handles one marker each time it routes a lot, and a lot that
// comes back from a sub run sheet is routed at the step after the one that sent
// it away. So a marker must be followed by a tool set step, and a rework step
// must not be followed by a marker; windows that would break these rules are
// dropped (and counted).
#include "run_sheet_mapping.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "table.h"

namespace tavrin::fab_import {

namespace {

constexpr int kSubRunSheetFactor = 1000;

struct Window {
  std::size_t begin = 0, end = 0;  // the limit runs from the end of `begin` to the end of `end`
  double limit_minutes = 0.0;      // the tables' queue time
  bool open_ended = false;         // ends at the last step: no end marker
};

// The last step at or before `step` that is kept in the run sheet.
std::optional<std::size_t> kept_at_or_before(const std::vector<StepPlacement> &placed,
                                             std::size_t step) {
  for (std::size_t i = step + 1; i-- > 0;)
    if (placed[i].kept) return i;
  return std::nullopt;
}

std::vector<Window> merged_windows(const Route &route, const std::vector<StepPlacement> &placed,
                                   Notes &notes) {
  std::vector<Window> windows;
  for (std::size_t i = 0; i < route.steps.size(); ++i) {
    const RouteStep &s = route.steps[i];
    if (!s.queue_limit_step) continue;
    const std::size_t last = route.index_of_step.at(*s.queue_limit_step);
    if (last <= i) {
      notes.left_out("queue time limits that end at or before their own step");
      continue;
    }
    // Steps left out of the run sheet move the window's ends to the steps before.
    const auto begin = kept_at_or_before(placed, i);
    const auto end = kept_at_or_before(placed, last);
    if (!begin || *end <= *begin) {
      notes.left_out("queue time limits whose steps were left out");
      continue;
    }
    windows.push_back({*begin, *end, s.queue_limit_minutes, false});
  }
  std::stable_sort(windows.begin(), windows.end(),
                   [](const Window &a, const Window &b) { return a.begin < b.begin; });
  // The engine keeps one window open at a time: limits that overlap or follow
  // each other without a step between become one window.
  std::vector<Window> merged;
  for (const Window &w : windows) {
    if (!merged.empty() && w.begin <= merged.back().end) {
      merged.back().end = std::max(merged.back().end, w.end);
      merged.back().limit_minutes += w.limit_minutes;
      notes.approximated("queue time limits merged with an overlapping or adjoining one");
      continue;
    }
    merged.push_back(w);
  }
  return merged;
}

struct Rework {
  std::size_t from = 0, step = 0;
  int percent = 0;
};

std::vector<Rework> reworks_of(const Route &route, const std::vector<StepPlacement> &placed,
                               Notes &notes) {
  std::vector<Rework> result;
  const auto last_kept = kept_at_or_before(placed, route.steps.size() - 1);
  for (std::size_t i = 0; i < route.steps.size(); ++i) {
    const RouteStep &s = route.steps[i];
    if (!s.rework_from_step || s.rework_percent <= 0) continue;
    std::size_t from = route.index_of_step.at(*s.rework_from_step);
    while (from < i && !placed[from].kept) ++from;
    if (from > i) {
      notes.left_out("rework loops that lead forward");
      continue;
    }
    if (!placed[i].kept) {
      notes.left_out("rework at sampled steps left out");
      continue;
    }
    if (i == last_kept) {
      notes.left_out("rework at the last step of a route (the lot could not return)");
      continue;
    }
    if (!s.rework_type.empty() && s.rework_type != "lot")
      notes.approximated("rework of part of a lot taken as rework of the whole lot");
    const int percent = std::clamp(static_cast<int>(std::lround(s.rework_percent)), 1, 100);
    if (percent != s.rework_percent)
      notes.approximated("rework percentages rounded to whole percent (at least 1)");
    result.push_back({from, i, percent});
  }
  return result;
}

}  // namespace

RunSheetPlan map_run_sheets(const FabTables &fab, const ToolsetPlan &toolsets, Notes &notes) {
  RunSheetPlan plan;
  std::vector<ModelRunSheet> subs;
  for (std::size_t r = 0; r < fab.routes.size(); ++r) {
    const Route &route = fab.routes[r];
    const auto &placed = toolsets.steps[r];
    const std::size_t n = route.steps.size();
    RouteSheet sheet;
    sheet.process = static_cast<int>(r) + 1;

    const std::vector<Rework> reworks = reworks_of(route, placed, notes);
    std::vector<bool> rework_at(n, false);
    for (const Rework &w : reworks) rework_at[w.step] = true;
    std::vector<Window> windows;
    const std::size_t last_kept = kept_at_or_before(placed, n - 1).value_or(0);
    for (Window w : merged_windows(route, placed, notes)) {
      if (rework_at[w.begin] || rework_at[w.end]) {
        notes.left_out("queue time limits whose marker would follow a rework step");
        continue;
      }
      w.open_ended = w.end == last_kept;
      if (w.open_ended)
        notes.approximated(
            "queue time limits ending at the last step (no end marker, no "
            "overrun check)");
      windows.push_back(w);
    }
    // Two rows per window beyond the steps; the last windows go when there is no room.
    const auto rows_needed = [&] {
      std::size_t rows = static_cast<std::size_t>(std::count_if(
          placed.begin(), placed.end(), [](const StepPlacement &p) { return p.kept; }));
      for (const Window &w : windows) rows += w.open_ended ? 1 : 2;
      return rows;
    };
    while (!windows.empty() && rows_needed() > static_cast<std::size_t>(kMaxRunSheetSteps)) {
      windows.pop_back();
      notes.left_out("queue time limits that did not fit the 699 rows of a run sheet");
    }
    if (rows_needed() > static_cast<std::size_t>(kMaxRunSheetSteps))
      throw ImportError(route.file, 1, "",
                        "route " + route.name + " has " + std::to_string(n) +
                            " steps; a run sheet holds " + std::to_string(kMaxRunSheetSteps));

    std::map<std::size_t, const Window *> begins, ends;
    for (const Window &w : windows) {
      begins[w.begin] = &w;
      if (!w.open_ended) ends[w.end] = &w;
    }
    ModelRunSheet main;
    main.process = sheet.process;
    main.title = "Route " + route.name + " (" + route.file + "), imported";
    sheet.row_of_step.assign(n, -1);
    for (std::size_t i = 0; i < n; ++i) {
      if (!placed[i].kept) continue;
      sheet.row_of_step[i] = static_cast<int>(main.rows.size());
      main.rows.push_back(
          {route.steps[i].number, static_cast<int>(placed[i].toolset), placed[i].recipe, 0});
      sheet.model_minutes += placed[i].model_minutes;
      if (const auto b = begins.find(i); b != begins.end()) {
        const Window &w = *b->second;
        // The engine measures from leaving the first step to leaving the last:
        // the process times inside the window are allowed on top of the limit.
        double allowed = w.limit_minutes;
        for (std::size_t k = w.begin + 1; k <= w.end; ++k)
          if (placed[k].kept) allowed += placed[k].model_minutes;
        main.rows.push_back({0, kWindowBegin, static_cast<int>(std::lround(allowed)), 0});
        ++sheet.windows;
      } else if (ends.count(i)) {
        main.rows.push_back({0, kWindowEnd, 0, 0});
      }
    }
    // The engine's own raw process time stops at the first marker.
    const auto marker =
        std::find_if(main.rows.begin(), main.rows.end(),
                     [](const RunSheetRow &row) { return row.toolset >= kWindowBegin; });
    const int first_marker = static_cast<int>(marker - main.rows.begin());
    for (std::size_t i = 0; i < n; ++i)
      if (placed[i].kept && sheet.row_of_step[i] < first_marker)
        sheet.engine_minutes += placed[i].model_minutes;

    for (const Rework &w : reworks) {
      const int toolset = static_cast<int>(placed[w.step].toolset);
      main.rows[static_cast<std::size_t>(sheet.row_of_step[w.step])].rework = w.percent;
      plan.loops.push_back({r, w.from, w.step, w.percent});
      const int process = sheet.process * kSubRunSheetFactor + toolset;
      const bool taken = std::any_of(subs.begin(), subs.end(),
                                     [&](const ModelRunSheet &s) { return s.process == process; });
      if (taken) {
        notes.approximated(
            "rework loops sharing the sub run sheet of an earlier loop at the "
            "same tool set");
        continue;
      }
      // The repeated steps, the last of them able to send the lot round again.
      ModelRunSheet sub;
      sub.process = process;
      sub.title = "Rework of route " + route.name + " from step " +
                  std::to_string(route.steps[w.from].number) + " to step " +
                  std::to_string(route.steps[w.step].number);
      for (std::size_t k = w.from; k <= w.step; ++k)
        if (placed[k].kept)
          sub.rows.push_back(
              {route.steps[k].number, static_cast<int>(placed[k].toolset), placed[k].recipe, 0});
      sub.rows.back().rework = w.percent;
      subs.push_back(std::move(sub));
    }
    plan.sheets.push_back(std::move(main));
    plan.routes.push_back(std::move(sheet));
  }
  std::stable_sort(subs.begin(), subs.end(), [](const ModelRunSheet &a, const ModelRunSheet &b) {
    return a.process < b.process;
  });
  plan.sheets.insert(plan.sheets.end(), subs.begin(), subs.end());
  return plan;
}

}  // namespace tavrin::fab_import
