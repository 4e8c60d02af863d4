/*
 * Checks that the expression factory returns the same node whenever the same expression is built
 * again, so that comparing pointers is enough to compare expressions. Most tests build an
 * expression twice, or two close variants, and compare the nodes or their payloads. The others
 * check that the kind tests and accessors agree with what was built, and that a wrong kind of node
 * or an object that no longer exists raises an error with an exact text. The short builder
 * functions come from the shared fixture.
 */
#include "planner/model/expression_factory.h"

#include <gtest/gtest.h>

#include <functional>

#include "planner/model/action.h"
#include "planner/model/errors.h"
#include "tests/planner/model/expression_fixture.h"

namespace vesko::model {
namespace {

using FactoryTest = ExpressionTest;

// E is named by the caller and F is deduced. The failure line is reached only when fn returns
// normally; an exception of an unrelated type is not caught here and fails the test through the
// framework. Because both checks are non-fatal, a loop over many cases continues after a mismatch.
template <class E, class F>
void expect_throw_text(F&& fn, const std::string& text) {
  try {
    fn();
    ADD_FAILURE() << "no exception, expected: " << text;
  } catch (const E& e) {
    EXPECT_EQ(std::string(e.what()), text);
  }
}

TEST_F(FactoryTest, ConstantsAreInternedByValue) {
  EXPECT_EQ(i(3), i(3));
  // Kind is part of a constant's identity: 3 as an integer and 3/1 as a rational are equal numbers
  // but separate nodes.
  EXPECT_NE(i(3), q(3, 1));
  EXPECT_EQ(node_kind(q(3, 1)), kRationalConstant);
  EXPECT_EQ(node_kind(i(3)), kIntegerConstant);
  EXPECT_TRUE(f_.is_zero(i(0)));
  EXPECT_TRUE(f_.is_zero(q(0, 1)));
  EXPECT_FALSE(f_.is_zero(i(1)));
  // A boolean is merely not zero; asking does not throw, unlike the typed accessors when they get
  // the wrong kind.
  EXPECT_FALSE(f_.is_zero(t()));
  // Same truncating hash, still two nodes.
  EXPECT_NE(q(1, 3), q(2, 3));
  // Fractions are reduced before they are compared, so 2/6 finds the node of 1/3, and reading it
  // back gives 1/3.
  EXPECT_EQ(q(2, 6), q(1, 3));
  EXPECT_EQ(f_.get_rational_constant(q(2, 6)),
            rational(integer(1), integer(3)));
  EXPECT_EQ(f_.get_integer_constant(i(-7)), integer(-7));
  EXPECT_TRUE(f_.get_boolean_constant(t()));
  EXPECT_FALSE(f_.get_boolean_constant(fl()));
  EXPECT_EQ(t(), f_.make_boolean_constant(true));
  EXPECT_TRUE(f_.is_constant(f_.make_set_constant({})));
  EXPECT_FALSE(f_.is_constant(var("x")));
}

TEST_F(FactoryTest, NaryNodesKeepTheirOperands) {
  Node* a = bvar("a");
  Node* b = bvar("b");
  // The factory does not simplify here: a conjunction of nothing stays a node with no children
  // instead of becoming true, and one operand is still wrapped instead of being returned itself.
  Node* empty = f_.make_and(std::vector<Node*>{});
  EXPECT_EQ(empty->arity(), 0U);
  Node* one = f_.make_and(std::vector<Node*>{a});
  EXPECT_EQ(one->arity(), 1U);
  EXPECT_NE(one, a);
  EXPECT_EQ(f_.make_and(a, b), f_.make_and(std::vector<Node*>{a, b}));
  // Operand order counts. The factory does not sort the children, so a commuted conjunction is
  // another node.
  EXPECT_NE(f_.make_and(a, b), f_.make_and(std::vector<Node*>{b, a}));
  EXPECT_NE(f_.make_and(a, b), f_.make_or(a, b));
  Node* x = var("x");
  // Nested sums are neither flattened nor folded: x + (1 + 2) keeps two children, the second being
  // a sum itself.
  Node* nested = f_.make_plus(x, f_.make_plus(i(1), i(2)));
  EXPECT_EQ(nested->arity(), 2U);
  EXPECT_TRUE(f_.is_plus(nested->child(1)));
  // Negation has no kind of its own but is a product with -1 as the second factor, so code looking
  // for a negated term has to look for that product.
  EXPECT_EQ(f_.make_unary_minus(x), f_.make_times(x, i(-1)));
}

TEST_F(FactoryTest, KindTestsMatchTheCodeTable) {
  Node* a = var("a");
  Node* b = var("b");
  Node* d = f_.make_duration_anchor();
  // Each row holds a node, its numeric kind and the matching test as a member pointer. The kinds
  // are spelled out as numbers so that renumbering them fails here. True and false have separate
  // kinds, 26 and 27, but share one test.
  const struct {
    Node* node;
    uint32_t kind;
    bool (ExpressionFactory::*is)(Node*) const;
  } cases[] = {
      {f_.make_and(a, b), 0, &ExpressionFactory::is_and},
      {f_.make_or(a, b), 1, &ExpressionFactory::is_or},
      {f_.make_not(a), 2, &ExpressionFactory::is_not},
      {f_.make_imply(a, b), 3, &ExpressionFactory::is_imply},
      {f_.make_equals(a, b), 4, &ExpressionFactory::is_equals},
      {f_.make_iff(a, b), 5, &ExpressionFactory::is_iff},
      {f_.make_lt(a, b), 6, &ExpressionFactory::is_lt},
      {f_.make_le(a, b), 7, &ExpressionFactory::is_le},
      {f_.make_gt(a, b), 8, &ExpressionFactory::is_gt},
      {f_.make_ge(a, b), 9, &ExpressionFactory::is_ge},
      {f_.make_times(a, b), 10, &ExpressionFactory::is_times},
      {f_.make_plus(a, b), 11, &ExpressionFactory::is_plus},
      {f_.make_div(a, b), 12, &ExpressionFactory::is_div},
      {f_.make_minus(a, b), 13, &ExpressionFactory::is_minus},
      {f_.make_sqrt(a, i(2)), 14, &ExpressionFactory::is_sqrt},
      {f_.make_assign(a, b), 15, &ExpressionFactory::is_assign},
      {f_.make_increase(a, b), 16, &ExpressionFactory::is_increase},
      {f_.make_decrease(a, b), 17, &ExpressionFactory::is_decrease},
      {f_.make_in_assign(d, f_.make_point_interval(i(3))), 18,
       &ExpressionFactory::is_in_assign},
      {f_.make_temporal_expression(f_.make_point_interval(a), b), 20,
       &ExpressionFactory::is_temporal_expression},
      {f_.make_start_anchor(), 21, &ExpressionFactory::is_start_anchor},
      {f_.make_end_anchor(), 22, &ExpressionFactory::is_end_anchor},
      {d, 23, &ExpressionFactory::is_duration_anchor},
      {f_.make_time_anchor(), 24, &ExpressionFactory::is_time_anchor},
      {f_.make_scoping(a, b), 25, &ExpressionFactory::is_scoping},
      {t(), 26, &ExpressionFactory::is_boolean_constant},
      {fl(), 27, &ExpressionFactory::is_boolean_constant},
      {q(1, 2), 28, &ExpressionFactory::is_rational_constant},
      {i(1), 29, &ExpressionFactory::is_integer_constant},
      {sym("s"), 30, &ExpressionFactory::is_unresolved_symbol},
      {a, 31, &ExpressionFactory::is_fluent_reference},
      {pref(param("p")), 33, &ExpressionFactory::is_parameter_reference},
      {instance("o"), 34, &ExpressionFactory::is_instance_reference},
      {f_.make_label_reference("l"), 35,
       &ExpressionFactory::is_label_reference},
      {f_.make_contains(a, nullptr, ""), 37, &ExpressionFactory::is_contains},
      {f_.make_in(a, b), 38, &ExpressionFactory::is_in},
      {f_.make_subset(a, b), 39, &ExpressionFactory::is_subset},
      {f_.make_union(a, b), 40, &ExpressionFactory::is_union},
      {f_.make_intersection(a, b), 41, &ExpressionFactory::is_intersection},
      {f_.make_difference(a, b), 42, &ExpressionFactory::is_difference},
      {f_.make_set_constant({a}), 43, &ExpressionFactory::is_set_constant},
      {f_.make_forall({param("q")}, {a}), 44, &ExpressionFactory::is_forall},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(node_kind(c.node), c.kind);
    EXPECT_TRUE((f_.*c.is)(c.node)) << c.kind;
    // Every test is also run on the integer 0, which only the integer test may accept. For the row
    // with kind 29 the second operand is false, so that acceptance is allowed.
    EXPECT_FALSE((f_.*c.is)(i(0)) && c.kind != 29) << c.kind;
  }
}

TEST_F(FactoryTest, Intervals) {
  Node* s = f_.make_start_anchor();
  Node* e = f_.make_end_anchor();
  Node* point = f_.make_point_interval(s);
  // A point interval passes the closed test as well, so code that treats points differently must
  // ask for the point first. The reverse does not hold: a closed interval from start to start is a
  // different node and does not count as a point.
  EXPECT_TRUE(f_.is_point_interval(point));
  EXPECT_TRUE(f_.is_closed_interval(point));
  Node* closed = f_.make_closed_interval(s, s);
  EXPECT_FALSE(f_.is_point_interval(closed));
  EXPECT_NE(closed, point);
  EXPECT_TRUE(f_.is_open_interval(f_.make_open_interval(s, e)));
  EXPECT_TRUE(f_.is_left_open_interval(f_.make_left_open_interval(s, e)));
  EXPECT_TRUE(f_.is_right_open_interval(f_.make_right_open_interval(s, e)));
  EXPECT_FALSE(f_.is_closed_interval(f_.make_right_open_interval(s, e)));
  // Interval tests answer false for a node that is no interval at all.
  EXPECT_FALSE(f_.is_open_interval(s));

  Node* d = f_.make_duration_anchor();
  // An :in assignment takes the duration anchor on the left and a closed interval on the right; a
  // point interval also passes, as the table of kinds shows. The two failing calls break one
  // condition each: first the left side is the start anchor, then the interval is open. Either way
  // the message quotes only the interval.
  EXPECT_TRUE(f_.is_in_assign(f_.make_in_assign(d, closed)));
  expect_throw_text<InternalError>(
      [&] { f_.make_in_assign(s, closed); },
      "InternalError: Found an :in assign having non-compatible operands: "
      "[start, start]");
  expect_throw_text<InternalError>(
      [&] { f_.make_in_assign(d, f_.make_open_interval(i(1), i(2))); },
      "InternalError: Found an :in assign having non-compatible operands: "
      "(1, 2)");
}

TEST_F(FactoryTest, LabelsSymbolsAndContains) {
  Node* x = var("x");
  // A null second argument adds no child, so the node has arity 1; with the value 2 it has arity
  // 2.
  Node* c = f_.make_contains(x, nullptr, "");
  EXPECT_EQ(c->arity(), 1U);
  EXPECT_EQ(f_.get_label_from_contains(c), "");
  Node* cl = f_.make_contains(x, i(2), "l");
  EXPECT_EQ(cl->arity(), 2U);
  EXPECT_EQ(f_.get_label_from_contains(cl), "l");
  // Three tables: the same text gives three payloads.
  EXPECT_EQ(f_.get_name_from_label_reference(f_.make_label_reference("l")),
            "l");
  EXPECT_NE(f_.make_label_reference("l")->payload(), cl->payload());
  EXPECT_NE(sym("l")->payload(), cl->payload());
  EXPECT_EQ(sym("g", {x}), sym("g", {x}));
  EXPECT_EQ(f_.get_name_from_unresolved_symbol(sym("g", {x})), "g");
  // The payload of a symbol stands for its name alone. The nodes g(x) and g share it and differ
  // only in their children, so comparing payloads does not tell such nodes apart.
  EXPECT_EQ(sym("g", {x})->payload(), sym("g")->payload());
}

TEST_F(FactoryTest, ReferencesAndForall) {
  auto fl = fluent("f", 1);
  Node* o = instance("o");
  EXPECT_EQ(ref(fl, {o}), ref(fl, {o}));
  EXPECT_EQ(f_.get_fluent_from_reference(ref(fl, {o})), fl);
  EXPECT_EQ(f_.get_instance_from_reference(o)->name(), "o");
  auto p = param("p");
  EXPECT_EQ(f_.get_parameter_from_reference(pref(p)), p);
  auto q1 = param("q1");
  auto q2 = param("q2");
  Node* body = ref(fl, {pref(q1)});
  Node* fa = f_.make_forall({q1, q2}, {body});
  EXPECT_EQ(f_.make_forall({q1, q2}, {body}), fa);
  // The order of the bound parameters is part of the payload, even though the body is the same.
  EXPECT_NE(f_.make_forall({q2, q1}, {body})->payload(), fa->payload());
  EXPECT_EQ(f_.get_parameters_from_forall(fa).size(), 2U);

  auto action =
      mf_.make_action("move", {}, false, {}, std::vector<Node*>{}, {});
  Node* s2 = f_.make_action_status_is(action, "done");
  // Leaving out the instance means the same as passing null: both forms give one node, and reading
  // its instance back yields null. Naming an instance, as done below, makes a different node.
  EXPECT_EQ(s2, f_.make_action_status_is(nullptr, action, "done"));
  EXPECT_EQ(f_.get_instance_from_action_status_is(s2), nullptr);
  EXPECT_EQ(f_.get_action_from_action_status_is(s2), action);
  EXPECT_EQ(f_.get_status_from_action_status_is(s2), "done");
  auto inst = f_.get_instance_from_reference(o);
  Node* s3 = f_.make_action_status_is(inst, action, "done");
  EXPECT_NE(s3, s2);
  EXPECT_EQ(f_.get_instance_from_action_status_is(s3), inst);
}

// Rebuilding over other children gives the node the kind's maker gives,
// and makes no node when that one exists already.
TEST_F(FactoryTest, MakeWithChildrenKeepsThePayload) {
  Node* x = var("x");
  Node* y = var("y");
  auto fl = fluent("f", 1);
  Node* fx = ref(fl, {x});
  // Counted after x, y and fx exist, so that the difference covers only what the rebuilds add.
  const std::size_t before = f_.node_count();
  EXPECT_EQ(f_.make_with_children(sym("g", {x}), {y, x}), sym("g", {y, x}));
  // The number of children may change in a rebuild: here g(x) loses its only child, and below a
  // conjunction goes from two operands to one.
  EXPECT_EQ(f_.make_with_children(sym("g", {x}), {}), sym("g"));
  EXPECT_EQ(f_.make_with_children(fx, {y}), ref(fl, {y}));
  EXPECT_EQ(f_.make_with_children(f_.make_and(x, y), {y}), f_.make_and({y}));
  const std::size_t made = f_.node_count() - before;
  // Repeats two of the rebuilds from above. The count must stay at made, which shows that the
  // nodes were found and not created again.
  EXPECT_EQ(f_.make_with_children(fx, {y}), ref(fl, {y}));
  EXPECT_EQ(f_.make_with_children(sym("g", {x}), {y, x}), sym("g", {y, x}));
  EXPECT_EQ(f_.node_count() - before, made);
}

TEST_F(FactoryTest, AccessorErrors) {
  Node* x = var("x");
  // Integer and rational accessors do not convert: an integer 2 is refused where a rational is
  // expected, although it could be read as 2/1. The texts leave out the error kind, which the loop
  // below puts in front. The calls are kept as std::function because each lambda has a type of its
  // own.
  const struct {
    std::function<void()> call;
    const char* text;
  } cases[] = {
      {[&] { f_.get_boolean_constant(x); }, "A boolean constant was expected"},
      {[&] { f_.get_integer_constant(q(1, 2)); },
       "An integer constant was expected"},
      {[&] { f_.get_rational_constant(i(2)); },
       "A rational constant was expected, got 2"},
      {[&] { f_.get_name_from_unresolved_symbol(x); },
       "An unresolved symbol was expected"},
      {[&] { f_.get_name_from_label_reference(x); },
       "A label reference node was expected"},
      {[&] { f_.get_label_from_contains(x); }, "A contains node was expected"},
      {[&] { f_.get_parameters_from_forall(x); },
       "A 'forall' node was expected"},
      {[&] { f_.get_fluent_from_reference(i(1)); },
       "A fluent reference was expected"},
      {[&] { f_.get_constant_from_reference(x); },
       "A constant reference was expected"},
      {[&] { f_.get_parameter_from_reference(x); },
       "A parameter reference was expected"},
      {[&] { f_.get_instance_from_reference(x); },
       "An instance reference was expected"},
      {[&] { f_.get_instance_from_action_status_is(x); },
       "An 'action status is' node was expected"},
      {[&] { f_.get_action_from_action_status_is(x); },
       "An 'action status is' node was expected"},
      {[&] { f_.get_status_from_action_status_is(x); },
       "An 'action status is' node was expected"},
  };
  for (const auto& c : cases)
    expect_throw_text<InvalidParameterError>(
        c.call, std::string("InvalidParameterError: ") + c.text);
}

// A reference node does not keep its fluent alive. Once the block releases the last owner, the
// node r can still be used as a pointer, but whatever needs the fluent throws, and that includes
// printing, which needs the name.
TEST_F(FactoryTest, ExpiredObjects) {
  Node* r;
  {
    auto fl = mf_.make_fluent("gone", mf_.make_integer_type(), {}, {});
    r = ref(fl);
  }
  expect_throw_text<InternalError>(
      [&] { f_.get_fluent_from_reference(r); },
      "InternalError: Trying to lock an expired weak_ptr!");
  expect_throw_text<InternalError>(
      [&] { print(r); }, "InternalError: Trying to lock an expired weak_ptr!");
  // A new fluent of the same name does not take over the old node.
  auto again = fluent("gone");
  // A reference is tied to the fluent object and not to its name; otherwise the new fluent would
  // inherit a node whose own object is gone.
  EXPECT_NE(ref(again), r);
}

}  // namespace
}  // namespace vesko::model
