/*
 * Checks which ground fluent references a problem instance enumerates, which value a type's domain
 * holds at a given index, and how action costs and added expressions change the instance's
 * answers. The enumeration tests build a problem in one factory call, then read the references
 * back as sorted text or as a set of nodes. The domain and cost tests work on a hand-made instance
 * table and an initially empty problem. Expected nodes are built again through the fixture's
 * expression factory and compared by pointer, which relies on equal expressions being one node
 * within an environment.
 */
#include "planner/model/problem_instance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <unordered_set>

#include "planner/model/action.h"
#include "planner/model/constant.h"
#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/expression_factory.h"
#include "planner/model/expression_printer.h"
#include "planner/model/fluent.h"
#include "planner/model/instance.h"
#include "planner/model/model_factory.h"
#include "planner/model/parameter.h"
#include "planner/model/types.h"
#include "planner/model/user_type.h"

namespace vesko::model {
namespace {

class Problems : public testing::Test {
 protected:
  using Params = std::vector<std::shared_ptr<ParameterImpl>>;

  std::shared_ptr<ParameterImpl> param(const std::string& name,
                                       std::shared_ptr<TypeBase> t) {
    return std::make_shared<ParameterImpl>(name, t);
  }
  // The ground references of the problem in creation order, printed.
  std::vector<std::string> ground(ProblemInstanceImpl& p, bool only_boolean) {
    // The result is an unordered set of pointers, so its own order means nothing. Node ids grow as
    // nodes are made, so sorting by id gives back the order of enumeration, as long as the test
    // has not made any of these references before the first call.
    auto set = p.all_ground_fluents(only_boolean);
    std::vector<Node*> nodes(set.begin(), set.end());
    std::sort(nodes.begin(), nodes.end(),
              [](Node* a, Node* b) { return a->id() < b->id(); });
    std::vector<std::string> out;
    for (Node* n : nodes) {
      std::ostringstream s;
      s << print_expression(n);
      out.push_back(s.str());
    }
    return out;
  }
  // Gives an empty string when f returns normally, so comparing with a message also fails if
  // nothing was thrown. Exceptions that are not a VeskoError pass through to the test framework.
  template <class F>
  std::string error_text(F f) {
    try {
      f();
    } catch (const VeskoError& e) {
      return e.what();
    }
    return "";
  }

  // The environment has to stay the first member: the two factories are taken from it, and the
  // user types below are made through mf while the fixture is constructed.
  Environment env;
  ModelFactory& mf = *env.model_factory();
  ExpressionFactory& ef = env.expression_factory();
  std::shared_ptr<UserTypeImpl> ta = mf.make_user_type("A");
  std::shared_ptr<UserTypeImpl> tb = mf.make_user_type("B");
};

TEST_F(Problems, GroundFluentsEnumerateFirstParameterFastest) {
  // Two values for x and three for y give six references. Reference k takes x from k mod 2 and y
  // from k / 2, so k = 3 is the second of each, f(a2, b2).
  auto f = mf.make_fluent("f", mf.make_boolean_type(), {},
                          Params{param("x", ta), param("y", tb)});
  // The domain is true, false times 2, 3, 4. The last reference is k = 5: 5 mod 2 = 1 picks false
  // and 5 / 2 = 2 picks 2 + 2 = 4, which is the text expected at position 6 + 5 = 11.
  auto g = mf.make_fluent("g", mf.make_integer_type(), {},
                          Params{param("b", mf.make_boolean_type()),
                                 param("i", mf.make_integer_type(2, 4))});
  auto h = mf.make_fluent("h", mf.make_boolean_type(), {}, {});
  auto p = mf.make_problem_instance(
      {}, {f, g, h}, {},
      {mf.make_instance("a1", ta), mf.make_instance("a2", ta),
       mf.make_instance("b1", tb), mf.make_instance("b2", tb),
       mf.make_instance("b3", tb)},
      {ta, tb}, {}, {}, {});
  auto all = ground(*p, false);
  const std::vector<std::string> f_refs = {"f(a1, b1)", "f(a2, b1)",
                                           "f(a1, b2)", "f(a2, b2)",
                                           "f(a1, b3)", "f(a2, b3)"};
  EXPECT_TRUE(std::equal(f_refs.begin(), f_refs.end(), all.begin()));
  // A fluent without parameters still counts once, as the product over no domains is 1; that is
  // the last summand, for h.
  EXPECT_EQ(all.size(), 6u + 6u + 1u);
  EXPECT_EQ(all[6], "g(true, 2)");
  EXPECT_EQ(all[7], "g(false, 2)");
  EXPECT_EQ(all[11], "g(false, 4)");
  EXPECT_EQ(all[12], "h");
  EXPECT_EQ(ground(*p, true).size(), 7u);  // g is not boolean
}

TEST_F(Problems, GroundFluentsIncludeSubtypesAndReportBadDomains) {
  auto sub = mf.make_user_type("Sub");
  sub->add_base_type(ta);
  auto f =
      mf.make_fluent("f", mf.make_boolean_type(), {}, Params{param("x", ta)});
  // An instance of the subtype is a value of the supertype.
  auto s_instance = mf.make_instance("s", sub);
  auto p = mf.make_problem_instance({}, {f}, {}, {s_instance}, {ta, sub}, {},
                                    {}, {});
  // Compared by pointer: the reference made here must be the very node the enumeration made.
  EXPECT_EQ(p->all_ground_fluents(false),
            (std::unordered_set<Node*>{ef.make_fluent_reference(
                f, {ef.make_instance_reference(s_instance)})}));
  EXPECT_EQ(p->instances(ta).size(), 1u);
  EXPECT_EQ(p->instances(ta).count("s"), 1u);
  // Asking for a type that is not among the problem's user types gives an empty table and no
  // error.
  EXPECT_TRUE(p->instances(tb).empty());

  // The lower bound lies above the upper one, so the domain has no values. That means no
  // references, not an error.
  auto empty_range =
      mf.make_fluent("e", mf.make_boolean_type(), {},
                     Params{param("i", mf.make_integer_type(5, 4))});
  auto q = mf.make_problem_instance({}, {empty_range}, {}, {}, {}, {}, {}, {});
  EXPECT_TRUE(q->all_ground_fluents(false).empty());

  // Without bounds there is no finite domain to run through. The fluent is boolean, so the
  // only_boolean filter used below does not skip it.
  auto unbounded = mf.make_fluent("u", mf.make_boolean_type(), {},
                                  Params{param("i", mf.make_integer_type())});
  auto r = mf.make_problem_instance({}, {unbounded}, {}, {}, {}, {}, {}, {});
  EXPECT_EQ(error_text([&] { r->all_ground_fluents(true); }),
            "InvalidParameterError: The problem instance contains a "
            "non-groundable fluent.");

  // Sizes past 64 bits are refused instead of wrapping around.
  integer big = integer(1);
  // The range 0 to 2^70 has 2^70 + 1 values, so the size of this single domain is already too
  // large.
  for (int i = 0; i < 70; ++i) big *= integer(2);
  auto huge =
      mf.make_fluent("big", mf.make_boolean_type(), {},
                     Params{param("i", mf.make_integer_type(integer(0), big))});
  auto s = mf.make_problem_instance({}, {huge}, {}, {}, {}, {}, {}, {});
  EXPECT_THROW(s->all_ground_fluents(false), InvalidParameterError);
  // Here each domain fits, with 2^32 values, and only the product does not: i and j alone give
  // 2^64, which would wrap to 0 in 64 bits and look like an empty domain. The multiplication needs
  // its own check, apart from the one on a single domain.
  integer two32 = integer(1);
  for (int i = 0; i < 32; ++i) two32 *= integer(2);
  auto t32 = mf.make_integer_type(integer(1), two32);
  auto product =
      mf.make_fluent("prod", mf.make_boolean_type(), {},
                     Params{param("i", t32), param("j", t32), param("k", t32)});
  auto t = mf.make_problem_instance({}, {product}, {}, {}, {}, {}, {}, {});
  EXPECT_THROW(t->all_ground_fluents(false), InvalidParameterError);

  // A user type that holds only a constant leaves the problem flat, while one that holds a fluent
  // does not. The pair keeps the flatness check from refusing every user type with content.
  auto inner = mf.make_user_type("Inner");
  auto nested = mf.make_user_type("Nested");
  nested->add_fluent(mf.make_fluent("nf", mf.make_boolean_type(), {}, {}));
  inner->add_constant(
      mf.make_constant("k", mf.make_boolean_type(), {}, {}, {}));
  auto flat = mf.make_problem_instance({}, {}, {}, {}, {inner}, {}, {}, {});
  EXPECT_TRUE(flat->all_ground_fluents(false).empty());
  auto not_flat =
      mf.make_problem_instance({}, {}, {}, {}, {nested}, {}, {}, {});
  EXPECT_EQ(error_text([&] { not_flat->all_ground_fluents(false); }),
            "InvalidParameterError: The problem instance is not flat!");
}

TEST_F(Problems, DomainItems) {
  ProblemInstanceImpl::InstanceTable objects = {
      {"a1", mf.make_instance("a1", ta)}, {"b1", mf.make_instance("b1", tb)}};
  EXPECT_EQ(domain_item(env, objects, mf.make_boolean_type(), 0),
            ef.make_boolean_constant(true));
  // Index 0 is true and an index past the two values still gives false: the boolean domain has no
  // bounds check, unlike the user type below.
  EXPECT_EQ(domain_item(env, objects, mf.make_boolean_type(), 7),
            ef.make_boolean_constant(false));
  // The index is an offset from the lower bound: 2 + 2 = 4.
  EXPECT_EQ(domain_item(env, objects, mf.make_integer_type(2, 4), 2),
            ef.make_integer_constant(4));
  // A rational type has a finite domain here because its two bounds are equal, leaving the one
  // value 3.
  EXPECT_EQ(domain_item(env, objects,
                        mf.make_rational_type(rational(3), rational(3)), 0),
            ef.make_rational_constant(rational(3)));
  // The index counts only instances of the asked type, so a1 is passed over and b1 is number 0.
  EXPECT_EQ(domain_item(env, objects, tb, 0),
            ef.make_instance_reference(objects.at("b1")));
  EXPECT_EQ(error_text([&] { domain_item(env, objects, tb, 1); }),
            "InternalError: Required element is out-of-bounds!");
  // Subtype instances follow the type's own, all in name order.
  auto sub = mf.make_user_type("Sub");
  sub->add_base_type(tb);
  objects.emplace("a0", mf.make_instance("a0", sub));
  // Names decide across both types: a0 comes before b1 although it belongs to the subtype, and b1
  // moves from index 0 to 1.
  EXPECT_EQ(domain_item(env, objects, tb, 0),
            ef.make_instance_reference(objects.at("a0")));
  EXPECT_EQ(domain_item(env, objects, tb, 1),
            ef.make_instance_reference(objects.at("b1")));
  EXPECT_EQ(
      error_text([&] { domain_item(env, objects, mf.make_set_type(ta), 0); }),
      "InternalError: Found an undefined finite-domain type");
}

TEST_F(Problems, ActionCostsAndQueries) {
  auto a = mf.make_action("a", {}, false, {}, {}, {});
  auto p = std::make_shared<ProblemInstanceImpl>(env);
  Node* one = ef.make_integer_constant(1);
  p->add_action_cost(a, one);
  p->add_action_cost(a, ef.make_integer_constant(2));
  // The second cost for the same action neither adds a metric nor replaces the first cost. These
  // two checks must stop the test on failure, since the cast below is valid only for this kind of
  // metric.
  ASSERT_EQ(p->metrics().size(), 1u);
  ASSERT_EQ(p->metrics()[0]->kind, MINIMIZE_ACTION_COST);
  EXPECT_EQ(static_cast<MinimizeActionCost&>(*p->metrics()[0]).costs.at(a),
            one);

  EXPECT_FALSE(p->has_contains());
  // The contains node sits in the interval of the temporal expression, not in its body, so the
  // search has to look there too.
  p->add_expression(ef.make_temporal_expression(
      ef.make_contains(ef.make_point_interval(ef.make_start_anchor()), nullptr,
                       ""),
      ef.make_boolean_constant(true)));
  EXPECT_TRUE(p->has_contains());
  EXPECT_FALSE(p->has_continuous_change());
  // A time anchor inside a plain comparison is enough to count as continuous change.
  p->add_expression(ef.make_lt(ef.make_time_anchor(), one));
  EXPECT_TRUE(p->has_continuous_change());
}

}  // namespace
}  // namespace vesko::model
