// The engine's one kind of random generator: a 32-bit linear congruential
// generator in many seeded instances, with the draws built on it.
#pragma once

#include <cstdint>

namespace tavrin {

class RandomStream {
 public:
  RandomStream() = default;
  RandomStream(std::uint32_t seed, std::int32_t range) : state_(seed), range_(range) {}

  void seed(std::uint32_t seed, std::int32_t range) {
    state_ = seed;
    range_ = range;
  }
  std::uint32_t state() const { return state_; }
  std::int32_t range() const { return range_; }

  // Advances the state and returns the low 31 bits scaled to [0, 1).
  double unit();
  // Uniform integer in 0 .. range - 1.
  std::int32_t uniform();
  // Gamma variate in whole minutes with the given shape and scale; -1 for a
  // shape of 0 or less (no draw).
  std::int32_t gamma(double shape, double scale);

 private:
  std::uint32_t state_ = 0;
  std::int32_t range_ = 0;
};

// A unit draw that is never 0, so that its logarithm is finite (a 0 is drawn
// again).
inline double positive_unit(RandomStream &stream) {
  double u = stream.unit();
  while (u == 0.0) u = stream.unit();
  return u;
}

// Standard normal value by the polar method from a fresh generator state.
double polar_normal(std::uint32_t state);
// The same, drawn from a running stream (two units per attempt).
double polar_normal(RandomStream &stream);

// The number of hits among n trials that each hit with probability p, from a few
// draws of `stream` however large n is: by inversion while the rarer outcome is
// expected only a few times, otherwise by the normal approximation, rounded and
// kept within 0 to n. Formed by hand, so that a seed gives the same count with
// every standard library.
std::int32_t binomial_count(RandomStream &stream, std::int32_t n, double p);

// Duration d varied by a normal draw z with spread percent: d + round-away(sigma*z),
// at least 1.
std::int32_t normal_varied_duration(std::int32_t d, std::int32_t percent, double z);

}  // namespace tavrin
