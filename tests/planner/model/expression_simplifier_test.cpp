/*
 * Tests ExpressionSimplifier in two ways: against tables of expected results, and against z3 on
 * random formulas. Tables compare node pointers, which works because the factory returns the same
 * node for the same expression. The random test generates a formula, simplifies it, writes both
 * forms into one script and expects z3 to find no assignment that tells them apart. Tables
 * therefore fix the exact shape of a result, while the random test checks only its meaning.
 */
#include "planner/model/expression_simplifier.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <stdexcept>
#include <string>

#include "planner/model/constant.h"
#include "planner/model/errors.h"
#include "tests/planner/model/expression_fixture.h"
#include "tests/planner/model/smtlib_oracle.h"

namespace vesko::model {
namespace {

using SimplifierTest = ExpressionTest;

TEST_F(SimplifierTest, Rules) {
  Node* x = bvar("x");
  Node* y = bvar("y");
  Node* n = var("n");
  Node* r = var("r", mf_.make_rational_type());
  // Spells out an operand list, which lets a row build an operator with zero, one or many
  // operands.
  auto v = [&](std::initializer_list<Node*> l) {
    return std::vector<Node*>(l);
  };
  // Constants are folded, but little else is rewritten: a double negation, a repeated operand and
  // a product with 0 all stay as they are. In a sum the constants are gathered at the end, so 1 +
  // n + 2 becomes n + 3. If they cancel, as in n + 1 - 1, a sum with the single operand n remains,
  // not n itself. Number kinds matter too: 7 / 2 on integers gives 3 and -7 / 2 gives -3, cut
  // towards zero, while 7 divided by the rational 2/1 gives 7/2. The second operand of sqrt is a
  // number of decimal places: sqrt(2, 3) is 1.414, or 707/500, and sqrt(25/4, 0) rounds 2.5 to 3.
  const struct {
    Node* in;
    Node* out;
  } cases[] = {
      {f_.make_and(v({})), t()},
      {f_.make_or(v({})), fl()},
      {f_.make_and(x, t()), x},
      {f_.make_and(t(), t()), t()},
      {f_.make_and(v({x, fl(), y})), fl()},
      {f_.make_and(v({x, y, x})), f_.make_and(v({x, y, x}))},
      {f_.make_or(x, fl()), x},
      {f_.make_or(v({fl(), x, t()})), t()},
      {f_.make_not(f_.make_not(x)), f_.make_not(f_.make_not(x))},
      {f_.make_not(t()), fl()},
      {f_.make_imply(x, fl()), f_.make_not(x)},
      {f_.make_imply(t(), x), x},
      {f_.make_imply(fl(), x), t()},
      {f_.make_imply(x, t()), t()},
      {f_.make_iff(fl(), x), f_.make_not(x)},
      {f_.make_iff(fl(), fl()), t()},
      {f_.make_iff(x, t()), x},
      {f_.make_iff(x, fl()), f_.make_not(x)},
      {f_.make_equals(i(2), q(2, 1)), t()},
      {f_.make_equals(q(1, 2), i(2)), fl()},
      {f_.make_equals(i(2), i(3)), fl()},
      {f_.make_equals(n, n), t()},
      {f_.make_equals(t(), fl()), fl()},
      {f_.make_equals(n, i(3)), f_.make_equals(n, i(3))},
      {f_.make_equals(instance("a"), instance("b")), fl()},
      {f_.make_lt(i(1), q(3, 2)), t()},
      {f_.make_ge(i(1), i(1)), t()},
      {f_.make_gt(q(1, 3), q(1, 2)), fl()},
      {f_.make_le(n, i(1)), f_.make_le(n, i(1))},
      {f_.make_plus(v({i(1), n, i(2)})), f_.make_plus(n, i(3))},
      {f_.make_plus(v({n, i(1), i(-1)})), f_.make_plus(v({n}))},
      {f_.make_plus(q(1, 2), q(1, 2)), q(1, 1)},
      {f_.make_plus(v({q(1, 2), q(1, 2), i(2)})), q(3, 1)},
      {f_.make_plus(v({q(1, 2), q(-1, 2), i(2)})), i(2)},
      {f_.make_plus(v({})), i(0)},
      {f_.make_times(i(2), i(3)), i(6)},
      {f_.make_times(v({q(2, 1), q(1, 2), i(3)})), i(3)},
      {f_.make_times(n, i(0)), f_.make_times(n, i(0))},
      {f_.make_times(v({})), i(1)},
      {f_.make_times(v({n, i(1)})), f_.make_times(v({n}))},
      {f_.make_minus(i(7), i(2)), i(5)},
      {f_.make_minus(i(1), q(1, 2)), q(1, 2)},
      {f_.make_minus(r, i(1)), f_.make_minus(r, i(1))},
      {f_.make_div(i(7), i(2)), i(3)},
      {f_.make_div(i(-7), i(2)), i(-3)},
      {f_.make_div(i(7), q(2, 1)), q(7, 2)},
      {f_.make_div(q(1, 2), i(2)), q(1, 4)},
      {f_.make_div(n, i(0)), f_.make_div(n, i(0))},
      {f_.make_sqrt(i(2), i(3)), q(707, 500)},
      {f_.make_sqrt(q(25, 4), i(0)), q(3, 1)},
      {f_.make_sqrt(n, i(2)), f_.make_sqrt(n, i(2))},
      {f_.make_not(f_.make_lt(f_.make_plus(i(1), i(1)), i(3))), fl()},
  };
  for (const auto& c : cases) {
    // A new simplifier for each row keeps results remembered from one row out of the next.
    ExpressionSimplifier s(env_);
    EXPECT_EQ(s(c.in), c.out) << print(c.in) << " gave " << print(s(c.in));
  }
}

// Order and repeats do not count, and neither does the number kind: {1, 2} equals {2, 1/1, 2}. The
// same holds one level down, for a set that is an element of another set.
TEST_F(SimplifierTest, SetConstantsCompareAsSets) {
  Node* a = instance("a");
  Node* b = instance("b");
  Node* n = var("n");
  const struct {
    Node* lhs;
    Node* rhs;
    Node* out;
  } cases[] = {
      {f_.make_set_constant({a, b}), f_.make_set_constant({b, a}), t()},
      {f_.make_set_constant({a, b}), f_.make_set_constant({a}), fl()},
      {f_.make_set_constant({i(1), i(2)}),
       f_.make_set_constant({i(2), q(1, 1), i(2)}), t()},
      {f_.make_set_constant({}), f_.make_set_constant({}), t()},
      {f_.make_set_constant({}), f_.make_set_constant({a}), fl()},
      {f_.make_set_constant({f_.make_set_constant({a}), a}),
       f_.make_set_constant({a, f_.make_set_constant({a})}), t()},
  };
  for (const auto& c : cases) {
    ExpressionSimplifier s(env_);
    EXPECT_EQ(s(f_.make_equals(c.lhs, c.rhs)), c.out)
        << print(c.lhs) << " == " << print(c.rhs);
  }
  // An element that is not a value leaves the comparison in place.
  ExpressionSimplifier s(env_);
  Node* open =
      f_.make_equals(f_.make_set_constant({n}), f_.make_set_constant({i(1)}));
  EXPECT_EQ(s(open), open);
  // A set compared with a plain number is not decided as false; the equality comes back unchanged.
  Node* mixed = f_.make_equals(f_.make_set_constant({i(1)}), i(1));
  EXPECT_EQ(s(mixed), mixed);
}

TEST_F(SimplifierTest, ConstantReferences) {
  auto p = param("p");
  auto table = std::make_shared<FunctionValueImpl>();
  Node* o1 = instance("o1");
  Node* o2 = instance("o2");
  // Only o1 gets an entry, so a reference with o2 has nothing to look up.
  table->add_assignment({o1}, f_.make_plus(i(1), i(1)));
  auto c =
      mf_.make_constant("c", mf_.make_integer_type(), {}, {p}, {{"", table}});
  keep_.push_back(c);
  ExpressionSimplifier s(env_);
  // The stored value is used as it is, not simplified again.
  EXPECT_EQ(s(f_.make_constant_reference(c, {o1})), f_.make_plus(i(1), i(1)));
  // A missing entry is no error: the reference is returned as it was.
  EXPECT_EQ(s(f_.make_constant_reference(c, {o2})),
            f_.make_constant_reference(c, {o2}));
  // Arguments are simplified even when no stored value is found. Here x + 0 loses its zero and
  // becomes a sum with the one operand x, and the reference is rebuilt around it.
  Node* x = var("x");
  EXPECT_EQ(
      s(f_.make_constant_reference(c, {f_.make_plus(x, i(0))})),
      f_.make_constant_reference(c, {f_.make_plus(std::vector<Node*>{x})}));
}

TEST_F(SimplifierTest, Errors) {
  // One simplifier runs through all the failing rows, so it has to stay usable after it has
  // thrown.
  ExpressionSimplifier s(env_);
  Node* n = var("n");
  // The texts are compared in full. The first two rows differ only in the number kind of the
  // dividend, yet give different messages. A negative number of decimal places and one that is not
  // a constant are also told apart.
  const struct {
    Node* in;
    const char* text;
  } cases[] = {
      {f_.make_div(i(1), i(0)), "Integer Division by zero."},
      {f_.make_div(q(1, 2), i(0)), "Divide by zero."},
      {f_.make_sqrt(i(-4), i(2)),
       "Cannot convert a non-finite number to an integer."},
      {f_.make_sqrt(i(4), i(-1)),
       "Attempt to assign a negative value to an unsigned type."},
      {f_.make_sqrt(i(4), n),
       "InvalidParameterError: An integer constant was expected"},
  };
  for (const auto& c : cases) {
    try {
      s(c.in);
      ADD_FAILURE() << print(c.in);
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), c.text);
    }
  }
}

// Random formulas over Boolean, integer and rational fluents; z3 must find
// every simplification equivalent to its input.
class RandomFormulas {
 public:
  // `bools`, `ints` and `reals` are the fluent references to draw from.
  RandomFormulas(ExpressionFactory& f, std::vector<Node*> bools,
                 std::vector<Node*> ints, std::vector<Node*> reals,
                 unsigned seed)
      : f_(f),
        rng_(seed),
        bools_(std::move(bools)),
        ints_(std::move(ints)),
        reals_(std::move(reals)) {}

  Node* formula(int depth) {
    // At depth 0 only the first three choices are open, and none of them calls formula again, so
    // generation ends. Above that, and, or each take two of the twelve choices and come up more
    // often.
    const int pick = depth <= 0 ? static_cast<int>(rng_() % 3)
                                : static_cast<int>(rng_() % 12);
    switch (pick) {
      case 0:
        return bools_[rng_() % bools_.size()];
      case 1:
        return f_.make_boolean_constant(rng_() % 2 == 0);
      case 2:
        // Depth 0 makes both sides plain fluents or constants.
        return comparison(0);
      case 3:
      case 4:
        return f_.make_and(formulas(depth - 1));
      case 5:
      case 6:
        return f_.make_or(formulas(depth - 1));
      case 7:
        return f_.make_not(formula(depth - 1));
      case 8:
        return f_.make_imply(formula(depth - 1), formula(depth - 1));
      case 9:
        return f_.make_iff(formula(depth - 1), formula(depth - 1));
      case 10:
        return f_.make_equals(formula(depth - 1), formula(depth - 1));
      default:
        return comparison(depth - 1);
    }
  }

  // Both sides may mix integer and rational terms, so comparisons across number kinds are covered
  // too.
  Node* comparison(int depth) {
    Node* a = term(depth);
    Node* b = term(depth);
    switch (rng_() % 5) {
      case 0:
        return f_.make_lt(a, b);
      case 1:
        return f_.make_le(a, b);
      case 2:
        return f_.make_gt(a, b);
      case 3:
        return f_.make_ge(a, b);
      default:
        return f_.make_equals(a, b);
    }
  }

  // Linear terms: products and quotients always have constant factors.
  Node* term(int depth) {
    // The first four choices are leaves and the only ones at depth 0; the others go one level
    // down.
    const int pick = depth <= 0 ? static_cast<int>(rng_() % 4)
                                : static_cast<int>(rng_() % 9);
    switch (pick) {
      case 0:
        return ints_[rng_() % ints_.size()];
      case 1:
        return reals_[rng_() % reals_.size()];
      case 2:
        return int_constant();
      case 3:
        return rational_constant();
      case 4: {
        std::vector<Node*> ops;
        // Draws 0 to 4 operands, so empty and single-operand sums occur as well.
        for (int k = static_cast<int>(rng_() % 5); k > 0; --k)
          ops.push_back(term(depth - 1));
        return f_.make_plus(ops);
      }
      case 5: {
        // Starts with one free term and adds 0 to 2 constants, each at a random position. With at
        // most one operand that may hold a fluent, the product stays linear.
        std::vector<Node*> ops = {term(depth - 1)};
        for (int k = static_cast<int>(rng_() % 3); k > 0; --k)
          ops.insert(ops.begin() + rng_() % (ops.size() + 1),
                     rng_() % 2 ? int_constant() : rational_constant());
        return f_.make_times(ops);
      }
      case 6:
        return f_.make_minus(term(depth - 1), term(depth - 1));
      case 7: {
        // Integer division by a nonzero integer constant, or exact division
        // of a rational term.
        Node* d = int_constant();
        while (f_.is_zero(d)) d = int_constant();
        // The dividend has to be an integer term here, because a rational in it would turn this
        // into exact division.
        if (rng_() % 2) return f_.make_div(int_term(depth - 1), d);
        // The divisor is a rational constant, so the division is exact whatever the kind of the
        // dividend.
        return f_.make_div(term(depth - 1), rational_nonzero());
      }
      default:
        return f_.make_unary_minus(term(depth - 1));
    }
  }

 private:
  // Builds a term from integer fluents, integer constants and sums of them only. It stops at depth
  // 0, and by chance earlier.
  Node* int_term(int depth) {
    if (depth <= 0 || rng_() % 2)
      return rng_() % 2 ? ints_[rng_() % ints_.size()] : int_constant();
    return f_.make_plus(int_term(depth - 1), int_term(depth - 1));
  }
  std::vector<Node*> formulas(int depth) {
    std::vector<Node*> ops;
    // Draws 0 to 3 operands, which brings in the empty and the single-operand forms of and and or.
    for (int k = static_cast<int>(rng_() % 4); k > 0; --k)
      ops.push_back(formula(depth));
    return ops;
  }
  // Gives -5 to 5. The remainder is cast to a signed type before 5 is taken away; a draw of 0
  // gives -5 and a draw of 10 gives 5.
  Node* int_constant() {
    return f_.make_integer_constant(
        integer(static_cast<long>(rng_() % 11) - 5));
  }
  // The numerator runs from -5 to 5 and the denominator from 1 to 4, so the denominator is never
  // zero.
  Node* rational_constant() {
    return f_.make_rational_constant(
        rational(integer(static_cast<long>(rng_() % 11) - 5),
                 integer(static_cast<long>(1 + rng_() % 4))));
  }
  // Draws again while the numerator came out as zero, which keeps the result usable as a divisor.
  Node* rational_nonzero() {
    Node* c = rational_constant();
    while (f_.is_zero(c)) c = rational_constant();
    return c;
  }

  ExpressionFactory& f_;
  std::mt19937 rng_;
  std::vector<Node*> bools_, ints_, reals_;
};

// The names and sorts must match the fluents handed to the generator in the test below; a new
// fluent there needs its declaration here.
std::string declarations() {
  return "(declare-const p Bool)(declare-const q Bool)(declare-const r Bool)"
         "(declare-const a Int)(declare-const b Int)(declare-const c Int)"
         "(declare-const u Real)(declare-const w Real)\n";
}

TEST_F(SimplifierTest, AgreesWithZ3OnRandomFormulas) {
  auto ty = [&](const char* name, std::shared_ptr<TypeBase> type) {
    return var(name, type);
  };
  RandomFormulas gen(
      f_, {bvar("p"), bvar("q"), bvar("r")},
      {ty("a", mf_.make_integer_type()), ty("b", mf_.make_integer_type()),
       ty("c", mf_.make_integer_type())},
      {ty("u", mf_.make_rational_type()), ty("w", mf_.make_rational_type())},
      7);
  SmtPrinter smt(env_);
  std::ostringstream script;
  script << declarations();
  int checks = 0;
  for (int k = 0; k < 400; ++k) {
    Node* in = gen.formula(4);
    ExpressionSimplifier s(env_);
    Node* out = s(in);
    // Asserts that the two forms differ. The answer "unsat" means no values of the fluents make
    // them differ, so they are equivalent. The push and pop keep each assertion from reaching the
    // next check, while the declarations before the loop stay in force.
    script << "(push)(assert (not (= " << smt(in).first << " " << smt(out).first
           << ")))(check-sat)(pop)\n";
    ++checks;
  }
  const std::string answer = run_z3(script.str());
  std::istringstream lines(answer);
  std::string line;
  int unsat = 0;
  while (std::getline(lines, line)) {
    // Each check should answer with one line. A "sat", an "unknown" or an error message is
    // reported as a failure with its text.
    if (line == "unsat")
      ++unsat;
    else
      ADD_FAILURE() << "z3 said: " << line;
  }
  // Also catches missing answers, for instance when z3 stops early: too few lines would raise no
  // failure in the loop.
  EXPECT_EQ(unsat, checks);
  // Keeps the test from passing on a nearly empty run if the loop is cut down.
  EXPECT_GT(checks, 300);
}

}  // namespace
}  // namespace vesko::model
