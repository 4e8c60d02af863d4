// Equality elimination. Every asserted equality over integer terms becomes
// an integer equation of the incremental Diophantine system; when the
// system has no solution the equalities it names are the conflict. Every
// other asserted integer constraint is then rewritten through the
// system's substitutions, divided by the gcd of its coefficients and its
// bound rounded (a tightening): sum a*x <= b over integers becomes
// sum (a/g)*y <= floor(b/g). The tightened constraints are pushed into the
// simplex for the duration of the call, so that a simplex conflict among
// them names the asserted constraints they come from.
//
// The defining constraints, those tight in the current model, are tested
// as equalities in a second, non-incremental system; its refutation is
// the source of the cuts of branch and bound.

#include <algorithm>

#include "engine/theory/laz/lazsolver.h"
#include "engine/utils/logger.h"

namespace drvk::laz {

// Builds the integer equation of constraint c once and memoizes it in equations_. Null is stored
// too, so a constraint that is a disequality, has a non-integer variable or has no variables is
// rejected at once on later calls. The map keeps the pointer; callers only borrow it. For an
// inequality the result describes its boundary, sum a*x + const = 0.
Equation* Solver::get_equation(int c) {
  auto found = equations_.find(c);
  if (found != equations_.end()) return found->second;
  const la::LinearTerm& t = get_linear_term(c);
  if (t.op_ == la::LinearTerm::NE || t.op_ == la::LinearTerm::NONE) {
    equations_[c] = nullptr;
    return nullptr;
  }
  auto* e = new Equation();
  QNumber l(1);
  bool integral = true;
  for (const auto& [x, a] : t.equation.entries) {
    if (!has_int_term(x)) {
      integral = false;
      break;
    }
    e->add_var(a, x);
    // l gathers the lcm of the coefficient denominators, so one multiplication clears them all.
    // For x/2 + y/3 <= 1/4, l is 6 and the entries become 3x + 2y, with a scaled bound of 3/2.
    if (!a.is_integer()) l = lcm(l, a.get_den());
  }
  if (!(l == QNumber(1))) e->mult(l);
  if (!integral || e->entries.empty()) {
    delete e;
    equations_[c] = nullptr;
    return nullptr;
  }
  QNumber b = t.bound * l;
  if (t.op_ == la::LinearTerm::LT) b -= 1;
  if (t.op_ == la::LinearTerm::GT) b += 1;
  b.self_neg();
  // A bound can stay fractional after scaling by l. With 3/2, b is -3/2 here, so the entries are
  // doubled to 6x + 4y and -3 is added as the constant. The multiplication has to come before
  // add_const, because b is replaced by its numerator and must not be scaled again.
  if (!b.is_integer()) {
    e->mult(b.get_den());
    b = b.get_num();
  }
  e->add_const(b);
  equations_[c] = e;
  return e;
}

// Registers the tightened constraint with the simplex on first use and marks it assumed on each
// use. On false the caller does not push n, which loses a tightening but no asserted constraint.
bool Solver::tell_tightened(int n, const la::LinearTerm& nt) {
  if (la_solver_->constraints_.count(n) == 0 &&
      !constraint_mapper_->tell_constraint(la_solver_, n, nt, true, nullptr)) {
    return false;
  }
  la_solver_->constraints_.at(n).assumed = true;
  return true;
}

// Turns the refutation held by dioph_ into conflict_, the ids of the equalities involved.
// Coefficients are requested only when proofs are enabled, and the previous proof is released
// before it is replaced.
void Solver::record_eq_conflict() {
  conflict_.clear();
  conflict_coeffs_.clear();
  dioph_.get_unsat_proof(&conflict_,
                         proofs_enabled_ ? &conflict_coeffs_ : nullptr);
  if (proofs_enabled_) {
    if (conflict_proof_ != nullptr) conflict_proof_->release();
    conflict_proof_ = new LaZEqSubProof(conflict_, conflict_coeffs_);
    conflict_proof_ready_ = true;
  }
  ++num_eq_conflicts_;
}

bool Solver::check_equalities() {
  if (integrality_ != 0 || !config_->laz_equality_elimination) return true;
  bool ok = true;
  for (int c : stacked_constraints(la_solver_)) {
    const la::LinearTerm& lt = get_linear_term(c);
    if (lt.op_ != la::LinearTerm::EQ) continue;
    Equation* e = get_equation(c);
    // The system is incremental, so equalities it already holds are not added again.
    if (e == nullptr || dioph_.has_equation(c)) continue;
    dioph_changed_ = true;
    for (const auto& [v, a] : e->entries) fresh_vars_->forget(v);
    if (!dioph_.add_equation(c, *e)) {
      record_eq_conflict();
      ok = false;
      break;
    }
  }
  // Cached tightenings were computed with the old set of equations. Resetting the position to -1
  // makes the next substitution pass rewrite the whole stack. This also runs after a conflict,
  // since the flag is set before the equation is added.
  if (dioph_changed_) {
    substituted_upto_ = -1;
    tightening_cache_.clear();
    dioph_changed_ = false;
  }
  return ok;
}

// Returns l_False with the reason in conflict_, l_True when integrality_ is already set or the
// internal search succeeds, and l_Undef when nothing was decided.
lbool Solver::check_substitute_equalities(const LitSet& lemma_lits,
                                          bool complete) {
  if (integrality_ != 0) return l_True;
  const bool verbose = logger_->get_verbosity() >= 4;
  std::vector<int> pushed;
  bool rewrite_conflict = false;
  int pos = 0;
  for (int c : stacked_constraints(la_solver_)) {
    // The position advances for ignored constraints too, so it stays the index in the simplex
    // stack that substituted_upto_ is compared with.
    const int here = pos++;
    const TheoryLit lit = term_mapper_->constraint_to_lit(c);
    if (lit != tlit_Undef && lemma_lits.count(lit) != 0) {
      if (verbose) {
        log() << "ignoring constraint: " << c
              << " (linear: " << get_linear_term(c) << ")" << endlog;
      }
      continue;
    }
    if (here <= substituted_upto_) {
      const int n = find_in_tightening_cache(c);
      // No cache entry at an already visited position means that no tightening was recorded, as
      // for an equality, so the rewrite is not tried again.
      if (n < 0) continue;
      // Id 0 marks a constraint whose rewritten form was false by itself; its premises are stored
      // under key 0.
      if (n == 0) {
        conflict_ = tightening_premises_[0];
        rewrite_conflict = true;
        break;
      }
      if (verbose) {
        log() << "substitution found in cache: " << get_linear_term(c)
              << " --> " << get_linear_term(n) << endlog;
      }
      const la::LinearTerm& nt = get_linear_term(n);
      if (!nt.is_true() && tell_tightened(n, nt)) pushed.push_back(n);
      continue;
    }
    substituted_upto_ = here;
    const la::LinearTerm lt = get_linear_term(c);
    if (lt.op_ == la::LinearTerm::EQ) continue;
    Equation* e = get_equation(c);
    if (e == nullptr) continue;
    Equation w;
    std::vector<int> ids;
    QNumber g;
    std::vector<QNumber> coeffs;
    if (!dioph_.apply_substitution(*e, &w, &ids, proofs_enabled_ ? &g : nullptr,
                                   proofs_enabled_ ? &coeffs : nullptr)) {
      tightening_cache_.erase(c);
      continue;
    }
    // The premises are the equalities used by the substitution plus c itself, since the tightened
    // constraint follows only from all of them together.
    ids.push_back(c);
    if (verbose) log() << "substitution: " << *e << " --> " << w << endlog;
    // The equation of a strict bound is that of the non-strict bound one
    // step inside it, so the tightened constraint is non-strict.
    la::LinearTerm nt;
    nt.op_ = lt.op_ == la::LinearTerm::LT   ? la::LinearTerm::LE
             : lt.op_ == la::LinearTerm::GT ? la::LinearTerm::GE
                                            : lt.op_;
    for (const auto& [v, a] : w.entries) {
      if (a.sign() != 0) nt.equation.entries.emplace_back(v, a);
    }
    // The constant sits on the left, so the bound is its negation. If w is 3x + 2y - 3/2, an upper
    // bound of 3/2 rounds down to 1 and a lower bound rounds up to 2.
    QNumber b = w.constant.neg();
    if (nt.op_ == la::LinearTerm::GE) {
      b = b.is_integer() ? b : b.floor() + QNumber(1);
    } else {
      b = b.floor();
    }
    nt.bound = b;
    // Substitution can cancel all variables: under x = y, x - y <= -1 becomes 0 <= -1, a conflict
    // that needs no simplex.
    if (nt.is_false()) {
      conflict_ = ids;
      tightening_premises_[0] = ids;
      tightening_cache_[c] = 0;
      rewrite_conflict = true;
      break;
    }
    const int n = new_constraint_id();
    linear_terms_[n] = nt;
    tightening_premises_[n] = ids;
    if (proofs_enabled_) tightening_coeffs_[n] = {g, coeffs};
    // A trivially true result is cached but not pushed, as it cannot constrain the simplex.
    if (!nt.is_true() && tell_tightened(n, nt)) pushed.push_back(n);
    tightening_cache_[c] = n;
  }
  // Nothing has been pushed yet, so this return needs no pops.
  if (rewrite_conflict) {
    ++num_eq_elim_tightening_conflicts_;
    log() << "conflict found while substituting equalities" << endlog;
    return l_False;
  }
  lbool result = l_Undef;
  size_t npushed = 0;
  bool simplex_conflict = false;
  for (int n : pushed) {
    // Counted before the push, so the constraint that fails is popped as well and the simplex
    // stack returns to its former height.
    ++npushed;
    if (!la_solver_->push_constraint(n) || !la_solver_->check(false)) {
      simplex_conflict = true;
      break;
    }
  }
  if (simplex_conflict) {
    ++num_eq_elim_tightening_conflicts_;
    std::vector<int> sc;
    sc.swap(la_solver_->conflict_);
    if (proofs_enabled_) {
      proof::Proof* p = la_solver_->get_conflict_proof();
      if (conflict_proof_ != nullptr) conflict_proof_->release();
      conflict_proof_ = p != nullptr ? get_tightening_proof(p) : nullptr;
      conflict_proof_ready_ = conflict_proof_ != nullptr;
    }
    conflict_.clear();
    // Tightened ids mean nothing to the caller, so each is replaced by its premises; other ids are
    // asserted constraints and stay as they are.
    for (int k : sc) {
      auto it = tightening_premises_.find(k);
      if (it != tightening_premises_.end()) {
        conflict_.insert(conflict_.end(), it->second.begin(), it->second.end());
      } else {
        conflict_.push_back(k);
      }
    }
    result = l_False;
  } else if (config_->laz_internal_branch_and_bound && complete) {
    int limit = config_->laz_internal_branch_and_bound_limit;
    // A limit of 1 selects an automatic one based on the number of variables: 40 variables give
    // 100, 2500 give 1000.
    if (limit == 1) {
      const int n = static_cast<int>(constraint_mapper_->get_all_vars().size());
      limit = std::clamp(n, 100, 1000);
    }
    // The search runs while the tightened constraints are still pushed. A result of 0 leaves the
    // answer at l_Undef.
    const int r = internal_bb(lemma_lits, static_cast<unsigned>(limit));
    if (r > 0) {
      integrality_ = r == 1 ? 3 : 4;
      result = l_True;
    } else if (r < 0) {
      ++num_internal_bb_conflicts_;
      result = l_False;
    }
  }
  for (size_t i = 0; i < npushed; ++i) la_solver_->pop_constraint();
  return result;
}

// Collects the constraints tight in the model of s, which defining_constraints_infeasible then
// tests, and computes a coefficient bound. The collected equations still belong to equations_.
void Solver::identify_defining_constraints(la::Solver* s) {
  defining_dioph_.reset();
  defining_constraints_.clear();
  max_defining_coeff_ = 0;
  long k = 0;
  const bool verbose = logger_->get_verbosity() >= 4;
  for (int c : stacked_constraints(s)) {
    const TheoryLit lit = term_mapper_->constraint_to_lit(c);
    const Term_* atom = lit == tlit_Undef ? nullptr : lit.atom();
    if (atom != nullptr && bb_constraints_.count(atom) != 0) continue;
    Equation* e = get_equation(c);
    if (e == nullptr) continue;
    // Constraints in extended_bb_constraints_ may be defining, but they do not count towards k or
    // the largest coefficient.
    if (atom == nullptr || extended_bb_constraints_.count(atom) == 0) {
      ++k;
      for (const auto& [v, a] : e->entries) {
        if (max_defining_coeff_ < abs(a)) max_defining_coeff_ = abs(a);
      }
    }
    if (eval_to_zero(s, *e)) {
      defining_constraints_[c] = e;
      if (verbose) {
        log() << "found defining constraint: " << c << ", eq: " << *e << endlog;
      }
    }
  }
  // With a largest coefficient of 3 over 4 counted constraints, the bound is 3 * 400 = 1200; with
  // none counted it is 0.
  max_defining_coeff_ *= QNumber(100 * k);
  if (verbose) {
    log() << "alpha = " << max_defining_coeff_ << " (on " << k
          << " constraints)" << endlog;
  }
}

// True means the tight constraints, taken as equalities, have no common integer solution. Adding
// an equation may already show this; otherwise the final check decides.
bool Solver::defining_constraints_infeasible() {
  for (const auto& [c, e] : defining_constraints_) {
    for (const auto& [v, a] : e->entries) fresh_vars_->forget(v);
    if (!defining_dioph_.add_equation(c, *e)) return true;
  }
  return !defining_dioph_.check();
}

bool Solver::eval_to_zero(la::Solver* s, const Equation& e) const {
  la::DNumber sum(e.constant);
  for (const auto& [v, a] : e.entries) {
    la::DNumber x;
    s->get_abstract_value(v, &x);
    sum += x * a;
  }
  // Both parts must vanish. The equation of x < 5 is x - 4 = 0, so a model value of 5 - delta
  // gives 1 - delta and the constraint is not tight, while 4 gives zero.
  return sum.real().sign() == 0 && sum.delta().sign() == 0;
}

const Term_* Solver::get_term(const QNumber& q) {
  auto it = number_terms_.find(q);
  if (it != number_terms_.end()) return it->second;
  const Term_* t = mgr_->make_number(q);
  number_terms_.emplace(q, t);
  return t;
}

// A variable that stands for a row is expanded into the sum of the row's other entries, skipping x
// itself. The result is null if the row has no other entry.
const Term_* Solver::get_term_for_var(int x) {
  if (!constraint_mapper_->is_equation_var(x)) return term_mapper_->term(x);
  const Term_* sum = nullptr;
  for (const auto& [v, a] : constraint_mapper_->get_equation(x)->entries) {
    if (v == x) continue;
    const Term_* p = mgr_->make_times(get_term(a), term_mapper_->term(v));
    sum = sum == nullptr ? p : mgr_->make_plus(sum, p);
  }
  return sum;
}

}  // namespace drvk::laz
