// import.txt (see import_report.h).
#include "import_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <sstream>

namespace tavrin::fab_import {

namespace {

// Text past 511 characters is cut off here. The pattern is not checked against the values, so each
// type must match its specifier and a std::string has to be passed as c_str().
std::string printed(const char *pattern, auto... values) {
  char text[512];
  std::snprintf(text, sizeof text, pattern, values...);
  return text;
}

// A part above 0 marks a family spread over several tool sets: part 2 of 3 of a family "ETCH"
// prints as "ETCH 2/3". With part 0 the family name stands alone.
std::string toolset_name(const FabTables &fab, const ModelToolset &t) {
  std::string name = fab.families[t.family].name;
  if (t.part > 0) name += " " + std::to_string(t.part) + "/" + std::to_string(t.parts);
  return name;
}

// The cascading flag counts only for tool sets that are neither batch nor delay.
const char *kind_word(const ModelToolset &t) {
  switch (t.kind) {
    case ToolsetKind::kBatch:
      return "batch";
    case ToolsetKind::kDelay:
      return "delay";
    default:
      return t.cascading ? "cascade" : "lot";
  }
}

std::string setup_text(const ModelToolset &t) {
  if (t.setup_kind == 0) return "-";
  return printed("%d:%d/%d", t.setup_kind, t.setup_time1, t.setup_time2);
}

// A recipe's place in the text is its index, the one a step's placement refers to, so an empty
// slot must keep its place: minutes 30, 0, 45 give "30 - 45".
std::string recipes_text(const ModelToolset &t) {
  std::string text;
  // A slot no step uses (a setup group with fewer recipes) shows as "-".
  for (int r = 0; r < t.recipes_used; ++r) {
    const int minutes = t.recipes[static_cast<std::size_t>(r)];
    text += (r ? " " : "") + (minutes > 0 ? std::to_string(minutes) : std::string("-"));
  }
  return text;
}

// Minutes a machine is taken by one visit (a lot, or a batch shared by its
// lots). A machine hands a lot over and back and reports itself free again
// through the engine's one-minute mailboxes, and is given work only in even
// minutes: a visit of w minutes of work holds it for w + 4 minutes, rounded up
// to an even number.
double visit_minutes(const ModelToolset &t, int recipe, int wafers_per_lot) {
  double process = t.recipes[static_cast<std::size_t>(recipe)];
  // With a wafer minimum the recipe time scales with the lot size over 25, and a smaller lot is
  // charged as the minimum. A recipe of 30 minutes, lots of 10 wafers and a minimum of 13 give 30
  // * 13 * 0.04 = 15.6, and adding 0.99 before truncating makes it 16.
  if (t.min_wafers > 0)
    process = std::trunc(process * std::max(wafers_per_lot, t.min_wafers) * 0.04 + 0.99);
  // On a tool set with a base time the post delay is not charged to the machine.
  const double unload = t.base_time > 0 ? 0.0 : t.post_delay;
  // A recipe shorter than a minute, or an empty slot, still counts as one minute.
  const double work = t.pre_delay + std::max(process, 1.0) + unload + t.setup_per_lot;
  // Halving, rounding up and doubling gives the next even number: 31 minutes of work plus 4 is 35
  // and becomes 36, and 32 minutes also ends at 36.
  const double held = 2.0 * std::ceil((work + kHandOverMinutes) / 2.0);
  // The lots of a batch share the held time, while the maintenance share is already per lot and so
  // is added after the division: 36 minutes held by a batch of 4 with 0.5 of maintenance is 9.5
  // minutes a lot.
  return held / t.lots_per_batch + t.count_maintenance_per_lot;
}

// The number in the first column is the tool set's index in the plan. The load table prints the
// same number, so the rows of both can be matched although that table is sorted.
void write_toolsets(std::ostringstream &out, const ReportInput &in) {
  out << "Tool sets\n"
      << "  Kind: lot (one lot a machine), cascade (the machine is free after its recipe time,\n"
      << "  the lot comes back after the base time on top), batch (lots of one recipe together),\n"
      << "  delay (a waiting step: the lot comes back after the base time). Setup "
         "kind:time1/time2.\n"
      << "  Time error: mean |model - tables| minutes of machine time per step. Raw: the\n"
      << "  process minutes of the tool set's steps, tables/model (base time + recipe time).\n\n";
  // The column widths are repeated in the row pattern below; change both together.
  out << printed("%-4s %-22s %5s %-7s %-6s %-10s %5s %5s  %-40s %5s %s\n", "no", "family", "mach",
                 "kind", "batch", "setup", "base", "steps", "recipes (minutes)", "error", "raw");
  for (std::size_t t = 0; t < in.toolsets.toolsets.size(); ++t) {
    const ModelToolset &ts = in.toolsets.toolsets[t];
    const std::string batch =
        ts.kind == ToolsetKind::kBatch ? printed("%d-%d", ts.min_batches, ts.max_batches) : "-";
    // time_error is a sum over the tool set's steps, so 12 minutes over 8 steps prints as 1.50. A
    // tool set without steps prints 0 instead of dividing by zero.
    out << printed("%-4zu %-22s %5d %-7s %-6s %-10s %5d %5d  %-40s %5.2f %.0f/%ld\n", t,
                   toolset_name(in.fab, ts).c_str(), ts.machines, kind_word(ts), batch.c_str(),
                   setup_text(ts).c_str(), ts.base_time, ts.steps, recipes_text(ts).c_str(),
                   ts.steps > 0 ? ts.time_error / ts.steps : 0.0, ts.table_minutes,
                   ts.model_minutes);
  }
  // This list is streamed directly, not through printed(), so a long one is not cut.
  std::string unplaced;
  for (std::size_t f = 0; f < in.fab.families.size(); ++f)
    if (in.toolsets.toolsets_of_family[f].empty()) unplaced += " " + in.fab.families[f].name;
  if (!unplaced.empty())
    out << "\nFamilies without a tool set (no step in the model):" << unplaced << '\n';
  out << '\n';
}

void write_routes(std::ostringstream &out, const ReportInput &in) {
  out << "Routes\n"
      << "  Raw process time in minutes: the tables' (every step at full time, then sampled steps\n"
      << "  at their share) and the model's (base time + recipe time of every step). The engine\n"
      << "  itself sums a run sheet only up to its first marker; that sum, the 'engine' column,\n"
      << "  is what due dates and the flow factors of the lot list are measured against.\n\n";
  out << printed("%-7s %-20s %-14s %6s %5s %7s %10s %10s %10s %7s %9s\n", "process", "route",
                 "file", "steps", "rows", "windows", "tables", "sampled", "model", "error",
                 "engine");
  for (std::size_t r = 0; r < in.fab.routes.size(); ++r) {
    const Route &route = in.fab.routes[r];
    const RouteSheet &sheet = in.sheets.routes[r];
    const double full = table_raw_minutes(in.fab, r, in.lots.wafers_per_lot, false);
    const double sampled = table_raw_minutes(in.fab, r, in.lots.wafers_per_lot, true);
    // The error is taken against the sampled minutes, not the full ones: 2050 in the model against
    // 2000 in the tables is 2.50%. A route with no sampled time shows 0.
    const double error = sampled > 0 ? 100.0 * (sheet.model_minutes - sampled) / sampled : 0.0;
    // Run sheet r is read as that of route r, so the sheets of the routes must come first and in
    // route order.
    out << printed("%-7d %-20s %-14s %6zu %5zu %7d %10.0f %10.0f %10ld %6.2f%% %9ld\n",
                   sheet.process, route.name.c_str(), route.file.c_str(), route.steps.size(),
                   in.sheets.sheets[r].rows.size(), sheet.windows, full, sampled,
                   sheet.model_minutes, error, sheet.engine_minutes);
  }
  // What remains after one sheet per route is counted as rework sheets. The subtraction is
  // unsigned and relies on there being at least as many sheets as routes.
  std::size_t subs = in.sheets.sheets.size() - in.fab.routes.size();
  out << "\nParts: ";
  // Products and processes are numbered from 1 and the indexes from 0: the first part, on the
  // route at index 2, prints as product 1 (process 3).
  for (std::size_t p = 0; p < in.fab.parts.size(); ++p)
    out << (p ? ", " : "") << in.fab.parts[p].name << " = product " << p + 1 << " (process "
        << in.fab.parts[p].route + 1 << ")";
  out << "\nRework loops: " << in.sheets.loops.size() << ", in " << subs
      << " sub run sheets (process * 1000 + tool set).\n\n";
}

void write_releases(std::ostringstream &out, const ReportInput &in) {
  // The classes are built from the whole fab before the loop, then looked up by each stream's
  // priority and hot flag.
  const PriorityClasses classes(in.fab);
  out << "Release streams (minute 0 is the first release; lots listed in lots.strt)\n\n";
  out << printed("%-16s %-12s %8s %5s %6s %10s %8s %6s\n", "stream", "part", "priority", "class",
                 "wafers", "interval", "lots", "flowf");
  for (std::size_t i = 0; i < in.fab.releases.size(); ++i) {
    const ReleaseStream &s = in.fab.releases[i];
    const long raw = in.sheets.routes[in.fab.parts[s.part].route].engine_minutes;
    // The time allowed runs from the stream's first release to its first due date: start 1440 and
    // due 11520 allow 10080 minutes. The column shows "-" without a due date, or when flow_factor
    // gives no value.
    const auto factor = s.due ? flow_factor(*s.due - s.start, raw) : std::nullopt;
    // A stream without a name is shown by its line in the table file.
    out << printed("%-16s %-12s %8g %5d %6d %10.2f %8ld %6s\n",
                   (s.name.empty() ? "line " + std::to_string(s.line) : s.name).c_str(),
                   in.fab.parts[s.part].name.c_str(), s.priority, classes.of(s.priority, s.hot),
                   s.wafers, s.interval, in.lots.lots_of_stream[i],
                   factor ? flow_factor_text(*factor).c_str() : "-");
  }
  out << printed("\n%zu lots over %d minutes; lots of %d wafers taken as the common size.\n",
                 in.lots.lots.size(), in.horizon, in.lots.wafers_per_lot);
  if (in.lots.moved > 0)
    out << printed(
        "%ld lots start up to %d minutes after their release: the engine starts one "
        "listed lot a minute.\n",
        in.lots.moved, in.lots.most_moved);
  out << printed("Initial WIP: %zu lots in wip.lstat.\n\n", in.fab.wip.size());
}

void write_loads(std::ostringstream &out, const ReportInput &in) {
  const auto &toolsets = in.toolsets.toolsets;
  // Indexes are sorted rather than the loads themselves, so each row can still reach its tool set
  // and its number. The stable sort keeps tool sets of equal load in plan order.
  std::vector<std::size_t> order(toolsets.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return in.loads[a].load > in.loads[b].load;
  });
  out << "Expected load at the release rate, the bottleneck first\n"
      << "  Busy machines: machine minutes asked for per minute (processing, load and unload,\n"
      << "  setups, maintenance counted by work; batches at the middle of their limits).\n"
      << "  Load: busy machines over the machines left by breakdowns and maintenance by time.\n"
      << "  A tool set takes at most one arriving lot a minute (60 an hour).\n\n";
  out << printed("%-4s %-22s %5s %8s %8s %7s\n", "no", "family", "mach", "lots/h", "busy", "load");
  int over = 0;
  for (std::size_t t : order) {
    const ExpectedLoad &l = in.loads[t];
    // Exactly 100% does not count as over.
    if (l.load > 1.0) ++over;
    out << printed("%-4zu %-22s %5d %8.2f %8.2f %6.1f%%\n", t,
                   toolset_name(in.fab, toolsets[t]).c_str(), toolsets[t].machines, l.lots_per_hour,
                   l.busy_machines, 100.0 * l.load);
  }
  if (over > 0)
    out << printed(
        "\nWARNING: %d tool sets above 100 %% load: the lots released exceed their "
        "capacity and will queue without end.\n",
        over);
  out << '\n';
}

void write_notes(std::ostringstream &out, const ReportInput &in) {
  // The notes are walked once per kind, which groups them under two headings and keeps their order
  // within each. A heading without notes gets a "-".
  for (const auto kind : {Notes::Kind::kApproximated, Notes::Kind::kLeftOut}) {
    out << (kind == Notes::Kind::kApproximated ? "Approximated (count: what)\n"
                                               : "Left out (count: what)\n");
    bool any = false;
    for (const Notes::Note &note : in.notes.all()) {
      if (note.kind != kind) continue;
      out << printed("%8ld: %s\n", note.count, note.text.c_str());
      any = true;
    }
    if (!any) out << "       -\n";
    out << '\n';
  }
  if (!in.fab.tables_missing.empty()) {
    out << "Tables not found (their part of the fab is empty):";
    for (const auto &name : in.fab.tables_missing) out << ' ' << name;
    out << "\n\n";
  }
}

}  // namespace

// Time per piece is multiplied by the lot size; time per lot or per batch counts once. A step of 2
// minutes a piece at 50 percent, with 25 wafers, adds 50 minutes in full or 25 at its share. Load,
// unload, setup and rework are not included.
double table_raw_minutes(const FabTables &fab, std::size_t route, int wafers_per_lot,
                         bool sampled_at_share) {
  double total = 0.0;
  for (const RouteStep &s : fab.routes[route].steps)
    total += s.time * (s.per == TimePer::kPiece ? wafers_per_lot : 1) *
             (sampled_at_share ? s.percent / 100.0 : 1.0);
  return total;
}

// Adds up the visits of each route's kept steps, then those of the rework loops, per tool set. The
// result has one entry per tool set in plan order, as write_loads expects.
std::vector<ExpectedLoad> expected_loads(const FabTables &fab, const LotPlan &lots,
                                         const ToolsetPlan &toolsets, const RunSheetPlan &sheets) {
  std::vector<ExpectedLoad> loads(toolsets.toolsets.size());
  const auto visit = [&](std::size_t route, std::size_t step, double share) {
    const StepPlacement &place = toolsets.steps[route][step];
    const ModelToolset &t = toolsets.toolsets[place.toolset];
    // Each visit adds its lot rate times its minutes: 0.05 lots a minute at 9.5 minutes each adds
    // 3 lots an hour and 0.475 busy machines.
    const double lots_per_minute = lots.lots_per_minute[route] * share;
    loads[place.toolset].lots_per_hour += 60.0 * lots_per_minute;
    loads[place.toolset].busy_machines +=
        lots_per_minute * visit_minutes(t, place.recipe, lots.wafers_per_lot);
  };
  for (std::size_t r = 0; r < fab.routes.size(); ++r)
    for (std::size_t i = 0; i < fab.routes[r].steps.size(); ++i)
      if (toolsets.steps[r][i].kept) visit(r, i, 1.0);
  // Loop steps were already counted once in the main pass; this adds the repeats at the loop's
  // percentage. Both ends of the loop are included.
  for (const ReworkLoop &loop : sheets.loops)
    for (std::size_t i = loop.from; i <= loop.to; ++i)
      if (toolsets.steps[loop.route][i].kept) visit(loop.route, i, loop.percent / 100.0);
  for (std::size_t t = 0; t < loads.size(); ++t) {
    const ModelToolset &ts = toolsets.toolsets[t];
    // Availability shrinks the machine count: 3.6 busy machines on 5 at 0.8 is a load of 0.9. Both
    // factors must be above zero.
    loads[t].load = loads[t].busy_machines / (ts.machines * ts.availability);
  }
  return loads;
}

// Returns the text and writes no file. The loads in the input must match its tool sets one for
// one, and the lot plan needs a lot count for every release stream, since the sections index them
// side by side.
std::string import_report_text(const ReportInput &in) {
  std::ostringstream out;
  out << "Fab imported from tables: " << in.toolsets.toolsets.size() << " tool sets from "
      << in.fab.families.size() << " tool families, " << in.fab.routes.size() << " routes, "
      << in.fab.releases.size() << " release streams, " << in.fab.wip.size()
      << " lots of initial WIP.\n"
      << "Seed " << in.seed << "; lots listed for " << in.horizon << " minutes ("
      << printed("%.1f", in.horizon / 1440.0) << " days).\n\n"
      << "Run it (a year, from the initial WIP):\n"
      << "  tavrin --in-dir <this folder> -in_strt lots.strt -t 525600 --load-lots "
         "<this folder>/wip.lstat\n"
      << "The initial WIP, wip.lstat, is a lot status file at minute 0; --load-lots, or the\n"
      << "desktop program's Load lots window (Select), starts its lots.\n\n"
      << "Files: mach_dat.mset (tool sets), N.proc (process N: a route; N*1000+T: a rework loop),\n"
      << (in.toolsets.transport_matrix ? "mach_dat.fto (transport minutes), " : "")
      << "lots.strt (lot list), wip.lstat (initial WIP), import.txt (this report).\n\n";
  write_toolsets(out, in);
  write_routes(out, in);
  write_releases(out, in);
  write_loads(out, in);
  write_notes(out, in);
  return out.str();
}

}  // namespace tavrin::fab_import
