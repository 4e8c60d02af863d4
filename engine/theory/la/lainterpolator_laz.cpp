// Integer proofs: tightening, equality substitution and branch and bound.
//
// A tightened constraint (E - c)/k + floor(c/k) >= 0 loses the fractional
// part of c/k. With floor terms on, the A part keeps that loss as a floor
// of its shared fractional part; otherwise the A part gets a fresh integer
// variable per tightening, whose values 0..r the root enumerates, each
// value guarded by the congruence that the A-local part imposes.
// Equality-substitution conflicts give congruences modulo the gcd of the
// A-local coefficients; branch-and-bound trees combine the interpolants of
// their branches by the colour of the branch atoms.

#include <algorithm>

#include "engine/proofs/tclassifier.h"
#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/la/lainterpolator.h"
#include "engine/theory/la/lainterpolator_shared.h"
#include "engine/theory/la/laitpmapper.h"
#include "engine/theory/la/laproof.h"
#include "engine/theory/laz/lazsolver.h"
#include "engine/utils/scopedflag.h"

namespace drvk::la {

namespace {

QNumber den_of(const QNumber& q) { return q.get_den(); }

// The directions in which the premises of a tightening with a negative and
// with a positive coefficient are read, by the bound of its last constraint.
std::pair<int, int> premise_dirs(const LinearTerm& last) {
  // Flipping the last constraint from GE to LE flips both directions, and within a pair the two
  // signs are read opposite ways. Any other operator gives 0 for both, the direction the last
  // constraint itself is read in.
  if (last.op_ == LinearTerm::LE) return {1, -1};
  if (last.op_ == LinearTerm::GE) return {-1, 1};
  return {0, 0};
}

}  // namespace

// --- tightening --------------------------------------------------------------

void Interpolator::tighten(Equation& e, const QNumber& k) {
  // (E - c)/k + floor(c/k)
  const QNumber c = e.constant;
  // The constant has to be rounded down, not just divided, so it is copied out first. For 2x - 3
  // >= 0 and k = 2 the result is x + floor(-3/2), that is x - 2 >= 0. The caller must pass a
  // nonzero k.
  e.constant = QNumber(0);
  mult(e, k.inv());
  e.constant = (c / k).floor();
}

// The sign of the coefficient is spent on choosing the direction, so the caller combines with the
// magnitude alone and each premise is added as a nonnegative multiple of something >= 0. Index i
// must lie before the last id, which has no multiplier here. A zero coefficient gets direction 0.
Interpolator::TightPremise Interpolator::tight_premise(
    laz::LaZTighteningProof* t, std::size_t i, int neg, int pos,
    const char* unknown) {
  const QNumber& q = t->coeffs[i];
  const int dir = q.sign() > 0 ? pos : q.sign() < 0 ? neg : 0;
  const int id = t->ids[i];
  Equation* r = get_as_rhs(id, dir);
  const QNumber aq = q.sign() < 0 ? q.neg() : q;
  const TheoryLit l = to_lit(id);
  if (l == tlit_Undef) throw error(unknown);
  return {r, aq, l, classify(l.atom())};
}

// Keeps three running sums over the premises: the whole constraint, its A part and its B part. The
// colours met decide which of them is exported and whether a tightening variable is needed. The
// node is popped at once because its premises are constraint ids, not child proofs that would need
// a second visit.
void Interpolator::handle_tightproof(laz::LaZTighteningProof* t, VarSet& s) {
  to_process_.pop_back();
  const int last = t->ids.back();
  const TheoryLit llit = to_lit(last);
  if (llit == tlit_Undef) throw error("unknown constraint in LaHyp");
  Equation* total = get_as_rhs(last, 0);
  const auto [neg, pos] = premise_dirs(linear_term(last));
  Equation* a = &zero_;
  Equation* b = &zero_;
  bool all_a, all_b;
  const int ls = classify(llit.atom());
  // B is tested first, so a literal common to both sides counts as B here. handle_tightproof_floor
  // tests A first and counts it as A.
  if (b_colourable(ls)) {
    b = get_as_rhs(last, 0);
    collect_vars(llit.atom(), s);
    all_b = true;
    all_a = false;
  } else if (a_colourable(ls)) {
    a = get_as_rhs(last, 0);
    all_a = true;
    all_b = false;
  } else {
    throw error("AB-mixed term in LaHyp");
  }
  // The last constraint seeded the sums with an implicit coefficient of 1, so the loop stops one
  // short of it.
  for (std::size_t i = 0; i + 1 < t->ids.size(); ++i) {
    const TightPremise p =
        tight_premise(t, i, neg, pos, "unknown constraint in LaHyp");
    total = get_comb(nullptr, total, &p.coeff, p.rhs);
    if (b_colourable(p.colour)) {
      b = get_comb(nullptr, b, &p.coeff, p.rhs);
      collect_vars(p.lit.atom(), s);
      all_a = false;
    } else if (a_colourable(p.colour)) {
      a = get_comb(nullptr, a, &p.coeff, p.rhs);
      all_b = false;
    } else {
      throw error("AB-mixed term in LaHyp");
    }
  }
  const QNumber& k = t->divisor;
  CoeffList* out = store_in_cache(t);
  // With every premise from B, A contributes nothing, which the zero constraint expresses.
  if (all_b) {
    out->emplace_back(nullptr, &zero_);
    return;
  }
  // With every premise from A, the rounding is a step inside A, so the tightened total can be
  // exported whole. A zero divisor means no rounding is applied.
  if (all_a) {
    if (k.sign() != 0) tighten(*total, k);
    out->emplace_back(nullptr, total);
    return;
  }
  // Holds when every variable of the equation is common to A and B. One without a term counts as
  // not shared, and an equation without variables passes.
  auto shared_vars = [&](const Equation& e) {
    for (const auto& [v, c] : e.entries) {
      const Term_* x = mapper_->to_term(v);
      if (x == nullptr) return false;
      const int st = classifier_->classify(x, false);
      if (!(a_colourable(st) && b_colourable(st))) return false;
    }
    return true;
  };
  // The total is the A part plus the B part, so A yields the total only under b >= 0. Both being
  // over shared variables, the total is exported tightened and b is remembered as the condition it
  // rests on; no tightening variable is created.
  if (shared_vars(*total) && shared_vars(*b)) {
    if (k.sign() != 0) tighten(*total, k);
    out->emplace_back(nullptr, total);
    side_conditions_.push_back(b);
    return;
  }
  if (k.sign() == 0) {
    out->emplace_back(nullptr, a);
    return;
  }
  // r is what rounding takes off the constant, in units before the division. With c = -4 and k =
  // 3, floor(-4/3) is -2, 3 * -2 + 4 is -2, and r becomes 2.
  const QNumber c = total->constant;
  QNumber r = k * (c / k).floor() - c;
  if (r.sign() < 0) r = r.neg();
  Equation* copy = new_equation();
  *copy = *a;
  // The A part is stored apart from the summary because build_laz_mod_eq_pattern later scales the
  // stored equation in place.
  laz_tvars_[t->tvar] = {r, copy};
  Equation* na = get_comb(nullptr, a, nullptr, &zero_);
  // The summary becomes (a - t)/k for tightening variable t. For a = 3x - 4 and k = 3 it is x -
  // t/3 - 4/3, and t = 2 gives x - 2, the fully rounded constraint.
  na->add_var(QNumber(-1), t->tvar);
  mult(*na, k.inv());
  out->emplace_back(nullptr, na);
}

// Divides by the gcd of the total's coefficients instead of the recorded divisor, and moves what
// does not divide evenly in the A part under a floor. For a = 2u + s + 1 with u local to A, s
// shared and gcd 2, the summary is u + floor((s + 1)/2).
void Interpolator::handle_tightproof_floor(laz::LaZTighteningProof* t,
                                           VarSet& s) {
  (void)s;
  to_process_.pop_back();
  const int last = t->ids.back();
  const TheoryLit llit = to_lit(last);
  if (llit == tlit_Undef)
    throw error("unknown constraint in LaZTighteningProof");
  Equation* total = get_as_rhs(last, 0);
  const auto [neg, pos] = premise_dirs(linear_term(last));
  Equation* a = &zero_;
  const int ls = classify(llit.atom());
  if (a_colourable(ls)) {
    a = get_as_rhs(last, 0);
  } else if (!b_colourable(ls)) {
    throw error("AB-mixed term in LaHyp");
  }
  for (std::size_t i = 0; i + 1 < t->ids.size(); ++i) {
    const TightPremise p = tight_premise(
        t, i, neg, pos, "unknown constraint in LaZTighteningProof");
    total = get_comb(nullptr, total, &p.coeff, p.rhs);
    if (a_colourable(p.colour)) {
      a = get_comb(nullptr, a, &p.coeff, p.rhs);
    } else if (!b_colourable(p.colour)) {
      throw error("AB-mixed term in LaHyp");
    }
  }
  // Zero is neutral for gcd, so g stays zero exactly when the total has no variables, which the
  // test below relies on before dividing by g.
  QNumber g(0);
  for (const auto& [v, c] : total->entries) g = gcd(g, c);
  Equation* n = new_equation();
  CoeffList* out = store_in_cache(t);
  if (g.sign() == 0) {
    // A total without variables: nothing to tighten.
    *n = *a;
    out->emplace_back(nullptr, n);
    return;
  }
  // Sums keep the shape they are built in.
  ScopedFlag no_simplify(mgr_->simplification_enabled, false);
  QNumber l(1);
  std::vector<std::pair<QNumber, const Term_*>> frac;
  for (const auto& [v, c] : a->entries) {
    const QNumber ag = c / g;
    const Term_* x = mapper_->to_term(v);
    // Only shared variables may go under the floor, since the floor term ends up in the
    // interpolant. The others stay outside, where later combinations can still cancel them.
    if (x != nullptr && b_colourable(classifier_->classify(x, false)) &&
        !ag.is_integer()) {
      frac.emplace_back(ag, x);
      l = lcm(l, den_of(ag));
    } else {
      n->add_var(ag, v);
    }
  }
  // This must follow the loop over the variables, as it depends on whether anything went under the
  // floor. If nothing did, the constant is floored directly; an integer constant can stay outside
  // because floor(x + n) = floor(x) + n; a fractional one joins the floor, marked by a null term.
  if (a->constant.sign() != 0) {
    const QNumber cg = a->constant / g;
    if (frac.empty()) {
      n->constant = cg.floor();
    } else if (cg.is_integer()) {
      n->constant = cg;
    } else {
      frac.emplace_back(cg, nullptr);
      l = lcm(l, den_of(cg));
    }
  }
  if (!frac.empty()) {
    const Term_* sum = nullptr;
    for (const auto& [q, x] : frac) {
      const Term_* num = mgr_->make_number(q * l);
      const Term_* u = x == nullptr ? num : mgr_->make_times(num, x);
      sum = sum == nullptr ? u : mgr_->make_plus(sum, u);
    }
    // The sum was multiplied by the common denominator l to get integer coefficients, and 1/l
    // undoes that inside the floor. The finished term is wrapped as a variable so that equation
    // arithmetic can carry it like any other.
    const Term_* f =
        mgr_->make_floor(mgr_->make_times(mgr_->make_number(l.inv()), sum));
    n->add_var(QNumber(1), mapper_->get_fake_variable(f));
  }
  out->emplace_back(nullptr, n);
}

// --- root terms with tightening variables ------------------------------------

bool Interpolator::get_laz_next_tvar_values(TVarValues& values) {
  // Counts like an odometer with the last variable fastest: bounds 1 and 2 give (0,0), (0,1),
  // (0,2), (1,0) and so on. A fractional bound is passed by the last step, so 3/2 gives 0, 1, 2.
  // After the final combination all values are back at 0 and the result is false.
  for (std::size_t i = values.size(); i-- > 0;) {
    const QNumber& r = laz_tvars_.at(values[i].first).first;
    QNumber& v = values[i].second.second;
    if (v < r) {
      v += QNumber(1);
      return true;
    }
    v = QNumber(0);
  }
  return false;
}

// Separates the tightening variables from the rest of the equation and builds one disjunct per
// assignment of them, starting from all zeros. The number of disjuncts tried is the product of the
// ranges, so the patterns, which do not depend on the values, are built once beforehand.
const Term_* Interpolator::build_laz_term(Equation* e) {
  if (laz_tvars_.empty()) return build_leq_term(*e, true);
  Equation* r = new_equation();
  TVarValues values;
  for (const auto& [v, a] : e->entries) {
    if (laz_tvars_.count(v) != 0) {
      values.push_back({v, {a, QNumber(0)}});
    } else {
      r->add_var(a, v);
    }
  }
  r->constant = e->constant;
  if (values.empty()) return build_leq_term(*e, true);
  const LeqPattern p = build_laz_leq_pattern(r);
  std::vector<LaZModEqPattern> patterns;
  patterns.reserve(values.size());
  for (const auto& v : values)
    patterns.push_back(build_laz_mod_eq_pattern(laz_tvars_.at(v.first).second));
  const Term_* result = nullptr;
  do {
    // A null subterm means that the assignment cannot occur, and its disjunct is dropped.
    if (const Term_* t = build_laz_tight_subterm(p, patterns, values))
      result = result == nullptr ? t : mgr_->make_or(result, t);
  } while (get_laz_next_tvar_values(values));
  // Every assignment impossible: nothing of A survives.
  return result != nullptr ? result : mgr_->get_false_term();
}

// --- modular equality patterns
// -------------------------------------------------

const Term_* Interpolator::get_interpolant_from_laz_eqproof(
    laz::LaZEqSubProof* p) {
  // Sums the A constraints with their multipliers. No A constraint at all gives true, only A
  // constraints give false, and otherwise the sum is turned into a congruence over the shared
  // variables.
  QNumber l(1);
  bool all_a = true;
  Equation* s = nullptr;
  for (std::size_t i = 0; i < p->constraints.size(); ++i) {
    const int id = p->constraints[i];
    const QNumber& c = p->coeffs[i];
    const TheoryLit lit = to_lit(id);
    l = lcm(l, den_of(c));
    if (lit == tlit_Undef) throw error("unknown constraint in LaZEqSubProof");
    if (a_colourable(classify(lit.atom()))) {
      Equation* r = get_as_rhs(id, c.sign() < 0 ? -1 : 1);
      const QNumber ac = c.sign() < 0 ? c.neg() : c;
      if (s == nullptr) {
        mult(*r, ac);
        s = r;
      } else {
        s = get_comb(nullptr, s, &ac, r);
      }
    } else {
      all_a = false;
    }
  }
  if (s == nullptr) return mgr_->get_true_term();
  if (all_a) return mgr_->get_false_term();
  bool integral = true;
  for (const auto& [v, a] : s->entries) integral = integral && a.is_integer();
  // Gcds and congruences below need integer coefficients, and l is a common multiple of the
  // multipliers' denominators.
  if (!integral) mult(*s, l);
  return build_laz_mod_eq_term(s);
}

// Eliminates the A-local variables from s = 0: together they can produce any multiple of the gcd g
// of their coefficients, so the shared part is fixed modulo g. With u local, 6u + 4y + 8 = 0 gives
// n = -8, r = -8 + 12 = 4, and 4y congruent to 4 modulo 6.
const Term_* Interpolator::build_laz_mod_eq_term(Equation* s) {
  QNumber g(0);
  const Term_* sum = nullptr;
  for (const auto& [v, a] : s->entries) {
    const Term_* t = mapper_->to_term(v);
    if (t == nullptr) throw error("unknown variable in LA(Z) Equation");
    if (b_colourable(classifier_->classify(t, false))) {
      const Term_* u = mgr_->make_times(mgr_->make_number(a), t);
      sum = sum == nullptr ? u : mgr_->make_plus(sum, u);
    } else {
      g = gcd(g, a);
    }
  }
  const QNumber c = s->constant;
  if (sum == nullptr) {
    // Without shared variables the question is whether the local ones can cancel the constant:
    // either it is zero or g divides it.
    const bool holds = c.sign() == 0 || (g.sign() != 0 && (c / g).is_integer());
    return holds ? mgr_->get_true_term() : mgr_->get_false_term();
  }
  const QNumber n = c.neg();
  // No local variables means no slack, so the congruence becomes a plain equality.
  if (g.sign() == 0) return mgr_->make_equal(sum, mgr_->make_number(n));
  // The floor remainder; a truncating one names the same congruence.
  const QNumber r = n - g * (n / g).floor();
  return mgr_->make_int_modular_congruence(g, sum, mgr_->make_number(r));
}

Interpolator::LaZModEqPattern Interpolator::build_laz_mod_eq_pattern(
    Equation* e) {
  // Prepares the guard "A part equals v" for any value v of a tightening variable. Scaling by l
  // makes the coefficients integer, so v must be multiplied by l too, which is why l is kept in
  // the pattern.
  QNumber l(1);
  for (const auto& [v, a] : e->entries) l = lcm(l, den_of(a));
  if (!(l == QNumber(1))) mult(*e, l);
  QNumber ga(0), gall(0);
  const Term_* sum = nullptr;
  for (const auto& [v, a] : e->entries) {
    const Term_* t = mapper_->to_term(v);
    if (t == nullptr) throw error("unknown variable in LA(Z) Equation");
    gall = gcd(gall, a);
    if (b_colourable(classifier_->classify(t, false))) {
      const Term_* u = mgr_->make_times(mgr_->make_number(a), t);
      sum = sum == nullptr ? u : mgr_->make_plus(sum, u);
    } else {
      ga = gcd(ga, a);
    }
  }
  // With no shared variables the term is the number 0, which lets build_laz_tight_subterm decide
  // the guard by arithmetic.
  if (sum == nullptr) sum = mgr_->make_number(0);
  LaZModEqPattern p;
  p.term = sum;
  p.symbol = ga.sign() != 0 ? mgr_->make_int_modular_congruence_symbol(ga)
                            : mgr_->make_equality_symbol(mgr_->get_int_type());
  p.coeff_gcd = gall;
  p.neg_const = e->constant.neg();
  p.den_lcm = l;
  return p;
}

Interpolator::LeqPattern Interpolator::build_laz_leq_pattern(Equation* r) {
  // Finds the factor that makes the coefficients coprime integers. For 2/3 x + 4/3 y, l = 3, g = 2
  // and m = 3/2, giving x + 2y. The factor is returned because the tightening variables'
  // contribution must be scaled alike.
  QNumber l(1);
  for (const auto& [v, a] : r->entries) l = lcm(l, den_of(a));
  QNumber g(0);
  for (const auto& [v, a] : r->entries) g = gcd(g, a * l);
  QNumber m(1);
  if (g.sign() != 0) {
    m = l / g;
    mult(*r, m);
  }
  return {build_leq_term(*r, false), m};
}

const Term_* Interpolator::build_laz_tight_subterm(
    const LeqPattern& p, const std::vector<LaZModEqPattern>& patterns,
    const TVarValues& values) {
  // Sums keep the shape they are built in.
  ScopedFlag no_simplify(mgr_->simplification_enabled, false);
  QNumber s(0), k;
  const Term_* c = nullptr;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const auto& [var, av] = values[i];
    const auto& [a, v] = av;
    s += a * v;
    // The contribution to s counts for every value, but a value that has reached its bound needs
    // no guard: it stands for the full rounding loss, which holds without knowing the remainder.
    if (!(v < laz_tvars_.at(var).first)) continue;
    const LaZModEqPattern& q = patterns[i];
    // All coefficients are multiples of coeff_gcd, so integer variables can reach y only if it is
    // one too. For 4u + 2s - 6 and v = 1, y is 7, not a multiple of 2, and the assignment is
    // impossible; v = 2 gives y = 8 and passes.
    const QNumber y = v * q.den_lcm + q.neg_const;
    if (q.coeff_gcd.sign() == 0 ? y.sign() != 0
                                : !(y / q.coeff_gcd).is_integer())
      return nullptr;
    QNumber n;
    if (mgr_->is_number(q.term->get_symbol(), &n)) {
      if (mgr_->is_int_modular_congruence(q.symbol, &k)) {
        if (!((n - y) / k).is_integer()) return nullptr;
      } else if (!(n == y)) {
        return nullptr;
      }
      continue;
    }
    const Term_* atom =
        mgr_->make_term(q.symbol, {q.term, mgr_->make_number(y)});
    c = c == nullptr ? atom : mgr_->make_and(c, atom);
  }
  // The constraint R + s >= 0, scaled by m, is written as -m * s <= m * R, with m * R already
  // built as the first part of the pattern.
  const QNumber sv = (p.second * s).neg();
  const Term_* last;
  QNumber n;
  if (mgr_->is_number(p.first->get_symbol(), &n)) {
    last = !(n < sv) ? mgr_->get_true_term() : mgr_->get_false_term();
  } else {
    last = mgr_->make_leq(mgr_->make_number(sv), p.first);
  }
  return c == nullptr ? last : mgr_->make_and(c, last);
}

// --- branch and bound
// ------------------------------------------------------------

const Term_* Interpolator::get_interpolant_from_laz_bb_lemma(
    laz::LaZBBLemma* l) {
  auto side = [&](TheoryLit x) {
    const int st = classify(x.atom());
    if (a_colourable(st)) return true;
    if (b_colourable(st)) return false;
    throw error("AB-mixed term in LaZBBLemma");
  };
  // The conflict consists of the negated literals, whose disjunction is the lemma. Hence a single
  // A literal yields its own negation, and two A literals out of three yield the remaining B
  // literal, which the lemma then forces. A shared literal counts as A.
  const TheoryLit lits[3] = {l->lit1, l->lit2, l->lit3};
  const int n = l->lit3 == tlit_Undef ? 2 : 3;
  bool in_a[3];
  int count = 0;
  for (int i = 0; i < n; ++i) count += (in_a[i] = side(lits[i])) ? 1 : 0;
  if (count == 0) return mgr_->get_true_term();
  if (count == n) return mgr_->get_false_term();
  if (count == 1) {
    for (int i = 0; i < n; ++i)
      if (in_a[i]) return mgr_->make_not(lit_term(lits[i]));
  }
  for (int i = 0; i < n; ++i)
    if (!in_a[i]) return lit_term(lits[i]);
  return mgr_->get_true_term();
}

// Gives a branch constraint, which is known only by its id, an atom that can be classified. An
// operator other than LE and GE is recorded as undefined, which makes the root walk throw when it
// combines the branches.
void Interpolator::map_laz_bb_tlit(int id, const LinearTerm& lt) {
  const Term_* s = mgr_->make_number(0);
  for (const auto& [v, a] : lt.equation.entries)
    s = mgr_->make_plus(
        s, mgr_->make_times(mgr_->make_number(a), mapper_->to_term(v)));
  const Term_* b = mgr_->make_number(lt.bound);
  const Term_* atom = nullptr;
  if (lt.op_ == LinearTerm::LE) {
    atom = mgr_->make_leq(s, b);
  } else if (lt.op_ == LinearTerm::GE) {
    atom = mgr_->make_leq(b, s);
  }
  laz_bb_lits_[id] = atom != nullptr ? TheoryLit(atom, false) : tlit_Undef;
}

const Term_* Interpolator::do_get_laz_bb_interpolant(
    laz::LaZInternalBBProof* root) {
  // A destructor does the cleanup so that the branch literals are also dropped when a step throws.
  struct Reset {
    Interpolator* i;
    ~Reset() {
      i->laz_bb_lits_.clear();
      i->in_bb_ = false;
    }
  } reset{this};
  std::unordered_map<proof::Proof*, const Term_*> cache;
  std::vector<proof::Proof*> stack{root};
  while (!stack.empty()) {
    proof::Proof* p = stack.back();
    // A subproof reached from several parents can be on the stack more than once; later
    // occurrences are just popped.
    if (cache.count(p) != 0) {
      stack.pop_back();
      continue;
    }
    auto* bb = dynamic_cast<laz::LaZInternalBBProof*>(p);
    if (bb == nullptr) {
      stack.pop_back();
      cache[p] = do_get_interpolant(p);
      continue;
    }
    const bool l_done = cache.count(bb->left) != 0;
    const bool r_done = cache.count(bb->right) != 0;
    if (!l_done || !r_done) {
      if (!r_done) stack.push_back(bb->right);
      if (!l_done) stack.push_back(bb->left);
      // The branch literals are recorded before the children are processed, since leaf proofs
      // below may use these constraints. The node stays on the stack and is combined on a later
      // visit, once both children are cached.
      map_laz_bb_tlit(bb->left_id, bb->left_term);
      map_laz_bb_tlit(bb->right_id, bb->right_term);
      continue;
    }
    stack.pop_back();
    const TheoryLit ll = to_lit(bb->left_id), rl = to_lit(bb->right_id);
    if (ll == tlit_Undef || rl == tlit_Undef)
      throw error("impossible to classify BB constraint in LaZInternalBBProof");
    int sl = classifier_->classify_atom(ll.atom());
    int sr = classifier_->classify_atom(rl.atom());
    bool use_and;
    // When just one branch atom is known to the classifier, its colour decides for both.
    if ((sl == TAC::UNKNOWN) != (sr == TAC::UNKNOWN)) {
      use_and = b_colourable(sl == TAC::UNKNOWN ? sr : sl);
    } else {
      if (sl == TAC::UNKNOWN) {
        sl = classifier_->classify(ll.atom(), false);
        sr = classifier_->classify(rl.atom(), false);
        if (sl == TAC::UNKNOWN || sr == TAC::UNKNOWN)
          throw error(
              "impossible to classify BB constraint in LaZInternalBBProof");
      }
      // For a B branch, A alone implies both branch interpolants, so they are conjoined. For an A
      // branch, A implies only that one of the two cases holds, so they are disjoined. Atoms that
      // fit both sides take the conjunction, as B is tested first.
      if (b_colourable(sl) && b_colourable(sr)) {
        use_and = true;
      } else if (a_colourable(sl) && a_colourable(sr)) {
        use_and = false;
      } else {
        throw error("incompatible BB constraints in LaZInternalBBProof");
      }
    }
    const Term_* il = cache[bb->left];
    const Term_* ir = cache[bb->right];
    cache[p] = use_and ? mgr_->make_and(il, ir) : mgr_->make_or(il, ir);
  }
  return cache[root];
}

}  // namespace drvk::la
