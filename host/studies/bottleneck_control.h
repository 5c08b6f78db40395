// The bottleneck control run: the total time is simulated in chunks of a fixed
// length, and a new lot is started with every chunk, but only with every other chunk
// while the buffer of a chosen bottleneck tool set holds at least a given number of
// lots. Qt-free; the desktop window drives it through a BottleneckEngine.
#pragma once

#include <string>

namespace tavrin::studies {

// The engine calls a bottleneck control run makes.
class BottleneckEngine {
 public:
  virtual ~BottleneckEngine() = default;
  virtual int buffer_size(int toolset) = 0;                            // _Tavrin_GetBufferSize
  virtual int simulate(int minutes, const std::string &lot_line) = 0;  // _Tavrin_Sim
  // Called before each chunk's simulation with the chunk (from 1), the buffer just
  // read and the minutes simulated including this chunk, for the displays.
  virtual void chunk_started(int /*chunk*/, int /*buffer*/, int /*elapsed*/) {}
};

struct BottleneckPlan {
  int chunk_minutes = 0;  // h
  int total_minutes = 0;  // the run's total simulation time
  int bottleneck = 0;     // tool set whose buffer is watched
  int threshold = 0;      // L: at this many lots or more only every other chunk starts a lot
  std::string lot_line;   // the lot started with a chunk
};

// The number of chunks: total / h, none when h is not positive.
int bottleneck_chunk_count(int total_minutes, int chunk_minutes);

// Whether chunk i (from 1) starts a lot: always while the buffer is below the
// threshold, otherwise only in even chunks.
bool chunk_starts_lot(int chunk, int buffer, int threshold);

// The manual lot line of the new-lot fields, each field's text as typed: "1 " +
// process + " " + product + " " + attribute + " " + wafers + " 1000 " + priority +
// " " + step + " " + flow factor (the 1 and the 1000 stand in the lot number and start
// time places, which the engine ignores).
std::string manual_lot_line(const std::string &process, const std::string &product,
                            const std::string &attribute, const std::string &wafers,
                            const std::string &priority, const std::string &step,
                            const std::string &flow_factor);

// Runs the chunks. Answers the last answer of simulate(), 0 when no chunk was run.
int run_bottleneck_chunks(const BottleneckPlan &plan, BottleneckEngine &engine);

}  // namespace tavrin::studies
