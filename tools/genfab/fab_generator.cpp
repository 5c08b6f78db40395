// The fab generator (see fab_generator.h). The expected utilisation of a tool set
// is its machine minutes per lot (process time and setup, shared out over the
// batch) times the lot start rate, over its machines and their availability
// (breakdowns and maintenance). The start rate is then chosen so that the most
// loaded tool set reaches the requested utilisation.
#include "fab_generator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tavrin::genfab {

namespace {

// Number of columns r0 to r8 in the tool set file. make_toolsets draws at most 4 recipes, so the
// rest of the slots are filled with zeros.
constexpr int kRecipeSlots = 9;
constexpr int kWafersPerLot = 25;
constexpr int kFirstStart = 4;  // the engine releases no regular lot before minute 4
// Minutes in seven days. The same value is written as the maintenance interval and divides the
// maintenance time in availability(), so the file and the estimate agree.
constexpr int kWeek = 10080;

// splitmix64: small, fast and the same everywhere, unlike the standard library's
// distributions, so a seed gives the same fab on every machine.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    // Unsigned arithmetic wraps, so any 64-bit seed is valid, zero included. The state moves by a
    // fixed step and only the returned copy is scrambled.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in low..high (both included).
  int between(int low, int high) {
    // Needs low <= high. between(0, 99) takes next() % 100, and each call uses up exactly one
    // draw.
    return low + static_cast<int>(next() % static_cast<std::uint64_t>(high - low + 1));
  }
  // Uniform in [0, 1).
  double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

 private:
  // The position in the stream. Functions take Random by reference so that they continue it; a
  // copy would repeat the same numbers.
  std::uint64_t state_;
};

// make_toolsets draws everything here except `machines`, which stays 1 until spread_machines
// raises it. The index of a tool set in its vector is its number in all the files.
struct Toolset {
  int machines = 1;
  bool batching = false;
  int max_batches = 1;
  int min_batches = 1;
  int rule = 0;
  int setup_kind = 0;
  int setup_time1 = 0;
  int setup_time2 = 0;
  int mtbf = 0;
  int mttr = 0;
  int maint_duration = 0;
  std::vector<int> recipe_times;

  // Machine minutes one lot costs at a step with this recipe.
  double minutes_per_lot(int recipe) const {
    // The estimate assumes that a setup comes with every run and that a batch is halfway between
    // its limits. A 240 minute recipe in batches of 2 to 4 costs 240 / 3 = 80 minutes per lot; a
    // 60 minute recipe with setup kind 11 and times 10 and 30 costs 60 + 20 = 80.
    double setup = 0.0;
    if (setup_kind == 1)
      setup = setup_time1;
    else if (setup_kind == 2)
      setup = setup_time2;
    else if (setup_kind > 0)
      setup = 0.5 * (setup_time1 + setup_time2);
    const double lots_per_run = batching ? 0.5 * (min_batches + max_batches) : 1.0;
    return (recipe_times[static_cast<std::size_t>(recipe)] + setup) / lots_per_run;
  }
  // Share of time a machine can work. The ranges drawn in make_toolsets keep it well above zero,
  // which work_per_lot needs as it divides by it: at worst 2000 / 2240 - 240 / 10080, about 0.87.
  // With the default zeros it would be 0 / 0.
  double availability() const {
    return static_cast<double>(mtbf) / (mtbf + mttr) - static_cast<double>(maint_duration) / kWeek;
  }
};

// `recipe` is an index into the recipe_times of that tool set, so it means nothing without
// `toolset`.
struct Step {
  int toolset = 0;
  int recipe = 0;
};

// `time` keeps fractions of a minute until lot_file rounds it; `process` counts from 1, like the
// run sheet names.
struct LotStart {
  double time = 0.0;
  int process = 0;
};

// The order and number of draws are part of the result: one more draw here changes every later
// tool set and the run sheets for the same seed.
std::vector<Toolset> make_toolsets(const FabSpec &spec, Random &random) {
  std::vector<Toolset> toolsets(static_cast<std::size_t>(spec.toolsets));
  for (auto &toolset : toolsets) {
    // Fabs of fewer than 5 tool sets never batch, and the && then skips the draw altogether.
    // Otherwise 12 of the 100 possible values make a batching tool set.
    toolset.batching = spec.toolsets >= 5 && random.between(0, 99) < 12;
    if (toolset.batching) {
      toolset.max_batches = random.between(4, 6);
      toolset.min_batches = 2;
    } else if (random.between(0, 99) < 25) {
      // The index drawn on the next line must cover exactly this table, so a new kind needs a
      // higher upper bound there.
      static constexpr int kSetupKinds[] = {1, 2, 11, 12, 21, 22};
      toolset.setup_kind = kSetupKinds[random.between(0, 5)];
      toolset.setup_time1 = random.between(5, 15);
      toolset.setup_time2 = random.between(20, 45);
    }
    toolset.rule = random.between(0, 5);
    // At least one recipe, since make_run_sheets draws an index from 0 to recipes - 1, and never
    // more than kRecipeSlots, since toolset_file writes no further.
    const int recipes = toolset.batching ? random.between(1, 2) : random.between(1, 4);
    for (int r = 0; r < recipes; ++r)
      toolset.recipe_times.push_back(toolset.batching ? random.between(180, 360)
                                                      : random.between(20, 90));
    toolset.mtbf = random.between(2000, 12000);
    toolset.mttr = random.between(60, 240);
    toolset.maint_duration = random.between(60, 240);
  }
  return toolsets;
}

// Steps of every process: shuffled rounds over all tool sets, so that each tool
// set is visited about equally often.
std::vector<std::vector<Step>> make_run_sheets(const FabSpec &spec,
                                               const std::vector<Toolset> &toolsets,
                                               Random &random) {
  std::vector<int> visits;
  const auto total =
      static_cast<std::size_t>(spec.processes) * static_cast<std::size_t>(spec.steps);
  std::vector<int> round(toolsets.size());
  // Whole rounds are added until there are enough visits, so the tail of the last one may stay
  // unused: 3 tool sets and 10 steps in all give 4 rounds, 12 visits, 2 of them left over. The
  // loop ends only if there is at least one tool set, which check_spec ensures. With fewer steps
  // in all than tool sets, some are never visited.
  while (visits.size() < total) {
    for (std::size_t t = 0; t < round.size(); ++t) round[t] = static_cast<int>(t);
    // Fisher-Yates shuffle: each position from the last down swaps with one at or below it, which
    // makes every order about equally likely.
    for (std::size_t i = round.size(); i > 1; --i)
      std::swap(round[i - 1],
                round[static_cast<std::size_t>(random.between(0, static_cast<int>(i) - 1))]);
    visits.insert(visits.end(), round.begin(), round.end());
  }
  std::vector<std::vector<Step>> sheets(static_cast<std::size_t>(spec.processes));
  // Runs on from one process to the next, so a round may begin in one run sheet and end in
  // another.
  std::size_t next = 0;
  for (auto &sheet : sheets) {
    for (int s = 0; s < spec.steps; ++s) {
      const int toolset = visits[next++];
      const int recipes =
          static_cast<int>(toolsets[static_cast<std::size_t>(toolset)].recipe_times.size());
      sheet.push_back({toolset, random.between(0, recipes - 1)});
    }
  }
  return sheets;
}

// Machine minutes per lot started (processes mixed evenly) that each tool set
// must give, over the availability of its machines.
std::vector<double> work_per_lot(const FabSpec &spec, const std::vector<Toolset> &toolsets,
                                 const std::vector<std::vector<Step>> &sheets) {
  // Dividing by the number of processes averages over the mix: with 2 processes, a 60 minute step
  // in one of them adds 30 minutes. A tool set visited several times adds up each visit.
  std::vector<double> work(toolsets.size(), 0.0);
  for (const auto &sheet : sheets)
    for (const auto &step : sheet)
      work[static_cast<std::size_t>(step.toolset)] +=
          toolsets[static_cast<std::size_t>(step.toolset)].minutes_per_lot(step.recipe) /
          spec.processes;
  // Turns needed minutes into minutes that must be provided: 90 minutes of work at an availability
  // of 0.9 take 100.
  for (std::size_t t = 0; t < toolsets.size(); ++t) work[t] /= toolsets[t].availability();
  return work;
}

// Every tool set gets one machine; the others go, one at a time, to the tool set
// with the most work per machine, each tool set's work scaled by a random factor
// so that the fab is not perfectly balanced. Batching tool sets get a margin, as
// their batch sizes are only estimated.
void spread_machines(const FabSpec &spec, const std::vector<double> &work,
                     std::vector<Toolset> &toolsets, Random &random) {
  // Only steers where the machines go. generate_fab computes the load from the unscaled work, so
  // the random factor and the margin do not distort the expected utilisation.
  std::vector<double> weighted(work.size());
  for (std::size_t t = 0; t < work.size(); ++t)
    weighted[t] = work[t] * random.between(60, 130) / 100.0 * (toolsets[t].batching ? 1.3 : 1.0);
  // Counting starts at spec.toolsets because every tool set already has its one machine.
  for (int spread = spec.toolsets; spread < spec.machines; ++spread) {
    std::size_t best = 0;
    // Below any real need, so that even a tool set without work can be chosen once the others are
    // full. On a tie the lower index wins.
    double best_need = -1.0;
    for (std::size_t t = 0; t < toolsets.size(); ++t) {
      // check_spec limits the total to what all tool sets can hold, so at least one is still below
      // the cap in every pass.
      if (toolsets[t].machines >= kMaxMachinesPerToolset) continue;
      // Recomputed after each machine: 300 on 2 machines needs 150 and beats 120 on 1; with a
      // third machine it drops to 100 and the other tool set is next.
      const double need = weighted[t] / toolsets[t].machines;
      if (need > best_need) {
        best_need = need;
        best = t;
      }
    }
    ++toolsets[best].machines;
  }
}

std::string toolset_file(const FabSpec &spec, const std::vector<Toolset> &toolsets) {
  std::ostringstream out;
  out << "genfab fab: " << spec.toolsets << " tool sets, " << spec.machines << " machines, "
      << spec.processes << " processes of " << spec.steps << " steps, seed " << spec.seed << "\n";
  out << spec.toolsets << "\ttool sets\n";
  out << "no\tmach\tunused\tmax_b\tmin_b\trule\tpre\tpre_op\tpost\tpost_op\tunl_d\tunl_op\tmtbf\t"
         "mttr\tmttr_op\tm1_int\tm1_dur\tm1_op\tm2_int\tm2_dur\tm2_op\tmin_waf\tsetup\tset_op\t"
         "set_t1\tset_t2\tbase\tbase_op\tr0\tr1\tr2\tr3\tr4\tr5\tr6\tr7\tr8\n";
  for (std::size_t t = 0; t < toolsets.size(); ++t) {
    const Toolset &ts = toolsets[t];
    // Values go by position under the column names above, so a column added or moved there must be
    // added or moved here too. The row holds the 28 columns before r0.
    std::vector<int> row = {static_cast<int>(t),
                            ts.machines,
                            0,
                            ts.max_batches,
                            ts.min_batches,
                            ts.rule,
                            0,
                            0,
                            0,
                            0,
                            5,
                            0,
                            ts.mtbf,
                            ts.mttr,
                            0,
                            kWeek,
                            ts.maint_duration,
                            0,
                            0,
                            0,
                            0,
                            0,
                            ts.setup_kind,
                            0,
                            ts.setup_time1,
                            ts.setup_time2,
                            0,
                            0};
    for (int r = 0; r < kRecipeSlots; ++r)
      row.push_back(r < static_cast<int>(ts.recipe_times.size())
                        ? ts.recipe_times[static_cast<std::size_t>(r)]
                        : 0);
    for (std::size_t i = 0; i < row.size(); ++i) out << (i ? "\t" : "") << row[i];
    out << "\n";
  }
  return out.str();
}

// Steps are numbered from 1, but tool sets and recipes from 0, as in the tool set file.
std::string run_sheet_file(int process, const std::vector<Step> &steps) {
  std::ostringstream out;
  out << "genfab process " << process << "\n" << steps.size() << "\tsteps\n";
  out << "step\ttoolset\trecipe\n";
  for (std::size_t s = 0; s < steps.size(); ++s)
    out << s + 1 << "\t" << steps[s].toolset << "\t" << steps[s].recipe << "\n";
  return out.str();
}

// Lots of every process start at exponential intervals with their own stream;
// the merged list is in absolute time, each start at least one minute after the
// one before (the engine starts at most one regular lot per minute).
std::string lot_file(const FabSpec &spec, double minutes_between_lots, int &lots) {
  std::vector<LotStart> starts;
  // Each process gets its share of the rate: one lot every 60 minutes over 3 processes is one
  // every 180 minutes for each.
  const double process_mean = minutes_between_lots * spec.processes;
  for (int p = 1; p <= spec.processes; ++p) {
    // Seeding by process keeps the streams apart: however many draws one process needs, the starts
    // of the others do not shift.
    Random random(spec.seed * 0x100000001B3ull + static_cast<std::uint64_t>(p));
    // Turns a uniform draw into an exponential gap: 0.5 with a mean of 180 gives about 125
    // minutes. unit() never returns 1, so the logarithm is finite; it is zero or negative, so
    // subtracting it moves time forward.
    for (double t = kFirstStart - std::log(1.0 - random.unit()) * process_mean; t < spec.minutes;
         t -= std::log(1.0 - random.unit()) * process_mean)
      starts.push_back({t, p});
  }
  // Ties are settled by process, so the order does not depend on how the library sorts equal
  // elements.
  std::sort(starts.begin(), starts.end(), [](const LotStart &a, const LotStart &b) {
    return a.time != b.time ? a.time < b.time : a.process < b.process;
  });
  // Attributes and priorities have a stream of their own, apart from those of the start times.
  Random random(spec.seed ^ 0x5DEECE66Dull);
  std::ostringstream out;
  out << "genfab lot starts, seed " << spec.seed << "\nabsolute\n"
      << "number\tproc\tprod\tattr\twafers\tstart\tprio\tflowf\n";
  lots = 0;
  // One less than the first allowed minute, so that a first lot may start exactly at kFirstStart.
  long previous = kFirstStart - 1;
  for (const auto &start : starts) {
    // Starts at 10.2, 10.7 and 10.9 become minutes 10, 11 and 12.
    const long minute = std::max(static_cast<long>(start.time), previous + 1);
    // Crowded starts can be pushed beyond the span. Minutes only grow, so all later lots would be
    // too late as well; they are neither written nor counted.
    if (minute >= spec.minutes) break;
    previous = minute;
    const int draw = random.between(0, 99);
    // 0 gives priority 1 (1 in 100), 1 to 3 give priority 2 (3 in 100), the rest priority 0.
    const int prio = draw == 0 ? 1 : (draw < 4 ? 2 : 0);
    out << ++lots << "\t" << start.process << "\t" << start.process << "\t" << random.between(1, 5)
        << "\t" << kWafersPerLot << "\t" << minute << "\t" << prio << "\t0\n";
  }
  return out.str();
}

// Reads the lot count, rates and command line from `fab`, so it must come after all of them are
// set.
std::string summary_file(const FabSpec &spec, const GeneratedFab &fab,
                         const std::vector<Toolset> &toolsets) {
  std::ostringstream out;
  char line[160];
  out << "Generated by genfab\n\n"
      << "tool sets " << spec.toolsets << ", machines " << spec.machines << ", processes "
      << spec.processes << " of " << spec.steps << " steps, seed " << spec.seed << "\n";
  if (spec.start_interval > 0.0)
    std::snprintf(line, sizeof line,
                  "start interval %.3f minutes as asked (tool set %d the most loaded)\n",
                  spec.start_interval, fab.busiest_toolset);
  else
    std::snprintf(line, sizeof line,
                  "target utilisation of the most loaded tool set %.3f (tool set %d)\n",
                  spec.utilisation, fab.busiest_toolset);
  out << line;
  std::snprintf(line, sizeof line, "%d lots over %d minutes, one every %.1f minutes on average\n",
                fab.lots, spec.minutes, fab.minutes_between_lots);
  out << line << "run with: tavrin --in-dir <this folder> " << fab.command_line << "\n\n"
      << "toolset\tmachines\tbatch\tsetup\trule\texpected utilisation\n";
  for (std::size_t t = 0; t < toolsets.size(); ++t) {
    std::snprintf(line, sizeof line, "%zu\t%d\t%d-%d\t%d\t%d\t%.3f\n", t, toolsets[t].machines,
                  toolsets[t].min_batches, toolsets[t].max_batches, toolsets[t].setup_kind,
                  toolsets[t].rule, fab.utilisation[t]);
    out << line;
  }
  return out.str();
}

}  // namespace

// Returns the first problem found. The order matters: the machine limits are computed from a tool
// set count already known to be in range.
std::string check_spec(const FabSpec &spec) {
  if (spec.toolsets < 1 || spec.toolsets > kMaxToolsets)
    return "the number of tool sets must be 1 to " + std::to_string(kMaxToolsets);
  if (spec.machines < spec.toolsets)
    return "every tool set needs a machine: at least " + std::to_string(spec.toolsets) +
           " machines";
  if (spec.machines > spec.toolsets * kMaxMachinesPerToolset)
    return "at most " + std::to_string(kMaxMachinesPerToolset) +
           " machines per tool set: " + std::to_string(spec.toolsets * kMaxMachinesPerToolset) +
           " machines in all";
  if (spec.processes < 1 || spec.processes > 999) return "the number of processes must be 1 to 999";
  if (spec.steps < 1 || spec.steps > kMaxSteps)
    return "the number of steps must be 1 to " + std::to_string(kMaxSteps);
  // Written as a negated condition so that NaN, which fails every comparison, is refused too; the
  // same holds for the start interval below.
  if (!(spec.utilisation > 0.0 && spec.utilisation <= 1.0))
    return "the utilisation must be above 0 and at most 1";
  if (spec.minutes < 100) return "the lot starts need to span at least 100 minutes";
  if (!(spec.start_interval >= 0.0)) return "the start interval must not be negative";
  return {};
}

GeneratedFab generate_fab(const FabSpec &spec) {
  if (const auto problem = check_spec(spec); !problem.empty()) throw std::invalid_argument(problem);
  // One stream serves the tool sets, the run sheets and the spreading of machines, in this order;
  // swapping the calls would give another fab for the same seed.
  Random random(spec.seed);
  auto toolsets = make_toolsets(spec, random);
  const auto sheets = make_run_sheets(spec, toolsets, random);
  const auto work = work_per_lot(spec, toolsets, sheets);
  spread_machines(spec, work, toolsets, random);
  // Busy fraction of each tool set per lot started per minute.
  std::vector<double> load(toolsets.size());
  // With 120 minutes of work on 3 machines, each lot takes 40 minutes of every machine.
  for (std::size_t t = 0; t < toolsets.size(); ++t) load[t] = work[t] / toolsets[t].machines;

  GeneratedFab fab;
  fab.busiest_toolset = static_cast<int>(std::max_element(load.begin(), load.end()) - load.begin());
  // For a highest load of 40 and a utilisation of 0.8 this is 0.02 lots per minute, one every 50
  // minutes. The divisor is above zero because there is at least one step and every recipe takes
  // time.
  const double lots_per_minute =
      spec.start_interval > 0.0
          ? 1.0 / spec.start_interval
          : spec.utilisation / load[static_cast<std::size_t>(fab.busiest_toolset)];
  for (double l : load) fab.utilisation.push_back(l * lots_per_minute);
  fab.minutes_between_lots = 1.0 / lots_per_minute;
  // Folds the 64-bit seed into 1 to 2147483646, never zero: seed 1 becomes 2.
  const std::uint64_t engine_seed = spec.seed % 2147483646ull + 1;
  fab.command_line = "-in_strt lot_sequence.strt -t " + std::to_string(spec.minutes) +
                     " -set_rand " + std::to_string(engine_seed);

  fab.files.emplace_back("mach_dat.mset", toolset_file(spec, toolsets));
  for (std::size_t p = 0; p < sheets.size(); ++p)
    fab.files.emplace_back(std::to_string(p + 1) + ".proc",
                           run_sheet_file(static_cast<int>(p + 1), sheets[p]));
  // lot_file also sets fab.lots, which the summary on the next line prints, so the two must stay
  // in this order.
  fab.files.emplace_back("lot_sequence.strt", lot_file(spec, fab.minutes_between_lots, fab.lots));
  fab.files.emplace_back("genfab.txt", summary_file(spec, fab, toolsets));
  return fab;
}

bool write_fab(const GeneratedFab &fab, const std::filesystem::path &folder, std::string &error) {
  std::error_code code;
  // An existing folder is no error, so `code` is tested and not the return value, which is false
  // in that case.
  std::filesystem::create_directories(folder, code);
  if (code) {
    error = "cannot create " + folder.string() + ": " + code.message();
    return false;
  }
  for (const auto &[name, text] : fab.files) {
    // Binary mode keeps the line ends as \n on every platform; an existing file of the same name
    // is replaced.
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out << text;
    // Flushing brings out write errors still hidden in the buffer, and a failed open shows here
    // too. Files written before the failure stay in the folder.
    if (!out.flush()) {
      error = "cannot write " + (folder / name).string();
      return false;
    }
  }
  return true;
}

}  // namespace tavrin::genfab
