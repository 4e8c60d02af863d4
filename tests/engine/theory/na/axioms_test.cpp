/*
 * Checks the numeric approximators and the lemma generators of nonlinear arithmetic against
 * independent oracles. Approximators are compared with hand-computed fractions and with 320-bit
 * MPFR values. Generators are fed made-up models through a table evaluator, and the clauses they
 * append are then evaluated at many sample points where products, exp, sin and pi have their real
 * values, so an unsound lemma shows up as a clause false at some point. The last tests run a whole
 * solver on the same kind of table, which fixes the model without solving anything first. Lower
 * limits on the number of lemmas keep these loops from passing on empty output.
 */
#include <gmp.h>
#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/terms/term.h"
#include "engine/theory/la/lasolverinterface.h"
#include "engine/theory/na/approximators.h"
#include "engine/theory/na/multaxioms.h"
#include "engine/theory/na/ntasolver.h"
#include "engine/theory/na/transaxioms.h"
#include "engine/utils/logger.h"

namespace drvk::na {
namespace {

// Builds the exact fraction n/d, so the expected values below carry no rounding; d must not be
// zero.
QNumber q(long n, long d = 1) { return QNumber(n) / QNumber(d); }

// ---- the approximators, against the expansions and MPFR ----

TEST(RationalApproximatorTest, ConvergentsInEachDirection) {
  // The expansion of 355/113 is [3; 7, 16], with convergents 3, 22/7 and 355/113. For n = 1
  // direction 0 gives 3, which lies below, so rounding up has to go one convergent further, to
  // 22/7. For n = 2 the convergent 22/7 lies above, so now rounding down goes on to 355/113.
  // Negative inputs mirror the positive ones with the two directions exchanged, as the rows for
  // 7/3 and -7/3 show.
  const struct {
    QNumber x;
    unsigned n;
    QNumber down, zero, up;
  } cases[] = {
      {q(355, 113), 1, q(3), q(3), q(22, 7)},
      {q(355, 113), 2, q(355, 113), q(22, 7), q(22, 7)},
      {q(355, 113), 3, q(355, 113), q(355, 113), q(355, 113)},
      {q(7, 3), 1, q(2), q(2), q(7, 3)},
      {q(-7, 3), 1, q(-7, 3), q(-2), q(-2)},
      {q(-355, 113), 1, q(-22, 7), q(-3), q(-3)},
      {q(1, 3), 1, q(0), q(0), q(1, 3)},
      {q(5), 1, q(5), q(5), q(5)},
  };
  RationalApproximator ra;
  for (const auto& c : cases) {
    const std::string what = c.x.to_str() + " n=" + std::to_string(c.n);
    EXPECT_EQ(ra.approx(c.x, c.n, -1), c.down) << what;
    EXPECT_EQ(ra.approx(c.x, c.n, 0), c.zero) << what;
    EXPECT_EQ(ra.approx(c.x, c.n, 1), c.up) << what;
  }
  // A longer expansion after a shorter one gives the same values.
  RationalApproximator fresh;
  // By now ra has served the whole table and fresh nothing, so equal answers show that what an
  // approximator keeps from earlier calls does not leak into a later result.
  EXPECT_EQ(ra.approx(q(1234567, 89), 5, 0),
            fresh.approx(q(1234567, 89), 5, 0));
}

// Arbitrary-precision reals for the oracle.
class Mp {
 public:
  // The other constructors delegate here, so the destructor has an initialised number to clear on
  // every path. 320 bits are roughly 96 decimal digits, which leaves ample room under the 1e-60
  // tolerance. Until something is stored the value is NaN.
  Mp() { mpfr_init2(v, 320); }
  explicit Mp(const QNumber& x) : Mp() { set(x); }
  Mp(const Mp& o) : Mp() { mpfr_set(v, o.v, MPFR_RNDN); }
  // The target is already initialised and both sides have the same precision, so the copy is exact
  // and self-assignment does no harm.
  Mp& operator=(const Mp& o) {
    mpfr_set(v, o.v, MPFR_RNDN);
    return *this;
  }
  ~Mp() { mpfr_clear(v); }
  // The fraction crosses over as decimal text, which keeps this oracle independent of how QNumber
  // stores its digits. Rounding happens once, in the final conversion to the 320-bit value.
  void set(const QNumber& x) {
    mpq_t r;
    mpq_init(r);
    mpq_set_str(r, x.to_str().c_str(), 10);
    mpq_canonicalize(r);
    mpfr_set_q(v, r, MPFR_RNDN);
    mpq_clear(r);
  }
  // Takes any MPFR function of one argument, such as mpfr_exp, mpfr_sin or mpfr_cos. The rounding
  // indicator that f returns is dropped, because the comparisons have their own tolerance.
  Mp apply(int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t)) const {
    Mp r;
    f(r.v, v, MPFR_RNDN);
    return r;
  }
  static Mp pi() {
    Mp r;
    mpfr_const_pi(r.v, MPFR_RNDN);
    return r;
  }
  double d() const { return mpfr_get_d(v, MPFR_RNDN); }
  // a < b and a <= b with a tolerance far below every bound's error.
  static bool less(const Mp& a, const Mp& b, bool strict) {
    // Compares b - a with a tiny negative number instead of zero, so a bound that coincides with
    // the exact value is not rejected for an error in the last bits.
    Mp diff;
    mpfr_sub(diff.v, b.v, a.v, MPFR_RNDN);
    const double tol = 1e-60;
    return strict ? mpfr_cmp_d(diff.v, -tol) > 0
                  : mpfr_cmp_d(diff.v, -tol) >= 0;
  }
  static bool near(const Mp& a, const Mp& b) {
    Mp diff;
    mpfr_sub(diff.v, b.v, a.v, MPFR_RNDN);
    mpfr_abs(diff.v, diff.v, MPFR_RNDN);
    return mpfr_cmp_d(diff.v, 1e-60) < 0;
  }

  // Left public so that the tests can hand it directly to MPFR calls as source or target.
  mpfr_t v;
};

// Both ends are closed, as exact results such as the pair 0, 0 for sin(0) must pass. The order of
// the two ends is checked on the fractions themselves, without the tolerance.
bool within(const Bounds& b, const Mp& exact) {
  return Mp::less(Mp(b.first), exact, false) &&
         Mp::less(exact, Mp(b.second), false) && b.first <= b.second;
}

// The fractions can be redone by hand. For exp(1) at n = 1 the lower bound is 1 + 1 + 1/2 + 1/6 +
// 1/24 = 65/24, and the upper one is that divided by 1 - 1/5!, which is 325/119. For exp(-1) the
// same partial sum is 3/8, and subtracting 1/120 gives 11/30.
TEST(PowerSeriesApproximatorTest, PinnedBounds) {
  RationalApproximator ra;
  PowerSeriesApproximator ps(ra);
  using B = Bounds;
  EXPECT_EQ(ps.maclaurin_exp_bounds(q(0), 4), (B{1, 1}));
  EXPECT_EQ(ps.maclaurin_exp_der_bounds(q(0), 4), (B{1, 1}));
  EXPECT_EQ(ps.maclaurin_exp_bounds(q(1), 1), (B{q(65, 24), q(325, 119)}));
  EXPECT_EQ(ps.maclaurin_exp_der_bounds(q(1), 1), (B{q(8, 3), q(64, 23)}));
  EXPECT_EQ(ps.maclaurin_exp_bounds(q(-1), 1), (B{q(11, 30), q(3, 8)}));
  EXPECT_EQ(ps.maclaurin_exp_der_bounds(q(-1), 1), (B{q(3, 8), q(1, 3)}));
  // At 1/2 both precisions yield the same pair: 1 + 1/2 + 1/8 = 13/8 below, and 13/8 divided by 1
  // - 1/48 = 78/47 above, where 1/48 is the next term of the series.
  for (unsigned n : {0u, 1u}) {
    EXPECT_EQ(ps.maclaurin_exp_bounds(q(1, 2), n), (B{q(13, 8), q(78, 47)}));
    EXPECT_EQ(ps.maclaurin_exp_der_bounds(q(1, 2), n), (B{q(3, 2), q(12, 7)}));
    EXPECT_EQ(ps.machin_pi_bounds(n), (B{q(10521, 3350), q(3804, 1195)}));
  }
  EXPECT_EQ(ps.maclaurin_sin_bounds(q(0), 3), (B{0, 0}));
  EXPECT_EQ(ps.maclaurin_sin_der_bounds(q(0), 3), (B{1, 1}));
  // The partial sum is 1/2 - 1/48 = 184/384, and the error term (1/2)^4/4! = 1/384 is taken off
  // and added: 183/384 = 61/128 and 185/384. For the derivative it is 7/8 plus and minus 1/48.
  EXPECT_EQ(ps.maclaurin_sin_bounds(q(1, 2), 2), (B{q(61, 128), q(185, 384)}));
  EXPECT_EQ(ps.maclaurin_sin_der_bounds(q(1, 2), 2), (B{q(41, 48), q(43, 48)}));
  const B s1 = ps.maclaurin_sin_bounds(q(1), 5);
  // Sine is odd, so the bounds at -1 are those at 1 negated, and negation also swaps lower and
  // upper. The derivative, cosine, is even and keeps its pair.
  EXPECT_EQ(ps.maclaurin_sin_bounds(q(-1), 5),
            (B{s1.second.neg(), s1.first.neg()}));
  EXPECT_EQ(ps.maclaurin_sin_der_bounds(q(-1), 5),
            ps.maclaurin_sin_der_bounds(q(1), 5));
}

TEST(PowerSeriesApproximatorTest, BoundsHoldAndNarrow) {
  RationalApproximator ra;
  PowerSeriesApproximator ps(ra);
  const QNumber points[] = {q(-20),  q(-7, 2), q(-1), q(-1, 1000),
                            q(1, 3), q(3, 2),  q(3),  q(22, 7),
                            q(10),   q(31, 10)};
  for (unsigned n = 0; n <= 12; n += 3) {
    const Bounds pi = ps.machin_pi_bounds(n);
    EXPECT_TRUE(within(pi, Mp::pi())) << n;
    // The allowed width for pi is 10^-n as an exact fraction: 1 for n = 0, 1/1000 for n = 3.
    QNumber eps(1);
    for (unsigned i = 0; i < n; ++i) eps /= QNumber(10);
    EXPECT_LE(pi.second - pi.first, eps) << n;
    for (const QNumber& x : points) {
      const std::string what = x.to_str() + " n=" + std::to_string(n);
      const Mp mx(x);
      const Bounds e = ps.maclaurin_exp_bounds(x, n);
      EXPECT_TRUE(within(e, mx.apply(mpfr_exp))) << what;
      // The sine bounds are only asked for inside (-pi, pi), judged by the proven lower bound of
      // pi. So 22/7, just above pi, is left out at each precision, while 31/10 passes the guard at
      // n = 0, where the lower bound is 10521/3350, about 3.1406.
      if (abs(x) < pi.first) {
        EXPECT_TRUE(within(ps.maclaurin_sin_bounds(x, n), mx.apply(mpfr_sin)))
            << what;
        EXPECT_TRUE(
            within(ps.maclaurin_sin_der_bounds(x, n), mx.apply(mpfr_cos)))
            << what;
      }
    }
  }
}

// ---- the lemma generators: every lemma holds for the real functions ----

// A model given by a table; sums and products take their parts' values.
class TableEvaluator : public ModelEvaluator {
 public:
  explicit TableEvaluator(TermManager* m) : m_(m) {}
  // Has nothing to drop: the table stays in force until a test assigns a new one.
  void reset() override {}
  bool get_model(const Term_* t, QNumber& v) override {
    if (m_->is_number(t->get_symbol(), &v)) return true;
    // The table is asked before the children are combined. A product can therefore be given a
    // value that differs from the product of its factors, and that mismatch is what the
    // multiplication lemmas are made to cut off.
    auto it = values.find(t);
    if (it != values.end()) {
      v = it->second;
      return true;
    }
    const SymbolTag::tag tag = m_->get_tag(t->get_symbol());
    // Only sums and products are computed, from exactly two children. Any other term without an
    // entry, such as an exp or sin that a test left out, has no value and makes the call return
    // false, as does a sum or product with such a part.
    if (tag != SymbolTag::PLUS && tag != SymbolTag::TIMES) return false;
    QNumber a, b;
    if (!get_model(t->get_child(0), a) || !get_model(t->get_child(1), b)) {
      return false;
    }
    v = tag == SymbolTag::PLUS ? a + b : a * b;
    return true;
  }
  // Keyed by the address of the term, so an entry is found only when the generator asks with that
  // very term object.
  std::map<const Term_*, QNumber> values;

 private:
  TermManager* m_;
};

// Orders clauses literal by literal through their words, so a std::set can drop repeats. Two
// clauses with the same literals in a different order remain distinct.
struct LitsLess {
  bool operator()(const std::vector<TheoryLit>& a,
                  const std::vector<TheoryLit>& b) const {
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(),
        [](TheoryLit l, TheoryLit r) { return l.word() < r.word(); });
  }
};

// Bound lemmas over m * x from a bound x op r hold for every exact product,
// m = 0 included, in each relation and sign of m.
TEST(MultAxiomsTest, BoundLemmasHoldAtEveryPoint) {
  // The multiplier is y and the bound is x op 1/2, so the product y * x is compared with q_term,
  // which is 1/2 * y. Models are only used to provoke lemmas; the lemmas are then judged at other
  // points, where the product is exact.
  TermManager m;
  const Term_* x = m.make_constant(m.make_symbol("x", m.get_real_type()));
  const Term_* y = m.make_constant(m.make_symbol("y", m.get_real_type()));
  const Term_* p = m.make_times(y, x);
  const Term_* r = m.make_number(q(1, 2));
  const Term_* q_term = m.make_times(r, y);
  TableEvaluator ev(&m);
  MultAxioms axioms(&m, &ev);
  // The value of a side with x, y and the product at given values.
  auto value = [&](const Term_* t, const QNumber& vx, const QNumber& vy) {
    // Handles just the shapes expected as a side of these lemmas: x, y, the product, a number, or
    // a number times one of the first three, with the coefficient as first child. A factor that is
    // neither x nor y is taken for the product.
    if (t == x) return vx;
    if (t == y) return vy;
    if (t == p) return vx * vy;
    QNumber v;
    if (m.is_number(t->get_symbol(), &v)) return v;
    QNumber c;
    EXPECT_TRUE(m.is_number(t->get_child(0)->get_symbol(), &c)) << t->to_str();
    const Term_* u = t->get_child(1);
    return c * (u == x ? vx : u == y ? vy : vx * vy);
  };
  const QNumber points[] = {q(-2), q(-1, 2), q(0), q(1, 2), q(2)};
  std::size_t emitted = 0;
  for (na::Op op : {Op::LT, Op::LE, Op::EQ, Op::GE, Op::GT}) {
    TheoryLit lit;
    // Atoms are only <= or =, so a strict bound is written as a negated one: x < 1/2 becomes not
    // (1/2 <= x), and x > 1/2 becomes not (x <= 1/2).
    switch (op) {
      case Op::LT:
        lit = TheoryLit(m.make_leq(r, x), true);
        break;
      case Op::LE:
        lit = TheoryLit(m.make_leq(x, r), false);
        break;
      case Op::EQ:
        lit = TheoryLit(m.make_equal(x, r), false);
        break;
      case Op::GE:
        lit = TheoryLit(m.make_leq(r, x), false);
        break;
      default:
        lit = TheoryLit(m.make_leq(x, r), true);
        break;
    }
    // Models where exactly one of lit and its product image holds.
    for (const QNumber& vy : {q(-3), q(2)}) {
      // Not each combination provokes a lemma. With op LE, x = 0 and y = 2, the bound x <= 1/2
      // holds and its image is product <= 1: a product value of 5 breaks the image, while 0
      // satisfies both sides. The limit on emitted after the loops makes sure that enough
      // combinations did produce something.
      for (const QNumber& vx : points) {
        for (const QNumber& vp : {q(-5), q(0), q(5)}) {
          ev.values = {{x, vx}, {y, vy}, {p, vp}};
          std::vector<std::vector<TheoryLit>> lemmas;
          emitted +=
              axioms.make_bound_lemma(y, x, r, lit, op, p, q_term, lemmas,
                                      nullptr);
          for (const auto& c : lemmas) {
            for (const QNumber& wx : points) {
              for (const QNumber& wy : points) {
                bool holds = false;
                for (TheoryLit l : c) {
                  const Term_* a = l.atom();
                  const QNumber s = value(a->get_child(0), wx, wy);
                  const QNumber t = value(a->get_child(1), wx, wy);
                  const bool truth =
                      m.get_tag(a->get_symbol()) == SymbolTag::LEQ ? s <= t
                                                                   : s == t;
                  // A literal is true when the truth of its atom differs from its negation flag,
                  // and one true literal makes the clause hold.
                  holds = holds || truth != l.negated();
                }
                EXPECT_TRUE(holds) << "op " << op << " at x = " << wx.to_str()
                                   << ", y = " << wy.to_str();
              }
            }
          }
        }
      }
    }
    // A multiplier without a non-zero value gives nothing.
    ev.values = {{x, q(2)}, {y, q(0)}, {p, q(3)}};
    std::vector<std::vector<TheoryLit>> none;
    EXPECT_EQ(
        axioms.make_bound_lemma(y, x, r, lit, op, p, q_term, none, nullptr),
        0u);
  }
  EXPECT_GT(emitted, 20u);
}

// The value of an arithmetic term when the constants have the values of
// `at`, with every product exact.
QNumber exact_value(TermManager& m, const Term_* t,
                    const std::map<const Term_*, QNumber>& at) {
  // The assignment is looked up before the children, so the same function serves two purposes:
  // with the abstract model it yields the free value of a product, with a grid point the exact
  // one. A term that is neither a number nor listed in the assignment must have two children and
  // is read as a product unless it is a sum.
  QNumber v;
  if (m.is_number(t->get_symbol(), &v)) return v;
  auto it = at.find(t);
  if (it != at.end()) return it->second;
  const QNumber a = exact_value(m, t->get_child(0), at);
  const QNumber b = exact_value(m, t->get_child(1), at);
  return m.get_tag(t->get_symbol()) == SymbolTag::PLUS ? a + b : a * b;
}

// An atom that is not <= is taken for an equality. An empty clause holds nowhere.
bool clause_holds(TermManager& m, const std::vector<TheoryLit>& c,
                  const std::map<const Term_*, QNumber>& at) {
  for (TheoryLit l : c) {
    const Term_* a = l.atom();
    const QNumber s = exact_value(m, a->get_child(0), at);
    const QNumber t = exact_value(m, a->get_child(1), at);
    const bool truth =
        m.get_tag(a->get_symbol()) == SymbolTag::LEQ ? s <= t : s == t;
    if (truth != l.negated()) return true;
  }
  return false;
}

// Every lemma of every generator, at every model of the abstraction (the
// products' values free), holds wherever the products are exact; and the
// model it was made at falsifies the zero, sign, neutral and
// proportionality lemmas.
TEST(MultAxiomsTest, LemmasHoldAndCutTheModel) {
  TermManager m;
  auto real = [&](const char* n) {
    return m.make_constant(m.make_symbol(n, m.get_real_type()));
  };
  const Term_* x = real("x");
  const Term_* y = real("y");
  const Term_* z = real("z");
  const Term_* xy = m.make_times(x, y);
  const Term_* xx = m.make_times(x, x);
  const Term_* xz = m.make_times(x, z);
  const Term_* yz = m.make_times(y, z);
  TableEvaluator ev(&m);
  MultAxioms axioms(&m, &ev);
  const QNumber vals[] = {q(-2), q(-1), q(-1, 2), q(0), q(1, 3), q(1), q(3)};
  const QNumber grid[] = {q(-3), q(-1), q(-1, 2), q(0), q(1, 2), q(1), q(2)};
  std::map<std::string, std::size_t> kinds;
  unsigned seed = 7;
  // A linear congruential generator with a fixed start, so the test does not depend on outside
  // randomness. Unsigned overflow wraps by definition, and the upper bits are used because the low
  // ones of such a generator repeat after short periods.
  auto pick = [&]() {
    seed = seed * 1103515245u + 12345u;
    return vals[(seed >> 16) % 7];
  };
  for (int round = 0; round < 400; ++round) {
    ev.values = {{x, pick()}, {y, pick()}, {z, pick()}, {xy, pick()},
                 {xx, pick()}, {xz, pick()}, {yz, pick()}};
    // Products exact in some models, so that nothing is produced there.
    if (round % 5 == 0) ev.values[xy] = ev.values[x] * ev.values[y];
    // Tangent lemmas requested with the flag false go to a list of their own. They come without
    // proofs and would break the pairing of lemmas with proofs by index; they join the rest only
    // for the validity check on the grid.
    std::vector<std::vector<TheoryLit>> lemmas, unchecked;
    std::vector<proof::Proof*> proofs;
    for (const Term_* t : {xy, xx}) {
      axioms.make_initial_axioms(true, t, lemmas, &proofs);
      axioms.make_tangent_lemma(t, pick(), pick(), true, lemmas, &proofs);
      axioms.make_tangent_lemma(t, pick(), pick(), false, unchecked, nullptr);
    }
    for (const Term_* t : {xz, yz, xx}) {
      // Each pair is offered in both orders, because the model may order the absolute values
      // either way round.
      axioms.make_monotonicity_lemma(xy, t, lemmas, &proofs);
      axioms.make_monotonicity_lemma(t, xy, lemmas, &proofs);
    }
    // Below, proofs[i] supplies the kind of lemmas[i], so a generator that appended one without
    // the other would make the indices meaningless.
    ASSERT_EQ(proofs.size(), lemmas.size());
    for (proof::Proof* p : proofs) {
      ++kinds[static_cast<NaProof*>(p)->get_external_name()];
    }
    std::map<const Term_*, QNumber> model(ev.values.begin(), ev.values.end());
    // The tests of tangent and monotonicity lemmas leave out strictness.
    for (std::size_t i = 0; i < lemmas.size(); ++i) {
      // The name is copied into a string here, before the proof is released at the end of this
      // round of the loop.
      const std::string kind =
          static_cast<NaProof*>(proofs[i])->get_external_name();
      if (kind != "na-mul-tangent" && kind != "na-mul-monotonicity") {
        EXPECT_FALSE(clause_holds(m, lemmas[i], model))
            << "round " << round << " " << kind;
      }
      proofs[i]->release();
    }
    lemmas.insert(lemmas.end(), unchecked.begin(), unchecked.end());
    for (const QNumber& wx : grid) {
      for (const QNumber& wy : grid) {
        for (const QNumber& wz : {q(-2), q(0), q(1, 2)}) {
          // Each product gets the value of its factors multiplied, unlike in the model above, so a
          // clause that fails here is wrong about real multiplication.
          const std::map<const Term_*, QNumber> at{
              {x, wx}, {y, wy}, {z, wz}, {xy, wx * wy}, {xx, wx * wx},
              {xz, wx * wz}, {yz, wy * wz}};
          for (const auto& c : lemmas) {
            ASSERT_TRUE(clause_holds(m, c, at))
                << "round " << round << " at " << wx.to_str() << ", "
                << wy.to_str() << ", " << wz.to_str();
          }
        }
      }
    }
  }
  for (const char* kind : {"na-mul-zero", "na-mul-neutral",
                           "na-mul-proportionality", "na-mul-tangent",
                           "na-mul-monotonicity"}) {
    EXPECT_GT(kinds[kind], 0u) << kind;
  }
}

class TranscendentalLemmaTest : public ::testing::Test {
 protected:
  TranscendentalLemmaTest()
      : x(m.make_constant(m.make_symbol("x", m.get_real_type()))),
        shift(m.make_symbol(
            ".{sin.shift}",
            m.get_function_type({m.get_real_type()}, m.get_real_type()))),
        pi(m.make_pi()),
        ev(&m) {}

  // The value of a term when x is `vx`, with exp, sin, pi and the reduction
  // into [-pi, pi) exact.
  Mp eval(const Term_* t, const Mp& vx) {
    if (t == x) return vx;
    if (t == pi) return Mp::pi();
    QNumber v;
    if (m.is_number(t->get_symbol(), &v)) return Mp(v);
    // Constants other than x and pi have no defined value. Stopping here matters because
    // everything below reads child 0.
    if (t->get_arity() == 0) {
      ADD_FAILURE() << "no value for " << t->to_str();
      return Mp();
    }
    const Symbol* s = t->get_symbol();
    const Mp a = eval(t->get_child(0), vx);
    if (s == m.get_exp_symbol()) return a.apply(mpfr_exp);
    if (s == m.get_sin_symbol()) return a.apply(mpfr_sin);
    Mp r;
    // For a = 7 the quotient (7 + pi) / (2 pi) is about 1.61, its floor is 1, and the result is 7
    // - 2 pi, about 0.717. Sine has the same value at both.
    if (s == shift) {
      // a - 2 pi floor((a + pi) / (2 pi))
      Mp two_pi = Mp::pi();
      mpfr_mul_ui(two_pi.v, two_pi.v, 2, MPFR_RNDN);
      mpfr_add(r.v, a.v, Mp::pi().v, MPFR_RNDN);
      mpfr_div(r.v, r.v, two_pi.v, MPFR_RNDN);
      mpfr_floor(r.v, r.v);
      mpfr_mul(r.v, r.v, two_pi.v, MPFR_RNDN);
      mpfr_sub(r.v, a.v, r.v, MPFR_RNDN);
      return r;
    }
    const Mp b = eval(t->get_child(1), vx);
    if (m.get_tag(s) == SymbolTag::PLUS) {
      mpfr_add(r.v, a.v, b.v, MPFR_RNDN);
    } else {
      EXPECT_EQ(m.get_tag(s), SymbolTag::TIMES) << t->to_str();
      mpfr_mul(r.v, a.v, b.v, MPFR_RNDN);
    }
    return r;
  }
  bool holds(const std::vector<TheoryLit>& clause, const Mp& vx) {
    for (TheoryLit l : clause) {
      const Term_* a = l.atom();
      const Mp lhs = eval(a->get_child(0), vx);
      const Mp rhs = eval(a->get_child(1), vx);
      bool truth;
      if (m.get_tag(a->get_symbol()) == SymbolTag::LEQ) {
        // The negation of lhs <= rhs is evaluated as rhs < lhs, with the sides exchanged, rather
        // than by negating the tolerant comparison, which would turn its tolerance against the
        // lemma.
        truth =
            l.negated() ? Mp::less(rhs, lhs, true) : Mp::less(lhs, rhs, false);
      } else {
        truth = l.negated() ? !Mp::near(lhs, rhs) : Mp::near(lhs, rhs);
      }
      if (truth) return true;
    }
    return false;
  }
  // Every lemma holds on a grid, at the numbers it mentions, just beside
  // them and at multiples of pi.
  void check_valid(const Lemmas& all) {
    // The generators run for many models and append the same clause again and again, so repeats
    // are dropped before the costly sampling.
    std::set<std::vector<TheoryLit>, LitsLess> lemmas(all.begin(), all.end());
    for (const auto& c : lemmas) {
      std::vector<Mp> samples;
      // Quarter steps from -10 to 10, followed by the multiples of pi/2 from -3 pi to 3 pi, where
      // sine has its zeros and extremes. The factor k / 2.0 is exact in a double, so it adds no
      // error.
      for (int i = -40; i <= 40; ++i) samples.emplace_back(q(i, 4));
      for (int k = -6; k <= 6; ++k) {
        Mp p = Mp::pi();
        mpfr_mul_d(p.v, p.v, k / 2.0, MPFR_RNDN);
        samples.push_back(p);
      }
      for (TheoryLit l : c) {
        for (const Term_* side :
             {l.atom()->get_child(0), l.atom()->get_child(1)}) {
          // Walks the term with an explicit stack and samples x at each number found in it. Points
          // of tangency and ends of secants may appear there as numbers, and near them a bound has
          // the least slack.
          std::vector<const Term_*> todo{side};
          while (!todo.empty()) {
            const Term_* t = todo.back();
            todo.pop_back();
            QNumber v;
            if (m.is_number(t->get_symbol(), &v)) samples.emplace_back(v);
            for (const Term_* u : *t) todo.push_back(u);
          }
        }
      }
      // The size is fixed before the loop, which appends to the same vector and would otherwise
      // chase its own end.
      const std::size_t base = samples.size();
      for (std::size_t i = 0; i < base; ++i) {
        for (double eps : {-1e-9, 1e-9}) {
          // A copy rather than a reference, since push_back may move the elements.
          Mp s = samples[i];
          mpfr_add_d(s.v, s.v, eps, MPFR_RNDN);
          samples.push_back(s);
        }
      }
      std::string text;
      for (TheoryLit l : c)
        text += (l.negated() ? " !" : " ") + l.atom()->to_str();
      for (const Mp& s : samples) {
        if (!holds(c, s)) {
          ADD_FAILURE() << "lemma" << text << " fails at x = " << s.d();
          break;
        }
      }
    }
  }

  // Must stay ahead of the next members: they are initialised in declaration order, and x, shift,
  // pi and ev are all built from it.
  TermManager m;
  const Term_* x;
  const Symbol* shift;
  const Term_* pi;
  TableEvaluator ev;
  RationalApproximator ra;
};

TEST_F(TranscendentalLemmaTest, ExpLemmasHold) {
  PowerSeriesApproximator ps(ra);
  ExpAxioms axioms(&m, &ev, &ra);
  const Term_* t = m.make_exp(x);
  const Term_* y = m.make_plus(x, m.make_number(1));
  const Term_* t2 = m.make_exp(y);
  Lemmas lemmas;
  // Models of x and exp(x) that violate something: far below, far above,
  // and points near the curve.
  const QNumber xs[] = {q(-5),   q(-1), q(-1, 3), q(0),
                        q(1, 7), q(1),  q(5, 2),  q(6)};
  for (const QNumber& vx : xs) {
    for (const QNumber& vt : {q(-1), q(0), q(1, 2), q(1), q(2), q(50)}) {
      // The argument of t2 is x + 1, yet its value is one less than that of exp(x), so each model
      // contradicts monotonicity. The sum itself needs no entry, as the evaluator adds it up.
      ev.values = {{x, vx}, {t, vt}, {t2, vt - 1}};
      axioms.make_initial_lemma(t, lemmas, nullptr);
      axioms.make_monotonicity_lemma(t, t2, lemmas, nullptr);
      axioms.make_monotonicity_lemma(t2, t, lemmas, nullptr);
      for (unsigned n : {1u, 3u}) {
        for (int approx : {0, 2, 4}) {
          axioms.make_tangent_lemma(t, vx, ps.maclaurin_exp_bounds(vx, n),
                                    ps.maclaurin_exp_der_bounds(vx, n), approx,
                                    lemmas, nullptr);
          // The second end of the secant lies below vx, above it, or at 0. For vx = 0 the last
          // choice coincides with vx, so the generator is also called with an interval of length
          // zero.
          for (const QNumber& b : {vx - 1, vx + q(1, 2), q(0)}) {
            axioms.make_secant_lemma(t, vx, ps.maclaurin_exp_bounds(vx, n), b,
                                     ps.maclaurin_exp_bounds(b, n), approx,
                                     lemmas, nullptr);
          }
        }
      }
    }
  }
  ASSERT_GT(lemmas.size(), 50u);
  check_valid(lemmas);
}

TEST_F(TranscendentalLemmaTest, SinAndPiLemmasHold) {
  PowerSeriesApproximator ps(ra);
  SinAxioms axioms(&m, &ev, &ra, shift, pi->get_symbol());
  PiAxioms pi_axioms(&m, &ev);
  const Term_* s = m.make_term(shift, {x});
  const Term_* t = m.make_sin(x);
  const Term_* ts = m.make_sin(s);
  const Term_* y = m.make_plus(s, m.make_number(q(1, 4)));
  const Term_* ty = m.make_sin(y);
  Lemmas lemmas;
  // The first value is below pi and the other two above it, 355/113 by less than a millionth, so
  // models err on both sides.
  const QNumber pis[] = {q(3), q(355, 113), q(4)};
  const QNumber xs[] = {q(-9),   q(-3),   q(-3, 2), q(-1, 2), q(0),
                        q(1, 6), q(1, 2), q(3, 2),  q(3),     q(7)};
  for (const QNumber& vp : pis) {
    for (const QNumber& vx : xs) {
      for (const QNumber& vt :
           {q(-2), q(-1), q(-1, 2), q(0), q(1, 2), q(1), q(2)}) {
        // The shifted argument has the same value as x, even for 7 or -9, which lie outside [-pi,
        // pi). The sines disagree on purpose: ts is above t although their arguments are equal,
        // and ty is below ts although its argument is larger by 1/4.
        ev.values = {{pi, vp},           {x, vx},           {s, vx}, {t, vt},
                     {ts, vt + q(1, 3)}, {ty, vt - q(1, 3)}};
        axioms.make_initial_lemma(t, lemmas, nullptr);
        axioms.make_shift_initial_lemma(ts, lemmas, nullptr);
        axioms.make_shift_invariant_lemma(t, ts, lemmas, nullptr);
        for (long k : {-1, 0, 1})
          axioms.make_shift_lemma(t, ts, k, lemmas, nullptr);
        axioms.make_monotonicity_lemma(ts, ty, lemmas, nullptr);
        axioms.make_monotonicity_lemma(ty, ts, lemmas, nullptr);
        pi_axioms.make_bounds(pi, ps.machin_pi_bounds(2), lemmas, nullptr);
        // Tangents and secants rest on series bounds that are meant for arguments within (-pi,
        // pi). Staying below 3 in absolute value, with secant ends at -3, 0 and 3, keeps all the
        // points inside.
        if (abs(vx) >= q(3)) continue;
        for (unsigned n : {1u, 3u}) {
          for (int approx : {0, 2}) {
            axioms.make_tangent_lemma(ts, vx, ps.maclaurin_sin_bounds(vx, n),
                                      ps.maclaurin_sin_der_bounds(vx, n),
                                      approx, lemmas, nullptr);
            for (const QNumber& b : {q(-3), q(0), q(3)}) {
              axioms.make_secant_lemma(ts, vx, ps.maclaurin_sin_bounds(vx, n),
                                       b, ps.maclaurin_sin_bounds(b, n), approx,
                                       lemmas, nullptr);
            }
          }
        }
      }
    }
  }
  ASSERT_GT(lemmas.size(), 100u);
  check_valid(lemmas);
}

// A slope between exp(z) and the coarse upper bound of exp(z) must not count
// as staying below exp: only the lower bound proves that.
TEST_F(TranscendentalLemmaTest, NoIntersectionNeedsTheLowerBound) {
  PowerSeriesApproximator ps(ra);
  ExpAxioms axioms(&m, &ev, &ra);
  for (const QNumber& z : {q(2), q(3), q(5, 2)}) {
    // Two precisions of the same upper bound. The strict comparison after them makes sure that the
    // slope tried is really above exp(z) but below the coarse bound.
    const QNumber coarse = ps.maclaurin_exp_bounds(z, 3).second;
    const QNumber fine = ps.maclaurin_exp_bounds(z, 20).second;
    ASSERT_LT(fine, coarse);
    // The line fine * x + fine * (1 - z) touches exp near z or crosses it.
    EXPECT_FALSE(axioms.no_exp_intersection(fine, fine * (QNumber(1) - z)));
    // At x = z the line has the value of its slope. With z = 2 the slope is about 6.65, whose
    // logarithm 1.895 is less than 2, so the gap between exp and the line is smallest there and
    // still about 0.70: the curves never meet.
    const QNumber below = ps.maclaurin_exp_bounds(z, 20).first * q(9, 10);
    EXPECT_TRUE(axioms.no_exp_intersection(below, below * (QNumber(1) - z)));
  }
  // A false answer means only that nothing was proved. The constant line -5 does stay below exp,
  // yet slopes that are not positive are turned down.
  EXPECT_FALSE(axioms.no_exp_intersection(q(0), q(-5)));
  EXPECT_FALSE(axioms.no_exp_intersection(q(-1), q(-5)));
}

// ---- the solver: registration and the faults of its bookkeeping ----

class NtaSolverTest : public TranscendentalLemmaTest {
 protected:
  // The solver gets its term values from the table, so la is present without being asked to solve
  // anything. It is built from cfg, which has to be declared before it.
  NtaSolverTest() : la(&cfg.theory.la, &m) {}
  Configuration cfg;
  LaSolverInterface la;
  Logger logger;
};

class RejectPi : public AxiomsFilter {
 public:
  explicit RejectPi(const Term_* pi) : pi_(pi) {}
  // True marks a term whose axioms are to be dropped; here that is pi alone.
  bool operator()(const Term_* t) const override { return t == pi_; }

 private:
  const Term_* pi_;
};

// With pi's model value 0 (its bounds filtered away) no period count can be
// taken: the sine gets its other lemmas, and the check ends.
TEST_F(NtaSolverTest, PiAtZeroGivesNoShiftLemma) {
  NtaSolver nta(&cfg.theory.na, &m, &logger, &la, &ev);
  RejectPi filter(pi);
  nta.set_axioms_filter(&filter);
  const Term_* t = m.make_sin(x);
  nta.tell_atom(m.make_leq(t, m.make_number(q(1, 2))));
  // Since x = 7 lies beyond one period, the sine would call for a shift, but the width of a period
  // is twice the value of pi, here 0. The shifted sine has no entry yet, so the evaluator cannot
  // give it a value in this first check.
  ev.values = {{pi, q(0)}, {x, q(7)}, {t, q(1, 4)}};
  const Term_* ts = m.make_sin(m.make_term(shift, {x}));
  Lemmas lemmas;
  EXPECT_TRUE(nta.check(true, {}, lemmas, nullptr));
  for (const auto& c : lemmas) {
    for (TheoryLit l : c) {
      // Looks for the range condition 0 <= x + pi, compared by term address, as the trace that a
      // shift lemma would leave.
      EXPECT_NE(l.atom(), m.make_leq(m.make_number(0), m.make_plus(x, pi)));
    }
  }
  // The shift invariant and initial lemmas are all the model violates.
  ev.values[ts] = q(1, 4);
  lemmas.clear();
  EXPECT_NO_THROW(nta.check(true, {}, lemmas, nullptr));
}

// Pi stays registered while a sine is, even when the atoms naming pi go.
TEST_F(NtaSolverTest, PiOutlivesItsAtomsWhileSinesRemain) {
  NtaSolver nta(&cfg.theory.na, &m, &logger, &la, &ev);
  const Term_* pi_atom = m.make_leq(pi, m.make_number(4));
  const Term_* t = m.make_sin(x);
  const Term_* sin_atom = m.make_leq(t, m.make_number(q(1, 2)));
  nta.tell_atom(pi_atom);
  nta.tell_atom(sin_atom);
  // Removes the only atom that names pi directly while the sine, whose reduction depends on pi, is
  // still registered.
  nta.retract_atom(pi_atom);
  ev.values = {{pi, q(3)}, {x, q(1, 2)}, {t, q(3, 4)}};
  Lemmas lemmas;
  nta.check(true, {}, lemmas, nullptr);
  EXPECT_FALSE(lemmas.empty());  // pi's bounds: its value 3 is below pi
  bool pi_bound = false;
  for (const auto& c : lemmas) {
    // A bound on pi is recognised as a clause of one literal whose atom has pi on its left side.
    pi_bound = pi_bound || (c.size() == 1 && c[0].atom()->get_child(0) == pi);
  }
  EXPECT_TRUE(pi_bound);
  // With the last atom gone nothing may stay registered, so the hold that the sine had on pi must
  // be released as well.
  nta.retract_atom(sin_atom);
  EXPECT_FALSE(nta.needed());
}

// A model that no bound refutes (exp(0) at 1) ends a final check without
// lemmas after a bounded number of precision raises.
TEST_F(NtaSolverTest, ConsistentModelEndsTheFinalCheck) {
  cfg.theory.na.nta_sat_mode = 0;
  NtaSolver nta(&cfg.theory.na, &m, &logger, &la, &ev);
  const Term_* t = m.make_exp(x);
  nta.tell_atom(m.make_equal(t, m.make_number(1)));
  // At 0 the series bounds are exactly 1 and 1, so a higher precision can neither refute this
  // model nor change the outcome; the check has to stop by itself.
  ev.values = {{x, q(0)}, {t, q(1)}};
  Lemmas lemmas;
  EXPECT_TRUE(nta.check(true, {}, lemmas, nullptr));
  EXPECT_TRUE(lemmas.empty());
  const Stats stats = nta.get_stats();
  // The entries below are read by position, so the order of the statistics is part of what is
  // tested.
  ASSERT_EQ(stats.size(), 18u);
  EXPECT_EQ(stats[0],
            (std::pair<std::string, std::string>{"trans_num_exp_terms", "1"}));
  EXPECT_EQ(stats[4].first, "trans_exp_num_initial_lemmas");
  EXPECT_EQ(stats[8].first, "trans_pi_num_bound_lemmas");
  EXPECT_EQ(stats[9].first, "trans_sin_num_initial_lemmas");
  EXPECT_EQ(stats[16].first, "trans_axiom_check_time");
  // The time must be printed with three digits after the point: in 0.000 the point is at index 1,
  // and 1 + 4 is the length 5.
  EXPECT_EQ(stats[17].second.find('.') + 4, stats[17].second.size());
}

}  // namespace
}  // namespace drvk::na
