// The lazy bit-vector solver. Atoms are bit-blasted into an inner SAT
// engine as they are told; assumed literals and equalities sit on a trail
// cut back at each cancel. A complete check solves the inner engine under
// the trail's literals. With "theory.bv.delay_propagated_eqs" the atoms are
// solved alone first and the equalities join only a second solve, so a
// conflict among atoms never mentions an equality. Equalities enter the
// inner engine only as assumptions over interface-equality atoms, so no
// clause depends on them and nothing needs undoing but the trail.

#include "engine/theory/bv/bvlazyinterface.h"

#include <cassert>
#include <cstdlib>
#include <string>

#include "engine/dpll/dpllproof.h"
#include "engine/dpll/optdpllsolver.h"
#include "engine/proofs/proofmanager.h"
#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/terms/termvisitor.h"
#include "engine/theory/bv/bveagerinterface.h"
#include "engine/theory/bv/bvinterpolator.h"
#include "engine/theory/bv/satclause.h"
#include "engine/theory/iesimplifier.h"
#include "engine/theory/theoryeqpropagator.h"
#include "engine/utils/logger.h"
#include "engine/utils/numbers.h"
#include "engine/utils/scopedflag.h"

namespace drvk::bv::lazy {

// ---- Sink ----

BvLit LazyClauseSink::new_atom() { return dpll_->new_var() + 2; }

bool LazyClauseSink::get_proxy(const Term_* t, BvLit* out) {
  (void)t;
  (void)out;
  // Answers false and leaves `out` untouched, so a caller gets no ready literal for any term from
  // this sink.
  return false;
}

void LazyClauseSink::add_clause() {
  // A clause that `take_sat_clause` turns down is neither added nor counted; `count_` grows only
  // with clauses handed to the inner engine.
  if (!take_sat_clause(lits, scratch_)) return;
  dpll_->add_clause_inplace(scratch_, false, true);
  ++count_;
  scratch_.clear();
}

// ---- Construction ----

LazyBVSolverInterface::LazyBVSolverInterface(Configuration::Theory::Bv* config,
                                             TermManager* mgr)
    : TheorySolver(mgr), config_(config) {
  // Built before the try block: if this throws, there is nothing to free yet. From here on a
  // failure has to be cleaned up by the handler, because the destructor does not run for an object
  // whose constructor throws.
  bb_ = make_word_clausifier(mgr, config);
  try {
    config->lazydpll.copy_to(&inner_config_.dpll);
    inner_ = new opt::OptDpllSolver(&inner_config_.dpll, mgr);
    inner_->set_logger(logger, "BV", name_ + ": ");
    sink_ = new LazyClauseSink(inner_);
    const BvLit t = bb_->bit_blast(mgr->get_true_term(), sink_);
    // A unit clause fixes the literal of the true term in the inner engine, before any atom is
    // blasted.
    sink_->lits.assign(1, t);
    sink_->add_clause();
  } catch (...) {
    delete sink_;
    delete inner_;
    delete bb_;
    throw;
  }
}

LazyBVSolverInterface::~LazyBVSolverInterface() {
  // The solver owns the interpolator, an unclaimed conflict proof, the pending conflict equality
  // and the copies behind the trail. The pointers in `eq_map_` are borrowed from `eq_copies_` and
  // must not be destroyed a second time.
  delete interpolator_;
  if (conflict_proof_ != nullptr) conflict_proof_->release();
  if (conflict_eq_ != nullptr) conflict_eq_->destroy();
  for (TheoryEq* q : eq_copies_) q->destroy();
  delete inner_;
  delete sink_;
  delete bb_;
}

DpllSolver* LazyBVSolverInterface::get_inner_engine() const { return inner_; }

bool LazyBVSolverInterface::proofs_on() const {
  // The configuration may stand alone without its parents; proofs then count as off.
  return config_->theory != nullptr && config_->theory->config != nullptr &&
         config_->theory->config->proof_generation;
}

bool LazyBVSolverInterface::log_on(int level) const {
  return logger != nullptr && level <= logger->get_verbosity() &&
         logger->section_enabled(name_.c_str());
}

Logger& LazyBVSolverInterface::log(int level) const {
  return (*logger)(name_.c_str()) << loglevel(level) << name_ << " - ";
}

void LazyBVSolverInterface::set_logger(Logger* l) {
  TheorySolver::set_logger(l);
  inner_->set_logger(l, name_, "");
  bb_->set_logger(l);
}

void LazyBVSolverInterface::set_logger(Logger* l, const char* name) {
  // The name has to be in place first, since `set_logger` passes it on to the inner engine.
  name_ = name;
  set_logger(l);
}

void LazyBVSolverInterface::set_termination_test(const TerminationTest* t) {
  TheorySolver::set_termination_test(t);
  bb_->set_termination_test(t);
  inner_->set_termination_test(t);
}

// ---- Atoms ----

bool LazyBVSolverInterface::should_handle(const Term_* t) const {
  switch (mgr->get_tag(t->get_symbol())) {
    case SymbolTag::UNKNOWN:
      return false;
    case SymbolTag::TRUE:
    case SymbolTag::FALSE:
    case SymbolTag::AND:
    case SymbolTag::OR:
    case SymbolTag::NOT:
    case SymbolTag::IFF:
      return handle_bool_;
    case SymbolTag::EQ:
      // The sort of the first child decides for the whole equality, as both sides have the same
      // sort.
      return mgr->is_bv_type(t->get_child(0)->get_type());
    case SymbolTag::BV_ULT:
    case SymbolTag::BV_SLT:
    case SymbolTag::BV_ULE:
    case SymbolTag::BV_SLE:
      return true;
    default:
      return false;
  }
}

bool LazyBVSolverInterface::is_alien(const Term_* t) {
  const SymbolTag::tag tag = mgr->get_tag(t->get_symbol());
  switch (tag) {
    case SymbolTag::AND:
    case SymbolTag::OR:
    case SymbolTag::NOT:
    case SymbolTag::IFF:
      return !handle_bool_;
    case SymbolTag::EQ:
      // An equality is foreign as soon as one of its sides is.
      return is_alien(t->get_child(0)) || is_alien(t->get_child(1));
    case SymbolTag::FP_TO_SBV:
    case SymbolTag::FP_TO_UBV:
    case SymbolTag::FP_AS_IEEEBV:
    case SymbolTag::INT_TO_BV:
      return false;
    default:
      break;
  }
  // Relies on the order of the tag enumeration: everything from BV_CONCAT to BV_SEXT counts as a
  // bit-vector operator, so a tag added inside that range is accepted here without further change.
  if (tag >= SymbolTag::BV_CONCAT && tag <= SymbolTag::BV_SEXT) return false;
  if (!mgr->is_bv_type(t->get_type())) return true;
  const Symbol* s = t->get_symbol();
  // What remains has bit-vector sort but no operator known here. Constants, if-then-else terms and
  // numerals belong to the solver; any other symbol, such as an uninterpreted function, is
  // foreign.
  return !(mgr->is_constant(s) || mgr->is_term_ite(s) || mgr->is_number(s));
}

TellResult LazyBVSolverInterface::tell_atom(const Term_* t) {
  if (log_on(4)) log(4) << "tell_atom: " << outshallowterm{mgr, t} << endlog;
  if (!should_handle(t)) {
    if (log_on(4))
      log(4) << "don't have to handle this!: " << t->get_type()->to_str()
             << endlog;
    return {};
  }
  // Remembered so that `notify_interface_term` can tie the start of equality sharing to the atom
  // being told at that time.
  last_told_ = t;
  BvLit l;
  if (atoms_.find(t, &l)) {
    // A repeated tell does no blasting and only leaves an entry to be used up by one retraction.
    // An atom told twice thus survives the first `retract_atom` and goes with the second.
    retold_.push_back(t);
  } else {
    do_tell_atom(t);
  }
  return {true, true};
}

void LazyBVSolverInterface::do_tell_atom(const Term_* t) {
  BvLit known;
  // Equalities arrive here again whenever they are assumed anew, so a known atom must keep its
  // literal.
  if (atoms_.find(t, &known)) return;
  const BvLit lit = bb_->bit_blast(t, sink_);
  refuse_unlinked_fp_terms(*bb_, mgr);
  if (log_on(4))
    log(4) << "   is represented by " << to_str(lit) << ": "
           << (std::abs(lit) - 2) << endlog;
  // Each SAT variable may stand for one atom only, or `read_final_conflict` could not tell which
  // atom a variable means. If the blasted literal is -7 and variable 5 already has an atom, a
  // fresh literal p is made equal to it by the clauses (-p or -7) and (p or 7), and the new atom
  // is filed under p.
  if (atoms_.atom_of(std::abs(lit) - 2) != nullptr) {
    const BvLit p = sink_->new_atom();
    sink_->lits.assign({-p, lit});
    sink_->add_clause();
    sink_->lits.assign({p, -lit});
    sink_->add_clause();
    atoms_.add_atom(t, p);
  } else {
    atoms_.add_atom(t, lit);
  }
}

void LazyBVSolverInterface::tell_unlabeled_atom(const Term_* t) {
  do_tell_atom(t);
  // The atom is forced by a unit clause instead of being put on the trail, so it holds in each
  // later solve and `cancel_until` does not lift it.
  sink_->lits.assign(1, atoms_.theory_lit_to_satlit(TheoryLit(t, false)));
  sink_->add_clause();
}

void LazyBVSolverInterface::retract_atom(const Term_* t) {
  if (log_on(4)) log(4) << "retract_atom: " << t->to_shallow_str() << endlog;
  BvLit l;
  if (!atoms_.find(t, &l)) return;
  // Only the newest repeated tell is compared, which presumes that atoms are retracted in the
  // reverse order of telling. Without a match the atom itself goes, and the bit-blaster is rolled
  // back along with it.
  if (!retold_.empty() && retold_.back() == t) {
    retold_.pop_back();
  } else {
    atoms_.remove_atom(t);
    bb_->retract_upto(t);
  }
  last_told_ = nullptr;
  // Equality sharing began while this atom was the last one told, so it ends with the atom;
  // `assume` ignores equalities from then on until another interface term is announced.
  if (interface_marker_ == t) {
    interface_marker_ = nullptr;
    interface_ = false;
  }
}

void LazyBVSolverInterface::notify_interface_term(const Term_* t) {
  if (!mgr->is_bv_type(t->get_type())) return;
  bb_->notify_interface_term(t, sink_);
  // Only the first interface term sets the marker. Later ones must not move it, or retracting a
  // newer atom would switch sharing off while the first interface term is still in use.
  if (!interface_) {
    interface_ = true;
    interface_marker_ = last_told_;
  }
}

void LazyBVSolverInterface::push_backtrack_point() {
  atoms_.push_backtrack_point();
  bb_->push_backtrack_point();
  inner_->push_backtrack_point();
}

void LazyBVSolverInterface::pop_backtrack_point() {
  // Undone in the opposite order of `push_backtrack_point`: the inner engine first, then the
  // bit-blaster, then the atom map.
  inner_->pop_backtrack_point();
  bb_->pop_backtrack_point();
  atoms_.pop_backtrack_point();
}

void LazyBVSolverInterface::set_fp_bv_combination(FpBvCombination* c) {
  bb_->set_fp_combination(c);
}

void LazyBVSolverInterface::fp_bv_comb_notify_tell(const Term_* t) {
  (void)t;
  throw Exception("unsupported", true);
}

bool LazyBVSolverInterface::fp_bv_comb_get_bits(const Term_* t,
                                                std::vector<BvLit>& out) {
  (void)t;
  (void)out;
  throw Exception("unsupported", true);
}

TheorySolver::Stats LazyBVSolverInterface::get_stats() const {
  const DpllSolver::Stats s = inner_->get_stats();
  return {{"num sat vars", std::to_string(inner_->next_var())},
          {"num sat clauses", std::to_string(sink_->num_clauses())},
          {"dpll restarts", std::to_string(s.restarts)},
          {"dpll decisions", std::to_string(s.decisions)},
          {"dpll propagations", std::to_string(s.propagations)},
          {"dpll conflicts", std::to_string(s.conflicts)}};
}

// ---- Levels and assumptions ----

void LazyBVSolverInterface::new_decision_level() {
  if (log_on(2)) log(2) << "creating new level: " << endlog;
  // A level is just the trail length at its start; no other state is saved.
  level_marks_.push_back(trail_.size());
}

void LazyBVSolverInterface::cancel_until(int level) {
  if (log_on(2)) log(2) << "canceling until: " << level << endlog;
  // Ignores a negative level and one that is not below the current depth: with three open levels,
  // `cancel_until(3)` changes nothing.
  if (level < 0 || static_cast<int>(level_marks_.size()) - level < 1) return;
  // With marks 0, 4 and 7, cancelling to level 1 cuts the trail back to 4 entries and leaves the
  // single mark 0.
  const std::size_t keep = level_marks_[level];
  while (trail_.size() > keep) {
    // An undefined literal on the trail stands for an equality, and the newest one belongs to the
    // last entry of `eq_copies_`. Both stacks have to shrink together or later markers would be
    // matched with the wrong equality.
    if (trail_.back() == tlit_Undef) {
      TheoryEq* q = eq_copies_.back();
      const Term_* e = make_interface_equality(mgr, q->first, q->second);
      // The map entry has to go before the copy is destroyed; otherwise `get_conflict` could
      // follow a dangling pointer.
      eq_map_.erase(TheoryLit(e, false));
      eq_copies_.pop_back();
      q->destroy();
    }
    trail_.pop_back();
  }
  level_marks_.resize(level);
}

bool LazyBVSolverInterface::assume(TheoryLit l) {
  if (log_on(2))
    log(2) << "Assumming: (" << l.atom()->get_id() << ") " << outtlit{mgr, l}
           << "\n" << endlog;
  // The literal is only recorded. Whether it contradicts the others is found out by a complete
  // `check`.
  trail_.push_back(l);
  return true;
}

// Other sorts too while `assume` logs them.
bool LazyBVSolverInterface::receives_eqs_of(const Type* t) const {
  return mgr->is_bv_type(t) || log_on(2);
}

bool LazyBVSolverInterface::assume(TheoryEq* eq) {
  // Without an interface term the equality is accepted unseen and leaves nothing on the trail.
  if (!interface_) return true;
  const Term_* a = eq->first;
  const Term_* b = eq->second;
  if (!mgr->is_bv_type(a->get_type())) {
    if (log_on(2)) log(2) << "not my problem .." << endlog;
    return true;
  }
  if (log_on(2))
    log(2) << "Asserting theory eq: " << a->get_id() << " = " << b->get_id()
           << endlog;
  const Term_* e = make_interface_equality(mgr, a, b);
  // Building the equality may already decide it. A true one needs no trail entry; a false one is a
  // conflict by itself and is kept as a copy for `get_conflict` to explain.
  if (e == mgr->get_true_term()) return true;
  if (e == mgr->get_false_term()) {
    if (conflict_eq_ != nullptr) conflict_eq_->destroy();
    conflict_eq_ = eq->new_copy();
    return false;
  }
  do_tell_atom(e);
  const BvLit l = atoms_.theory_lit_to_satlit(TheoryLit(e, false));
  // Blasting can decide the equality too, after the term level left it open, so the same two cases
  // are handled again on the literal.
  if (l == l_true) return true;
  if (l == l_false) {
    if (conflict_eq_ != nullptr) conflict_eq_->destroy();
    conflict_eq_ = eq->new_copy();
    return false;
  }
  TheoryEq* copy = eq->new_copy();
  // The copy and its marker are pushed as a pair: the k-th undefined literal on the trail belongs
  // to the k-th copy. `check` and `cancel_until` both depend on this.
  eq_copies_.push_back(copy);
  trail_.push_back(tlit_Undef);
  // In delayed mode the map entry is made by `check` just before the second solve, the first point
  // at which the equality can take part in a conflict.
  if (!config_->delay_propagated_eqs) {
    eq_map_[TheoryLit(e, false)] = copy;
    if (log_on(2)) {
      log(2) << "Assuming the following tlit:" << endlog;
      log(2) << "\tTheoryLit: " << outtlit{mgr, TheoryLit(e, false)} << endlog;
      log(2) << "\tSatlit: " << (std::abs(l) - 2) << endlog;
    }
  }
  return true;
}

bool LazyBVSolverInterface::add_assumption(TheoryLit l) {
  const BvLit b = atoms_.theory_lit_to_satlit(l);
  assert(b != l_undef && "assumed atom was never told");
  // A literal blasted to false refutes itself, so it forms the whole conflict and no solve is
  // needed. One blasted to true adds nothing and is left out of the assumptions.
  if (b == l_false) {
    conflict_.assign(1, l);
    return false;
  }
  if (b != l_true) assumptions_.push_back(inner_lit(b));
  return true;
}

void LazyBVSolverInterface::read_final_conflict() {
  for (dpll::Lit c : inner_->get_final_conflict()) {
    const Term_* a = atoms_.atom_of(c.var());
    // Variables that belong to no atom have no theory literal to report.
    if (a == nullptr) continue;
    BvLit m = l_undef;
    atoms_.find(a, &m);
    // The engine reports assumptions negated, while `conflict_` holds them as assumed, so the sign
    // is flipped back. Take an atom with literal 7, assumed true: variable 5 comes back negative,
    // `tl` is the negated atom and ~tl is the atom. If the atom's literal is -7, variable 5 comes
    // back positive and `tl` is already the atom, as the two negations cancel out.
    const TheoryLit tl(a, c.sign());
    conflict_.push_back(m < 0 ? tl : ~tl);
  }
}

bool LazyBVSolverInterface::check(bool approx) {
  if (log_on(2))
    log(2) << "Checking theory, approximation:" << (approx ? "1" : "0")
           << endlog;
  // An approximate check claims no conflict and does no work; only a complete one reaches the
  // inner engine.
  if (approx) return true;
  // An equality refuted in `assume` is still waiting to be explained. It stays pending, and each
  // complete check fails, until `get_conflict` takes it.
  if (conflict_eq_ != nullptr) return false;
  if (atoms_.empty()) return true;
  conflict_.clear();
  assumptions_.clear();
  const bool delay = config_->delay_propagated_eqs;
  bool ok = true;
  std::size_t k = 0;
  for (TheoryLit l : trail_) {
    if (l == tlit_Undef) {
      // The index must advance even when the equality is put off, to stay in step with the markers
      // on the trail.
      TheoryEq* q = eq_copies_[k++];
      if (delay) continue;
      l = TheoryLit(make_interface_equality(mgr, q->first, q->second), false);
    }
    if (!add_assumption(l)) {
      ok = false;
      break;
    }
  }
  if (ok && inner_->solve(assumptions_)) {
    // The model of the atoms alone is final if there is no equality left to add.
    if (!delay || eq_copies_.empty()) return true;
    k = 0;
    for (TheoryLit l : trail_) {
      if (l != tlit_Undef) continue;
      TheoryEq* q = eq_copies_[k++];
      const TheoryLit e(make_interface_equality(mgr, q->first, q->second),
                        false);
      // Entered before the literal is tried, so that `get_conflict` can explain the equality even
      // if its literal turns out false at once.
      eq_map_[e] = q;
      if (!add_assumption(e)) {
        ok = false;
        break;
      }
    }
    // `assumptions_` still holds the atoms of the first solve, so this one runs under atoms and
    // equalities together.
    if (ok && inner_->solve(assumptions_)) return true;
  }
  if (log_on(2)) log(2) << "Found conflict" << endlog;
  // Already filled if `add_assumption` met a false literal; in that case the engine's last
  // conflict, if there is one, belongs to an earlier solve and must not be read.
  if (conflict_.empty()) read_final_conflict();
  return false;
}

void LazyBVSolverInterface::get_conflict(std::vector<TheoryLit>& out) {
  if (conflict_proof_ != nullptr) conflict_proof_->release();
  conflict_proof_ = nullptr;
  const bool proofs = proofs_on();
  // The equality was refuted on its own, so its explanation is the whole conflict. It is used up
  // here, which lets later checks run again.
  if (conflict_eq_ != nullptr) {
    dpll::proof::TheoryProof* p = nullptr;
    conflict_eq_->explain(out, proofs ? &p : nullptr);
    conflict_eq_->destroy();
    conflict_eq_ = nullptr;
    if (proofs) conflict_proof_ = p;
    return;
  }
  out.clear();
  if (proofs) conflict_proof_ = new BvProof(conflict_);
  proof::TheoryCombinationChain* chain = nullptr;
  for (TheoryLit l : conflict_) {
    // An equality came from outside and means nothing to the caller as a literal, so it is
    // replaced by its reasons: a conflict of a and e, with e explained by b and c, goes out as a,
    // b and c. If `explain` declines, the equality itself stays in.
    auto it = eq_map_.find(l);
    if (it == eq_map_.end()) {
      out.push_back(l);
      continue;
    }
    TheoryEq* q = it->second;
    scratch_.clear();
    dpll::proof::TheoryProof* p = nullptr;
    if (!q->explain(scratch_, proofs ? &p : nullptr)) {
      out.push_back(l);
      continue;
    }
    out.insert(out.end(), scratch_.begin(), scratch_.end());
    if (proofs) {
      // The chain is made only for the first explained equality and wraps the plain proof built
      // above. A conflict without explained equalities keeps its bare BvProof, the one type the
      // interpolation methods below handle themselves.
      if (chain == nullptr) {
        chain = new proof::TheoryCombinationChain(
            new dpll::proof::TheoryProof(this, conflict_proof_));
        conflict_proof_ = chain;
      }
      // The proof gets a copy of its own because it may outlive `q`, which `cancel_until`
      // destroys.
      chain->add_to_chain(q->new_copy(), p);
    }
  }
  // In delayed mode the next check enters the equalities it needs again; in the other mode the
  // entries live as long as the trail and have to stay.
  if (config_->delay_propagated_eqs) eq_map_.clear();
}

proof::Proof* LazyBVSolverInterface::get_conflict_proof() {
  proof::Proof* p = conflict_proof_;
  // Ownership passes to the caller. Clearing the member keeps the next `get_conflict` and the
  // destructor from releasing the proof, and a second call returns null.
  conflict_proof_ = nullptr;
  return p;
}

Interpolator* LazyBVSolverInterface::get_interpolator() {
  // Built on first use and then kept, so the mode and proof settings are read once; changing them
  // later does not affect it.
  if (interpolator_ == nullptr) {
    interpolator_ = new Interpolator(
        mgr, &atoms_, Interpolator::mode_of_option(config_->interpolation_mode),
        config_->proof_simplification);
    if (logger != nullptr) interpolator_->set_logger(logger);
  }
  return interpolator_;
}

const Term_* LazyBVSolverInterface::get_theory_interpolant(
    itp::TheoryAtomClassifier* c, proof::Proof* p) {
  auto* bp = dynamic_cast<BvProof*>(p);
  // Proofs of other kinds, such as a combination chain, are left to the base class.
  if (bp == nullptr) return TheorySolver::get_theory_interpolant(c, p);
  return get_interpolator()->get_interpolant(c, bp);
}

std::pair<proof::Proof*, proof::Proof*> LazyBVSolverInterface::split_mixed_proof(
    itp::TheoryAtomClassifier* c, proof::Proof* p, itp::EqItpMap& map) {
  auto* bp = dynamic_cast<BvProof*>(p);
  if (bp == nullptr) return TheorySolver::split_mixed_proof(c, p, map);
  return get_interpolator()->split_mixed_proof(c, bp, map);
}

ExternalProof* LazyBVSolverInterface::get_external_proof(ProofManager* pm,
                                                         proof::Proof* p) {
  auto* bp = dynamic_cast<BvProof*>(p);
  if (bp == nullptr) return nullptr;
  // Looked up before the children are built, so a proof reached several times is converted once
  // and shared. Each conflict literal becomes one child, as a term with its sign.
  if (ExternalProof* e = pm->find_in_cache(p)) return e;
  std::vector<ExternalProof*> children;
  for (TheoryLit l : bp->conflict)
    children.push_back(pm->get_term_proof(
        l.negated() ? mgr->make_not(l.atom()) : l.atom()));
  ExternalProof* e =
      pm->new_ExternalProof("bv-conflict", children.size(), children.data());
  pm->store_in_cache(p, e);
  return e;
}

// ---- Model values ----

namespace {

// Rebuilds a term from the values of its sub-terms. A bit-vector leaf
// without bits counts as zero; a sub-term of another sort without a value
// (the integer under int2bv, say) leaves the whole term without a value.
class BVEvaluatorVisitor {
 public:
  BVEvaluatorVisitor(TermManager* mgr, LazyBVSolverInterface* solver,
                     int div_by_zero_mode)
      : mgr_(mgr), solver_(solver), div_by_zero_mode_(div_by_zero_mode) {}

  int visit(const Term_* u, bool pre) {
    if (pre) {
      if (memo.find(u) != memo.end()) return 1;
      // Evaluation is switched off here since this visitor does the descent; otherwise each
      // sub-term without bits would start a nested walk with an empty memo.
      if (const Term_* v = solver_->do_get_model_value(u, false)) {
        memo[u] = v;
        return 1;
      }
      // Only operators that the solver interprets are rebuilt from their arguments. A foreign term
      // or an if-then-else without bits is treated like a leaf: zero if it is a bit-vector,
      // failure otherwise.
      if (u->get_arity() > 0 && !solver_->is_alien(u) &&
          !mgr_->is_term_ite(u->get_symbol()))
        return 2;
      std::uint64_t w = 0;
      if (mgr_->is_bv_type(u->get_type(), &w)) {
        memo[u] = mgr_->make_bv_number(0, w);
        return 1;
      }
      failed = true;
      return 0;
    }
    if (memo.find(u) != memo.end()) return 2;
    args_.clear();
    for (const Term_* c : *u) {
      auto it = memo.find(c);
      // An argument without a value makes the whole walk fail, since folding needs all arguments
      // to be constants.
      if (it == memo.end()) {
        failed = true;
        return 0;
      }
      args_.push_back(it->second);
    }
    memo[u] = make_value_term(mgr_, div_by_zero_mode_, u->get_symbol(), args_);
    return 2;
  }

  hsh::HashMap<const Term_*, const Term_*> memo;
  bool failed = false;

 private:
  TermManager* mgr_;
  LazyBVSolverInterface* solver_;
  int div_by_zero_mode_;
  std::vector<const Term_*> args_;
};

}  // namespace

const Term_* LazyBVSolverInterface::get_model_value(const Term_* t) {
  return do_get_model_value(t, true);
}

const Term_* LazyBVSolverInterface::do_get_model_value(const Term_* t,
                                                       bool evaluate) {
  if (!mgr->is_bv_type(t->get_type())) return nullptr;
  const auto bit_value = [&](BvLit b) {
    if (b == l_true) return 1;
    // An unassigned variable counts as 0 whatever the literal's sign, so a model is read as
    // complete even where the engine left a bit open.
    if (b == l_false || b == l_undef) return 0;
    const lbool x = inner_->get_model_value(std::abs(b) - 2);
    return x == l_Undef ? 0 : (x == l_True) != (b < 0) ? 1 : 0;
  };
  BvLitList bits;
  std::vector<int> values;
  if (bb_->get_bits(t, bits)) {
    for (BvLit b : bits) values.push_back(bit_value(b));
  } else if (!bb_->get_open_bit_values(t, bit_value, values)) {
    if (evaluate && !bb_->is_terminal(t))
      return evaluate_with_current_model(t);
    return mgr->is_number(t->get_symbol()) ? t : nullptr;
  }
  QNumber v(0);
  // Goes from the highest bit down to bit 0: values 0, 1, 1 give 1, then 3, then 6.
  for (std::size_t i = values.size(); i-- > 0;) {
    v += v;
    if (values[i] == 1) v += 1L;
  }
  return mgr->make_bv_number(v, values.size());
}

const Term_* LazyBVSolverInterface::evaluate_with_current_model(
    const Term_* t) {
  // `make_value_term` has to fold constant arguments into a numeral, so simplification is forced
  // on for the walk.
  ScopedFlag simplify(mgr->simplification_enabled, true);
  BVEvaluatorVisitor cb(mgr, this, config_->div_by_zero_mode);
  TermVisitor<BVEvaluatorVisitor> walk(&cb, true);
  walk.visit(t, true);
  if (cb.failed) return nullptr;
  auto it = cb.memo.find(t);
  return it == cb.memo.end() ? nullptr : it->second;
}

lbool LazyBVSolverInterface::equal_in_model(const Term_* a, const Term_* b) {
  const Term_* va = do_get_model_value(a, true);
  const Term_* vb = do_get_model_value(b, true);
  // A missing value on either side leaves the question open instead of counting as different.
  if (va == nullptr || vb == nullptr) return l_Undef;
  // Compares pointers, which relies on the term manager giving equal numerals of one width the
  // same term.
  return va == vb ? l_True : l_False;
}

bool LazyBVSolverInterface::optimization_set(opt::OptSearch* s) {
  set_objective_preferences(s, *config_, *bb_, *inner_);
  return true;
}

}  // namespace drvk::bv::lazy
