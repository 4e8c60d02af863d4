// The planner's SMT formula layer: hash-consing and interning, the variable
// registry, fresh names, the accessors' errors and the infix printer.

#include "planner/smt/factory.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/smt/formula.h"

namespace vesko::smt {
namespace {

class SmtFactoryTest : public ::testing::Test {
 protected:
  // Renders through the stream manipulator, so text written before a throw is lost here; the
  // printer's error cases stream by themselves.
  std::string print(Node* n) {
    std::ostringstream out;
    out << print_formula(n);
    return out.str();
  }
  // Runs `f` and hands back the text of the VeskoError it throws, or "" when it returns normally,
  // which can match no expected message. An exception of another type is not caught and fails the
  // test.
  template <class F>
  std::string error_of(F f) {
    try {
      f();
    } catch (const VeskoError& e) {
      return e.what();
    }
    return "";
  }

  // The order of these members matters: they are initialised from top to bottom, the factory takes
  // the environment, and each node below comes from a call on the factory.
  Environment env;
  SmtFactory f{env};
  Node* a = f.make_variable("a", f.boolean_type());
  Node* b = f.make_variable("b", f.boolean_type());
  Node* x = f.make_variable("x", f.real_type());
  Node* y = f.make_variable("y", f.real_type());
};

// The comparisons are between Node pointers, so EXPECT_EQ asks for the very same interned node,
// not just for an equal formula, and EXPECT_NE shows that two spellings stay apart.
TEST_F(SmtFactoryTest, EqualPartsGiveOneNodeAndNothingIsSimplified) {
  EXPECT_EQ(f.make_and(std::vector<Node*>{}), f.make_and(std::vector<Node*>{}));
  EXPECT_EQ(f.make_and(std::vector<Node*>{})->arity(), 0u);
  EXPECT_EQ(f.make_or(a, b), f.make_or(a, b));
  // Operand order is part of a node's identity: nothing sorts the operands, although the two
  // disjunctions mean the same.
  EXPECT_NE(f.make_or(a, b), f.make_or(b, a));
  EXPECT_EQ(f.make_or(a, b), f.make_or(std::vector<Node*>{a, b}));
  // One operand stays a node of its own; nesting is kept.
  Node* single = f.make_and(std::vector<Node*>{a});
  EXPECT_NE(single, a);
  EXPECT_EQ(single->arity(), 1u);
  // The left side has two operands, (a & b) and a, while the right has three; flattening would
  // merge them.
  EXPECT_NE(f.make_and(f.make_and(a, b), a), f.make_and(a, b, a));
  // 2/4 and 1/2 are one value, so they must reach one node.
  EXPECT_EQ(f.make_rational_constant(rational(1, 2)),
            f.make_rational_constant(rational(2, 4)));
  // Equal in value, yet the integer 1 and the rational 1 are constants of different kinds and keep
  // separate nodes.
  EXPECT_NE(f.make_integer_constant(integer(1)),
            f.make_rational_constant(rational(1)));
  // Negation has no node kind of its own: it is the product x * -1, with an integer -1 as second
  // operand even for a real x.
  EXPECT_EQ(f.make_unary_minus(x),
            f.make_times(x, f.make_integer_constant(integer(-1))));
  EXPECT_EQ(f.make_boolean_constant(true), f.make_boolean_constant(true));
  EXPECT_TRUE(f.is_true(f.make_boolean_constant(true)));
  EXPECT_TRUE(f.is_constant(f.make_integer_constant(integer(3))));
  EXPECT_FALSE(f.is_constant(x));
  Node* g =
      f.make_variable("g", f.function_type({f.real_type()}, f.boolean_type()));
  EXPECT_EQ(f.make_function_application(g, {x}),
            f.make_function_application(g, {x}));
  EXPECT_EQ(f.get_applied_function(f.make_function_application(g, {x})), g);
}

// A name is bound to the type of its first declaration. Asking again with that type returns the
// existing node; another type is an error whose message gives the type already held, not the one
// asked for.
TEST_F(SmtFactoryTest, VariablesKeepTheirFirstType) {
  EXPECT_EQ(f.make_variable("x", f.real_type()), x);
  EXPECT_EQ(f.get_variable_name(x), "x");
  EXPECT_EQ(f.get_variable_type(x), f.real_type());
  EXPECT_EQ(error_of([&] { f.make_variable("x", f.integer_type()); }),
            "RedefinitionError: Variable 'x' already defined as real");
  EXPECT_EQ(error_of([&] { f.make_variable("a", f.real_type()); }),
            "RedefinitionError: Variable 'a' already defined as boolean");
  // Function types compare by identity.
  SmtType* t1 = f.function_type({f.real_type()}, f.integer_type());
  // Both calls have the same signature but return different pointers, so a caller must keep the
  // type object to declare the same function again. The message below shows a function type by its
  // result type, here integer.
  SmtType* t2 = f.function_type({f.real_type()}, f.integer_type());
  EXPECT_NE(t1, t2);
  f.make_variable("h", t1);
  EXPECT_EQ(error_of([&] { f.make_variable("h", t2); }),
            "RedefinitionError: Variable 'h' already defined as integer");
  // After a refusal the name still holds its first type.
  EXPECT_EQ(f.get_variable_type(f.make_variable("h", t1)), t1);
}

// One counter serves all fresh names. Traced: 0 gives __fv_0, 1 gives __fv_1, 2 is passed over
// because __fv_2 was declared by hand, 3 gives __fv_3, and the prefix k_ goes on with 4 instead of
// starting again at 0. A new environment and factory keep the fixture's variables out of this.
TEST_F(SmtFactoryTest, FreshNamesSkipTakenOnes) {
  Environment env2;
  SmtFactory g(env2);
  EXPECT_EQ(g.get_variable_name(g.make_fresh_variable(g.real_type())),
            "__fv_0");
  g.make_variable("__fv_2", g.boolean_type());
  EXPECT_EQ(g.get_variable_name(g.make_fresh_variable(g.boolean_type())),
            "__fv_1");
  EXPECT_EQ(g.get_variable_name(g.make_fresh_variable(g.boolean_type())),
            "__fv_3");
  EXPECT_EQ(g.get_variable_name(g.make_fresh_variable(g.real_type(), "k_")),
            "k_4");
}

TEST_F(SmtFactoryTest, AccessorsRefuseOtherKinds) {
  Node* half = f.make_rational_constant(rational(1, 2));
  const struct {
    // The call is wrapped so that it runs inside error_of and not while the table is being built,
    // where a throw would end the test.
    std::function<void()> call;
    const char* error;
  } cases[] = {
      {[&] { f.get_variable_name(half); },
       "InvalidParameterError: A variable was expected"},
      {[&] { f.get_variable_type(f.make_not(a)); },
       "InvalidParameterError: A variable was expected"},
      {[&] { f.get_rational_constant(x); },
       "InvalidParameterError: A rational constant was expected"},
      {[&] { f.get_integer_constant(half); },
       "InvalidParameterError: An integer constant was expected"},
      {[&] { f.get_applied_function(x); },
       "InvalidParameterError: A function application was expected"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.call), c.error);
}

// Each operator node brings its own parentheses, so the text needs no precedence rules. An empty
// operand list prints as "()" and a single operand as "(a)", where the text no longer tells a
// conjunction from a disjunction.
TEST_F(SmtFactoryTest, PrintsInfix) {
  Node* g = f.make_variable(
      "g", f.function_type({f.real_type(), f.real_type()}, f.real_type()));
  Node* half = f.make_rational_constant(rational(1, 2));
  Node* three = f.make_integer_constant(integer(3));
  const struct {
    Node* formula;
    const char* text;
  } cases[] = {
      {f.make_and(a, b), "(a & b)"},
      {f.make_or(a, b, a), "(a | b | a)"},
      {f.make_and(std::vector<Node*>{}), "()"},
      {f.make_or(std::vector<Node*>{a}), "(a)"},
      {f.make_not(f.make_lt(x, y)), "(! (x < y))"},
      {f.make_ite(a, half, three), "(a ? 1/2 : 3)"},
      {f.make_unary_minus(x), "(x * -1)"},
      {f.make_plus(std::vector<Node*>{x, y, half}), "(x + y + 1/2)"},
      {f.make_imply(a, f.make_iff(a, b)), "(a -> (a <-> b))"},
      {f.make_equals(f.make_div(x, half), f.make_minus(x, y)),
       "((x / 1/2) == (x - y))"},
      {f.make_and(f.make_le(x, y), f.make_gt(x, y), f.make_ge(x, y)),
       "((x <= y) & (x > y) & (x >= y))"},
      {f.make_function_application(g, {x, half}), "g(x, 1/2)"},
      {f.make_function_application(g, {}), "g()"},
      {f.make_boolean_constant(false), "false"},
  };
  for (const auto& c : cases) EXPECT_EQ(print(c.formula), c.text);
  // A kind on its own streams as the name of its enumerator, not as a number.
  std::ostringstream kind;
  kind << FormulaOperatorKind::FUNCTION_APPLICATION << " " << AND;
  EXPECT_EQ(kind.str(), "FUNCTION_APPLICATION AND");
}

TEST_F(SmtFactoryTest, PrinterRefusesForeignNodes) {
  const std::string error =
      "InternalError: Unknown Node type Encountered in FormulaOperatorKind "
      "Printing: ";
  // A planner expression node, inside a formula: the enclosing text stays.
  Node* expression = env.expression_factory().make_end_anchor();
  Node* mixed = f.make_and(a, expression);
  // The stream is kept outside the throwing call, because the printer writes as it walks: "(a & "
  // is already out when the second operand is refused.
  std::ostringstream out;
  EXPECT_EQ(error_of([&] { out << print_formula(mixed); }), error);
  EXPECT_EQ(out.str(), "(a & ");
  std::ostringstream none;
  EXPECT_EQ(error_of([&] {
              // The value kFormulaKindCount is refused before a single character is written,
              // unlike the nested case above.
              none << static_cast<FormulaOperatorKind>(kFormulaKindCount);
            }),
            error);
  EXPECT_EQ(none.str(), "");
}

}  // namespace
}  // namespace vesko::smt
