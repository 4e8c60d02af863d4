// The integer layer's core: construction, the bookkeeping of the
// constraints that the adapter pushes, pops and retracts, the fresh
// Diophantine variables, conflicts, lemmas and statistics. The checks
// themselves live in lazequalities.cpp (equality elimination),
// lazbranch.cpp (branch and bound, cuts, the internal search) and
// lazmodel.cpp (integrality and models).
//
// The layer draws its choices from a linear congruential generator of its
// own, seeded by "random_seed", so one seed and one input give one run.

#include "engine/theory/laz/lazsolver.h"

#include <algorithm>
#include <string>

#include "engine/dpll/terminationtest.h"
#include "engine/utils/exception.h"
#include "engine/utils/logger.h"

namespace drvk::laz {

// Freed ids are reused last-in first-out. The list may hold stale entries, so free_set_ decides
// whether an id is still free. Ids at or above the mapper's next_var are dropped instead of
// reused, since the mapper will hand those numbers out itself. With next_var 12 and a free list of
// 5, 14, the call drops 14 and returns 5; the next call returns 12 and raises next_var to 13.
int TermMapperFreshVarProvider::new_var() {
  const int k = mapper_->next_var;
  while (!free_list_.empty()) {
    const int v = free_list_.back();
    free_list_.pop_back();
    auto it = free_set_.find(v);
    if (it == free_set_.end()) continue;
    free_set_.erase(it);
    if (v < k) {
      live_.insert(v);
      return v;
    }
  }
  mapper_->next_var = k + 1;
  live_.insert(k);
  return k;
}

// A variable freed twice is listed twice but stands in the set once, so new_var hands it out once
// and skips the other entry.
void TermMapperFreshVarProvider::free_var(int var) {
  free_list_.push_back(var);
  free_set_.insert(var);
  live_.erase(var);
}

// Forgets the freed ids from n upwards, n included, and keeps the lower ones in their order. List
// and set are trimmed together; live_ is left alone.
void TermMapperFreshVarProvider::retract_vars_upto(int n) {
  std::vector<int> kept;
  for (int v : free_list_) {
    if (v < n) {
      kept.push_back(v);
    } else {
      free_set_.erase(v);
    }
  }
  free_list_.swap(kept);
}

// The better of the two negated averages: sums of 6 and 10 over two samples each give -3 and -5,
// so the score is -3.
double Solver::BBVarScore::operator()() const {
  if (left_count == 0 && right_count == 0) return 0.0;
  const double l = left_count == 0 ? 0.0
                                   : -static_cast<double>(left_sum) /
                                         static_cast<double>(left_count);
  const double r = right_count == 0 ? 0.0
                                    : -static_cast<double>(right_sum) /
                                          static_cast<double>(right_count);
  // A side without samples must not take part in the maximum, where its placeholder 0.0 would beat
  // any negative average.
  if (left_count == 0) return r;
  if (right_count == 0) return l;
  return std::max(l, r);
}

// The config must not be null, but its links to the theory and global settings may be: proofs are
// then off and the seed is 0. Both Diophantine systems share one provider of fresh variables,
// which this object owns.
Solver::Solver(Configuration::Theory::La* config, TermManager* mgr,
               Logger* logger, la::Solver* la_solver,
               la::LinearTermMapper* term_mapper,
               la::ConstraintMapper* constraint_mapper)
    : config_(config),
      mgr_(mgr),
      logger_(logger),
      la_solver_(la_solver),
      term_mapper_(term_mapper),
      constraint_mapper_(constraint_mapper),
      fresh_vars_(new TermMapperFreshVarProvider(term_mapper)),
      proofs_enabled_(config->theory != nullptr &&
                      config->theory->config != nullptr &&
                      config->theory->config->proof_generation),
      dioph_(fresh_vars_, true),
      defining_dioph_(fresh_vars_, false),
      random_state_(
          config->theory != nullptr && config->theory->config != nullptr
              ? static_cast<std::uint32_t>(config->theory->config->random_seed)
              : 0) {}

Solver::~Solver() {
  delete bb_solver_;
  delete bb_constraint_mapper_;
  if (conflict_proof_ != nullptr) conflict_proof_->release();
  for (auto& [c, p] : bb_constraint_proofs_) {
    if (p != nullptr) p->release();
  }
  for (auto& [c, e] : equations_) delete e;
  // The Diophantine systems give their fresh variables back on reset.
  dioph_.reset();
  defining_dioph_.reset();
  // The member destructors of both systems run after this body, when the provider is already gone,
  // hence the explicit resets before it.
  delete fresh_vars_;
}

Logger& Solver::log(int level) {
  (*logger_)("LAZ") << loglevel(level) << "LAZ - ";
  return *logger_;
}

void Solver::set_termination_test(const TerminationTest* t) {
  termination_test_ = t;
  dioph_.set_termination_test(t);
}

// Gives a number in [0, n); n must not be 0. The low bits of such a generator repeat quickly, so
// the result is taken from bit 16 upwards.
std::uint32_t Solver::draw(std::uint32_t n) {
  random_state_ = random_state_ * 25214903917ULL + 11;
  random_state_ &= ~(std::uint64_t(1) << 49);
  return static_cast<std::uint32_t>(random_state_ >> 16) % n;
}

// Advances the same state as draw(), so an added or removed call shifts every later choice of a
// run.
bool Solver::coin() {
  random_state_ = random_state_ * 25214903917ULL + 11;
  random_state_ &= ~(std::uint64_t(1) << 49);
  return ((random_state_ >> 16) & 1) != 0;
}

bool Solver::has_int_term(int v) const {
  const Term_* t = term_mapper_->term(v);
  return t != nullptr && t->get_type() == mgr_->get_int_type();
}

// The substitution test comes first: an eliminated variable does not count as integer here even if
// its term is. An artificial variable counts without needing an integer term.
bool Solver::is_int_var(int v) const {
  if (dioph_.has_substitution(v)) return false;
  return dioph_.is_artificial_var(v, false) || has_int_term(v);
}

// Merges only neighbouring entries of one constraint: 4, 4, 7, 4 gives 4, 7, 4. Since last starts
// at 0, an id of 0 in front would be lost.
std::vector<int> Solver::stacked_constraints(const la::Solver* s) const {
  std::vector<int> out;
  int last = 0;
  for (auto it = s->constraint_stack_begin(); it != s->constraint_stack_end();
       ++it) {
    if (it->first == last) continue;
    last = it->first;
    out.push_back(last);
  }
  return out;
}

void Solver::notify_pushed_constraint(int c) {
  (void)c;
  // Voids the verdict on the model: until model_is_integral() succeeds again, get_model_value()
  // and build_model() throw.
  integrality_ = 0;
}

void Solver::pop_constraint(int c) {
  // Equations leave the Diophantine system in stack order, so only the one added last can be
  // popped here.
  if (dioph_.get_last_added_equation() == c && dioph_.has_equation(c)) {
    dioph_.pop_equation();
    dioph_changed_ = true;
  }
  const int size = static_cast<int>(la_solver_->num_pushed_);
  // The mark moves down by at most one per call: at 5 with num_pushed_ 5 it becomes 4, at 3 it
  // stays.
  if (substituted_upto_ >= size) --substituted_upto_;
  tightening_cache_.erase(c);
}

// Drops everything stored under the id, including the owned equation; otherwise get_linear_term
// would answer a reused id with the old term.
void Solver::forget_constraint(int c) {
  auto e = equations_.find(c);
  if (e != equations_.end()) {
    delete e->second;
    equations_.erase(e);
  }
  linear_terms_.erase(c);
  tightening_cache_.erase(c);
  tightening_premises_.erase(c);
  tightening_coeffs_.erase(c);
}

void Solver::retract_constraint(int c) {
  const TheoryLit l = term_mapper_->constraint_to_lit(c);
  if (l != tlit_Undef) {
    bb_constraints_.erase(l.atom());
    extended_bb_constraints_.erase(l.atom());
  }
  // A cached rewriting may name the constraint.
  if (tightening_premises_.count(c) != 0) {
    // This must run before forget_constraint, which erases the premises entry just tested. The
    // mark goes back along with the emptied cache.
    tightening_cache_.clear();
    substituted_upto_ = -1;
  }
  forget_constraint(c);
}

void Solver::retract_vars_upto(int n) { fresh_vars_->retract_vars_upto(n); }

void Solver::set_linear_term(int c, const la::LinearTerm& lt) {
  linear_terms_[c] = lt;
}

// A term stored by set_linear_term wins over the mapper's, which is fetched once and cached. An id
// with neither throws, so evaluate_eliminated removes such constraints first. The reference points
// into the cache and must not outlive forget_constraint(c).
const la::LinearTerm& Solver::get_linear_term(int c) {
  auto it = linear_terms_.find(c);
  if (it != linear_terms_.end()) return it->second;
  if (term_mapper_->constraint_to_lit(c) == tlit_Undef) {
    throw Exception(
        "laz: constraint " + std::to_string(c) + " has no linear term", true);
  }
  return linear_terms_.emplace(c, term_mapper_->linear_term(c)).first->second;
}

bool Solver::constr_is_int(int c) {
  const TheoryLit l = term_mapper_->constraint_to_lit(c);
  if (l != tlit_Undef) {
    const Term_* a = l.atom();
    if (a->get_arity() != 2) return false;
    return a->get_child(0)->get_type() == mgr_->get_int_type() &&
           a->get_child(1)->get_type() == mgr_->get_int_type();
  }
  // Without an atom the numbers decide: 2x + 3y with bound 5 passes if x and y have integer terms,
  // while a coefficient of 1/2 or a variable without a term fails.
  const la::LinearTerm& lt = get_linear_term(c);
  if (!lt.bound.is_integer()) return false;
  for (const auto& [v, a] : lt.equation.entries) {
    if (!a.is_integer() || !has_int_term(v)) return false;
  }
  return true;
}

bool Solver::get_conflict(std::vector<int>* out) {
  if (conflict_.empty()) return false;
  out->swap(conflict_);
  // The swap left the caller's former contents here, which would otherwise pass for a new
  // conflict.
  conflict_.clear();
  // A conflict that brought no proof of its own gets a plain one over its constraints, read from
  // out because conflict_ is already empty.
  if (proofs_enabled_ && !conflict_proof_ready_) {
    if (conflict_proof_ != nullptr) conflict_proof_->release();
    conflict_proof_ = new LaZConflict(*out);
  }
  return true;
}

// Hands the stored reference to the caller, who must release it; null if none is stored. Call it
// after get_conflict(), which may still create the proof.
proof::Proof* Solver::get_conflict_proof() {
  proof::Proof* p = conflict_proof_;
  conflict_proof_ = nullptr;
  conflict_proof_ready_ = false;
  return p;
}

// Yields each clause once; extended is written only when the result is true.
bool Solver::get_branch_and_bound_clause(std::vector<const Term_*>* out,
                                         bool* extended) {
  if (bb_clause_.empty()) return false;
  out->swap(bb_clause_);
  bb_clause_.clear();
  *extended = bb_clause_extended_;
  return true;
}

void Solver::get_stats(
    std::vector<std::pair<std::string, std::string>>& out) const {
  const std::pair<const char*, std::uint64_t> counters[] = {
      {"num equational conflicts", num_eq_conflicts_},
      {"num equality elimination + tightening conflicts",
       num_eq_elim_tightening_conflicts_},
      {"num internal branch and bound calls", num_internal_bb_calls_},
      {"num internal branch and bound timeouts", num_internal_bb_timeouts_},
      {"num internal branch and bound conflicts", num_internal_bb_conflicts_},
      {"num internal branch and bound branches", num_internal_bb_branches_},
      {"num normal branch and bound lemmas", num_normal_bb_lemmas_},
      {"num extended branch and bound lemmas", num_extended_bb_lemmas_},
  };
  for (const auto& [name, n] : counters) {
    out.emplace_back(name, std::to_string(n));
  }
}

bool Solver::optimization_set(opt::OptSearch* search, int var) {
  (void)search;
  (void)var;
  return false;
}

bool Solver::optimization_unset() { return false; }

bool Solver::optimization_store_optimum() { return false; }

// model_is_integral() asks this before testing a variable; OptSolver overrides it to leave a
// non-integer objective free.
bool Solver::should_skip_variable(int var) const {
  (void)var;
  return false;
}

// Returns a newly allocated solver that the caller must own, as overrides must too.
la::Solver* Solver::create_bb_solver() { return new la::Solver(false, 0); }

bool Solver::should_use_laz_equality_elimination() const {
  return config_->laz_equality_elimination;
}

}  // namespace drvk::laz
