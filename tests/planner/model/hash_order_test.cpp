#include "planner/model/hash_order.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory_resource>
#include <random>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vesko::model {
namespace {

struct Key {};
struct Mixed {};

}  // namespace
}  // namespace vesko::model

// A hash that is not the address, as node pointers have.
template <>
struct std::hash<vesko::model::Mixed*> {
  std::size_t operator()(const vesko::model::Mixed* m) const noexcept {
    return (reinterpret_cast<std::uintptr_t>(m) >> 3) * 0x9e3779b97f4a7c15ULL;
  }
};

namespace vesko::model {
namespace {

std::vector<const void*> listed(const PointerHashOrder& order) {
  std::vector<const void*> out;
  for (auto e = order.first(); e != PointerHashOrder::kEnd;
       e = order.after(e))
    out.push_back(order.key(e));
  return out;
}

// Sequences of keys with repeats, spaced as heap and arena addresses are
// (8 to 48 bytes apart, or scattered), of 0 to 700 keys, hashed by address
// or by a hash of their own: the order kept is the one a fresh set lists, a
// map keyed the same way lists, and a set made from the range with a bucket
// hint of 0 lists; entries number the keys in the order first added.
template <class Key>
void expect_standard_order(std::uint64_t seed) {
  std::mt19937_64 random(seed);
  PointerHashOrder order;
  for (int round = 0; round < 400; ++round) {
    const std::size_t n = random() % 700;
    const std::uintptr_t base = (random() % (1u << 30)) << 4;
    const std::uintptr_t step = 8 * (1 + random() % 6);
    const std::size_t spread = 1 + random() % (2 * n + 1);
    std::vector<Key*> keys;
    for (std::size_t i = 0; i < n; ++i) {
      std::uintptr_t at = round % 5 == 0
                              ? (random() >> 16) << 3
                              : base + step * (random() % spread);
      keys.push_back(reinterpret_cast<Key*>(at));
    }
    const bool from_range = round % 2 == 1;
    order.clear(from_range);
    std::vector<const void*> firsts;
    std::unordered_set<Key*> set;
    std::pmr::unordered_map<Key*, std::size_t> map;
    for (Key* k : keys) {
      const auto [entry, fresh] = order.insert(k);
      EXPECT_EQ(fresh, set.insert(k).second);
      map.emplace(k, 0);
      if (fresh) firsts.push_back(k);
      ASSERT_EQ(order.key(entry), k);
    }
    std::unordered_set<Key*> ranged(keys.begin(), keys.end(), 0);
    std::vector<const void*> want(set.begin(), set.end());
    ASSERT_EQ(listed(order), want) << "round " << round;
    std::vector<const void*> by_map;
    for (const auto& [k, v] : map) by_map.push_back(k);
    EXPECT_EQ(by_map, want);
    EXPECT_EQ(std::vector<const void*>(ranged.begin(), ranged.end()), want);
    ASSERT_EQ(order.size(), firsts.size());
    for (std::size_t i = 0; i < firsts.size(); ++i)
      EXPECT_EQ(order.key(static_cast<std::uint32_t>(i + 1)), firsts[i]);
  }
}

TEST(PointerHashOrder, ListsKeysAsTheStandardContainersDo) {
  expect_standard_order<Key>(7);
  expect_standard_order<Mixed>(8);
}

}  // namespace
}  // namespace vesko::model
