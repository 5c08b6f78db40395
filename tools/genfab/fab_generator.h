// Generates complete, runnable model folders of any size: a tool set file, one
// run sheet per process and one lot list whose start rate puts the most loaded
// tool set at a chosen utilisation. Deterministic: the same spec and seed always
// give the same files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tavrin::genfab {

// Limits of the engine's model files.
inline constexpr int kMaxToolsets = 128;
inline constexpr int kMaxMachinesPerToolset = 50;
inline constexpr int kMaxSteps = 699;

struct FabSpec {
  int toolsets = 20;
  int machines = 50;  // in all, spread over the tool sets
  int processes = 2;
  int steps = 100;            // per process
  double utilisation = 0.85;  // expected utilisation of the most loaded tool set
  int minutes = 525600;       // lots start over this span (one year)
  std::uint64_t seed = 1;
  // Mean minutes between lot starts; 0 derives it from `utilisation`. A value
  // below what the fab can take overloads it on purpose.
  double start_interval = 0.0;
};

struct GeneratedFab {
  std::vector<std::pair<std::string, std::string>> files;  // file name, contents
  std::vector<double> utilisation;                         // expected utilisation per tool set
  int busiest_toolset = 0;
  int lots = 0;
  double minutes_between_lots = 0.0;  // mean over all processes
  std::string command_line;           // engine options that run the fab
};

// Empty when a fab of this shape can be generated, otherwise what is wrong with it.
std::string check_spec(const FabSpec &spec);

// Builds the files in memory. Throws std::invalid_argument for a spec that
// check_spec refuses.
GeneratedFab generate_fab(const FabSpec &spec);

// Writes the files into `folder` (created when missing); false with `error` set
// when a file cannot be written.
bool write_fab(const GeneratedFab &fab, const std::filesystem::path &folder, std::string &error);

}  // namespace tavrin::genfab
