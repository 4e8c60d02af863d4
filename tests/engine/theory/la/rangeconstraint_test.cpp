#include "engine/theory/la/rangeconstraint.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

namespace drvk::la {
namespace {

// Random sets and erasures over sparse high ids against a map: presence,
// the records' fields, a fresh record after an erasure, the id order of
// for_each, and references that survive the growth.
TEST(ConstraintTable, MatchesAMapUnderSetsAndErasures) {
  std::mt19937 rng(7);
  ConstraintTable table;
  std::map<int, int> model;  // id -> var
  RangeConstraint& first = table[5];
  first.var = 99;
  model[5] = 99;
  for (int step = 0; step < 20000; ++step) {
    const int id = static_cast<int>(rng() % 64) * 1000 + (rng() % 3);
    if (id == 5) continue;
    if (rng() % 3 == 0) {
      table.erase(id);
      model.erase(id);
      ASSERT_EQ(table.find(id), nullptr);
      continue;
    }
    RangeConstraint& rc = table[id];
    if (model.count(id) == 0) {
      ASSERT_EQ(rc.var, 0) << "a new record is the default one";
      ASSERT_TRUE(rc.inactive && !rc.assumed && !rc.implied);
      ASSERT_EQ(rc.bound.real().sign(), 0);
      rc.assumed = true;
      rc.bound = DNumber(QNumber(id));
    }
    rc.var = step;
    model[id] = step;
  }
  EXPECT_EQ(first.var, 99);
  std::vector<std::pair<int, int>> seen;
  table.for_each([&](int id, const RangeConstraint& rc) {
    seen.emplace_back(id, rc.var);
    EXPECT_EQ(rc.bound.real(), id == 5 ? QNumber(0) : QNumber(id));
  });
  const std::vector<std::pair<int, int>> want(model.begin(), model.end());
  EXPECT_EQ(seen, want);
  for (const auto& [id, var] : model) EXPECT_EQ(table.at(id).var, var);
  EXPECT_FALSE(table.count(-1));
  EXPECT_FALSE(table.count(1 << 30));
  EXPECT_THROW(table.at(3), std::out_of_range);
}

}  // namespace
}  // namespace drvk::la
