// Evaluation of floating-point terms in a model of their leaves, against
// MPFR, and the leaves that leave a term without a value.

#include <gtest/gtest.h>

#include <random>

#include "engine/preprocessing/stdtermsimplifier.h"
#include "engine/terms/hashmap.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/fp/fpterms.h"
#include "engine/utils/ieeefloat.h"
#include "engine/utils/numbers.h"
#include "tests/engine/theory/fp/mpfrref.h"

namespace drvk::fp {
namespace {

using test::MpfrRef;

// Evaluates floating-point terms over variables whose values are set as 16-bit patterns, and
// compares the results with constants built from expected patterns. A test assigns x and y with
// set, builds a term through mgr and passes it to eval, which reads the shared values map.
// Comparisons are between term pointers, so both sides must come from the same manager.
struct Model {
  // Declared first because the simplifier, the type and the variables below are initialised from
  // it, in declaration order.
  TermManager mgr;
  StdTermSimplifier simplifier{&mgr};
  hsh::HashMap<const Term_*, IEEEFloat> values;
  const Type* half = mgr.get_fp_type(5, 10);
  const Term_* x = var("x", half);
  const Term_* y = var("y", half);
  // The manager receives the address of a member, so a Model has to stay where it was built. The
  // initialisers of x and y have already run by then.
  Model() { mgr.simplifier = &simplifier; }
  const Term_* var(const char* name, const Type* t) {
    return mgr.make_constant(mgr.make_symbol(name, t));
  }
  // The pattern is one sign bit, five exponent bits and ten fraction bits: 0x3C00 has exponent
  // field 15, equal to the bias, and fraction 0, so it is 1.0. A second call for the same variable
  // replaces its value.
  void set(const Term_* v, unsigned bits) {
    values[v] = IEEEFloat::from_bits(QNumber(long(bits)), {5, 10});
  }
  const Term_* lit(unsigned bits) {
    return mgr.make_fp_bits_number(QNumber(long(bits)), 5, 10);
  }
  // Gives null when the term cannot be reduced to a value, for example because a leaf has no entry
  // in values.
  const Term_* eval(const Term_* t) {
    return evaluate_with_model(&mgr, values, t);
  }
};

TEST(FpEvaluateWithModel, ArithmeticEqualsMpfr) {
  Model f;
  MpfrRef ref;
  const FpFormat half{5, 10};
  // The order matters: the index is also passed to the MPFR reference as the rounding mode.
  const Term_* rms[4] = {
      f.mgr.make_fprounding_even(), f.mgr.make_fprounding_zero(),
      f.mgr.make_fprounding_plus_inf(), f.mgr.make_fprounding_minus_inf()};
  // Zeros, the smallest subnormal, the largest finite value, infinity, NaN.
  std::vector<unsigned> values = {0x0000, 0x8000, 0x0001, 0x7BFF, 0xFBFF,
                                  0x7C00, 0xFC00, 0x7E00, 0x3C00, 0x3C01};
  // The fixed seed makes every run draw the same patterns.
  std::mt19937 rng(7);
  for (int i = 0; i < 30; ++i) values.push_back(rng() & 0xFFFF);
  for (unsigned a : values) {
    for (unsigned b : values) {
      f.set(f.x, a);
      f.set(f.y, b);
      for (unsigned rm = 0; rm < 4; ++rm) {
        const Term_* r = rms[rm];
        // The terms mention the variables, not their patterns, so only the values map tells one
        // round from the next.
        const std::pair<MpfrRef::Op, const Term_*> cases[] = {
            {MpfrRef::kAdd, f.mgr.make_fp_add(r, f.x, f.y)},
            {MpfrRef::kSub, f.mgr.make_fp_sub(r, f.x, f.y)},
            {MpfrRef::kMul, f.mgr.make_fp_mul(r, f.x, f.y)},
            {MpfrRef::kDiv, f.mgr.make_fp_div(r, f.x, f.y)},
            {MpfrRef::kSqrt, f.mgr.make_fp_sqrt(r, f.x)}};
        for (const auto& [op, t] : cases) {
          const unsigned want =
              static_cast<unsigned>(ref.arith(op, rm, a, b, half));
          ASSERT_EQ(f.eval(t), f.lit(want))
              << "op " << op << " rm " << rm << " of " << std::hex << a << ", "
              << b;
        }
      }
    }
  }
}

TEST(FpEvaluateWithModel, LeavesAndCompoundTerms) {
  Model f;
  const Term_* rne = f.mgr.make_fprounding_even();
  // Stays without a value throughout, since values holds only floating-point numbers.
  const Term_* rm = f.var("rm", f.mgr.get_fprounding_type());
  f.set(f.x, 0x8000);  // -0
  f.set(f.y, 0x3C00);  // 1
  // The exact pattern of the value, negative zero included.
  EXPECT_EQ(f.eval(f.x), f.lit(0x8000));
  // Predicates and nested terms fold to constants.
  const Term_* sum = f.mgr.make_fp_add(rne, f.x, f.y);
  EXPECT_EQ(f.eval(sum), f.lit(0x3C00));
  // Negative zero is below 1, and the sum -0 + 1 is exactly 1.
  EXPECT_EQ(f.eval(f.mgr.make_fp_lt(f.x, sum)), f.mgr.get_true_term());
  EXPECT_EQ(f.eval(f.mgr.make_fp_iszero(f.x)), f.mgr.get_true_term());
  EXPECT_EQ(f.eval(f.mgr.make_fp_neg(f.x)), f.lit(0x0000));
  EXPECT_EQ(f.eval(sum), f.eval(sum));
  // Without a value: an unassigned variable or rounding mode, an
  // if-then-else, a conversion from a bit-vector.
  const Term_* z = f.var("z", f.half);
  const Term_* p = f.var("p", f.mgr.get_bool_type());
  const Term_* b = f.var("b", f.mgr.get_bv_type(8));
  // Operands not under test have values, so each null comes from the one leaf or construct being
  // tried.
  for (const Term_* t :
       {f.mgr.make_fp_add(rne, f.x, z), f.mgr.make_fp_add(rm, f.x, f.y),
        f.mgr.make_fp_mul(rne, f.mgr.make_term_ite(p, f.x, f.y), f.y),
        f.mgr.make_fp_add(rne, f.mgr.make_fp_from_ubv(5, 10, rne, b), f.y)})
    EXPECT_EQ(f.eval(t), nullptr) << t->to_shallow_str();
  // The simplification flag is given back.
  for (bool on : {false, true}) {
    // Tried from both settings, with an evaluation that succeeds and one that ends in null, so
    // that both ways out must restore the flag.
    f.mgr.simplification_enabled = on;
    f.eval(sum);
    f.eval(f.mgr.make_fp_add(rm, f.x, f.y));
    EXPECT_EQ(f.mgr.simplification_enabled, on);
  }
}

TEST(FpTermClasses, TerminalsAndConcreteRoundings) {
  Model f;
  const Term_* rne = f.mgr.make_fprounding_even();
  const Term_* rm = f.var("rm", f.mgr.get_fprounding_type());
  const Term_* b = f.var("b", f.mgr.get_bv_type(8));
  EXPECT_TRUE(is_terminal(&f.mgr, f.x));
  // A conversion from a signed word counts as a terminal like a variable, while one from IEEE
  // bits, below, does not.
  EXPECT_TRUE(is_terminal(&f.mgr, f.mgr.make_fp_from_sbv(5, 10, rne, b)));
  EXPECT_FALSE(is_terminal(
      &f.mgr,
      f.mgr.make_fp_from_ieeebv(5, 10, f.var("w", f.mgr.get_bv_type(16)))));
  EXPECT_FALSE(is_terminal(&f.mgr, f.mgr.make_fp_add(rne, f.x, f.y)));
  EXPECT_TRUE(is_concrete_rounding(&f.mgr, f.mgr.make_fprounding_minus_inf()));
  EXPECT_FALSE(is_concrete_rounding(&f.mgr, rm));
}

}  // namespace
}  // namespace drvk::fp
