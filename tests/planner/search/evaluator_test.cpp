// Folding in a state and over value sets, the ground action view and the
// novelty table.

#include <gtest/gtest.h>

#include <random>

#include "planner/model/errors.h"
#include "planner/search/all_values_evaluator.h"
#include "planner/search/classical_action.h"
#include "planner/search/search_state.h"
#include "planner/search/tsimple.h"
#include "tests/planner/model/expression_fixture.h"
#include "tests/planner/search/search_fixture.h"

namespace vesko {
namespace {

class EvaluatorTest : public model::ExpressionTest {
 protected:
  // Returns the message of whatever standard exception f throws. A call that wrongly succeeds
  // gives "no error", which then fails the comparison with the expected text.
  std::string error_of(const std::function<void()>& f) {
    try {
      f();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "no error";
  }
};

TEST_F(EvaluatorTest, StateEvaluatorReadsSlotsAndTestsArgumentBounds) {
  auto bounded = mf_.make_integer_type(integer(0), integer(3));
  auto p = std::make_shared<model::ParameterImpl>("k", bounded);
  auto g = mf_.make_fluent("g", mf_.make_integer_type(), {}, {p});
  Node* x = var("x");
  Node* g3 = ref(g, {i(3)});
  // The numbers are positions in the state: x is read from slot 0 and g(3) from slot 1.
  Interpretation slots{{x, 0}, {g3, 1}};
  SearchState s(2, 0);
  s.override_slot(0, i(3));
  s.override_slot(1, i(7));
  ExpressionEvaluator e(env_, slots, s);
  // x holds 3, so g(x) becomes g(3), whose slot holds 7, and 7 + 1 gives 8.
  EXPECT_EQ(e(f_.make_plus(ref(g, {x}), i(1))), i(8));
  // x + 1 is 4, above the parameter's upper bound of 3. The bound is tested before the slot is
  // looked up, so the error is not the one for an unknown fluent.
  EXPECT_THROW(e(ref(g, {f_.make_plus(x, i(1))})), OutOfBoundsValue);
  // A reference that is ground already reads its own slot, bounds tested.
  EXPECT_EQ(e(g3), i(7));
  EXPECT_THROW(e(ref(g, {i(4)})), OutOfBoundsValue);
  // A rational argument passes by value alone.
  EXPECT_EQ(error_of([&] { e(ref(g, {q(5, 2)})); }),
            "InternalError: Found an unexpected fluent: g(5/2)");
  // No slot of this state has been set. Reading one is an error that names the fluent, not a null
  // result.
  SearchState unset(2, 0);
  ExpressionEvaluator u(env_, slots, unset);
  EXPECT_EQ(error_of([&] { u(x); }),
            "InternalError: Found an uninitialized fluent: x");
  // The map evaluator tests no bounds and reports missing keys.
  ValueMap values{{x, i(4)}};
  // x is 4 here, also beyond the bound of 3, yet the error is about the missing key g(4).
  ExpressionEvaluatorFromMap m(env_, values);
  EXPECT_EQ(error_of([&] { m(ref(g, {x})); }),
            "InternalError: Found an unexpected fluent: g(4)");
}

TEST_F(EvaluatorTest, AllValuesRulesCoverEveryCombination) {
  Node* a = var("a");
  Node* b = bvar("b");
  Node* t = this->t();
  Node* fl = this->fl();
  // Each fluent has a set of possible values, and the evaluator returns every value the expression
  // can take over them.
  RelaxedValues sets{{a, {i(1), i(2)}}, {b, {t, fl}}};
  AllValuesEvaluator e(env_, sets);
  // Operands are chosen independently, even when they are the same fluent: a + a over {1, 2}
  // includes 3, from 1 + 2. Integer division drops the fraction toward zero, so -7 / 2 is -3 and
  // not -4, while a rational operand keeps the result exact, 1/2. Equality goes by value, so 2
  // equals 2/1. An empty conjunction is true and an empty disjunction false.
  struct Case {
    Node* expression;
    ValueSet expected;
  } cases[] = {
      {f_.make_plus(a, a), {i(2), i(3), i(4)}},
      {f_.make_div(i(-7), i(2)), {i(-3)}},
      {f_.make_div(q(1, 1), i(2)), {q(1, 2)}},
      {f_.make_times(i(2), q(3, 2)), {q(3, 1)}},
      {f_.make_equals(i(2), q(2, 1)), {t}},
      {f_.make_and(t, b), {t, fl}},
      {f_.make_and(t, fl), {fl}},
      {f_.make_or(fl, b), {t, fl}},
      {f_.make_and(std::vector<Node*>{}), {t}},
      {f_.make_or(std::vector<Node*>{}), {fl}},
      {f_.make_lt(a, i(2)), {t, fl}},
      {f_.make_not(b), {t, fl}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(e(c.expression), c.expected) << print_expression(c.expression);
  EXPECT_EQ(error_of([&] { e(f_.make_in(a, a)); }),
            "InvalidParameterError: Trying to evaluate a set in expression");
  std::vector<ValueSet> product{{i(1), i(2)}, {i(3)}};
  // Sets of two and one values combine into 2 * 1 tuples. The product of no sets is one empty
  // tuple, so its size is 1 and not 0.
  EXPECT_EQ(cartesian_product(product).size(), 2u);
  EXPECT_EQ(cartesian_product(std::vector<ValueSet>{}).size(), 1u);
}

TEST_F(EvaluatorTest, ClassicalViewsKeepEndEffectsAndRefuseConflicts) {
  Node* x = var("x");
  Node* p = bvar("p");
  auto at = [&](Node* time, Node* e) {
    return f_.make_temporal_expression(f_.make_point_interval(time), e);
  };
  Node* start = f_.make_start_anchor();
  Node* end = f_.make_end_anchor();
  auto problem = mf_.make_problem_instance({}, {}, {}, {}, {}, {}, {}, {});
  // The checks run while the ClassicalAction is constructed, so the conflicting bodies further
  // down throw from this call.
  auto view = [&](const std::string& name, std::vector<Node*> body) {
    return ClassicalAction(problem,
                           mf_.make_action(name, {}, false, {}, body, {}));
  };
  // x is set to 1 at the start and 2 at the end, and only the end value stays, although the end
  // effect is listed first. The condition p is kept once for each time, so the conjunction holds
  // it twice.
  ClassicalAction both = view(
      "both", {at(end, f_.make_assign(x, i(2))),
               at(start, f_.make_assign(x, i(1))), at(start, p), at(end, p)});
  ASSERT_EQ(both.effects().size(), 1u);
  EXPECT_EQ(both.effects().begin()->second->value, i(2));
  EXPECT_EQ(both.conditions().size(), 2u);
  EXPECT_EQ(both.condition(), f_.make_and(p, p));
  // With no conditions the condition is the constant true but the list of disjuncts is empty. Here
  // an empty list means nothing is required, not that nothing can satisfy it.
  ClassicalAction none = view("none", {});
  EXPECT_EQ(none.condition(), t());
  EXPECT_TRUE(none.dnf_condition().empty());
  // A conjunction of literals is its one disjunct, each fact once, in the
  // order a hash set of its leaves lists them (past a few buckets' worth).
  for (int n : {1, 2, 5, 13, 40}) {
    std::vector<Node*> body;
    for (int k = 0; k < n; ++k) {
      Node* b = bvar("c" + std::to_string(k));
      body.push_back(at(start, k % 3 ? b : f_.make_not(b)));
      // This repeats some leaves and contradicts others: c4 is required at both times, while c0 is
      // negated at the start and plain at the end. For n = 5 that makes seven leaves, six of them
      // distinct.
      if (k % 4 == 0) body.push_back(at(end, b));
    }
    ClassicalAction plain = view("plain", body);
    auto leaves = plain.predicates_conditions();
    ASSERT_EQ(plain.dnf_condition().size(), 1u);
    // The iteration order of a hash set can depend on how it was filled, so the set is built from
    // the leaves in their own order before the sequences are compared.
    std::unordered_set<Node*> set(leaves.begin(), leaves.end());
    auto d = plain.dnf_condition()[0];
    EXPECT_EQ(std::vector<Node*>(d.begin(), d.end()),
              std::vector<Node*>(set.begin(), set.end()))
        << n;
  }

  // An assignment without an interval counts as one at the start, so the first body conflicts even
  // though both values are 1. In the second, start + 1 is neither end of the action, and x is also
  // set at the start.
  struct Case {
    std::vector<Node*> body;
    std::string message;
  } cases[] = {
      {{f_.make_assign(x, i(1)), at(start, f_.make_assign(x, i(1)))},
       "InternalError: Found two contradicting effects of the same action at "
       "the same time: in action bad"},
      {{at(start, f_.make_assign(x, i(1))),
        at(f_.make_plus(start, i(1)), f_.make_assign(x, i(2)))},
       "InternalError: Actions with complex self-interfering effects are not "
       "supported: in action bad effect [(start + 1)] (x := 2)"},
      {{at(start, f_.make_gt(f_.make_duration_anchor(), i(1)))},
       "InternalError: Duration anchor cannot be used in temporal expression: "
       "[start] (duration > 1)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(error_of([&] { view("bad", c.body); }), c.message);

  // The value of not p is unknown until a state is given, so the action may add either p or its
  // negation. The assignment to x adds nothing unless numeric facts are asked for, when it gives x
  // == 3.
  ClassicalAction flip = view(
      "flip", {f_.make_assign(p, f_.make_not(p)), f_.make_assign(x, i(3))});
  EXPECT_EQ(flip.predicates_added(false),
            (std::unordered_set<Node*>{p, f_.make_not(p)}));
  ClassicalAction numeric = view("numeric", {f_.make_assign(x, i(3))});
  EXPECT_TRUE(numeric.predicates_added(false).empty());
  EXPECT_EQ(numeric.predicates_added(true),
            (std::unordered_set<Node*>{f_.make_equals(x, i(3))}));
}

TEST_F(EvaluatorTest, NoveltyRecordsEveryNewTupleOnce) {
  std::string text;
  for (int k = 0; k < 5; ++k)
    text += "fluent boolean f" + std::to_string(k) + " := false;\n";
  text += "[end] f0;\n";
  auto problem = testing::parse_anml(env_, text);
  env_.configuration().set_value("tsimple-heuristic", "blind");
  tsimple::TSimplePlanner planner(env_, problem, 0, nullptr);
  // The planner returns a raw pointer that the caller must delete, so the unique_ptr takes it over
  // at once.
  std::unique_ptr<tsimple::SearchState> s(planner.initial_state());
  // A null value asks about the whole state. The first call records its pairs, so the second finds
  // none new, and five fluents can't form a tuple of six. Sizes are recorded apart: single facts
  // are still new after the pairs.
  EXPECT_TRUE(planner.add_all_tuple_combinations(*s, 2, 0, nullptr));
  EXPECT_FALSE(planner.add_all_tuple_combinations(*s, 2, 0, nullptr));
  EXPECT_FALSE(planner.add_all_tuple_combinations(*s, 6, 0, nullptr));
  EXPECT_TRUE(planner.add_all_tuple_combinations(*s, 1, 0, nullptr));
  // Given a value, the call looks only at tuples with that value in slot 3. False is already
  // recorded there and true is not, and recording true as a single fact leaves its pairs new.
  EXPECT_FALSE(planner.add_all_tuple_combinations(*s, 1, 3, fl()));
  EXPECT_TRUE(planner.add_all_tuple_combinations(*s, 1, 3, t()));
  EXPECT_TRUE(planner.add_all_tuple_combinations(*s, 2, 3, t()));
}

// At width 2 the planner records the initial state's pairs slot by slot,
// as successors ask about them; the answers must be those of the table
// that records every pair at once.
TEST_F(EvaluatorTest, PairsRecordedSlotBySlotAnswerAsTheWholeTable) {
  std::mt19937 random(7);
  std::string text;
  for (int k = 0; k < 12; ++k)
    text += "fluent boolean f" + std::to_string(k) +
            " := " + (random() % 2 ? "true" : "false") + ";\n";
  text += "[end] f0;\n";
  env_.configuration().set_value("tsimple-heuristic", "blind");
  tsimple::TSimplePlanner lazy(env_, testing::parse_anml(env_, text), 2,
                               nullptr);
  tsimple::TSimplePlanner whole(env_, testing::parse_anml(env_, text), 0,
                                nullptr);
  std::unique_ptr<tsimple::SearchState> s(lazy.initial_state());
  std::unique_ptr<tsimple::SearchState> o(whole.initial_state());
  // The queries below send the same slot numbers to both planners, so the two states must agree
  // slot for slot.
  ASSERT_TRUE(*s == *o);
  // Only this planner is filled beforehand; the other is left to record the initial state's pairs
  // as the queries reach them.
  whole.add_all_tuple_combinations(*o, 2, 0, nullptr);
  for (int q = 0; q < 300; ++q) {
    // Each query starts again from the initial state and changes at most three slots, since a draw
    // may repeat a slot or write the value it already has.
    tsimple::SearchState next(*s);
    for (int w = 0; w < 3; ++w)
      next.override_slot(random() % next.size(), random() % 2 ? t() : fl());
    const std::size_t i = random() % next.size();
    Node* v = random() % 2 ? t() : fl();
    // The calls record as well as answer, so both planners must get the same queries in the same
    // order, one call each per round.
    EXPECT_EQ(lazy.add_all_tuple_combinations(next, 2, i, v),
              whole.add_all_tuple_combinations(next, 2, i, v))
        << "query " << q;
  }
}

}  // namespace
}  // namespace vesko
