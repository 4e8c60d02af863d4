/*
 * Produces clauses about products t = x * y that hold for real multiplication but that the current
 * model of the linear abstraction may falsify. Model values are compared first, and the literals
 * usually come from a lambda, so atoms are built late. make_initial_axioms runs the sign, zero,
 * neutral and proportionality groups on one product, while the tangent, monotonicity and bound
 * generators are called with extra points or terms. The generators append to the caller's lemmas,
 * return how many clauses they added and keep a counter per kind.
 */
#include "engine/theory/na/multaxioms.h"

#include <utility>

namespace drvk::na {

// Each lemma below is written premises => conclusions; its clause holds the
// negated premises, then the conclusions. The test of a lemma names the
// model's truth value of each atom and the value it has when the clause is
// false.

std::size_t MultAxioms::make_initial_axioms(bool all, const Term_* t,
                                            Lemmas& lemmas, Proofs* proofs) {
  // A filtered term yields no clause from any group, with or without `all`.
  if (filter_ != nullptr && (*filter_)(t)) return 0;
  std::size_t n = make_sign_lemma(t, lemmas, proofs);
  // Without `all`, the first group that yields a clause ends the call, so later groups are tried
  // only when the earlier ones found nothing to refute.
  if (n > 0 && !all) return n;
  n += make_zero_lemma(t, lemmas, proofs);
  if (n > 0 && !all) return n;
  n += make_neutral_lemma(t, lemmas, proofs);
  if (n > 0 && !all) return n;
  const Term_* x = t->get_child(0);
  const Term_* y = t->get_child(1);
  n += make_proportionality_lemma(t, x, y, lemmas, proofs);
  // The proportionality lemma compares t with one factor only, so the swapped call covers the
  // other factor. For a square both calls would be the same.
  if (x != y) n += make_proportionality_lemma(t, y, x, lemmas, proofs);
  return n;
}

std::size_t MultAxioms::make_sign_lemma(const Term_* t, Lemmas& lemmas,
                                        Proofs* proofs) {
  // The three equal forms (-x)(-y), -((-x)y) and -(x(-y)) are built once per product and kept, so
  // repeated calls compare the same terms. make_mul does not fold them, which leaves them as
  // separate products whose model values can disagree with that of t.
  auto it = sign_terms_.find(t);
  if (it == sign_terms_.end()) {
    const Term_* x = t->get_child(0);
    const Term_* y = t->get_child(1);
    const Term_* nx = make_neg(x);
    const Term_* ny = make_neg(y);
    it = sign_terms_
             .insert({t,
                      {make_mul(nx, ny), make_neg(make_mul(nx, y)),
                       make_neg(make_mul(x, ny))}})
             .first;
  }
  std::size_t n = 0;
  for (const Term_* p : it->second) {
    // Only a definite disagreement counts; an undefined comparison adds nothing. If t is 6 and
    // (-x)(-y) is 5 in the model, the unit clause t = (-x)(-y) is emitted.
    if (cmp(t, p, Op::NE) == l_True) {
      n += emit<MulSignLemma>({eq(t, p)}, lemmas, num_sign_lemmas_, proofs);
    }
  }
  return n;
}

std::size_t MultAxioms::make_zero_lemma(const Term_* t, Lemmas& lemmas,
                                        Proofs* proofs) {
  const Term_* x = t->get_child(0);
  const Term_* y = t->get_child(1);
  const Term_* z = zero();
  // In a square the tests on y repeat those on x, so clauses that differ only in the factor are
  // made once.
  const bool square = x == y;
  std::size_t& c = num_zero_lemmas_;
  const lbool x0 = cmp(x, z, Op::EQ), y0 = cmp(y, z, Op::EQ),
              t0 = cmp(t, z, Op::EQ);
  std::size_t n = 0;
  // x = 0 => t = 0; y = 0 => t = 0
  n += lemma<MulZeroLemma>({{x0, true}, {t0, false}}, [&] { return Lits{~eq(x, z), eq(t, z)}; }, c,
                           lemmas, proofs);
  if (!square) {
    n += lemma<MulZeroLemma>({{y0, true}, {t0, false}}, [&] { return Lits{~eq(y, z), eq(t, z)}; },
                             c, lemmas, proofs);
  }
  // t = 0 => x = 0 or y = 0
  if (square) {
    n += lemma<MulZeroLemma>({{t0, true}, {x0, false}}, [&] { return Lits{~eq(t, z), eq(x, z)}; },
                             c, lemmas, proofs);
  } else {
    n += lemma<MulZeroLemma>({{t0, true}, {x0, false}, {y0, false}}, [&] { return Lits{~eq(t, z), eq(x, z), eq(y, z)}; }, c, lemmas,
                             proofs);
  }
  // The sign rules are stated in both directions, from factors to product and back, so one wrong
  // value can break several. With x = 2, y = -3 and t = 4, two tests succeed: t > 0 => x < 0 or y
  // > 0, and x > 0, y < 0 => t < 0.
  const lbool xp = cmp(x, z, Op::GT), xn = cmp(x, z, Op::LT),
              yp = cmp(y, z, Op::GT), yn = cmp(y, z, Op::LT),
              tp = cmp(t, z, Op::GT), tn = cmp(t, z, Op::LT);
  // Greater-than is written as a less-than with swapped sides, so both signs use the same LT form
  // of atom.
  auto x_pos = [&] { return lt(z, x); };
  auto x_neg = [&] { return lt(x, z); };
  auto y_pos = [&] { return lt(z, y); };
  auto y_neg = [&] { return lt(y, z); };
  auto t_pos = [&] { return lt(z, t); };
  auto t_neg = [&] { return lt(t, z); };
  // Both factors of a square have the same sign, so either strict sign of x forces t > 0. The
  // remaining case x = 0 is covered by the equality clauses above, which also rules out a negative
  // t.
  if (square) {
    // x > 0 => t > 0; x < 0 => t > 0
    n += lemma<MulZeroLemma>({{xp, true}, {tp, false}}, [&] { return Lits{~x_pos(), t_pos()}; }, c,
                             lemmas, proofs);
    n += lemma<MulZeroLemma>({{xn, true}, {tp, false}}, [&] { return Lits{~x_neg(), t_pos()}; }, c,
                             lemmas, proofs);
    return n;
  }
  // t > 0 => y < 0 or x > 0; t > 0 => x < 0 or y > 0
  n += lemma<MulZeroLemma>({{tp, true}, {yn, false}, {xp, false}}, [&] { return Lits{~t_pos(), y_neg(), x_pos()}; }, c, lemmas, proofs);
  n += lemma<MulZeroLemma>({{tp, true}, {xn, false}, {yp, false}}, [&] { return Lits{~t_pos(), x_neg(), y_pos()}; }, c, lemmas, proofs);
  // x > 0, y > 0 => t > 0; x < 0, y < 0 => t > 0
  n += lemma<MulZeroLemma>({{xp, true}, {yp, true}, {tp, false}}, [&] { return Lits{~x_pos(), ~y_pos(), t_pos()}; }, c, lemmas, proofs);
  n += lemma<MulZeroLemma>({{xn, true}, {yn, true}, {tp, false}}, [&] { return Lits{~x_neg(), ~y_neg(), t_pos()}; }, c, lemmas, proofs);
  // t < 0 => y < 0 or x < 0; t < 0 => x > 0 or y > 0
  n += lemma<MulZeroLemma>({{tn, true}, {yn, false}, {xn, false}}, [&] { return Lits{~t_neg(), y_neg(), x_neg()}; }, c, lemmas, proofs);
  n += lemma<MulZeroLemma>({{tn, true}, {xp, false}, {yp, false}}, [&] { return Lits{~t_neg(), x_pos(), y_pos()}; }, c, lemmas, proofs);
  // x > 0, y < 0 => t < 0; x < 0, y > 0 => t < 0
  n += lemma<MulZeroLemma>({{xp, true}, {yn, true}, {tn, false}}, [&] { return Lits{~x_pos(), ~y_neg(), t_neg()}; }, c, lemmas, proofs);
  n += lemma<MulZeroLemma>({{xn, true}, {yp, true}, {tn, false}}, [&] { return Lits{~x_neg(), ~y_pos(), t_neg()}; }, c, lemmas, proofs);
  return n;
}

std::size_t MultAxioms::make_neutral_lemma(const Term_* t, Lemmas& lemmas,
                                           Proofs* proofs) {
  const Term_* x = t->get_child(0);
  const Term_* y = t->get_child(1);
  const Term_* z = zero();
  const Term_* o = one();
  std::size_t& c = num_neutral_lemmas_;
  std::size_t n = 0;
  // These clauses spell out that t = y is the same as (x - 1) * y = 0. With x = 1, y = 5 and t =
  // 7, x1 is true and ty is false, so x = 1 => t = y is the clause that applies.
  const lbool x1 = cmp(x, o, Op::EQ), y0 = cmp(y, z, Op::EQ),
              ty = cmp(t, y, Op::EQ);
  // x = 1 => t = y; y = 0 => t = y; t = y => x = 1 or y = 0
  n += lemma<MulNeutralLemma>({{x1, true}, {ty, false}}, [&] { return Lits{~eq(x, o), eq(t, y)}; },
                              c, lemmas, proofs);
  n += lemma<MulNeutralLemma>({{y0, true}, {ty, false}}, [&] { return Lits{~eq(y, z), eq(t, y)}; },
                              c, lemmas, proofs);
  n += lemma<MulNeutralLemma>({{x1, false}, {y0, false}, {ty, true}}, [&] { return Lits{~eq(t, y), eq(x, o), eq(y, z)}; }, c, lemmas,
                              proofs);
  // The second half exchanges the roles of x and y, which for a square would only repeat the
  // first.
  if (x == y) return n;
  const lbool y1 = cmp(y, o, Op::EQ), x0 = cmp(x, z, Op::EQ),
              tx = cmp(t, x, Op::EQ);
  // y = 1 => t = x; x = 0 => t = x; t = x => y = 1 or x = 0
  n += lemma<MulNeutralLemma>({{y1, true}, {tx, false}}, [&] { return Lits{~eq(y, o), eq(t, x)}; },
                              c, lemmas, proofs);
  n += lemma<MulNeutralLemma>({{x0, true}, {tx, false}}, [&] { return Lits{~eq(x, z), eq(t, x)}; },
                              c, lemmas, proofs);
  n += lemma<MulNeutralLemma>({{y1, false}, {x0, false}, {tx, true}}, [&] { return Lits{~eq(t, x), eq(y, o), eq(x, z)}; }, c, lemmas,
                              proofs);
  return n;
}

// Compares |t| with |y| according to whether |x| is at least or at most 1. The absolute values are
// expressed as x', y' and t' by negating terms according to the model's signs, and the clauses
// carry 0 <= x' and 0 <= y' as premises, so they stay valid when a later model has other signs.
std::size_t MultAxioms::make_proportionality_lemma(const Term_* t,
                                                   const Term_* x,
                                                   const Term_* y,
                                                   Lemmas& lemmas,
                                                   Proofs* proofs) {
  const Term_* z = zero();
  const Term_* o = one();
  // An undefined sign is treated as non-negative. That is harmless to validity, since the sign is
  // a premise of the clauses and not an assumption.
  const bool neg_x = cmp(x, z, Op::LT) == l_True;
  const bool neg_y = cmp(y, z, Op::LT) == l_True;
  const Term_* xp = neg_x ? minus(x) : x;
  const Term_* yp = neg_y ? minus(y) : y;
  // The product changes sign only when exactly one factor is negated. For x = -2, y = 3 and t = -2
  // this gives x' = 2, y' = 3 and t' = 2; then 1 <= x' => y' <= t' fails, and so does t' <= y' =>
  // x' <= 1 or y = 0.
  const Term_* tp = neg_x != neg_y ? minus(t) : t;
  const TheoryLit sx = leq(z, xp), sy = leq(z, yp);
  const Term_* ff = mgr_->get_false_term();
  // When a sign premise folds to the constant false, its negation makes every clause below
  // trivially true, so there is nothing to add.
  if ((sx.atom() == ff && !sx.negated()) ||
      (sy.atom() == ff && !sy.negated())) {
    return 0;
  }
  std::size_t& c = num_proportionality_lemmas_;
  const lbool x_ge1 = cmp(xp, o, Op::GE), x_le1 = cmp(xp, o, Op::LE),
              t_ge = cmp(tp, yp, Op::GE), t_le = cmp(tp, yp, Op::LE),
              y0 = cmp(y, z, Op::EQ);
  std::size_t n = 0;
  // 1 <= x' => y' <= t'; y = 0 => y' <= t'; y' <= t' => 1 <= x' or y = 0
  n += lemma<MulProportionalityLemma>({{x_ge1, true}, {t_ge, false}}, [&] { return Lits{~sx, ~sy, ~leq(o, xp), leq(yp, tp)}; }, c,
                                      lemmas, proofs);
  n += lemma<MulProportionalityLemma>({{y0, true}, {t_ge, false}}, [&] { return Lits{~sx, ~sy, ~eq(y, z), leq(yp, tp)}; }, c,
                                      lemmas, proofs);
  n += lemma<MulProportionalityLemma>(
      {{t_ge, true}, {x_ge1, false}, {y0, false}}, [&] { return Lits{~sx, ~sy, ~leq(yp, tp), leq(o, xp), eq(y, z)}; }, c, lemmas, proofs);
  // x' <= 1 => t' <= y'; y = 0 => t' <= y'; t' <= y' => x' <= 1 or y = 0
  n += lemma<MulProportionalityLemma>({{x_le1, true}, {t_le, false}}, [&] { return Lits{~sx, ~sy, ~leq(xp, o), leq(tp, yp)}; }, c,
                                      lemmas, proofs);
  n += lemma<MulProportionalityLemma>({{y0, true}, {t_le, false}}, [&] { return Lits{~sx, ~sy, ~eq(y, z), leq(tp, yp)}; }, c,
                                      lemmas, proofs);
  n += lemma<MulProportionalityLemma>(
      {{t_le, true}, {x_le1, false}, {y0, false}}, [&] { return Lits{~sx, ~sy, ~leq(tp, yp), leq(xp, o), eq(y, z)}; }, c, lemmas, proofs);
  return n;
}

// Relates two products by the sizes of their factors: if both factors of t1 are no larger in
// absolute value than those of t2, then neither is the product. Only growth from t1 to t2 is
// examined; swapping the arguments examines the reverse.
std::size_t MultAxioms::make_monotonicity_lemma(const Term_* t1,
                                                const Term_* t2,
                                                Lemmas& lemmas,
                                                Proofs* proofs) {
  if (filter_ != nullptr && (*filter_)(t1, t2)) return 0;
  // The major and the minor factor by the model's absolute values.
  auto order = [&](const Term_* t, const Term_*& p, const Term_*& q) {
    const Term_* a = t->get_child(0);
    const Term_* b = t->get_child(1);
    // Pairing larger with larger and smaller with smaller finds a dominating pairing whenever one
    // exists. For factors 2, 5 and 6, 3 the given order fails because 5 > 3, but the sorted pairs
    // 2 <= 3 and 5 <= 6 succeed. A tie or an undefined comparison makes the second child the major
    // factor.
    const bool a_major = evaluator_->cmp_model(a, b, Op::GT, true) == l_True;
    p = a_major ? a : b;
    q = a_major ? b : a;
  };
  const Term_ *p1, *q1, *p2, *q2;
  order(t1, p1, q1);
  order(t2, p2, q2);
  const Term_* m = nullptr;
  const Term_ *u = nullptr, *r = nullptr;
  // Looks for a factor m common to both products, so that t1 = m * u and t2 = m * r. The factors
  // are already sorted, so all four positions have to be compared.
  if (q1 == q2) {
    m = q1, u = p1, r = p2;
  } else if (q1 == p2) {
    m = q1, u = p1, r = q2;
  } else if (p1 == q2) {
    m = p1, u = q1, r = p2;
  } else if (p1 == p2) {
    m = p1, u = q1, r = q2;
  }
  if (m != nullptr) {
    const std::size_t saved = num_bound_lemmas_;
    // With a common factor, u < r settles the order of the products through the sign of m alone, a
    // shorter clause than the general ones. The undefined literal makes make_bound_lemma build u <
    // r itself.
    const std::size_t n = make_bound_lemma(m, u, r, tlit_Undef, Op::LT, t1, t2,
                                           lemmas, proofs);
    if (n > 0) {
      // These clauses are counted as monotonicity lemmas, so the bound counter that
      // make_bound_lemma advanced is put back. If it found nothing, the general comparison below
      // still runs.
      num_bound_lemmas_ = saved;
      num_monotonicity_lemmas_ += n;
      return n;
    }
  }
  // Each factor f brought to the non-negative side as f'; sign(f) is f < 0
  // or 0 <= f, its strict form f < 0 or f > 0. The tests read the values
  // (|f| for f', t1 or -t1 for t1'), so terms are built only for a lemma.
  QNumber vq1, vp1, vq2, vp2, vt1, vt2;
  // All six values are needed; one missing value gives up instead of testing with undefined
  // relations.
  if (!evaluator_->get_model(q1, vq1) || !evaluator_->get_model(p1, vp1) ||
      !evaluator_->get_model(q2, vq2) || !evaluator_->get_model(p2, vp2) ||
      !evaluator_->get_model(t1, vt1) || !evaluator_->get_model(t2, vt2)) {
    return 0;
  }
  const bool nq1 = vq1.sign() < 0, np1 = vp1.sign() < 0, nq2 = vq2.sign() < 0,
             np2 = vp2.sign() < 0;
  const QNumber aq1 = abs(vq1), ap1 = abs(vp1), aq2 = abs(vq2), ap2 = abs(vp2);
  // The product's value is adjusted by the signs of its factors and is not its absolute value, so
  // a product with the wrong sign stays visible: factors -2 and 3 with t1 = 5 give -5.
  const QNumber at1 = nq1 != np1 ? vt1.neg() : vt1;
  const QNumber at2 = nq2 != np2 ? vt2.neg() : vt2;
  auto truth = [](bool b) { return b ? l_True : l_False; };
  const lbool q_le = truth(aq1 <= aq2), q_lt = truth(aq1 < aq2),
              p_le = truth(ap1 <= ap2), p_lt = truth(ap1 < ap2),
              t_le = truth(at1 <= at2), t_lt = truth(at1 < at2);
  const Term_* z = zero();
  auto prime = [&](const Term_* f, bool neg) { return neg ? minus(f) : f; };
  auto sign = [&](const Term_* f, bool neg) {
    return neg ? lt(f, z) : leq(z, f);
  };
  auto strict = [&](const Term_* f, bool neg) {
    return neg ? lt(f, z) : lt(z, f);
  };
  auto t1p = [&] { return nq1 != np1 ? minus(t1) : t1; };
  auto t2p = [&] { return nq2 != np2 ? minus(t2) : t2; };
  std::size_t& c = num_monotonicity_lemmas_;
  std::size_t n = 0;
  // The non-strict clause comes first, then one for each factor that grows strictly. For factors
  // 1, 2 and 2, 3 with both products valued 6, t1' <= t2' holds and the first test fails, but the
  // two strict ones detect the tie.
  n += lemma<MulMonotonicityLemma>(
      {{q_le, true}, {p_le, true}, {t_le, false}},
      [&] {
        return Lits{~sign(q1, nq1), ~sign(p1, np1), ~sign(q2, nq2),
                    ~sign(p2, np2), ~leq(prime(q1, nq1), prime(q2, nq2)),
                    ~leq(prime(p1, np1), prime(p2, np2)), leq(t1p(), t2p())};
      },
      c, lemmas, proofs);
  // A strict conclusion needs the other factor to be non-zero: with q1' = 1, q2' = 2 and p1' = p2'
  // = 0 both products are 0. Hence strict is used for the p factors here and for the q factors in
  // the next clause.
  n += lemma<MulMonotonicityLemma>(
      {{q_lt, true}, {p_le, true}, {t_lt, false}},
      [&] {
        return Lits{~sign(q1, nq1), ~strict(p1, np1), ~sign(q2, nq2),
                    ~strict(p2, np2), ~lt(prime(q1, nq1), prime(q2, nq2)),
                    ~leq(prime(p1, np1), prime(p2, np2)), lt(t1p(), t2p())};
      },
      c, lemmas, proofs);
  n += lemma<MulMonotonicityLemma>(
      {{q_le, true}, {p_lt, true}, {t_lt, false}},
      [&] {
        return Lits{~strict(q1, nq1), ~sign(p1, np1), ~strict(q2, nq2),
                    ~sign(p2, np2), ~leq(prime(q1, nq1), prime(q2, nq2)),
                    ~lt(prime(p1, np1), prime(p2, np2)), lt(t1p(), t2p())};
      },
      c, lemmas, proofs);
  return n;
}

// Builds P = b * x + a * y - a * b, which is linear in x and y. Since t - P = (x - a) * (y - b), P
// equals the product along x = a and y = b, and the sides on which x and y lie decide whether t is
// above or below it. For a = 2 and b = 3, x = 2 gives P = 6 + 2y - 6 = 2y.
const Term_* MultAxioms::make_tangent_plane(const Term_* t, const QNumber& a,
                                            const QNumber& b) {
  const Term_* A = num(a);
  const Term_* B = num(b);
  return mgr_->make_plus(
      mgr_->make_plus(mgr_->make_times(B, t->get_child(0)),
                      mgr_->make_times(A, t->get_child(1))),
      mgr_->make_times(mgr_->make_number(-1), mgr_->make_times(A, B)));
}

std::size_t MultAxioms::make_tangent_lemma(const Term_* t, const QNumber& a,
                                           const QNumber& b, bool check,
                                           Lemmas& lemmas, Proofs* proofs) {
  if (filter_ != nullptr && (*filter_)(t)) return 0;
  const Term_* x = t->get_child(0);
  const Term_* y = t->get_child(1);
  const Term_* A = num(a);
  const Term_* B = num(b);
  const Term_* P = make_tangent_plane(t, a, b);
  std::size_t& c = num_tangent_lemmas_;
  std::size_t n = 0;
  // x = a => t = a y; y = b => t = b x
  const Term_* ay = mgr_->make_times(A, y);
  n += lemma<MulTangentLemma>({{cmp(x, A, Op::EQ), true},
                               {cmp(t, ay, Op::EQ), false}}, [&] { return Lits{~eq(x, A), eq(t, ay)}; }, c, lemmas, proofs, check);
  // For a square with a = b the second equality clause would be the first one again.
  if (x != y || a != b) {
    const Term_* bx = mgr_->make_times(B, x);
    n += lemma<MulTangentLemma>(
        {{cmp(y, B, Op::EQ), true}, {cmp(t, bx, Op::EQ), false}}, [&] { return Lits{~eq(y, B), eq(t, bx)}; }, c, lemmas, proofs, check);
  }
  // The non-strict tests let a point touching the tangent lines select clauses. With x = a = 2, y
  // = b = 3 and t = 7, P is 6 and all four premise tests are true, so both clauses with conclusion
  // t < P pass; with t = 5 both with t > P do. The emitted clauses are strict because on the lines
  // themselves t = P.
  const lbool x_le = cmp(x, A, Op::LE), x_ge = cmp(x, A, Op::GE),
              y_le = cmp(y, B, Op::LE), y_ge = cmp(y, B, Op::GE),
              t_le = cmp(t, P, Op::LE), t_ge = cmp(t, P, Op::GE);
  // The premises x < a, x > a, y < b, y > b and the conclusions t < P,
  // t > P; the tests use the non-strict relations.
  const TheoryLit x_lt = lt(x, A), x_gt = lt(A, x), y_lt = lt(y, B),
                  y_gt = lt(B, y), below = lt(t, P), above = lt(P, t);
  auto one_side = [&](std::pair<lbool, bool> p1, TheoryLit l1,
                      std::pair<lbool, bool> p2, TheoryLit l2,
                      std::pair<lbool, bool> concl, TheoryLit l3) {
    n += lemma<MulTangentLemma>({p1, p2, concl}, [&] { return Lits{~l1, ~l2, l3}; }, c, lemmas,
                                proofs, check);
  };
  auto single = [&](std::pair<lbool, bool> p1, TheoryLit l1,
                    std::pair<lbool, bool> concl, TheoryLit l2) {
    n += lemma<MulTangentLemma>({p1, concl}, [&] { return Lits{~l1, l2}; }, c, lemmas, proofs,
                                check);
  };
  if (x != y) {
    // Opposite sides of (a, b) make (x - a) * (y - b) negative, so t < P; equal sides make it
    // positive, so t > P. With a = 2, b = 3, x = 1 and y = 5, P is 7 and the product is 5.
    one_side({x_le, true}, x_lt, {y_ge, true}, y_gt, {t_le, false}, below);
    one_side({x_ge, true}, x_gt, {y_le, true}, y_lt, {t_le, false}, below);
    one_side({x_le, true}, x_lt, {y_le, true}, y_lt, {t_ge, false}, above);
    one_side({x_ge, true}, x_gt, {y_ge, true}, y_gt, {t_ge, false}, above);
  } else if (a == b) {
    // With a = b the difference is (x - a) squared, so the parabola lies above its tangent on
    // either side of a.
    single({x_le, true}, x_lt, {t_ge, false}, above);
    single({x_ge, true}, x_gt, {t_ge, false}, above);
  } else if (a < b) {
    // For a square P is the secant through a and b: t lies below it strictly between the two
    // points and above it outside them. One premise is enough outside, as x < a already implies x
    // < b. With a = 1 and b = 3, P = 4x - 3, so x = 2 gives 4 < 5 and x = 4 gives 16 > 13.
    one_side({x_ge, true}, x_gt, {y_le, true}, y_lt, {t_le, false}, below);
    single({x_le, true}, x_lt, {t_ge, false}, above);
    single({y_ge, true}, y_gt, {t_ge, false}, above);
  } else {
    one_side({x_le, true}, x_lt, {y_ge, true}, y_gt, {t_le, false}, below);
    single({x_ge, true}, x_gt, {t_ge, false}, above);
    single({y_le, true}, y_lt, {t_ge, false}, above);
  }
  return n;
}

// Multiplies the relation u op r by m, where p must be m * u and q must be m * r. The sign of m in
// the model picks the direction of the resulting relation, and that sign becomes a premise of the
// clause.
std::size_t MultAxioms::make_bound_lemma(const Term_* m, const Term_* u,
                                         const Term_* r, TheoryLit lit, Op op,
                                         const Term_* p, const Term_* q,
                                         Lemmas& lemmas, Proofs* proofs) {
  if (filter_ != nullptr && (*filter_)(m, u, r)) return 0;
  QNumber vm;
  // With a numeral m the products are already linear, and with m missing or 0 in the model there
  // is no strict sign to use as a premise.
  if (mgr_->is_number(m->get_symbol()) || !evaluator_->get_model(m, vm) ||
      vm.sign() == 0) {
    return 0;
  }
  // A negative m reverses the relation. For m = -2, u = 1, r = 3 and LT, the products must satisfy
  // p > q; if the model has p = -8 and q = -6, u < r is true and p > q is false, so the first form
  // applies.
  const Op op2 = vm.sign() < 0 ? la::LinearTerm::flip_op(op) : op;
  // Not-equal has no single literal, so no clause can be formed from it.
  if (op2 == Op::NE) return 0;
  const lbool ur = cmp(u, r, op);
  const lbool pq = cmp(p, q, op2);
  // Both comparisons must be defined and must disagree; the two flags record which side the model
  // holds true and so which implication it breaks.
  const bool first = ur == l_True && pq == l_False;
  const bool second = pq == l_True && ur == l_False;
  if (!first && !second) return 0;
  // A literal passed in must state u op r, because the tests read u, r and op and never the
  // literal itself.
  if (lit == tlit_Undef) lit = make_op(op, u, r);
  const TheoryLit l = make_op(op2, p, q);
  // S, the sign of m in the model.
  const Term_* z = zero();
  const TheoryLit s = vm.sign() < 0 ? lt(m, z) : lt(z, m);
  // S, lit => L
  if (first) {
    return emit<MulBoundLemma>({~s, ~lit, l}, lemmas, num_bound_lemmas_,
                               proofs);
  }
  // L => lit or not S: at m = 0 both products are 0 whatever lit says.
  return emit<MulBoundLemma>({~l, lit, ~s}, lemmas, num_bound_lemmas_, proofs);
}

// Divides a product by one occurrence of f by walking its multiplication tree from left to right
// and multiplying the other factors together. If f does not occur, the result is the product of
// all factors, with no sign to the caller that nothing was removed; if t is f itself, the result
// is 1.
const Term_* MultAxioms::remove_factor(const Term_* t, const Term_* f) {
  const Term_* acc = one();
  bool found = false;
  std::vector<const Term_*> todo{t};
  while (!todo.empty()) {
    const Term_* e = todo.back();
    todo.pop_back();
    if (!found && e == f) {
      found = true;
      continue;
    }
    const Symbol* s = e->get_symbol();
    // Once f has been dropped, remaining subterms are taken whole and no longer split, so just one
    // occurrence goes. For (a * f) * (b * f) the result is a times (b * f).
    if (!found && (s == mgr_->get_times_rat_symbol() ||
                   s == mgr_->get_times_int_symbol())) {
      // The right child is pushed first so that the left one is popped first and the leftmost
      // occurrence of f is removed.
      todo.push_back(e->get_child(1));
      todo.push_back(e->get_child(0));
      continue;
    }
    acc = mgr_->make_times(acc, e);
  }
  return acc;
}

std::vector<std::pair<std::string, std::string>> MultAxioms::get_stats() const {
  // Bound clauses found while comparing two products with a common factor appear under
  // monotonicity, not under num_bound_lemmas.
  return {
      {"num_zero_lemmas", std::to_string(num_zero_lemmas_)},
      {"num_sign_lemmas", std::to_string(num_sign_lemmas_)},
      {"num_neutral_lemmas", std::to_string(num_neutral_lemmas_)},
      {"num_proportionality_lemmas",
       std::to_string(num_proportionality_lemmas_)},
      {"num_bound_lemmas", std::to_string(num_bound_lemmas_)},
      {"num_tangent_lemmas", std::to_string(num_tangent_lemmas_)},
      {"num_monotonicity_lemmas", std::to_string(num_monotonicity_lemmas_)}};
}

}  // namespace drvk::na
