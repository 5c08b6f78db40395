// Tool families to tool sets (see toolset_mapping.h).
#include "toolset_mapping.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <numeric>
#include <set>

#include "downtime_mapping.h"
#include "recipe_clustering.h"
#include "table.h"

namespace tavrin::fab_import {

namespace {

constexpr int kRecipeGroups = 3;  // the engine's setup groups: recipes 0-2, 3-5, 6-8
// Lots a minute a tool set is given at most: the engine takes in one a minute,
// and queues before the buffer grow without end near that.
constexpr double kArrivalsPerToolset = 0.75;

struct StepRef {
  std::size_t route = 0, step = 0;
};

int whole(double minutes) {
  return static_cast<int>(std::lround(std::max(minutes, 0.0)));
}

// What the tables say about one step, in the terms of its tool set: the
// tool's time for a lot (or batch) and the minutes until it can take the next.
struct StepTime {
  double total = 0.0;                // the lot's (or batch's) process minutes
  std::optional<double> occupation;  // cascading tools: minutes until the next lot
  double table_minutes = 0.0;        // total for a lot of the common size
};

StepTime step_time(const RouteStep &s, bool scaled, int wafers_per_lot) {
  // A scaled tool set's times are for 25 wafers; the engine scales them per lot.
  const double pieces = s.per == TimePer::kPiece ? (scaled ? kScalingWafers : wafers_per_lot) : 1;
  StepTime t;
  t.total = s.time * pieces;
  t.table_minutes = s.time * (s.per == TimePer::kPiece ? wafers_per_lot : 1);
  if (s.piece_interval)
    t.occupation = *s.piece_interval * (scaled ? kScalingWafers : wafers_per_lot);
  else if (s.batch_interval)
    t.occupation = *s.batch_interval;
  return t;
}

struct FamilySteps {
  std::vector<StepRef> refs;
  bool batch = false;
  bool setups = false;
  bool downtime = false;
};

// The mean setup minutes a step with setup `name` needs: its own time, or the
// setup table's times into that setup.
std::optional<double> setup_minutes(const FabTables &fab, const RouteStep &s) {
  if (s.setup_minutes) return *s.setup_minutes;
  double sum = 0.0;
  int count = 0;
  for (const SetupTime &t : fab.setup_times)
    if (t.to == s.setup) {
      sum += t.minutes;
      ++count;
    }
  if (count == 0) return std::nullopt;
  return sum / count;
}

bool names_setups(const std::string &text) {
  const std::string r = lower_case(text);
  return r.find("lssu") != std::string::npos || r.find("setup") != std::string::npos;
}

// A rule or ranking that prefers lots needing no setup.
bool setup_aware(const Family &family) {
  return names_setups(family.rule) || names_setups(family.ranking);
}

// Dispatch rule code: the engine orders each priority class first in, first
// out; hot lots go first through their priority class.
int rule_code(const std::string &rule, Notes &notes) {
  const std::string r = lower_case(rule);
  if (r.empty() || r.find("fifo") != std::string::npos || r.find("hotlot") != std::string::npos ||
      names_setups(rule))
    return 0;
  notes.approximated("families whose dispatch rule the engine lacks (first in, first out used)");
  return 0;
}

struct SetupPlan {
  int kind = 0;
  int time1 = 0, time2 = 0;
  std::map<std::string, int> group_of;  // by setup name; "" for steps without a setup
  double per_lot = 0.0;
};

SetupPlan plan_setups(const FabTables &fab, const Family &family, const FamilySteps &fs,
                      Notes &notes) {
  SetupPlan plan;
  std::vector<std::string> names;  // in order of first use
  std::map<std::string, int> uses;
  double minutes = 0.0;
  int timed = 0, without_setup = 0;
  for (const StepRef &ref : fs.refs) {
    const RouteStep &s = fab.routes[ref.route].steps[ref.step];
    if (s.setup.empty()) {
      ++without_setup;
      continue;
    }
    if (uses[s.setup]++ == 0) names.push_back(s.setup);
    if (const auto m = setup_minutes(fab, s)) {
      minutes += *m;
      ++timed;
    } else {
      notes.left_out("setups without a time in the tables (0 minutes)");
    }
  }
  if (names.empty()) return plan;
  const double mean = timed > 0 ? minutes / timed : 0.0;
  const bool aware = setup_aware(family);
  const bool by_step =
      std::all_of(names.begin(), names.end(), [&](const std::string &n) { return uses[n] == 1; });
  for (const auto &[name, lots] : fab.minimum_runs)
    if (lots > 1 && uses.count(name)) notes.left_out("minimum run lengths of setups");
  // Lots in random order need a setup with the probability that two differ; a
  // setup-aware tool set avoids it while it has machines enough to keep every
  // setup on one of them.
  std::map<std::string, double> share;
  for (const StepRef &ref : fs.refs)
    share[fab.routes[ref.route].steps[ref.step].setup] += 1.0 / fs.refs.size();
  if (by_step) {
    // Every step has a setup of its own: a setup whenever the step (or product) changes.
    plan.kind = aware ? 21 : 11;
    plan.time1 = plan.time2 = std::max(whole(mean), 1);
    if (without_setup > 0)
      notes.approximated("steps without a setup on a tool set with setups by step", without_setup);
  } else {
    // Shared setups: each becomes a recipe group, a change of group costs the setup.
    plan.kind = aware ? 22 : 12;
    plan.time2 = std::max(whole(mean), 1);
    plan.time1 = 1;
    notes.approximated("setups by recipe group: a lot of the same group still takes 1 minute");
    const bool own_group_for_none = without_setup > 0 && names.size() < kRecipeGroups;
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i >= kRecipeGroups)
        notes.approximated("setups sharing a recipe group with another setup (more than 3)");
      plan.group_of[names[i]] = static_cast<int>(i % kRecipeGroups);
    }
    if (without_setup > 0) {
      plan.group_of[""] = own_group_for_none ? static_cast<int>(names.size()) : 0;
      if (!own_group_for_none)
        notes.approximated("steps without a setup placed in a setup group", without_setup);
    }
    std::map<int, double> group_share;
    for (const auto &[name, q] : share) group_share[plan.group_of[name]] += q;
    share.clear();
    for (const auto &[group, q] : group_share) share[std::to_string(group)] = q;
  }
  double same = 0.0;
  for (const auto &[state, q] : share) same += q * q;
  double changing = 1.0 - same;
  if (aware) changing *= std::max(0.0, 1.0 - static_cast<double>(family.quantity) / share.size());
  plan.per_lot = plan.time1 + changing * (plan.time2 - plan.time1);
  if (plan.kind == 11 || plan.kind == 21) plan.per_lot = changing * plan.time1;
  return plan;
}

// Deals the steps of a family out to `parts` tool sets so that the expected
// work per machine stays even: the heaviest steps first, each to the least
// loaded part.
std::vector<int> share_out(const std::vector<double> &work, const std::vector<int> &machines) {
  std::vector<std::size_t> order(work.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return work[a] > work[b]; });
  std::vector<double> load(machines.size(), 0.0);
  std::vector<int> part_of(work.size(), 0);
  for (std::size_t i : order) {
    std::size_t best = 0;
    for (std::size_t p = 1; p < load.size(); ++p)
      if ((load[p] + work[i]) / machines[p] < (load[best] + work[i]) / machines[best]) best = p;
    load[best] += work[i];
    part_of[i] = static_cast<int>(best);
  }
  return part_of;
}

struct Builder {
  const FabTables &fab;
  const std::vector<double> &rates;
  int wafers_per_lot;
  Notes &notes;
  ToolsetPlan plan;
  std::vector<FamilySteps> families;
  std::vector<bool> delay;
  std::vector<int> parts;

  // The engine cannot sample per lot: of a family's sampled steps the most
  // sampled are taken by every lot and the others left out, as many as keep the
  // family's expected machine time (the tables' time times the share sampled).
  void choose_sampled_steps() {
    std::vector<std::vector<StepRef>> sampled(fab.families.size());
    std::vector<double> target(fab.families.size(), 0.0);
    const auto minutes = [&](const StepRef &ref) {
      const RouteStep &s = fab.routes[ref.route].steps[ref.step];
      const Family &family = fab.families[s.family];
      return step_time(s, false, wafers_per_lot).table_minutes + family.load_minutes +
             family.unload_minutes;
    };
    for (std::size_t r = 0; r < fab.routes.size(); ++r)
      for (std::size_t i = 0; i < fab.routes[r].steps.size(); ++i) {
        const RouteStep &s = fab.routes[r].steps[i];
        if (s.percent >= 100.0) continue;
        sampled[s.family].push_back({r, i});
        target[s.family] += rates[r] * s.percent / 100.0 * minutes({r, i});
      }
    for (std::size_t f = 0; f < sampled.size(); ++f) {
      auto &refs = sampled[f];
      std::stable_sort(refs.begin(), refs.end(), [&](const StepRef &a, const StepRef &b) {
        return fab.routes[a.route].steps[a.step].percent >
               fab.routes[b.route].steps[b.step].percent;
      });
      double kept = 0.0;
      for (const StepRef &ref : refs) {
        const double work = rates[ref.route] * minutes(ref);
        if (kept + work / 2 <= target[f]) {
          kept += work;
          notes.approximated("sampled steps taken by every lot");
        } else {
          plan.steps[ref.route][ref.step].kept = false;
          notes.left_out("sampled steps left out (the family keeps its expected machine time)");
        }
      }
    }
  }

  void collect() {
    choose_sampled_steps();
    families.resize(fab.families.size());
    for (std::size_t r = 0; r < fab.routes.size(); ++r)
      for (std::size_t i = 0; i < fab.routes[r].steps.size(); ++i) {
        const RouteStep &s = fab.routes[r].steps[i];
        if (!plan.steps[r][i].kept) continue;
        FamilySteps &f = families[s.family];
        f.refs.push_back({r, i});
        if (s.per == TimePer::kBatch && s.batch_max) f.batch = true;
        if (!s.setup.empty()) f.setups = true;
        if (s.same_tool_as_step) notes.left_out("steps bound to the tool of an earlier step");
        if (!s.distribution.empty() && s.distribution != "constant")
          notes.approximated("process times with a spread taken at their mean");
      }
    for (const Attachment &a : fab.attachments)
      for (std::size_t f : a.families) families[f].downtime = true;
  }

  // Tool sets each family needs; delays are clustered into as many as the limit allows.
  void count_parts() {
    delay.assign(fab.families.size(), false);
    parts.assign(fab.families.size(), 0);
    int needed = 0;
    for (std::size_t f = 0; f < fab.families.size(); ++f) {
      const Family &family = fab.families[f];
      const FamilySteps &fs = families[f];
      if (fs.refs.empty()) {
        notes.left_out(
            "families with no step in the model (no route uses them, or their steps "
            "were all sampled out)");
        continue;
      }
      double arrivals = 0.0;
      for (const StepRef &ref : fs.refs) arrivals += rates[ref.route];
      if (family.quantity > kMaxMachines) {
        delay[f] = !fs.batch && !fs.setups && !fs.downtime && family.load_minutes == 0 &&
                   family.unload_minutes == 0;
        parts[f] = delay[f] ? 1 : (family.quantity + kMaxMachines - 1) / kMaxMachines;
      } else {
        parts[f] = 1;
      }
      // A tool set takes in one lot a minute at the most, and one that chooses
      // lots for their setups gives out one every other minute; a family visited
      // more often is shared out over enough tool sets to keep a margin.
      const double most =
          fs.setups && setup_aware(family) ? kArrivalsPerToolset / 2 : kArrivalsPerToolset;
      const int for_arrivals = static_cast<int>(std::ceil(arrivals / most));
      if (!delay[f] && for_arrivals > parts[f]) {
        parts[f] = std::min(for_arrivals, family.quantity);
        notes.approximated(
            "families visited by more lots than a tool set takes in (45 an hour, "
            "22 choosing for setups) split into tool sets that share their steps "
            "out");
      }
      needed += parts[f];
    }
    if (needed > kMaxToolsets)
      throw ImportError("the fab needs " + std::to_string(needed) + " tool sets; the engine has " +
                        std::to_string(kMaxToolsets));
    // Left over tool sets go to the delays, one per delay time as far as they reach.
    int spare = kMaxToolsets - needed;
    for (std::size_t f = 0; f < fab.families.size(); ++f) {
      if (!delay[f]) continue;
      std::set<int> times;
      for (const StepRef &ref : families[f].refs)
        times.insert(
            whole(step_time(fab.routes[ref.route].steps[ref.step], false, wafers_per_lot).total));
      const int wanted = std::min<int>(static_cast<int>(times.size()), kRecipeSlots);
      const int extra = std::min(wanted - 1, spare);
      parts[f] += extra;
      spare -= extra;
    }
  }

  void place_delay(std::size_t f) {
    const Family &family = fab.families[f];
    const auto &refs = families[f].refs;
    std::vector<int> times;
    for (const StepRef &ref : refs)
      times.push_back(std::max(
          whole(step_time(fab.routes[ref.route].steps[ref.step], false, wafers_per_lot).total), 1));
    const Clustering c = cluster_times(times, parts[f]);
    notes.approximated("families of more than 50 tools without downtimes turned into delays");
    const std::size_t first = plan.toolsets.size();
    for (std::size_t p = 0; p < c.centres.size(); ++p) {
      ModelToolset t;
      t.family = f;
      t.kind = ToolsetKind::kDelay;
      t.part = c.centres.size() > 1 ? static_cast<int>(p) + 1 : 0;
      t.parts = static_cast<int>(c.centres.size());
      t.machines = kMaxMachines;
      t.rule = rule_code(family.rule, notes);
      // The lot holds a machine for a minute and comes back after the delay.
      t.recipes[0] = 1;
      t.recipes_used = 1;
      t.base_time = c.centres[p] - 1;
      plan.toolsets.push_back(t);
      plan.toolsets_of_family[f].push_back(plan.toolsets.size() - 1);
    }
    for (std::size_t i = 0; i < refs.size(); ++i) {
      const RouteStep &s = fab.routes[refs[i].route].steps[refs[i].step];
      StepPlacement &place = plan.steps[refs[i].route][refs[i].step];
      place.toolset = first + static_cast<std::size_t>(c.centre_of[i]);
      ModelToolset &t = plan.toolsets[place.toolset];
      place.recipe = 0;
      place.table_minutes = step_time(s, false, wafers_per_lot).table_minutes;
      place.model_minutes = t.base_time + 1;
      place.occupation = 1.0;
      t.time_error += std::abs(place.model_minutes - place.table_minutes);
      t.table_minutes += place.table_minutes;
      t.model_minutes += place.model_minutes;
      ++t.steps;
    }
  }

  void place_family(std::size_t f) {
    const Family &family = fab.families[f];
    const FamilySteps &fs = families[f];
    const auto &refs = fs.refs;

    int piece_steps = 0, interval_steps = 0;
    for (const StepRef &ref : refs) {
      const RouteStep &s = fab.routes[ref.route].steps[ref.step];
      if (s.per == TimePer::kPiece) ++piece_steps;
      if (s.piece_interval || s.batch_interval) ++interval_steps;
    }
    const bool scaled = !fs.batch && 2 * piece_steps > static_cast<int>(refs.size());
    const bool cascading =
        !fs.batch && 2 * interval_steps >= static_cast<int>(refs.size()) && interval_steps > 0;
    if (scaled && piece_steps < static_cast<int>(refs.size()))
      notes.approximated("steps timed per lot on a tool set whose times scale with the wafers",
                         static_cast<int>(refs.size()) - piece_steps);
    if (!scaled && !fs.batch && piece_steps > 0)
      notes.approximated("steps timed per wafer on a tool set timed per lot (lots of " +
                             std::to_string(wafers_per_lot) + " wafers)",
                         piece_steps);

    std::vector<StepTime> times;
    for (const StepRef &ref : refs)
      times.push_back(step_time(fab.routes[ref.route].steps[ref.step], scaled, wafers_per_lot));

    // Cascading tools: the machine is free after the occupation, the lot comes
    // back after the whole time; the engine has one base time for the rest.
    double rest = 0.0;
    if (cascading) {
      int count = 0;
      for (const StepTime &t : times)
        if (t.occupation) {
          rest += std::max(t.total - *t.occupation, 0.0);
          ++count;
        }
      rest /= count;
      if (interval_steps < static_cast<int>(refs.size()))
        notes.approximated("steps without a cascading interval on a cascading tool set",
                           static_cast<int>(refs.size()) - interval_steps);
      notes.approximated("cascading tool sets: one base time for every step's remaining time");
    } else if (interval_steps > 0) {
      notes.approximated("cascading intervals left out on tool sets mostly not cascading",
                         interval_steps);
    }
    // The engine's hand-over minutes stand for loading and unloading. What they
    // hold a machine beyond that is taken off the recipe times and added to the
    // base time, so that a machine is held, and the run sheet's raw process time
    // counts, as the tables say; loading and unloading beyond them is added.
    // Work is given out in even minutes only: half a minute more on average.
    const double held = kHandOverMinutes + 0.5;
    const double load_unload = family.load_minutes + family.unload_minutes;
    const double handed_over = fs.batch ? 0.0 : std::max(held - load_unload, 0.0);
    const double beyond = std::max(load_unload - held, 0.0);
    if (load_unload > 0)
      notes.approximated(
          "families whose load and unload times the engine's hand-over minutes "
          "stand for");
    const int base = whole(rest + handed_over);
    std::vector<double> occupation;
    for (const StepTime &t : times)
      occupation.push_back((cascading && t.occupation ? *t.occupation : t.total - rest) + beyond -
                           handed_over);

    const SetupPlan setups = plan_setups(fab, family, fs, notes);
    const FamilyDowntime downtime = map_downtime(fab, f, wafers_per_lot, notes);

    // Batch limits in lots of the common size; each step keeps its own recipe.
    int min_lots = 1, max_lots = 1;
    if (fs.batch) {
      double least = 0.0, most = 0.0;
      bool first = true;
      for (const StepRef &ref : refs) {
        const RouteStep &s = fab.routes[ref.route].steps[ref.step];
        if (!s.batch_max) continue;
        const double low = s.batch_min.value_or(*s.batch_max);
        least = first ? low : std::min(least, low);
        most = first ? *s.batch_max : std::max(most, *s.batch_max);
        first = false;
      }
      int differing = 0;
      for (const StepRef &ref : refs) {
        const RouteStep &s = fab.routes[ref.route].steps[ref.step];
        if (s.per != TimePer::kBatch)
          notes.approximated(
              "steps timed per lot or wafer on a batching tool set (one lot a batch)");
        if (!s.batch_max || s.batch_min.value_or(*s.batch_max) != least || *s.batch_max != most)
          ++differing;
      }
      max_lots = std::max(static_cast<int>(std::floor(most / wafers_per_lot + 1e-9)), 1);
      min_lots =
          std::clamp(static_cast<int>(std::ceil(least / wafers_per_lot - 1e-9)), 1, max_lots);
      notes.approximated("batch limits in wafers turned into lots of " +
                         std::to_string(wafers_per_lot) + " wafers");
      notes.approximated("batch steps whose own limits differ from their tool set's", differing);
      if (max_lots == 1) notes.approximated("batching families that hold one lot: no batching");
    }

    // Machines, and the steps shared out over the tool sets of a large family.
    const int count = parts[f];
    std::vector<int> machines(static_cast<std::size_t>(count), family.quantity / count);
    for (int p = 0; p < family.quantity % count; ++p) ++machines[static_cast<std::size_t>(p)];
    std::vector<int> part_of(refs.size(), 0);
    if (count > 1) {
      if (family.quantity > kMaxMachines)
        notes.approximated(
            "families of more than 50 tools split into tool sets that share "
            "their steps out");
      std::vector<double> work;
      for (std::size_t i = 0; i < refs.size(); ++i)
        work.push_back(rates[refs[i].route] * (occupation[i] + setups.per_lot));
      part_of = share_out(work, machines);
      for (int p = 0; p < count; ++p)
        if (std::find(part_of.begin(), part_of.end(), p) == part_of.end())
          notes.approximated(
              "tool sets of a split family left without a step (fewer steps "
              "than tool sets)");
    }

    const std::size_t first = plan.toolsets.size();
    for (int p = 0; p < count; ++p) {
      ModelToolset t;
      t.family = f;
      t.kind = fs.batch && max_lots > 1 ? ToolsetKind::kBatch : ToolsetKind::kMachines;
      t.part = count > 1 ? p + 1 : 0;
      t.parts = count;
      t.machines = machines[static_cast<std::size_t>(p)];
      t.max_batches = max_lots;
      t.min_batches = min_lots;
      t.lots_per_batch = t.kind == ToolsetKind::kBatch ? 0.5 * (min_lots + max_lots) : 1.0;
      t.rule = rule_code(family.rule, notes);
      t.cascading = cascading;
      t.mtbf = downtime.mtbf;
      t.mttr = downtime.mttr;
      t.maint1_interval = downtime.maint1_interval;
      t.maint1_duration = downtime.maint1_duration;
      t.maint2_interval = downtime.maint2_interval;
      t.maint2_duration = downtime.maint2_duration;
      t.availability = downtime.availability;
      t.count_maintenance_per_lot =
          downtime.count_minutes_per_lot + downtime.count_minutes_per_wafer * wafers_per_lot;
      t.min_wafers = scaled ? 1 : 0;
      t.setup_kind = setups.kind;
      t.setup_time1 = setups.time1;
      t.setup_time2 = setups.time2;
      t.setup_per_lot = setups.per_lot;
      t.base_time = t.kind == ToolsetKind::kBatch ? 0 : base;
      plan.toolsets.push_back(t);
      plan.toolsets_of_family[f].push_back(plan.toolsets.size() - 1);
    }

    // Recipes: the occupations of each tool set's steps clustered, per setup group
    // in that group's three slots.
    for (int p = 0; p < count; ++p) {
      ModelToolset &t = plan.toolsets[first + static_cast<std::size_t>(p)];
      const bool grouped = t.setup_kind == 12 || t.setup_kind == 22;
      const int groups = grouped ? kRecipeGroups : 1;
      for (int g = 0; g < groups; ++g) {
        std::vector<std::size_t> members;
        std::vector<int> values;
        for (std::size_t i = 0; i < refs.size(); ++i) {
          if (part_of[i] != p) continue;
          const RouteStep &s = fab.routes[refs[i].route].steps[refs[i].step];
          if (grouped && setups.group_of.at(s.setup) != g) continue;
          members.push_back(i);
          values.push_back(std::max(whole(occupation[i]), 1));
        }
        if (members.empty()) continue;
        const int slots = grouped ? kRecipeSlots / kRecipeGroups : kRecipeSlots;
        const Clustering c = cluster_times(values, slots);
        const int offset = grouped ? g * slots : 0;
        for (std::size_t k = 0; k < c.centres.size(); ++k)
          t.recipes[static_cast<std::size_t>(offset) + k] = c.centres[k];
        t.recipes_used = std::max(t.recipes_used, offset + static_cast<int>(c.centres.size()));
        for (std::size_t m = 0; m < members.size(); ++m) {
          const std::size_t i = members[m];
          StepPlacement &place = plan.steps[refs[i].route][refs[i].step];
          place.toolset = first + static_cast<std::size_t>(p);
          place.recipe = offset + c.centre_of[m];
          place.model_minutes = t.base_time + t.recipes[static_cast<std::size_t>(place.recipe)];
          place.table_minutes = times[i].table_minutes;
          if (occupation[i] < 0.5)
            notes.approximated(
                "steps whose time is shorter than the engine's shortest machine "
                "visit (their run sheet time is longer)");
          place.occupation = occupation[i];
          t.time_error +=
              std::abs(t.recipes[static_cast<std::size_t>(place.recipe)] - occupation[i]);
          t.table_minutes += place.table_minutes;
          t.model_minutes += place.model_minutes;
          ++t.steps;
        }
        if (static_cast<int>(std::set<int>(values.begin(), values.end()).size()) > slots)
          notes.approximated("tool sets whose step times were clustered into their recipe slots");
      }
    }
  }

  // The time to the next step's tool set from each tool set; a tool set that
  // sends its lots to tool sets at differing distances reads the matrix.
  void plan_transport() {
    const std::size_t n = plan.toolsets.size();
    std::vector<std::set<std::size_t>> destinations(n);
    for (const auto &route : plan.steps) {
      const StepPlacement *previous = nullptr;
      for (const StepPlacement &step : route) {
        if (!step.kept) continue;
        if (previous) destinations[previous->toolset].insert(step.toolset);
        previous = &step;
      }
    }
    plan.transport.assign(n, std::vector<int>(n, 0));
    bool rounded = false, missing = false;
    for (std::size_t a = 0; a < n; ++a) {
      const Family &from = fab.families[plan.toolsets[a].family];
      for (std::size_t b = 0; b < n; ++b) {
        const Family &to = fab.families[plan.toolsets[b].family];
        const double minutes = transport_minutes(fab, from.location, to.location);
        if (minutes < 0) missing = true;
        plan.transport[a][b] = whole(minutes);
        if (minutes >= 0 && minutes != std::floor(minutes)) rounded = true;
      }
      std::set<int> times;
      for (std::size_t b : destinations[a]) times.insert(plan.transport[a][b]);
      if (times.size() > 1) {
        plan.toolsets[a].transport = -1;
        plan.transport_matrix = true;
      } else {
        plan.toolsets[a].transport = times.empty() ? 0 : *times.begin();
      }
    }
    if (rounded) notes.approximated("transport times rounded to whole minutes");
    if (missing) notes.approximated("location pairs without a transport time (0 minutes)");
    for (const TransportTime &t : fab.transport)
      if (!t.distribution.empty() && t.distribution != "constant")
        notes.approximated("transport times with a spread taken at their mean");
  }
};

}  // namespace

double transport_minutes(const FabTables &fab, const std::string &from, const std::string &to) {
  for (const TransportTime &t : fab.transport)
    if (t.from == from && t.to == to) return t.minutes;
  return fab.transport.empty() ? 0.0 : -1.0;
}

ToolsetPlan map_toolsets(const FabTables &fab, const std::vector<double> &lots_per_minute,
                         int wafers_per_lot, Notes &notes) {
  Builder b{fab, lots_per_minute, wafers_per_lot, notes, {}, {}, {}, {}};
  b.plan.toolsets_of_family.resize(fab.families.size());
  b.plan.steps.resize(fab.routes.size());
  for (std::size_t r = 0; r < fab.routes.size(); ++r)
    b.plan.steps[r].resize(fab.routes[r].steps.size());
  b.collect();
  b.count_parts();
  for (std::size_t f = 0; f < fab.families.size(); ++f) {
    if (b.parts[f] == 0) continue;
    if (b.delay[f]) {
      b.place_delay(f);
    } else {
      b.place_family(f);
    }
  }
  b.plan_transport();
  return std::move(b.plan);
}

}  // namespace tavrin::fab_import
