#include "planner/search/state_table.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <vector>

#include "planner/search/search_state.h"
#include "tests/planner/model/expression_fixture.h"

namespace vesko {
namespace {

using Table = StateTable<SearchState>;
using Status = Table::Status;

class StateTableTest : public model::ExpressionTest {
 protected:
  // A fresh state object with the values of `values`.
  SearchState* make(const std::vector<int>& values) {
    kept_.push_back(std::make_unique<SearchState>(values.size(), 1));
    for (std::size_t k = 0; k < values.size(); ++k)
      kept_.back()->override_slot(k, i(values[k]));
    return kept_.back().get();
  }
  std::vector<std::unique_ptr<SearchState>> kept_;
};

TEST_F(StateTableTest, KeepsOneEntryPerValueWithItsMark) {
  Table table;
  EXPECT_EQ(table.find(make({1, 2})), Status::kAbsent);
  SearchState* a = make({1, 2});
  EXPECT_EQ(table.insert_open(a), Status::kAbsent);
  // Another object with the same values is the same state.
  SearchState* twin = make({1, 2});
  EXPECT_EQ(table.insert_open(twin), Status::kOpen);
  EXPECT_EQ(table.close(twin), Status::kOpen);
  EXPECT_EQ(table.find(a), Status::kClosed);
  EXPECT_EQ(table.close(a), Status::kClosed);
  EXPECT_EQ(table.size(), 1u);
  EXPECT_EQ(table.closed(), 1u);
  // Closing a state that is not in adds it closed.
  EXPECT_EQ(table.close(make({2, 1})), Status::kAbsent);
  EXPECT_EQ(table.find(make({2, 1})), Status::kClosed);
  std::vector<SearchState*> held;
  table.for_each([&](SearchState* s) { held.push_back(s); });
  EXPECT_EQ(held.size(), 2u);
  EXPECT_TRUE(held[0] == a || held[1] == a);
  table.erase(make({1, 2}));
  EXPECT_EQ(table.find(a), Status::kAbsent);
  EXPECT_EQ(table.closed(), 1u);
  table.clear();
  EXPECT_EQ(table.find(make({2, 1})), Status::kAbsent);
  EXPECT_EQ(table.size(), 0u);
}

// Random insertions, closings and removals against an ordered map of the
// values: enough states to grow the table several times and to wrap runs
// of probes around its end.
TEST_F(StateTableTest, AgreesWithAMapOfTheValuesUnderRandomChanges) {
  std::mt19937 random(7);
  Table table;
  std::map<std::vector<int>, Status> model;
  for (int step = 0; step < 60000; ++step) {
    std::vector<int> values = {static_cast<int>(random() % 40),
                               static_cast<int>(random() % 40),
                               static_cast<int>(random() % 3)};
    SearchState* s = make(values);
    auto it = model.find(values);
    const Status before = it == model.end() ? Status::kAbsent : it->second;
    // Removals are rarer than additions, so the table fills up.
    switch (random() % 8) {
      case 0:
      case 1:
        table.erase(s);
        if (it != model.end()) model.erase(it);
        break;
      case 2:
      case 3:
        ASSERT_EQ(table.close(s), before);
        model[values] = Status::kClosed;
        break;
      case 4:
        ASSERT_EQ(table.find(s), before);
        break;
      default:
        ASSERT_EQ(table.insert_open(s), before);
        if (before == Status::kAbsent) model[values] = Status::kOpen;
        break;
    }
    if (step % 1000 == 0 || step == 59999) {
      std::size_t closed = 0;
      for (const auto& [v, status] : model) {
        ASSERT_EQ(table.find(make(v)), status);
        closed += status == Status::kClosed;
      }
      ASSERT_EQ(table.size(), model.size());
      ASSERT_EQ(table.closed(), closed);
      std::size_t listed = 0;
      table.for_each([&](SearchState*) { ++listed; });
      ASSERT_EQ(listed, model.size());
    }
  }
  EXPECT_GT(model.size(), 2000u);
}

}  // namespace
}  // namespace vesko
