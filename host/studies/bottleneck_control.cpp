// Chunk schedule of the bottleneck control run (see bottleneck_control.h).
#include "studies/bottleneck_control.h"

namespace tavrin::studies {

// Cuts a run into whole chunks and decides for each whether a lot starts with it.
// run_bottleneck_chunks reads the buffer, reports the chunk and then simulates it, so a decision
// rests on the state before that chunk. The division drops the remainder: 1000 minutes in chunks
// of 300 give 3 chunks and 900 simulated minutes.
int bottleneck_chunk_count(int total_minutes, int chunk_minutes) {
  return chunk_minutes > 0 && total_minutes > 0 ? total_minutes / chunk_minutes : 0;
}

bool chunk_starts_lot(int chunk, int buffer, int threshold) {
  return !(buffer >= threshold && chunk % 2 == 1);
}

std::string manual_lot_line(const std::string &process, const std::string &product,
                            const std::string &attribute, const std::string &wafers,
                            const std::string &priority, const std::string &step,
                            const std::string &flow_factor) {
  return "1 " + process + " " + product + " " + attribute + " " + wafers + " 1000 " + priority +
         " " + step + " " + flow_factor;
}

int run_bottleneck_chunks(const BottleneckPlan &plan, BottleneckEngine &engine) {
  const int chunks = bottleneck_chunk_count(plan.total_minutes, plan.chunk_minutes);
  int elapsed = 0;
  int answer = 0;
  for (int chunk = 1; chunk <= chunks; ++chunk) {
    const int buffer = engine.buffer_size(plan.bottleneck);
    elapsed += plan.chunk_minutes;
    engine.chunk_started(chunk, buffer, elapsed);
    const bool starts_lot = chunk_starts_lot(chunk, buffer, plan.threshold);
    // A chunk without a new lot is still simulated, with an empty lot line.
    answer = engine.simulate(plan.chunk_minutes, starts_lot ? plan.lot_line : std::string());
  }
  return answer;
}

}  // namespace tavrin::studies
