// The bridge to the engine: how formulas become engine terms, solving under
// assumptions, model values and the engine's errors.

#include "planner/smt/dravik.h"

#include <gtest/gtest.h>

#include <functional>

#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "tests/planner/smt/engine_oracle.h"

namespace vesko::smt {
namespace {

// Members are initialised in the order they are declared, and that order matters: the factory
// needs the environment, the solver needs both, and the converter needs the solver's engine.
class DrvkBridgeTest : public ::testing::Test {
 protected:
  // Only a VeskoError is turned into text, and an empty string means that none was thrown.
  template <class F>
  std::string error_of(F f) {
    try {
      f();
    } catch (const VeskoError& e) {
      return e.what();
    }
    return "";
  }
  drvk_term term(Node* n) { return (*converter)(n); }
  // Makes a rational constant even for whole numbers, so num(2) is not the node that
  // make_integer_constant gives. The division tests depend on that difference.
  Node* num(int n, int d = 1) {
    return f.make_rational_constant(rational(n, d));
  }

  Environment env;
  SmtFactory f{env};
  DrvkSolver solver{env, f, false};
  drvk_env engine = solver.engine();
  // Works on the solver's own engine environment, so its terms can be compared with terms made
  // there directly. The pointer below owns it and, being declared after the solver, deletes it
  // first.
  DrvkConverter* converter = new DrvkConverter(env, f, engine);
  std::unique_ptr<DrvkConverter> own{converter};
  Node* a = f.make_variable("a", f.boolean_type());
  Node* b = f.make_variable("b", f.boolean_type());
  Node* x = f.make_variable("x", f.real_type());
  Node* y = f.make_variable("y", f.real_type());
  Node* i = f.make_variable("i", f.integer_type());
};

TEST_F(DrvkBridgeTest, ConversionMapsOntoTheEngineTerms) {
  // The engine shares equal terms, so equal repr values mean the same term and no solving is
  // needed.
  auto same = [&](Node* n, drvk_term t) { return term(n).repr == t.repr; };
  drvk_term tx = term(x), ty = term(y);
  // Empty operands give the neutral element: true for and, false for or, 0 for plus. A single
  // operand comes back unwrapped.
  EXPECT_TRUE(same(f.make_and(std::vector<Node*>{}), drvk_make_true(engine)));
  EXPECT_TRUE(same(f.make_or(std::vector<Node*>{}), drvk_make_false(engine)));
  EXPECT_TRUE(
      same(f.make_plus(std::vector<Node*>{}), drvk_make_number(engine, "0")));
  EXPECT_TRUE(same(f.make_and(std::vector<Node*>{a}), term(a)));
  EXPECT_TRUE(same(f.make_plus(std::vector<Node*>{x}), tx));
  // Strict comparisons are negated non-strict ones, in both directions.
  EXPECT_EQ(term(f.make_lt(x, y)).repr, term(f.make_gt(y, x)).repr);
  EXPECT_TRUE(same(f.make_lt(x, y),
                   drvk_make_not(engine, drvk_make_leq(engine, ty, tx))));
  // Dividing by a constant becomes multiplying by its reciprocal, so x / 4 is x * 1/4 and x /
  // (1/2) is x * 2.
  EXPECT_TRUE(
      same(f.make_div(x, num(4)),
           drvk_make_times(engine, tx, drvk_make_number(engine, "1/4"))));
  EXPECT_TRUE(same(f.make_div(x, num(1, 2)),
                   drvk_make_times(engine, tx, drvk_make_number(engine, "2"))));
  // Converting again gives the memoised term.
  EXPECT_EQ(term(f.make_minus(x, y)).repr, term(f.make_minus(x, y)).repr);
}

TEST_F(DrvkBridgeTest, ConversionRefusals) {
  const std::string non_linear = "SmtSolverError: Non-Linear division found!";
  EXPECT_EQ(error_of([&] { term(f.make_div(x, y)); }), non_linear);
  // Only a rational constant counts as a constant divisor; an integer constant node gets the same
  // refusal as a variable.
  EXPECT_EQ(error_of([&] {
              term(f.make_div(x, f.make_integer_constant(integer(2))));
            }),
            non_linear);
  EXPECT_EQ(error_of([&] { term(f.make_div(x, num(0))); }),
            "SmtSolverError: Division by zero found!");
  // The engine's own refusal, with its message.
  std::string mixed = error_of([&] { term(f.make_plus(a, x)); });
  EXPECT_EQ(mixed.rfind("SmtSolverError: ", 0), 0u) << mixed;
  EXPECT_GT(mixed.size(), std::string("SmtSolverError: ").size());
  // Built by hand with a kind the converter does not know, to reach its last refusal.
  SmtType odd(7, {});
  EXPECT_EQ(error_of([&] { converter->get_drvk_type(&odd); }),
            "SmtSolverError: Unknown type found in conversion to Dravik");
}

TEST_F(DrvkBridgeTest, BooleanEqualitiesAndIfThenElseAreSolved) {
  // (a == b) with a true forces b; an if-then-else over formulas decides
  // by its condition.
  solver.add_assertion(a);
  solver.add_assertion(f.make_equals(a, b));
  // Since b is true, the first branch holds and x is below 0, so adding x >= 0 afterwards leaves
  // no model.
  solver.add_assertion(
      f.make_ite(b, f.make_lt(x, num(0)), f.make_gt(x, num(5))));
  ASSERT_EQ(solver.solve(), SAT);
  EXPECT_EQ(solver.get_value(b), f.make_boolean_constant(true));
  EXPECT_TRUE(f.is_true(solver.get_value(f.make_lt(x, num(0)))));
  solver.add_assertion(f.make_ge(x, num(0)));
  EXPECT_EQ(solver.solve(), UNSAT);
}

TEST_F(DrvkBridgeTest, AssumptionsConstrainTheSolve) {
  solver.add_assertion(f.make_lt(x, num(0)));
  Node* big = f.make_gt(x, num(1));
  // x > 1 contradicts the asserted x < 0, but only for this call; the next solves succeed because
  // an assumption does not stay behind.
  EXPECT_EQ(solver.solve({big}), UNSAT);
  EXPECT_EQ(solver.solve({f.make_lt(x, num(-1))}), SAT);
  EXPECT_EQ(solver.solve(std::vector<Node*>{}), SAT);
  // One stand-in per formula; a variable needs none.
  Node* stand_in = solver.implicant_variable(big);
  EXPECT_EQ(solver.implicant_variable(big), stand_in);
  EXPECT_EQ(solver.solve({big, a}), UNSAT);
  EXPECT_EQ(solver.solve({a}), SAT);
  Node* third = solver.implicant_variable(f.make_not(a));
  EXPECT_EQ(f.get_variable_name(third), "__fv_2");
}

TEST_F(DrvkBridgeTest, ModelValuesAreConstants) {
  solver.add_assertion(f.make_equals(i, num(3)));
  solver.add_assertion(f.make_equals(f.make_times(x, num(3)), num(1)));
  solver.add_assertion(f.make_not(a));
  ASSERT_EQ(solver.solve(), SAT);
  // Values come back as rational constants, even for the integer variable i.
  EXPECT_EQ(solver.get_value(i), num(3));
  EXPECT_EQ(solver.get_value(x), num(1, 3));
  EXPECT_EQ(solver.get_value(a), f.make_boolean_constant(false));
  // Compound terms can be read too: 1/3 + 3 = 10/3, kept exact.
  EXPECT_EQ(solver.get_value(f.make_plus(x, i)), num(10, 3));
  // A variable that no assertion names is declared first, then read.
  Node* fresh = f.make_variable("never", f.boolean_type());
  // Nothing constrains this variable, so either truth value is acceptable.
  EXPECT_TRUE(f.is_boolean_constant(solver.get_value(fresh)));
  EXPECT_FALSE(solver.version().empty());
}

// A nonzero result asks the engine to stop, so a solve that consults this callback is cut short.
int stop_now(void*) { return 1; }

TEST_F(DrvkBridgeTest, EngineErrorsAreRaised) {
  solver.add_assertion(f.make_or(a, f.make_lt(x, y)));
  ASSERT_EQ(drvk_set_termination_test(engine, stop_now, nullptr), 0);
  EXPECT_EQ(error_of([&] { solver.solve(); }),
            "SmtSolverError: user-requested termination");
  // There is no matching push, and the engine's refusal must surface as an exception rather than
  // be ignored.
  EXPECT_EQ(error_of([&] { solver.pop(); }).rfind("SmtSolverError: ", 0), 0u);
  const std::string no_opt =
      "SmtSolverError: optimizing version of environment required";
  EXPECT_EQ(error_of([&] { solver.add_minimization_objective(x); }), no_opt);
  EXPECT_EQ(error_of([&] { solver.assert_soft(a, num(1), "c"); }), no_opt);
}

}  // namespace
}  // namespace vesko::smt
