// Reading a fab's tables (see fab_tables.h).
#include "fab_tables.h"

#include <algorithm>
#include <cctype>

#include "table.h"

namespace tavrin::fab_import {

namespace fs = std::filesystem;

namespace {

// The file of `folder` with this name, compared without regard to case (an exact
// match first); with `prefix` the first name, in name order, that begins with it.
std::optional<fs::path> find_table(const fs::path &folder, std::string_view name,
                                   bool prefix = false) {
  // Where names differ by case, the exact spelling wins over the others; the folder is searched
  // only when there is no such file.
  if (fs::is_regular_file(folder / name)) return folder / name;
  std::vector<fs::path> matches;
  // With the error code, a folder that cannot be opened yields no entries instead of an exception,
  // and the result is nullopt.
  std::error_code error;
  for (const auto &entry : fs::directory_iterator(folder, error)) {
    if (!entry.is_regular_file()) continue;
    const std::string file = lower_case(entry.path().filename().string());
    const std::string wanted = lower_case(name);
    // Both names are lowered before they are compared, so "Tool.TXT" matches "tool.txt". With
    // prefix, "tool.txt.old" matches as well, since rfind from position 0 only tests the
    // beginning.
    if (file == wanted || (prefix && file.rfind(wanted, 0) == 0)) matches.push_back(entry.path());
  }
  if (matches.empty()) return std::nullopt;
  // A directory is listed in no particular order; sorting makes the choice among several matches
  // the same on each run.
  std::sort(matches.begin(), matches.end());
  return matches.front();
}

Table required_table(const fs::path &folder, std::string_view name, bool prefix = false) {
  const auto path = find_table(folder, name, prefix);
  if (!path)
    throw ImportError(std::string(name) + ": the table is missing from " + folder.string());
  Table table = Table::read(*path);
  if (table.rows() == 0) throw ImportError(table.file(), 2, "", "the table has no rows");
  return table;
}

// A missing table is no error here: its name is kept in fab.tables_missing and the caller returns
// without reading anything. A table that exists but has no rows is returned as it is, and the
// caller's loop then adds nothing.
std::optional<Table> optional_table(const fs::path &folder, std::string_view name, FabTables &fab) {
  const auto path = find_table(folder, name);
  if (!path) {
    fab.tables_missing.emplace_back(name);
    return std::nullopt;
  }
  return Table::read(*path);
}

// Anything else, an empty field included, counts as no.
bool is_yes(std::string_view text) {
  const std::string word = lower_case(text);
  return word == "yes" || word == "y" || word == "true" || word == "1";
}

// A family's position in fab.families is its identity from here on: route steps and attachments
// store that index, so the list must not be reordered or shortened after they have been read.
void read_families(const fs::path &folder, FabTables &fab) {
  const Table t = required_table(folder, "tool.txt", true);
  const auto name = t.column("STNFAM");
  const auto quantity = t.column("STNQTY");
  const auto group = t.find_column("STNGRP");
  const auto location = t.find_column("STNFAMLOC");
  const auto rule = t.find_column("RULE");
  const auto ranking = t.find_column("FWLRANK");
  const auto load = t.find_column("LTIME");
  const auto load_unit = t.find_column("LTUNITS");
  const auto unload = t.find_column("ULTIME");
  const auto unload_unit = t.find_column("ULTUNITS");
  for (std::size_t r = 0; r < t.rows(); ++r) {
    Family family;
    family.name = t.required_text(r, name);
    // Names are compared exactly, case included. family_index returns the first match, so a second
    // family of the same name could never be reached by a route step.
    for (const auto &known : fab.families)
      if (known.name == family.name)
        t.fail(r, name, "the family " + family.name + " is named twice");
    family.quantity = t.whole(r, quantity, 1);
    family.group = t.text(r, group);
    family.location = t.text(r, location);
    family.rule = t.text(r, rule);
    family.ranking = t.text(r, ranking);
    // A load or unload time that is not given counts as 0 minutes.
    family.load_minutes = t.optional_minutes(r, load, load_unit).value_or(0.0);
    family.unload_minutes = t.optional_minutes(r, unload, unload_unit).value_or(0.0);
    fab.families.push_back(std::move(family));
  }
}

// Returns nullopt rather than failing, so that the caller can report the unknown name with its own
// row and column.
std::optional<std::size_t> family_index(const FabTables &fab, std::string_view name) {
  for (std::size_t f = 0; f < fab.families.size(); ++f)
    if (fab.families[f].name == name) return f;
  return std::nullopt;
}

// An empty field means per lot. Dereferencing the column in the failure at the end relies on
// text() giving an empty text for an absent column, which returns before that point. The failure
// has to throw, as there is no value to return after it.
TimePer time_per(const Table &t, std::size_t r, const std::optional<Column> &column) {
  const std::string word = lower_case(t.text(r, column));
  if (word.empty() || word == "per_lot" || word == "lot") return TimePer::kLot;
  if (word == "per_piece" || word == "per_wafer" || word == "piece" || word == "wafer")
    return TimePer::kPiece;
  if (word == "per_batch" || word == "batch") return TimePer::kBatch;
  t.fail(r, *column,
         "'" + std::string(t.text(r, column)) + "' is not per_lot, per_piece or per_batch");
}

// A step number named in a row must be a step of the same route.
std::optional<int> step_reference(const Table &t, std::size_t r,
                                  const std::optional<Column> &column, const Route &route) {
  // Returns the step's number as written in the table, not its index in route.steps; a user of the
  // result has to go through index_of_step. An absent column or an empty field means no reference.
  // The route's step index must be complete before this is called, because a row may name a step
  // further down the table.
  if (!column || t.text(r, *column).empty()) return std::nullopt;
  const int step = t.whole(r, *column, 0);
  if (!route.index_of_step.count(step))
    t.fail(r, *column, "step " + std::to_string(step) + " is not a step of " + route.name);
  return step;
}

// Reads the table in two passes: the first collects the route's step numbers, the second fills in
// each step. With a single pass, a row that refers to a later step, such as a queue time limit
// ending further on, would be refused as unknown.
Route read_route(const fs::path &folder, const std::string &file, const std::string &name,
                 const FabTables &fab) {
  const Table t = required_table(folder, file);
  Route route;
  route.file = t.file();
  // A route without a name takes its file's name. The search in read_parts_and_routes uses the
  // same rule to recognise a route it already has, so the two have to change together.
  route.name = name.empty() ? file : name;
  const auto route_name = t.find_column("ROUTE");
  const auto step = t.column("STEP");
  const auto family = t.column("STNFAM");
  const auto time = t.column("PTIME");
  const auto time_unit = t.find_column("PTUNITS");
  const auto per = t.find_column("PTPER");
  const auto distribution = t.find_column("PDIST");
  const auto batch_min = t.find_column("BATCHMN");
  const auto batch_max = t.find_column("BATCHMX");
  const auto setup = t.find_column("SETUP");
  const auto setup_time = t.find_column("STIME");
  const auto setup_unit = t.find_column("STUNITS");
  const auto same_tool = t.find_column("SVESTN");
  const auto for_step = t.find_column("FORSTEP");
  const auto batch_interval = t.find_column("BatchInterval");
  const auto batch_interval_unit = t.find_column("BatchIntUnits");
  const auto piece_interval = t.find_column("PartInterval");
  const auto piece_interval_unit = t.find_column("PartIntUnits");
  const auto rework_step = t.find_column("RWKSTEP");
  const auto rework = t.find_column("REWORK");
  const auto rework_type = t.find_column("RWKTYPE");
  const auto percent = t.find_column("StepPercent");
  const auto limit_step = t.find_column("STEP_CQT");
  const auto limit = t.find_column("CQT");
  const auto limit_unit = t.find_column("CQTUNITS");

  // rows[i] is the table row of route.steps[i]. The two differ as soon as rows of other routes are
  // skipped: if the route starts at table row 5, then rows[0] is 5.
  std::vector<std::size_t> rows;
  for (std::size_t r = 0; r < t.rows(); ++r) {
    // One file may hold several routes. Rows are filtered only when the table has a ROUTE column
    // and the part names a route; otherwise the whole file is one route.
    if (route_name && !name.empty() && t.text(r, route_name) != name) continue;
    RouteStep s;
    s.number = t.whole(r, step, 0);
    if (route.index_of_step.count(s.number))
      t.fail(r, step, "step " + std::to_string(s.number) + " is named twice");
    // Taken before the push_back, size() is the index the new step is about to get. Steps numbered
    // 10, 20 and 30 are thus stored under 0, 1 and 2.
    route.index_of_step[s.number] = route.steps.size();
    route.steps.push_back(s);
    rows.push_back(r);
  }
  // The table has rows, as required_table checked, but none of them belongs to the named route.
  if (route.steps.empty())
    throw ImportError(t.file(), 2, "", "no step of route " + route.name + " in the table");

  // By now index_of_step knows all steps of the route, so references can point backwards or
  // forwards.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::size_t r = rows[i];
    RouteStep &s = route.steps[i];
    s.line = t.line(r);
    const std::string family_name = t.required_text(r, family);
    const auto found = family_index(fab, family_name);
    if (!found) t.fail(r, family, "the family " + family_name + " is not in the tool table");
    // The failure above throws when the family is unknown, so found holds a value here.
    s.family = *found;
    s.distribution = lower_case(t.text(r, distribution));
    s.time = t.minutes(r, time, time_unit);
    if (s.time < 0) t.fail(r, time, "a process time cannot be negative");
    s.per = time_per(t, r, per);
    s.batch_min = t.optional_number(r, batch_min);
    s.batch_max = t.optional_number(r, batch_max);
    s.setup = t.text(r, setup);
    s.setup_minutes = t.optional_minutes(r, setup_time, setup_unit);
    // The step named in FORSTEP counts only when SVESTN says yes; otherwise it is neither stored
    // nor checked.
    if (is_yes(t.text(r, same_tool))) s.same_tool_as_step = step_reference(t, r, for_step, route);
    s.batch_interval = t.optional_minutes(r, batch_interval, batch_interval_unit);
    s.piece_interval = t.optional_minutes(r, piece_interval, piece_interval_unit);
    s.rework_from_step = step_reference(t, r, rework_step, route);
    // The rework percentage and type are read only for a step that names a rework step. A
    // percentage left empty is 0 and passes the range check, so the failure that dereferences the
    // column is reached only with a value read from it.
    if (s.rework_from_step) {
      s.rework_percent = t.optional_number(r, rework).value_or(0.0);
      if (s.rework_percent < 0 || s.rework_percent > 100)
        t.fail(r, *rework, "a rework percentage must lie from 0 to 100");
      s.rework_type = lower_case(t.text(r, rework_type));
    }
    // An empty sampling percentage means 100, unlike the rework percentage, which falls back to 0.
    s.percent = t.optional_number(r, percent).value_or(100.0);
    if (s.percent < 0 || s.percent > 100)
      t.fail(r, *percent, "a sampling percentage must lie from 0 to 100");
    s.queue_limit_step = step_reference(t, r, limit_step, route);
    // A limit is stored only together with the step it refers to. A table that names such a step
    // but has no CQT column is refused, since the limit's length would be unknown.
    if (s.queue_limit_step) {
      if (!limit) t.fail(r, *limit_step, "a queue time limit needs the column CQT");
      s.queue_limit_minutes = t.minutes(r, *limit, limit_unit);
    }
  }
  return route;
}

// Routes are read on demand while going through the parts, so a route file that no part names is
// never opened. Parts that name the same file and route share one Route: ten parts on one route
// add a single entry to fab.routes. The families must have been read before, because read_route
// looks them up.
void read_parts_and_routes(const fs::path &folder, FabTables &fab) {
  const Table t = required_table(folder, "part.txt");
  const auto part = t.column("PART");
  const auto route_file = t.column("ROUTEFILE");
  const auto route_name = t.find_column("ROUTE");
  for (std::size_t r = 0; r < t.rows(); ++r) {
    Part p;
    p.name = t.required_text(r, part);
    for (const auto &known : fab.parts)
      if (known.name == p.name) t.fail(r, part, "the part " + p.name + " is named twice");
    const std::string file = t.required_text(r, route_file);
    const std::string name(t.text(r, route_name));
    // Checked here so that the error points to the row of the part table; required_table would
    // only say that the file is missing.
    if (!find_table(folder, file))
      t.fail(r, route_file, "the route file " + file + " is not in " + folder.string());
    // File names are compared without case, as find_table does, while route names must match
    // exactly.
    const auto same = std::find_if(fab.routes.begin(), fab.routes.end(), [&](const Route &route) {
      return lower_case(route.file) == lower_case(file) &&
             route.name == (name.empty() ? file : name);
    });
    if (same != fab.routes.end()) {
      p.route = static_cast<std::size_t>(same - fab.routes.begin());
    } else {
      // The index is taken before the new route is appended, so it is the position the route will
      // have.
      p.route = fab.routes.size();
      fab.routes.push_back(read_route(folder, file, name, fab));
    }
    fab.parts.push_back(std::move(p));
  }
}

// Finds a part by its exact name and returns its index in fab.parts. Used for releases and for
// WIP, so both need the parts to be read first.
std::size_t part_of(const Table &t, std::size_t r, const Column &column, const FabTables &fab) {
  const auto name = t.text(r, column);
  for (std::size_t p = 0; p < fab.parts.size(); ++p)
    if (fab.parts[p].name == name) return p;
  t.fail(r, column, "the part " + std::string(name) + " is not in part.txt");
}

void read_releases(const fs::path &folder, FabTables &fab) {
  const Table t = required_table(folder, "order.txt");
  const auto name = t.find_column("LOT");
  const auto part = t.column("PART");
  const auto priority = t.find_column("PRIOR");
  const auto pieces = t.column("PIECES");
  const auto start = t.column("START");
  const auto distribution = t.find_column("RDIST");
  const auto interval = t.find_column("REPEAT");
  const auto interval_unit = t.find_column("RUNITS");
  const auto repeats = t.find_column("RPT#");
  const auto per_release = t.find_column("LOTSPERRPT");
  const auto due = t.find_column("DUE");
  const auto hot = t.find_column("HOTLOT");
  for (std::size_t r = 0; r < t.rows(); ++r) {
    ReleaseStream s;
    s.line = t.line(r);
    s.name = t.text(r, name);
    s.part = part_of(t, r, part, fab);
    s.priority = t.optional_number(r, priority).value_or(0.0);
    s.wafers = t.whole(r, pieces, 1);
    s.start = t.date_minutes(r, start);
    s.distribution = lower_case(t.text(r, distribution));
    // An absent column or an empty field means a single release, and likewise one lot per release
    // below. A value that is given must be at least 1.
    s.repeats = repeats && !t.text(r, repeats).empty() ? t.whole(r, *repeats, 1) : 1;
    s.lots_per_release =
        per_release && !t.text(r, per_release).empty() ? t.whole(r, *per_release, 1) : 1;
    // The interval matters only between releases, so a table of single orders needs no REPEAT
    // column. With repeats it must be above 0, or successive releases would not move forward in
    // time.
    if (s.repeats > 1) {
      if (!interval) t.fail(r, *repeats, "repeated releases need the column REPEAT");
      s.interval = t.minutes(r, *interval, interval_unit);
      if (s.interval <= 0) t.fail(r, *interval, "the time between releases must be above 0");
    }
    s.due = t.optional_date_minutes(r, due);
    s.hot = is_yes(t.text(r, hot));
    fab.releases.push_back(std::move(s));
  }
}

// WIP is optional: without the table the model simply starts with no lots in progress. Parts and
// routes must be there already, since each lot is checked against the route of its part.
void read_wip(const fs::path &folder, FabTables &fab) {
  const auto table = optional_table(folder, "WIP.txt", fab);
  if (!table) return;
  const Table &t = *table;
  const auto name = t.find_column("LOT");
  const auto part = t.column("PART");
  const auto priority = t.find_column("PRIOR");
  const auto pieces = t.column("PIECES");
  const auto start = t.find_column("START");
  const auto step = t.column("CURSTEP");
  const auto due = t.find_column("DUE");
  const auto hot = t.find_column("HOTLOT");
  for (std::size_t r = 0; r < t.rows(); ++r) {
    WipLot lot;
    lot.line = t.line(r);
    lot.name = t.text(r, name);
    lot.part = part_of(t, r, part, fab);
    lot.priority = t.optional_number(r, priority).value_or(0.0);
    lot.wafers = t.whole(r, pieces, 1);
    // A lot without a start date is given minute 0.
    lot.start = t.optional_date_minutes(r, start).value_or(0.0);
    // The lot names only its part; the route follows from the part, and the current step must
    // belong to that route.
    const Route &route = fab.routes[fab.parts[lot.part].route];
    const int number = t.whole(r, step, 0);
    const auto found = route.index_of_step.find(number);
    if (found == route.index_of_step.end())
      t.fail(r, step, "step " + std::to_string(number) + " is not a step of " + route.name);
    // Stored as an index into route.steps, whereas the references inside a RouteStep are step
    // numbers. In a route with steps 10, 20 and 30, a lot at step 30 gets 2.
    lot.step = found->second;
    lot.due = t.optional_date_minutes(r, due);
    lot.hot = is_yes(t.text(r, hot));
    fab.wip.push_back(std::move(lot));
  }
}

void read_breakdowns(const fs::path &folder, FabTables &fab) {
  const auto table = optional_table(folder, "downcal.txt", fab);
  if (!table) return;
  const Table &t = *table;
  const auto name = t.column("DOWNCALNAME");
  const auto type = t.find_column("DOWNCALTYPE");
  const auto failure_distribution = t.find_column("MTTFDIST");
  const auto failure = t.column("MTTF");
  const auto failure_unit = t.find_column("MTTFUNITS");
  const auto repair_distribution = t.find_column("MTTRDIST");
  const auto repair = t.column("MTTR");
  const auto repair_unit = t.find_column("MTTRUNITS");
  const auto repair_spread = t.find_column("MTTR2");
  for (std::size_t r = 0; r < t.rows(); ++r) {
    Breakdown b;
    b.name = t.required_text(r, name);
    const std::string kind = lower_case(t.text(r, type));
    // An empty type counts as time, and so does any type that contains "cal" or "time"; other
    // types are counted by pieces. map_downtime leaves those out with a note, so a new spelling
    // for time has to be recognised here to have any effect.
    b.by_time = kind.empty() || kind.find("cal") != std::string::npos ||
                kind.find("time") != std::string::npos;
    b.failure_distribution = lower_case(t.text(r, failure_distribution));
    // The unit column is passed only for a breakdown by time, because a count of pieces has no
    // unit of time.
    b.mean_to_failure = t.minutes(r, failure, b.by_time ? failure_unit : std::nullopt);
    b.repair_distribution = lower_case(t.text(r, repair_distribution));
    b.mean_repair = t.minutes(r, repair, repair_unit);
    // The spread has no unit column of its own and is read in the unit of the repair time. An
    // empty field leaves it unset, which differs from a spread of 0.
    if (repair_spread && !t.text(r, repair_spread).empty())
      b.repair_spread = t.minutes(r, *repair_spread, repair_unit);
    // Zero must be refused because map_downtime divides by this mean to get the failure rate. A
    // repair time of 0 is accepted; alone on its family, it falls below the half minute that
    // map_downtime requires and gives no breakdown.
    if (b.mean_to_failure <= 0) t.fail(r, failure, "the mean time to failure must be above 0");
    if (b.mean_repair < 0) t.fail(r, repair, "a repair time cannot be negative");
    fab.breakdowns.push_back(std::move(b));
  }
}

void read_maintenances(const fs::path &folder, FabTables &fab) {
  const auto table = optional_table(folder, "pmcal.txt", fab);
  if (!table) return;
  const Table &t = *table;
  const auto name = t.column("PMCALNAME");
  const auto interval = t.column("MTBPM");
  const auto interval_unit = t.column("MTBPMUNITS");
  const auto distribution = t.find_column("MTTRDIST");
  const auto duration = t.column("MTTR");
  const auto duration_unit = t.find_column("MTTRUNITS");
  for (std::size_t r = 0; r < t.rows(); ++r) {
    Maintenance m;
    m.name = t.required_text(r, name);
    // The unit alone decides how the maintenance is counted: wafers, lots or time. Batches count
    // as lots.
    const std::string unit = lower_case(t.text(r, interval_unit));
    if (unit == "pieces" || unit == "piece" || unit == "wafers" || unit == "wafer") {
      m.kind = MaintenanceKind::kWafers;
      m.interval = t.number(r, interval);
    } else if (unit == "lots" || unit == "lot" || unit == "batches" || unit == "batch") {
      m.kind = MaintenanceKind::kLots;
      m.interval = t.number(r, interval);
    } else if (minutes_per_unit(unit)) {
      // This branch leaves m.kind at its initial value, which therefore has to be the kind by
      // time.
      m.interval = t.minutes(r, interval, interval_unit);
    } else {
      t.fail(r, interval_unit,
             "'" + std::string(t.text(r, interval_unit)) +
                 "' is neither a unit of time nor pieces or lots");
    }
    // The interval is a divisor when map_downtime merges maintenances. A duration of 0 is allowed
    // below, and map_downtime skips such an entry.
    if (m.interval <= 0) t.fail(r, interval, "the interval must be above 0");
    m.duration = t.minutes(r, duration, duration_unit);
    if (m.duration < 0) t.fail(r, duration, "a duration cannot be negative");
    m.duration_distribution = lower_case(t.text(r, distribution));
    fab.maintenances.push_back(std::move(m));
  }
}

// Resolves the names of calendars and resources to indices, so families, breakdowns and
// maintenances must all be read before this. If a calendar table is missing, its list is empty and
// an attachment to one of its calendars fails.
void read_attachments(const fs::path &folder, FabTables &fab) {
  const auto table = optional_table(folder, "attach.txt", fab);
  if (!table) return;
  const Table &t = *table;
  const auto calendar = t.column("CALNAME");
  const auto type = t.column("CALTYPE");
  const auto resource_type = t.find_column("RESTYPE");
  const auto resource = t.column("RESNAME");
  const auto first = t.find_column("FOA");
  for (std::size_t r = 0; r < t.rows(); ++r) {
    Attachment a;
    const std::string kind = lower_case(t.text(r, type));
    const std::string name = t.required_text(r, calendar);
    if (kind == "pm") {
      a.maintenance = true;
      const auto found = std::find_if(fab.maintenances.begin(), fab.maintenances.end(),
                                      [&](const Maintenance &m) { return m.name == name; });
      if (found == fab.maintenances.end()) t.fail(r, calendar, name + " is not in pmcal.txt");
      // The index points into fab.maintenances here and into fab.breakdowns in the other branch;
      // only a.maintenance tells which list is meant.
      a.calendar = static_cast<std::size_t>(found - fab.maintenances.begin());
    } else if (kind == "down") {
      const auto found = std::find_if(fab.breakdowns.begin(), fab.breakdowns.end(),
                                      [&](const Breakdown &b) { return b.name == name; });
      if (found == fab.breakdowns.end()) t.fail(r, calendar, name + " is not in downcal.txt");
      a.calendar = static_cast<std::size_t>(found - fab.breakdowns.begin());
    } else {
      t.fail(r, type, "'" + std::string(t.text(r, type)) + "' is neither down nor pm");
    }
    // A tool group covers its families; a family or a single tool names one family.
    const std::string target = t.required_text(r, resource);
    // Any other resource type, or none, is matched against the family's name.
    const bool group = lower_case(t.text(r, resource_type)) == "stngrp";
    // The loop does not stop at the first match: a group of three families puts three indices into
    // this one attachment.
    for (std::size_t f = 0; f < fab.families.size(); ++f) {
      const Family &family = fab.families[f];
      if (group ? family.group == target : family.name == target) a.families.push_back(f);
    }
    // Only the presence of a first occurrence is kept, not its value; map_downtime turns it into a
    // note.
    a.first_occurrence = !t.text(r, first).empty();
    // A resource that matches no family is counted and skipped, whereas an unknown calendar stops
    // the import.
    if (a.families.empty()) {
      ++fab.attachments_without_family;
      continue;
    }
    fab.attachments.push_back(std::move(a));
  }
}

// The two tables are independent: either may be missing without keeping the other from being read.
void read_setups(const fs::path &folder, FabTables &fab) {
  if (const auto table = optional_table(folder, "setup.txt", fab)) {
    const Table &t = *table;
    const auto from = t.find_column("CURSETUP");
    const auto to = t.column("NEWSETUP");
    const auto time = t.column("STIME");
    const auto unit = t.find_column("STUNITS");
    for (std::size_t r = 0; r < t.rows(); ++r) {
      // The initialiser follows the order of the members: setup left, setup entered, minutes. Only
      // the new setup is required; the old one may be empty.
      SetupTime s{std::string(t.text(r, from)), t.required_text(r, to), t.minutes(r, time, unit)};
      if (s.minutes < 0) t.fail(r, time, "a setup time cannot be negative");
      fab.setup_times.push_back(std::move(s));
    }
  }
  if (const auto table = optional_table(folder, "setupgrp.txt", fab)) {
    const Table &t = *table;
    const auto setup = t.column("SETUP");
    const auto run = t.find_column("MINRUN");
    // Rows without a minimum run are passed over, and the setup name is required only where one is
    // given. Testing run first keeps the dereference from an absent column.
    for (std::size_t r = 0; r < t.rows(); ++r)
      if (run && !t.text(r, run).empty())
        fab.minimum_runs.emplace_back(t.required_text(r, setup), t.whole(r, *run, 0));
  }
}

void read_transport(const fs::path &folder, FabTables &fab) {
  const auto table = optional_table(folder, "fromto.txt", fab);
  if (!table) return;
  const Table &t = *table;
  const auto from = t.column("FROMLOC");
  const auto to = t.column("TOLOC");
  const auto distribution = t.find_column("DDIST");
  const auto time = t.column("DTIME");
  const auto unit = t.find_column("DUNITS");
  for (std::size_t r = 0; r < t.rows(); ++r) {
    // The initialiser follows the order of the members: from, to, minutes, distribution. The
    // locations are not compared with those of the families here, so an unknown name passes.
    TransportTime tt{t.required_text(r, from), t.required_text(r, to), t.minutes(r, time, unit),
                     lower_case(t.text(r, distribution))};
    if (tt.minutes < 0) t.fail(r, time, "a transport time cannot be negative");
    fab.transport.push_back(std::move(tt));
  }
}

}  // namespace

// The order of the calls matters, because the tables refer to each other by index: routes need the
// families, releases and WIP need the parts, and attachments need families, breakdowns and
// maintenances. Setups and transport times use none of the others and could be read at any point.
FabTables read_fab_tables(const fs::path &folder) {
  // Tested first so that a mistyped folder is reported as such and not as a missing tool table.
  if (!fs::is_directory(folder)) throw ImportError(folder.string() + ": no such folder");
  FabTables fab;
  read_families(folder, fab);
  read_parts_and_routes(folder, fab);
  read_releases(folder, fab);
  read_wip(folder, fab);
  read_breakdowns(folder, fab);
  read_maintenances(folder, fab);
  read_attachments(folder, fab);
  read_setups(folder, fab);
  read_transport(folder, fab);
  return fab;
}

}  // namespace tavrin::fab_import
