// The arithmetic of the tool count optimisation: the objective of a run, the usage
// marks and the move they propose, the annealing temperature and the acceptance of
// a run. Pure functions, shared by the runner and the desktop program.
#pragma once

#include <cstdint>
#include <vector>

namespace tavrin::studies {

// Rounds to the nearest integer, a half to the even neighbour (2.5 -> 2, 3.5 -> 4,
// -2.5 -> -2). Values beyond the range of int64_t saturate.
std::int64_t round_half_even(double value);

// The share of a machine's price that one run costs: (interval - use) / depreciation,
// where interval is the simulated length of the run in minutes, use the start of the
// statistics (-use) and depreciation the depreciation period in minutes (> 0).
double depreciation_factor(int interval_minutes, int use_minutes, int depreciation_minutes);

// What a run earns: revenue_per_wafer * wafers minus the depreciation of the machines,
// the sum over the tool sets of factor * (counts[t] * prices[t]), each term rounded
// half to even. counts and prices have one entry per tool set.
std::int64_t run_objective(int revenue_per_wafer, int wafers, double factor,
                           const std::vector<int> &counts, const std::vector<int> &prices);

// Usage thresholds of the move rules, in percent.
struct UsageThresholds {
  int min = 25;  // remove a machine when the last one is used less than this
  int mid = 40;  // ... or less than this while more than two remain
  int max = 65;  // add a machine when the mean usage is above this
};

// The marks of one tool set; a mark fires only on a strict comparison.
struct ToolsetMarks {
  bool del_min = false;
  bool del_mid = false;
  bool add = false;
};

// Marks of a tool set from its usage in the previous run: last_use of its last
// machine and mean_use of all its machines, current count cur, bounds min and max.
ToolsetMarks usage_marks(int last_use, int mean_use, int cur, int min, int max,
                         const UsageThresholds &thresholds);

// The count to try next: one less when a removal mark is set, else one more when the
// addition mark is set, else the current count; then lowered to max and raised to min.
int proposed_count(const ToolsetMarks &marks, int cur, int min, int max);

// The cooled temperature of iteration r (r >= 1): G / ln(r + 1.718281828), so the
// first iteration runs at G.
double annealing_temperature(double annealing_constant, int iteration);

// Accept codes of a run, as written to the data file.
enum AcceptCode : int { kRejected = 0, kBetter = 1, kByChance = 2 };

// The probability of accepting a run that is not better: e^((objective - best) / T),
// at most 1. A run as good as the best has probability 1 at any temperature; at
// temperature 0 a worse run has probability 0.
double acceptance_probability(std::int64_t objective, std::int64_t best, double temperature);

// The accept code of a run: better than best, or accepted when the uniform draw in
// [0, 1) is below the probability.
AcceptCode accept_run(std::int64_t objective, std::int64_t best, double probability, double draw);

}  // namespace tavrin::studies
