// Conditions, effects and bounds read against a temporal state.

#include "planner/temporal/search_state.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "planner/model/errors.h"
#include "tests/planner/model/expression_fixture.h"

namespace vesko::tp {
namespace {

// The smallest concrete state: the update functions read only the values.
class PlainState : public SearchState {
 public:
  using SearchState::SearchState;
  unsigned long open_actions() const override { return 0; }
  TodoSizes todo_sizes() const override { return {}; }
};

// Starts each test with x = 3 and y = 7, both bounded to [0, 10], b false and g(o) = -5 without
// bounds. GoogleTest builds a new fixture per test, so no write carries over.
class StateUpdateTest : public model::ExpressionTest {
 protected:
  void SetUp() override {
    auto bounded = mf_.make_integer_type(integer(0), integer(10));
    x_ = var("x", bounded);
    y_ = var("y", bounded);
    b_ = bvar("b");
    g_ = fluent("g", 1);
    o_ = instance("o");
    go_ = ref(g_, {o_});
    // These numbers must match the slots written below and stay under the four that state_ is made
    // with.
    index_ = {{x_, 0}, {y_, 1}, {b_, 2}, {go_, 3}};
    state_.override_slot(0, i(3));
    state_.override_slot(1, i(7));
    state_.override_slot(2, fl());
    state_.override_slot(3, i(-5));
  }
  // Hands back the message so that tests can compare its full text; a call that fails to throw
  // shows up as "no error".
  std::string error_of(const std::function<void()>& f) {
    try {
      f();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "no error";
  }
  bool apply_to_state(Node* e) { return apply(env_, state_, e, index_); }

  Node *x_, *y_, *b_, *o_, *go_;
  std::shared_ptr<model::FluentImpl> g_;
  Interpretation index_;
  PlainState state_{4, 1};
};

TEST_F(StateUpdateTest, ConjunctionsReadTheOldState) {
  // x := y and y := x swap.
  EXPECT_TRUE(apply_to_state(
      f_.make_and({f_.make_assign(x_, y_), f_.make_assign(y_, x_)})));
  // If the second assignment saw the first one's result, both slots would hold 7.
  EXPECT_EQ(state_.value(0), i(7));
  EXPECT_EQ(state_.value(1), i(3));
  // The later of two assignments of one fluent wins.
  EXPECT_TRUE(apply_to_state(
      f_.make_and({f_.make_assign(x_, i(1)), f_.make_assign(x_, i(2))})));
  EXPECT_EQ(state_.value(0), i(2));
  // A grounded argument writes the slot of the ground reference.
  EXPECT_TRUE(apply_to_state(f_.make_assign(go_, f_.make_plus(x_, i(4)))));
  // x is 2 by now, so the sum is 6.
  EXPECT_EQ(state_.value(3), i(6));
  // The empty conjunction changes nothing.
  EXPECT_TRUE(apply_to_state(f_.make_and(std::vector<Node*>{})));
  EXPECT_EQ(state_.value(0), i(2));
}

TEST_F(StateUpdateTest, BoundViolationLeavesTheStateUnchanged) {
  // y := 0 fits its type, but x := 3 + 8 gives 11, above 10. The refusal covers the whole
  // conjunction, so y keeps 7 although its own assignment is valid and comes first.
  EXPECT_FALSE(apply_to_state(f_.make_and(
      {f_.make_assign(y_, i(0)), f_.make_assign(x_, f_.make_plus(x_, i(8)))})));
  EXPECT_EQ(state_.value(0), i(3));
  EXPECT_EQ(state_.value(1), i(7));
  EXPECT_FALSE(apply_to_state(f_.make_assign(y_, i(-1))));
  EXPECT_EQ(state_.value(1), i(7));
  // A timed assignment is accepted as it stands.
  Node* at_start = f_.make_point_interval(f_.make_start_anchor());
  EXPECT_TRUE(apply_to_state(
      f_.make_temporal_expression(at_start, f_.make_assign(b_, t()))));
  EXPECT_EQ(state_.value(2), t());
}

// Only the range is tested, not whether the value is whole: 5/2 passes for the integer x, while
// 21/2 is refused for exceeding 10. A boolean fluent or a number without bounds accepts the
// numbers tried here.
TEST_F(StateUpdateTest, BoundsAreInclusiveAndOnlyNumericTypesHaveThem) {
  auto x = f_.get_fluent_from_reference(x_);
  auto r = fluent("r", 0, mf_.make_rational_type(rational(-1), rational(1, 2)));
  const struct {
    std::shared_ptr<model::FluentImpl> fluent;
    Node* value;
    bool fits;
  } cases[] = {
      {x, i(0), true},
      {x, i(10), true},
      {x, i(-1), false},
      {x, i(11), false},
      {x, q(5, 2), true},
      {x, q(21, 2), false},
      {r, q(1, 2), true},
      {r, q(51, 100), false},
      {r, i(-1), true},
      {r, i(-2), false},
      {f_.get_fluent_from_reference(b_), i(99), true},
      {g_, i(-1000), true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(check_bounds(env_, c.fluent, c.value), c.fits)
        << c.fluent->name() << " " << print(c.value);
  // A value that is no number raises an error for a bounded fluent instead of counting as out of
  // range.
  EXPECT_EQ(error_of([&] { check_bounds(env_, x, t()); }),
            "InvalidParameterError: A rational constant was expected, got "
            "true");
}

TEST_F(StateUpdateTest, CheckFoldsConditionsAndReportsWhatItCannot) {
  EXPECT_TRUE(check(env_, state_, f_.make_lt(x_, y_), index_));
  EXPECT_FALSE(
      check(env_, state_, f_.make_and(b_, f_.make_lt(x_, y_)), index_));
  // The sum folds to 3 + 1 = 4, and the message shows that folded value, not the expression.
  EXPECT_EQ(
      error_of([&] { check(env_, state_, f_.make_plus(x_, i(1)), index_); }),
      "InternalError: A boolean constant was expected: 4");
  // Every operand is evaluated, so an unset fluent is found behind a false
  // one.
  Node* z = var("z");
  Interpretation wider = index_;
  // Slot 4 exists in the five-slot state but is never written, while the other four are copied, so
  // z is the only unset fluent.
  wider[z] = 4;
  PlainState unset(5, 1);
  for (int k = 0; k < 4; ++k) unset.override_slot(k, state_.value(k));
  // b is false, so an evaluation that stopped at the first false operand would return false here
  // and raise nothing.
  EXPECT_EQ(error_of([&] { check(env_, unset, f_.make_and(b_, z), wider); }),
            "InternalError: Found an uninitialized fluent: z");
  // The increase is refused for its kind, not its result, since 3 + 1 would fit the bounds.
  EXPECT_EQ(error_of([&] { apply_to_state(f_.make_increase(x_, i(1))); }),
            "InternalError: Found an unsupported effect: (x :+= 1)");
}

}  // namespace
}  // namespace vesko::tp
