// The open set's heap storage: a priority queue over it pops what one over
// a vector pops, across block boundaries and under ties.

#include "planner/temporal/blocked_vector.h"

#include <algorithm>
#include <queue>
#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace vesko::tp::ftp {
namespace {

// Ranks by the first value only, so that ties show which of equals the
// heap's moves bring up.
struct FirstLess {
  bool operator()(const std::pair<int, int>& a,
                  const std::pair<int, int>& b) const {
    return a.first < b.first;
  }
};

TEST(BlockedVector, HeapPopsAsOverAVector) {
  using Item = std::pair<int, int>;
  std::priority_queue<Item, BlockedVector<Item, 2>, FirstLess> blocked;
  std::priority_queue<Item, std::vector<Item>, FirstLess> plain;
  std::mt19937 random(7);
  int id = 0;
  // Grows past many blocks of four, drains partly, grows again, drains.
  for (int round : {300, -250, 200, -250}) {
    for (int i = 0; i < std::abs(round); ++i) {
      if (round > 0) {
        const Item item{static_cast<int>(random() % 5), id++};
        blocked.push(item);
        plain.push(item);
      } else {
        ASSERT_EQ(blocked.empty(), plain.empty());
        if (plain.empty()) break;
        ASSERT_EQ(blocked.top(), plain.top());
        blocked.pop();
        plain.pop();
      }
      ASSERT_EQ(blocked.size(), plain.size());
    }
  }
  EXPECT_TRUE(blocked.empty());
}

TEST(BlockedVector, IteratesInOrder) {
  BlockedVector<int, 2> v;
  for (int i = 0; i < 11; ++i) v.push_back(i * i);
  std::vector<int> seen(v.begin(), v.end());
  std::vector<int> expected;
  for (int i = 0; i < 11; ++i) expected.push_back(i * i);
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(v.end() - v.begin(), 11);
  EXPECT_EQ(v.begin()[9], 81);
  EXPECT_EQ(v.back(), 100);
  v.pop_back();
  EXPECT_EQ(v.back(), 81);
  EXPECT_EQ(v.size(), 10u);
}

}  // namespace
}  // namespace vesko::tp::ftp
