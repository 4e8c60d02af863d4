// The linear arithmetic theory solver.
//
// Each told atom maps to one constraint id for its positive literal and,
// unless its equality is split, one for its negation; both are told to the
// simplex as bounds. Assumed literals wait in a queue until the next check
// pushes them, so that one check pays for a whole propagation round; the
// count of constraints pushed per decision level lets cancel_until pop
// exactly those. The negation of an equality becomes the split lemma
// (x = y) or not (x <= y) or not (y <= x) unless the simplex must see the
// disequality itself (mixed atoms of an interpolation problem).

#include "engine/theory/la/lasolverinterface.h"

#include <algorithm>
#include <cassert>
#include <string>
#include <tuple>

#include "engine/dpll/dpllproof.h"
#include "engine/dpll/polaritychecker.h"
#include "engine/opt/laoptsearch.h"
#include "engine/proofs/classifier.h"
#include "engine/terms/term.h"
#include "engine/theory/dl/dlsolver.h"
#include "engine/theory/la/laitpmapper.h"
#include "engine/theory/la/lainterpolator.h"
#include "engine/theory/la/laproof.h"
#include "engine/theory/la/optsolver.h"
#include "engine/theory/laz/lazsolver.h"
#include "engine/theory/theoryeqpropagator.h"
#include "engine/utils/exception.h"
#include "engine/utils/logger.h"

namespace drvk {

namespace {

// Raised when this class's own tables disagree, for example when a constraint in a conflict has no
// literal. It does not return, so callers need no fallback value.
[[noreturn]] void internal_error(const std::string& what) {
  throw TheorySolver::error("LaSolverInterface: internal error: " + what);
}

// Gives up what the pairs own: a copy of the equality and one reference to its proof, which is
// null when the equality supplied none.
void drop_links(
    std::vector<std::pair<TheoryEq*, dpll::proof::TheoryProof*>>& links) {
  for (auto& [e, p] : links) {
    e->destroy();
    if (p != nullptr) p->release();
  }
  links.clear();
}

// Whether an LA variable stands for a term of integer type.
struct IntVarTest {
  const TermManager* mgr;
  const la::LinearTermMapper* mapper;
  // A variable for which the mapper has no term counts as not integer.
  bool operator()(int x) const {
    const Term_* t = mapper->term(x);
    return t != nullptr && t->get_type() == mgr->get_int_type();
  }
};

}  // namespace

// The constraint mapper and the graph solver are given the address of mapper_, so this object must
// not move while they live.
LaSolverInterface::LaSolverInterface(Configuration::Theory::La* config,
                                     TermManager* mgr)
    : TheorySolver(mgr),
      config_(config),
      la_solver_(std::make_unique<la::OptSolver>(
          config,
          config->theory != nullptr && config->theory->config != nullptr &&
              config->theory->config->proof_generation,
          0)),
      mapper_(mgr),
      cmapper_(&mapper_) {
  // Proof logging follows what the simplex reports instead of reading the configuration again, so
  // the two cannot disagree on whether proofs exist.
  proofs_ = la_solver_->proofs_enabled_;
  cmapper_.set_proof_logging(proofs_);
  // A retracted slack row gives back no variable of the integer layer's
  // live fresh ones (see retract_atom).
  cmapper_.set_var_floor([this] {
    // Read at call time, because the integer layer does not exist yet when this constructor runs.
    return laz_solver_ != nullptr ? laz_solver_->fresh_var_floor() : 0;
  });
  euf_fragment_ = config->detect_euf_fragment;
  la_solver_->deduction_level_ = config->deduction_enabled ? 2 : 0;
  // A negative threshold would make every iteration greedy and lose
  // termination; it means the default like 0.
  la_solver_->greedy_threshold_ =
      config->pivoting_greedy_threshold > 0
          ? static_cast<unsigned long>(config->pivoting_greedy_threshold)
          : 0;
  if (config->dl_enabled) {
    dl_solver_ = std::make_unique<dl::Solver>(config, &mapper_, mgr);
  }
}

// The interpolator goes before the mapper it points to, and the added layers go before the simplex
// and the term mapper they were built on. Proofs and equality copies are held as raw pointers and
// have to be given up by hand.
LaSolverInterface::~LaSolverInterface() {
  interpolator_.reset();
  itp_mapper_.reset();
  laz_solver_.reset();
  dl_solver_.reset();
  if (last_proof_ != nullptr) last_proof_->release();
  for (Expl& e : explanations_) {
    if (e.proof != nullptr) e.proof->release();
  }
  for (auto& [c, e] : internal_teqs_) e->destroy();
  // Links are still here when the proof of the last conflict was not fetched.
  drop_links(conflict_links_);
  if (conflicting_teq_ != nullptr) conflicting_teq_->destroy();
}

Logger& LaSolverInterface::log(int level) {
  (*logger)("LA") << loglevel(level) << "LA - ";
  return *logger;
}

void LaSolverInterface::set_logger(Logger* l) {
  TheorySolver::set_logger(l);
  la_solver_->set_logger(l);
  mapper_.set_logger(l);
  if (dl_solver_ != nullptr) dl_solver_->set_logger(l);
  if (laz_solver_ != nullptr) laz_solver_->set_logger(logger);
}

// An integer layer created after this call gets the test in create_laz_solver_if_needed.
void LaSolverInterface::set_termination_test(const TerminationTest* t) {
  TheorySolver::set_termination_test(t);
  la_solver_->set_termination_test(t);
  if (laz_solver_ != nullptr) laz_solver_->set_termination_test(t);
  if (dl_solver_ != nullptr) dl_solver_->set_termination_test(t);
}

// Delayed equalities left in for the last model are popped first, so that they are not on the
// stacks when the solvers initialize.
void LaSolverInterface::push_backtrack_point() {
  withdraw_delayed();
  la_solver_->initialize();
  if (dl_solver_ != nullptr) dl_solver_->initialize();
}

// Accepts <= over integers or rationals and equalities between integer or real terms; tell_atom
// turns the rest away with an empty result.
bool LaSolverInterface::should_handle(const Term_* atom) const {
  const Symbol* s = atom->get_symbol();
  if (s == mgr->get_leq_int_symbol() || s == mgr->get_leq_rat_symbol()) {
    return true;
  }
  const Type* ty = nullptr;
  if (!mgr->is_equality(s, &ty)) return false;
  return ty == mgr->get_int_type() || ty == mgr->get_real_type();
}

// Decides whether a relation needs the integer stage. An integer variable that stands for
// something like ite(p, 0, 1) does not count, since its two possible values are integers anyway.
bool LaSolverInterface::check_int(const la::LinearTerm& lt) const {
  for (const auto& [v, c] : lt.equation.entries) {
    const Term_* t = mapper_.term(v);
    if (t == nullptr || t->get_type() != mgr->get_int_type()) continue;
    if (mgr->is_term_ite(t->get_symbol()) &&
        mgr->is_number(t->get_child(1)->get_symbol()) &&
        mgr->is_number(t->get_child(2)->get_symbol())) {
      continue;
    }
    return true;
  }
  return false;
}

// Gives the key of teq_constraints_: the side with the smaller id comes first, so that a = b and b
// = a share one entry.
LaSolverInterface::TermPair LaSolverInterface::ordered_sides(
    const Term_* eq) const {
  const Term_* a = eq->get_child(0);
  const Term_* b = eq->get_child(1);
  if (b->get_id() < a->get_id()) std::swap(a, b);
  return {a, b};
}

// Without a polarity checker the answer is false, so an equality is split rather than held back.
bool LaSolverInterface::occurs_only_positively(const Term_* atom) const {
  return polarity_checker != nullptr &&
         (*polarity_checker)(atom) == POLARITY_POSITIVE;
}

// The set is asked first, so an absent equality costs no scan of the list. The scan starts at the
// back, where the latest additions are, and stops at the first match.
void LaSolverInterface::EqToSplitList::erase(const Term_* eq) {
  if (members.erase(eq) == 0) return;
  for (size_t i = list.size(); i-- > 0;) {
    if (list[i] == eq) {
      list.erase(list.begin() + static_cast<long>(i));
      break;
    }
  }
}

void LaSolverInterface::queue_split(const Term_* eq) {
  eqs_to_split_.push_back(eq);
}

void LaSolverInterface::unqueue_split(const Term_* eq) {
  eqs_to_split_.erase(eq);
}

void LaSolverInterface::tell_linear(int c, const la::LinearTerm& lt) {
  // Differences and bounds go to the graph as well; the graph itself leaves
  // a disequality to the simplex.
  dl::Solver* dl = lt.is_dl() ? dl_solver_.get() : nullptr;
  // A relation without variables is not told to the simplex and has no entry there, so the entry
  // for c is touched on a true answer alone. The places that push constraints look the id up for
  // the same reason.
  if (cmapper_.tell_constraint(la_solver_.get(), c, lt, dl)) {
    // Marks the constraint of an atom; assume sets the flag to true for an interface equality.
    la_solver_->constraints_.at(c).assumed = false;
  }
}

void LaSolverInterface::retract_linear(int c) {
  cmapper_.retract_constraint(la_solver_.get(), c, dl_solver_.get());
}

// Registers an atom in two stages. The checks that can refuse it come first and undo the mapping
// before they throw. After them the atom enters told_atoms_ together with its variable mark, from
// which retract_atom gives its variables back. Atoms must therefore be retracted in the reverse
// order of telling.
TellResult LaSolverInterface::tell_atom(const Term_* atom) {
  if (!should_handle(atom)) return {};
  log(4) << "tell_atom: " << outshallowterm{mgr, atom} << endlog;
  // Variable indices from this one on are new with this atom.
  const int mark = mapper_.next_var;
  const size_t nonlinear = mapper_.nonlinear_vars.size();
  // Both polarities' relations come from one walk of the atom; the
  // negation's is kept until it is mapped.
  la::LinearTerm lt;
  la::LinearTerm neg;
  int c;
  try {
    std::tie(lt, neg) = mapper_.make_linear_pair(atom);
    c = mapper_.map_term(atom, false, lt, true);
  } catch (...) {
    // The mapping may have stopped half way, with some variables already made; the mark takes
    // those back as well.
    mapper_.unmap_term(atom);
    mapper_.free_vars_upto(mark);
    throw;
  }
  const bool is_int = check_int(lt);
  // A product of two variables is a variable of its own, whose value the
  // non-linear solver checks against those of its factors; without that
  // solver an answer could be wrong, so the atom is refused.
  if (mapper_.nonlinear_vars.size() != nonlinear) {
    if (config_->theory == nullptr || !config_->theory->na.enabled) {
      mapper_.unmap_term(atom);
      mapper_.free_vars_upto(mark);
      throw la::LinearTermMapper::error(
          "unsupported term: non-linear product in " + atom->to_str());
    }
    // The factors get variables, so that the model gives them values.
    for (size_t i = nonlinear; i < mapper_.nonlinear_vars.size(); ++i) {
      // The loop reads the size of the list anew on each turn, because a factor that is itself a
      // product, as in x * (y * z), may append further entries.
      for (const Term_* f : *mapper_.term(mapper_.nonlinear_vars[i])) {
        mapper_.make_linear(f, false);
      }
    }
  }
  // An integer atom is refused when the integer stage is enabled but cannot be created, rather
  // than being answered over the rationals.
  if (is_int && config_->laz_enabled && laz_factory_ == nullptr) {
    mapper_.unmap_term(atom);
    mapper_.free_vars_upto(mark);
    throw error(
        "the linear integer arithmetic solver is not available in this "
        "build: " +
        atom->to_str());
  }
  told_atoms_.emplace_back(atom, mark);
  // A relation that has lost its variables is decided here, since the simplex will not hold it: 0
  // <= 3 yields the atom as a unit lemma, 0 <= -3 its negation.
  if (lt.is_true()) {
    unit_lemmas_.emplace_back(atom, false);
  } else if (lt.is_false()) {
    unit_lemmas_.emplace_back(atom, true);
  }
  tell_linear(c, lt);
  const bool is_eq = mgr->is_equality(atom->get_symbol());
  bool map_negation = true;
  bool candidate = false;
  if (!is_eq) {
    // Once set, the flag stays set, even after the atom that caused it is retracted.
    if (!has_int_vars_) has_int_vars_ = is_int;
  } else {
    if (is_int) has_int_vars_ = true;
    // Rational equalities are split on request. Once integer variables exist, equalities are split
    // for the sake of the integer stage too, as it does not see disequalities.
    const bool eligible =
        config_->split_rat_eq || (has_int_vars_ && config_->laz_enabled);
    bool mixed = false;
    if (eligible && classifier != nullptr)
      mixed = classifier->term_is_mixed(atom);
    if (eligible && !mixed) {
      map_negation = false;
    } else {
      // The negation goes to the simplex for now; queue_int_eq_candidates may turn the equality
      // into a split one later.
      candidate = is_int || (mixed && config_->split_rat_eq);
    }
  }
  if (map_negation) {
    const int c2 = mapper_.map_term(atom, true, neg, true);
    tell_linear(c2, neg);
    if (candidate) int_eq_candidates_.push_back(atom);
  } else {
    SplitInfo& si = split_info_[atom];
    si.split = true;
    si.split_pending = true;
    const bool filter =
        config_->pure_equality_filtering ||
        (config_->theory != nullptr && config_->theory->pure_literal_filtering);
    // With filtering on, an equality seen only positively waits with split_pending set, and
    // assume, check_split_eqs or push_euf_fragment queue it when the other polarity turns up.
    // Inside the equality fragment the split waits as well.
    if (!(filter && occurs_only_positively(atom)) && !euf_fragment_) {
      queue_split(atom);
      si.split_pending = false;
    }
  }
  // The flag turns on at the first variable that stands for something other than a constant or an
  // if-then-else, such as f(x) in f(x) <= 3. Until then assume ignores interface equalities. The
  // constraint id is kept so that retracting this atom turns the flag off again.
  if (!has_complex_terms_) {
    for (const auto& [v, coeff] : lt.equation.entries) {
      const Term_* t = mapper_.term(v);
      if (t == nullptr) continue;
      if (!mgr->is_constant(t->get_symbol()) &&
          !mgr->is_term_ite(t->get_symbol())) {
        has_complex_terms_ = true;
        complex_terms_constraint_ = c;
        break;
      }
    }
  }
  if (euf_fragment_ && !stays_in_euf_fragment(atom)) {
    euf_fragment_ = false;
    // Remembered so that retracting this atom brings the fragment mode back.
    euf_fragment_exit_ = c;
    auto si = split_info_.find(atom);
    if (si != split_info_.end() && si->second.split) {
      queue_split(atom);
      si->second.split_pending = false;
    }
    push_euf_fragment();
  }
  if (is_eq && teq_constraints_.count(ordered_sides(atom)) != 0) {
    // An interface equality over the same two sides already has a constraint. Recording the atom's
    // own id lets assume switch the interface one off while the atom is assumed.
    atom_teq_constraints_.insert(c);
  }
  return {true, true};
}

// Holds for an equality in which both sides are numbers or terms with a variable of their own, as
// in x = y or x = 3. Inequalities leave the fragment, and so does a side without a variable.
bool LaSolverInterface::stays_in_euf_fragment(const Term_* atom) {
  if (!mgr->is_equality(atom->get_symbol())) return false;
  for (const Term_* side : {atom->get_child(0), atom->get_child(1)}) {
    if (!mgr->is_number(side->get_symbol()) &&
        mapper_.variable(side, true) == 0) {
      return false;
    }
  }
  return true;
}

// Replays the trail into the solvers in its original order, where a -1 opens a decision level, so
// that the counts per level come out as if the mode had not been on. Callers must clear
// euf_fragment_ first: otherwise new_decision_level would append the mark to the trail again and
// the loop would not end.
void LaSolverInterface::push_euf_fragment() {
  withdraw_delayed();
  while (!euf_trail_.empty()) {
    const int c = euf_trail_.front();
    euf_trail_.pop_front();
    if (c == -1) {
      new_decision_level();
    } else if (la_solver_->constraints_.count(c) != 0) {
      ++num_pushed_at_level_;
      la_solver_->push_constraint(c);
      if (dl_solver_ != nullptr) dl_solver_->push_constraint(c);
      if (laz_solver_ != nullptr) laz_solver_->notify_pushed_constraint(c);
    }
  }
  num_euf_markers_ = 0;
  // Splits held back during the mode are due now, except for equalities still seen only
  // positively.
  for (const auto& [atom, mark] : told_atoms_) {
    auto si = split_info_.find(atom);
    if (si == split_info_.end() || !si->second.split ||
        !si->second.split_pending || occurs_only_positively(atom)) {
      continue;
    }
    queue_split(atom);
    si->second.split_pending = false;
  }
}

// Two alien sides qualify, as in f(x) = g(y), and so does one alien side against a constant or an
// if-then-else, as in f(x) = y. An equality like f(x) = y + 1 does not, because the sum is
// arithmetic that the simplex should see at once.
bool LaSolverInterface::is_delayable_equality(const Term_* a) {
  if (!mgr->is_equality(a->get_symbol())) return false;
  const bool alien0 = is_alien(a->get_child(0));
  const bool alien1 = is_alien(a->get_child(1));
  if (alien0 && alien1) return true;
  if (alien0 == alien1) return false;
  const Symbol* other =
      (alien0 ? a->get_child(1) : a->get_child(0))->get_symbol();
  return mgr->is_constant(other) || mgr->is_term_ite(other);
}

// Chooses where a constraint waits: in the trail while the equality fragment lasts and nothing is
// pushed, in the delayed queue that complete checks read, or in the ordinary queue that the next
// check empties.
std::deque<int>& LaSolverInterface::queue_for(bool delayable) {
  if (euf_fragment_) return euf_trail_;
  if (delayable && config_->delay_alien) return delayed_;
  return assumed_queue_;
}

// Undoes the latest tell_atom. The stack decides which atom that is; the argument serves the log
// and is then replaced. Later constraints go first, then the atom's own, then its variables,
// because ids and indices are given back from the top.
void LaSolverInterface::retract_atom(const Term_* atom) {
  withdraw_delayed();
  model_told_ = false;
  log(4) << "retract_atom: " << outshallowterm{mgr, atom} << endlog;
  if (told_atoms_.empty()) internal_error("retraction of an untold atom");
  // Every index that this retraction gives back lies below this one.
  const int given_back_end = mapper_.next_var;
  atom = told_atoms_.back().first;
  const int mark = told_atoms_.back().second;
  told_atoms_.pop_back();
  const int c = mapper_.lit_to_constraint(TheoryLit(atom, false));
  // Read before the atom is unmapped, which forgets it.
  const int c_neg = mapper_.lit_to_constraint(TheoryLit(atom, true));
  auto si = split_info_.find(atom);
  if (si != split_info_.end() && si->second.split) {
    // A split equality is limited by its positive id alone. In the other branch both ids are
    // spared here and retracted one by one below.
    retract_internal_constraints_upto(c);
    retract_linear(c);
    split_info_.erase(atom);
  } else {
    retract_internal_constraints_upto(std::max(c, c_neg));
    if (c_neg != 0) retract_linear(c_neg);
    retract_linear(c);
    if (si != split_info_.end()) {
      // An atom with made_by set is a half that a split lemma introduced. With it gone, the
      // equality it came from owes its split again.
      const Term_* e = si->second.made_by;
      split_info_.erase(atom);
      auto ei = split_info_.find(e);
      if (ei != split_info_.end()) ei->second.split_pending = true;
      split_atoms_.erase(TheoryLit(atom, false));
    }
  }
  mapper_.unmap_term(atom);
  // The layer keeps the linear forms of both ids: a recycled id must not
  // read the old one.
  if (laz_solver_ != nullptr) {
    laz_solver_->retract_constraint(c);
    if (c_neg != 0) laz_solver_->retract_constraint(c_neg);
  }
  // The Diophantine systems' fresh variables stay live: the counter must
  // not fall below them, or a new term would take one's index.
  const int upto = laz_solver_ != nullptr
                       ? std::max(mark, laz_solver_->fresh_var_floor())
                       : mark;
  if (upto < mapper_.next_var) mapper_.free_vars_upto(upto);
  cmapper_.free_vars_upto(upto);
  // Clears the range from upto to given_back_end, so that a variable which reuses an index does
  // not start with the old one's data.
  la_solver_->reset_free_vars_from(upto, given_back_end);
  if (laz_solver_ != nullptr) laz_solver_->retract_vars_upto(upto);
  if (has_complex_terms_ && complex_terms_constraint_ == c) {
    has_complex_terms_ = false;
    complex_terms_constraint_ = -1;
  }
  // The mode ended with this very atom and returns with its retraction.
  if (!euf_fragment_ && euf_fragment_exit_ == c) {
    euf_fragment_ = true;
    euf_fragment_exit_ = -1;
  }
  if (mgr->is_equality(atom->get_symbol())) unqueue_split(atom);
  atom_teq_constraints_.erase(c);
  // Candidates are added in telling order and atoms are retracted in reverse, so looking at the
  // last one is enough.
  if (!int_eq_candidates_.empty() && int_eq_candidates_.back() == atom) {
    int_eq_candidates_.pop_back();
  }
  unit_lemmas_.erase(
      std::remove_if(unit_lemmas_.begin(), unit_lemmas_.end(),
                     [&](TheoryLit l) { return l.atom() == atom; }),
      unit_lemmas_.end());
}

// Removes the constraints above limit, newest first. Interface equalities take ids from the same
// counter as atoms, so those assumed since the last atom lie above it and have to go before its id
// can be given back.
void LaSolverInterface::retract_internal_constraints_upto(int limit) {
  for (int c = mapper_.next_constraint - 1; c > limit; --c) {
    auto it = internal_teqs_.find(c);
    retract_linear(c);
    if (laz_solver_ != nullptr) laz_solver_->retract_constraint(c);
    if (it != internal_teqs_.end()) {
      TheoryEq* e = it->second;
      teq_constraints_.erase({e->first, e->second});
      internal_teqs_.erase(it);
      mapper_.unmap_teq(e->first, e->second, e);
      e->destroy();
    } else {
      mapper_.free_constraint(c);
    }
  }
}

void LaSolverInterface::new_decision_level() {
  // The level's counts must not take in the equalities a consistent check
  // left for its model.
  withdraw_delayed();
  if (euf_fragment_) {
    // Constraint ids are positive, so -1 is free to mark a level.
    euf_trail_.push_back(-1);
    ++num_euf_markers_;
    return;
  }
  // What was assumed at the level below and not yet checked (a decision
  // taken without a check, as model minimisation takes them) is pushed at
  // that level, or the backtracking below would lose it.
  push_queued();
  // The counter covers the open level alone, and opening another saves it here. After three
  // pushes, a new level and two more pushes, level_counts_ ends in 3 and the counter holds 2.
  level_counts_.push_back(num_pushed_at_level_);
  num_pushed_at_level_ = 0;
  if (config_->delay_alien) {
    // The delayed queue is not emptied by pushing, so it needs level marks of its own to be cut
    // back at the right place.
    ++num_delay_markers_;
    delayed_.push_back(-1);
  }
}

// Lets an interface equality be queued again once the atom over the same sides is no longer
// assumed. While that atom is assumed the equality is off, so that one fact is not pushed under
// two ids.
void LaSolverInterface::activate_theory_eq(int c) {
  if (atom_teq_constraints_.count(c) == 0) return;
  const TheoryLit l = mapper_.constraint_to_lit(c);
  if (l == tlit_Undef) return;
  auto it = teq_constraints_.find(ordered_sides(l.atom()));
  if (it != teq_constraints_.end()) it->second.active = true;
}

// Goes back to level by popping as many constraints as were counted for the levels above it. The
// delayed equalities leave first: they lie on top of the solver stacks but are not counted, and
// would otherwise be popped in place of counted ones.
void LaSolverInterface::cancel_until(int level) {
  withdraw_delayed();
  model_eqs_.clear();
  model_told_ = false;
  dl_unsat_ = false;
  const int from = static_cast<int>(level_counts_.size());
  if (euf_fragment_) {
    // Levels opened in the mode are marks in the trail, above the others.
    while (num_euf_markers_ > 0 &&
           static_cast<int>(num_euf_markers_) + from > level) {
      while (!euf_trail_.empty() && euf_trail_.back() != -1) {
        euf_trail_.pop_back();
      }
      if (!euf_trail_.empty()) euf_trail_.pop_back();
      --num_euf_markers_;
    }
  }
  while (static_cast<int>(level_counts_.size()) > level) {
    for (int i = 0; i < num_pushed_at_level_; ++i) {
      // The simplex names the constraint on top. The other two solvers were told of the same
      // pushes in the same order, so they take back the same id.
      const int c = la_solver_->pop_constraint();
      if (dl_solver_ != nullptr) dl_solver_->pop_constraint(c);
      if (laz_solver_ != nullptr) laz_solver_->pop_constraint(c);
      auto it = internal_teqs_.find(c);
      if (it != internal_teqs_.end() &&
          teq_constraints_.count({it->second->first, it->second->second}) ==
              0) {
        it->second->destroy();
        internal_teqs_.erase(it);
      }
      activate_theory_eq(c);
    }
    // With level_counts_ at {4, 3} and 2 pushed since, cancel_until(1) pops 2, sets the counter to
    // 3 and leaves {4}.
    num_pushed_at_level_ = level_counts_.back();
    level_counts_.pop_back();
  }
  // What still waits in the queue is dropped as soon as one level was closed. If none was, it
  // stays, because the level it was assumed at is still open.
  if (static_cast<int>(level_counts_.size()) < from) {
    while (!assumed_queue_.empty()) {
      activate_theory_eq(assumed_queue_.back());
      assumed_queue_.pop_back();
    }
  }
  while (num_delay_markers_ > 0 &&
         static_cast<int>(num_delay_markers_) > level && !delayed_.empty()) {
    // Entries go from the back up to and including a mark, which closes one level: with two marks
    // and level 1, the second mark and what follows it are removed.
    const int c = delayed_.back();
    delayed_.pop_back();
    if (c == -1) {
      --num_delay_markers_;
    } else {
      activate_theory_eq(c);
    }
  }
  if (conflicting_teq_ != nullptr) {
    conflicting_teq_->destroy();
    conflicting_teq_ = nullptr;
  }
}

// Queues the constraint of a literal without pushing it. Conflicts show up in check, so the result
// is true on every path.
bool LaSolverInterface::assume(TheoryLit lit) {
  model_told_ = false;
  const Term_* a = lit.atom();
  // Only the negation of a split equality is held back.
  auto si = lit.negated() && mgr->is_equality(a->get_symbol())
                ? split_info_.find(a)
                : split_info_.end();
  if (si != split_info_.end() && si->second.split) {
    log(4) << "ignoring: " << outtlit{mgr, lit} << endlog;
    // The negation of a split equality does not go to the simplex; its split lemma enforces it.
    // That lemma is queued here if it is still owed and the equality is seen with both polarities.
    if (euf_fragment_ || !si->second.split_pending ||
        occurs_only_positively(a)) {
      return true;
    }
    queue_split(a);
    si->second.split_pending = false;
    return true;
  }
  const int c = mapper_.lit_to_constraint(lit);
  if (c == 0) return true;  // an atom this solver refused or never saw
  queue_for(is_delayable_equality(a)).push_back(c);
  if (atom_teq_constraints_.count(c) != 0) {
    auto it = teq_constraints_.find(ordered_sides(a));
    if (it != teq_constraints_.end()) it->second.active = false;
  }
  return true;
}

// Takes over an equality that another theory derived. The first time, it gets a constraint id and
// a copy that can explain it later; after that the entry in teq_constraints_ is reused. False
// means a conflict: one the simplex already has, or an equality such as 1 = 2 that simplifies to
// false.
bool LaSolverInterface::assume(TheoryEq* eq) {
  model_told_ = false;
  if (!has_complex_terms_) return true;
  if (la_solver_->in_conflict_) return false;
  TermPair key{eq->first, eq->second};
  if (key.second->get_id() < key.first->get_id()) {
    std::swap(key.first, key.second);
  }
  // Only equalities of these types are ever entered below.
  const Type* ty = key.first->get_type();
  if (ty != mgr->get_int_type() && ty != mgr->get_real_type()) return true;
  std::deque<int>& queue = queue_for(true);
  auto it = teq_constraints_.find(key);
  if (it != teq_constraints_.end()) {
    // An inactive entry means that an atom over the same sides is assumed already.
    if (it->second.active) queue.push_back(it->second.constraint);
    return true;
  }
  const Term_* e = mgr->make_equal(key.first, key.second);
  if (e == mgr->get_true_term()) return true;
  if (e == mgr->get_false_term()) {
    // This equality gets no constraint id, so get_conflict needs the copy to explain the clash.
    conflicting_teq_ = eq->new_copy();
    return false;
  }
  log(4) << "assume theory eq: " << outtlit{mgr, TheoryLit(e, false)} << endlog;
  la::LinearTerm lt;
  const int c = mapper_.map_teq(key.first, key.second, &lt);
  TheoryEq* copy = eq->new_copy();
  teq_constraints_[key] = ConstrInfo{c, true};
  auto old = internal_teqs_.find(c);
  // An older copy under the same id would leak when it is overwritten.
  if (old != internal_teqs_.end()) old->second->destroy();
  internal_teqs_[c] = copy;
  // The null graph solver keeps interface equalities out of the difference graph; the simplex
  // alone holds their relation.
  if (cmapper_.tell_constraint(la_solver_.get(), c, lt, nullptr)) {
    la_solver_->constraints_.at(c).assumed = true;
  }
  // There is no atom from which the integer layer could read this relation, so it is handed over
  // at once. A layer created later collects it in create_laz_solver_if_needed.
  if (create_laz_solver_if_needed()) laz_solver_->set_linear_term(c, lt);
  queue.push_back(c);
  return true;
}

// Keeps the stacks of the solvers in step. The graph and the integer layer are told even when the
// simplex reports a conflict, because cancel_until and withdraw_delayed pop the constraint from
// all of them.
bool LaSolverInterface::push_into_solvers(int c) {
  if (logger->get_verbosity() >= 4) {
    const TheoryLit l = mapper_.constraint_to_lit(c);
    if (l != tlit_Undef) log(4) << "assume: " << outtlit{mgr, l} << endlog;
  }
  const bool ok = la_solver_->push_constraint(c);
  if (dl_solver_ != nullptr) dl_solver_->push_constraint(c);
  if (laz_solver_ != nullptr) laz_solver_->notify_pushed_constraint(c);
  return ok;
}

void LaSolverInterface::push_queued() {
  while (!assumed_queue_.empty()) {
    const int c = assumed_queue_.front();
    assumed_queue_.pop_front();
    // A relation without variables is never told; its unit lemma decides
    // it.
    if (la_solver_->constraints_.count(c) == 0) continue;
    // Counted before the push, since a constraint that runs into a conflict is on the stack too
    // and has to be popped with the others.
    ++num_pushed_at_level_;
    if (!push_into_solvers(c)) return;
  }
}

bool LaSolverInterface::check_solvers(bool approx) {
  // The graph first: its cycles are short conflicts of difference
  // constraints; the simplex decides the rest.
  dl_unsat_ = dl_solver_ != nullptr && !dl_solver_->check(approx);
  if (dl_unsat_) return false;
  // A push may already have found a conflict, in which case the simplex need not run.
  return !la_solver_->in_conflict_ && la_solver_->check(approx);
}

// Runs the solvers in stages: the queued constraints through graph and simplex, then the delayed
// equalities, then the integer stage. An approximate check leaves out the delayed equalities and
// may skip the integer stage, so its true is weaker than that of a complete check.
bool LaSolverInterface::check(bool approx) {
  if (conflicting_teq_ != nullptr) return false;
  // The answer and the model that the other theories have agreed with
  // stand while nothing changes: checking again could move the values (the
  // integer stage may find another model), and the final model would then
  // differ from the one they agreed with. Theory combination may since
  // have found a negated equality that the model falsifies, held back as
  // pure but now seen with both polarities: its split is still owed.
  if (model_told_) {
    if (!approx) owe_split_eqs();
    return true;
  }
  withdraw_delayed();
  // Has to be read before the queue is emptied. It decides further down whether the disequalities
  // noted for the last model still count.
  bool changed = !assumed_queue_.empty();
  push_queued();
  bool result = check_solvers(approx);
  // The delayed alien equalities join complete checks only. One that ends
  // in a conflict or an exception withdraws them (the conflict stays
  // readable); a consistent one leaves them in, since the model is built
  // from its assignment and must satisfy them.
  struct Withdraw {
    LaSolverInterface* self;
    bool keep = false;
    ~Withdraw() {
      if (!keep) self->withdraw_delayed();
    }
  } temporary{this};
  if (result) {
    // The queue holds level marks as well, and marks alone do not justify a second run of the
    // solvers.
    const bool delayed = !approx && std::any_of(delayed_.begin(),
                                                delayed_.end(),
                                                [](int c) { return c != -1; });
    if (delayed) {
      for (int c : delayed_) {
        if (c == -1 || la_solver_->constraints_.count(c) == 0) continue;
        changed = true;
        // Counted even if the push fails, so that withdraw_delayed pops the failed one too. The
        // entry itself stays in delayed_, and the next complete check that gets this far pushes it
        // anew.
        ++delayed_pushed_;
        if (!push_into_solvers(c)) {
          result = false;
          break;
        }
      }
    }
    // Once more: the pushes may have moved the assignment.
    if (result) result = check_solvers(approx);
  }
  log(4) << "check(" << (approx ? 1 : 0) << "): " << (result ? 1 : 0) << endlog;
  last_check_sat_ = result;
  last_check_complete_ = !approx;
  create_laz_solver_if_needed();
  laz_conflict_ = false;
  bool keeps_model_eqs = false;
  if (laz_solver_ != nullptr) {
    // The integer stage can turn a yes of the simplex into a no, but not a no into a yes.
    result = check_integers(result, approx, &keeps_model_eqs);
    last_check_sat_ = result;
  }
  // Disequalities noted from an earlier model lapse once something new was pushed, unless the
  // integer stage asks to keep them.
  if (!approx && changed && !keeps_model_eqs) model_eqs_.clear();
  if (!approx && result) owe_split_eqs();
  temporary.keep = result;
  return result;
}

// Pops the delayed equalities off the top of the stacks. This has to happen before other
// constraints are pushed or popped there, as they come back in stack order. A repeated call finds
// the count at 0 and does nothing.
void LaSolverInterface::withdraw_delayed() {
  for (; delayed_pushed_ > 0; --delayed_pushed_) {
    const int c = la_solver_->pop_constraint();
    if (laz_solver_ != nullptr) laz_solver_->pop_constraint(c);
    if (dl_solver_ != nullptr) dl_solver_->pop_constraint(c);
  }
}

// Looks for an integral model once the rationals are consistent. It tries in turn the model at
// hand, the integer equalities and, in a complete check, branch and bound. An approximate check
// that returns true may leave integrality open.
bool LaSolverInterface::check_integers(bool sat, bool approx,
                                       bool* keeps_model_eqs) {
  if (!sat) {
    ++int_la_conflicts_;
    return false;
  }
  // Lemmas that wait to be handed out may change the problem, so the stage holds off until they
  // are gone.
  if (has_lemmas()) return true;
  // Approximate checks run the stage only while it has found conflicts
  // the simplex did not, and not more often than it ran.
  if (approx) {
    // With int_conflicts_ at 12 and int_la_conflicts_ at 9 the lead is 3: the stage goes on if
    // int_runs_ is at least 4 and is skipped at 3. The signed type keeps a surplus of simplex
    // conflicts negative instead of letting it wrap round to a large number.
    const auto lead = static_cast<std::int32_t>(int_conflicts_ -
                                                int_la_conflicts_);
    if (lead <= 0 || static_cast<std::uint64_t>(lead) >= int_runs_) {
      return true;
    }
  }
  auto conflict = [&](std::uint64_t& failures) {
    ++failures;
    ++int_conflicts_;
    ++int_runs_;
    // Tells get_conflict and get_conflict_proof to ask the integer layer for the reason.
    laz_conflict_ = true;
    return false;
  };
  if (laz_solver_->model_is_integral()) {
    *keeps_model_eqs = true;
    return true;
  }
  // Equality elimination only below 10000 variables.
  if (cmapper_.get_all_vars().size() < 10000) {
    if (!laz_solver_->check_equalities()) return conflict(int_eq_failures_);
    const lbool r =
        laz_solver_->check_substitute_equalities(bb_lemma_lits_, !approx);
    // l_True and l_False settle the check here; an undecided answer goes on to branch and bound.
    if (r == l_True) {
      *keeps_model_eqs = true;
      return true;
    }
    if (r == l_False) return conflict(int_subst_failures_);
  }
  ++int_runs_;
  if (approx) return true;
  // A true answer may leave a clause to branch on, which has_lemmas then collects.
  if (laz_solver_->branch_and_bound(bb_lemma_lits_, classifier)) return true;
  ++int_conflicts_;
  laz_conflict_ = true;
  return false;
}

// Creates the integer layer once integer variables have been told, so purely rational problems do
// without it. The result says whether a layer exists, also when an earlier call made it.
bool LaSolverInterface::create_laz_solver_if_needed() {
  if (laz_solver_ == nullptr && has_int_vars_ && config_->laz_enabled &&
      laz_factory_ != nullptr) {
    laz_solver_ = laz_factory_(this);
    laz_solver_->set_termination_test(termination_test);
    // Interface equalities have no atom: the layer learns their terms.
    for (const auto& [key, info] : teq_constraints_) {
      la::LinearTerm lt;
      mapper_.map_teq(key.first, key.second, &lt);
      laz_solver_->set_linear_term(info.constraint, lt);
    }
  }
  return laz_solver_ != nullptr;
}

// Adds to a clause what stands behind a constraint: the literal of its atom or, for an interface
// equality, the literals by which the other theory explains it. If links are wanted, a copy of the
// equality and its proof go on that list, which then owns them.
void LaSolverInterface::append_literal(int c, std::vector<TheoryLit>& out,
                                       TeqLinks* links) {
  auto it = internal_teqs_.find(c);
  if (it != internal_teqs_.end()) {
    std::vector<TheoryLit> scratch;
    dpll::proof::TheoryProof* p = nullptr;
    // An equality that cannot say why it holds would leave a hole in the
    // clause.
    if (!it->second->explain(scratch, links != nullptr ? &p : nullptr)) {
      internal_error("unexplained interface equality " + it->second->to_str());
    }
    out.insert(out.end(), scratch.begin(), scratch.end());
    if (links != nullptr) links->emplace_back(it->second->new_copy(), p);
    return;
  }
  const TheoryLit l = mapper_.constraint_to_lit(c);
  if (l == tlit_Undef) internal_error("constraint without a literal");
  out.push_back(l);
}

// Asks the source of the conflict for its constraints and turns them into literals. A clashing
// interface equality comes first, then the graph, then the integer layer, and the simplex is the
// fallback.
void LaSolverInterface::get_conflict(std::vector<TheoryLit>& out) {
  out.clear();
  dl_conflict_ = false;
  if (conflicting_teq_ != nullptr) {
    conflicting_teq_->explain(out, nullptr);
    conflicting_teq_->destroy();
    conflicting_teq_ = nullptr;
    return;
  }
  std::vector<int> ids;
  // dl_unsat_ is used up here, while dl_conflict_ keeps the answer for get_conflict_proof.
  dl_conflict_ = dl_unsat_;
  dl_unsat_ = false;
  if (dl_conflict_) {
    dl_solver_->get_conflict_set(&ids);
    // Both edges of one constraint may lie on the cycle.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  } else if (!laz_conflict_ || !laz_solver_->get_conflict(&ids)) {
    // The integer layer had no conflict set to give, so the simplex's set is used, and clearing
    // the flag makes the proof come from there too.
    laz_conflict_ = false;
    ids.swap(la_solver_->conflict_);
  }
  la_solver_->conflict_.clear();
  out.reserve(ids.size());
  drop_links(conflict_links_);
  for (int c : ids) append_literal(c, out, proofs_ ? &conflict_links_ : nullptr);
  if (logger->get_verbosity() >= 4) {
    Logger& l = log(4);
    l << (dl_conflict_ ? "get_conflict(DL): [ " : "get_conflict(Q): [ ");
    for (TheoryLit x : out) l << outtlit{mgr, x} << " ";
    l << "]" << endlog;
  }
}

// Hands out the implications of the simplex one at a time and stores the reason of each, because
// the explanation may be asked for later. Constraints without a literal, such as interface
// equalities, are passed over.
TheoryLit LaSolverInterface::get_next_implied() {
  auto& impls = la_solver_->implications_;
  while (la_solver_->implications_head_ < la_solver_->num_implications_) {
    const la::Solver::Implication& im = impls[la_solver_->implications_head_++];
    const TheoryLit l = mapper_.constraint_to_lit(im.constraint);
    if (l == tlit_Undef) continue;
    Expl& e = explanation_of(im.constraint);
    e.constraints = im.reason;
    // The same constraint may have been implied before; the table holds one proof for it, so the
    // earlier reference is released.
    if (e.proof != nullptr) e.proof->release();
    // The head has already moved on, hence the 1 taken off.
    e.proof =
        la_solver_->get_implication_proof(la_solver_->implications_head_ - 1);
    log(4) << "get_next_implied: " << outtlit{mgr, l} << endlog;
    return l;
  }
  return tlit_Undef;
}

// Turns the stored reason of an implied literal into literals. Unless required is set, it may
// decline a long one: with a threshold of 2, a reason of 3 constraints is declined before out is
// touched. A refusal inside the loop leaves out partly filled, so its contents mean nothing when
// the result is false.
bool LaSolverInterface::get_explanation(TheoryLit lit, bool required,
                                        std::vector<TheoryLit>& out) {
  const int k = mapper_.lit_to_constraint(lit);
  if (k < 0 || static_cast<size_t>(k) >= explanations_.size() ||
      !explanations_[k].known) {
    internal_error("explanation of an unknown literal");
  }
  const Expl& e = explanations_[k];
  const unsigned threshold = config_->lazy_expl_threshold;
  if (!required && e.constraints.size() > threshold) return false;
  out.clear();
  for (int c : e.constraints) {
    append_literal(c, out);
    // Received equalities may explain themselves at length.
    if (!required && out.size() > threshold) return false;
  }
  return true;
}

// Joins a proof that rests on interface equalities with the proofs of those equalities. The links
// are empty afterwards on every path; with a null proof they are dropped and the result is null.
proof::Proof* LaSolverInterface::with_teq_links(proof::Proof* p,
                                                TeqLinks& links) {
  if (links.empty()) return p;
  if (p == nullptr) {
    drop_links(links);
    return nullptr;
  }
  auto* chain = new proof::TheoryCombinationChain(
      new dpll::proof::TheoryProof(this, p));
  for (auto& [e, q] : links) chain->add_to_chain(e, q);
  // The chain has the copies and proofs now, so the list is cleared without destroying them,
  // unlike in drop_links.
  links.clear();
  return chain;
}

proof::Proof* LaSolverInterface::get_implied_proof(TheoryLit lit) {
  const int k = mapper_.lit_to_constraint(lit);
  if (k < 0) return nullptr;
  const Expl& e = explanation_of(k);
  proof::Proof* p = e.proof;
  if (p == nullptr) return nullptr;
  // The table keeps its own reference, so the caller needs a second one.
  p->retain();
  TeqLinks links;
  // The literals gathered here are thrown away; append_literal is called for the links it adds.
  std::vector<TheoryLit> scratch;
  for (int c : e.constraints)
    if (internal_teqs_.count(c) != 0) append_literal(c, scratch, &links);
  return with_teq_links(p, links);
}

// Must follow get_conflict for the same conflict: that call settled the two conflict flags and
// gathered the links, and this one uses the links up.
proof::Proof* LaSolverInterface::get_conflict_proof() {
  proof::Proof* p = nullptr;
  if (laz_conflict_) {
    laz_conflict_ = false;
    p = laz_solver_->get_conflict_proof();
  } else if (!dl_conflict_) {  // the graph gives no proofs
    p = la_solver_->get_conflict_proof();
  }
  return with_teq_links(p, conflict_links_);
}

// Passes the reference in last_proof_ to the caller. A second call returns null until get_lemma
// has made another proof.
proof::Proof* LaSolverInterface::get_lemma_proof(void* data) {
  (void)data;
  proof::Proof* p = last_proof_;
  last_proof_ = nullptr;
  return p;
}

// This is more than a query: it may fetch a branch-and-bound clause from the integer layer into
// bb_clause_, where it stays until get_lemma hands it out. After an inconsistent check the lemmas
// of the graph alone are offered.
bool LaSolverInterface::has_lemmas() {
  if (dl_solver_ != nullptr && dl_solver_->has_lemmas()) return true;
  if (!last_check_sat_) return false;
  if (!eqs_to_split_.empty() || !unit_lemmas_.empty() || !bb_clause_.empty()) {
    return true;
  }
  bool extended = false;
  if (laz_solver_ == nullptr ||
      !laz_solver_->get_branch_and_bound_clause(&bb_clause_, &extended)) {
    return false;
  }
  ++(extended ? bb_clauses_flagged_ : bb_clauses_);
  return true;
}

// Hands out one lemma per call, taking the graph first, then a branch-and-bound clause, a unit
// lemma and an equality split. Call it after has_lemmas has answered true; with nothing to give it
// throws.
LemmaRecord LaSolverInterface::get_lemma(std::vector<TheoryLit>& out) {
  out.clear();
  if (last_proof_ != nullptr) last_proof_->release();
  last_proof_ = nullptr;
  if (dl_solver_ != nullptr && dl_solver_->has_lemmas()) {
    return dl_solver_->get_lemma(out);
  }
  if (!bb_clause_.empty()) {
    for (const Term_* t : bb_clause_) {
      TheoryLit l(t, false);
      // A negation on top moves into the sign of the literal, so that the atom itself is free of
      // it.
      if (mgr->get_tag(t->get_symbol()) == SymbolTag::NOT) {
        l = TheoryLit(t->get_child(0), true);
      }
      out.push_back(l);
      if (laz_solver_->is_lemma_atom(l.atom())) {
        // Both polarities are noted, since the search may assume either. The integer layer gets
        // this set back in its later checks.
        bb_lemma_lits_.insert(TheoryLit(l.atom(), false));
        bb_lemma_lits_.insert(TheoryLit(l.atom(), true));
      }
    }
    bb_clause_.clear();
    if (proofs_) {
      // The clause must have at least two literals here; a missing third one is passed as
      // tlit_Undef.
      last_proof_ = new laz::LaZBBLemma(out[0], out[1],
                                        out.size() > 2 ? out[2] : tlit_Undef);
    }
    return {nullptr, lemma_keep, nullptr};
  }
  if (!unit_lemmas_.empty()) {
    const TheoryLit l = unit_lemmas_.back();
    unit_lemmas_.pop_back();
    out.push_back(l);
    if (proofs_) last_proof_ = new la::LaUnitLemma(l);
    return {const_cast<Term_*>(l.atom()), 0, nullptr};
  }
  if (eqs_to_split_.empty()) internal_error("no lemma to give");
  const Term_* e = eqs_to_split_.pop_back();
  ++num_eqs_split_;
  const bool simplify = mgr->simplification_enabled;
  // The halves are wanted as plain <= atoms over the sides as they stand. Simplification could
  // rewrite them into other terms, so it is off for these two calls and then put back to its
  // former setting.
  mgr->simplification_enabled = false;
  const Term_* le1 = mgr->make_leq(e->get_child(0), e->get_child(1));
  const Term_* le2 = mgr->make_leq(e->get_child(1), e->get_child(0));
  mgr->simplification_enabled = simplify;
  for (const Term_* le : {le1, le2}) {
    // A half that is already mapped is an atom in its own right. Marking it would tie the split of
    // this equality to that atom's retraction.
    if (mapper_.is_mapped(le)) continue;
    split_atoms_.insert(TheoryLit(le, false));
    split_info_[le].made_by = e;
  }
  // The clause for x = y makes one half fail when the equality is false: with x = 1 and y = 2 it
  // is y <= x that fails.
  out.push_back(TheoryLit(e, false));
  out.push_back(TheoryLit(le1, true));
  out.push_back(TheoryLit(le2, true));
  if (proofs_) last_proof_ = new la::LaEqSplitLemma(e, le1, le2);
  return {const_cast<Term_*>(e), 15, e};
}

// An equality with an entry in split_info_ is queued again, so that its lemma can be given a
// second time after the first was dropped. Null and other terms are ignored.
void LaSolverInterface::retract_lemma(void* data) {
  const auto* t = static_cast<const Term_*>(data);
  if (t != nullptr && mgr->is_equality(t->get_symbol()) &&
      split_info_.find(t) != split_info_.end()) {
    queue_split(t);
  }
}

// Queues the splits that were held back and whose equality is no longer seen only positively. The
// integer candidates have their turn if no such split was found.
void LaSolverInterface::check_split_eqs() {
  bool queued = false;
  for (auto& [atom, si] : split_info_) {
    if (!si.split || !si.split_pending || occurs_only_positively(atom)) {
      continue;
    }
    queue_split(atom);
    si.split_pending = false;
    queued = true;
  }
  if (!queued) queue_int_eq_candidates();
}

// Called when a complete check is about to answer yes. Held-back equalities matter when terms are
// shared with other theories; without such terms the integer candidates alone are queued.
void LaSolverInterface::owe_split_eqs() {
  if (!interface_terms_.empty()) {
    check_split_eqs();
  } else {
    queue_int_eq_candidates();
  }
}

void LaSolverInterface::queue_int_eq_candidates() {
  if (!has_int_vars_ || !config_->laz_enabled || int_eq_candidates_.empty()) {
    return;
  }
  // The candidates' negations went to the simplex as disequalities, which
  // the integer stage does not see: their splits are queued at once, also
  // for an equality that occurs only positively, or an integral model
  // could stand on a disequality that no split enforces.
  for (const Term_* a : int_eq_candidates_) {
    SplitInfo& si = split_info_[a];
    // From now on assume holds back the negation of this equality, as for one that was split from
    // the start.
    si.split = true;
    si.split_pending = false;
    queue_split(a);
  }
  int_eq_candidates_.clear();
}

// Fixes concrete values, given the sums in model_eqs_ that have to stay different from 0. The
// integer layer provides the model when its integrality is not 0; value_of makes the same choice,
// and the two must agree.
void LaSolverInterface::build_model() {
  if (euf_fragment_) return;
  if (laz_solver_ != nullptr && laz_solver_->integrality() != 0) {
    laz_solver_->build_model(model_eqs_);
  } else {
    la_solver_->build_model(model_eqs_);
  }
}

QNumber LaSolverInterface::value_of(int var) {
  if (laz_solver_ != nullptr && laz_solver_->integrality() != 0) {
    QNumber q;
    laz_solver_->get_model_value(var, &q);
    return q;
  }
  return la_solver_->get_model_value(var);
}

// Null means that this solver has no value to offer, as for a term of another type or while the
// equality fragment lasts. A term without a variable is evaluated from its linear form.
const Term_* LaSolverInterface::get_model_value(const Term_* t) {
  if (euf_fragment_) return nullptr;
  const Type* ty = t->get_type();
  if (ty != mgr->get_int_type() && ty != mgr->get_real_type()) return nullptr;
  const int v = mapper_.variable(t, true);
  if (v != 0) return mgr->make_number(value_of(v));
  return do_eval_model(t);
}

const Term_* LaSolverInterface::do_eval_model(const Term_* t) {
  la::LinearTerm lt;
  try {
    if (!mapper_.get_linear(t, lt)) return nullptr;
  } catch (const la::LinearTermMapper::error&) {
    return nullptr;
  }
  // The bound holds the constant part with its sign turned: x + 3 has the bound -3, so with x = 2
  // the value is 3 + 2 = 5.
  QNumber sum = lt.bound.neg();
  for (const auto& [x, c] : lt.equation.entries) sum += c * value_of(x);
  return mgr->make_number(sum);
}

// The concrete values must be built first, since the comparison reads them.
bool LaSolverInterface::check_nonlinear_model() {
  build_model();
  return nonlinear_model_agrees();
}

// Gives variables to a term and to the factors of new products in it, so that the model has values
// for them. As in tell_atom, the list may grow while the loop runs.
void LaSolverInterface::ensure_mapped(const Term_* t) {
  const size_t nonlinear = mapper_.nonlinear_vars.size();
  mapper_.make_linear(t, false);
  for (size_t i = nonlinear; i < mapper_.nonlinear_vars.size(); ++i) {
    for (const Term_* f : *mapper_.term(mapper_.nonlinear_vars[i])) {
      mapper_.make_linear(f, false);
    }
  }
}

// Compares the model's value of a product with the product of its factors' values: x = 2, y = 3
// and x * y = 5 do not agree. A missing value counts as disagreement.
bool LaSolverInterface::nonlinear_model_agrees() {
  for (int x : mapper_.nonlinear_vars) {
    const Term_* t = mapper_.term(x);
    const Term_* expected = get_model_value(t);
    const Term_* a = get_model_value(t->get_child(0));
    const Term_* b = get_model_value(t->get_child(1));
    QNumber va, vb, ve;
    if (expected == nullptr || a == nullptr || b == nullptr ||
        !mgr->is_number(a->get_symbol(), &va) ||
        !mgr->is_number(b->get_symbol(), &vb) ||
        !mgr->is_number(expected->get_symbol(), &ve)) {
      return false;
    }
    const QNumber actual = va * vb;
    if (!(actual == ve)) {
      log(2) << "eval_nonlinear: evaluation of " << outshallowterm{mgr, t}
             << " gives " << outshallowterm{mgr, mgr->make_number(actual)}
             << ", but expected is " << outshallowterm{mgr, expected}
             << endlog;
      return false;
    }
  }
  return true;
}

void LaSolverInterface::build_abstract_model() {
  model_eqs_.clear();
  // Lets the next check keep this model. An approximate check does not qualify, because it has not
  // seen the delayed equalities.
  model_told_ = last_check_sat_ && last_check_complete_;
  if (euf_fragment_) return;
  if (laz_solver_ != nullptr && laz_solver_->integrality() != 0) {
    laz_solver_->build_abstract_model(interface_terms_);
  } else if (!la_solver_->model_relevant_vars_.empty()) {
    // Values the interface terms share would make the other theories
    // split equalities that the model need not hold.
    la_solver_->do_model_mutation(IntVarTest{mgr, &mapper_});
    la_solver_->adjust_model_for_disequalities();
  }
}

// Gives the value as a delta-rational, before a concrete delta is chosen.
la::DNumber LaSolverInterface::abstract_value_of(int var) {
  la::DNumber v;
  if (laz_solver_ != nullptr && laz_solver_->integrality() != 0) {
    laz_solver_->get_abstract_model_value(var, &v);
    return v;
  }
  return la_solver_->get_value(var);
}

// Compares two terms in the abstract model. Where it finds them different by value, it notes their
// difference in model_eqs_, so that build_model can keep them apart.
lbool LaSolverInterface::equal_in_model(const Term_* a, const Term_* b) {
  if (euf_fragment_) return l_Undef;
  // Only arithmetic terms have variables, so the answer below would be
  // undefined too.
  const Type* ty = a->get_type();
  if (ty != mgr->get_int_type() && ty != mgr->get_real_type()) return l_Undef;
  const int va = mapper_.variable(a, true);
  const int vb = mapper_.variable(b, true);
  if (va != 0 && vb != 0) {
    const bool equal = laz_solver_ != nullptr && laz_solver_->integrality() != 0
                           ? laz_solver_->equal_in_model(va, vb)
                           : la_solver_->are_equal(va, vb);
    if (equal) return l_True;
    // That is false for a variable that has no value yet, which the model
    // makes 0, like abstract_value_of.
    if (la::cmp(abstract_value_of(va), abstract_value_of(vb)) == 0) {
      return l_True;
    }
    // Different symbolic values may meet for one concrete delta.
    la::Equation keep;
    // For example, 1 + delta and 2 differ as symbols but are the same number for delta = 1, so the
    // difference of the two variables is kept as a sum that must not become 0.
    keep.entries = {{va, QNumber(1)}, {vb, QNumber(-1)}};
    // Entries go by ascending variable, as the substitutions expect.
    if (vb < va) std::swap(keep.entries[0], keep.entries[1]);
    model_eqs_.push_back(std::move(keep));
    return l_False;
  }
  const Term_* e = mgr->make_equal(a, b);
  if (e == mgr->get_true_term()) return l_True;
  if (e == mgr->get_false_term()) return l_False;
  la::LinearTerm lt;
  try {
    if (!mapper_.get_linear(e, lt)) return l_True;
  } catch (const la::LinearTermMapper::error&) {
    return l_True;
  }
  la::DNumber sum;
  for (const auto& [x, c] : lt.equation.entries) {
    sum += abstract_value_of(x) * c;
  }
  // The equality holds in the model when the sum over its variables meets the bound.
  if (la::cmp(sum, la::DNumber(lt.bound)) == 0) return l_True;
  la::Equation keep = lt.equation;
  // The kept equation reads sum minus bound, so its being different from 0 is the disequality
  // itself.
  keep.constant = lt.bound.neg();
  model_eqs_.push_back(std::move(keep));
  return l_False;
}

// True for a term whose meaning lies outside linear arithmetic, such as an uninterpreted function
// application or an array read. One alien side makes an equality alien, while <= atoms, constants
// and if-then-else terms are not.
bool LaSolverInterface::is_alien(const Term_* t) {
  const Symbol* s = t->get_symbol();
  if (s == mgr->get_leq_int_symbol() || s == mgr->get_leq_rat_symbol()) {
    return false;
  }
  if (mgr->is_equality(s)) {
    return is_alien(t->get_child(0)) || is_alien(t->get_child(1));
  }
  const Type* ty = t->get_type();
  if (ty != mgr->get_int_type() && ty != mgr->get_real_type()) {
    return mgr->get_tag(s) != SymbolTag::INT_MOD_CONGR;
  }
  const SymbolTag::tag tag = mgr->get_tag(s);
  // Sums and products, the most common arithmetic terms, are LA's own.
  if (tag == SymbolTag::PLUS || tag == SymbolTag::TIMES) return false;
  if (mgr->is_term_ite(s) || mgr->is_constant(s)) return false;
  if (!mgr->is_interpreted(s)) return true;
  switch (tag) {
    case SymbolTag::ARRAY_READ:
    case SymbolTag::EXP:
    case SymbolTag::SIN:
    case SymbolTag::LOG:
      return true;
    default:
      return false;
  }
}

// Maps a term that is shared with other theories. Sums, products and numbers get no entry among
// the model-relevant variables, as their values follow from their parts.
void LaSolverInterface::notify_interface_term(const Term_* t) {
  const Type* ty = t->get_type();
  if (ty != mgr->get_int_type() && ty != mgr->get_real_type()) return;
  mapper_.make_linear(t, false);
  const SymbolTag::tag tag = mgr->get_tag(t->get_symbol());
  if (tag != SymbolTag::PLUS && tag != SymbolTag::TIMES &&
      !mgr->is_number(t->get_symbol())) {
    const int v = mapper_.variable(t, false);
    if (v > 0) la_solver_->model_relevant_vars_.insert(v);
  }
  interface_terms_.insert(t);
  // A shared term other than a number ends the equality fragment, since the simplex now has to
  // give it a value. This exit is not tied to an atom, so euf_fragment_exit_ is left as it is.
  if (euf_fragment_ && !mgr->is_number(t->get_symbol())) {
    euf_fragment_ = false;
    push_euf_fragment();
  }
}

void LaSolverInterface::retract_interface_term(const Term_* t) {
  interface_terms_.erase(t);
}

// Picks equalities between a number and an application of a unary uninterpreted function, such as
// f(x) = 3, in either order.
bool LaSolverInterface::is_interesting_interface_equality(const Term_* a,
                                                          const Term_* b) {
  const Type* ty = a->get_type();
  if (ty != mgr->get_int_type() && ty != mgr->get_real_type()) return false;
  auto unary_uf = [&](const Term_* t) {
    return t->get_arity() == 1 &&
           mgr->is_uninterpreted_function(t->get_symbol());
  };
  const bool na = mgr->is_number(a->get_symbol());
  const bool nb = mgr->is_number(b->get_symbol());
  return (na && unary_uf(b)) || (nb && unary_uf(a));
}

bool LaSolverInterface::optimization_set(opt::OptSearch* s) {
  opt_search_ = s == nullptr ? nullptr : dynamic_cast<opt::LaOptSearch*>(s);
  if (opt_search_ == nullptr) return false;
  opt_var_ = mapper_.variable(opt_search_->get_objective()->cost_term, true);
  // The solvers optimise a single variable, so a cost term without a variable of its own is
  // refused.
  if (opt_var_ < 1) {
    opt_search_ = nullptr;
    return false;
  }
  if (la_solver_->optimization_set(s, opt_var_)) {
    // With integer variables present the integer layer has to accept the objective as well.
    if (!has_int_vars_) return true;
    if (create_laz_solver_if_needed() &&
        laz_solver_->optimization_set(s, opt_var_)) {
      return true;
    }
  }
  la_solver_->optimization_unset();
  if (laz_solver_ != nullptr) laz_solver_->optimization_unset();
  return false;
}

bool LaSolverInterface::optimization_unset() {
  opt_search_ = nullptr;
  opt_var_ = -1;
  la_solver_->optimization_unset();
  if (laz_solver_ != nullptr) laz_solver_->optimization_unset();
  return true;
}

// Records the optimum the simplex found. If an integer layer exists, a fresh abstract model is
// built and the objective's value in it goes to the search as a further candidate.
bool LaSolverInterface::optimization_store_optimum() {
  if (opt_search_ == nullptr) return false;
  la_solver_->optimization_store_optimum();
  if (laz_solver_ == nullptr) return true;
  // With the integer layer the optimum of the relaxation may be
  // fractional; the search gets the value of the integral model.
  build_abstract_model();
  la::DNumber v;
  laz_solver_->get_abstract_model_value(opt_var_, &v);
  opt_search_->candidate_optimum_store(v, opt::LaOptSearch::LA_MODEL);
  return true;
}

TheorySolver::Stats LaSolverInterface::get_stats() const {
  Stats out;
  out.emplace_back("num equalities split", std::to_string(num_eqs_split_));
  la_solver_->get_stats(out);
  if (laz_solver_ != nullptr) laz_solver_->get_stats(out);
  if (dl_solver_ != nullptr) dl_solver_->get_stats(out);
  return out;
}

void LaSolverInterface::print_extra_stats(std::ostream& out) const {
  la_solver_->print_stats(out);
  if (dl_solver_ != nullptr) dl_solver_->print_stats(out);
}

// Builds the interpolator on first use. Its mapper refers to internal_teqs_ itself, so interface
// equalities assumed later are visible to it too. A configured mode other than 1 or 2 becomes 0.
la::Interpolator* LaSolverInterface::get_interpolator() {
  if (interpolator_ == nullptr) {
    itp_mapper_ =
        std::make_unique<la::LaItpMapper>(mgr, &mapper_, internal_teqs_);
    const int m = config_->interpolation_mode;
    interpolator_ = std::make_unique<la::Interpolator>(
        mgr, la_solver_.get(), itp_mapper_.get(), m == 1 || m == 2 ? m : 0,
        config_->interpolation_laz_use_floor);
  }
  return interpolator_.get();
}

const Term_* LaSolverInterface::get_theory_interpolant(
    itp::TheoryAtomClassifier* c, proof::Proof* p) {
  return get_interpolator()->get_interpolant(c, p);
}

// A proof that is not an LaProof reaches the interpolator as null.
std::pair<proof::Proof*, proof::Proof*> LaSolverInterface::split_mixed_proof(
    itp::TheoryAtomClassifier* c, proof::Proof* p, itp::EqItpMap& map) {
  return get_interpolator()->split_mixed_proof(c, dynamic_cast<la::LaProof*>(p),
                                               map);
}

ExternalProof* LaSolverInterface::get_external_proof(ProofManager* pm,
                                                     proof::Proof* p) {
  return get_interpolator()->get_external_proof(pm, p);
}

}  // namespace drvk
