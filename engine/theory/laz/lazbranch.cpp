// Branch and bound. A complete check whose simplex model gives an integer
// variable x the value v leaves the lemma
//   (x <= floor(v)) or (floor(v) + 1 <= x)
// for the search. Every second time, the constraints tight at the current
// vertex are tested as equalities: when they have no integer solution, the
// refutation sum a_i*x_i + c = 0 (gcd of the a_i not dividing c) gives the
// cut (t <= floor(-c)) or (floor(-c) + 1 <= t), t = sum a_i*x_i, which the
// model violates, or a lemma that splits one tight constraint t <= b into
// t = b and t <= b - 1.
//
// The internal branch and bound searches for an integral model itself, on a
// private simplex holding a reduced copy of the problem: constraints of
// variables bounded from one side only are dropped (the variable is set
// afterwards), and the Diophantine substitutions replace the equalities. It
// is a depth-first search over frames of two branch constraints each; a
// frame collects the constraints its failures depend on, which gives
// backjumping over right branches and, at the root, the conflict.

#include <algorithm>
#include <typeinfo>

#include "engine/proofs/classifier.h"
#include "engine/theory/laz/lazsolver.h"
#include "engine/utils/exception.h"
#include "engine/utils/logger.h"

namespace drvk::laz {

namespace {

bool is_integral(const la::DNumber& v) {
  return v.real().is_integer() && v.delta().sign() == 0;
}

void sort_unique(std::vector<int>& v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

}  // namespace

bool Solver::branch_and_bound(const LitSet& lemma_lits,
                              const itp::AtomClassifier* classifier) {
  (void)lemma_lits;
  if (model_is_integral(false)) {
    log() << "found integral model" << endlog;
    return true;
  }
  log() << "non-integral solution found,"
        << " determining constraints for B&B" << endlog;
  const int mode = config_->laz_cuts_from_proofs_mode;
  if (mode != 0 && cuts_countdown_ != 0 && --cuts_countdown_ == 0) {
    cuts_countdown_ = cuts_period_;
    identify_defining_constraints(la_solver_);
    if (defining_constraints_infeasible() && good_unsat_proof()) {
      bool built = true;
      if (mode == 3) {
        built = build_branch_and_bound_clause_from_defining_constraint();
      } else if (classifier == nullptr) {
        build_branch_and_bound_clause_from_unsat_proof();
      } else {
        const Term_* t = nullptr;
        for (const auto& [x, a] : def_unsat_equation_.entries) {
          if (a.sign() == 0) continue;
          const Term_* p = mgr_->make_times(get_term(a), term_mapper_->term(x));
          t = t == nullptr ? p : mgr_->make_plus(t, p);
        }
        if (t != nullptr &&
            !classifier->get_compatible_groups(t, false).empty()) {
          build_branch_and_bound_clause_from_unsat_proof();
        } else {
          built = build_branch_and_bound_clause_from_defining_constraint();
        }
      }
      if (built) {
        ++num_extended_bb_lemmas_;
        return true;
      }
    }
  }
  build_branch_and_bound_clause_from_var();
  ++num_normal_bb_lemmas_;
  return true;
}

void Solver::note_lemma_atom(const Term_* atom) {
  if (!term_mapper_->is_mapped(atom)) lemma_atoms_.insert(atom);
}

void Solver::build_branch_and_bound_clause_from_var() {
  log() << "building B&B clause from violated int var" << endlog;
  const int x =
      bb_candidates_[draw(static_cast<std::uint32_t>(bb_candidates_.size()))];
  const Term_* t = get_term_for_var(x);
  if (logger_->get_verbosity() >= 4) {
    log() << "found violated var: " << x << ", term: " << t->to_str() << endlog;
  }
  QNumber f;
  la_solver_->get_floor_value(x, &f);
  bb_clause_.clear();
  bb_clause_.push_back(mgr_->make_leq(t, get_term(f)));
  bb_clause_.push_back(mgr_->make_leq(get_term(f + QNumber(1)), t));
  if (coin()) std::swap(bb_clause_[0], bb_clause_[1]);
  if (logger_->get_verbosity() >= 4) {
    log() << "B&B clause is: " << bb_clause_[0]->to_str() << " | "
          << bb_clause_[1]->to_str() << endlog;
  }
  bb_clause_extended_ = false;
  for (const Term_* a : bb_clause_) {
    note_lemma_atom(a);
    bb_constraints_.insert(a);
  }
  bb_candidates_.clear();
}

bool Solver::good_unsat_proof() {
  def_unsat_proof_.clear();
  std::vector<QNumber> coeffs;
  defining_dioph_.get_unsat_proof(&def_unsat_proof_, &coeffs);
  log() << "defining constraints infeasible, conflict of size "
        << def_unsat_proof_.size() << endlog;
  def_unsat_equation_ = Equation();
  for (size_t i = 0; i < def_unsat_proof_.size(); ++i) {
    auto it = defining_constraints_.find(def_unsat_proof_[i]);
    if (it == defining_constraints_.end()) return false;
    if (i == 0) {
      def_unsat_equation_ = *it->second;
      def_unsat_equation_.mult(coeffs[0]);
    } else {
      def_unsat_equation_.comb_with(*it->second, coeffs[i]);
    }
  }
  if (logger_->get_verbosity() >= 4) {
    log() << "def_unsat_proof: " << def_unsat_equation_ << endlog;
  }
  def_unsat_gcd_ = 0;
  for (const auto& [x, a] : def_unsat_equation_.entries) {
    if (a.sign() == 0) continue;
    def_unsat_gcd_ =
        def_unsat_gcd_.sign() == 0 ? abs(a) : gcd(def_unsat_gcd_, a);
  }
  if (def_unsat_gcd_.sign() == 0) return false;
  const QNumber threshold = def_unsat_gcd_ * max_defining_coeff_;
  log() << "threshold: " << threshold << endlog;
  for (const auto& [x, a] : def_unsat_equation_.entries) {
    if (threshold < abs(a)) return false;
  }
  return true;
}

void Solver::build_branch_and_bound_clause_from_unsat_proof() {
  if (logger_->get_verbosity() >= 4) {
    log() << "building B&B clause from unsat proof: " << def_unsat_equation_
          << endlog;
  }
  def_unsat_equation_.mult(def_unsat_gcd_.inv());
  const Term_* t = nullptr;
  for (const auto& [x, a] : def_unsat_equation_.entries) {
    if (a.sign() == 0) continue;
    const Term_* p = mgr_->make_times(get_term(a), term_mapper_->term(x));
    t = t == nullptr ? p : mgr_->make_plus(t, p);
  }
  const QNumber k = def_unsat_equation_.constant.neg().floor();
  bb_clause_.clear();
  bb_clause_.push_back(mgr_->make_leq(t, get_term(k)));
  bb_clause_.push_back(mgr_->make_leq(get_term(k + QNumber(1)), t));
  if (logger_->get_verbosity() >= 4) {
    log() << "B&B clause is: " << bb_clause_[0]->to_str() << " | "
          << bb_clause_[1]->to_str() << endlog;
  }
  bb_clause_extended_ = true;
  for (const Term_* a : bb_clause_) mark_extended_bb_constraint(a);
}

bool Solver::build_branch_and_bound_clause_from_defining_constraint() {
  log() << "building extended B&B clause from defining constraint" << endlog;
  // Only constraints with an atom and integral coefficients: with others,
  // t <= b - 1 would not be the complement of t = b within t <= b.
  std::vector<int> cands;
  for (const auto& [c, e] : defining_constraints_) {
    if (term_mapper_->constraint_to_lit(c) == tlit_Undef) continue;
    const la::LinearTerm& lt = get_linear_term(c);
    if (lt.op_ == la::LinearTerm::EQ || !lt.bound.is_integer()) continue;
    bool integral = true;
    for (const auto& [x, a] : lt.equation.entries) {
      integral = integral && a.is_integer();
    }
    if (integral) cands.push_back(c);
  }
  if (cands.empty()) return false;
  const int k = cands[draw(static_cast<std::uint32_t>(cands.size()))];
  const la::LinearTerm& lt = get_linear_term(k);
  const Term_* t = get_term(QNumber(0));
  for (const auto& [x, a] : lt.equation.entries) {
    t = mgr_->make_plus(t,
                        mgr_->make_times(get_term(a), term_mapper_->term(x)));
  }
  QNumber b = lt.bound;
  const Term_* bound_atom;
  if (lt.op_ == la::LinearTerm::LT || lt.op_ == la::LinearTerm::LE) {
    if (lt.op_ == la::LinearTerm::LT) b -= 1;
    bound_atom = mgr_->make_leq(t, get_term(b - QNumber(1)));
  } else {
    if (lt.op_ == la::LinearTerm::GT) b += 1;
    bound_atom = mgr_->make_leq(get_term(b + QNumber(1)), t);
  }
  const Term_* eq_atom = mgr_->make_equal(t, get_term(b));
  const TheoryLit l = term_mapper_->constraint_to_lit(k);
  const Term_* neg = l.negated() ? l.atom() : mgr_->make_not(l.atom());
  bb_clause_ = {neg, eq_atom, bound_atom};
  if (logger_->get_verbosity() >= 4) {
    log() << "B&B clause is: " << neg->to_str() << " | " << eq_atom->to_str()
          << " | " << bound_atom->to_str() << endlog;
  }
  bb_clause_extended_ = true;
  mark_extended_bb_constraint(eq_atom);
  mark_extended_bb_constraint(bound_atom);
  bb_candidates_.clear();
  return true;
}

void Solver::mark_extended_bb_constraint(const Term_* atom) {
  if (term_mapper_->is_mapped(atom)) return;
  lemma_atoms_.insert(atom);
  extended_bb_constraints_.insert(atom);
}

bool Solver::equation_is_good_for_bb(int var) const {
  for (const auto& [v, a] : constraint_mapper_->get_equation(var)->entries) {
    if (v == var) continue;
    if (dioph_.is_artificial_var(v, false) || !has_int_term(v)) return false;
  }
  return true;
}

bool Solver::var_is_good_for_bb(int var) const {
  if (!constraint_mapper_->is_equation_var(var)) {
    return !dioph_.is_artificial_var(var, false);
  }
  for (const auto& [v, a] : constraint_mapper_->get_equation(var)->entries) {
    if (v != var && dioph_.is_artificial_var(v, false)) return false;
  }
  return true;
}

int Solver::find_in_tightening_cache(int c) const {
  auto it = tightening_cache_.find(c);
  return it == tightening_cache_.end() ? -1 : it->second;
}

proof::Proof* Solver::get_tightening_proof(proof::Proof* p) {
  tightening_proof_memo_.clear();
  const int mark = term_mapper_->next_var;
  auto give_back = [&] {
    for (auto& [from, to] : tightening_proof_memo_) to->release();
    tightening_proof_memo_.clear();
    if (term_mapper_->next_var > mark) term_mapper_->free_vars_upto(mark);
  };
  std::vector<proof::Proof*> stack{p};
  auto rebuilt = [&](proof::Proof* q) -> proof::Proof* {
    auto it = tightening_proof_memo_.find(q);
    if (it == tightening_proof_memo_.end()) return nullptr;
    it->second->retain();
    return it->second;
  };
  while (!stack.empty()) {
    proof::Proof* n = stack.back();
    if (tightening_proof_memo_.count(n) != 0) {
      stack.pop_back();
      continue;
    }
    proof::Proof* children[2] = {nullptr, nullptr};
    int nchildren = 0;
    if (auto* h = dynamic_cast<la::LaHyp*>(n)) {
      auto it = tightening_premises_.find(h->cid);
      if (it == tightening_premises_.end()) {
        n->retain();
        tightening_proof_memo_[n] = n;
      } else {
        auto tc = tightening_coeffs_.find(h->cid);
        tightening_proof_memo_[n] = new LaZTighteningProof(
            it->second,
            tc == tightening_coeffs_.end() ? std::vector<QNumber>()
                                           : tc->second.second,
            tc == tightening_coeffs_.end() ? QNumber(1) : tc->second.first,
            term_mapper_->next_var++);
      }
      stack.pop_back();
      continue;
    }
    if (auto* c = dynamic_cast<la::LaComb*>(n)) {
      children[0] = c->premise1;
      children[1] = c->premise2;
      nchildren = 2;
    } else if (auto* q = dynamic_cast<la::LaNeq*>(n)) {
      children[0] = q->premise_lt;
      children[1] = q->premise_gt;
      nchildren = 2;
    } else if (auto* i = dynamic_cast<la::LaCombImp*>(n)) {
      children[0] = i->premise;
      nchildren = 1;
    }
    bool missing = nchildren == 0;
    for (int k = 0; k < nchildren; ++k)
      missing = missing || children[k] == nullptr;
    if (missing) {
      const std::string name = typeid(*n).name();
      give_back();
      p->release();
      throw Exception("Unrecognized proof rule: " + name, true);
    }
    bool ready = true;
    for (int k = 0; k < nchildren; ++k) {
      if (tightening_proof_memo_.count(children[k]) == 0) {
        stack.push_back(children[k]);
        ready = false;
      }
    }
    if (!ready) continue;
    proof::Proof* out;
    if (auto* c = dynamic_cast<la::LaComb*>(n)) {
      out =
          new la::LaComb(c->coeff1.get(), rebuilt(children[0]), c->coeff2.get(),
                         rebuilt(children[1]), c->kind, c->sign, c->cmp);
    } else if (auto* q = dynamic_cast<la::LaNeq*>(n)) {
      out = new la::LaNeq(q->cid, rebuilt(children[0]), rebuilt(children[1]));
    } else {
      auto* i = static_cast<la::LaCombImp*>(n);
      out = new la::LaCombImp(i->cid, i->side, rebuilt(children[0]));
    }
    tightening_proof_memo_[n] = out;
    stack.pop_back();
  }
  proof::Proof* result = rebuilt(p);
  give_back();
  p->release();
  return result;
}

// The internal branch and bound.

int Solver::internal_bb(const LitSet& lemma_lits, unsigned limit) {
  ++num_internal_bb_calls_;
  const lbool r = internal_bb_init(lemma_lits);
  if (r != l_Undef) {
    internal_bb_deinit();
    return r == l_True ? 2 : -1;
  }
  bb_stack_.clear();
  conflict_.clear();
  unsigned branches = 0;
  int depth = 0;
  proof::Proof* in_hand = nullptr;
  bool node = true;
  const bool cuts = config_->laz_cuts_from_proofs_mode == 1;
  const bool verbose = logger_->get_verbosity() >= 4;
  int result = 0;
  auto go_right = [&](BBFrame& f, bool pop_left) {
    if (pop_left) bb_solver_->pop_constraint();
    const int rc = f.right;
    if (verbose) {
      log() << "internal BB: going right, constraint: " << rc << ", "
            << linear_terms_[rc] << endlog;
    }
    ++branches;
    f.right = -rc;
    node = true;
    if (bb_push_and_check(rc)) return true;
    log() << "internal BB: conflict right!" << endlog;
    bb_conflict(f, rc);
    bb_solver_->pop_constraint();
    return false;
  };
  // Ends the search without an answer.
  auto give_up = [&] {
    conflict_.clear();
    bb_stack_.clear();
    ++num_internal_bb_timeouts_;
    internal_bb_deinit();
    result = 0;
  };
  for (;;) {
    if (node) {
      if (internal_bb_model_is_integral()) {
        log() << "internal BB: found integral model" << endlog;
        for (int i = 0; i < depth; ++i) bb_solver_->pop_constraint();
        bb_stack_.clear();
        internal_bb_deinit();
        conflict_.clear();
        result = 1;
        break;
      }
      log() << "internal BB: non-integral solution found,"
            << " determining constraints for B&B" << endlog;
      if (!bb_stack_.empty()) {
        const BBFrame& top = bb_stack_.back();
        BBVarScore& s = bb_var_scores_[top.var];
        // Nodes below a left branch count on the left, below a right
        // branch on the right.
        if (top.right > 0) {
          s.left_sum += bb_candidates_.size();
          ++s.left_count;
        } else {
          s.right_sum += bb_candidates_.size();
          ++s.right_count;
        }
      }
      if (!internal_bb_branch(cuts)) {
        log() << "internal BB: couldn't find "
              << "a suitable variable for branching" << endlog;
        bb_candidates_.clear();
        give_up();
        break;
      }
      bb_candidates_.clear();
    }
    if (limit != 0 && branches >= limit) {
      log() << "internal BB: reached limit on branches" << endlog;
      give_up();
      break;
    }
    BBFrame& f = bb_stack_.back();
    if (f.left > 0) {
      const int lc = f.left;
      if (verbose) {
        log() << "internal BB: going left, constraint: " << lc << ", "
              << linear_terms_[lc] << endlog;
      }
      ++depth;
      ++branches;
      f.left = -lc;
      node = true;
      if (bb_push_and_check(lc)) continue;
      log() << "internal BB: conflict left!" << endlog;
      bb_conflict(f, lc);
      bb_solver_->pop_constraint();
      if (go_right(f, false)) continue;
    } else if (f.right > 0) {
      if (go_right(f, true)) continue;
    } else {
      bb_solver_->pop_constraint();
    }
    // f is exhausted: backtrack.
    const int fl = std::abs(f.left), fr = std::abs(f.right);
    if (bb_stack_.size() == 1) {
      log() << "internal BB: final conflict!" << endlog;
      conflict_.clear();
      std::vector<int> reasons(f.reasons.begin(), f.reasons.end());
      std::sort(reasons.begin(), reasons.end());
      for (int c : reasons) {
        if (c == fl || c == fr) continue;
        if (verbose) log() << " BB: constr: " << c << endlog;
        auto it = tightening_premises_.find(c);
        if (it != tightening_premises_.end()) {
          conflict_.insert(conflict_.end(), it->second.begin(),
                           it->second.end());
        } else {
          conflict_.push_back(c);
        }
      }
      sort_unique(conflict_);
      if (proofs_enabled_) in_hand = bb_frame_proof(f);
      log() << "internal BB: backtracking" << endlog;
      bb_stack_.pop_back();
      internal_bb_deinit();
      result = -1;
      break;
    }
    f.reasons.erase(fl);
    f.reasons.erase(fr);
    BBFrame& p = bb_stack_[bb_stack_.size() - 2];
    const bool under_left = p.right > 0;
    if (under_left && f.reasons.count(std::abs(p.left)) == 0) {
      log() << "internal BB: backjumping over "
            << "constraint: " << p.right << endlog;
      p.right = -p.right;
      p.reasons.clear();
    }
    if (proofs_enabled_) {
      const int under = under_left ? std::abs(p.left) : std::abs(p.right);
      proof::Proof* fp = bb_frame_proof(f);
      auto& slot = bb_constraint_proofs_[under];
      if (slot != nullptr) slot->release();
      slot = fp;
      log() << "internal BB: "
            << "attached proof to constraint: " << under << endlog;
    }
    p.reasons.insert(f.reasons.begin(), f.reasons.end());
    log() << "internal BB: backtracking" << endlog;
    node = false;
    bb_stack_.pop_back();
    --depth;
  }
  num_internal_bb_branches_ += branches;
  if (in_hand != nullptr) {
    if (conflict_proof_ != nullptr) conflict_proof_->release();
    conflict_proof_ = in_hand;
    conflict_proof_ready_ = true;
  }
  return result;
}

bool Solver::bb_push_and_check(int c) {
  const bool pushed = bb_solver_->push_constraint(c);
  return bb_solver_->check(false) && pushed;
}

void Solver::bb_conflict(BBFrame& f, int branch) {
  conflict_.clear();
  conflict_.swap(bb_solver_->conflict_);
  if (proofs_enabled_) {
    proof::Proof* p = bb_solver_->get_conflict_proof();
    proof::Proof* tp = p != nullptr ? get_tightening_proof(p) : nullptr;
    auto& slot = bb_constraint_proofs_[branch];
    if (slot != nullptr) slot->release();
    slot = tp;
    log() << "internal BB: attached proof to "
          << "constraint: " << branch << endlog;
  }
  f.reasons.insert(conflict_.begin(), conflict_.end());
}

proof::Proof* Solver::bb_frame_proof(const BBFrame& f) {
  const int l = std::abs(f.left), r = std::abs(f.right);
  auto li = bb_constraint_proofs_.find(l);
  auto ri = bb_constraint_proofs_.find(r);
  proof::Proof* lp = li == bb_constraint_proofs_.end() ? nullptr : li->second;
  proof::Proof* rp = ri == bb_constraint_proofs_.end() ? nullptr : ri->second;
  if (rp == nullptr) {
    if (lp != nullptr) lp->retain();
    return lp;
  }
  return new LaZInternalBBProof(lp, rp, l, r, linear_terms_[l],
                                linear_terms_[r]);
}

lbool Solver::internal_bb_init(const LitSet& lemma_lits) {
  delete bb_solver_;
  bb_solver_ = nullptr;
  delete bb_constraint_mapper_;
  bb_constraint_mapper_ = nullptr;
  bb_eliminated_.clear();
  bb_cube_constraints_.clear();
  bb_constraint_proofs_.clear();
  log() << "initializing internal Branch&Bound" << endlog;
  bb_term_mapper_ = std::make_unique<la::LinearTermMapper>(mgr_);
  bb_term_mapper_->next_var = term_mapper_->next_var;
  bb_solver_ = create_bb_solver();
  bb_solver_->deduction_level_ = 0;
  // Every variable keeps a value of its own.
  bb_solver_->remove_unconstrained_ = false;
  bb_solver_->proofs_enabled_ = proofs_enabled_;
  bb_solver_->greedy_threshold_ = la_solver_->greedy_threshold_;
  bb_solver_->set_termination_test(termination_test_);
  bb_constraint_mapper_ =
      new la::ConstraintMapper(bb_term_mapper_.get());
  bb_constraint_mapper_->set_proof_logging(proofs_enabled_);
  const bool verbose = logger_->get_verbosity() > 3;
  std::unordered_set<int> skip;
  const bool elim = should_use_laz_equality_elimination();
  const std::vector<int> stack = stacked_constraints(la_solver_);
  auto tightened = [&](int k) {
    const int n = find_in_tightening_cache(k);
    return n > 0 ? n : k;
  };
  for (int k : stack) {
    const TheoryLit lit = term_mapper_->constraint_to_lit(k);
    if (lit != tlit_Undef && lemma_lits.count(lit) != 0) {
      skip.insert(k);
      continue;
    }
    const int kk = tightened(k);
    const la::LinearTerm& lt = get_linear_term(kk);
    if (lt.is_true()) {
      skip.insert(kk);
      continue;
    }
    if (elim && !proofs_enabled_ && constr_is_int(kk)) {
      if (lt.op_ == la::LinearTerm::EQ) {
        skip.insert(kk);
        if (verbose) {
          log() << (kk == k ? "original " : "") << "constraint " << kk
                << ", (linear: " << lt << ")"
                << " redundant because EQ" << endlog;
        }
      } else if (lt.op_ == la::LinearTerm::NE) {
        log() << "not checking NE constraint " << kk << endlog;
      }
    }
  }
  // Constraints of variables bounded from one side only. A variable's scan
  // that meets an unskipped constraint other than <= or >= keeps the
  // variable, and only <= and >= constraints are ever dropped: with such a
  // constraint on the stack nothing goes. Otherwise a variable's scan sees
  // just the constraints that mention it, listed here once in stack order
  // with the direction in which each bounds it.
  size_t tot_redundant = 0;
  const std::vector<int> vars = constraint_mapper_->get_all_vars();
  struct Bounding {
    int k, kk, direction;
  };
  std::vector<std::pair<int, int>> open;
  bool blocked = false;
  for (int k : stack) {
    const int kk = proofs_enabled_ ? k : tightened(k);
    if (skip.count(kk) != 0 || skip.count(k) != 0) continue;
    const la::LinearTerm::op op = get_linear_term(kk).op_;
    if (op != la::LinearTerm::LE && op != la::LinearTerm::GE) {
      blocked = true;
      break;
    }
    open.emplace_back(k, kk);
  }
  if (blocked) open.clear();
  std::unordered_map<int, std::vector<Bounding>> bounding;
  for (const auto& [k, kk] : open) {
    const la::LinearTerm& lt = get_linear_term(kk);
    // The last entry of a variable gives its coefficient.
    const auto& entries = lt.equation.entries;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
      const int x = it->first;
      const int a = it->second.sign();
      if (a == 0 || std::any_of(std::next(it), entries.end(),
                                [x](const auto& e) { return e.first == x; })) {
        continue;
      }
      const int d = (lt.op_ == la::LinearTerm::LE) == (a > 0) ? 1 : -1;
      bounding[x].push_back({k, kk, d});
    }
  }
  for (bool dropped = !blocked; dropped;) {
    dropped = false;
    for (int v : vars) {
      if (dioph_.has_substitution(v) && !proofs_enabled_) continue;
      if (interface_checker_ != nullptr && (*interface_checker_)(v)) continue;
      auto found = bounding.find(v);
      if (found == bounding.end()) continue;
      int direction = 0;
      bool keep = false;
      std::vector<int> listed;
      for (const Bounding& b : found->second) {
        if (skip.count(b.kk) != 0 || skip.count(b.k) != 0) continue;
        if (direction == 0) direction = b.direction;
        if (b.direction != direction) {
          keep = true;
          break;
        }
        if (std::find(listed.begin(), listed.end(), b.kk) == listed.end()) {
          listed.push_back(b.kk);
        }
      }
      if (keep || direction == 0) continue;
      log() << "found " << listed.size() << " redundant constraints "
            << "because of var: " << v * direction << endlog;
      for (int k : listed) {
        if (verbose) log() << "   " << k << endlog;
        skip.insert(k);
      }
      tot_redundant += listed.size();
      bb_eliminated_.emplace_back(direction * v, listed);
      dropped = true;
    }
  }
  // The remaining problem.
  bb_base_constraints_.clear();
  std::unordered_set<int> told;
  int substituted = 0;
  for (int k : stack) {
    int kk = k;
    bool is_int;
    if (!proofs_enabled_ && tightened(k) != k) {
      kk = tightened(k);
      is_int = true;
    } else {
      is_int = constr_is_int(k);
    }
    la::LinearTerm lt = get_linear_term(kk);
    if (skip.count(kk) != 0 || skip.count(k) != 0) {
      if (verbose) {
        log() << "skipping redundant " << (kk == k ? "original " : "")
              << "constraint: " << kk << ", linear: " << lt << endlog;
      }
      continue;
    }
    if (!told.insert(kk).second) continue;
    if (!bb_constraint_mapper_->tell_constraint(bb_solver_, kk, lt, is_int,
                                                nullptr)) {
      continue;
    }
    bb_base_constraints_.push_back(kk);
    if (verbose) {
      log() << "adding simplified constraint: " << kk << " (original: " << k
            << ")"
            << ", linear: " << lt << endlog;
    }
    if (elim && !proofs_enabled_ && substituted == 0) {
      for (const auto& [x, c] : lt.equation.entries) {
        if (dioph_.has_substitution(x)) {
          substituted = x;
          break;
        }
      }
    }
    internal_bb_push_cube_constraints(kk, lt, is_int);
  }
  if (substituted != 0) {
    log() << "internal BB: adding equations "
          << "in the diophantine tableau" << endlog;
    for (int v : vars) {
      if (!dioph_.has_substitution(v)) continue;
      Equation one;
      one.add_var(QNumber(1), v);
      Equation w;
      std::vector<int> ids;
      QNumber g;
      dioph_.apply_substitution(one, &w, &ids, &g, nullptr);
      w.add_var(g.sign() == 0 ? QNumber(-1) : g.inv().neg(), v);
      la::LinearTerm lt;
      lt.op_ = la::LinearTerm::EQ;
      for (const auto& [x, c] : w.entries) {
        if (c.sign() != 0) lt.equation.entries.emplace_back(x, c);
      }
      lt.bound = w.constant.neg();
      const int id = new_constraint_id();
      bb_own_constraints_.push_back(id);
      linear_terms_[id] = lt;
      tightening_premises_[id] = ids;
      if (!bb_constraint_mapper_->tell_constraint(bb_solver_, id, lt, true,
                                                  nullptr)) {
        continue;
      }
      bb_base_constraints_.push_back(id);
      if (verbose) {
        log() << "  adding diophantine equation: " << id << ", linear: " << lt
              << endlog;
      }
      internal_bb_push_cube_constraints(id, lt, true);
    }
  }
  lbool result = l_Undef;
  for (int k : bb_base_constraints_) {
    if (!bb_solver_->push_constraint(k)) result = l_False;
  }
  if (!bb_solver_->check(false)) result = l_False;
  if (result == l_False) {
    std::vector<int> sc;
    sc.swap(bb_solver_->conflict_);
    conflict_.clear();
    std::vector<int> tail;
    for (int k : sc) {
      auto it = tightening_premises_.find(k);
      if (it != tightening_premises_.end()) {
        tail.insert(tail.end(), it->second.begin(), it->second.end());
      } else {
        conflict_.push_back(k);
      }
    }
    conflict_.insert(conflict_.end(), tail.begin(), tail.end());
    sort_unique(conflict_);
  }
  log() << "internal BB: tot_redundant: " << tot_redundant << endlog;
  bb_branch_equations_.clear();
  // A rounded cube point may take the value a disequality excludes.
  if (result == l_Undef && config_->laz_unit_cube_test &&
      !bb_solver_->has_diseqs() && !bb_cube_constraints_.empty()) {
    bool ok = true;
    for (int k : bb_cube_constraints_)
      ok = bb_solver_->push_constraint(k) && ok;
    if (ok && bb_solver_->check(false)) {
      result = l_True;
    } else {
      for (size_t i = 0; i < bb_cube_constraints_.size(); ++i) {
        bb_solver_->pop_constraint();
      }
      // The failed check leaves values on the cube's fractional bounds,
      // also on variables that no row holds, which the integrality test of
      // the search does not see: the values of the set-up's check come back.
      bb_solver_->restore_checked_values();
      bb_solver_->conflict_.clear();
      bb_solver_->check(false);
      bb_solver_->conflict_.clear();
    }
  }
  bb_cube_constraints_.clear();
  return result;
}

void Solver::internal_bb_push_cube_constraints(int c, la::LinearTerm& lt,
                                               bool is_int) {
  (void)c;
  (void)is_int;
  if (!config_->laz_unit_cube_test) return;
  if (lt.op_ == la::LinearTerm::NE || lt.op_ == la::LinearTerm::NONE) return;
  QNumber s;
  for (const auto& [x, a] : lt.equation.entries) s += abs(a);
  s /= QNumber(2);
  auto make = [&](la::LinearTerm::op op, const QNumber& b) {
    la::LinearTerm t = lt;
    t.op_ = op;
    t.bound = b;
    const int id = new_constraint_id();
    bb_own_constraints_.push_back(id);
    if (bb_constraint_mapper_->tell_constraint(bb_solver_, id, t, false,
                                               nullptr)) {
      bb_cube_constraints_.push_back(id);
    }
  };
  switch (lt.op_) {
    case la::LinearTerm::LT:
    case la::LinearTerm::LE:
      make(lt.op_, lt.bound - s);
      break;
    case la::LinearTerm::GT:
    case la::LinearTerm::GE:
      make(lt.op_, lt.bound + s);
      break;
    default:  // =
      make(la::LinearTerm::LE, lt.bound - s);
      make(la::LinearTerm::GE, lt.bound + s);
      break;
  }
}

void Solver::internal_bb_deinit() {
  for (size_t i = bb_own_constraints_.size(); i-- > 0;) {
    const int c = bb_own_constraints_[i];
    // Every trace goes: a recycled identifier must not read a stale
    // equation or premise.
    forget_constraint(c);
    if (bb_constraint_mapper_ != nullptr)
      bb_constraint_mapper_->retract_constraint(nullptr, c, nullptr);
    term_mapper_->free_constraint(c);
  }
  bb_own_constraints_.clear();
  bb_stack_.clear();
  if (proofs_enabled_) {
    for (auto& [c, p] : bb_constraint_proofs_) {
      if (p != nullptr) p->release();
    }
    bb_constraint_proofs_.clear();
  }
}

bool Solver::internal_bb_branch(bool cuts) {
  log() << "internal BB: building BBFrame" << endlog;
  int var = 0;
  la::LinearTerm left, right;
  bool on_cut = false;
  if (cuts) {
    identify_defining_constraints(bb_solver_);
    if (defining_constraints_infeasible() && good_unsat_proof()) {
      if (logger_->get_verbosity() >= 4) {
        log() << "internal BB: branching on unsat proof: "
              << def_unsat_equation_ << endlog;
      }
      def_unsat_equation_.mult(def_unsat_gcd_.inv());
      if (bb_branch_equations_.count(def_unsat_equation_) != 0) {
        const QNumber f = def_unsat_equation_.constant.neg().floor();
        for (const auto& [x, a] : def_unsat_equation_.entries) {
          if (a.sign() != 0) left.equation.entries.emplace_back(x, a);
        }
        right = left;
        left.op_ = la::LinearTerm::LE;
        left.bound = f;
        right.op_ = la::LinearTerm::GE;
        right.bound = f + QNumber(1);
        on_cut = true;
      } else {
        bb_branch_equations_.insert(def_unsat_equation_);
      }
    }
  }
  if (!on_cut) {
    var = internal_bb_pick_variable();
    if (var == 0) return false;
    QNumber f;
    bb_solver_->get_floor_value(var, &f);
    bb_candidates_.clear();
    left.equation.entries = {{var, QNumber(1)}};
    right = left;
    left.op_ = la::LinearTerm::LE;
    left.bound = f;
    right.op_ = la::LinearTerm::GE;
    right.bound = f + QNumber(1);
  }
  int l = new_constraint_id();
  int r = new_constraint_id();
  linear_terms_[l] = left;
  linear_terms_[r] = right;
  bb_constraint_mapper_->tell_constraint(bb_solver_, l, left, true, nullptr);
  bb_constraint_mapper_->tell_constraint(bb_solver_, r, right, true, nullptr);
  bb_own_constraints_.push_back(l);
  bb_own_constraints_.push_back(r);
  if (coin()) std::swap(l, r);
  bb_stack_.push_back(BBFrame{var, l, r, {}});
  return true;
}

int Solver::internal_bb_pick_variable() {
  int best = 0;
  double best_score = 0;
  for (int x : bb_candidates_) {
    auto it = bb_var_scores_.find(x);
    if (it == bb_var_scores_.end()) continue;
    if ((proofs_enabled_ && dioph_.is_artificial_var(x, false)) ||
        should_skip_variable(x)) {
      continue;
    }
    const double s = it->second();
    if (best == 0 || best_score < s) {
      best = x;
      best_score = s;
    }
  }
  if (best != 0) return best;
  if (bb_candidates_.empty()) return 0;
  int x =
      bb_candidates_[draw(static_cast<std::uint32_t>(bb_candidates_.size()))];
  if (proofs_enabled_ && dioph_.is_artificial_var(x, false)) {
    x = bb_candidates_.back();
    for (int y : bb_candidates_) {
      if (!dioph_.is_artificial_var(y, false)) {
        x = y;
        break;
      }
    }
  }
  return x;
}

bool Solver::internal_bb_model_is_integral() {
  // One value reused for every variable keeps its big numbers' storage.
  la::DNumber val;
  for (int round = 0; round < 2; ++round) {
    bb_candidates_.clear();
    for (int v : bb_solver_->get_all_variables()) {
      if (should_skip_variable(v)) continue;
      if (!dioph_.is_artificial_var(v, false) && !has_int_term(v)) continue;
      if (bb_solver_->get_abstract_value(v, &val) && !is_integral(val)) {
        bb_candidates_.push_back(v);
      }
    }
    if (!bb_candidates_.empty() || !bb_solver_->has_diseqs()) break;
    bb_solver_->adjust_model_for_disequalities();
  }
  return bb_candidates_.empty();
}

bool Solver::internal_bb_get_value(int x, QNumber* out) {
  if (bb_solver_ == nullptr || !bb_solver_->get_value(x, out)) return false;
  if (integrality_ != 3 && !out->is_integer() &&
      (dioph_.is_artificial_var(x, true) || has_int_term(x))) {
    const QNumber f = out->floor();
    *out = QNumber(2) * (*out - f) > QNumber(1) ? f + QNumber(1) : f;
  }
  return true;
}

bool Solver::internal_bb_get_abstract_value(int x, la::DNumber* out) {
  auto it = abstract_values_.find(x);
  if (it != abstract_values_.end()) {
    *out = la::DNumber(it->second);
    return true;
  }
  if (bb_solver_ == nullptr || !bb_solver_->get_abstract_value(x, out)) {
    return false;
  }
  if (integrality_ != 3 && !is_integral(*out) &&
      (dioph_.is_artificial_var(x, false) || has_int_term(x))) {
    const QNumber f = out->floor();
    const la::DNumber half(f + QNumber(1) / QNumber(2));
    *out = la::DNumber(half < *out ? f + QNumber(1) : f);
  }
  return true;
}

}  // namespace drvk::laz
