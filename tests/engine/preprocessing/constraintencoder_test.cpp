/*
 * Builds small formulas in a fresh term manager, runs them through the constraint encoder or the
 * if-then-else encoder, and checks that their meaning survives. Meaning is judged by z3: queries
 * are collected in a batch and the verdicts come back in the order of adding, so inputs and
 * encodings are paired by index. Where the exact shape of a result matters, terms are compared by
 * pointer, which relies on one manager giving the same object for the same term.
 */
#include "engine/preprocessing/constraintencoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/dpll/terminationtest.h"
#include "engine/preprocessing/stdtermsimplifier.h"
#include "engine/preprocessing/termiteencoder.h"
#include "engine/preprocessing/toplevelpropagator.h"
#include "tests/engine/preprocessing/fixture.h"

namespace drvk {
namespace {

using testing::Terms;

// The conjunction of an encoder run's constraints, through encode().
const Term_* constraints_of(ConstraintEncoder& enc, Terms& T, const Term_* f) {
  // Only the side constraints are wanted, so the formula that encode() returns is dropped; with no
  // constraints, conj() gives true.
  std::vector<const Term_*> cs;
  enc.encode(f, &cs);
  return T.conj(cs);
}

// Each case: a formula and contexts; the encoded formula must get z3's
// verdict of the input under every context.
TEST(ConstraintEncoder, EncodedFormulasKeepTheirVerdicts) {
  Terms T;
  TermManager& tm = T.tm;
  ConstraintEncoder::config cfg;
  cfg.bv_div_by_zero_uf = true;
  cfg.na_div_by_zero_uf = true;
  ConstraintEncoder enc(&tm, cfg, nullptr);
  const Term_* i = T.ivar("i");
  const Term_* j = T.ivar("j");
  const Term_* r = T.rvar("r");
  const Term_* s = T.rvar("s");
  const Term_* c = T.bvar("c");
  const Term_* b = T.bv("b", 4);
  const Term_* b2 = T.bv("b2", 4);
  struct Case {
    const char* what;
    const Term_* f;
    std::vector<const Term_*> contexts;
  };
  const Term_* ite = tm.make_term_ite(c, i, T.num(7));
  // An encoding that is too weak shows only where unsat is expected, one that is too strong only
  // where sat is, so most cases see both verdicts. In "ite", i = 3 is sat through c, while (not c)
  // leaves 7 = 3. In "times ite", s = 2 needs the factor 3, so adding c, which picks 2, makes it
  // unsat. In "int2bv", 19 and -13 both give 3 modulo 16, but 4 does not. In "sbv2int", four bits
  // reach from -8 to 7, so j = 8 is unsat, and the pattern 15 reads as -1.
  const Case cases[] = {
      {"ite",
       tm.make_equal(ite, T.num(3)),
       {tm.get_true_term(), tm.make_equal(i, T.num(3)), tm.make_not(c)}},
      {"floor",
       tm.make_equal(tm.make_floor(r), T.num(2)),
       {tm.get_true_term(), tm.make_leq(r, T.num(2)),
        tm.make_equal(r, tm.make_number(QNumber(5, 2)))}},
      {"congruence",
       tm.make_int_modular_congruence(QNumber(3), i, j),
       {tm.make_and(tm.make_equal(i, T.num(5)), tm.make_equal(j, T.num(2))),
        tm.make_and(tm.make_equal(i, T.num(5)), tm.make_equal(j, T.num(3)))}},
      {"negated congruence",
       tm.make_not(tm.make_int_modular_congruence(QNumber(3), i, j)),
       {tm.make_and(tm.make_equal(i, T.num(5)), tm.make_equal(j, T.num(2))),
        tm.make_and(tm.make_equal(i, T.num(5)), tm.make_equal(j, T.num(3)))}},
      {"times ite",
       tm.make_equal(tm.make_times(s, tm.make_term_ite(c, T.num(2), T.num(3))),
                     T.num(6)),
       {tm.make_equal(s, T.num(2)),
        tm.make_and(c, tm.make_equal(s, T.num(2)))}},
      {"divide",
       tm.make_equal(tm.make_divide(r, s), T.num(2)),
       {tm.make_equal(s, T.num(0)),
        tm.make_and(tm.make_equal(s, T.num(3)), tm.make_equal(r, T.num(6))),
        tm.make_and(tm.make_equal(s, T.num(3)), tm.make_equal(r, T.num(5)))}},
      {"int2bv",
       tm.make_equal(tm.make_int_to_bv(4, i), T.bvnum(3, 4)),
       {tm.make_equal(i, T.num(19)), tm.make_equal(i, T.num(-13)),
        tm.make_equal(i, T.num(4))}},
      {"ubv2int",
       tm.make_equal(tm.make_int_from_ubv(b), T.num(15)),
       {tm.get_true_term(), tm.make_equal(b, T.bvnum(14, 4))}},
      {"sbv2int",
       tm.make_equal(tm.make_int_from_sbv(b), j),
       {tm.make_equal(j, T.num(-8)), tm.make_equal(j, T.num(8)),
        tm.make_and(tm.make_equal(j, T.num(-1)),
                    tm.make_equal(b, T.bvnum(15, 4)))}},
      {"bvudiv by zero",
       tm.make_and(tm.make_equal(tm.make_bv_udiv(b, b2), T.bvnum(5, 4)),
                   tm.make_equal(tm.make_bv_udiv(b, b2), T.bvnum(6, 4))),
       {tm.make_equal(b2, T.bvnum(0, 4)), tm.get_true_term()}},
  };
  testing::Z3Batch z3(&tm);
  for (const Case& k : cases) {
    // The context stays out of the encoding and is added beside both versions, so the encoded
    // formula is judged under facts that the encoder never saw.
    const Term_* g = enc(k.f);
    for (const Term_* ctx : k.contexts) {
      // The input lands on an even index and its encoding on the next odd one; the loop over the
      // verdicts depends on this pairing.
      z3.add({k.f, ctx}, std::string(k.what) + " input");
      z3.add({g, ctx}, "encoded");
    }
  }
  auto v = z3.run();
  for (std::size_t n = 0; n + 1 < v.size(); n += 2) {
    EXPECT_EQ(v[n], v[n + 1]) << z3.label(n) << " " << n;
    // Two answers of unknown would agree with each other, so a definite verdict is demanded as
    // well.
    EXPECT_TRUE(v[n] == "sat" || v[n] == "unsat") << z3.label(n) << v[n];
  }
}

// The guards of the general power case, of even roots and of the arc sine:
// with the transcendental functions uninterpreted, the constraints of a
// value the operator takes must be satisfiable, and those of a value it
// does not take unsatisfiable.
TEST(ConstraintEncoder, PowerRootAndArcSineGuards) {
  Terms T;
  TermManager& tm = T.tm;
  ConstraintEncoder enc(&tm, {}, nullptr);
  const Term_* x = T.rvar("x");
  const Term_* y = T.rvar("y");
  const Term_* pow_xy = tm.make_pow(x, y);
  // Exponent 1/2 is an even root, with neither a negative base nor a negative value; 1/3 is an odd
  // root, which has both.
  const Term_* root = tm.make_pow(x, tm.make_number(QNumber(1, 2)));
  const Term_* cube = tm.make_pow(x, tm.make_number(QNumber(1, 3)));
  const Term_* asin = tm.make_asin(x);
  auto eq = [&](const Term_* a, long n) { return tm.make_equal(a, T.num(n)); };
  struct Case {
    const char* what;
    const Term_* term;
    std::vector<const Term_*> facts;
    const char* verdict;
  };
  // For the general power, 4 to the 1/2 passes because the base is positive, while -8 would need
  // an integer exponent. With exponent 3 the value is tied to the product, so base 2 gives 8 and
  // the claimed 7 fails. The same -8 passes as a cube root, where the exponent is a numeral in the
  // term itself. Pi fails as an arc sine because the values lie between -pi/2 and pi/2.
  const Case cases[] = {
      {"pow(4, 1/2) = 2",
       pow_xy,
       {eq(x, 4), tm.make_equal(y, tm.make_number(QNumber(1, 2))),
        eq(pow_xy, 2)},
       "sat"},
      {"pow(-8, 1/3) needs an integer exponent",
       pow_xy,
       {eq(x, -8), tm.make_equal(y, tm.make_number(QNumber(1, 3))),
        eq(pow_xy, -2)},
       "unsat"},
      {"pow(x, 3) = x*x*x",
       pow_xy,
       {eq(x, 2), eq(y, 3), eq(pow_xy, 7)},
       "unsat"},
      {"sqrt 4 = 2", root, {eq(x, 4), eq(root, 2)}, "sat"},
      {"sqrt 4 = -2", root, {eq(x, 4), eq(root, -2)}, "unsat"},
      {"cbrt -8 = -2", cube, {eq(x, -8), eq(cube, -2)}, "sat"},
      {"asin 0 = pi",
       asin,
       {eq(x, 0), tm.make_equal(asin, tm.make_pi())},
       "unsat"},
  };
  testing::Z3Batch z3(&tm);
  for (const Case& c : cases) {
    std::vector<const Term_*> q = c.facts;
    // The equality of the term with itself is a carrier that puts the term before the encoder. It
    // holds for any value, so the verdict comes from the facts and the collected constraints
    // alone.
    q.push_back(constraints_of(enc, T, tm.make_equal(c.term, c.term)));
    z3.add(q, c.what);
  }
  auto v = z3.run();
  for (std::size_t n = 0; n < v.size(); ++n) {
    EXPECT_EQ(v[n], cases[n].verdict) << z3.label(n);
  }
}

// fp.to_ubv(RTZ, -0.3) is 0: the range is checked after rounding.
TEST(ConstraintEncoder, FpToBvRangeAfterRounding) {
  Terms T;
  TermManager& tm = T.tm;
  ConstraintEncoder::config cfg;
  cfg.fp_to_bv_overflow_uf = true;
  ConstraintEncoder enc(&tm, cfg, nullptr);
  const Term_* x = T.var("x", tm.get_fp_type(8, 23));
  // -3/10 has no exact binary form and is rounded to the format of x; both need the same widths
  // for the equality to be well typed.
  const Term_* m03 =
      tm.make_fp_rat_number(QNumber(-3, 10), 8, 23, tm.make_fprounding_even());
  const Term_* conv = tm.make_fp_to_ubv(8, tm.make_fprounding_zero(), x);
  // f denies the expected value, so unsat is what proves that the conversion gives 0. A range
  // check on -0.3 itself would reject it as below 0 and leave the result free, which would turn
  // the encoded query to sat.
  const Term_* f = tm.make_and(tm.make_equal(x, m03),
                               tm.make_not(tm.make_equal(conv, T.bvnum(0, 8))));
  EXPECT_EQ(testing::z3_check(&tm, {f}), "unsat");
  EXPECT_EQ(testing::z3_check(&tm, {enc(f)}), "unsat");
  // 300.7 rounds toward zero to 300, out of range for 8 bits: left free.
  const Term_* big = tm.make_fp_rat_number(QNumber(3007, 10), 8, 23,
                                           tm.make_fprounding_even());
  // 300 is above 255, the largest 8-bit value, so an arbitrary result such as 7 must be accepted.
  const Term_* g =
      tm.make_and(tm.make_equal(x, big), tm.make_equal(conv, T.bvnum(7, 8)));
  EXPECT_EQ(testing::z3_check(&tm, {enc(g)}), "sat");
  // An assumption is encoded as a formula is: kept, the conversion would
  // take the fixed value that the solvers give it out of range. A term
  // encoded on its own keeps it, beside its definition.
  std::vector<const Term_*> cs;
  const Term_* a = enc.encode_assumption(g, &cs);
  ToplevelPropagator occurrence(&tm, nullptr, false, false, false);
  EXPECT_FALSE(occurrence.occurs(conv, a, true));
  EXPECT_EQ(testing::z3_check(&tm, {a, T.conj(cs)}), "sat");
  // Emptied so that the count covers the next call alone. That call must deliver the definition of
  // conv again, although earlier calls have already encoded it.
  cs.clear();
  EXPECT_EQ(enc.encode(g, &cs), g);
  EXPECT_EQ(cs.size(), 1u);
}

TEST(ConstraintEncoder, FreshNamesAndInterpolationConstants) {
  Terms T;
  TermManager& tm = T.tm;
  const Term_* i = T.ivar("i");
  const Term_* j = T.ivar("j");
  // Built before the user's constant because its id is part of the clashing name.
  const Term_* congr = tm.make_int_modular_congruence(QNumber(2), i, j);
  // A user constant under the name of the encoder's fresh integer.
  const Term_* user = T.ivar(".int_mod_x_" + std::to_string(congr->get_id()));
  ConstraintEncoder enc(&tm, {}, nullptr);
  // If the encoder took over the user's constant, its own integer would be fixed to 1000, which
  // does not fit i = 3 and j = 1; the sat verdict below depends on the two being separate.
  const Term_* f = tm.make_and(congr, tm.make_equal(user, T.num(1000)));
  const Term_* g = enc(tm.make_and(
      f, tm.make_and(tm.make_equal(i, T.num(3)), tm.make_equal(j, T.num(1)))));
  EXPECT_FALSE(enc.get_added_constants().find(user) !=
               enc.get_added_constants().end());
  EXPECT_EQ(enc.get_added_constants().size(), 2u);
  EXPECT_EQ(testing::z3_check(&tm, {g}), "sat");

  ConstraintEncoder::config cfg;
  cfg.interpolation_ite_elimination = true;
  RewriteStack stack;
  ConstraintEncoder itp(&tm, cfg, &stack);
  int classifier_stand_in;
  itp.set_classifier(
      reinterpret_cast<itp::AtomClassifier*>(&classifier_stand_in));
  // The group number reappears as the suffix @2 in the name of the constant that replaces the ite.
  itp.set_interpolation_group(2);
  const Term_* ite = tm.make_term_ite(T.bvar("c"), i, j);
  const Term_* h = itp(tm.make_leq(ite, T.num(0)));
  const std::string name = ".constr" + std::to_string(ite->get_id()) + "@2";
  const Symbol* k = tm.get_signature()->get_symbol(name.c_str());
  // Stops the test when the name is unknown, before the symbol is made into a constant below.
  ASSERT_NE(k, nullptr);
  EXPECT_TRUE(ToplevelPropagator(&tm, nullptr, false, false, false)
                  .occurs(tm.make_constant(k), h, true));
  EXPECT_FALSE(ToplevelPropagator(&tm, nullptr, false, false, false)
                   .occurs(ite, h, true));
  std::size_t steps = 0;
  for (auto it = stack.begin(); it != stack.end(); ++it) ++steps;
  EXPECT_EQ(steps, 1u);
}

TEST(ConstraintEncoder, SharedSubtermsOnceAndTermination) {
  Terms T;
  TermManager& tm = T.tm;
  ConstraintEncoder enc(&tm, {}, nullptr);
  const Term_* fl = tm.make_floor(T.rvar("r"));
  std::vector<const Term_*> cs;
  // The floor has two parents but must be defined once. Its definition takes two constraints, so
  // encoding it per occurrence would give four.
  enc.encode(tm.make_and(tm.make_leq(fl, T.num(1)), tm.make_leq(T.num(0), fl)),
             &cs);
  EXPECT_EQ(cs.size(), 2u);
  const Term_* nested = tm.make_floor(tm.make_floor(T.rvar("s")));
  cs.clear();
  // Two floors, one inside the other, bring two constraints each.
  enc.encode(tm.make_leq(nested, T.num(1)), &cs);
  EXPECT_EQ(cs.size(), 4u);

  struct Stop : TerminationTest {
    // Throws at the first poll, so the test passes only if the encoder polls during the call and
    // lets the exception through, even for a floor it has encoded before.
    void operator()() const override { throw terminated("stop"); }
  } stop;
  enc.set_termination_test(&stop);
  EXPECT_THROW(enc(tm.make_leq(fl, T.num(1))), TerminationTest::terminated);
}

// The standard simplifier on the term manager for a scope.
struct SimplifierOn {
  // Declared ahead of simp, whose initialiser reads it; members are initialised in the order of
  // declaration.
  TermManager& tm;
  StdTermSimplifier simp{&tm};
  explicit SimplifierOn(TermManager& m) : tm(m) {
    tm.simplifier = &simp;
    tm.simplification_enabled = true;
  }
  // The body runs before simp is destroyed, so the manager keeps no pointer to a dead simplifier.
  // An instance must be declared after the Terms it works on, so that the manager is still alive
  // here.
  ~SimplifierOn() {
    tm.simplification_enabled = false;
    tm.simplifier = nullptr;
  }
};

TEST(TermIteEncoder, Simplifications) {
  Terms T;
  TermManager& tm = T.tm;
  SimplifierOn simplifying(tm);
  const Term_* c = T.bvar("c");
  const Term_* x = T.ivar("x");
  const Term_* y = T.ivar("y");
  const Term_* z = T.ivar("z");
  ConstraintEncoder::config cfg;
  cfg.ite_simplification = true;
  ConstraintEncoder enc(&tm, cfg, nullptr);
  TermIteEncoder basic(&tm, false, 0, true);
  // Inside the then-branch c is known to hold, so the inner ite collapses to x and y vanishes.
  const Term_* ite = tm.make_term_ite(c, tm.make_term_ite(c, x, y), z);
  EXPECT_EQ(basic.simplify(tm.make_leq(ite, T.num(0))),
            tm.make_leq(tm.make_term_ite(c, x, z), T.num(0)));
  // The else-branch knows that c is false, which makes the inner condition (not c) true and
  // selects y.
  const Term_* ite2 =
      tm.make_term_ite(c, x, tm.make_term_ite(tm.make_not(c), y, z));
  EXPECT_EQ(basic.simplify(tm.make_leq(ite2, T.num(0))),
            tm.make_leq(tm.make_term_ite(c, x, y), T.num(0)));
  const Term_* leaves =
      tm.make_equal(tm.make_term_ite(c, T.num(1), T.num(2)), T.num(2));
  // The atom becomes a Boolean combination of the condition: (not c) once
  // the simplifier folds the comparisons of numerals.
  const Term_* conv = basic.simplify(leaves);
  EXPECT_FALSE(
      ToplevelPropagator(&tm, nullptr, false, false, false)
          .occurs(tm.make_term_ite(c, T.num(1), T.num(2)), conv, true));
  // z3_equivalence() answers unsat when the two formulas cannot differ. Here c turns the atom into
  // 1 = 2, and its negation into 2 = 2.
  EXPECT_EQ(testing::z3_equivalence(&tm, conv, tm.make_not(c)), "unsat");
  // One branch is not a numeral, so the atom is not split and must come back as the same term.
  const Term_* mixed =
      tm.make_equal(tm.make_term_ite(c, x, T.num(2)), T.num(2));
  EXPECT_EQ(basic.simplify(mixed), mixed);

  // Unchanged arguments skip the rebuild only where the simplifier is known
  // to give the term back: a raw application below a built one is still
  // simplified.
  const Term_* p = T.bvar("p");
  const Term_* q = T.bvar("q");
  // do_make_term() bypasses the simplifier, which would otherwise reduce (and p true) to p at
  // once.
  const Term_* raw =
      tm.do_make_term(tm.get_and_symbol(), {p, tm.get_true_term()});
  const Term_* built = tm.make_or(q, raw);
  EXPECT_TRUE(tm.rebuilds_to_itself(built));
  EXPECT_FALSE(tm.rebuilds_to_itself(raw));
  EXPECT_EQ(basic.simplify(built), tm.make_or(q, p));

  // Minimisation along then-branches, and its call budget.
  TermIteEncoder minimize(&tm, true, 0, false);
  const Term_* nest =
      tm.make_leq(tm.make_term_ite(c, tm.make_term_ite(c, x, y), z), T.num(0));
  EXPECT_EQ(testing::z3_equivalence(&tm, minimize.simplify(nest), nest),
            "unsat");
  // With a budget of 1 the minimisation gives up on this atom, and giving up must return the very
  // same term.
  TermIteEncoder budget(&tm, true, 1, false);
  EXPECT_EQ(budget.simplify(nest), nest);

  // As an encoder: the ite stays and its two clauses are conjoined.
  const Term_* f = tm.make_leq(tm.make_term_ite(c, x, y), T.num(0));
  const Term_* g = enc(f);
  EXPECT_EQ(testing::z3_equivalence(&tm, f, g), "unsat");
  EXPECT_NE(f, g);
}

// Every application rebuilt bottom-up through the simplifying builder.
const Term_* rebuilt_bottom_up(TermManager& tm, const Term_* t,
                               hsh::HashMap<const Term_*, const Term_*>& memo) {
  // Leaves return before the memo is consulted, so only applications can be given a replacement by
  // seeding the memo. The memo also keeps a shared subterm from being rebuilt once per parent.
  if (t->get_arity() == 0) return t;
  auto it = memo.find(t);
  if (it != memo.end()) return it->second;
  std::vector<const Term_*> args;
  for (const Term_* c : *t) args.push_back(rebuilt_bottom_up(tm, c, memo));
  const Term_* r = tm.make_term(t->get_symbol(), args);
  memo[t] = r;
  return r;
}

// Normal-form sums whose leading product is younger than their tail come
// back from the rebuild reordered; atoms over them keep their normal form,
// and other users (an ite branch, a product, an argument) get the rebuilt
// sum, as a plain bottom-up rebuild gives them.
TEST(TermIteEncoder, RegroupedSumsRebuildAsTheSimplifierGivesThem) {
  Terms T;
  TermManager& tm = T.tm;
  SimplifierOn simplifying(tm);
  const Term_* c = T.bvar("c");
  const Term_* v = T.ivar("v");
  const Term_* x = T.ivar("x");
  const Term_* y = T.ivar("y");
  const Term_* z = T.ivar("z");
  const Term_* w = T.ivar("w");
  auto raw = [&](const Symbol* s, const Term_* a, const Term_* b) {
    // Skips the simplifier so that the arguments stay in the order written here.
    return tm.do_make_term(s, {a, b});
  };
  const Symbol* plus = tm.get_plus_int_symbol();
  const Term_* tail = raw(plus, y, z);
  const Term_* inner = raw(plus, raw(tm.get_times_int_symbol(), T.num(2), x),
                           tail);  // the product is younger than its tail
  const Term_* outer = raw(plus, v, inner);
  // Guards the premise: if the simplifying builder gave inner back as it is, the cases below would
  // no longer test any reordering.
  ASSERT_NE(tm.make_plus(inner->get_child(0), tail), inner);
  const Symbol* leq = tm.make_leq(x, y)->get_symbol();
  const Term_* nested = tm.make_term_ite(c, tm.make_term_ite(c, x, y), z);
  // The sums stand on the left, on the right and on both sides of an atom, below an ite, a product
  // and a function, and under two atoms that share one sum.
  const Term_* formulas[] = {
      raw(leq, outer, T.num(5)),
      raw(leq, T.num(5), inner),
      tm.make_equal(outer, raw(plus, inner, w)),
      raw(leq, tm.make_term_ite(c, outer, w), T.num(0)),
      raw(leq, tm.make_times(outer, w), T.num(0)),
      tm.make_equal(T.fun("f", {outer}, tm.get_int_type()), T.num(1)),
      tm.make_and(raw(leq, outer, T.num(5)), raw(leq, outer, w)),
      raw(leq, raw(plus, nested, inner), T.num(0)),
  };
  for (const Term_* f : formulas) {
    // A new encoder and memo for each formula keep the cases independent of their order.
    TermIteEncoder basic(&tm, false, 0, true);
    hsh::HashMap<const Term_*, const Term_*> memo;
    // The nested ite is the one simplification the plain rebuild lacks.
    memo[nested] = tm.make_term_ite(c, x, z);
    EXPECT_EQ(basic.simplify(f), rebuilt_bottom_up(tm, f, memo)) << f->to_str();
  }
}

TEST(Deep, IteChainThroughTheEncoder) {
  Terms T;
  TermManager& tm = T.tm;
  // The environment variable changes the depth. At the default of 100000 levels, a walk that
  // recursed once per level could exhaust the call stack.
  const int n =
      std::getenv("CHAIN_N") ? std::atoi(std::getenv("CHAIN_N")) : 100000;
  const Term_* t = T.num(0);
  for (int k = 1; k <= n; ++k) {
    // Only 50 conditions exist, so a long chain tests each of them again and again. At the default
    // length the outermost ite tests c0 and picks 100000; the innermost tests c1 and picks 1 or 0.
    t = tm.make_term_ite(T.bvar("c" + std::to_string(k % 50)), T.num(k), t);
  }
  ConstraintEncoder::config cfg;
  cfg.ite_simplification = true;
  cfg.ite_minimization = true;
  ConstraintEncoder enc(&tm, cfg, nullptr);
  const Term_* g = enc(tm.make_equal(t, T.num(3)));
  EXPECT_NE(g, nullptr);
}

}  // namespace
}  // namespace drvk
