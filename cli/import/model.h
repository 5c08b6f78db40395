// The model an import builds: tool sets as the engine's tool set file holds
// them, the place of every route step in them, run sheets, and the notes on
// everything that had to be approximated or left out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tavrin::fab_import {

// The engine's limits.
inline constexpr int kMaxToolsets = 128;
inline constexpr int kMaxMachines = 50;
inline constexpr int kRecipeSlots = 9;
inline constexpr int kMaxRunSheetSteps = 699;
inline constexpr int kScalingWafers = 25;  // process times of scaled tool sets are for 25 wafers

// Minutes a machine is held per visit beyond its work: the lot is handed over
// to it and back, and it reports itself free, through one-minute mailboxes.
inline constexpr int kHandOverMinutes = 4;

// Run sheet marker codes.
inline constexpr int kWindowBegin = 22222;
inline constexpr int kWindowEnd = 22223;

enum class ToolsetKind { kMachines, kBatch, kDelay };

struct ModelToolset {
  std::size_t family = 0;
  int part = 0;   // a family split over several tool sets: 1, 2, ...; otherwise 0
  int parts = 1;  // how many tool sets the family became
  ToolsetKind kind = ToolsetKind::kMachines;
  int machines = 1;
  int max_batches = 1, min_batches = 1;  // in lots
  int rule = 0;
  int pre_delay = 0, post_delay = 0;
  int transport = 0;                // minutes; -1 from the transport matrix
  std::int32_t mtbf = 0, mttr = 0;  // with the gamma shape encoded
  std::int32_t maint1_interval = 0, maint1_duration = 0;
  std::int32_t maint2_interval = 0, maint2_duration = 0;
  int min_wafers = 0;  // 1: times scale with the lot's wafers
  int setup_kind = 0, setup_time1 = 0, setup_time2 = 0;
  int base_time = 0;
  bool cascading = false;  // the tables free the tool before the lot is done
  std::array<int, kRecipeSlots> recipes{};
  int recipes_used = 0;

  // For the report and the expected load.
  double availability = 1.0;               // share of time not down
  double count_maintenance_per_lot = 0.0;  // minutes of maintenance counted by lots or wafers
  double setup_per_lot = 0.0;              // expected setup minutes per lot
  double lots_per_batch = 1.0;             // expected batch size
  double time_error = 0.0;                 // sum over steps of |model − tables| process minutes
  int steps = 0;                           // route steps placed here
  double table_minutes = 0.0;              // raw process time of those steps in the tables
  long model_minutes = 0;                  // and in the model (base time + recipe time)
};

// Where one route step went and with which time.
struct StepPlacement {
  bool kept = true;  // false: a sampled step left out of the run sheet
  std::size_t toolset = 0;
  int recipe = 0;
  double table_minutes = 0.0;  // the tables' time for a lot (sampling share included)
  int model_minutes = 0;       // base time + recipe time
  double occupation = 0.0;     // machine minutes for one lot (or batch) per the tables
};

struct RunSheetRow {
  int label = 0;  // the route's step number, 0 for markers
  int toolset = 0;
  int recipe = 0;
  int rework = 0;
};

struct ModelRunSheet {
  int process = 0;
  std::string title;
  std::vector<RunSheetRow> rows;
};

// The approximations and omissions of an import, each with its count, in the
// order they were first noted.
class Notes {
 public:
  enum class Kind { kApproximated, kLeftOut };
  struct Note {
    Kind kind;
    std::string text;
    long count;
  };
  void add(Kind kind, const std::string &text, long count = 1);
  void approximated(const std::string &text, long count = 1) {
    add(Kind::kApproximated, text, count);
  }
  void left_out(const std::string &text, long count = 1) { add(Kind::kLeftOut, text, count); }
  const std::vector<Note> &all() const { return notes_; }
  long count_of(const std::string &text) const;

 private:
  std::vector<Note> notes_;
};

}  // namespace tavrin::fab_import
