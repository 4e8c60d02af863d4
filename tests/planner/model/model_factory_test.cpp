/*
 * Tests that the factory returns the same object for equal requests and distinct objects for
 * different ones. The checks compare shared pointers, so equality here means one and the same
 * object, not equal content. Requests that differ in a single argument show what belongs to an
 * object's identity. Other tests let objects go and ask again, which shows that user types and
 * fluents are found only while someone holds them, and some requests fail on purpose because of a
 * name clash.
 */
#include "planner/model/model_factory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "planner/model/action.h"
#include "planner/model/constant.h"
#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/expression_factory.h"
#include "planner/model/fluent.h"
#include "planner/model/instance.h"
#include "planner/model/parameter.h"
#include "planner/model/problem_instance.h"
#include "planner/model/types.h"
#include "planner/model/user_type.h"

namespace vesko::model {
namespace {

using Params = std::vector<std::shared_ptr<ParameterImpl>>;

TEST(ModelFactory, InternsTypes) {
  Environment env;
  ModelFactory& mf = *env.model_factory();
  EXPECT_EQ(mf.make_boolean_type(), mf.make_boolean_type());
  EXPECT_EQ(mf.make_integer_type(), mf.make_integer_type());
  EXPECT_EQ(mf.make_rational_type(), mf.make_rational_type());
  EXPECT_EQ(mf.make_integer_type(0, 5), mf.make_integer_type(0, 5));
  EXPECT_NE(mf.make_integer_type(0, 5), mf.make_integer_type(0, 6));
  // Half-bounded and bounded types never coincide.
  auto half = mf.make_integer_type(integer(1), true);
  EXPECT_NE(half, mf.make_integer_type(1, 1));
  EXPECT_EQ(half, mf.make_integer_type(integer(1), true));
  // The same bound with the other flag is a different type, so the flag is part of the identity as
  // well as the number.
  EXPECT_NE(mf.make_integer_type(integer(2), true),
            mf.make_integer_type(integer(2), false));
  EXPECT_NE(mf.make_rational_type(rational(1), rational(1)),
            mf.make_rational_type(rational(1), true));
  // Many small rational bounds (all hashing alike in the public hash).
  for (int i = 1; i < 200; ++i) {
    // Runs through 1/2 to 1/200. With equal hashes the lookup has to tell the types apart by
    // comparing the bounds themselves.
    rational r(integer(1), integer(i + 1));
    EXPECT_EQ(mf.make_rational_type(r, r), mf.make_rational_type(r, r));
  }

  auto bounded = mf.make_integer_type(0, 3);
  EXPECT_EQ(mf.make_set_type(bounded), mf.make_set_type(bounded));
  auto a = mf.make_user_type("A");
  auto b = mf.make_user_type("B");
  EXPECT_EQ(mf.make_set_type(a), mf.make_set_type(a));
  EXPECT_NE(mf.make_set_type(a), mf.make_set_type(b));
  auto p = mf.make_unresolved_type("P");
  // Both requests for P give one placeholder, and so one set type over it.
  EXPECT_EQ(mf.make_set_type(p),
            mf.make_set_type(mf.make_unresolved_type("P")));
}

TEST(ModelFactory, UserTypesLiveWhileHeld) {
  Environment env;
  ModelFactory& mf = *env.model_factory();
  auto a = mf.make_user_type("A");
  // The base type marks this object, so that a later A can be recognised as a new one.
  a->add_base_type(mf.make_user_type("B"));
  EXPECT_EQ(mf.make_user_type("A"), a);
  // A user type that happens to be named "object" is not the built-in object type.
  EXPECT_NE(mf.make_user_type("object"), mf.make_object_type());
  EXPECT_EQ(mf.make_object_type(), mf.make_object_type());
  UserTypeImpl* first = a.get();
  a.reset();
  auto again = mf.make_user_type("A");
  // No base types means that A was made anew once the last holder let go. Comparing addresses
  // would prove nothing, since a new object may be placed where the old one was.
  EXPECT_TRUE(again->base_types().empty());
  (void)first;
  // A placeholder lives for the factory's life.
  TypeBase* placeholder = mf.make_unresolved_type("R").get();
  EXPECT_EQ(mf.make_unresolved_type("R").get(), placeholder);
}

TEST(ModelFactory, InternsFluentsAndGivesParametersAnOwner) {
  Environment env;
  ModelFactory& mf = *env.model_factory();
  auto robot = mf.make_user_type("Robot");
  auto r = std::make_shared<ParameterImpl>("r", robot);
  auto f = mf.make_fluent("at", mf.make_boolean_type(), {}, Params{r});
  auto g = mf.make_fluent("at", mf.make_boolean_type(), {}, Params{r});
  EXPECT_EQ(f, g);
  // Making the fluent sets it as the owner of its parameter. The cast gives both sides the same
  // pointer type, as the owner is held through its base class.
  EXPECT_EQ(r->owner().lock().get(), static_cast<ParametricObject*>(f.get()));
  // Another parameter object with the same name is another fluent.
  auto r2 = std::make_shared<ParameterImpl>("r", robot);
  auto h = mf.make_fluent("at", mf.make_boolean_type(), {}, Params{r2});
  EXPECT_NE(f, h);
  // Equality looks at which parameter objects are used, but the hash does not, so these two
  // different fluents share a hash. Equal fluents must hash alike; unequal ones may.
  EXPECT_EQ(FluentHash()(f.get()), FluentHash()(h.get()));
  EXPECT_NE(mf.make_fluent("at", mf.make_boolean_type(), {"Robot"}, Params{r}),
            f);
  EXPECT_NE(mf.make_fluent("at", mf.make_integer_type(), {}, Params{r}), f);

  // Released: the next equal request makes a new object.
  FluentImpl* old = f.get();
  // f and g hold the same object, so both have to be reset before it is released.
  f.reset();
  g.reset();
  auto fresh = mf.make_fluent("at", mf.make_boolean_type(), {}, Params{r});
  // A count of 1 shows that the factory keeps no owning reference of its own.
  EXPECT_EQ(fresh.use_count(), 1);
  (void)old;

  // A failing fill registers nothing.
  EXPECT_THROW(
      mf.make_fluent("twice", mf.make_boolean_type(), {}, Params{r, r2}),
      RedefinitionError);
}

// Thousands of fluents made and let go in a random order, the registry
// growing and closing the gaps its entries leave: every live fluent is found
// again, and one let go is made anew.
TEST(ModelFactory, FindsEveryLiveFluentWhileOthersGo) {
  Environment env;
  ModelFactory& mf = *env.model_factory();
  auto boolean = mf.make_boolean_type();
  auto name = [](int i) { return "f" + std::to_string(i); };
  constexpr int kCount = 3000;
  // These pointers are what keeps the fluents alive; resetting one lets its fluent go.
  std::vector<std::shared_ptr<FluentImpl>> held;
  for (int i = 0; i < kCount; ++i)
    held.push_back(mf.make_fluent(name(i), boolean, {}, {}));
  std::vector<int> order(kCount);
  for (int i = 0; i < kCount; ++i) order[i] = i;
  std::mt19937 rng(11);
  std::shuffle(order.begin(), order.end(), rng);
  for (int round = 0; round < 3; ++round) {
    // Round 0 drops positions 0 to 799 of the shuffled order, round 1 800 to 1599 and round 2 1600
    // to 2399. That leaves 600 of the 3000 alive, and rounds times 800 must not exceed kCount.
    for (int k = round * 800; k < (round + 1) * 800; ++k)
      held[order[k]].reset();
    for (int i = 0; i < kCount; ++i) {
      if (held[i] == nullptr) continue;
      // A live fluent that the registry had lost would be made a second time, and the new pointer
      // would differ from the held one.
      ASSERT_EQ(mf.make_fluent(name(i), boolean, {}, {}), held[i]) << i;
    }
  }
  auto again = mf.make_fluent(name(order[0]), boolean, {}, {});
  EXPECT_EQ(again->name(), name(order[0]));
  // The fluent dropped in the first round is registered again, so a further request finds the new
  // object.
  EXPECT_EQ(mf.make_fluent(name(order[0]), boolean, {}, {}), again);
}

TEST(ModelFactory, ActionsDifferingInProcessFlagOrEffectsAreDistinct) {
  Environment env;
  ModelFactory& mf = *env.model_factory();
  ExpressionFactory& ef = env.expression_factory();
  Node* e = ef.make_boolean_constant(true);
  auto a = mf.make_action("a", {}, false, {}, {e}, {});
  EXPECT_EQ(mf.make_action("a", {}, false, {}, {e}, {}), a);
  // Differs from the first action only in the process flag.
  auto process = mf.make_action("a", {}, true, {}, {e}, {});
  EXPECT_NE(process, a);
  EXPECT_TRUE(process->is_process());
  EXPECT_FALSE(a->is_process());
  EXPECT_NE(mf.make_action("a", {}, false, {}, {}, {}), a);

  // Simulated effects are opaque records of the C interface; any distinct
  // pointers serve here.
  auto storage = std::make_shared<int>(0);
  // This shared_ptr shares ownership with storage but points at it under another type. The int
  // stays alive as long as the effect does and is destroyed as an int.
  std::shared_ptr<SimulatedEffectImpl> effect(
      storage, reinterpret_cast<SimulatedEffectImpl*>(storage.get()));
  // The same effect is passed twice and both entries are kept; repeats are not merged.
  auto simulated = mf.make_action("a", {}, false, {}, {e}, {effect, effect});
  EXPECT_NE(simulated, a);
  EXPECT_EQ(simulated->simulated_effects().size(), 2u);
  EXPECT_EQ(mf.make_action("a", {}, false, {}, {e}, {effect, effect}),
            simulated);
}

TEST(ModelFactory, InternsConstantsAndInstancesByContent) {
  Environment env;
  ModelFactory& mf = *env.model_factory();
  ExpressionFactory& ef = env.expression_factory();
  auto robot = mf.make_user_type("Robot");
  auto i = mf.make_instance("r1", robot);
  EXPECT_EQ(mf.make_instance("r1", robot), i);
  // The name alone does not identify an instance: the same name with another user type is another
  // instance.
  EXPECT_NE(mf.make_instance("r1", mf.make_user_type("Other")), i);

  // v1 and v2 are separate tables with the same value 3, while v3 holds 4, so the checks below can
  // separate sameness of content from sameness of object.
  auto v1 = std::make_shared<FunctionValueImpl>(ef.make_integer_constant(3));
  auto v2 = std::make_shared<FunctionValueImpl>(ef.make_integer_constant(3));
  auto v3 = std::make_shared<FunctionValueImpl>(ef.make_integer_constant(4));
  auto c = mf.make_constant("k", mf.make_integer_type(), {}, {}, {{"", v1}});
  // Distinct but equal value tables: the same constant.
  EXPECT_EQ(mf.make_constant("k", mf.make_integer_type(), {}, {}, {{"", v2}}),
            c);
  EXPECT_NE(mf.make_constant("k", mf.make_integer_type(), {}, {}, {{"", v3}}),
            c);
  // The same table stored under another key makes a different constant.
  EXPECT_NE(mf.make_constant("k", mf.make_integer_type(), {}, {}, {{"r1", v1}}),
            c);
}

TEST(ModelFactory, ProblemsRecordLabelsAndDifferInOrderingsAndMetrics) {
  Environment env;
  ModelFactory& mf = *env.model_factory();
  ExpressionFactory& ef = env.expression_factory();
  auto f = mf.make_fluent("f", mf.make_boolean_type(), {}, {});
  Node* ref = ef.make_fluent_reference(f, {});
  // This expression carries the label l1, under which the problem is expected to record it.
  Node* labelled = ef.make_temporal_expression(
      ef.make_contains(ef.make_point_interval(ef.make_start_anchor()), nullptr,
                       "l1"),
      ref);
  Node* unlabelled = ef.make_temporal_expression(
      ef.make_contains(ef.make_point_interval(ef.make_end_anchor()), nullptr,
                       ""),
      ref);
  auto robot = mf.make_user_type("Robot");
  auto p = mf.make_problem_instance({}, {f}, {}, {}, {robot},
                                    {labelled, unlabelled}, {}, {});
  // Of the two expressions only the first is listed, and the label leads back to the whole
  // temporal expression, not just to its interval.
  ASSERT_EQ(p->labels().size(), 1u);
  EXPECT_EQ(p->labels().at("l1"), labelled);
  EXPECT_TRUE(p->has_set_type(robot));
  // The problem pairs each user type it is given with the set type over it; this must be the very
  // object the factory returns.
  EXPECT_EQ(p->set_types().at(robot), mf.make_set_type(robot));

  EXPECT_EQ(mf.make_problem_instance({}, {f}, {}, {}, {robot},
                                     {labelled, unlabelled}, {}, {}),
            p);
  // Adds one ordering over the same two expressions; all other arguments stay the same, so the
  // ordering alone makes it a different problem.
  auto ordered =
      mf.make_problem_instance({}, {f}, {}, {}, {robot}, {labelled, unlabelled},
                               {{labelled, unlabelled}}, {});
  EXPECT_NE(ordered, p);
  EXPECT_EQ(ordered->labels_orderings().size(), 1u);
  auto with_metric =
      mf.make_problem_instance({}, {f}, {}, {}, {robot}, {labelled, unlabelled},
                               {}, {std::make_shared<MinimizeMakespan>()});
  EXPECT_NE(with_metric, p);
  EXPECT_EQ(with_metric->metrics().size(), 1u);
  // The metric here is a second MinimizeMakespan object, yet the same problem comes back: metrics
  // are compared by what they are, not by address.
  EXPECT_EQ(
      mf.make_problem_instance({}, {f}, {}, {}, {robot}, {labelled, unlabelled},
                               {}, {std::make_shared<MinimizeMakespan>()}),
      with_metric);

  // A name clash inside the problem fails and registers nothing.
  auto clash = mf.make_fluent("Robot", mf.make_boolean_type(), {}, {});
  EXPECT_THROW(
      mf.make_problem_instance({}, {clash}, {}, {}, {robot}, {}, {}, {}),
      RedefinitionError);
}

}  // namespace
}  // namespace vesko::model
