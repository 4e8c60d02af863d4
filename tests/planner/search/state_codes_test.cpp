#include "planner/search/state_codes.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "planner/search/search_state.h"
#include "tests/planner/model/expression_fixture.h"

namespace vesko {
namespace {

class StateCodesTest : public model::ExpressionTest {
 protected:
  SearchState make(const std::vector<int>& values) {
    SearchState s(values.size(), 1);
    for (std::size_t k = 0; k < values.size(); ++k) s.override_slot(k, i(values[k]));
    return s;
  }
  std::vector<int> read(const SearchState& s) {
    std::vector<int> out;
    for (std::size_t k = 0; k < s.size(); ++k)
      out.push_back(static_cast<int>(
          static_cast<long>(f_.get_integer_constant(s.value(k)))));
    return out;
  }
};

// Random states over 70 slots, one of which meets some 600 values, so the
// records widen from one bit to sixteen while earlier ones are held:
// every record reads back its values, records are equal exactly when the
// values are, and a record made from another by its changed slots is the
// record of the whole state.
TEST_F(StateCodesTest, RecordsKeepTheirValuesAndEqualityAcrossWidening) {
  constexpr std::size_t kSlots = 70;
  std::mt19937 random(3);
  StateCodes codes(kSlots);
  std::vector<std::vector<int>> held;
  std::vector<std::uint32_t> records;
  std::map<std::vector<int>, std::uint32_t> first;
  std::vector<unsigned> widths;
  for (int step = 0; step < 3000; ++step) {
    std::vector<int> values(kSlots);
    const bool derived = !held.empty() && random() % 2 == 0;
    std::size_t from = 0;
    std::vector<unsigned long> changed;
    if (derived) {
      from = random() % held.size();
      values = held[from];
      for (int n = static_cast<int>(random() % 4); n >= 0; --n) {
        const std::size_t k = random() % kSlots;
        values[k] = k == 0 ? static_cast<int>(random() % 600)
                           : static_cast<int>(random() % (k % 5 + 1));
        changed.push_back(k);
      }
    } else {
      values[0] = static_cast<int>(random() % (step / 5 + 1));
      for (std::size_t k = 1; k < kSlots; ++k)
        values[k] = static_cast<int>(random() % (k % 5 + 1));
    }
    SearchState s = make(values);
    // Derived records from the state or from the written values alike.
    std::vector<Node*> written;
    for (unsigned long k : changed) written.push_back(s.value(k));
    const std::uint32_t r =
        !derived        ? codes.pack(s)
        : step % 2 == 0 ? codes.pack_changed(records[from], s, changed)
                        : codes.pack_changed(records[from], changed, written);
    if (widths.empty() || widths.back() != codes.width())
      widths.push_back(codes.width());
    auto [it, fresh] = first.try_emplace(values, r);
    ASSERT_EQ(codes.equal(r, it->second), true);
    if (fresh) {
      for (std::size_t j = 0; j < records.size(); j += 7)
        ASSERT_EQ(codes.equal(r, records[j]), held[j] == values);
    }
    // A record given back is handed out again whole.
    if (step % 5 == 4) {
      codes.release(r);
      if (fresh) first.erase(it);
      continue;
    }
    held.push_back(values);
    records.push_back(r);
  }
  EXPECT_EQ(widths, (std::vector<unsigned>{1, 2, 4, 8, 16}));
  SearchState out(0, 1);
  for (std::size_t j = 0; j < records.size(); ++j) {
    codes.unpack(records[j], out);
    ASSERT_EQ(read(out), held[j]);
    ASSERT_EQ(out.hash(), make(held[j]).hash());
  }
}

}  // namespace
}  // namespace vesko
