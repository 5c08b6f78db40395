// The linear congruential generator and the draws built on it.
#include "core/random.h"

#include <cmath>

#include "frame/numeric.h"

namespace tavrin {

namespace {

constexpr std::uint32_t kMultiplier = 1103515245u;
constexpr std::uint32_t kIncrement = 12345u;
constexpr double kUnitScale = 4.656612873077393e-10;  // 2^-31
// Stands in for a unit value of exactly 0 where its logarithm is taken: half the
// generator's smallest step, so the draw stays finite and the sequence unchanged.
constexpr double kSmallestUnit = kUnitScale / 2;

double nonzero(double u) {
  return u > 0.0 ? u : kSmallestUnit;
}

}  // namespace

double RandomStream::unit() {
  state_ = state_ * kMultiplier + kIncrement;
  return static_cast<double>(state_ & 0x7FFFFFFFu) * kUnitScale;
}

std::int32_t RandomStream::uniform() {
  const double u = unit();
  // A range of 0 or less has no value to give; 0 keeps every caller in bounds.
  if (range_ <= 0) return 0;
  auto k = static_cast<std::int32_t>(u * range_);
  if (k == range_) k = range_ - 1;
  return k;
}

std::int32_t RandomStream::gamma(double shape, double scale) {
  const double a = shape;
  if (!(a > 0.0)) return -1;
  if (a == 1.0) {
    const double u = nonzero(unit());
    return truncate_to_int32(-std::trunc(std::log(u) * scale));
  }
  if (a > 1.0) {
    // Cheng's rejection algorithm GB.
    const double root = std::sqrt(2.0 * a - 1.0);
    const double a_inv = 1.0 / root;
    const double q = a + root;
    for (;;) {
      const double u1 = nonzero(unit());
      const double u2 = nonzero(unit());
      const double v = a_inv * std::log(u1 / (1.0 - u1));
      const double y = a * std::exp(v);
      const double z = u1 * u1 * u2;
      const double w = v * q + (a - 1.386294361) - y;
      if (w + 2.504077397 - 4.5 * z >= 0.0 || w >= std::log(z)) {
        return truncate_to_int32(y * scale);
      }
    }
  }
  // Ahrens and Dieter's rejection algorithm GS for shapes below 1.
  const double c = 1.0 + a * 0.36788794412;
  for (;;) {
    const double u1 = unit();
    const double u2 = nonzero(unit());
    const double p = c * u1;
    if (p <= 1.0) {
      const double x = std::pow(p, 1.0 / a);
      if (std::log(u2) <= -x) return truncate_to_int32(x * scale);
    } else {
      const double x = -std::log((c - p) / a);
      if (std::log(u2) <= (a - 1.0) * std::log(x)) return truncate_to_int32(x * scale);
    }
  }
}

double polar_normal(std::uint32_t state) {
  RandomStream stream(state, 0);
  return polar_normal(stream);
}

double polar_normal(RandomStream &stream) {
  double x1 = 0.0;
  double s = 0.0;
  // s = 0 has no direction; it is drawn again like s > 1.
  do {
    const double u1 = stream.unit();
    const double u2 = stream.unit();
    x1 = 2.0 * u1 - 1.0;
    const double x2 = 2.0 * u2 - 1.0;
    s = x1 * x1 + x2 * x2;
  } while (s > 1.0 || s == 0.0);
  return x1 * std::sqrt(-2.0 * std::log(s) / s);
}

std::int32_t binomial_count(RandomStream &stream, std::int32_t n, double p) {
  if (n <= 0 || !(p > 0.0)) return 0;
  if (p >= 1.0) return n;
  // Drawn for the rarer outcome, whose distribution has the shorter tail to walk.
  const bool rarer_is_miss = p > 0.5;
  const double q = rarer_is_miss ? 1.0 - p : p;
  const double mean = n * q;
  std::int64_t count = 0;
  if (mean < 30.0) {
    // Inversion: walk the distribution from 0 until it passes a unit draw. The
    // first term is at least e^-60 here (q is at most 1/2), so it does not
    // underflow; the walk ends at the latest when the terms do.
    const double u = stream.unit();
    const double ratio = q / (1.0 - q);
    double term = std::pow(1.0 - q, n);
    double sum = term;
    while (u >= sum && count < n && term > 0.0) {
      term *= ratio * static_cast<double>(n - count) / static_cast<double>(count + 1);
      sum += term;
      ++count;
    }
  } else {
    const double spread = std::sqrt(mean * (1.0 - q));
    const double x = std::floor(mean + spread * polar_normal(stream) + 0.5);
    count = x < 0.0 ? 0 : x > n ? n : static_cast<std::int64_t>(x);
  }
  return static_cast<std::int32_t>(rarer_is_miss ? n - count : count);
}

std::int32_t normal_varied_duration(std::int32_t d, std::int32_t percent, double z) {
  const auto sigma = static_cast<double>(std::int64_t{d} * percent / 100);
  const double shift = z > 0.0 ? sigma * z + 0.49 : sigma * z - 0.49;
  const std::int32_t varied = saturate_to_int32(std::int64_t{d} + truncate_to_int32(shift));
  return varied < 1 ? 1 : varied;
}

}  // namespace tavrin
