// A fab as its tables describe it: tool families, routes, parts, release
// streams, the initial WIP, breakdowns, maintenance, setups and transport. Read
// from a folder of tab-separated tables whose columns are found by name; every
// reference between the tables is checked here, so that the mapping to a model
// can rely on it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::fab_import {

struct Family {
  std::string name;      // STNFAM
  std::string group;     // STNGRP: tool group, for downtimes attached to a group
  std::string location;  // STNFAMLOC: for transport times
  std::string rule;      // RULE: dispatch rule
  std::string ranking;   // FWLRANK: how the rule ranks waiting lots
  int quantity = 1;      // STNQTY: tools
  double load_minutes = 0.0;
  double unload_minutes = 0.0;
};

enum class TimePer { kLot, kPiece, kBatch };

struct RouteStep {
  int number = 0;  // STEP: the number other rows and tables use for this step
  int line = 0;    // file line, for the report
  std::size_t family = 0;
  std::string distribution;  // PDIST
  double time = 0.0;         // PTIME in minutes, per lot, piece or batch
  TimePer per = TimePer::kLot;
  std::optional<double> batch_min, batch_max;  // BATCHMN, BATCHMX in pieces
  std::string setup;                           // SETUP name ("" none)
  std::optional<double> setup_minutes;         // STIME
  std::optional<int> same_tool_as_step;        // SVESTN / FORSTEP
  std::optional<double> batch_interval;        // minutes until the tool takes the next lot
  std::optional<double> piece_interval;        // the same per piece
  std::optional<int> rework_from_step;         // RWKSTEP
  double rework_percent = 0.0;                 // REWORK
  std::string rework_type;                     // RWKTYPE
  double percent = 100.0;                      // StepPercent: share of lots sampled
  std::optional<int> queue_limit_step;         // STEP_CQT: the limit ends at its start
  double queue_limit_minutes = 0.0;            // CQT
};

struct Route {
  std::string file;
  std::string name;
  std::vector<RouteStep> steps;
  std::map<int, std::size_t> index_of_step;  // STEP number -> position in `steps`
};

struct Part {
  std::string name;
  std::size_t route = 0;
};

struct ReleaseStream {
  std::string name;
  int line = 0;
  std::size_t part = 0;
  double priority = 0.0;
  int wafers = 25;
  double start = 0.0;  // date in minutes
  std::string distribution;
  double interval = 0.0;  // minutes between releases
  int repeats = 1;
  int lots_per_release = 1;
  std::optional<double> due;  // date of the first lot's due
  bool hot = false;
};

struct WipLot {
  std::string name;
  int line = 0;
  std::size_t part = 0;
  double priority = 0.0;
  int wafers = 25;
  double start = 0.0;
  std::size_t step = 0;  // position in the route's steps
  std::optional<double> due;
  bool hot = false;
};

// A breakdown calendar: times between failures and repair times.
struct Breakdown {
  std::string name;
  bool by_time = true;  // failures counted in time (otherwise by pieces: not modelled)
  std::string failure_distribution;
  double mean_to_failure = 0.0;  // minutes
  std::string repair_distribution;
  double mean_repair = 0.0;  // minutes
  std::optional<double> repair_spread;
};

enum class MaintenanceKind { kTime, kWafers, kLots };

struct Maintenance {
  std::string name;
  MaintenanceKind kind = MaintenanceKind::kTime;
  double interval = 0.0;  // minutes, wafers or lots between starts
  double duration = 0.0;  // mean minutes
  std::string duration_distribution;
};

// A calendar attached to a tool group or family.
struct Attachment {
  bool maintenance = false;  // otherwise a breakdown
  std::size_t calendar = 0;  // into breakdowns or maintenances
  std::vector<std::size_t> families;
  bool first_occurrence = false;  // FOA given: when the first one happens
};

struct SetupTime {
  std::string from;  // "" from any setup
  std::string to;
  double minutes = 0.0;
};

struct TransportTime {
  std::string from, to;
  double minutes = 0.0;
  std::string distribution;
};

struct FabTables {
  std::vector<Family> families;
  std::vector<Route> routes;
  std::vector<Part> parts;
  std::vector<ReleaseStream> releases;
  std::vector<WipLot> wip;
  std::vector<Breakdown> breakdowns;
  std::vector<Maintenance> maintenances;
  std::vector<Attachment> attachments;
  std::vector<SetupTime> setup_times;
  std::vector<std::pair<std::string, int>> minimum_runs;  // setup name, lots
  std::vector<TransportTime> transport;
  int attachments_without_family = 0;       // name no family or group of the fab
  std::vector<std::string> tables_missing;  // optional tables not found
};

// Reads the tables of `folder`: the tool table (a file named tool.txt or
// beginning with it), part.txt, the route files it names, order.txt and, when
// present, WIP.txt, attach.txt, downcal.txt, pmcal.txt, setup.txt, setupgrp.txt
// and fromto.txt (names matched without regard to case). Throws ImportError.
FabTables read_fab_tables(const std::filesystem::path &folder);

}  // namespace tavrin::fab_import
