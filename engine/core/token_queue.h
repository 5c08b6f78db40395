// A first-in first-out queue of lot tokens on a ring buffer. The storage only
// grows, so a queue that has reached its working size never allocates again;
// used for the transport queues and the exit queue of the lot mover, and for
// the departures of a tool set.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shared/tavrin_records.h"

namespace tavrin {

// Packed to 20 bytes (four-byte aligned): a tool set keeps its departure box
// beside its ring on the cache line that a return and a departure both read.
#pragma pack(push, 4)
class TokenQueue {
 public:
  TokenQueue() = default;
  TokenQueue(const TokenQueue &other)
      : slots_(other.capacity_ == 0 ? nullptr : new LotToken[other.capacity_]),
        capacity_(other.capacity_),
        count_(other.count_) {
    for (std::uint32_t i = 0; i < count_; ++i) slots_[i] = other.at(i);
  }
  TokenQueue(TokenQueue &&other) noexcept
      : slots_(other.slots_), capacity_(other.capacity_), head_(other.head_), count_(other.count_) {
    other.slots_ = nullptr;
    other.capacity_ = other.head_ = other.count_ = 0;
  }
  TokenQueue &operator=(TokenQueue other) noexcept {
    swap(other);
    return *this;
  }
  ~TokenQueue() { delete[] slots_; }

  bool empty() const { return count_ == 0; }
  // The next token makes the ring grow.
  bool full() const { return count_ == capacity_; }
  std::size_t size() const { return count_; }

  const LotToken &front() const { return slots_[head_]; }
  const LotToken &back() const { return at(count_ - 1); }

  void push_back(const LotToken &token) { emplace_back() = token; }

  // Makes room for one more token at the back and returns it, to be written
  // in place.
  LotToken &emplace_back() {
    if (count_ == capacity_) grow();
    LotToken &slot = slots_[(head_ + count_) & (capacity_ - 1)];
    ++count_;
    return slot;
  }

  void pop_front() {
    head_ = (head_ + 1) & (capacity_ - 1);
    --count_;
  }

  // Token i positions behind the front (0 = front).
  const LotToken &at(std::size_t i) const {
    return slots_[(head_ + i) & std::size_t{capacity_ - 1}];
  }

  void clear() {
    head_ = 0;
    count_ = 0;
  }

 private:
  void swap(TokenQueue &other) noexcept {
    LotToken *const slots = slots_;
    slots_ = other.slots_;
    other.slots_ = slots;
    const std::uint32_t capacity = capacity_, head = head_, count = count_;
    capacity_ = other.capacity_;
    head_ = other.head_;
    count_ = other.count_;
    other.capacity_ = capacity;
    other.head_ = head;
    other.count_ = count;
  }

  // Doubles the ring (its size stays a power of two) and unrolls the tokens.
  // Out of line: a queue at its working size never gets here.
  [[gnu::noinline]] void grow() {
    const std::uint32_t capacity = capacity_ == 0 ? 8 : capacity_ * 2;
    LotToken *const larger = new LotToken[capacity]();
    for (std::uint32_t i = 0; i < count_; ++i) larger[i] = at(i);
    delete[] slots_;
    slots_ = larger;
    capacity_ = capacity;
    head_ = 0;
  }

  LotToken *slots_ = nullptr;
  std::uint32_t capacity_ = 0;  // a power of two, or 0 before the first token
  std::uint32_t head_ = 0;
  std::uint32_t count_ = 0;
};
#pragma pack(pop)

static_assert(sizeof(TokenQueue) == 20 && alignof(TokenQueue) == 4);

}  // namespace tavrin
