// The token ring: first in, first out across its wrap and its growth, and
// copies and moves that own their storage (the lot mover keeps a vector of
// rings, which copies and moves them).
#include "core/token_queue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace core_test {
namespace {

using tavrin::LotToken;
using tavrin::TokenQueue;

LotToken lot(std::int32_t number) {
  LotToken token{};
  token.lot = number;
  return token;
}

// The lots from front to back.
std::vector<std::int32_t> lots_of(const TokenQueue &queue) {
  std::vector<std::int32_t> lots;
  for (std::size_t i = 0; i < queue.size(); ++i) lots.push_back(queue.at(i).lot);
  return lots;
}

TEST(TokenQueue, KeepsItsOrderAcrossTheWrapAndGrowth) {
  TokenQueue queue;
  EXPECT_TRUE(queue.empty());
  std::int32_t next_in = 1, next_out = 1;
  // Six in, four out, twice: the front wraps past the end of the first eight slots.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 6; ++i) queue.push_back(lot(next_in++));
    for (int i = 0; i < 4; ++i) {
      ASSERT_EQ(queue.front().lot, next_out++);
      queue.pop_front();
    }
  }
  // Four wait, the first at slot 0 of 8 after the wrap; twenty more make it grow twice.
  for (int i = 0; i < 20; ++i) queue.emplace_back() = lot(next_in++);
  ASSERT_EQ(queue.size(), 24u);
  EXPECT_EQ(queue.back().lot, next_in - 1);
  while (!queue.empty()) {
    ASSERT_EQ(queue.front().lot, next_out++);
    queue.pop_front();
  }
  EXPECT_EQ(next_out, next_in);
  queue.push_back(lot(99));
  EXPECT_EQ(lots_of(queue), std::vector<std::int32_t>{99});
}

TEST(TokenQueue, CopiesAndMovesOwnTheirTokens) {
  TokenQueue queue;
  for (std::int32_t i = 1; i <= 7; ++i) queue.push_back(lot(i));
  for (int i = 0; i < 5; ++i) queue.pop_front();
  for (std::int32_t i = 8; i <= 12; ++i) queue.push_back(lot(i));  // wrapped: 6 .. 12
  const std::vector<std::int32_t> expected{6, 7, 8, 9, 10, 11, 12};

  TokenQueue copy(queue);
  copy.pop_front();
  copy.push_back(lot(13));
  EXPECT_EQ(lots_of(queue), expected);
  EXPECT_EQ(lots_of(copy), (std::vector<std::int32_t>{7, 8, 9, 10, 11, 12, 13}));

  TokenQueue assigned;
  assigned.push_back(lot(50));
  assigned = queue;
  EXPECT_EQ(lots_of(assigned), expected);
  assigned = TokenQueue{};  // an empty ring has no storage and grows again
  EXPECT_TRUE(assigned.empty());
  assigned.push_back(lot(51));
  EXPECT_EQ(lots_of(assigned), std::vector<std::int32_t>{51});

  TokenQueue moved(std::move(queue));
  EXPECT_EQ(lots_of(moved), expected);
  EXPECT_TRUE(queue.empty());  // NOLINT(bugprone-use-after-move): a moved ring is empty
  queue.push_back(lot(60));
  EXPECT_EQ(lots_of(queue), std::vector<std::int32_t>{60});

  std::vector<TokenQueue> rings(3, moved);
  rings.resize(40);  // moved on reallocation
  for (std::size_t r = 0; r < 3; ++r) EXPECT_EQ(lots_of(rings[r]), expected) << r;
  EXPECT_TRUE(rings[39].empty());
}

}  // namespace
}  // namespace core_test
