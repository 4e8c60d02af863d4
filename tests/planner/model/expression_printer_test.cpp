/*
 * Checks the exact text that print_expression writes to a stream. A table pairs small expressions
 * with their expected strings, a second test prints one very wide and one very deep sum, and a
 * third prints a node whose kind the printer does not know. The expressions come from the
 * fixture's helpers, and the strings are compared whole, so a changed space or bracket fails a
 * row.
 */
#include "planner/model/expression_printer.h"

#include <gtest/gtest.h>

#include <string>

#include "planner/model/action.h"
#include "planner/model/errors.h"
#include "tests/planner/model/expression_fixture.h"

namespace vesko::model {
namespace {

using PrinterTest = ExpressionTest;

TEST_F(PrinterTest, EveryKind) {
  Node* x = var("x");
  Node* y = var("y");
  Node* s = f_.make_start_anchor();
  Node* e = f_.make_end_anchor();
  auto g = fluent("g", 2);
  Node* o = instance("o");
  Node* o2 = instance("o2");
  // One parameter object serves both the plain reference and the forall row, where it is bound and
  // also used in the body.
  auto p = param("p");
  auto action = mf_.make_action("move", {}, false, {}, {}, {});
  // Rows worth knowing before a change: an operator with no operands prints as bare brackets, and
  // one with a single operand keeps its brackets. Equals and iff share the same sign. An interval
  // from start to end is shortened to "all" inside its brackets, but from end to start both
  // anchors are written out. Unary minus is printed as a product with -1.
  const struct {
    Node* node;
    const char* text;
  } cases[] = {
      {f_.make_and(std::vector<Node*>{}), "()"},
      {f_.make_and(std::vector<Node*>{x}), "(x)"},
      {f_.make_and(x, y), "(x and y)"},
      {f_.make_or(std::vector<Node*>{x, y, x}), "(x or y or x)"},
      {f_.make_times(x, y), "(x * y)"},
      {f_.make_plus(x, y), "(x + y)"},
      {f_.make_not(x), "(not x)"},
      {f_.make_imply(x, y), "(x implies y)"},
      {f_.make_equals(x, y), "(x == y)"},
      {f_.make_iff(x, y), "(x == y)"},
      {f_.make_lt(x, y), "(x < y)"},
      {f_.make_le(x, y), "(x <= y)"},
      {f_.make_gt(x, y), "(x > y)"},
      {f_.make_ge(x, y), "(x >= y)"},
      {f_.make_div(x, y), "(x / y)"},
      {f_.make_minus(x, y), "(x - y)"},
      {f_.make_sqrt(x, i(3)), "(sqrt(x, 3))"},
      {f_.make_assign(x, y), "(x := y)"},
      {f_.make_increase(x, y), "(x :+= y)"},
      {f_.make_decrease(x, y), "(x :-= y)"},
      {f_.make_in_assign(f_.make_duration_anchor(),
                         f_.make_point_interval(i(4))),
       "(duration :in [4])"},
      {f_.make_in(x, y), "(x in y)"},
      {f_.make_subset(x, y), "(x subset y)"},
      {f_.make_union(x, y), "(x union y)"},
      {f_.make_intersection(x, y), "(x intersection y)"},
      {f_.make_difference(x, y), "(x \\ y)"},
      {f_.make_closed_interval(s, e), "[all]"},
      {f_.make_open_interval(s, e), "(all)"},
      {f_.make_closed_interval(e, s), "[end, start]"},
      {f_.make_point_interval(s), "[start]"},
      {f_.make_right_open_interval(i(1), i(5)), "[1, 5)"},
      {f_.make_left_open_interval(i(1), i(5)), "(1, 5]"},
      {f_.make_temporal_expression(f_.make_point_interval(s),
                                   f_.make_assign(x, i(1))),
       "[start] (x := 1)"},
      {f_.make_duration_anchor(), "duration"},
      {f_.make_time_anchor(), "#t"},
      {f_.make_scoping(o, x), "o.x"},
      {t(), "true"},
      {fl(), "false"},
      {q(1, 2), "1/2"},
      {q(5, 1), "5.0"},
      {q(-3, 4), "-3/4"},
      {i(2), "2"},
      {i(-2), "-2"},
      {sym("u"), "unresolved<u>"},
      {sym("u", {x, i(1)}), "unresolved<u>(x, 1)"},
      {ref(g, {o, o2}), "g(o, o2)"},
      {pref(p), "p"},
      {f_.make_label_reference("l1"), "start(l1)"},
      {f_.make_action_status_is(action, "done"), "move.action_status_is(done)"},
      {f_.make_action_status_is(f_.get_instance_from_reference(o), action,
                                "run"),
       "o.move.action_status_is(run)"},
      {f_.make_contains(x, nullptr, ""), "x contains"},
      {f_.make_contains(x, i(3), "lab"), "x contains [3] lab:"},
      {f_.make_contains(x, nullptr, "lab"), "x contains lab:"},
      {f_.make_set_constant({i(1), i(2)}), "{1, 2}"},
      {f_.make_set_constant({}), "{}"},
      {f_.make_forall({p}, {ref(fluent("h", 1), {pref(p)})}),
       "forall (thing p ) {h(p);}"},
      {f_.make_unary_minus(x), "(x * -1)"},
  };
  for (const auto& c : cases) EXPECT_EQ(print(c.node), c.text);
}

TEST_F(PrinterTest, LongSumsAndDeepChainsPrintWithoutRecursion) {
  std::vector<Node*> terms;
  // Taking k % 10 keeps each term one digit long, so the length of the text can be worked out.
  for (int k = 0; k < 100000; ++k) terms.push_back(i(k % 10));
  const std::string flat = print(f_.make_plus(terms));
  // Two brackets, 100000 digits and 99999 separators of three characters (" + ") make 399999.
  EXPECT_EQ(flat.size(), 2 + 100000 + 3 * 99999);
  Node* chain = var("x");
  // Each step wraps the previous sum as the left operand, giving 300000 nested levels. A printer
  // that called itself once per level could run out of stack here.
  for (int k = 0; k < 300000; ++k) chain = f_.make_plus(chain, i(1));
  const std::string deep = print(chain);
  EXPECT_EQ(deep.substr(0, 4), "((((");
  EXPECT_EQ(deep.substr(deep.size() - 5), " + 1)");
}

TEST_F(PrinterTest, UnknownKindKeepsTextWritten) {
  NodeManager m;
  // The node is made straight from a payload with kind code 45, as the expression factory's
  // helpers offer no way to choose a bare code.
  ExpressionPayload bad(45);
  Node* odd = m.make_node(&bad);
  Node* e = f_.make_not(odd);
  std::ostringstream os;
  try {
    os << print_expression(e);
    ADD_FAILURE();
  } catch (const InternalError& err) {
    EXPECT_EQ(std::string(err.what()),
              "InternalError: Unknown Node type Encountered in Expression "
              "Printing");
  }
  // The printer writes as it goes: the opening of the negation is already in the stream when the
  // operand throws, and it stays there.
  EXPECT_EQ(os.str(), "(not ");
}

}  // namespace
}  // namespace vesko::model
