/*
 * Pins the cache's rules: a get counts as a use, a put beyond the capacity drops the entry left
 * unused longest, and a put on a present key replaces the value. A missing key gives null.
 */
#include "planner/learning/lru_cache.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vesko {
namespace {

TEST(LRUCacheTest, EvictsTheLeastRecentlyUsedAndReplacesInPlace) {
  LRUCache<int, std::string> cache(2);
  cache.put(1, "a");
  cache.put(2, "b");
  ASSERT_NE(cache.get(1), nullptr);  // 1 is now the most recent
  cache.put(3, "c");                 // evicts 2
  EXPECT_EQ(cache.get(2), nullptr);
  EXPECT_EQ(*cache.get(1), "a");
  cache.put(1, "z");  // replaces; no growth, no eviction
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_EQ(*cache.get(1), "z");
  EXPECT_EQ(*cache.get(3), "c");
}

TEST(LRUCacheTest, SmallCapacitiesAndKeysByObjectIdentity) {
  using Key = std::pair<std::shared_ptr<int>, unsigned long>;
  auto s = std::make_shared<int>(7);
  auto twin = std::make_shared<int>(7);

  // Capacity zero is allowed: put then stores nothing.
  LRUCache<Key, int, SharedIndexHash> none(0);
  none.put({s, 0}, 1);
  EXPECT_EQ(none.size(), 0u);
  EXPECT_EQ(none.get({s, 0}), nullptr);

  LRUCache<Key, int, SharedIndexHash> one(1);
  one.put({s, 0}, 1);
  one.put({s, 1}, 2);
  EXPECT_EQ(one.get({s, 0}), nullptr);
  EXPECT_EQ(*one.get({s, 1}), 2);

  LRUCache<Key, int, SharedIndexHash> cache(4);
  cache.put({s, 0}, 1);
  // twin also holds 7 but is another object. Shared pointers compare by address, so this key
  // misses.
  EXPECT_EQ(cache.get({twin, 0}), nullptr);
  EXPECT_EQ(*cache.get({s, 0}), 1);
}

}  // namespace
}  // namespace vesko
