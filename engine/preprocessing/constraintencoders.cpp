// The encoders of the operators that no solver takes as they stand. Each
// keeps the encoded term (or names a replacement) and adds the constraints
// that define it; formulas below are written in infix.

#include "engine/preprocessing/constraintencoders.h"

#include <sstream>
#include <string>

#include "engine/terms/termmanager.h"
#include "engine/utils/ieeefloat.h"

namespace drvk {

namespace {

// `value` may stay null when only the yes or no answer matters; PowEncoder passes one to read its
// exponent. The arity test comes first, so a compound term is rejected without its symbol being
// looked at.
bool is_numeral(TermManager* mgr, const Term_* t, QNumber* value = nullptr) {
  return t->get_arity() == 0 && mgr->is_number(t->get_symbol(), value);
}

const Term_* num(TermManager* mgr, const QNumber& q) {
  return mgr->make_number(q);
}

// Implications are built as disjunctions: implies(e, v = p) becomes (or (not e) (v = p)).
const Term_* implies(TermManager* mgr, const Term_* a, const Term_* b) {
  return mgr->make_or(mgr->make_not(a), b);
}

// t multiplied by itself to n factors.
const Term_* power(TermManager* mgr, const Term_* t, long n) {
  // The product nests to the left, so n = 3 gives (t * t) * t, and n = 1 gives t itself. The
  // callers pass n >= 1; a smaller n would also return t, not 1. The loop builds n - 1 products,
  // so the cost grows with n itself.
  const Term_* r = t;
  for (long i = 1; i < n; ++i) r = mgr->make_times(r, t);
  return r;
}

std::string tag_text(SymbolTag::tag tag) { return SymbolTag::to_str(tag); }

// The unsigned value of the w-bit term b as an integer sum of
// ite((extract i i b) = 1, 2^i, 0), with the clauses defining each ite.
const Term_* mksum(TermManager* mgr, const Term_* b, std::uint64_t w,
                   std::vector<const Term_*>& constraints) {
  // For w = 3 and b = 101 the sum is 1 + 0 + 4 = 5. The ite clauses must be added here:
  // ConstraintEncoder walks the formula but not the constraints that its encoders append, so an
  // ite that first appears in a constraint gets no definition from that walk.
  const Term_* sum = mgr->make_number(0);
  const Term_* one = mgr->make_bv_number(QNumber(1), 1);
  const Term_* zero = mgr->make_number(0);
  for (std::uint64_t i = 0; i < w; ++i) {
    // Extracting bits i to i gives a vector of width 1, which is why it is compared with a one-bit
    // numeral and not with the integer 1.
    const Term_* e = mgr->make_equal(mgr->make_bv_extract(i, i, b), one);
    const Term_* p = num(mgr, BVNumber::pow2(i));
    const Term_* v = mgr->make_term_ite(e, p, zero);
    // make_term_ite may hand back something other than an ite, for instance one of the branches
    // when the bit is a known constant. Then there is nothing to define, and `v` is summed as it
    // is.
    if (mgr->is_term_ite(v->get_symbol())) {
      constraints.push_back(implies(mgr, e, mgr->make_equal(v, p)));
      constraints.push_back(mgr->make_or(e, mgr->make_equal(v, zero)));
    }
    sum = mgr->make_plus(sum, v);
  }
  return sum;
}

// The answer of is_bv_type is not looked at, so `t` must be a bit-vector term; the width is
// whatever that call writes.
std::uint64_t bv_width(TermManager* mgr, const Term_* t) {
  std::uint64_t w = 0;
  mgr->is_bv_type(t->get_type(), &w);
  return w;
}

}  // namespace

// floor(x): t <= x and not(t + 1 <= x).
bool FloorEncoder::operator()(TermManager* mgr, const Term_* t,
                              const Term_*& result,
                              std::vector<const Term_*>& constraints,
                              ConstraintEncoder::TermSet& added) {
  (void)result, (void)added;
  const Term_* x = t->get_child(0);
  // The two constraints say t <= x < t + 1, which leaves a single integer. For x = -2.5 it is -3:
  // -3 <= -2.5 holds and -2 <= -2.5 does not. Rounding towards zero to -2 would already break the
  // first one.
  constraints.push_back(mgr->make_leq(t, x));
  constraints.push_back(
      mgr->make_not(mgr->make_leq(mgr->make_plus(t, mgr->make_number(1)), x)));
  return true;
}

// t = (x == y mod m): with fresh integers k and r,
// not(t) or x = y + m*k;  t or x = r + y + m*k;  1 <= r <= m - 1.
bool IntModCongrEncoder::operator()(TermManager* mgr, const Term_* t,
                                    const Term_*& result,
                                    std::vector<const Term_*>& constraints,
                                    ConstraintEncoder::TermSet& added) {
  (void)result;
  QNumber m;
  mgr->is_int_modular_congruence(t->get_symbol(), &m);
  // The names carry the id of t, so two different congruences do not share their k and r.
  const std::string id = std::to_string(t->get_id());
  const Type* I = mgr->get_int_type();
  const Term_* k = names_->get_constant(mgr, ".int_mod_x_" + id, I);
  const Term_* r = names_->get_constant(mgr, ".int_mod_y_" + id, I);
  added.insert(k);
  added.insert(r);
  const Term_* x = t->get_child(0);
  const Term_* y = t->get_child(1);
  const Term_* s = mgr->make_plus(y, mgr->make_times(num(mgr, m), k));
  // When t holds, k is the quotient: for m = 3, x = 8 and y = 2, the equation 8 = 2 + 3k gives k =
  // 2.
  constraints.push_back(implies(mgr, t, mgr->make_equal(x, s)));
  // When t fails, r is a non-zero remainder. For m = 3, x = 7 and y = 2, the equation 7 = r + 2 +
  // 3k gives r = 2 and k = 1. For x = 8 it would need r + 3k = 6, which no r in 1..2 allows, so t
  // is forced to hold.
  constraints.push_back(
      mgr->make_or(t, mgr->make_equal(x, mgr->make_plus(r, s))));
  // The bounds on r are stated without a guard. If t holds, the one clause that uses r is already
  // satisfied, so r then says nothing about x and y.
  constraints.push_back(mgr->make_leq(mgr->make_number(1), r));
  QNumber m1 = m;
  m1 -= QNumber(1);
  constraints.push_back(mgr->make_leq(r, num(mgr, m1)));
  return true;
}

namespace {

// The (path condition, numeral) pairs of an if-then-else tree; false on a
// non-numeral leaf or a shared node.
bool collect_terminals(
    TermManager* mgr, const Term_* ite,
    std::vector<std::pair<const Term_*, const Term_*>>& out) {
  // The walk carries each path condition down with its node. For ite(c, 2, ite(d, 3, 5)) it yields
  // 5 under (not c and not d), 3 under (not c and d), and 2 under c. After a false answer `out`
  // may hold some of the leaves, so the caller must not use it.
  out.clear();
  const Term_* c = ite->get_child(0);
  std::vector<std::pair<const Term_*, const Term_*>> stack{
      {ite->get_child(1), c}, {ite->get_child(2), mgr->make_not(c)}};
  hsh::HashSet<const Term_*> seen;
  while (!stack.empty()) {
    auto [w, p] = stack.back();
    stack.pop_back();
    if (mgr->is_term_ite(w->get_symbol())) {
      // Only inner ite nodes are checked for sharing; the same numeral may be a leaf many times.
      // Without this stop, a node reached along several paths would be expanded once for each
      // path, and their number can grow exponentially with the size of the term.
      if (!seen.insert(w).second) return false;
      const Term_* c2 = w->get_child(0);
      stack.push_back({w->get_child(1), mgr->make_and(p, c2)});
      stack.push_back({w->get_child(2), mgr->make_and(p, mgr->make_not(c2))});
      continue;
    }
    if (!is_numeral(mgr, w)) return false;
    out.push_back({p, w});
  }
  return true;
}

}  // namespace

// a * ite(c, n1, n2): not(path) or t = n * a for each leaf n of the tree.
bool TimesIteEncoder::operator()(TermManager* mgr, const Term_* t,
                                 const Term_*& result,
                                 std::vector<const Term_*>& constraints,
                                 ConstraintEncoder::TermSet& added) {
  (void)result, (void)added;
  const Term_* a = t->get_child(0);
  const Term_* b = t->get_child(1);
  // After the swap `b` is an ite if either factor is one. If both are, `a` is still an ite and the
  // second block below splits on it as well.
  if (mgr->is_term_ite(a->get_symbol())) std::swap(a, b);
  if (!mgr->is_term_ite(b->get_symbol())) return false;
  std::vector<std::pair<const Term_*, const Term_*>> leaves;
  if (collect_terminals(mgr, b, leaves)) {
    for (const auto& [p, n] : leaves) {
      // Under a leaf's path the product has a numeral factor: for t = a * ite(c, 2, 3) the clauses
      // are (not c or t = 2 * a) and (c or t = 3 * a).
      constraints.push_back(
          implies(mgr, p, mgr->make_equal(t, mgr->make_times(n, a))));
    }
  }
  // collect_terminals clears `leaves` first, so the pairs of the first tree do not leak into this
  // round.
  if (mgr->is_term_ite(a->get_symbol()) && collect_terminals(mgr, a, leaves)) {
    for (const auto& [p, n] : leaves) {
      constraints.push_back(
          implies(mgr, p, mgr->make_equal(t, mgr->make_times(n, b))));
    }
  }
  // The answer is false even when constraints were added. In the chain with TimesZeroLineEncoder,
  // which stops at the first true answer, this lets the sign constraints follow.
  return false;
}

// The signs of t = x * y.
bool TimesZeroLineEncoder::operator()(TermManager* mgr, const Term_* t,
                                      const Term_*& result,
                                      std::vector<const Term_*>& constraints,
                                      ConstraintEncoder::TermSet& added) {
  (void)result, (void)added;
  const Term_* x = t->get_child(0);
  const Term_* y = t->get_child(1);
  // With a numeral factor the product is linear, and the sign case split is left out.
  if (is_numeral(mgr, x) || is_numeral(mgr, y)) return false;
  const Term_* zero = mgr->make_number(0);
  // Strict comparisons are expressed through make_leq: u > 0 is not(u <= 0), and u < 0 below is
  // not(0 <= u).
  auto pos = [&](const Term_* u) {
    return mgr->make_not(mgr->make_leq(u, zero));
  };
  auto neg = [&](const Term_* u) {
    return mgr->make_not(mgr->make_leq(zero, u));
  };
  constraints.push_back(mgr->make_iff(
      mgr->make_or(mgr->make_equal(x, zero), mgr->make_equal(y, zero)),
      mgr->make_equal(t, zero)));
  // For x = -2 and y = 3 neither conjunction holds, so t is not positive; as no factor is zero, t
  // is not zero either and must be negative.
  constraints.push_back(
      mgr->make_iff(pos(t), mgr->make_or(mgr->make_and(pos(x), pos(y)),
                                         mgr->make_and(neg(x), neg(y)))));
  // For a square both disjuncts of the last constraint would ask for x > 0 and x < 0 at once. The
  // two constraints above already exclude a negative t: it is zero when x is, and positive
  // otherwise.
  if (x == y) return true;
  constraints.push_back(
      mgr->make_iff(neg(t), mgr->make_or(mgr->make_and(pos(x), neg(y)),
                                         mgr->make_and(neg(x), pos(y)))));
  return true;
}

// t = x / y: y = 0 or y * t = x; at y = 0, t is 0 or f(x).
bool DivideEncoder::operator()(TermManager* mgr, const Term_* t,
                               const Term_*& result,
                               std::vector<const Term_*>& constraints,
                               ConstraintEncoder::TermSet& added) {
  (void)result, (void)added;
  const Type* R = mgr->get_real_type();
  // The function symbol is made on the first call and kept for later ones, whether or not the
  // option that uses it is set. All divisions share it, so x / 0 depends on x alone.
  if (div_by_zero_ == nullptr) {
    div_by_zero_ = names_->get(mgr, ".uf." + tag_text(SymbolTag::DIVIDE),
                               mgr->get_function_type({R}, R));
  }
  const Term_* x = t->get_child(0);
  const Term_* y = t->get_child(1);
  const Term_* zero = mgr->make_number(0);
  const Term_* yz = mgr->make_equal(y, zero);
  // For x = 6 and y = 3 the equation 3 * t = 6 forces t = 2. At y = 0 this clause says nothing
  // about t; the ones below fill that case.
  constraints.push_back(
      mgr->make_or(yz, mgr->make_equal(mgr->make_times(y, t), x)));
  if (!div_by_zero_uf_) {
    constraints.push_back(implies(mgr, yz, mgr->make_equal(t, zero)));
  } else if (yz != mgr->get_false_term()) {
    const Term_* fx = mgr->make_uninterpreted_function(div_by_zero_, {x});
    constraints.push_back(implies(mgr, yz, mgr->make_equal(t, fx)));
  }
  return false;
}

// t = log(x): x <= 0 or exp(t) = x.
bool LogEncoder::operator()(TermManager* mgr, const Term_* t,
                            const Term_*& result,
                            std::vector<const Term_*>& constraints,
                            ConstraintEncoder::TermSet& added) {
  (void)result, (void)added;
  const Term_* x = t->get_child(0);
  // For x > 0 the value of t is unique, because exp is injective. For x <= 0 the clause is
  // satisfied and t stays open. PowEncoder also calls this encoder directly for the logarithms it
  // introduces.
  constraints.push_back(mgr->make_or(mgr->make_leq(x, mgr->make_number(0)),
                                     mgr->make_equal(mgr->make_exp(t), x)));
  return true;
}

// t = asin(x): for -1 <= x <= 1, sin(t) = x with -pi/2 <= t <= pi/2; the
// bounds pick the principal value.
bool ASinEncoder::operator()(TermManager* mgr, const Term_* t,
                             const Term_*& result,
                             std::vector<const Term_*>& constraints,
                             ConstraintEncoder::TermSet& added) {
  (void)result, (void)added;
  const Term_* x = t->get_child(0);
  // Outside -1 <= x <= 1 both constraints are satisfied by the failed guard, and t is left open.
  const Term_* guard = mgr->make_and(mgr->make_leq(mgr->make_number(-1), x),
                                     mgr->make_leq(x, mgr->make_number(1)));
  const Term_* half_pi =
      mgr->make_times(num(mgr, QNumber(1, 2)), mgr->make_pi());
  const Term_* minus_half_pi =
      mgr->make_times(num(mgr, QNumber(-1, 2)), mgr->make_pi());
  constraints.push_back(
      implies(mgr, guard, mgr->make_equal(mgr->make_sin(t), x)));
  // Without these bounds x = 0 would admit t = pi as well as t = 0, since the sine of both is 0.
  constraints.push_back(implies(mgr, guard,
                                mgr->make_and(mgr->make_leq(minus_half_pi, t),
                                              mgr->make_leq(t, half_pi))));
  return true;
}

// t = pow(x, y).
bool PowEncoder::operator()(TermManager* mgr, const Term_* t,
                            const Term_*& result,
                            std::vector<const Term_*>& constraints,
                            ConstraintEncoder::TermSet& added) {
  const Term_* x = t->get_child(0);
  const Term_* y = t->get_child(1);
  const Term_* zero = mgr->make_number(0);
  QNumber q;
  // An exponent 1/n with a numeral n is encoded as an n-th root, without exp or log. An exponent
  // of 1 also lands here, with n = 1 and the constraint x = t.
  if (is_numeral(mgr, y, &q) && q.sign() > 0 && q.get_num() == QNumber(1)) {
    const QNumber n = q.get_den();
    // fits_long must be asked before get_long. A denominator above the limit falls through to the
    // general encoding.
    if (n.fits_long() && n.get_long() <= 0x7fffffffL) {
      const Term_* p = power(mgr, t, n.get_long());
      // With y = 1/2 and x = 9 both 3 and -3 square to x, and 0 <= t keeps 3; for a negative x the
      // constraint leaves t open. An odd root needs no guard: y = 1/3 and x = -8 give t = -2.
      if (n.get_long() % 2 == 0) {
        // The even root is the non-negative one.
        constraints.push_back(implies(
            mgr, mgr->make_leq(zero, x),
            mgr->make_and(mgr->make_equal(x, p), mgr->make_leq(zero, t))));
      } else {
        constraints.push_back(mgr->make_equal(x, p));
      }
      return true;
    }
  }
  const Term_* x0 = mgr->make_equal(x, zero);
  const Term_* y0 = mgr->make_equal(y, zero);
  const Term_* xneg = mgr->make_not(mgr->make_leq(zero, x));
  // A zero base gives 0 for a non-zero exponent. The case x = 0 and y = 0 is in none of the guards
  // here or below, so the value of pow(0, 0) stays open.
  constraints.push_back(implies(mgr, mgr->make_and(x0, mgr->make_not(y0)),
                                mgr->make_equal(t, zero)));
  // The logarithms made here occur only in constraints, which the encoder's walk over the formula
  // does not reach. They are therefore defined on the spot by calling LogEncoder.
  LogEncoder log_enc;
  const Term_* ignored = nullptr;
  const Term_* l = mgr->make_log(x);
  log_enc(mgr, l, ignored, constraints, added);
  constraints.push_back(
      implies(mgr, mgr->make_not(mgr->make_leq(x, zero)),
              mgr->make_equal(t, mgr->make_exp(mgr->make_times(l, y)))));
  // The exponent's parity matters only for a negative base, which also
  // requires it to be an integer; the congruence is bound under x < 0.
  // y may be a real exponent: the congruence is built without the check.
  const bool saved_check = mgr->typecheck_enabled;
  mgr->typecheck_enabled = false;
  const Term_* e = mgr->make_int_modular_congruence(QNumber(2), y, zero);
  mgr->typecheck_enabled = saved_check;
  // The congruence constraints are collected apart so that each can be put under x < 0. Unguarded,
  // they would force y to be an integer for a positive base too: y = 3/2 is neither 2k nor 1 + 2k.
  std::vector<const Term_*> parity;
  IntModCongrEncoder congr_enc(names_);
  congr_enc(mgr, e, ignored, parity, added);
  for (const Term_* c : parity) constraints.push_back(implies(mgr, xneg, c));
  // For x < 0 the magnitude comes from log(-x), whose argument is positive. With x = -2, exp(3 *
  // log(2)) = 8 and y = 3 is odd, so t = -8; with y = 2 the congruence holds and t = 4.
  const Term_* l2 = mgr->make_log(mgr->make_times(mgr->make_number(-1), x));
  log_enc(mgr, l2, ignored, constraints, added);
  const Term_* ex2 = mgr->make_exp(mgr->make_times(l2, y));
  constraints.push_back(
      implies(mgr, mgr->make_and(xneg, e), mgr->make_equal(t, ex2)));
  constraints.push_back(
      implies(mgr, mgr->make_and(xneg, mgr->make_not(e)),
              mgr->make_equal(t, mgr->make_times(mgr->make_number(-1), ex2))));
  constraints.push_back(implies(mgr, mgr->make_and(mgr->make_not(x0), y0),
                                mgr->make_equal(t, mgr->make_number(1))));
  // These clauses restate t as a plain product for the exponents 1 to 5, such as t = (x * x) * x
  // at y = 3. The guard y = k lets them apply when y is a variable, and they hold for any sign of
  // x.
  for (long k = 1; k <= 5; ++k) {
    constraints.push_back(
        implies(mgr, mgr->make_equal(y, mgr->make_number(static_cast<int>(k))),
                mgr->make_equal(t, power(mgr, x, k))));
  }
  (void)result;
  return true;
}

// t = int2bv(x) of width w: x = u + 2^w * k for x >= 0 and
// -x = n + 2^w * k below, with u and n the bit sums of t and -t, k >= 0.
bool IntToBvEncoder::operator()(TermManager* mgr, const Term_* t,
                                const Term_*& result,
                                std::vector<const Term_*>& constraints,
                                ConstraintEncoder::TermSet& added) {
  (void)result;
  const Term_* x = t->get_child(0);
  const std::uint64_t w = bv_width(mgr, t);
  // One k serves both signs, because only one of the two guarded equations applies to a given x.
  const Term_* k = names_->get_constant(
      mgr, ".int2bv_y_" + std::to_string(t->get_id()), mgr->get_int_type());
  constraints.push_back(mgr->make_leq(mgr->make_number(0), k));
  added.insert(k);
  // With w = 4, x = 21 gives u = 5 and k = 1, as 21 = 5 + 16 * 1. For x = -3, t is 1101 and its
  // negation 0011, so n = 3 and k = 0. Working with -x keeps k non-negative in both cases.
  const Term_* u = mksum(mgr, t, w, constraints);
  const Term_* n = mksum(mgr, mgr->make_bv_neg(t), w, constraints);
  const Term_* M = num(mgr, BVNumber::pow2(w));
  const Term_* g = mgr->make_leq(mgr->make_number(0), x);
  // If the sign of x is already decided, as for a numeral, `g` can be a constant and the equation
  // of the other sign is dropped.
  if (g != mgr->get_false_term()) {
    constraints.push_back(implies(
        mgr, g, mgr->make_equal(x, mgr->make_plus(u, mgr->make_times(M, k)))));
  }
  if (g != mgr->get_true_term()) {
    constraints.push_back(mgr->make_or(
        g, mgr->make_equal(mgr->make_times(mgr->make_number(-1), x),
                           mgr->make_plus(n, mgr->make_times(M, k)))));
  }
  return true;
}

// ubv2int / sbv2int as bit sums with their bounds.
bool IntFromBvEncoder::operator()(TermManager* mgr, const Term_* t,
                                  const Term_*& result,
                                  std::vector<const Term_*>& constraints,
                                  ConstraintEncoder::TermSet& added) {
  (void)result, (void)added;
  const Term_* b = t->get_child(0);
  const std::uint64_t w = bv_width(mgr, b);
  if (tag_ == SymbolTag::INT_FROM_UBV) {
    // The argument is evaluated before the push, so the ite clauses that mksum appends come ahead
    // of this equation.
    constraints.push_back(mgr->make_equal(t, mksum(mgr, b, w, constraints)));
    // The bounds follow from the bit sum, but state the range 0 to 2^w - 1 directly, without a
    // split on the bits.
    constraints.push_back(mgr->make_leq(mgr->make_number(0), t));
    constraints.push_back(
        mgr->make_leq(t, num(mgr, BVNumber::pow2(w) - QNumber(1))));
    return true;
  }
  // The top bit is the sign, so the width must be at least 1. For w = 4 and b = 1101 it is set;
  // the negation 0011 gives n = 3 and t = -3. The smallest value works too: 1000 is its own
  // negation, so n = 8 and t = -8.
  const Term_* s = mgr->make_equal(mgr->make_bv_extract(w - 1, w - 1, b),
                                   mgr->make_bv_number(QNumber(1), 1));
  const Term_* u = mksum(mgr, b, w, constraints);
  const Term_* n = mksum(mgr, mgr->make_bv_neg(b), w, constraints);
  if (s != mgr->get_true_term()) {
    constraints.push_back(mgr->make_or(s, mgr->make_equal(t, u)));
  }
  if (s != mgr->get_false_term()) {
    constraints.push_back(implies(
        mgr, s, mgr->make_equal(t, mgr->make_times(mgr->make_number(-1), n))));
  }
  // For w = 4 this is 8, and the bounds below are -8 and 7.
  const QNumber half = BVNumber::pow2(w - 1);
  constraints.push_back(mgr->make_leq(num(mgr, half.neg()), t));
  constraints.push_back(mgr->make_leq(t, num(mgr, half - QNumber(1))));
  return true;
}

// op(x, y) at y = 0 is f(x), one function per operator and width.
bool BvDivEncoder::operator()(TermManager* mgr, const Term_* t,
                              const Term_*& result,
                              std::vector<const Term_*>& constraints,
                              ConstraintEncoder::TermSet& added) {
  (void)result, (void)added;
  const Term_* x = t->get_child(0);
  const Term_* y = t->get_child(1);
  const std::uint64_t w = bv_width(mgr, x);
  const Term_* z = mgr->make_equal(y, mgr->make_bv_number(QNumber(0), w));
  // A divisor known to be non-zero needs no constraint, and no function symbol is made for it.
  if (z == mgr->get_false_term()) return false;
  const Symbol* f;
  // The symbol is looked up by width, so all terms of this operator at one width share f, and
  // equal dividends give equal results at y = 0.
  auto it = functions_.find(w);
  if (it != functions_.end()) {
    f = it->second;
  } else {
    const Type* B = mgr->get_bv_type(w);
    f = names_->get(mgr, ".uf." + tag_text(tag_) + "." + std::to_string(w),
                    mgr->get_function_type({B}, B));
    functions_[w] = f;
  }
  // Only the zero divisor is described here. For any other y the clause is satisfied, and the term
  // keeps the meaning of its operator.
  constraints.push_back(implies(
      mgr, z, mgr->make_equal(t, mgr->make_uninterpreted_function(f, {x}))));
  return false;
}

// fp.min / fp.max of two zeros of opposite sign is f(x, y), a zero.
bool FpMinMaxEncoder::operator()(TermManager* mgr, const Term_* t,
                                 const Term_*& result,
                                 std::vector<const Term_*>& constraints,
                                 ConstraintEncoder::TermSet& added) {
  (void)result, (void)added;
  const Term_* x = t->get_child(0);
  const Term_* y = t->get_child(1);
  std::uint64_t e = 0, m = 0;
  const bool is_fp = mgr->is_fp_type(x->get_type(), &e, &m);
  // The guard needs both arguments to be zeros and yet different, which leaves +0 with -0 in
  // either order. As f takes both arguments, the two orders may give different zeros.
  const Term_* g = mgr->make_and(
      mgr->make_not(mgr->make_equal(x, y)),
      mgr->make_and(mgr->make_fp_iszero(x), mgr->make_fp_iszero(y)));
  if (g == mgr->get_false_term()) return false;
  std::ostringstream name;
  // The name holds both format sizes, so each format gets its own function: e = 8 and m = 23 end
  // it in 8_24.
  name << ".uf." << tag_text(tag_) << '.' << e << '_' << (is_fp ? m + 1 : 0);
  const Type* F = x->get_type();
  const Symbol* f =
      names_->get(mgr, name.str(), mgr->get_function_type({F, F}, F));
  const Term_* fxy = mgr->make_uninterpreted_function(f, {x, y});
  constraints.push_back(implies(mgr, g, mgr->make_equal(t, fxy)));
  // This is stated without the guard. Together with the clause above it makes t one of the two
  // zeros whenever the guard holds, while f still chooses the sign.
  constraints.push_back(mgr->make_fp_iszero(fxy));
  return true;
}

// fp.to_sbv / fp.to_ubv: replaced by u = f(r, x), equal to the conversion
// whenever the rounded value is finite and in range.
bool FpToBvEncoder::operator()(TermManager* mgr, const Term_* t,
                               const Term_*& result,
                               std::vector<const Term_*>& constraints,
                               ConstraintEncoder::TermSet& added) {
  (void)added;
  std::uint64_t e = 0, m = 0, w = 0;
  const bool is_signed = tag_ == SymbolTag::FP_TO_SBV;
  if (is_signed) {
    mgr->is_fp_to_sbv(t->get_symbol(), &e, &m, &w);
  } else {
    mgr->is_fp_to_ubv(t->get_symbol(), &e, &m, &w);
  }
  const Term_* r = t->get_child(0);
  const Term_* x = t->get_child(1);
  std::ostringstream name;
  name << ".uf." << tag_text(tag_) << '.' << e << '_' << (m + 1) << '_' << w;
  const Symbol* f = names_->get(
      mgr, name.str(),
      mgr->get_function_type({r->get_type(), x->get_type()}, t->get_type()));
  const Term_* u = mgr->make_uninterpreted_function(f, {r, x});
  // The range is half open: for w = 8 it is -128 to below 128 when signed, and 0 to below 256 when
  // unsigned. Hence the `le` for the lower bound and the `lt` for the upper one.
  const QNumber lo_v = is_signed ? BVNumber::pow2(w - 1).neg() : QNumber(0);
  const QNumber hi_v = is_signed ? BVNumber::pow2(w - 1) : BVNumber::pow2(w);
  const IEEEFloat::format fmt(e, m);
  const Term_* lo = mgr->make_fp_bits_number(
      IEEEFloat::from_number(lo_v, fmt, IEEEFloat::ROUND_EVEN).get_bits(), e,
      m);
  const Term_* hi = mgr->make_fp_bits_number(
      IEEEFloat::from_number(hi_v, fmt, IEEEFloat::ROUND_EVEN).get_bits(), e,
      m);
  // The range is that of the value after rounding to an integer.
  const Term_* xi = mgr->make_fp_round_to_int(r, x);
  const Term_* inside = mgr->make_and(
      mgr->make_and(mgr->make_fp_le(lo, xi), mgr->make_fp_lt(xi, hi)),
      mgr->make_and(mgr->make_not(mgr->make_fp_isnan(x)),
                    mgr->make_not(mgr->make_fp_isinf(x))));
  // Outside the range nothing ties u to t, so the result there is an arbitrary function of the
  // rounding mode and x.
  constraints.push_back(implies(mgr, inside, mgr->make_equal(u, t)));
  // The caller substitutes u for t in the formula. The constraint above must go on naming t
  // itself, or it would shrink to u = u; apply_replacements sees to that by treating t as the term
  // this constraint defines.
  result = u;
  return false;
}

}  // namespace drvk
