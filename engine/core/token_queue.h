// A first-in first-out queue of lot tokens on a ring buffer. The storage only
// grows, so a queue that has reached its working size never allocates again;
// used for the transport queues and the exit queue of the lot mover, and for
// the departures of a tool set.
#pragma once

#include <cstddef>
#include <vector>

#include "shared/tavrin_records.h"

namespace tavrin {

class TokenQueue {
 public:
  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }

  const LotToken &front() const { return slots_[head_]; }
  const LotToken &back() const { return at(count_ - 1); }

  void push_back(const LotToken &token) { emplace_back() = token; }

  // Makes room for one more token at the back and returns it, to be written
  // in place.
  LotToken &emplace_back() {
    if (count_ == slots_.size()) grow();
    LotToken &slot = slots_[(head_ + count_) & (slots_.size() - 1)];
    ++count_;
    return slot;
  }

  void pop_front() {
    head_ = (head_ + 1) & (slots_.size() - 1);
    --count_;
  }

  // Token i positions behind the front (0 = front).
  const LotToken &at(std::size_t i) const { return slots_[(head_ + i) & (slots_.size() - 1)]; }

  void clear() {
    head_ = 0;
    count_ = 0;
  }

 private:
  // Doubles the ring (its size stays a power of two) and unrolls the tokens.
  // Out of line: a queue at its working size never gets here.
  [[gnu::noinline]] void grow() {
    std::vector<LotToken> larger(slots_.empty() ? 8 : slots_.size() * 2);
    for (std::size_t i = 0; i < count_; ++i) larger[i] = at(i);
    slots_.swap(larger);
    head_ = 0;
  }

  std::vector<LotToken> slots_;
  std::size_t head_ = 0;
  std::size_t count_ = 0;
};

}  // namespace tavrin
