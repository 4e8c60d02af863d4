// The EUF theory solver. Assigned literals are queued by assume and given
// to the congruence-closure engine by check; decision levels are engine
// checkpoints. Equalities the engine derives by congruence go to the other
// solvers through the equality propagator; equalities they derive arrive as
// TheoryEq objects and stand for their own explanations wherever they occur
// in a conflict or explanation. Dynamic Ackermann expansion turns the
// congruences that keep appearing in explanations into lemmas.

#include "engine/theory/euf/eufsolverinterface.h"

#include <algorithm>
#include <utility>

#include "engine/dpll/dpllproof.h"
#include "engine/dpll/terminationtest.h"
#include "engine/proofs/proofmanager.h"
#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/euf/eufinterpolator.h"
#include "engine/theory/iesimplifier.h"
#include "engine/theory/theoryeqpropagator.h"
#include "engine/utils/logger.h"

namespace drvk {

namespace {

// An equality that the engine derived, as the other solvers see it.
class EufEq : public TheoryEq {
 public:
  // Borrows both terms and the owner. The constructor does not sort the terms; propagate and
  // new_copy put the one with the smaller id first.
  EufEq(const Term_* a, const Term_* b, EufSolverInterface* owner)
      : TheoryEq(a, b), owner(owner) {}
  // Rebuilds the reason from the engine's present classes when asked, since the object stores only
  // its two terms. It returns false, leaving out and proof untouched, unless both terms are known
  // and share a representative.
  bool explain(std::vector<TheoryLit>& out,
               dpll::proof::TheoryProof** proof) override;
  // Gives a heap object that outlives the stack object made by EufEqPropagator::propagate. Whoever
  // holds the copy ends it through destroy, which deletes it.
  TheoryEq* new_copy() const override {
    return first->get_id() <= second->get_id()
               ? new EufEq(first, second, owner)
               : new EufEq(second, first, owner);
  }
  void destroy() override { delete this; }

  EufSolverInterface* owner;
};

class EufEqPropagator : public euf::EqPropagator {
 public:
  EufEqPropagator(EufSolverInterface* owner, TheoryEqPropagator* p)
      : owner(owner), prop(p) {}
  void propagate(const Term_* a, const Term_* b,
                 unsigned long position) override {
    (void)position;
    // Sorts the pair by term id, so an equality looks the same whichever way round the engine
    // reports it: ids 9 and 4 arrive as (4, 9). The object lives on the stack and is gone after
    // this call, so a receiver that wants to keep it needs new_copy.
    EufEq eq(a->get_id() <= b->get_id() ? a : b,
             a->get_id() <= b->get_id() ? b : a, owner);
    prop->propagate(owner, &eq);
  }

  EufSolverInterface* owner;
  TheoryEqPropagator* prop;
};

}  // namespace

bool EufEq::explain(std::vector<TheoryLit>& out,
                    dpll::proof::TheoryProof** proof) {
  euf::Solver* s = owner->get_solver();
  const Term_* r1 = s->get_representative(first);
  const Term_* r2 = s->get_representative(second);
  if (r1 == nullptr || r1 != r2) return false;
  out.clear();
  std::vector<const Term_*> reasons;
  euf::EqProof* p = s->get_congruence_reason(first, second, reasons);
  TermManager* m = owner->get_term_manager();
  for (const Term_* r : reasons) {
    bool neg = false;
    // Strips nested negations and tracks the sign: not(not(a)) flips neg twice and yields a as a
    // positive literal, while not(a) yields a with the negated flag set.
    while (r->get_symbol() == m->get_not_symbol()) {
      r = r->get_child(0);
      neg = !neg;
    }
    if (neg) {
      out.emplace_back(r, true);
      continue;
    }
    // A positive reason may itself be an equality handed in by another solver. It was never
    // assigned as a literal, so its own explanation is spliced in instead, recursively if needed.
    TheoryEq* other = owner->get_teq(TheoryLit(r, false));
    if (other != nullptr) {
      std::vector<TheoryLit> sub;
      other->explain(sub, proof);
      out.insert(out.end(), sub.begin(), sub.end());
    } else {
      out.emplace_back(r, false);
    }
  }
  if (proof != nullptr) {
    // Drops whatever proof is already there, including one that a nested explain call stored
    // during the loop above. On entry *proof must therefore be null or a proof that may be
    // released.
    if (*proof != nullptr) (*proof)->release();
    TermManager* mgr = owner->get_term_manager();
    // For terms that are not Boolean, the derivation is closed against the interface equality of
    // the two terms. For Boolean terms the congruence proof is used as it is.
    euf::EqProof* q =
        first->get_type() != mgr->get_bool_type()
            ? new euf::EqNeq(make_interface_equality(mgr, first, second), p,
                             nullptr)
            : p;
    *proof = new dpll::proof::TheoryProof(owner, q);
  } else {
    // Nobody takes over the derivation when the caller wants no proof, so it is released here.
    euf::release_proof(p);
  }
  return true;
}

EufSolverInterface::EufSolverInterface(Configuration::Theory::Euf* config,
                                       TermManager* mgr)
    : TheorySolver(mgr), config(config), solver(new euf::Solver(mgr)) {
  solver->keep_told = true;
  solver->dyn_ack_enabled = config->dyn_ack > 0;
  solver->proofs = config->theory->config->proof_generation;
}

// The interpolator was given a pointer to the engine and goes before it. The entries of teqs are
// copies owned by this object and end through destroy, because their concrete type may belong to
// another solver.
EufSolverInterface::~EufSolverInterface() {
  delete interpolator;
  delete propagator;
  euf::release_proof(last_proof);
  delete solver;
  for (auto& e : teqs) e.second->destroy();
}

Logger& EufSolverInterface::log(int level) {
  // A message above the verbosity passes in no section: skip the lookup.
  (*logger)(level > logger->get_verbosity() ? "" : "EUF")
      << loglevel(level) << "EUF - ";
  return *logger;
}

void EufSolverInterface::set_logger(Logger* l) {
  TheorySolver::set_logger(l);
  solver->set_logger(l);
}

void EufSolverInterface::set_eq_propagator(TheoryEqPropagator* p) {
  // The engine still points to the old propagator until set_eq_propagator below replaces it, so no
  // engine call may come between the two.
  delete propagator;
  propagator = new EufEqPropagator(this, p);
  solver->set_eq_propagator(propagator);
}

TheoryEq* EufSolverInterface::get_teq(TheoryLit lit) const {
  auto it = teqs.find(lit);
  return it == teqs.end() ? nullptr : it->second;
}

// Tells which atoms this solver is responsible for. Atoms with an uninterpreted symbol always are;
// an equality is only if one side applies an uninterpreted function to arguments. So f(x) = y is
// owned and x = y is not, though tell_atom still reports interest in the latter.
bool EufSolverInterface::owns_atom(const Term_* t) const {
  const Symbol* s = t->get_symbol();
  if (!mgr->is_interpreted(s)) return true;
  if (!mgr->is_equality(s)) return false;
  for (const Term_* side : *t) {
    if (side->get_arity() > 0 &&
        mgr->is_uninterpreted_function(side->get_symbol()))
      return true;
  }
  return false;
}

bool EufSolverInterface::is_alien(const Term_* t, bool flag) const {
  const Symbol* s = t->get_symbol();
  // An equality is alien as soon as one side is. The flag is not passed down, so the exemption for
  // the arithmetic tags below holds only for a term asked about directly, not for a side of an
  // equality.
  if (mgr->is_equality(s))
    return is_alien(t->get_child(0), false) || is_alien(t->get_child(1), false);
  if (mgr->is_term_ite(s)) return mgr->is_finite_domain_type(t->get_type());
  if (flag) {
    switch (mgr->get_tag(s)) {
      case SymbolTag::DIVIDE:
      case SymbolTag::EXP:
      case SymbolTag::SIN:
      case SymbolTag::LOG:
        return false;
      default:
        break;
    }
  }
  if (mgr->is_interpreted(s)) return true;
  // What is left is uninterpreted. Applications with arguments belong to this solver, and a
  // constant is alien only if its type is a finite domain.
  if (t->get_arity() > 0) return false;
  return mgr->is_finite_domain_type(t->get_type());
}

const Term_* EufSolverInterface::get_representative(const Term_* t) const {
  // A term the engine does not know is alone in its class, so it represents itself and callers
  // never get null for a valid term.
  const Term_* r = solver->get_representative(t);
  return r != nullptr ? r : t;
}

TellResult EufSolverInterface::tell_atom(const Term_* atom) {
  TellResult r;
  r.owned = owns_atom(atom);
  r.interested = r.owned || mgr->is_equality(atom->get_symbol());
  if (logger->get_verbosity() >= 4)
    log(4) << "tell_atom: " << outterm{mgr, atom} << endlog;
  // The engine is told of every atom, even one that is neither owned nor interesting according to
  // the result.
  solver->tell_atom(atom);
  return r;
}

void EufSolverInterface::retract_atom(const Term_* atom) {
  if (solver->find_node(atom) == nullptr) return;
  if (logger->get_verbosity() >= 4)
    log(4) << "retract_atom: " << outterm{mgr, atom} << endlog;
  solver->retract_atom(atom);
}

void EufSolverInterface::new_decision_level() {
  if (logger->get_verbosity() >= 3)
    log(3) << "new decision level: " << level + 1 << endlog;
  // One checkpoint per decision level: cancel_until relies on this pairing when it turns a
  // difference of levels into a number of checkpoints to undo.
  solver->push_checkpoint();
  ++level;
}

void EufSolverInterface::cancel_until(int l) {
  if (logger->get_verbosity() >= 3)
    log(3) << "canceling until: " << l << endlog;
  const std::uint32_t target = static_cast<std::uint32_t>(l);
  if (level >= target) {
    // Never asks the engine to undo more checkpoints than it has. With level 5, 4 checkpoints and
    // target 2, level first becomes 4 and then two checkpoints are undone.
    if (solver->get_checkpoint_count() < level)
      level = static_cast<std::uint32_t>(solver->get_checkpoint_count());
    if (target < level) {
      solver->backtrack(level - target);
      level = target;
    }
  }
  // Literals still queued were never given to the engine, so backtracking there cannot remove
  // them. The queue is emptied even if no level is undone.
  assumptions.clear();
}

void EufSolverInterface::push_backtrack_point() {
  ++bt_points;
  solver->set_backtrack_keep_told_checkpoint_limit(bt_points);
}

void EufSolverInterface::pop_backtrack_point() {
  --bt_points;
  solver->set_backtrack_keep_told_checkpoint_limit(bt_points);
}

bool EufSolverInterface::assume(TheoryLit lit) {
  if (logger->get_verbosity() >= 4)
    log(4) << "assume lit: " << outtlit{mgr, lit} << endlog;
  assumptions.push_back(lit);
  if (teqs.empty()) return true;
  auto it = teqs.find(lit);
  // The literal is now assigned in its own right, so it must stop standing for another solver's
  // explanation. With the entry left in place, map_atom would keep replacing it and
  // get_next_implied would keep skipping it. The map holds a bare pointer, hence destroy before
  // erase.
  if (it != teqs.end()) {
    it->second->destroy();
    teqs.erase(lit);
  }
  return true;
}

bool EufSolverInterface::assume(TheoryEq* eq) {
  const Term_* atom = make_interface_equality(mgr, eq->first, eq->second);
  if (logger->get_verbosity() >= 4)
    log(4) << "assume eq: " << outterm{mgr, atom} << endlog;
  if (solver->find_node(atom) != nullptr) return true;
  solver->tell_atom(atom);
  // Keys in teqs made here are always positive, which is why map_atom and EufEq::explain look up
  // only literals without negation.
  const TheoryLit lit(atom, false);
  auto it = teqs.find(lit);
  // An entry about to be overwritten is destroyed first, or its object would be lost.
  if (it != teqs.end()) it->second->destroy();
  // The caller's object may live only for this call, as the one on the stack in
  // EufEqPropagator::propagate does, so a copy is stored.
  teqs[lit] = eq->new_copy();
  assumptions.push_back(lit);
  return true;
}

bool EufSolverInterface::check(bool approx) {
  if (!assumptions.empty() && termination_test != nullptr)
    (*termination_test)();
  // Runs the engine before touching the queue. If it is already in conflict, the loop is skipped
  // and the queued literals stay where they are.
  bool r = solver->check();
  while (r && !assumptions.empty()) {
    // Copied, not referenced, because pop_front below removes the element. Each literal is
    // followed by its own engine check, so the loop stops at the first one that leads to a
    // conflict; later ones stay queued until cancel_until clears them or another check takes them.
    const TheoryLit l = assumptions.front();
    if (logger->get_verbosity() >= 4)
      log(4) << "assume: " << outtlit{mgr, l} << endlog;
    // An atom can reach the queue without the engine having a node for it, and it needs one before
    // it can be constrained.
    if (solver->find_node(l.atom()) == nullptr) solver->tell_atom(l.atom());
    solver->push_constraint(l.atom(), !l.negated());
    assumptions.pop_front();
    r = solver->check();
  }
  if (logger->get_verbosity() >= 4)
    log(4) << "check(" << (approx ? 1 : 0) << "): " << (r ? 1 : 0) << endlog;
  // Congruences are counted only when an approximate check ends in conflict. The call reads the
  // pairs the engine holds at this moment.
  if (!r && approx && config->dyn_ack != 0) enqueue_dyn_ack_lemmas();
  return r;
}

// Turns one engine reason into literals. Negations are folded into the sign, so not(p) with neg
// set becomes plain p. A positive equality supplied by another solver is replaced by that solver's
// explanation, so one term can add several literals or none.
void EufSolverInterface::map_atom(const Term_* atom, bool neg,
                                  std::vector<TheoryLit>& out) {
  while (atom->get_symbol() == mgr->get_not_symbol()) {
    atom = atom->get_child(0);
    neg = !neg;
  }
  if (!neg) {
    if (TheoryEq* e = get_teq(TheoryLit(atom, false))) {
      std::vector<TheoryLit> sub;
      e->explain(sub, nullptr);
      out.insert(out.end(), sub.begin(), sub.end());
      return;
    }
  }
  out.emplace_back(atom, neg);
}

void EufSolverInterface::map_conflict_terms(bool needneg,
                                            std::vector<TheoryLit>& out) {
  // The sign flag from the engine concerns the first term alone; the others enter with the sign
  // they carry themselves.
  for (std::size_t i = 0; i < conflict_terms.size(); ++i)
    map_atom(conflict_terms[i], i == 0 && needneg, out);
}

void EufSolverInterface::get_conflict(std::vector<TheoryLit>& out) {
  out.clear();
  conflict_terms.clear();
  // Clears the pointer in the same step as the release, so last_proof does not refer to a released
  // proof while the engine works out the next one.
  euf::release_proof(std::exchange(last_proof, nullptr));
  bool needneg = false;
  last_proof = solver->get_conflict(conflict_terms, needneg);
  map_conflict_terms(needneg, out);
  if (logger->get_verbosity() >= 4) {
    Logger& l = log(4);
    l << "get_conflict: [ ";
    for (TheoryLit t : out) l << outtlit{mgr, t} << " ";
    l << "]" << endlog;
  }
}

proof::Proof* EufSolverInterface::get_conflict_proof() {
  // The caller gets a reference of its own. The solver keeps its reference until the next
  // get_conflict or get_explanation replaces the proof.
  if (last_proof != nullptr) last_proof->retain();
  return last_proof;
}

TheoryLit EufSolverInterface::get_next_implied() {
  const Term_* atom;
  bool negated;
  unsigned long pos;
  while (solver->get_next_implied(&atom, &negated, &pos)) {
    const TheoryLit l(atom, negated);
    // Another solver supplied this equality, so reporting it back as implied would tell the core
    // nothing that came from here.
    if (!teqs.empty() && teqs.find(l) != teqs.end()) continue;
    // Remembers where in the engine's order the literal was implied; get_explanation passes the
    // position back to ask for the reason.
    implied_pos[atom] = pos;
    if (logger->get_verbosity() >= 4)
      log(4) << "get_next_implied: " << outtlit{mgr, l} << endlog;
    return l;
  }
  return tlit_Undef;
}

bool EufSolverInterface::get_explanation(TheoryLit lit, bool required,
                                         std::vector<TheoryLit>& out) {
  // An explanation that is merely optional is declined, and out is left unchanged.
  if (!required) return false;
  // Expects a literal that get_next_implied has returned. The position is stored per atom, so a
  // later implication of the same atom overwrites it.
  const unsigned long pos = implied_pos[lit.atom()];
  euf::release_proof(std::exchange(last_proof, nullptr));
  conflict_terms.clear();
  bool needneg = false;
  last_proof = solver->get_implied_reason(lit.atom(), pos, lit.negated(),
                                          conflict_terms, needneg);
  out.clear();
  map_conflict_terms(needneg, out);
  return true;
}

proof::Proof* EufSolverInterface::get_implied_proof(TheoryLit lit) {
  (void)lit;
  // The literal is not consulted: this is the proof left by the latest get_explanation, so it has
  // to be fetched before another explanation or conflict replaces it.
  if (last_proof != nullptr) last_proof->retain();
  return last_proof;
}

// ---------------------------------------------------------------------------
// Models

namespace {

__attribute__((noinline)) void grow_marks(std::vector<std::uint64_t>& bits,
                                          std::uint64_t id) {
  // At least doubles, so growing stays cheap over many ids, and new words start at zero. With one
  // word in place, id 130 needs index 2 and the size becomes max(3, 2) = 3.
  bits.resize(std::max<std::size_t>(id / 64 + 1, 2 * bits.size()));
}

inline void set_mark(std::vector<std::uint64_t>& bits, std::uint64_t id) {
  if (id / 64 >= bits.size()) grow_marks(bits, id);
  bits[id / 64] |= std::uint64_t{1} << (id % 64);
}

bool has_mark(const std::vector<std::uint64_t>& bits, std::uint64_t id) {
  // An id beyond the end was never marked, so it counts as unset without growing the vector.
  return id / 64 < bits.size() && (bits[id / 64] >> (id % 64) & 1) != 0;
}

// Erases from `table` the keys of the last model that the rebuild did not
// mark; then `keys` becomes the rebuild's keys and their marks are cleared.
template <class Table>
void drop_unset(Table& table, std::vector<const Term_*>& keys,
                std::vector<const Term_*>& fresh,
                std::vector<std::uint64_t>& marks) {
  // If the last keys were a and b and the rebuild wrote b and c, only a is erased. This must run
  // before the marks are cleared, or every old key would look stale.
  for (const Term_* k : keys)
    if (!has_mark(marks, k->get_id())) table.erase(k);
  // Zeroing whole words is enough because every set bit belongs to a key in fresh. The cost
  // follows the number of keys, not the size of the bitmap.
  for (const Term_* k : fresh) marks[k->get_id() / 64] = 0;
  keys.swap(fresh);
  fresh.clear();
}

}  // namespace

void EufSolverInterface::build_model(
    const hsh::HashSet<const Term_*>& relevant) {
  // The tables end as if emptied and refilled.
  std::vector<const Term_*> value_keys, class_keys;
  std::vector<const Term_*> reps;
  solver->get_all_representatives(&reps);
  const bool logged = logger->get_verbosity() >= 2;
  if (logged) log(2) << "build_model - CONGRUENCE CLASSES:" << endlog;
  auto is_rel = [&relevant](const Term_* t) {
    return relevant.find(t) != relevant.end();
  };
  std::vector<const Term_*>& members = model_members;
  for (const Term_* r : reps) {
    if (logged) log(2) << "---" << outterm{mgr, r} << "---\n" << endlog;
    solver->get_congruence_class(r, members);
    // The scan starts after the representative, which is members[0] and
    // already the candidate; a class of one term is its own value.
    const Term_* v = r;
    // Ranks the candidates: relevant terms beat irrelevant ones, then constants beat applications,
    // then an if-then-else beats other applications. For f(x), c, g(y) with only g(y) relevant, v
    // goes from f(x) to c and then to g(y).
    bool vr = members.size() > 1 && is_rel(v);
    for (std::size_t k = 1; k < members.size(); ++k) {
      const Term_* m = members[k];
      // A relevant constant cannot be beaten, so the scan ends.
      if (vr && v->get_arity() == 0) break;
      const bool mr = is_rel(m);
      if (mr && !vr) {
        v = m;
        vr = true;
        continue;
      }
      // Once a relevant term is chosen, an irrelevant one never replaces it, not even a constant.
      if (!mr && vr) continue;
      if (v->get_arity() == 0) continue;
      if (m->get_arity() == 0) {
        v = m;
        continue;
      }
      if (mgr->is_term_ite(m->get_symbol()) &&
          !mgr->is_term_ite(v->get_symbol()))
        v = m;
    }
    for (const Term_* m : members) {
      if (logged) log(2) << outterm{mgr, m} << " " << endlog;
      model_values[m] = v;
      set_mark(model_value_marks, m->get_id());
      value_keys.push_back(m);
    }
    if (logged) log(2) << "\n-------------------------" << endlog;
    // The entry from the last model is reused if the representative is the same, so its vector can
    // keep its storage; assign replaces the old contents.
    std::vector<const Term_*>& cls = model_classes[r];
    if (members.size() == 1)
      cls.assign(1, r);
    else
      cls.assign(members.begin(), members.end());
    set_mark(model_class_marks, r->get_id());
    class_keys.push_back(r);
  }
  // Erasing comes last, once all current keys are written and marked. The tables then hold exactly
  // the keys of this model, without having been emptied in between.
  drop_unset(model_values, model_value_keys, value_keys, model_value_marks);
  drop_unset(model_classes, model_class_keys, class_keys, model_class_marks);
}

const Term_* EufSolverInterface::get_model_value(const Term_* t) {
  auto it = model_values.find(t);
  return it == model_values.end() ? nullptr : it->second;
}

const std::vector<const Term_*>* EufSolverInterface::get_model_congruence_class(
    const Term_* t) const {
  // Classes are stored under their representative only, so any other member gives null. The
  // pointer refers to storage that the next build_model may rewrite or erase.
  auto it = model_classes.find(t);
  return it == model_classes.end() ? nullptr : &it->second;
}

lbool EufSolverInterface::equal_in_model(const Term_* t1, const Term_* t2) {
  // Asks the engine about its present classes, not the tables filled by build_model. A term the
  // engine does not know makes the answer undefined, not false.
  const Term_* r1 = solver->get_representative(t1);
  const Term_* r2 = solver->get_representative(t2);
  if (r1 == nullptr || r2 == nullptr) return l_Undef;
  return r1 == r2 ? l_True : l_False;
}

TheorySolver::Stats EufSolverInterface::get_stats() const {
  const euf::Solver::Stats& s = solver->get_stats();
  Stats out{
      {"egraph nodes created", std::to_string(s.nodes_created)},
      {"egraph nodes deleted", std::to_string(s.nodes_deleted)},
      {"num asserted equalities", std::to_string(s.assert_eq_calls)},
      {"num asserted inequalities", std::to_string(s.assert_neq_calls)},
      {"num merges", std::to_string(s.merges)},
      {"num merges undone", std::to_string(s.merges_undone)},
      {"num atoms retold", std::to_string(s.atoms_retold)},
  };
  if (config->dyn_ack != 0) {
    out.emplace_back("dynamic ackermann lemmas generated",
                     std::to_string(generated));
    out.emplace_back("dynamic ackermann lemmas deleted",
                     std::to_string(deleted));
  }
  return out;
}

// ---------------------------------------------------------------------------
// Dynamic Ackermann expansion

void EufSolverInterface::enqueue_dyn_ack_lemmas() {
  // At a nonzero limit the pairs are not even counted. retract_lemma lowers active and so lets
  // counting resume.
  if (config->dyn_ack_limit != 0 && active >= config->dyn_ack_limit) return;
  const auto& pairs = solver->congr_pairs;
  std::size_t n = pairs.size();
  // Mode 1 looks at the first pair alone, and only if the engine flags it; other modes take the
  // whole list. The min below covers a flag set while the list is empty.
  if (config->dyn_ack == 1) n = solver->congr_first ? 1 : 0;
  n = std::min(n, pairs.size());
  for (std::size_t i = 0; i < n; ++i) {
    const TermPairKey p = pairs[i];
    DynAckInfo& info = ack_info[p];
    if (info.done) continue;
    ++info.count;
    // Testing for equality queues a pair just once. With a threshold of 3, the first two sightings
    // only count, the third queues the pair and a fourth does nothing.
    if (info.count != config->dyn_ack_threshold) continue;
    const Symbol* s = p.first->get_symbol();
    if (mgr->is_uninterpreted_function(s) ||
        ack_tags.find(mgr->get_tag(s)) != ack_tags.end())
      candidates.push_back(p);
  }
}

// Must be true before get_lemma is called, which takes the front candidate without testing for an
// empty queue.
bool EufSolverInterface::has_lemmas() {
  return !candidates.empty() || !prebuilt.empty();
}

LemmaRecord EufSolverInterface::get_lemma(std::vector<TheoryLit>& out) {
  std::uint64_t id;
  // A prebuilt lemma is the second half of a predicate's pair and goes out before any new
  // candidate is expanded, so the single prebuilt slot is free when make_dyn_ack_lemma needs it.
  if (prebuilt.empty()) {
    id = make_dyn_ack_lemma(candidates.front(), out);
    candidates.pop_front();
  } else {
    out.swap(prebuilt);
    // After the swap this vector holds whatever the caller had in out, which must not be taken for
    // a pending lemma.
    prebuilt.clear();
    id = prebuilt_id;
    prebuilt_id = 0;
  }
  ++generated;
  ++active;
  if (active >= config->dyn_ack_limit) candidates.clear();
  LemmaRecord rec;
  // The id travels as an opaque pointer value and is never dereferenced; get_lemma_proof and
  // retract_lemma turn it back into a number.
  rec.data = reinterpret_cast<void*>(static_cast<std::uintptr_t>(id));
  rec.flags = lemma_no_interface_terms;
  return rec;
}

// ¬(a1 = b1) ∨ ... ∨ ¬(an = bn) ∨ f(a..) = f(b..); for a predicate the two
// lemmas ... ∨ ¬P(a..) ∨ P(b..) and ... ∨ ¬P(b..) ∨ P(a..). Boolean
// argument pairs are compared with iff.
std::uint64_t EufSolverInterface::make_dyn_ack_lemma(
    const TermPairKey& p, std::vector<TheoryLit>& out) {
  const Term_* t1 = p.first;
  const Term_* t2 = p.second;
  const std::uint64_t id = new_dyn_ack_id();
  // Stops enqueue_dyn_ack_lemmas from counting this pair again while the lemma exists.
  ack_info[p].done = true;
  lemma_pairs[id] = p;
  const Type* bool_type = mgr->get_bool_type();
  for (std::size_t i = 0; i < t1->get_arity(); ++i) {
    const Term_* a = t1->get_child(i);
    const Term_* b = t2->get_child(i);
    const Term_* e = a->get_type() == bool_type
                         ? (a == b ? mgr->get_true_term() : mgr->make_iff(a, b))
                         : make_interface_equality(mgr, a, b);
    // An argument pair that is trivially equal would add a false literal, so it is left out. For
    // f(a, c) and f(b, c), if c = c reduces to true, the clause is ¬(a = b) ∨ f(a, c) = f(b, c).
    if (e != mgr->get_true_term()) out.emplace_back(e, true);
  }
  if (t1->get_type() != bool_type) {
    out.emplace_back(make_interface_equality(mgr, t1, t2), false);
    return id;
  }
  // Copied while out holds only the argument literals, since both lemmas share these and differ in
  // the two literals added next.
  prebuilt = out;
  prebuilt_id = new_dyn_ack_id();
  out.emplace_back(t1, true);
  out.emplace_back(t2, false);
  prebuilt.emplace_back(t2, true);
  prebuilt.emplace_back(t1, false);
  const TermPairKey rev{t2, t1};
  // The reversed pair is marked done too, because its lemma is already waiting in prebuilt. It
  // gets its own id, so each of the two lemmas can be retracted separately.
  DynAckInfo& r = ack_info[rev];
  r.done = true;
  r.count = ack_info[p].count;
  lemma_pairs[prebuilt_id] = rev;
  return id;
}

proof::Proof* EufSolverInterface::get_lemma_proof(void* data) {
  const auto id =
      static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(data));
  // The id must still be listed, so the proof has to be requested before retract_lemma removes the
  // entry.
  const TermPairKey& p = lemma_pairs[id];
  return new euf::EqDynAck(p.first, p.second);
}

void EufSolverInterface::retract_lemma(void* data) {
  const auto id =
      static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(data));
  auto it = lemma_pairs.find(id);
  // An id that is no longer listed is ignored, so retracting twice does not lower active twice.
  if (it == lemma_pairs.end()) return;
  const TermPairKey p = it->second;
  // Forgets the count as well as the done flag: the pair starts again from zero and can yield a
  // new lemma once it reaches the threshold.
  ack_info.erase(p);
  lemma_pairs.erase(id);
  --active;
  ++deleted;
}

// ---------------------------------------------------------------------------
// Interpolation

euf::Interpolator* EufSolverInterface::get_interpolator() {
  // Built on first use and kept until the destructor, so runs without interpolation do not pay for
  // it.
  if (interpolator == nullptr)
    interpolator = new euf::Interpolator(mgr, solver);
  return interpolator;
}

const Term_* EufSolverInterface::get_theory_interpolant(
    itp::TheoryAtomClassifier* c, proof::Proof* p) {
  // A proof that is not an EqProof becomes a null pointer through the cast and is passed on as
  // such.
  return get_interpolator()->get_interpolant(c, dynamic_cast<euf::EqProof*>(p));
}

std::pair<proof::Proof*, proof::Proof*> EufSolverInterface::split_mixed_proof(
    itp::TheoryAtomClassifier* c, proof::Proof* p, itp::EqItpMap& map) {
  return get_interpolator()->split_mixed_proof(
      c, dynamic_cast<euf::EqProof*>(p), map);
}

// ---------------------------------------------------------------------------
// Printable proofs

ExternalProof* EufSolverInterface::get_external_proof(ProofManager* pm,
                                                      proof::Proof* p) {
  if (p == nullptr) return nullptr;
  // Children first, each node once through the manager's cache.
  auto children_of = [](proof::Proof* q, std::vector<proof::Proof*>& out) {
    out.clear();
    if (auto* t = dynamic_cast<euf::EqTrans*>(q)) {
      out.assign(t->steps.begin(), t->steps.end());
    } else if (auto* c = dynamic_cast<euf::EqCongr*>(q)) {
      // A null argument has no derivation to convert. It is skipped here and filled in below with
      // a proof term for true, which keeps the argument positions intact.
      for (euf::EqProof* a : c->args)
        if (a != nullptr) out.push_back(a);
    } else if (auto* n = dynamic_cast<euf::EqNeq*>(q)) {
      out.push_back(n->proof);
    } else if (auto* m = dynamic_cast<euf::EqNumericNeq*>(q)) {
      out.push_back(m->proof);
    }
  };
  // Lists the node kinds that have a rule below. Any other kind, such as EqDynAck, makes the whole
  // conversion return null.
  auto convertible = [](proof::Proof* q) {
    if (q == nullptr) return false;
    if (dynamic_cast<euf::EqHyp*>(q) || dynamic_cast<euf::EqTrans*>(q) ||
        dynamic_cast<euf::EqCongr*>(q) || dynamic_cast<euf::EqNeq*>(q))
      return true;
    auto* m = dynamic_cast<euf::EqNumericNeq*>(q);
    return m != nullptr && m->proof != nullptr;
  };
  // An explicit stack replaces recursion, so long derivations cannot exhaust the call stack. The
  // flag tells whether a node's children have been pushed already.
  std::vector<std::pair<proof::Proof*, bool>> stack{{p, false}};
  std::vector<proof::Proof*> kids;
  std::vector<ExternalProof*> ext;
  while (!stack.empty()) {
    auto [q, expanded] = stack.back();
    // Two parents can push the same child before it is converted. The first copy to finish stores
    // it in the cache, and the second is dropped here.
    if (pm->find_in_cache(q) != nullptr) {
      stack.pop_back();
      continue;
    }
    if (!convertible(q)) return nullptr;
    if (!expanded) {
      // Set before the children are pushed, because growing the stack may move its elements. For
      // the same reason q and expanded are copies.
      stack.back().second = true;
      children_of(q, kids);
      for (proof::Proof* k : kids)
        if (pm->find_in_cache(k) == nullptr) stack.emplace_back(k, false);
      continue;
    }
    stack.pop_back();
    ext.clear();
    const char* rule = nullptr;
    if (auto* h = dynamic_cast<euf::EqHyp*>(q)) {
      rule = "euf-hyp";
      ext.push_back(pm->get_term_proof(h->reason));
    } else if (auto* t = dynamic_cast<euf::EqTrans*>(q)) {
      rule = "euf-trans";
      for (euf::EqProof* s : t->steps) ext.push_back(pm->find_in_cache(s));
    } else if (auto* c = dynamic_cast<euf::EqCongr*>(q)) {
      rule = "euf-congr";
      for (euf::EqProof* a : c->args)
        ext.push_back(a == nullptr ? pm->get_term_proof(mgr->get_true_term())
                                   : pm->find_in_cache(a));
    } else if (auto* n = dynamic_cast<euf::EqNeq*>(q)) {
      rule = "euf-neq";
      ext.push_back(pm->get_term_proof(n->reason));
      ext.push_back(pm->find_in_cache(n->proof));
    } else if (auto* m = dynamic_cast<euf::EqNumericNeq*>(q)) {
      rule = "euf-numneq";
      ext.push_back(pm->get_term_proof(m->t1));
      ext.push_back(pm->get_term_proof(m->t2));
      ext.push_back(pm->find_in_cache(m->proof));
    }
    // One missing part makes the result null; nodes converted earlier stay in the manager's cache.
    for (ExternalProof* e : ext)
      if (e == nullptr) return nullptr;
    pm->store_in_cache(q, pm->new_ExternalProof(rule, ext.size(), ext.data()));
  }
  return pm->find_in_cache(p);
}

}  // namespace drvk
