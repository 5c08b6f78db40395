// The delivered lots of the run in recording order, for the ".out" lot lines
// and the cycle time exports written at the end. A run of many years delivers
// tens of thousands of lots; they are kept packed (core/packed_fields.h), each
// against the lot recorded before it, about ten bytes a lot instead of the
// struct's thirty-six and a growing array's spare room.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "core/packed_fields.h"

namespace tavrin {

// One delivered lot, in recording order.
struct FinishedLot {
  std::int32_t lot = 0;
  std::int32_t proc = 0;
  std::int32_t prod = 0;
  std::int32_t wafers = 0;
  std::int32_t prio = 0;
  std::int32_t start = 0;
  std::int32_t due = 0;
  std::int32_t stop = 0;  // minute of recording
  std::int32_t dur = 0;   // stop - start
};

class FinishedLots {
  using Fields = packed::Fields<9>;

 public:
  FinishedLots() = default;
  FinishedLots(std::initializer_list<FinishedLot> lots);

  void push_back(const FinishedLot &lot);
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // The lot recorded last; only when not empty.
  const FinishedLot &back() const { return last_; }

  // Reads the lots back in recording order.
  class const_iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = FinishedLot;
    using difference_type = std::ptrdiff_t;
    using pointer = const FinishedLot *;
    using reference = const FinishedLot &;

    const_iterator(const std::uint8_t *at, const std::uint8_t *end);
    reference operator*() const { return lot_; }
    pointer operator->() const { return &lot_; }
    const_iterator &operator++();
    bool operator==(const const_iterator &other) const { return here_ == other.here_; }
    bool operator!=(const const_iterator &other) const { return here_ != other.here_; }

   private:
    void read();
    const std::uint8_t *here_;  // the current lot's bytes, `end_` past the last lot
    const std::uint8_t *next_;
    const std::uint8_t *end_;
    Fields fields_{};
    FinishedLot lot_;
  };
  const_iterator begin() const { return {bytes_.data(), bytes_.data() + bytes_.size()}; }
  const_iterator end() const {
    return {bytes_.data() + bytes_.size(), bytes_.data() + bytes_.size()};
  }

 private:
  static Fields fields_of(const FinishedLot &lot);
  static FinishedLot lot_of(const Fields &fields);

  std::vector<std::uint8_t> bytes_;
  std::size_t count_ = 0;
  Fields last_fields_{};
  FinishedLot last_;
};

}  // namespace tavrin
