/*
 * Exercises the expression walkers: the identity rebuild, substitution by node map and by symbol
 * map, the free variable collector and the containment search. Rebuilt nodes are compared by
 * pointer, so these checks hold only while the factory returns the same node whenever equal
 * structure is built again. Each test therefore builds its expected expression through the same
 * fixture factory that made the input.
 */
#include <gtest/gtest.h>

#include <string>

#include "planner/model/errors.h"
#include "planner/model/expression_free_vars.h"
#include "planner/model/expression_identity.h"
#include "planner/model/expression_substituter.h"
#include "tests/planner/model/expression_fixture.h"

namespace vesko::model {
namespace {

using IdentityTest = ExpressionTest;

TEST_F(IdentityTest, RebuildsTheSameNodeExceptLongSums) {
  ExpressionIdentity id(env_);
  Node* x = bvar("x");
  Node* y = bvar("y");
  Node* e = f_.make_and(x, f_.make_not(y));
  EXPECT_EQ(id(e), e);
  Node* a = var("a");
  Node* b = var("b");
  Node* c = var("c");
  // The three-operand product comes back as pairs grouped from the left, so here the result is a
  // different node from the input.
  EXPECT_EQ(id(f_.make_times(std::vector<Node*>{a, b, c})),
            f_.make_times(f_.make_times(a, b), c));
  // A sum of one operand collapses to that operand; no sum node is left around a.
  EXPECT_EQ(id(f_.make_plus(std::vector<Node*>{a})), a);
  // Empty sums and products are kept as they are.
  Node* empty_sum = f_.make_plus(std::vector<Node*>{});
  Node* empty_product = f_.make_times(std::vector<Node*>{});
  EXPECT_EQ(id(empty_sum), empty_sum);
  EXPECT_EQ(id(empty_product), empty_product);

  Node* s = f_.make_start_anchor();
  Node* en = f_.make_end_anchor();
  Node* d = f_.make_duration_anchor();
  auto p = param("p");
  auto action = mf_.make_action("act", {}, false, {}, {}, {});
  // These kinds must come back as the very same pointer. make_contains appears both with and
  // without its second operand, because a rebuild has to pass a null operand through.
  for (Node* n :
       {f_.make_left_open_interval(s, en), f_.make_right_open_interval(s, en),
        f_.make_open_interval(s, en), f_.make_point_interval(s),
        f_.make_in_assign(d, f_.make_closed_interval(i(1), i(2))),
        f_.make_contains(x, i(3), "l"), f_.make_contains(x, nullptr, ""),
        f_.make_forall({p}, {x, y}), sym("u", {x}),
        f_.make_scoping(instance("o"), a),
        f_.make_action_status_is(action, "s"),
        f_.make_set_constant({i(1), q(1, 2)}), f_.make_sqrt(a, i(2)),
        f_.make_label_reference("l")})
    EXPECT_EQ(id(n), n) << print(n);
}

TEST_F(IdentityTest, NodeMapReplacesNodes) {
  auto fl = fluent("f", 1, mf_.make_boolean_type());
  auto g = fluent("g", 1, mf_.make_boolean_type());
  auto p = param("p");
  Node* pp = pref(p);
  Node* o = instance("o");
  Node* e = f_.make_and(ref(fl, {pp}), ref(g, {pp}));
  // The last argument selects the form that is looked up in the map: false looks up the node
  // rebuilt from its replaced children, true the node as it stood in the input.
  ExpressionSubstituter sub(env_, {{pp, o}}, {}, false);
  EXPECT_EQ(sub(e), f_.make_and(ref(fl, {o}), ref(g, {o})));
  Node* other = f_.make_not(ref(fl, {o}));
  // No key occurs in this node, so the input pointer itself is expected back.
  EXPECT_EQ(sub(other), other);

  Node* b = bvar("b");
  // Both keys could apply to f(p). Matching on the original form finds f(p) and gives b. Matching
  // on the rebuilt form first turns p into o, and f(o) is not a key, so f(o) is the result.
  const ExpressionSubstituter::NodeMap map = {{ref(fl, {pp}), b}, {pp, o}};
  ExpressionSubstituter original(env_, map, {}, true);
  EXPECT_EQ(original(ref(fl, {pp})), b);
  ExpressionSubstituter rebuilt(env_, map, {}, false);
  EXPECT_EQ(rebuilt(ref(fl, {pp})), ref(fl, {o}));

  // An image is not replaced again.
  ExpressionSubstituter chain(env_, {{pp, o}, {o, b}}, {}, false);
  EXPECT_EQ(chain(pp), o);
}

// A substituter without symbol images leaves alone the parts that hold no
// key: it must give what the full walk gives (an unused symbol image keeps
// that walk), sums and products regrouped, keys under symbols and action
// statuses found, for keys matched on either form.
TEST_F(IdentityTest, PartsWithoutKeysComeOutAsTheFullWalkGivesThem) {
  auto fl = fluent("f", 1, mf_.make_boolean_type());
  auto p = param("p");
  Node* pp = pref(p);
  Node* o = instance("o");
  Node* a = var("a");
  Node* b = var("b");
  Node* x = bvar("x");
  Node* s = f_.make_start_anchor();
  auto action = mf_.make_action("act", {}, false, {}, {}, {});
  // Three operands each, so the full walk regroups them into pairs. A shortcut that returned such
  // a part untouched, because it holds no key, would yield another pointer.
  Node* long_sum = f_.make_plus(std::vector<Node*>{a, b, i(1)});
  Node* long_product = f_.make_times(std::vector<Node*>{a, b, i(2)});
  // This symbol occurs in none of the inputs, so its image can change no result.
  Node* unused = sym("never_used");
  for (bool original : {false, true}) {
    const ExpressionSubstituter::NodeMap map = {{pp, o}, {f_.make_not(x), x}};
    ExpressionSubstituter fast(env_, map, {}, original);
    ExpressionSubstituter full(env_, map, {{unused, sym("z")}}, original);
    // In the fourth input the one-operand sum holds the key p, so it must be replaced and
    // collapsed, while the long sum beside it holds no key and must still be regrouped.
    for (Node* n : {
             f_.make_temporal_expression(f_.make_point_interval(s),
                                         ref(fl, {pp})),
             f_.make_and(f_.make_lt(long_sum, long_product), ref(fl, {o})),
             f_.make_and(f_.make_not(x), f_.make_plus(std::vector<Node*>{a})),
             f_.make_equals(long_sum, f_.make_plus(std::vector<Node*>{pp})),
             sym("u", {pp, long_sum}),
             f_.make_or(f_.make_action_status_is(action, "s"), x),
             f_.make_forall({p}, {ref(fl, {pp}), f_.make_not(x)}),
         })
      EXPECT_EQ(fast(n), full(n)) << print(n) << " original " << original;
  }
}

TEST_F(IdentityTest, SymbolMapReplacesHeads) {
  auto F = fluent("F", 1);
  auto G = fluent("G", 1);
  Node* x = var("x");
  Node* y = var("y");
  // A symbol key written without arguments matches the head whatever its arguments are. f(x)
  // becomes F(y): the head comes from the symbol map and the argument from the node map, in one
  // walk. h is no key, so only its argument changes.
  ExpressionSubstituter to_fluent(env_, {{x, y}}, {{sym("f"), ref(F, {})}},
                                  false);
  EXPECT_EQ(to_fluent(sym("f", {x})), ref(F, {y}));
  EXPECT_EQ(to_fluent(sym("h", {x})), sym("h", {y}));

  Node* o = instance("o");
  // An instance takes no arguments, so the x of a(x) is dropped along with the head.
  ExpressionSubstituter to_instance(env_, {}, {{sym("a"), o}}, false);
  EXPECT_EQ(to_instance(sym("a", {x})), o);
  auto p = param("p");
  ExpressionSubstituter to_param(env_, {}, {{sym("a"), pref(p)}}, false);
  EXPECT_EQ(to_param(sym("a")), pref(p));

  // Only the head of the image counts: F(y) becomes G(y), not the G(x) given in the map.
  ExpressionSubstituter rename(env_, {}, {{ref(F, {}), ref(G, {x})}}, false);
  EXPECT_EQ(rename(ref(F, {y})), ref(G, {y}));
  ExpressionSubstituter to_sym(env_, {}, {{ref(F, {}), sym("z")}}, false);
  EXPECT_EQ(to_sym(ref(F, {y})), sym("z", {y}));

  // The tests above give a fluent key a fluent or symbol image; an integer or an instance image
  // throws. It throws when the walk meets F, since construction stands outside EXPECT_THROW.
  ExpressionSubstituter bad(env_, {}, {{ref(F, {}), i(3)}}, false);
  EXPECT_THROW(bad(ref(F, {x})), InternalError);
  ExpressionSubstituter bad_leaf(env_, {}, {{ref(F, {}), o}}, false);
  EXPECT_THROW(bad_leaf(ref(F, {x})), InternalError);
}

TEST_F(IdentityTest, FreeVariables) {
  auto fl = fluent("f", 1);
  auto g = fluent("g", 1);
  auto p = param("x");
  Node* fx = ref(fl, {pref(p)});
  Node* gfx = ref(g, {fx});
  ExpressionFreeVars fv(env_);
  // g(f(x)) contributes itself and the fluent inside its argument. The parameter x is not
  // reported, and fx appears once although it is met twice.
  EXPECT_EQ(fv(f_.make_gt(f_.make_plus(fx, i(3)), gfx)), (NodeSet{fx, gfx}));
  Node* e = var("e");
  EXPECT_EQ(fv(f_.make_assign(fx, f_.make_plus(e, i(1)))), (NodeSet{fx, e}));
  auto c = mf_.make_constant("c", mf_.make_integer_type(), {}, {}, {});
  keep_.push_back(c);
  EXPECT_EQ(fv(f_.make_constant_reference(c, {fx})), (NodeSet{fx}));
  // Scoping reports its right side only, and sqrt its first operand only. Set constants and
  // symbols report nothing, even with e inside them.
  EXPECT_EQ(fv(f_.make_scoping(gfx, e)), (NodeSet{e}));
  EXPECT_EQ(fv(f_.make_set_constant({e})), NodeSet{});
  EXPECT_EQ(fv(f_.make_sqrt(e, gfx)), (NodeSet{e}));
  EXPECT_EQ(fv(sym("u", {e})), NodeSet{});
  EXPECT_EQ(fv(f_.make_not(gfx)), (NodeSet{fx, gfx}));
}

TEST_F(IdentityTest, ContainsWalker) {
  Node* x = bvar("x");
  auto p = param("p");
  Node* fa = f_.make_forall({p}, {x});
  CheckContainsWalker forall(env_, kForall);
  EXPECT_TRUE(forall(f_.make_and(x, fa)));
  EXPECT_FALSE(forall(f_.make_and(x, f_.make_not(x))));

  CheckContainsWalker time(env_, kTimeAnchor);
  Node* tm = f_.make_time_anchor();
  // The search includes the root, so a lone time anchor is found.
  EXPECT_TRUE(time(tm));
  EXPECT_TRUE(time(f_.make_times(var("v"), tm)));
  // Arguments of a fluent reference are searched, arguments of a symbol are not: h(time) is found,
  // u(time) is missed.
  EXPECT_TRUE(time(ref(fluent("h", 1), {tm})));
  EXPECT_FALSE(time(sym("u", {tm})));
  EXPECT_FALSE(time(f_.make_start_anchor()));

  CheckContainsWalker contains(env_, kContains);
  Node* c = f_.make_contains(x, nullptr, "");
  EXPECT_FALSE(contains(f_.make_not(sym("u", {c}))));
  EXPECT_TRUE(contains(f_.make_not(c)));
  CheckContainsWalker sets(env_, kOr);
  EXPECT_TRUE(sets(f_.make_set_constant({f_.make_or(x, x)})));
}

}  // namespace
}  // namespace vesko::model
