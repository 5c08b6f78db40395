// tavrin_bench: generates fabs of three sizes with the fab generator, adds the
// demo fab and the testbed's high-volume fab imported from its tables (started
// from its initial WIP), and runs each through the engine's exports several
// times after a warm-up, each case in a process of its own. Prints per case the median wall
// time, simulated minutes per second, nanoseconds per machine-minute and peak
// resident memory; the soak case runs ten years of the medium fab and compares
// the resident memory at the end with that after the first year. See --help.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "case_runner.h"
#include "engine_library.h"
#include "fab_generator.h"
#include "import/fab_import.h"

extern char **environ;

namespace {

namespace fs = std::filesystem;
using tavrin_bench::CaseRun;

constexpr int kYear = 525600;
constexpr int kSoakYears = 10;
constexpr int kOverloadMinutes = 200000;

// The options the runner's demo mode uses (one year, fixed seed).
constexpr const char *kDemoOptions =
    "-in_strt lot_sequence.strt -use 43200 -set_rand 4711 -op -cost -trace 2 -batch_wait 240 "
    "-lot_y 99 -waf_y 99 -out demo";

constexpr const char *kUsage = R"(Usage: tavrin_bench [options]
Runs whole simulations through libtavrin.so and prints, per case, the median
wall time of a run, simulated minutes per second, nanoseconds per
machine-minute and the peak resident memory of the process that ran the case.

  --case NAME     small, medium, large, demo, hvlm, soak or overload; may be
                  repeated (default: all but overload)
  --runs N        measured runs per case after the warm-up   (default 5)
  --warmups N     runs before the measured ones              (default 1)
  --minutes N     simulated minutes of one run, and of one soak year
                  (default 525600, one year; overload: 200000)
  --keep DIR      generate the models into DIR and keep them (default: a
                  temporary folder that is removed at the end)
  --engine-dir D  folder of libtavrin.so (default: beside this program)
)";

// Where a case's model comes from.
enum class Source {
  kGenerated,  // the fab generator, with the case's spec
  kDemo,       // examples/demo, copied
  kImported,   // the testbed's HVLM tables imported, the run started from their WIP
};

struct BenchCase {
  std::string name;
  Source source = Source::kGenerated;
  tavrin::genfab::FabSpec spec;  // kGenerated only
  int soak_years = 0;
  // The overload case: its own run length, and one run without warm-up unless
  // asked, as its queues make it slow; left out of the default set.
  int own_minutes = 0;
  bool on_request = false;
};

tavrin::genfab::FabSpec fab_spec(int toolsets, int machines, int processes, int steps) {
  tavrin::genfab::FabSpec spec;
  spec.toolsets = toolsets;
  spec.machines = machines;
  spec.processes = processes;
  spec.steps = steps;
  spec.utilisation = 0.85;
  return spec;
}

// The medium fab with a lot starting every minute, over a hundred times what
// it can take: its buffers grow by thousands of lots a day.
tavrin::genfab::FabSpec overload_spec() {
  tavrin::genfab::FabSpec spec = fab_spec(100, 300, 3, 300);
  spec.start_interval = 1.0;
  return spec;
}

std::vector<BenchCase> all_cases() {
  return {{"small", Source::kGenerated, fab_spec(20, 50, 2, 100), 0},
          {"medium", Source::kGenerated, fab_spec(100, 300, 3, 300), 0},
          {"large", Source::kGenerated, fab_spec(128, 1500, 6, 600), 0},
          {"demo", Source::kDemo, {}, 0},
          {"hvlm", Source::kImported, {}, 0},
          {"soak", Source::kGenerated, fab_spec(100, 300, 3, 300), kSoakYears},
          {"overload", Source::kGenerated, overload_spec(), 0, kOverloadMinutes, true}};
}

struct Settings {
  std::vector<std::string> cases;
  int runs = 5;
  int warmups = 1;
  int minutes = kYear;
  bool runs_given = false, warmups_given = false, minutes_given = false;
  std::string keep;
  std::string engine_dir = tavrin::host::program_directory();
};

// What the case process reported.
struct CaseResult {
  // Work of one run (tavrin_work_counts); 0 when not counted.
  std::uint64_t lot_steps = 0;
  std::uint64_t visits = 0;
  std::vector<double> total_ms, sim_ms, sim_cpu_ms;
  std::vector<long> year_rss_kb;
  std::vector<double> year_ms, year_cpu_ms;
  int lots_out = 0;
  long peak_rss_kb = 0;
  bool ok = false;
};

double median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
}

// The testbed's high-volume/low-mix tables, as the importer's tests keep them.
fs::path hvlm_tables() {
  return fs::path(TAVRIN_SOURCE_DIR) / "tests" / "import" / "fixtures" / "hvlm";
}

fs::path source_demo_folder() {
  for (const fs::path &candidate :
       {fs::path(TAVRIN_SOURCE_DIR) / "examples" / "demo",
        fs::path(tavrin::host::program_directory()) / "examples" / "demo"}) {
    if (fs::exists(candidate / "mach_dat.mset")) return candidate;
  }
  return {};
}

struct ModelSize {
  int toolsets = 0;
  int machines = 0;  // as written (second value of each tool set line)
};

ModelSize size_of(const fs::path &toolset_file) {
  std::ifstream in(toolset_file);
  std::string line;
  std::getline(in, line);
  std::getline(in, line);
  ModelSize size;
  size.toolsets = std::atoi(line.c_str());
  std::getline(in, line);
  for (int t = 0; t < size.toolsets && std::getline(in, line); ++t) {
    std::istringstream values(line);
    int label = 0, n = 0;
    if (values >> label >> n) size.machines += n;
  }
  return size;
}

// Imports the HVLM tables into the folder, with lots listed for the run.
bool import_hvlm(int minutes, const fs::path &folder, CaseRun &run) {
  tavrin::fab_import::ImportOptions import;
  import.horizon = minutes;
  try {
    const auto model = tavrin::fab_import::import_fab(hvlm_tables(), import);
    tavrin::fab_import::write_model_folder(folder, model.files);
  } catch (const std::exception &error) {
    std::fprintf(stderr, "tavrin_bench: importing %s failed: %s\n", hvlm_tables().c_str(),
                 error.what());
    return false;
  }
  fs::create_directories(folder / "out");
  run.options = "-in_strt lots.strt -set_rand 1 -no_out";
  run.lots_file = "wip.lstat";
  return true;
}

// Prepares the model folder of a case and sets the engine options of its run.
bool prepare(const BenchCase &c, int minutes, const fs::path &folder, CaseRun &run) {
  if (c.source == Source::kImported) return import_hvlm(minutes, folder, run);
  std::string &options = run.options;
  fs::create_directories(folder / "out");
  if (c.source == Source::kDemo) {
    const fs::path demo = source_demo_folder();
    if (demo.empty()) {
      std::fprintf(stderr, "tavrin_bench: examples/demo not found\n");
      return false;
    }
    fs::copy(demo, folder, fs::copy_options::overwrite_existing | fs::copy_options::recursive);
    options = kDemoOptions;
    return true;
  }
  tavrin::genfab::FabSpec spec = c.spec;
  spec.minutes = minutes * std::max(1, c.soak_years);
  const auto fab = tavrin::genfab::generate_fab(spec);
  std::string error;
  if (!tavrin::genfab::write_fab(fab, folder, error)) {
    std::fprintf(stderr, "tavrin_bench: %s\n", error.c_str());
    return false;
  }
  // The generator's options with its -t dropped: each run sets its own.
  std::istringstream tokens(fab.command_line);
  for (std::string token; tokens >> token;) {
    if (token == "-t") {
      tokens >> token;
      continue;
    }
    options += (options.empty() ? "" : " ") + token;
  }
  options += " -no_out";
  return true;
}

// What a program run by run_program() wrote on standard output, and how it ended.
struct ProgramRun {
  std::string output;
  bool ok = false;
  long peak_rss_kb = 0;
};

ProgramRun run_program(std::vector<std::string> args) {
  ProgramRun result;
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
  std::vector<char *> argv;
  for (std::string &arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  if (spawned != 0) {
    close(pipe_fds[0]);
    return result;
  }
  char buffer[4096];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
    result.output.append(buffer, static_cast<std::size_t>(n));
  close(pipe_fds[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  result.peak_rss_kb = usage.ru_maxrss;
  result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return result;
}

// Lot-steps and participant visits of one run of the case, counted by
// tavrin_work_counts beside this program (not for cases that enter lots from a
// file or run for years: their rows show none).
void count_work(const CaseRun &run, CaseResult &result) {
  if (!run.lots_file.empty() || run.soak_years > 0) return;
  const fs::path counter = fs::path(tavrin::host::program_directory()) / "tavrin_work_counts";
  const ProgramRun counted =
      run_program({counter.string(), run.folder, std::to_string(run.minutes), run.options});
  // The engine's own texts may come before the line of counts.
  const std::size_t at = counted.output.rfind("work ");
  std::istringstream values(at == std::string::npos ? "" : counted.output.substr(at));
  std::string kind;
  std::uint64_t queue = 0, machine = 0, group = 0, lot_steps = 0;
  values >> kind >> lot_steps >> queue >> machine >> group;
  if (!counted.ok || kind != "work" || !values) {
    std::fprintf(stderr, "tavrin_bench: counting the work of %s failed\n", run.folder.c_str());
    return;
  }
  result.lot_steps = lot_steps;
  result.visits = queue + machine + group;
}

// Runs the case in a fresh process (this program with --child) and reads its report.
CaseResult run_in_child(const CaseRun &run) {
  CaseResult result;
  const ProgramRun child =
      run_program({tavrin::host::program_path(), "--child", run.folder, run.engine_dir, run.options,
                   run.lots_file, std::to_string(run.minutes), std::to_string(run.warmups),
                   std::to_string(run.runs), std::to_string(run.soak_years)});
  result.peak_rss_kb = child.peak_rss_kb;
  result.ok = child.ok;
  const std::string &text = child.output;

  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream values(line);
    std::string kind;
    values >> kind;
    if (kind == "run") {
      double init_ms = 0, sim_ms = 0, sim_cpu_ms = 0, output_ms = 0, total_ms = 0;
      values >> init_ms >> sim_ms >> sim_cpu_ms >> output_ms >> total_ms >> result.lots_out;
      result.sim_ms.push_back(sim_ms);
      result.sim_cpu_ms.push_back(sim_cpu_ms);
      result.total_ms.push_back(total_ms);
    } else if (kind == "year") {
      int year = 0;
      double ms = 0, cpu = 0;
      long rss = 0;
      values >> year >> ms >> cpu >> rss >> result.lots_out;
      result.year_ms.push_back(ms);
      result.year_cpu_ms.push_back(cpu);
      result.year_rss_kb.push_back(rss);
    }
  }
  return result;
}

void print_header() {
  std::printf("%-7s %5s %8s %8s %4s %9s %9s %9s %11s %11s %9s %8s %10s %10s %11s\n", "case", "sets",
              "machines", "minutes", "runs", "run s", "sim s", "sim cpu s", "sim min/s",
              "ns/mach-min", "peak MiB", "lots out", "lot-steps", "visits/ls", "cpu ns/ls");
}

void print_row(const BenchCase &c, const ModelSize &size, int minutes, std::size_t runs,
               double run_ms, double sim_ms, double sim_cpu_ms, double peak_mib, int lots_out,
               const CaseResult &r) {
  const int machines = std::max(1, size.machines);
  std::printf("%-7s %5d %8d %8d %4zu %9.3f %9.3f %9.3f %11.0f %11.2f %9.1f %8d", c.name.c_str(),
              size.toolsets, size.machines, minutes, runs, run_ms / 1000.0, sim_ms / 1000.0,
              sim_cpu_ms / 1000.0, minutes / (sim_ms / 1000.0),
              sim_ms * 1e6 / (double(minutes) * machines), peak_mib, lots_out);
  if (r.lot_steps == 0) {
    std::printf(" %10s %10s %11s\n", "-", "-", "-");
    return;
  }
  const auto steps = static_cast<double>(r.lot_steps);
  std::printf(" %10llu %10.2f %11.0f\n", static_cast<unsigned long long>(r.lot_steps),
              static_cast<double>(r.visits) / steps, sim_cpu_ms * 1e6 / steps);
}

void print_case(const BenchCase &c, const ModelSize &size, const CaseRun &run,
                const CaseResult &r) {
  if (!r.ok) {
    std::printf("%-7s failed (see the case folder's console.log)\n", c.name.c_str());
    return;
  }
  const double peak_mib = r.peak_rss_kb / 1024.0;
  if (c.soak_years == 0) {
    print_row(c, size, run.minutes, r.total_ms.size(), median(r.total_ms), median(r.sim_ms),
              median(r.sim_cpu_ms), peak_mib, r.lots_out, r);
    return;
  }
  const double year_ms = median(r.year_ms);
  print_row(c, size, run.minutes, r.year_ms.size(), year_ms, year_ms, median(r.year_cpu_ms),
            peak_mib, r.lots_out, r);
  const double first = r.year_rss_kb.empty() ? 0.0 : r.year_rss_kb.front() / 1024.0;
  const double last = r.year_rss_kb.empty() ? 0.0 : r.year_rss_kb.back() / 1024.0;
  std::printf(
      "        soak: %zu years, resident %.1f MiB after year 1, %.1f MiB at the end "
      "(%+.1f%%)\n",
      r.year_rss_kb.size(), first, last, first > 0 ? (last / first - 1.0) * 100.0 : 0.0);
}

bool read_int(const char *text, int &value) {
  char *end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < 0 || v > 1000000000) return false;
  value = static_cast<int>(v);
  return true;
}

int child_main(int argc, char **argv) {
  if (argc != 10) return 2;
  CaseRun run;
  run.folder = argv[2];
  run.engine_dir = argv[3];
  run.options = argv[4];
  run.lots_file = argv[5];
  if (!read_int(argv[6], run.minutes) || !read_int(argv[7], run.warmups) ||
      !read_int(argv[8], run.runs) || !read_int(argv[9], run.soak_years)) {
    return 2;
  }
  // The engine writes console.log into the working directory.
  fs::current_path(run.folder);
  return tavrin_bench::run_case(run);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc > 1 && std::string(argv[1]) == "--child") return child_main(argc, argv);

  Settings settings;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    const bool has_value = i + 1 < argc;
    bool ok = has_value;
    if (!has_value) {
    } else if (arg == "--case") {
      settings.cases.push_back(argv[++i]);
    } else if (arg == "--runs") {
      ok = read_int(argv[++i], settings.runs) && settings.runs > 0;
      settings.runs_given = true;
    } else if (arg == "--warmups") {
      ok = read_int(argv[++i], settings.warmups);
      settings.warmups_given = true;
    } else if (arg == "--minutes") {
      ok = read_int(argv[++i], settings.minutes) && settings.minutes >= 100;
      settings.minutes_given = true;
    } else if (arg == "--keep") {
      settings.keep = argv[++i];
    } else if (arg == "--engine-dir") {
      // Each case runs in its own folder: a relative folder would name another.
      std::error_code error;
      settings.engine_dir = std::filesystem::absolute(argv[++i], error).string();
      ok = !error;
    } else {
      ok = false;
    }
    if (!ok) {
      std::fprintf(stderr, "tavrin_bench: bad option %s\n%s", arg.c_str(), kUsage);
      return 2;
    }
  }

  std::vector<BenchCase> cases;
  for (const BenchCase &c : all_cases()) {
    if (settings.cases.empty() ? !c.on_request
                               : std::find(settings.cases.begin(), settings.cases.end(), c.name) !=
                                     settings.cases.end()) {
      cases.push_back(c);
    }
  }
  if (cases.size() < std::max<std::size_t>(1, settings.cases.size())) {
    std::fprintf(stderr, "tavrin_bench: unknown case\n%s", kUsage);
    return 2;
  }

  const bool temporary = settings.keep.empty();
  fs::path base = settings.keep;
  if (temporary) {
    std::string pattern = (fs::temp_directory_path() / "tavrin-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return 1;
    base = pattern;
  }

  print_header();
  bool all_ok = true;
  for (const BenchCase &c : cases) {
    const fs::path folder = fs::absolute(base / c.name);
    CaseRun run;
    run.folder = folder.string();
    run.engine_dir = settings.engine_dir;
    run.minutes = settings.minutes;
    run.warmups = settings.warmups;
    run.runs = settings.runs;
    if (c.on_request) {
      if (!settings.minutes_given) run.minutes = c.own_minutes;
      if (!settings.warmups_given) run.warmups = 0;
      if (!settings.runs_given) run.runs = 1;
    }
    run.soak_years = c.soak_years;
    if (!prepare(c, run.minutes, folder, run)) {
      all_ok = false;
      continue;
    }
    CaseResult result = run_in_child(run);
    if (result.ok) count_work(run, result);
    print_case(c, size_of(folder / "mach_dat.mset"), run, result);
    std::fflush(stdout);
    all_ok = all_ok && result.ok;
  }
  if (temporary) fs::remove_all(base);
  return all_ok ? 0 : 1;
}
