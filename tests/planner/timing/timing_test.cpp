/*
 * Exercises three pieces of timing code: splitting a time point into an anchor and a rational
 * offset, folding duration constraints into bounds that are then written back as one expression,
 * and keeping an action's conditions and effects ordered by time. The duration tests run
 * constraints through update_duration_bound into a shared DurationBounds, then pass that to
 * update_duration_expression. Resulting nodes are compared by address, which works because the
 * factory f_ hands back one node for equal terms.
 */
#include "planner/timing/timing.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "planner/model/errors.h"
#include "tests/planner/model/expression_fixture.h"

namespace vesko::model {
namespace {

class TimingTest : public ExpressionTest {
 protected:
  Node* start() { return f_.make_start_anchor(); }
  Node* end() { return f_.make_end_anchor(); }
  Node* dur() { return f_.make_duration_anchor(); }

  // Starts from default bounds and folds the constraints in list order into the same value, so a
  // later constraint can only be seen together with the earlier ones.
  DurationBounds bounds_of(const std::vector<Node*>& constraints) {
    DurationBounds b;
    for (Node* c : constraints) update_duration_bound(f_, c, b);
    return b;
  }
};

TEST_F(TimingTest, SplitsTimePointsIntoAnchorAndOffset) {
  struct Case {
    Node* point;
    bool at_start;
    rational offset;
  };
  // A bare number counts from the start, so 3 gives start with offset 3. The offset of an end
  // point is the distance before the end: end - 1/2 yields 1/2, not -1/2. A start offset keeps its
  // sign, so start + -1 yields -1.
  const Case cases[] = {
      {start(), true, 0},
      {end(), false, 0},
      {f_.make_plus(start(), i(2)), true, 2},
      {f_.make_minus(end(), q(1, 2)), false, rational(integer(1), integer(2))},
      {i(3), true, 3},
      {f_.make_plus(start(), i(-1)), true, -1},
  };
  for (const Case& c : cases) {
    const auto [at_start, offset] = timing(f_, c.point);
    EXPECT_EQ(at_start, c.at_start) << print(c.point);
    EXPECT_EQ(offset, c.offset) << print(c.point);
  }
}

TEST_F(TimingTest, RejectsOtherTimePoints) {
  Node* x = var("x");
  // Matching goes by shape, not by value: start - 1 is refused although start + -1 is accepted,
  // and the anchor has to be the first operand. A sum with a single operand is refused too.
  for (Node* bad : {f_.make_plus(end(), i(1)), f_.make_minus(start(), i(1)),
                    f_.make_plus(i(1), start()), f_.make_plus(start(), x), x,
                    f_.make_plus(std::vector<Node*>{start()})}) {
    EXPECT_THROW(timing(f_, bad), InternalError) << print(bad);
  }
  try {
    timing(f_, f_.make_plus(std::vector<Node*>{start()}));
  } catch (const InternalError& e) {
    EXPECT_NE(std::string(e.what()).find("two operands"), std::string::npos);
  }
}

TEST_F(TimingTest, TightensBoundsAndWritesThemBack) {
  auto r = [&](long v) { return f_.make_rational_constant(rational(v)); };
  auto conj = [&](std::vector<Node*> ops) { return f_.make_and(ops); };
  struct Case {
    std::vector<Node*> constraints;
    Node* expected;
  };
  // Bounds come back as rational constants even when integers went in, hence r(...) on the
  // expected side. At equal values the strict bound wins: > 2 with >= 2 leaves > 2. An upper bound
  // alone gets the lower bound 0 beside it, so <= 0 closes the range at both ends and collapses to
  // = 0.
  const Case cases[] = {
      {{f_.make_and(f_.make_ge(dur(), i(2)), f_.make_le(dur(), i(5)))},
       conj({f_.make_ge(dur(), r(2)), f_.make_le(dur(), r(5))})},
      {{f_.make_equals(dur(), i(4))}, f_.make_equals(dur(), r(4))},
      {{f_.make_assign(dur(), q(4, 1))}, f_.make_equals(dur(), r(4))},
      {{f_.make_gt(dur(), i(2)), f_.make_ge(dur(), i(2))},
       conj({f_.make_gt(dur(), r(2))})},
      {{f_.make_le(dur(), i(5)), f_.make_lt(dur(), i(5)),
        f_.make_le(dur(), i(5))},
       conj({f_.make_ge(dur(), r(0)), f_.make_lt(dur(), r(5))})},
      {{f_.make_ge(dur(), i(3))}, conj({f_.make_ge(dur(), r(3))})},
      {{f_.make_le(dur(), i(0))}, f_.make_equals(dur(), r(0))},
      // Upper bounds at or below zero are real bounds, so a contradiction
      // stays a contradiction.
      {{f_.make_lt(dur(), i(0))},
       conj({f_.make_ge(dur(), r(0)), f_.make_lt(dur(), r(0))})},
      {{f_.make_le(dur(), i(-1))},
       conj({f_.make_ge(dur(), r(0)), f_.make_le(dur(), r(-1))})},
      {{f_.make_ge(dur(), i(5)), f_.make_le(dur(), i(3))},
       conj({f_.make_ge(dur(), r(5)), f_.make_le(dur(), r(3))})},
  };
  for (const Case& c : cases) {
    Node* got = update_duration_expression(f_, bounds_of(c.constraints));
    EXPECT_EQ(got, c.expected) << print(got);
  }
}

TEST_F(TimingTest, RejectsOtherConstraintsKeepingEarlierOperands) {
  DurationBounds b;
  Node* bad = f_.make_ge(i(5), dur());
  try {
    // The conjunction is folded from left to right, so the bound 2 is already stored when the
    // mirrored form 5 >= duration throws.
    update_duration_bound(f_, f_.make_and(f_.make_ge(dur(), i(2)), bad), b);
    FAIL();
  } catch (const InternalError& e) {
    EXPECT_EQ(std::string(e.what()), "InternalError: " + print(bad));
  }
  EXPECT_EQ(b.lower.value, rational(2));
  EXPECT_THROW(update_duration_bound(f_, f_.make_le(dur(), var("x")), b),
               InternalError);
}

// The time line is kept from action to action: after a clear, a shorter or
// differently ordered set of times must not see the last action's times or
// events.
TEST(ActionTimesTest, KeepsTimesInOrderAcrossClears) {
  ActionTimes<int> line;
  // Flattens an entry to its conditions, a -1 as separator, then its effects; the test values are
  // positive, so -1 cannot be mistaken for one.
  auto contents = [&] {
    std::vector<std::pair<rational, std::vector<int>>> out;
    for (const auto& e : line) {
      std::vector<int> all = e.conditions;
      all.push_back(-1);
      all.insert(all.end(), e.effects.begin(), e.effects.end());
      out.emplace_back(e.time, all);
    }
    return out;
  };
  using Line = std::vector<std::pair<rational, std::vector<int>>>;
  line.at(rational(3)).effects.push_back(1);
  line.at(rational(0)).conditions.push_back(2);
  line.at(rational(integer(1), integer(2))).conditions.push_back(3);
  line.at(rational(3)).conditions.push_back(4);
  line.at(rational(0)).effects.push_back(5);
  EXPECT_EQ(contents(), (Line{{rational(0), {2, -1, 5}},
                              {rational(integer(1), integer(2)), {3, -1}},
                              {rational(3), {4, -1, 1}}}));
  line.clear();
  EXPECT_TRUE(contents().empty());
  line.at(rational(-1)).effects.push_back(6);
  line.at(rational(7)).conditions.push_back(7);
  line.at(rational(-2)).conditions.push_back(8);
  // Asking for a time is enough to create its entry, which then shows up with neither conditions
  // nor effects.
  line.at(rational(0));
  EXPECT_EQ(contents(), (Line{{rational(-2), {8, -1}},
                              {rational(-1), {-1, 6}},
                              {rational(0), {-1}},
                              {rational(7), {7, -1}}}));
}

}  // namespace
}  // namespace vesko::model
