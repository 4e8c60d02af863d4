/*
 * Turns known facts about exp, sin and pi into clauses that correct a candidate model. The lemma
 * methods build terms over an application t and its argument x, evaluate comparisons with cmp, and
 * emit a clause only when the results leave room for a violation. Each clause lists its negated
 * premises and then its conclusion: "x < 0 implies t < 1" becomes 0 <= x or t < 1. Callers supply
 * the rational points and bounds, and the lemma methods return how many lemmas were added. The
 * counters handed to emit are what get_stats reports.
 */
#include "engine/theory/na/transaxioms.h"

namespace drvk::na {

namespace {

int sign_dir(const QNumber& q) { return q.sign(); }

std::string decimal(std::size_t n) { return std::to_string(n); }

// The ends of a secant between a and b: 0, where the function value is
// exact, is excluded.
struct SecantEnds {
  // Declared ahead of the operators, so both ends are set when the initialisers of lo_op and hi_op
  // read their signs.
  QNumber lo, hi;
  Op lo_op, hi_op;
  // Accepts the points in either order. For a = 1 and b = 0 it gives lo = 0 with GT and hi = 1
  // with LE, so the range is 0 < x <= 1; for -1 and 0 it is -1 <= x < 0.
  SecantEnds(const QNumber& a, const QNumber& b)
      : lo(a < b ? a : b),
        hi(a < b ? b : a),
        lo_op(lo.sign() == 0 ? Op::GT : Op::GE),
        hi_op(hi.sign() == 0 ? Op::LT : Op::LE) {}
};

}  // namespace

// ---- exp ----

std::size_t ExpAxioms::make_initial_lemma(const Term_* t, Lemmas& lemmas,
                                          Proofs* proofs) {
  if (filter_ != nullptr && (*filter_)(t)) return 0;
  const std::size_t before = lemmas.size();
  const Term_* x = t->get_child(0);
  const Term_* zero = num(0);
  const Term_* one = num(1);
  auto add = [&](std::initializer_list<TheoryLit> lits) {
    emit<ExpLemma>(lits, lemmas, num_initial_, proofs);
  };
  // Only a definite l_False adds this clause; an undecided comparison does not.
  if (cmp(t, zero, Op::GT) == l_False) add({lt(zero, t)});
  // An equivalence is emitted as two implications, each checked alone, so a model gets just the
  // direction it may break. With x = 0 and t = 2, a is true and b is false, which adds the clause
  // "x != 0 or t = 1".
  const lbool a = cmp(x, zero, Op::EQ), b = cmp(t, one, Op::EQ);
  if (may_conflict(a, b)) add({~eq(x, zero), eq(t, one)});
  if (may_conflict(b, a)) add({~eq(t, one), eq(x, zero)});
  const lbool c = cmp(x, zero, Op::LT), d = cmp(t, one, Op::LT);
  if (may_conflict(c, d)) add({leq(zero, x), lt(t, one)});
  if (may_conflict(d, c)) add({leq(one, t), lt(x, zero)});
  const Term_* x1 = mgr_->make_plus(x, one);
  // The line x + 1 touches exp at 0 and lies strictly below it elsewhere, so x != 0 holds exactly
  // when t > x + 1. With x = 1 and t = 3/2, e is true but 3/2 > 2 is false, and the first clause
  // is added.
  const lbool e = cmp(x, zero, Op::NE), f = cmp(t, x1, Op::GT);
  if (may_conflict(e, f)) add({eq(x, zero), lt(x1, t)});
  if (may_conflict(f, e)) add({leq(t, x1), ~eq(x, zero)});
  return lemmas.size() - before;
}

// exp is strictly increasing, so x1 < x2 and t1 < t2 must agree. The pair is read in the given
// order: x1 = x2 with t1 > t2 makes both comparisons false and shows up only when the terms are
// swapped.
std::size_t ExpAxioms::make_monotonicity_lemma(const Term_* t1, const Term_* t2,
                                               Lemmas& lemmas, Proofs* proofs) {
  if (filter_ != nullptr && (*filter_)(t1, t2)) return 0;
  const std::size_t before = lemmas.size();
  const Term_* x1 = t1->get_child(0);
  const Term_* x2 = t2->get_child(0);
  const lbool p = cmp(x1, x2, Op::LT), q = cmp(t1, t2, Op::LT);
  if (may_conflict(p, q)) {
    emit<ExpLemma>({leq(x2, x1), lt(t1, t2)}, lemmas, num_monotonicity_,
                   proofs);
  }
  if (may_conflict(q, p)) {
    emit<ExpLemma>({leq(t2, t1), lt(x1, x2)}, lemmas, num_monotonicity_,
                   proofs);
  }
  return lemmas.size() - before;
}

// A false result means "not shown", not "they meet": a slope of zero or less is refused at once,
// which also keeps the division by m defined, and the short series may be too coarse for a close
// case.
bool ExpAxioms::no_exp_intersection(const QNumber& m, const QNumber& q) {
  if (m.sign() <= 0) return false;
  // The gap exp(x) - (m * x + q) is smallest at x = ln(m), where it is m - m * ln(m) - q. That is
  // positive exactly when m < exp(1 - q / m). For m = 2 and q = 0, z is 1 and 2 < 2.718..., so the
  // line stays below; for m = 3 it does not.
  const QNumber z = QNumber(1) - q / m;
  PowerSeriesApproximator series(*approximator_);
  // The lower bound of exp(z), on either side of 1: m below it is below
  // exp(z).
  return m < series.maclaurin_exp_bounds(z, 3).first;
}

// Uses the line through (c, fc.first) with slope dc.first. When both lower ends are the same L >
// 0, the line is L * (x - c + 1), which is below exp(c) * (x - c + 1) <= exp(x) where the factor
// is positive, and not above 0 elsewhere. The lemma therefore needs no range for x.
std::size_t ExpAxioms::make_tangent_lemma(const Term_* t, const QNumber& c,
                                          const Bounds& fc, const Bounds& dc,
                                          int n, Lemmas& lemmas,
                                          Proofs* proofs) {
  if (filter_ != nullptr && (*filter_)(t)) return 0;
  const Term_* x = t->get_child(0);
  QNumber m = dc.first;
  QNumber q = fc.first - m * c;
  // At most one coefficient is simplified. A changed slope could make the line cross the curve, so
  // it is kept only if no_exp_intersection confirms it with the unrounded q; otherwise the slope
  // stays and the intercept is lowered, which cannot lift the line.
  if (n != 0) {
    const QNumber q_down = approximator_->approx(q, n, -1);
    const QNumber m2 = approximator_->approx(m, n, q.sign() > 0 ? 1 : -1);
    if (no_exp_intersection(m2, q)) {
      m = m2;
    } else {
      q = q_down;
    }
  }
  const Term_* line = mgr_->make_plus(mgr_->make_times(num(m), x), num(q));
  // With q = 1 the line passes through (0, 1), a point of the curve, so only the weak inequality
  // is true there. This is the case for c = 0 with exact bounds, where the line is x + 1.
  if (q == QNumber(1)) {
    if (cmp(t, line, Op::GE) == l_True) return 0;
    return emit<ExpLemma>({leq(line, t)}, lemmas, num_tangent_, proofs);
  }
  if (cmp(t, line, Op::GT) == l_True) return 0;
  return emit<ExpLemma>({lt(line, t)}, lemmas, num_tangent_, proofs);
}

// exp is convex, so a chord lies above it between the two points and below it outside them. The
// clause therefore carries both ends as premises.
std::size_t ExpAxioms::make_secant_lemma(const Term_* t, const QNumber& a,
                                         const Bounds& fa, const QNumber& b,
                                         const Bounds& fb, int n,
                                         Lemmas& lemmas, Proofs* proofs) {
  if (filter_ != nullptr && (*filter_)(t)) return 0;
  // Two equal points give no slope for the line.
  if (a == b) return 0;
  const Term_* x = t->get_child(0);
  const SecantEnds e(a, b);
  // Upper ends, rounded upwards, can only lift the chord, so it stays above the curve between the
  // points.
  QNumber ya = fa.second, yb = fb.second;
  if (n != 0) {
    ya = approximator_->approx(ya, n, 1);
    yb = approximator_->approx(yb, n, 1);
  }
  // For a = 0, b = 1 and upper values 1 and 3 the chord is 2 * x + 1. At x = 1/2 it gives 2, above
  // exp(1/2) = 1.648..., but at x = 0 both are 1 and the strict conclusion would fail, hence the
  // open end from SecantEnds.
  const Term_* s = make_secant(mgr_, x, a, ya, b, yb);
  const Term_* lo = num(e.lo);
  const Term_* hi = num(e.hi);
  // Premises are paired with true and the conclusion with false: the combination under which the
  // clause would be violated.
  if (!may_conflict({{cmp(x, lo, e.lo_op), true},
                     {cmp(x, hi, e.hi_op), true},
                     {cmp(t, s, Op::LT), false}})) {
    return 0;
  }
  return emit<ExpLemma>(
      {~make_op(e.lo_op, x, lo), ~make_op(e.hi_op, x, hi), lt(t, s)}, lemmas,
      num_secant_, proofs);
}

Stats ExpAxioms::get_stats() const {
  return {{"trans_exp_num_initial_lemmas", decimal(num_initial_)},
          {"trans_exp_num_tangent_lemmas", decimal(num_tangent_)},
          {"trans_exp_num_secant_lemmas", decimal(num_secant_)},
          {"trans_exp_num_monotonicity_lemmas", decimal(num_monotonicity_)}};
}

// ---- sin ----

std::size_t SinAxioms::make_initial_lemma(const Term_* t, Lemmas& lemmas,
                                          Proofs* proofs) {
  if (filter_ != nullptr && (*filter_)(t)) return 0;
  const std::size_t before = lemmas.size();
  const Term_* x = t->get_child(0);
  const Term_* zero = num(0);
  const Term_* one = num(1);
  const Term_* minus_one = num(-1);
  auto add = [&](std::initializer_list<TheoryLit> lits) {
    emit<SinLemma>(lits, lemmas, num_initial_, proofs);
  };
  if (cmp(t, one, Op::LE) == l_False) add({leq(t, one)});
  if (cmp(t, minus_one, Op::GE) == l_False) add({leq(minus_one, t)});
  if (may_conflict(cmp(x, zero, Op::EQ), cmp(t, zero, Op::EQ))) {
    add({~eq(x, zero), eq(t, zero)});
  }
  // Oddness, sin(x) = -sin(-x), is stated by building a second application of t's own symbol to
  // -x.
  const Term_* m = neg(x);
  const Term_* w = neg(mgr_->make_term(t->get_symbol(), {m}));
  if (cmp(t, w, Op::EQ) == l_False) add({eq(t, w)});
  return lemmas.size() - before;
}

// States that s = x - 2 * q * pi when x lies in [(2q - 1) * pi, (2q + 1) * pi). It matches the
// period of sin only for a whole q. For q = 1 and x = 7 the range is about [3.14, 9.42) and s is
// about 0.717.
std::size_t SinAxioms::make_shift_lemma(const Term_* t1, const Term_* t2,
                                        const QNumber& q, Lemmas& lemmas,
                                        Proofs* proofs) {
  if (filter_ != nullptr && (*filter_)(t1, t2)) return 0;
  const Term_* x = t1->get_child(0);
  const Term_* s = t2->get_child(0);
  const Term_* lo = mgr_->make_times(num(q * 2 - 1), pi());
  const Term_* hi = mgr_->make_times(num(q * 2 + 1), pi());
  const Term_* off = mgr_->make_times(num((q * 2).neg()), pi());
  const Term_* shifted = mgr_->make_plus(x, off);
  // The lower end is closed and the upper end open, so neighbouring values of q share no x.
  if (!may_conflict({{cmp(x, lo, Op::GE), true},
                     {cmp(x, hi, Op::LT), true},
                     {cmp(s, shifted, Op::EQ), false}})) {
    return 0;
  }
  return emit<SinLemma>({lt(x, lo), leq(hi, x), eq(s, shifted)}, lemmas,
                        num_shift_, proofs);
}

// Ties the two sine terms together: s is confined to the reduced interval, both terms have the
// same value, and s equals x when x is already in that interval.
std::size_t SinAxioms::make_shift_invariant_lemma(const Term_* t1,
                                                  const Term_* t2,
                                                  Lemmas& lemmas,
                                                  Proofs* proofs) {
  if (filter_ != nullptr && (*filter_)(t1, t2)) return 0;
  const std::size_t before = lemmas.size();
  const Term_* x = t1->get_child(0);
  const Term_* s = t2->get_child(0);
  const Term_* p = pi();
  const Term_* minus_pi = neg(p);
  auto add = [&](std::initializer_list<TheoryLit> lits) {
    emit<SinLemma>(lits, lemmas, num_shift_invariant_, proofs);
  };
  // Tests against l_True, unlike the l_False tests in make_initial_lemma, so an undecided
  // comparison also produces the lemma.
  if (cmp(s, minus_pi, Op::GE) != l_True) add({leq(minus_pi, s)});
  if (cmp(s, p, Op::LE) != l_True) add({lt(s, p)});
  if (cmp(t1, t2, Op::EQ) != l_True) add({eq(t1, t2)});
  if (may_conflict({{cmp(x, minus_pi, Op::GE), true},
                    {cmp(x, p, Op::LT), true},
                    {cmp(x, s, Op::EQ), false}})) {
    add({lt(x, minus_pi), leq(p, x), eq(x, s)});
  }
  return lemmas.size() - before;
}

// The facts hold only for an argument within [-pi, pi), so a t whose argument is not an
// application of shift_symbol_ is turned away before anything else. sin(4), for example, is
// negative although 4 > 0.
std::size_t SinAxioms::make_shift_initial_lemma(const Term_* t, Lemmas& lemmas,
                                                Proofs* proofs) {
  const Term_* s = t->get_child(0);
  if (s->get_symbol() != shift_symbol_) return 0;
  if (filter_ != nullptr && (*filter_)(t)) return 0;
  const std::size_t before = lemmas.size();
  const Term_* zero = num(0);
  const Term_* one = num(1);
  const Term_* minus_one = num(-1);
  const Term_* half = num(QNumber(1) / QNumber(2));
  const Term_* minus_half = num(QNumber(-1) / QNumber(2));
  const Term_* p = pi();
  const Term_* minus_pi = neg(p);
  const Term_* minus_s = neg(s);
  const Term_* pi_minus_s = mgr_->make_plus(minus_s, p);
  const Term_* minus_pi_minus_s = mgr_->make_plus(minus_s, minus_pi);
  const Term_* pi_half = pi_times(QNumber(1) / QNumber(2));
  const Term_* minus_pi_half =
      mgr_->make_times(minus_pi, num(QNumber(1) / QNumber(2)));
  const Term_* pi_6 = pi_times(QNumber(1) / QNumber(6));
  const Term_* pi_5_6 = pi_times(QNumber(5) / QNumber(6));
  const Term_* minus_pi_6 = pi_times(QNumber(-1) / QNumber(6));
  const Term_* minus_pi_5_6 = pi_times(QNumber(-5) / QNumber(6));
  auto add = [&](std::initializer_list<TheoryLit> lits) {
    emit<SinLemma>(lits, lemmas, num_shift_initial_, proofs);
  };
  const lbool A = cmp(s, zero, Op::GT), B = cmp(s, p, Op::LT),
              C = cmp(t, zero, Op::GT);
  if (may_conflict({{A, true}, {B, true}, {C, false}})) {
    add({leq(s, zero), lt(zero, t)});
  }
  // The converse concludes only s > 0, since s < pi already holds on the reduced interval. With t
  // = 1/2 and s = -1, C is true and A is false, and the clause is added.
  if (may_conflict(C, A)) add({leq(t, zero), lt(zero, s)});
  const lbool D = cmp(s, minus_pi, Op::GT), E = cmp(s, zero, Op::LT),
              F = cmp(t, zero, Op::LT);
  if (may_conflict({{D, true}, {E, true}, {F, false}})) {
    add({leq(s, minus_pi), leq(zero, s), lt(t, zero)});
  }
  if (may_conflict(F, D)) add({leq(zero, t), lt(minus_pi, s)});
  if (may_conflict(F, E)) add({leq(zero, t), lt(s, zero)});
  // The tangent at 0 is the line t = s: sin lies below it for positive s and above it for negative
  // s, with equality only at 0.
  const lbool G = cmp(t, s, Op::LT);
  if (may_conflict(A, G)) add({leq(s, zero), lt(t, s)});
  if (may_conflict(G, A)) add({leq(s, t), lt(zero, s)});
  const lbool H = cmp(t, s, Op::GT);
  if (may_conflict(E, H)) add({leq(zero, s), lt(s, t)});
  if (may_conflict(H, E)) add({leq(t, s), lt(s, zero)});
  // pi - s is the tangent at pi. The clause leaves out the premise s < pi, which the reduced
  // interval already provides.
  const lbool I = cmp(t, pi_minus_s, Op::LT);
  if (may_conflict(B, I)) add({lt(t, pi_minus_s)});
  // -pi - s is the tangent at -pi. That end belongs to the interval, and there both sides are 0,
  // so the strict inequality needs the premise s > -pi.
  const lbool J = cmp(t, minus_pi_minus_s, Op::GT);
  if (may_conflict(D, J)) add({leq(s, minus_pi), lt(minus_pi_minus_s, t)});
  if (may_conflict(J, D)) add({leq(t, minus_pi_minus_s), lt(minus_pi, s)});
  // Zeros of sin on the reduced interval are -pi and 0; pi itself is outside, so two alternatives
  // suffice.
  const lbool K = cmp(s, zero, Op::EQ), L = cmp(s, minus_pi, Op::EQ),
              M = cmp(t, zero, Op::EQ);
  if (may_conflict({{M, true}, {K, false}, {L, false}})) {
    add({~eq(t, zero), eq(s, zero), eq(s, minus_pi)});
  }
  if (may_conflict(K, M)) add({~eq(s, zero), eq(t, zero)});
  if (may_conflict(L, M)) add({~eq(s, minus_pi), eq(t, zero)});
  // The extremes 1 and -1 are each reached once in the interval, so value and argument determine
  // each other.
  const lbool N = cmp(t, one, Op::EQ), P = cmp(s, pi_half, Op::EQ);
  if (may_conflict(N, P)) add({~eq(t, one), eq(s, pi_half)});
  if (may_conflict(P, N)) add({~eq(s, pi_half), eq(t, one)});
  const lbool Q = cmp(t, minus_one, Op::EQ), R = cmp(s, minus_pi_half, Op::EQ);
  if (may_conflict(Q, R)) add({~eq(t, minus_one), eq(s, minus_pi_half)});
  if (may_conflict(R, Q)) add({~eq(s, minus_pi_half), eq(t, minus_one)});
  // 1/2 is reached twice, at pi/6 and 5 * pi/6. Going from value to argument therefore takes one
  // clause with both alternatives, while going back takes one clause per argument. The same holds
  // for -1/2 at the mirrored points.
  const lbool S = cmp(t, half, Op::EQ), T1 = cmp(s, pi_6, Op::EQ),
              T2 = cmp(s, pi_5_6, Op::EQ);
  if (may_conflict({{S, true}, {T1, false}, {T2, false}})) {
    add({~eq(t, half), eq(s, pi_6), eq(s, pi_5_6)});
  }
  if (may_conflict(T1, S)) add({~eq(s, pi_6), eq(t, half)});
  if (may_conflict(T2, S)) add({~eq(s, pi_5_6), eq(t, half)});
  const lbool U = cmp(t, minus_half, Op::EQ), V1 = cmp(s, minus_pi_6, Op::EQ),
              V2 = cmp(s, minus_pi_5_6, Op::EQ);
  if (may_conflict({{U, true}, {V1, false}, {V2, false}})) {
    add({~eq(t, minus_half), eq(s, minus_pi_6), eq(s, minus_pi_5_6)});
  }
  if (may_conflict(V1, U)) add({~eq(s, minus_pi_6), eq(t, minus_half)});
  if (may_conflict(V2, U)) add({~eq(s, minus_pi_5_6), eq(t, minus_half)});
  return lemmas.size() - before;
}

// Splits the reduced interval at -pi/2 and pi/2: sin rises on the middle piece and falls on the
// outer two. Both arguments must lie on the same piece, so a pair such as -2 and 0 yields nothing,
// and only x1 < x2 is handled.
std::size_t SinAxioms::make_monotonicity_lemma(const Term_* t1, const Term_* t2,
                                               Lemmas& lemmas, Proofs* proofs) {
  if (filter_ != nullptr && (*filter_)(t1, t2)) return 0;
  const std::size_t before = lemmas.size();
  const Term_* x1 = t1->get_child(0);
  const Term_* x2 = t2->get_child(0);
  const Term_* minus_pi = pi_times(-1);
  const Term_* half = pi_times(QNumber(1) / QNumber(2));
  const Term_* minus_half = pi_times(QNumber(-1) / QNumber(2));
  const lbool p = cmp(x1, x2, Op::LT);
  auto add = [&](std::initializer_list<TheoryLit> lits) {
    emit<SinLemma>(lits, lemmas, num_monotonicity_, proofs);
  };
  if (may_conflict({{cmp(minus_half, x1, Op::LE), true},
                    {p, true},
                    {cmp(x2, half, Op::LE), true},
                    {cmp(t1, t2, Op::LT), false}})) {
    add({lt(x1, minus_half), leq(x2, x1), lt(half, x2), lt(t1, t2)});
  }
  if (may_conflict({{cmp(minus_pi, x1, Op::LE), true},
                    {p, true},
                    {cmp(x2, minus_half, Op::LE), true},
                    {cmp(t1, t2, Op::GT), false}})) {
    add({lt(x1, minus_pi), leq(x2, x1), lt(minus_half, x2), lt(t2, t1)});
  }
  // No literal bounds x2 from above; the clause counts on arguments from the reduced interval,
  // where x2 < pi.
  if (may_conflict({{cmp(half, x1, Op::LE), true},
                    {p, true},
                    {cmp(t1, t2, Op::GT), false}})) {
    add({lt(x1, half), leq(x2, x1), lt(t2, t1)});
  }
  return lemmas.size() - before;
}

std::size_t SinAxioms::make_tangent_lemma(const Term_* t, const QNumber& c,
                                          const Bounds& fc, const Bounds& dc,
                                          int n, Lemmas& lemmas,
                                          Proofs* proofs) {
  if (filter_ != nullptr && (*filter_)(t)) return 0;
  const std::size_t before = lemmas.size();
  const Term_* x = t->get_child(0);
  const Term_* zero = num(0);
  auto add = [&](std::initializer_list<TheoryLit> lits) {
    emit<SinLemma>(lits, lemmas, num_tangent_, proofs);
  };
  // At 0 the value and slope are exact and the tangent t = x crosses the curve, so each side gets
  // its own pair of implications. fc, dc and n are not used here.
  if (c.sign() == 0) {
    if (may_conflict(cmp(x, zero, Op::EQ), cmp(t, zero, Op::EQ))) {
      add({~eq(x, zero), eq(t, zero)});
    }
    const lbool a = cmp(x, zero, Op::GT), b = cmp(t, x, Op::LT);
    if (may_conflict(a, b)) add({leq(x, zero), lt(t, x)});
    if (may_conflict(b, a)) add({leq(x, t), lt(zero, x)});
    const lbool cc = cmp(x, zero, Op::LT), d = cmp(t, x, Op::GT);
    if (may_conflict(cc, d)) add({leq(zero, x), lt(x, t)});
    if (may_conflict(d, cc)) add({leq(t, x), lt(x, zero)});
    return lemmas.size() - before;
  }
  // Above on the concave half (c > 0), below on the convex one.
  const bool above = c.sign() > 0;
  QNumber m = dc.second;
  QNumber q = (above ? fc.second : fc.first) - m * c;
  if (n != 0) {
    // The intercept moves away from the curve: up for a line above it, down for one below.
    q = approximator_->approx(q, n, above ? 1 : -1);
    m = approximator_->approx(m, n, sign_dir(m));
  }
  const Term_* line = mgr_->make_plus(mgr_->make_times(num(m), x), num(q));
  if (above) {
    // A rising line drops below the curve far enough to the left, so the bound is stated only for
    // x > 0. For c = 1 the line is about 0.54 * x + 0.30, which at x = -2 gives -0.78, while
    // sin(-2) is about -0.91; at x = -3 it gives -1.32, already below sin(-3) = -0.14.
    if (m.sign() >= 0) {
      if (may_conflict(cmp(x, zero, Op::GT), cmp(t, line, Op::LT))) {
        add({leq(x, zero), lt(t, line)});
      }
    } else if (cmp(t, line, Op::LT) != l_True) {
      add({lt(t, line)});
    }
  } else if (m.sign() >= 0) {
    // Mirror image of the concave case: with a rising line the claim is limited to x < 0.
    if (may_conflict(cmp(x, zero, Op::LT), cmp(t, line, Op::GT))) {
      add({leq(zero, x), lt(line, t)});
    }
  } else if (cmp(t, line, Op::GT) != l_True) {
    add({lt(line, t)});
  }
  return lemmas.size() - before;
}

// On the reduced interval sin is concave right of 0 and convex left of it, so the chord bounds it
// from below or above only if both points are on one side. Points of opposite sign yield no lemma;
// 0 may belong to either side.
std::size_t SinAxioms::make_secant_lemma(const Term_* t, const QNumber& a,
                                         const Bounds& fa, const QNumber& b,
                                         const Bounds& fb, int n,
                                         Lemmas& lemmas, Proofs* proofs) {
  if (filter_ != nullptr && (*filter_)(t)) return 0;
  if (a == b) return 0;
  const bool concave = a.sign() >= 0 && b.sign() >= 0;
  if (!concave && !(a.sign() <= 0 && b.sign() <= 0)) return 0;
  const Term_* x = t->get_child(0);
  const SecantEnds e(a, b);
  // Below the concave piece, above the convex one.
  QNumber ya = concave ? fa.first : fa.second;
  QNumber yb = concave ? fb.first : fb.second;
  if (n != 0) {
    // Rounding follows the same side as the chosen bounds: down under the concave piece, up over
    // the convex one.
    ya = approximator_->approx(ya, n, concave ? -1 : 1);
    yb = approximator_->approx(yb, n, concave ? -1 : 1);
  }
  // For a = 0, b = 1 and lower values 0 and 4/5 the chord is 4/5 * x. At x = 1/2 it gives 0.4,
  // below sin(1/2) = 0.479..., and at x = 0 they meet, so that end is excluded.
  const Term_* s = make_secant(mgr_, x, a, ya, b, yb);
  const Term_* lo = num(e.lo);
  const Term_* hi = num(e.hi);
  if (!may_conflict({{cmp(x, lo, e.lo_op), true},
                     {cmp(x, hi, e.hi_op), true},
                     {cmp(t, s, concave ? Op::GT : Op::LT), false}})) {
    return 0;
  }
  return emit<SinLemma>({~make_op(e.lo_op, x, lo), ~make_op(e.hi_op, x, hi),
                         concave ? lt(s, t) : lt(t, s)},
                        lemmas, num_secant_, proofs);
}

Stats SinAxioms::get_stats() const {
  return {
      {"trans_sin_num_initial_lemmas", decimal(num_initial_)},
      {"trans_sin_num_shift_initial_lemmas", decimal(num_shift_initial_)},
      {"trans_sin_num_shift_invariant_lemmas", decimal(num_shift_invariant_)},
      {"trans_sin_num_shift_lemmas", decimal(num_shift_)},
      {"trans_sin_num_monotonicity_lemmas", decimal(num_monotonicity_)},
      {"trans_sin_num_tangent_lemmas", decimal(num_tangent_)},
      {"trans_sin_num_secant_lemmas", decimal(num_secant_)}};
}

// ---- pi ----

std::size_t PiAxioms::make_bounds(const Term_* t, const Bounds& bounds,
                                  Lemmas& lemmas, Proofs* proofs) {
  if (filter_ != nullptr && (*filter_)(t)) return 0;
  const std::size_t before = lemmas.size();
  const Term_* lo = num(bounds.first);
  const Term_* hi = num(bounds.second);
  // The bounds must be strict, as the clauses are: with lo = 3 and a model value of 3, the test 3
  // > 3 is false and 3 < t is added. A value strictly between the bounds adds nothing.
  if (cmp(t, lo, Op::GT) == l_False) {
    emit<PiBoundsLemma>({lt(lo, t)}, lemmas, num_bounds_, proofs);
  }
  if (cmp(t, hi, Op::LT) == l_False) {
    emit<PiBoundsLemma>({lt(t, hi)}, lemmas, num_bounds_, proofs);
  }
  return lemmas.size() - before;
}

Stats PiAxioms::get_stats() const {
  return {{"trans_pi_num_bound_lemmas", decimal(num_bounds_)}};
}

}  // namespace drvk::na
