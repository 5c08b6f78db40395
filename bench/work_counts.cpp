// tavrin_work_counts FOLDER MINUTES OPTIONS: one run of a model folder, and
// how much work the minute loop did for it, on standard output as
//   work <lot_steps> <queue_visits> <machine_visits> <group_visits>
// The engine keeps these counts to itself; this program links it statically to
// read them. The benchmark's timed runs load libtavrin.so as every host does.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "frame/engine_state.h"
#include "tavrin/tavrin.h"

int main(int argc, char **argv) {
  if (argc != 4) {
    std::fprintf(stderr, "Usage: tavrin_work_counts FOLDER MINUTES OPTIONS\n");
    return 2;
  }
  const std::string folder = argv[1];
  const std::string out_dir = folder + "/out";
  char *end = nullptr;
  const long minutes = std::strtol(argv[2], &end, 10);
  if (end == argv[2] || *end != '\0' || minutes <= 0 || minutes > 1000000000) {
    std::fprintf(stderr, "tavrin_work_counts: bad minute count %s\n", argv[2]);
    return 2;
  }
  // The engine writes console.log into the working directory.
  if (chdir(folder.c_str()) != 0) {
    std::perror(folder.c_str());
    return 1;
  }
  const std::string command_line = std::string(argv[3]) + " -t " + std::to_string(minutes);
  TavrinHostWindow *no_window = nullptr;
  int32_t remote = 1;
  if (tavrin_init(&no_window, command_line.c_str(), folder.c_str(), out_dir.c_str(), &remote) !=
      0) {
    std::fprintf(stderr, "tavrin_work_counts: initialisation failed (see %s/console.log)\n",
                 folder.c_str());
    tavrin_undo_init();
    return 1;
  }
  auto to_run = static_cast<int32_t>(minutes);
  const int done = tavrin_sim(&to_run, "");
  const tavrin::WorkCounts counts = tavrin::engine().loop.counts;
  tavrin_undo_init();
  if (done < 0) {
    std::fprintf(stderr, "tavrin_work_counts: simulation failed\n");
    return 1;
  }
  std::printf("work %llu %llu %llu %llu\n", static_cast<unsigned long long>(counts.lot_steps),
              static_cast<unsigned long long>(counts.queue_visits),
              static_cast<unsigned long long>(counts.machine_visits),
              static_cast<unsigned long long>(counts.group_visits));
  return 0;
}
