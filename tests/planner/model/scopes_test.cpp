/*
 * Checks how problems, user types and actions act as scopes: which names and expressions they
 * hold, in what order, and what they answer about their content. The fixture supplies a few shared
 * nodes, and the tests fill scopes with them and compare messages, listings or yes-and-no answers.
 * Node ids matter throughout, because expression sets are ordered by them and the duration test
 * depends on which constraint comes first. Larger cases are checked against a second computation:
 * adding a list one by one, or a transitive closure over a table of base links.
 */
#include "planner/model/scopes.h"

#include <gtest/gtest.h>

#include <random>

#include "planner/model/action.h"
#include "planner/model/constant.h"
#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/expression_factory.h"
#include "planner/model/fluent.h"
#include "planner/model/instance.h"
#include "planner/model/model_factory.h"
#include "planner/model/parameter.h"
#include "planner/model/problem_instance.h"
#include "planner/model/types.h"
#include "planner/model/user_type.h"

namespace vesko::model {
namespace {

class Scopes : public testing::Test {
 protected:
  // Conditions, effects and duration constraints all go into the one expression list; the action
  // tells them apart by the form of the node.
  std::shared_ptr<ActionImpl> action(const std::string& name,
                                     const std::vector<Node*>& exprs,
                                     bool process = false) {
    return mf.make_action(name, {}, process, {}, exprs, {});
  }
  // An empty result means that f threw nothing, so a test that expects a message fails in that
  // case as well.
  template <class F>
  std::string error_text(F f) {
    try {
      f();
    } catch (const VeskoError& e) {
      return e.what();
    }
    return "";
  }

  Environment env;
  ModelFactory& mf = *env.model_factory();
  ExpressionFactory& ef = env.expression_factory();
  Node* start = ef.make_start_anchor();
  Node* end = ef.make_end_anchor();
  Node* one = ef.make_integer_constant(1);
  std::shared_ptr<FluentImpl> x =
      mf.make_fluent("x", mf.make_rational_type(), {}, {});
  Node* rx = ef.make_fluent_reference(x, {});
  // Made before assign and so given the smaller id, which the test of the expression order relies
  // on. Swapping these two members would break it.
  Node* cond = ef.make_lt(rx, one);
  Node* assign = ef.make_assign(rx, one);
};

TEST_F(Scopes, OneNameSpacePerScope) {
  auto t = mf.make_user_type("T");
  auto p = std::make_shared<ProblemInstanceImpl>(env);
  // Actions, user types, fluents, instances and labels of a scope share one set of names, so a
  // clash is found across kinds: the fluent below is refused because of the action.
  p->add_action(action("a", {}));
  p->add_user_type(t);
  EXPECT_EQ(
      error_text([&] {
        p->add_fluent(mf.make_fluent("a", mf.make_boolean_type(), {}, {}));
      }),
      "RedefinitionError: Name 'a' already defined in this scope");
  // A user type is a scope of its own. The same name is accepted here although the type belongs to
  // the problem that already has an action called a.
  t->add_fluent(mf.make_fluent("a", mf.make_boolean_type(), {}, {}));
  EXPECT_TRUE(t->has_fluent("a"));

  p->add_instance(mf.make_instance("i", t));
  p->add_label("l", cond);
  EXPECT_EQ(error_text([&] { p->add_action(action("i", {})); }),
            "RedefinitionError: Name 'i' already defined in this scope");
  EXPECT_EQ(error_text([&] { p->add_action(action("l", {})); }),
            "RedefinitionError: Name 'l' already defined in this scope");
  // The wording follows the kind being added, not the kind already there: instances and labels
  // have messages of their own, while actions and fluents share the general one.
  EXPECT_EQ(error_text([&] { p->add_instance(mf.make_instance("a", t)); }),
            "RedefinitionError: Instance 'a' already defined");
  EXPECT_EQ(error_text([&] { p->add_label("T", cond); }),
            "RedefinitionError: Label 'T' already defined");

  p->add_set_type(mf.make_set_type(t));
  // The second set type is built directly, so it is a different object with the same element type,
  // and it must still count as a duplicate. The message prints the element type in full, including
  // the fluent added to it above, so changing that fluent changes the expected text.
  EXPECT_EQ(error_text([&] {
              p->add_set_type(std::make_shared<SetTypeBase>(env, t));
            }),
            "RedefinitionError: Set type 'set(type T with {\nfluent boolean "
            "a;\n};)' already defined in this scope");
  // The question takes the element type, not the set type.
  EXPECT_TRUE(p->has_set_type(t));
}

TEST_F(Scopes, ExpressionsAreOrderedByNodeId) {
  // The assignment goes in first and twice, yet it is listed once and after the condition, which
  // has the smaller id.
  ExpressionScope s(env);
  s.add_expression(assign);
  s.add_expression(cond);
  s.add_expression(assign);
  ASSERT_EQ(s.expressions().size(), 2u);
  EXPECT_EQ(*s.expressions().begin(), cond);  // made first
  // Added out of creation order, listed in it, each once; a null entry
  // sorts first.
  std::vector<Node*> made;
  for (int i = 0; i < 6; ++i)
    made.push_back(ef.make_integer_constant(1000 + i));
  ExpressionScope t(env);
  // Indices 1 and 4 occur twice and null is added twice, so ten calls must leave seven entries.
  for (int i : {4, 1, 5, 0, 1, 3, 2, 4}) t.add_expression(made[i]);
  t.add_expression(nullptr);
  t.add_expression(nullptr);
  std::vector<Node*> listed(t.expressions().begin(), t.expressions().end());
  made.insert(made.begin(), nullptr);
  EXPECT_EQ(listed, made);
  EXPECT_EQ(t.expressions().count(made[3]), 1u);
  EXPECT_EQ(t.expressions().count(cond), 0u);
}

// Filling a scope from a list holds what adding the list in turn holds:
// the order of ids, duplicates and null entries once, for a short list and
// a long one.
TEST_F(Scopes, ExpressionsSetFromAListAsIfAddedInTurn) {
  std::vector<Node*> made;
  for (int i = 0; i < 40; ++i)
    made.push_back(ef.make_integer_constant(2000 + i));
  // A fixed seed gives the same lists on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  // Size 0 shows that an empty list still clears what the scope held before. Size 100 draws from
  // only 40 nodes, so it is certain to contain duplicates.
  for (std::size_t size : {0, 1, 2, 8, 32, 33, 100}) {
    std::vector<Node*> list;
    for (std::size_t i = 0; i < size; ++i)
      list.push_back(rng() % 9 == 0 ? nullptr : made[rng() % made.size()]);
    ExpressionScope in_turn(env), at_once(env);
    // This entry has to be gone after set_expressions; if it were kept, the two listings would
    // differ.
    at_once.add_expression(cond);  // replaced
    for (Node* e : list) in_turn.add_expression(e);
    at_once.set_expressions(list);
    EXPECT_EQ(std::vector<Node*>(at_once.expressions().begin(),
                                 at_once.expressions().end()),
              std::vector<Node*>(in_turn.expressions().begin(),
                                 in_turn.expressions().end()))
        << size;
  }
}

TEST_F(Scopes, FeatureQuestionsDescendIntoUserTypes) {
  auto outer = mf.make_user_type("Outer");
  auto inner = mf.make_user_type("Inner");
  // The features go two levels below the problem, so a search that stops at the problem's direct
  // user types would miss them.
  outer->add_user_type(inner);
  auto p = std::make_shared<ProblemInstanceImpl>(env);
  p->add_user_type(outer);
  EXPECT_FALSE(p->has_temporal_uncertainty());
  EXPECT_FALSE(p->has_intermediate_effects());
  EXPECT_FALSE(p->has_processes());
  EXPECT_FALSE(p->has_sets());
  EXPECT_FALSE(p->has_forall());
  EXPECT_TRUE(p->is_ground(true));
  EXPECT_TRUE(p->is_ground(false));

  // A duration that may lie anywhere from 1 to 2 is what makes the action temporally uncertain.
  Node* uncertain = ef.make_in_assign(
      ef.make_duration_anchor(),
      ef.make_closed_interval(one, ef.make_integer_constant(2)));
  // The content is added after the questions were asked once, so the problem must not go on giving
  // its earlier answers.
  inner->add_action(action("u", {uncertain}));
  Node* forall = ef.make_forall({}, {cond});
  // The quantifier is wrapped in a negation, so looking at the top node of each expression is not
  // enough to find it.
  inner->add_action(action("q", {ef.make_not(forall)}));
  inner->add_action(action("proc", {}, true));
  auto set_of_outer = mf.make_set_type(outer);  // fluents hold types weakly
  inner->add_fluent(mf.make_fluent("s", set_of_outer, {}, {}));
  auto param = std::make_shared<ParameterImpl>("o", outer);
  inner->add_fluent(mf.make_fluent("pf", mf.make_boolean_type(), {}, {param}));
  EXPECT_TRUE(p->has_temporal_uncertainty());
  EXPECT_TRUE(p->has_processes());
  EXPECT_TRUE(p->has_sets());
  EXPECT_TRUE(p->has_forall());
  EXPECT_TRUE(outer->has_forall());
  EXPECT_TRUE(p->is_ground(true));  // only a fluent has parameters
  // The flag decides whether parameters of fluents are overlooked: with true they do not matter,
  // with false the one on pf makes the problem non-ground.
  EXPECT_FALSE(p->is_ground(false));
}

TEST_F(Scopes, ActionTimingQuestions) {
  Node* two = ef.make_integer_constant(2);
  Node* start_plus_1 = ef.make_plus(start, one);
  // A null upper bound asks for the single point lo instead of a closed interval.
  auto timed = [&](Node* lo, Node* hi, Node* body) {
    return ef.make_temporal_expression(hi == nullptr
                                           ? ef.make_point_interval(lo)
                                           : ef.make_closed_interval(lo, hi),
                                       body);
  };
  // The two answers are kept in separate columns because they can differ. For the assignment over
  // [start, end+1] the shifted end makes has_intermediate_effects true, while the listing looks
  // only at start and leaves the expression out.
  const struct {
    const char* what;
    Node* expr;
    bool intermediate;  // has_intermediate_effects
    bool listed;        // in intermediate_expressions
  } cases[] = {
      {"condition over [start, end]", timed(start, end, cond), false, false},
      {"condition over [start+1, end]", timed(start_plus_1, end, cond), true,
       true},
      {"assignment at [start+1]", timed(start_plus_1, nullptr, assign), true,
       true},
      // An assignment is judged by its first bound only.
      {"assignment over [start, end+1]",
       timed(start, ef.make_plus(end, one), assign), true, false},
      {"assignment at [end]", timed(end, nullptr, assign), false, false},
  };
  for (const auto& c : cases) {
    auto a = action(c.what, {c.expr});
    EXPECT_EQ(a->has_intermediate_effects(), c.intermediate) << c.what;
    EXPECT_EQ(a->intermediate_expressions().count(c.expr) == 1, c.listed)
        << c.what;
  }

  Node* d = ef.make_duration_anchor();
  // With false, having a duration constraint is enough, even a fixed one. With true it must leave
  // a choice: [1, 2] does, while [1] and [1, 1] both allow a single value. A constraint inside a
  // timed expression counts like a bare one.
  const struct {
    const char* what;
    Node* expr;
    bool any;     // is_temporally_uncertain(false)
    bool ranges;  // is_temporally_uncertain(true)
  } durations[] = {
      {"[1, 2]", ef.make_in_assign(d, ef.make_closed_interval(one, two)), true,
       true},
      {"[1]", ef.make_in_assign(d, ef.make_point_interval(one)), true, false},
      {"[1, 1]", ef.make_in_assign(d, ef.make_closed_interval(one, one)), true,
       false},
      {"timed [1, 2]",
       timed(start, nullptr,
             ef.make_in_assign(d, ef.make_closed_interval(one, two))),
       true, true},
      {"none", cond, false, false},
  };
  for (const auto& c : durations) {
    auto a = action(std::string("d") + c.what, {c.expr});
    EXPECT_EQ(a->is_temporally_uncertain(false), c.any) << c.what;
    EXPECT_EQ(a->is_temporally_uncertain(true), c.ranges) << c.what;
  }
  // Only the first duration constraint (smallest node id) decides.
  Node* point = ef.make_in_assign(d, ef.make_point_interval(two));
  Node* range = ef.make_in_assign(
      d, ef.make_closed_interval(two, ef.make_integer_constant(3)));
  EXPECT_FALSE(action("first", {range, point})->is_temporally_uncertain(true));

  EXPECT_TRUE(action("cc", {ef.make_lt(ef.make_time_anchor(), one)})
                  ->has_continuous_change());
  EXPECT_FALSE(action("nocc", {cond})->has_continuous_change());
}

TEST_F(Scopes, NameTablesAndActionOrderAreByteWise) {
  // Names compare as unsigned bytes, a proper prefix first.
  auto high = action("\xc3\xa9", {});
  auto low = action("z", {});
  auto prefix = action("zz", {});
  EXPECT_TRUE(ActionLt()(low, high));
  EXPECT_TRUE(ActionLt()(low, prefix));
  EXPECT_FALSE(ActionLt()(prefix, low));
  auto scope = mf.make_user_type("Scope");
  // Added in neither ascending nor descending order, so the listing below cannot come from the
  // order of insertion.
  scope->add_action(high);
  scope->add_action(prefix);
  scope->add_action(low);
  std::vector<std::string> names;
  for (const auto& [name, a] : scope->actions()) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"z", "zz", "\xc3\xa9"}));
}

TEST_F(Scopes, UserTypeDerivationAndResolution) {
  auto a = mf.make_user_type("A");
  auto b = mf.make_user_type("B");
  auto c = mf.make_user_type("C");
  a->add_base_type(b);
  b->add_base_type(c);
  // With false only direct bases count; with true the whole chain does. A type is not derived from
  // itself unless a cycle leads back to it.
  EXPECT_TRUE(a->is_derived_from(b, false));
  EXPECT_TRUE(a->is_derived_from(c, true));
  EXPECT_FALSE(a->is_derived_from(c, false));
  EXPECT_FALSE(a->is_derived_from(a, true));
  // A cyclic declaration answers instead of looping.
  c->add_base_type(a);
  EXPECT_FALSE(a->is_derived_from(mf.make_user_type("D"), true));
  c->resolve_base_type(a, mf.make_boolean_type());  // break the cycle again

  // The replacement takes effect only if the first argument is a direct base, so c is not added
  // here.
  a->resolve_base_type(mf.make_user_type("D"), c);
  EXPECT_EQ(a->base_types().size(), 1u);  // D was no base: nothing changes
  a->resolve_base_type(b, c);
  EXPECT_TRUE(a->base_types().count(c));

  auto act = action("m", {});
  a->add_action(act);
  auto replacement = action("m", {cond});
  // An action of the same name is replaced, while one with a new name is added, as the size of 2
  // below shows. This differs from resolve_base_type, which ignores what it does not find.
  a->resolve_action(replacement);
  EXPECT_EQ(a->actions().at("m"), replacement);
  a->resolve_action(action("n", {}));
  EXPECT_EQ(a->actions().size(), 2u);
}

// Hierarchies wider than a short walk, with shared bases and a cycle: the
// answer is reachability over the base relation, found by brute force.
TEST_F(Scopes, UserTypeDerivationOverLargeHierarchies) {
  constexpr int n = 40;
  std::vector<std::shared_ptr<vesko::model::UserTypeImpl>> t;
  for (int i = 0; i < n; ++i)
    t.push_back(mf.make_user_type("T" + std::to_string(i)));
  // Mirrors the links given to the types, so that the expected answers never come from the code
  // under test.
  std::vector<std::vector<bool>> base(n, std::vector<bool>(n, false));
  auto link = [&](int from, int to) {
    t[from]->add_base_type(t[to]);
    base[from][to] = true;
  };
  for (int i = 0; i + 1 < n; ++i) link(i, i + 1);     // a long chain
  // Type 0, for example, reaches type 3 both directly and through 1 and 2, so the search meets the
  // same base by several paths.
  for (int i = 0; i + 3 < n; i += 2) link(i, i + 3);  // shared bases
  // Types 5 to 30 can now reach themselves, so the closure expects is_derived_from to be true for
  // each of them with itself.
  link(30, 5);                                        // a cycle through 5 .. 30
  std::vector<std::vector<bool>> reach = base;        // transitive closure
  // The intermediate type k has to be the outermost loop. Each pass then allows one more type as a
  // stop on the way, and a single sweep gives the full closure.
  for (int k = 0; k < n; ++k)
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        if (reach[i][k] && reach[k][j]) reach[i][j] = true;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      EXPECT_EQ(t[i]->is_derived_from(t[j], true), reach[i][j])
          << i << " " << j;
      EXPECT_EQ(t[i]->is_derived_from(t[j], false), base[i][j])
          << i << " " << j;
    }
  // A type outside the hierarchy must be answered with false even though the walk from type 0 runs
  // into the cycle.
  EXPECT_FALSE(t[0]->is_derived_from(mf.make_user_type("Other"), true));
  // The types of the cycle own each other: the link back is cut, or they
  // would never be freed.
  t[30]->resolve_base_type(t[5], mf.make_user_type("Other"));
}

}  // namespace
}  // namespace vesko::model
