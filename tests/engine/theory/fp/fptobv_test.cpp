// fp.to_ubv and fp.to_sbv through the solver, for every value of a small
// format and every rounding mode, against exact rounding: in range the
// result is the rounded integer. Out of range, "theory.fp.to_bv_overflow_mode"
// 0 keeps the low bits of the rounded integer and gives NaN and infinities
// one fixed word; 1 leaves every out-of-range result free.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/env/environment.h"
#include "engine/terms/termmanager.h"
#include "engine/utils/numbers.h"

namespace drvk {
namespace {

constexpr unsigned kE = 3, kM = 3, kW = 3;

// The rounded integer of the pattern, or nothing for NaN and infinities.
std::optional<long> rounded(unsigned bits, unsigned rm) {
  const unsigned frac = bits & ((1u << kM) - 1);
  const unsigned exp = (bits >> kM) & ((1u << kE) - 1);
  const bool neg = ((bits >> (kE + kM)) & 1) != 0;
  if (exp == (1u << kE) - 1) return std::nullopt;
  const int bias = (1 << (kE - 1)) - 1;
  const double sig = exp == 0 ? frac : frac + (1u << kM);
  const double v =
      (neg ? -1 : 1) *
      std::ldexp(sig, (exp == 0 ? 1 - bias : int(exp) - bias) - int(kM));
  switch (rm) {
    case 0: {
      const double f = std::floor(v), d = v - f;
      if (d > 0.5 || (d == 0.5 && std::fmod(f, 2) != 0)) return long(f) + 1;
      return long(f);
    }
    case 1:
      return long(std::trunc(v));
    case 2:
      return long(std::ceil(v));
    default:
      return long(std::floor(v));
  }
}

void check_conversions(int overflow_mode) {
  Configuration c;
  c.model_generation = true;
  c.preprocessor.toplevel_propagation = false;
  c.theory.fp.to_bv_overflow_mode = overflow_mode;
  Environment env(&c, false);
  TermManager& mgr = *env.get_term_manager();
  const Term_* x = mgr.make_named_variable("x", mgr.get_fp_type(kE, kM));
  const Term_* rms[4] = {mgr.make_fprounding_even(), mgr.make_fprounding_zero(),
                         mgr.make_fprounding_plus_inf(),
                         mgr.make_fprounding_minus_inf()};
  for (unsigned bits = 0; bits < (1u << (kE + kM + 1)); ++bits) {
    const Term_* value = mgr.make_fp_bits_number(QNumber(long(bits)), kE, kM);
    for (unsigned rm = 0; rm < 4; ++rm) {
      for (bool is_signed : {false, true}) {
        const Term_* b = is_signed ? mgr.make_fp_to_sbv(kW, rms[rm], x)
                                   : mgr.make_fp_to_ubv(kW, rms[rm], x);
        const std::optional<long> r = rounded(bits, rm);
        const long lo = is_signed ? -(1L << (kW - 1)) : 0;
        const long hi = is_signed ? (1L << (kW - 1)) : (1L << kW);
        const bool inside = r && *r >= lo && *r < hi;
        const std::string what = "pattern " + std::to_string(bits) + " rm " +
                                 std::to_string(rm) +
                                 (is_signed ? " sbv" : " ubv");
        env.push_backtrack_point();
        env.assert_formula(mgr.make_equal(x, value));
        auto word = [&](long n) {
          const long m = 1L << kW;
          return mgr.make_bv_number(int((n % m + m) % m), kW);
        };
        if (inside || (r && overflow_mode == 0)) {
          // The rounded integer, its low bits when it does not fit.
          env.assert_formula(mgr.make_not(mgr.make_equal(b, word(*r))));
          EXPECT_EQ(env.check(), 0) << what;
        } else {
          // NaN and infinities: one fixed word in mode 0; every value, and
          // also an out-of-range finite value, is possible in mode 1.
          int possible = 0;
          for (long w = 0; w < (1L << kW); ++w) {
            env.push_backtrack_point();
            env.assert_formula(mgr.make_equal(b, word(w)));
            possible += env.check() == 1 ? 1 : 0;
            env.pop_backtrack_point();
          }
          EXPECT_EQ(possible, overflow_mode == 0 ? 1 : 1 << kW) << what;
        }
        env.pop_backtrack_point();
      }
    }
  }
}

TEST(FpToBitVector, ExactInRangeFixedOutOfRangeInModeZero) {
  check_conversions(0);
}

TEST(FpToBitVector, ExactInRangeFreeOutOfRangeInModeOne) {
  check_conversions(1);
}

// Two conversions out of range, left open, of values that top-level
// propagation takes out of the solver's sight, must differ: the model
// satisfies every formula (the value of a conversion the bit-vector solver
// only sees inside an atom's circuit is the circuit's, not the rebuilt
// conversion of its operand's value).
TEST(FpToBitVector, OpenConversionsOutOfSightKeepTheirModel) {
  Configuration c;
  c.model_generation = true;
  c.theory.fp.to_bv_overflow_mode = 1;
  Environment env(&c, false);
  TermManager& mgr = *env.get_term_manager();
  // 1.5 and 3, both beyond the one-bit range once rounded.
  std::istringstream script(
      "(declare-const x (_ FloatingPoint 2 10))"
      "(declare-const x2 (_ FloatingPoint 2 10))"
      "(declare-const y (_ BitVec 1))(declare-const z (_ BitVec 1))"
      "(assert (= x (fp #b0 #b01 #b100000000)))"
      "(assert (fp.eq x2 (fp #b0 #b10 #b100000000)))"
      "(assert (= y ((_ fp.to_ubv 1) RNE x)))"
      "(assert (= z ((_ fp.to_ubv 1) RNE x2)))"
      "(assert (distinct y z))");
  const Term_* formula = env.from_smt2_script(script);
  env.assert_formula(formula);
  ASSERT_EQ(env.check(), 1);
  EXPECT_EQ(env.get_model_value(formula), mgr.get_true_term());
}

// A rounding-mode variable under a conversion that the bit-vector side
// bit-blasts and under an operation of the floating-point side is one
// variable: 1.5 converts to 1 only towards zero or below, and rounds to 2.0
// only to nearest or upwards. Each bit-blaster of the bit-vector side used
// to give it bits of its own (a wrong sat) or to refuse it.
TEST(FpToBitVector, ARoundingModeVariableIsSharedWithTheBitVectorSide) {
  for (int mode : {0, 1, 2}) {
    for (int word : {1, 2}) {
      Configuration c;
      c.model_generation = true;
      c.theory.bv.bit_blast_mode = mode;
      Environment env(&c, false);
      TermManager& mgr = *env.get_term_manager();
      std::istringstream script(
          "(declare-const x (_ FloatingPoint 8 24))"
          "(declare-const rm RoundingMode)"
          "(declare-const b (_ BitVec 8))"
          "(assert (= x ((_ to_fp 8 24) RNE 1.5)))"
          "(assert (= ((_ fp.to_sbv 8) rm x) b))"
          "(assert (fp.eq (fp.roundToIntegral rm x) "
          "((_ to_fp 8 24) RNE 2.0)))"
          "(assert (= b #x0" +
          std::to_string(word) + "))");
      const Term_* formula = env.from_smt2_script(script);
      env.assert_formula(formula);
      const std::string what =
          "mode " + std::to_string(mode) + " word " + std::to_string(word);
      ASSERT_EQ(env.check(), word == 1 ? 0 : 1) << what;
      if (word == 2) {
        EXPECT_EQ(env.get_model_value(formula), mgr.get_true_term()) << what;
      }
    }
  }
}

// A conversion left open out of range stands for a fresh term; under a kept
// if-then-else the clauses that define the if-then-else follow it, or the
// rebuilt if-then-else is free: 0 is in range and converts to 0.
TEST(FpToBitVector, AnOpenConversionUnderAnIfThenElseKeepsItsDefinition) {
  for (const char* word : {"#b0001", "#b0000"}) {
    Configuration c;
    c.model_generation = true;
    c.theory.fp.to_bv_overflow_mode = 1;
    Environment env(&c, false);
    TermManager& mgr = *env.get_term_manager();
    std::istringstream script(
        std::string("(declare-const x (_ FloatingPoint 3 4))"
                    "(assert (fp.isZero x))"
                    "(assert (= (ite (fp.isZero x) ((_ fp.to_sbv 4) RTZ x) "
                    "#b0011) ") +
        word + "))");
    const Term_* formula = env.from_smt2_script(script);
    env.assert_formula(formula);
    const bool zero = std::string(word) == "#b0000";
    ASSERT_EQ(env.check(), zero ? 1 : 0) << word;
    if (zero) {
      EXPECT_EQ(env.get_model_value(formula), mgr.get_true_term());
    }
  }
}

// Nested open conversions: the outer one's definition reads its argument
// with the inner one replaced, as the formula does. A value converted from
// an unsigned word is not negative, so its conversion, in range, is too.
TEST(FpToBitVector, NestedOpenConversionsReadTheSameArgument) {
  Configuration c;
  c.model_generation = true;
  c.theory.fp.to_bv_overflow_mode = 1;
  Environment env(&c, false);
  std::istringstream script(
      "(declare-const x (_ FloatingPoint 4 5))"
      "(declare-const b (_ BitVec 8))"
      "(define-fun y () (_ FloatingPoint 3 4) ((_ to_fp_unsigned 3 4) RNE "
      "((_ fp.to_sbv 8) RTP x)))"
      "(assert (fp.leq y ((_ to_fp 3 4) RTZ 15.0)))"
      "(assert (not (bvult ((_ fp.to_sbv 8) RNE y) b)))"
      "(assert (not (bvult b #b11111110)))");
  env.assert_formula(env.from_smt2_script(script));
  EXPECT_EQ(env.check(), 0);
}

// Chains of conversions whose inner ones are out of range, left open, and
// also constrained in formulas of their own. Each formula is asserted on
// its own, in both orders, so that an inner conversion is encoded before or
// after the one that reads it; the model must make every formula true with
// the values it chose for the open conversions (the outer conversion's
// value is read from the inner one's replacement).
TEST(FpToBitVector, NestedOpenConversionsHaveAModelInEitherOrder) {
  struct Case {
    const char* name;
    const char* script;
    int answer;
  };
  const Case cases[] = {
      {"ubv over ubv",
       "(declare-const x (_ FloatingPoint 8 24))"
       "(assert (fp.gt x ((_ to_fp 8 24) RNE 1000.0)))"
       "(assert (bvult ((_ fp.to_ubv 8) RTZ x) #x20))"
       "(assert (bvugt ((_ fp.to_ubv 4) RTZ ((_ to_fp_unsigned 8 24) RNE "
       "((_ fp.to_ubv 8) RTZ x))) #x3))",
       1},
      {"sbv over a signed word of an infinity",
       "(declare-const x (_ FloatingPoint 5 11))"
       "(assert (fp.isInfinite x))"
       "(assert (bvslt ((_ fp.to_sbv 8) RTP x) #xf0))"
       "(assert (= ((_ fp.to_sbv 4) RNE ((_ to_fp 8 24) RTN "
       "((_ fp.to_sbv 8) RTP x))) #x7))",
       1},
      {"three levels over NaN, then an infinity",
       "(declare-const x (_ FloatingPoint 8 24))"
       "(assert (fp.isNaN x))"
       "(assert (= ((_ fp.to_ubv 16) RNE x) #xfff0))"
       "(assert (bvsgt ((_ fp.to_sbv 8) RTZ ((_ to_fp_unsigned 5 11) RNE "
       "((_ fp.to_ubv 16) RNE x))) #x10))"
       "(assert (distinct ((_ fp.to_ubv 4) RTN ((_ to_fp_unsigned 8 24) RTZ "
       "((_ fp.to_sbv 8) RTZ ((_ to_fp_unsigned 5 11) RNE "
       "((_ fp.to_ubv 16) RNE x))))) "
       "#x0))",
       1},
      {"inner word named by a variable",
       "(declare-const x (_ FloatingPoint 8 24))"
       "(declare-const b (_ BitVec 8))"
       "(assert (fp.leq x ((_ to_fp 8 24) RNE (- 300.0))))"
       "(assert (= b ((_ fp.to_ubv 8) RTZ x)))"
       "(assert (bvuge b #xf0))"
       "(assert (bvult ((_ fp.to_sbv 8) RNE ((_ to_fp_unsigned 8 24) RNE b)) "
       "#x10))",
       1},
      {"inner in range, outer out of range",
       "(declare-const x (_ FloatingPoint 8 24))"
       "(assert (fp.eq x ((_ to_fp 8 24) RNE 200.0)))"
       "(assert (= ((_ fp.to_ubv 8) RTZ x) #xc8))"
       "(assert (= ((_ fp.to_sbv 4) RTZ ((_ to_fp_unsigned 8 24) RNE "
       "((_ fp.to_ubv 8) RTZ x))) #x5))",
       1},
      // Whatever the inner value, a converted 4-bit word is at most 15.
      {"outer in range whatever the inner value",
       "(declare-const x (_ FloatingPoint 8 24))"
       "(assert (fp.gt x ((_ to_fp 8 24) RNE 1000.0)))"
       "(assert (bvugt ((_ fp.to_ubv 4) RTZ x) #x2))"
       "(assert (bvugt ((_ fp.to_ubv 8) RTZ ((_ to_fp_unsigned 8 24) RNE "
       "((_ fp.to_ubv 4) RTZ x))) #x0f))",
       0},
  };
  for (const Case& k : cases) {
    for (bool reversed : {false, true}) {
      const std::string what =
          std::string(k.name) + (reversed ? ", reversed" : "");
      Configuration c;
      c.model_generation = true;
      c.theory.fp.to_bv_overflow_mode = 1;
      Environment env(&c, false);
      TermManager& mgr = *env.get_term_manager();
      std::istringstream script(k.script);
      std::vector<const Term_*> formulas;
      std::vector<const Term_*> todo{env.from_smt2_script(script)};
      while (!todo.empty()) {
        const Term_* t = todo.back();
        todo.pop_back();
        if (t->get_symbol() == mgr.get_and_symbol()) {
          todo.push_back(t->get_child(1));
          todo.push_back(t->get_child(0));
        } else {
          formulas.push_back(t);
        }
      }
      if (reversed) std::reverse(formulas.begin(), formulas.end());
      for (const Term_* f : formulas) env.assert_formula(f);
      ASSERT_EQ(env.check(), k.answer) << what;
      if (k.answer != 1) continue;
      try {
        for (const Term_* f : formulas)
          EXPECT_EQ(env.get_model_value(f), mgr.get_true_term())
              << what << ": " << f->to_str();
      } catch (const Exception& e) {
        ADD_FAILURE() << what << ": " << e.what();
      }
    }
  }
}

// Without the link to the bit-vector side the lazy solver refuses a
// converted bit-vector at every check: a second check answered sat as if
// the refused atom were not there (no unsigned word converts to a negative
// value).
TEST(FpToBitVector, TheLazySolverRefusesAnUnlinkedWordAtEveryCheck) {
  Configuration c;
  c.model_generation = true;
  c.theory.fp.mode = 0;
  c.theory.fp.bv_combination_enabled = false;
  Environment env(&c, false);
  std::istringstream script(
      "(declare-const b (_ BitVec 4))"
      "(assert (fp.isNegative ((_ to_fp_unsigned 5 11) RTZ b)))");
  env.assert_formula(env.from_smt2_script(script));
  for (int i = 0; i < 2; ++i) {
    try {
      const int answer = env.check();
      ADD_FAILURE() << "check " << i << " answered " << answer;
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), "unsupported: b") << i;
    }
  }
}

}  // namespace
}  // namespace drvk
