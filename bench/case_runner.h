// The measuring side of the benchmark: runs one prepared model folder through
// the engine's exports in a process of its own, so that its peak resident
// memory belongs to that case alone. Results go to standard output as lines
// that the driver (bench_main.cpp) reads back.
#pragma once

#include <cstdint>
#include <string>

namespace tavrin_bench {

struct CaseRun {
  std::string folder;        // model folder (input directory)
  std::string engine_dir;    // folder of libtavrin.so
  std::string options;       // engine command line, without -t
  std::string lots_file;     // lot status file in the folder entered before the first
                             // minute (empty: none)
  std::int32_t minutes = 0;  // simulated minutes of one run
  int warmups = 1;           // runs before the measured ones
  int runs = 5;              // measured runs
  int soak_years = 0;        // > 0: one long run, memory reported after each year
};

// Lines written (one per measured run, or per simulated year of a soak run):
//   run <init_ms> <sim_ms> <sim_cpu_ms> <output_ms> <total_ms> <lots_out>
//   year <n> <sim_ms> <sim_cpu_ms> <rss_kb> <lots_out>
// Returns a process exit status; problems are written to standard error.
int run_case(const CaseRun &run);

// Resident memory of this process now, in KiB (0 when unknown).
long current_rss_kb();

}  // namespace tavrin_bench
