/*
 * Splits a run into equal calls plus a remainder, e.g. 1234 minutes into 24 of 50 and 34.
 */
#include "sim_chunks.h"

namespace morvanta {

ChunkPlan plan_chunks(int32_t minutes) {
  if (minutes >= 1 && minutes <= 9) return {1, minutes, 0};
  if (minutes >= 10 && minutes <= 999) return {minutes / 10, 10, minutes % 10};
  if (minutes >= 1000 && minutes <= 100000) return {minutes / 50, 50, minutes % 50};
  return {1000, minutes / 1000, minutes % 1000};
}

}  // namespace morvanta
