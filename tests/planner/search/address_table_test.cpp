#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <unordered_map>
#include <vector>

#include "planner/search/hadd.h"

namespace vesko {
namespace {

// Keys added far past the size the table was made for, with lookups in
// between, against a map: every entry keeps its value through the growths
// and an absent key finds an empty entry.
TEST(AddressTableTest, GrowsPastItsExpectedSizeKeepingEveryEntry) {
  std::vector<int> objects(5000);
  std::vector<int*> keys;
  for (int& o : objects) keys.push_back(&o);
  std::shuffle(keys.begin(), keys.end(), std::mt19937(7));
  AddressTable<int, int> table(2, -1);
  std::unordered_map<int*, int> oracle;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    auto& e = table.entry(keys[i]);
    ASSERT_EQ(e.first, nullptr);
    EXPECT_EQ(e.second, -1);
    table.add(e, keys[i], static_cast<int>(i));
    oracle[keys[i]] = static_cast<int>(i);
    int* probe = keys[i / 2];
    EXPECT_EQ(table.entry(probe).first, probe);
    EXPECT_EQ(table.entry(probe).second, oracle[probe]);
  }
  for (int* k : keys) EXPECT_EQ(table.entry(k).second, oracle[k]);
  int outside = 0;
  EXPECT_EQ(table.entry(&outside).first, nullptr);
  EXPECT_EQ(table.entry(&outside).second, -1);
}

}  // namespace
}  // namespace vesko
