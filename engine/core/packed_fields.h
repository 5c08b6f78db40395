// Records of whole numbers packed into bytes, each against the record before
// it: a mask of the fields that differ, then for each of them the difference
// as a variable-length number (seven bits a byte, small magnitudes first). Lots
// that follow one another mostly share their process, product, wafers and
// priority and start a few hundred minutes apart, so a record takes a few bytes
// where its struct takes forty. Every value comes back exactly as it went in.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavrin::packed {

template <std::size_t N>
using Fields = std::array<std::int32_t, N>;

// The 32-bit number with the low bits of `value`: a field packed as its
// distance from another field wraps where the engine's own subtraction would,
// and comes back exactly.
inline std::int32_t wrap(std::int64_t value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// `Bytes`: a std::vector<std::uint8_t> or any other container with push_back().
template <typename Bytes>
void put_number(Bytes &bytes, std::uint64_t value) {
  while (value >= 0x80) {
    bytes.push_back(static_cast<std::uint8_t>(value | 0x80));
    value >>= 7;
  }
  bytes.push_back(static_cast<std::uint8_t>(value));
}

inline std::uint64_t take_number(const std::uint8_t *&at) {
  std::uint64_t value = 0;
  for (int shift = 0;; shift += 7) {
    const std::uint8_t byte = *at++;
    value |= std::uint64_t{byte & 0x7Fu} << shift;
    if ((byte & 0x80) == 0) return value;
  }
}

// Appends `record` as it differs from `previous`.
template <std::size_t N, typename Bytes>
void put(Bytes &bytes, const Fields<N> &record, const Fields<N> &previous) {
  static_assert(N <= 64, "the mask is one 64-bit number");
  std::uint64_t mask = 0;
  for (std::size_t i = 0; i < N; ++i) {
    if (record[i] != previous[i]) mask |= std::uint64_t{1} << i;
  }
  put_number(bytes, mask);
  for (std::size_t i = 0; i < N; ++i) {
    if ((mask >> i & 1) == 0) continue;
    // The difference of two 32-bit numbers fits 33 bits; folding the sign into
    // the lowest bit keeps small steps back as short as small steps forward.
    const std::int64_t step = std::int64_t{record[i]} - previous[i];
    put_number(bytes, step >= 0 ? static_cast<std::uint64_t>(step) << 1
                                : (static_cast<std::uint64_t>(-(step + 1)) << 1) | 1);
  }
}

// Reads the record that put() appended after `previous`, and moves `at` past it.
template <std::size_t N>
Fields<N> take(const std::uint8_t *&at, const Fields<N> &previous) {
  Fields<N> record = previous;
  // Only the fields of the mask's bits are read: most records differ from the
  // one before in a few.
  constexpr std::uint64_t kFields = N == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << N) - 1;
  for (std::uint64_t mask = take_number(at) & kFields; mask != 0; mask &= mask - 1) {
    const auto i = static_cast<std::size_t>(std::countr_zero(mask));
    const std::uint64_t folded = take_number(at);
    // The sign unfolded: 2m is m, 2m + 1 is -m - 1 (all bits of m flipped);
    // the sum wraps to 32 bits as put() took the difference.
    const std::uint64_t step = (folded >> 1) ^ (0 - (folded & 1));
    record[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(previous[i]) +
                                          static_cast<std::uint32_t>(step));
  }
  return record;
}

}  // namespace tavrin::packed
