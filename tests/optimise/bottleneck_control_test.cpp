// The bottleneck control run's chunks: how many, and which of them start a lot.
#include "studies/bottleneck_control.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace tavrin::studies;

// Stands in for the engine behind run_bottleneck_chunks. simulate() alone advances chunk_index, so
// buffer_size() and chunk_started() must be called before it to see the chunk about to run.
struct ScriptedBottleneck : BottleneckEngine {
  std::vector<int> buffers;  // buffer read before chunk i (the last value for later chunks)
  std::vector<std::string> lot_lines;
  std::vector<int> minutes;
  std::vector<int> elapsed;
  int chunk_index = 0;
  int answer_of_last = 0;

  int buffer_size(int toolset) override {
    EXPECT_EQ(toolset, 7);
    // chunk_index counts from 0 here. The list must hold at least one value, because size() - 1
    // would wrap round on an empty one.
    return buffers[std::min<std::size_t>(chunk_index, buffers.size() - 1)];
  }
  void chunk_started(int chunk, int, int minutes_so_far) override {
    EXPECT_EQ(chunk, chunk_index + 1);
    elapsed.push_back(minutes_so_far);
  }
  int simulate(int chunk_minutes, const std::string &lot_line) override {
    ++chunk_index;
    minutes.push_back(chunk_minutes);
    lot_lines.push_back(lot_line);
    // Only the tenth chunk gives its own answer, which lets a test tell that the run returns the
    // answer of the last chunk.
    return chunk_index == 10 ? answer_of_last : chunk_minutes;
  }

  std::vector<int> chunks_with_lots() const {
    std::vector<int> chunks;
    for (std::size_t i = 0; i < lot_lines.size(); ++i)
      if (!lot_lines[i].empty()) chunks.push_back(static_cast<int>(i) + 1);
    return chunks;
  }
};

BottleneckPlan plan_of_ten_chunks() {
  BottleneckPlan plan;
  plan.chunk_minutes = 100;
  plan.total_minutes = 1000;
  plan.bottleneck = 7;
  plan.threshold = 5;
  plan.lot_line = manual_lot_line("512", "1", "0", "25", "0", "0", "0.0");
  return plan;
}

// A buffer equal to the threshold counts as full; only a smaller one starts a lot in an odd chunk.
TEST(BottleneckControl, AFullBottleneckStartsLotsInEvenChunksOnly) {
  ScriptedBottleneck engine;
  engine.buffers = {5};  // always at the threshold
  engine.answer_of_last = 37;
  EXPECT_EQ(run_bottleneck_chunks(plan_of_ten_chunks(), engine), 37);
  EXPECT_EQ(engine.minutes, std::vector<int>(10, 100));
  EXPECT_EQ(engine.chunks_with_lots(), (std::vector<int>{2, 4, 6, 8, 10}));
  EXPECT_EQ(engine.lot_lines[1], "1 512 1 0 25 1000 0 0 0.0");
  // The time passed to chunk_started() already includes the chunk about to run: 100 for the first.
  EXPECT_EQ(engine.elapsed, (std::vector<int>{100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}));
}

TEST(BottleneckControl, ABufferBelowTheThresholdStartsALotInEveryChunk) {
  ScriptedBottleneck engine;
  // Chunk 3 is odd and reads 9, so it starts no lot; chunk 4 also reads 9 but is even. From chunk
  // 5 on the last value, 0, repeats.
  engine.buffers = {4, 4, 9, 9, 0};
  engine.answer_of_last = 0;
  EXPECT_EQ(run_bottleneck_chunks(plan_of_ten_chunks(), engine), 0);
  EXPECT_EQ(engine.chunks_with_lots(), (std::vector<int>{1, 2, 4, 5, 6, 7, 8, 9, 10}));
}

TEST(BottleneckControl, ChunkCountIsTheWholeNumberOfChunksInTheTotal) {
  EXPECT_EQ(bottleneck_chunk_count(1000, 100), 10);
  // The division drops the remainder, so 1099 / 100 gives 10, and a chunk length of 0 or less
  // gives no chunks.
  EXPECT_EQ(bottleneck_chunk_count(1099, 100), 10);
  EXPECT_EQ(bottleneck_chunk_count(99, 100), 0);
  EXPECT_EQ(bottleneck_chunk_count(1000, 0), 0);
  EXPECT_EQ(bottleneck_chunk_count(1000, -5), 0);
  ScriptedBottleneck engine;
  engine.buffers = {0};
  BottleneckPlan plan = plan_of_ten_chunks();
  plan.chunk_minutes = 0;
  EXPECT_EQ(run_bottleneck_chunks(plan, engine), 0);
  EXPECT_TRUE(engine.minutes.empty());
}

}  // namespace
