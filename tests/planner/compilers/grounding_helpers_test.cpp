/*
 * Exercises the pieces that grounding is built from: recording effects, counting the values of a
 * parameter's domain, refusing constant references that cannot be resolved, and swapping applied
 * fluents and constants for ground ones. The tests share one ANML problem, parsed again in SetUp,
 * and look up its fluents, constants, instances and types by name. Expected nodes come from the
 * same expression factory as the results and are compared as pointers, so a match means that both
 * sides reached the same node.
 */
#include "planner/compilers/grounding_helpers.h"

#include <gtest/gtest.h>

#include "planner/model/action.h"
#include "planner/model/constant.h"
#include "planner/model/fluent.h"
#include "planner/model/instance.h"
#include "planner/model/model_factory.h"
#include "planner/model/parameter.h"
#include "planner/model/types.h"
#include "planner/model/user_type.h"
#include "tests/planner/compilers/compiler_fixture.h"

namespace vesko::testing {
namespace {

class GroundingHelpers : public CompilerTest {
 protected:
  // R lies below S and S below T, so s1 and r1 also count as instances of T, while U has none. f
  // pairs a finite parameter with a float one, which lets a test ground the first argument and
  // leave the second open.
  void SetUp() override {
    p = anml(
        "type T; type S < T; type R < S; type U;\n"
        "instance T o1, o2, o3; instance S s1; instance R r1;\n"
        "fluent boolean f(T a, float x);\n"
        "fluent float h(T a);\n"
        "fluent float g;\n"
        "constant integer c := 1;\n"
        "constant integer k(integer [0, 3] i, T a);\n"
        "k(0, o2) := 4;\n");
  }
  Node* obj(const std::string& n) {
    return ef.make_instance_reference(p->instances().at(n));
  }
  Node* num(int v) { return ef.make_integer_constant(integer(v)); }
  Node* fl(const std::string& n, const std::vector<Node*>& args) {
    return ef.make_fluent_reference(p->fluents().at(n), args);
  }
  Node* co(const std::string& n, const std::vector<Node*>& args) {
    return ef.make_constant_reference(p->constants().at(n), args);
  }

  std::shared_ptr<model::ProblemInstanceImpl> p;
};

TEST_F(GroundingHelpers, EffectsAreClassifiedBySyntax) {
  Node* g = fl("g", {});
  Node* fo = fl("f", {obj("o1"), num(2)});
  Node* start = ef.make_start_anchor();
  Node* end = ef.make_end_anchor();
  // A point in time that is not a bare anchor; the record must carry the whole sum start + 3.
  Node* later = ef.make_plus(start, num(3));
  Node* at_end = ef.make_temporal_expression(ef.make_point_interval(end),
                                             ef.make_assign(g, num(1)));
  // Not plain assignments: no record.
  for (Node* e :
       {ef.make_increase(g, num(1)), ef.make_decrease(g, num(1)),
        ef.make_equals(g, num(1)),
        ef.make_assign(ef.make_duration_anchor(), num(4)),
        ef.make_temporal_expression(ef.make_closed_interval(start, end),
                                    ef.make_increase(g, num(1))),
        ef.make_temporal_expression(
            ef.make_point_interval(start),
            ef.make_assign(ef.make_duration_anchor(), num(4)))})
    EXPECT_EQ(get_effect(ef, e, nullptr), nullptr) << text(e);

  // An assignment without an interval is recorded at the start anchor.
  auto untimed = get_effect(ef, ef.make_assign(fo, num(1)), nullptr);
  ASSERT_NE(untimed, nullptr);
  EXPECT_EQ(untimed->time, start);
  EXPECT_EQ(untimed->fluent, p->fluents().at("f"));
  EXPECT_EQ(untimed->value, num(1));
  EXPECT_EQ(untimed->arguments, (std::vector<Node*>{obj("o1"), num(2)}));
  EXPECT_EQ(get_effect(ef, at_end, nullptr)->time, end);
  EXPECT_EQ(
      get_effect(ef,
                 ef.make_temporal_expression(ef.make_point_interval(later),
                                             ef.make_assign(g, num(1))),
                 nullptr)
          ->time,
      later);

  // The kind of effect is looked at before the interval: the increase over a closed interval above
  // gives no record, whereas a plain assignment over one is an error.
  for (Node* interval :
       {ef.make_closed_interval(start, end), ef.make_open_interval(start, end),
        ef.make_left_open_interval(start, end),
        ef.make_right_open_interval(start, end)})
    EXPECT_EQ(error_text([&] {
                get_effect(ef,
                           ef.make_temporal_expression(
                               interval, ef.make_assign(g, num(1))),
                           nullptr);
              }),
              "InternalError: Found an effect over a non-punctual interval");
  // An assignment to the duration is passed over with a null result, but one to a constant is
  // neither that nor a fluent effect, so it throws.
  Node* bad = ef.make_temporal_expression(ef.make_point_interval(end),
                                          ef.make_assign(co("c", {}), num(1)));
  EXPECT_EQ(error_text([&] { get_effect(ef, bad, nullptr); }),
            "InternalError: Found an unknown effect kind: " + text(bad));
}

TEST_F(GroundingHelpers, DomainSizesCountSubtypeInstances) {
  model::ModelFactory& mf = *env.model_factory();
  // domain_size works on a parameter, so the type is wrapped in a throwaway one.
  auto size = [&](std::shared_ptr<model::TypeBase> t) {
    return model::domain_size(p->instances(),
                              std::make_shared<model::ParameterImpl>("x", t));
  };
  EXPECT_EQ(size(mf.make_boolean_type()), 2u);
  // Both bounds belong to the domain: 7 - 3 + 1 = 5.
  EXPECT_EQ(size(mf.make_integer_type(integer(3), integer(7))), 5u);
  EXPECT_EQ(size(mf.make_integer_type(integer(5), integer(5))), 1u);
  // A rational domain is countable here because its bounds coincide, leaving 3/2 as the one value.
  EXPECT_EQ(size(mf.make_rational_type(rational(3) / rational(2),
                                       rational(3) / rational(2))),
            1u);
  // T has three instances of its own, one of S and one of R (S's subtype).
  EXPECT_EQ(size(p->user_types().at("T")), 5u);
  EXPECT_EQ(size(p->user_types().at("S")), 2u);
  // A type without instances has size 0 and is not an error.
  EXPECT_EQ(size(p->user_types().at("U")), 0u);
  EXPECT_EQ(
      error_text([&] { size(mf.make_set_type(p->user_types().at("T"))); }),
      "InternalError: Found an undefined finite-domain type");
  // An integer type without bounds fails when its lower bound is asked for, hence a different
  // error from the set type's.
  EXPECT_EQ(error_text([&] { size(mf.make_integer_type()); }),
            "InvalidParameterError: No lower bound exists.");
}

TEST_F(GroundingHelpers, ConstantCheckerRejectsOnlyClosedReferences) {
  model::ConstantChecker check(env);
  auto param =
      std::make_shared<model::ParameterImpl>("q", p->user_types().at("T"));
  // The parameter q keeps this reference open, so the checker must hand the sum back unchanged.
  Node* open = co("k", {num(1), ef.make_parameter_reference(param)});
  EXPECT_EQ(check(ef.make_plus(open, num(1))), ef.make_plus(open, num(1)));
  for (Node* closed : {co("c", {}), co("k", {num(1), obj("o1")})})
    EXPECT_EQ(error_text([&] {
                // A new checker for each reference keeps one throwing walk from influencing the
                // next.
                model::ConstantChecker fresh(env);
                fresh(closed);
              }),
              "UndefinedConstantError: No value for constant " + text(closed));
}

TEST_F(GroundingHelpers, FunApplyGroundsNestedReferences) {
  model::ModelFactory& mf = *env.model_factory();
  auto real = mf.make_rational_type();
  auto x = std::make_shared<model::ParameterImpl>("x", real);
  // Only the instance argument is absorbed into the ground fluent. The float argument stays as
  // parameter x, so f(o1, v) turns into f_o1(v), while h(o1) turns into h_o1 without arguments.
  auto f_o1 = mf.make_fluent("f_o1", mf.make_boolean_type(), {}, {x});
  auto h_o1 = mf.make_fluent("h_o1", real, {}, {});
  auto k_1_o1 = mf.make_constant("k_1_o1", mf.make_integer_type(), {}, {}, {});
  // The key holds the finite arguments alone: f takes two arguments, yet its entry lists just o1.
  model::GroundFluentTable fluents{{{p->fluents().at("f"), {obj("o1")}}, f_o1},
                                   {{p->fluents().at("h"), {obj("o1")}}, h_o1}};
  model::GroundConstantTable constants{
      {{p->constants().at("k"), {num(1), obj("o1")}}, k_1_o1}};
  model::FunApplySubstituter fa(env, true, &fluents, &constants);

  // f(o1, h(o1)): the open argument is grounded too.
  EXPECT_EQ(
      fa(fl("f", {obj("o1"), fl("h", {obj("o1")})})),
      ef.make_fluent_reference(f_o1, {ef.make_fluent_reference(h_o1, {})}));
  // Finite arguments are simplified first.
  EXPECT_EQ(fa(co("k", {ef.make_minus(num(3), num(2)), obj("o1")})),
            ef.make_constant_reference(k_1_o1, {}));
  // A fluent reference without a table entry is left as it is, whereas a constant without one,
  // such as k(2, o1) below, is an error.
  Node* unknown = fl("f", {obj("o2"), num(1)});
  EXPECT_EQ(fa(unknown), unknown);
  EXPECT_EQ(fa(fl("g", {})), fl("g", {}));
  EXPECT_EQ(error_text([&] {
              fa(co("k", {num(2), obj("o1")}));
            }),
            "UndefinedConstantError: ");
  // The inner h(o2) has no entry and so remains a fluent reference, which cannot serve as a value
  // in the key for the outer h.
  EXPECT_EQ(error_text([&] { fa(fl("h", {fl("h", {obj("o2")})})); }),
            "GroundingFailedError: To ground a functional apply its "
            "parameters must be constant");

  // With the flag off even references that have a table entry pass through untouched.
  model::FunApplySubstituter off(env, false, &fluents, &constants);
  Node* lifted = fl("f", {obj("o1"), fl("h", {obj("o1")})});
  EXPECT_EQ(off(lifted), lifted);
}

}  // namespace
}  // namespace vesko::testing
