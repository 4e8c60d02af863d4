/*
 * Routes theory solver calls to one of two array engines, picked in the constructor from the
 * configured mode, so that exactly one of lod_solver and axiom_solver is non-null from then on.
 * What is decided here is which terms are native to arrays, whether an abstract model is current,
 * and how array proofs become external ones. The flag abstract_model_built is set by
 * build_abstract_model and lost at a new decision level or a backtrack; under interpolation, check
 * uses it to choose whether lemmas must stay local.
 */
#include "engine/theory/arr/arrsolverinterface.h"

#include "engine/proofs/proofmanager.h"
#include "engine/theory/arr/arrinterpolator.h"
#include "engine/theory/arr/arrsolver.h"
#include "engine/theory/arr/arrsolverlod.h"
#include "engine/theory/euf/eufsolverinterface.h"
#include "engine/utils/logger.h"

namespace drvk {

// The cast of euf is unchecked, so passing another kind of theory solver is undefined behaviour.
// The engine of mode 1 gets the EUF theory solver itself, the other one the solver inside it.
ArrSolverInterface::ArrSolverInterface(Configuration::Theory::Arr* config,
                                       TermManager* mgr, TheorySolver* euf)
    : TheorySolver(mgr), config(config), mode(config->mode) {
  auto* e = static_cast<EufSolverInterface*>(euf);
  if (mode == 1) {
    lod_solver = new arr::ArraySolverLOD(config, mgr, e);
    lod_solver->set_logger(logger);
  } else {
    axiom_solver = new arr::Solver(config, mgr, e->get_solver());
  }
}

ArrSolverInterface::~ArrSolverInterface() {
  // Deleting null has no effect, so the engine that was not chosen and an interpolator that was
  // never needed require no test.
  delete interpolator;
  delete axiom_solver;
  delete lod_solver;
}

Logger& ArrSolverInterface::log(int level) {
  (*logger)("ARR") << loglevel(level) << "ARR"
                   << " - ";
  return *logger;
}

bool ArrSolverInterface::is_array_type(const Type* t) const {
  return t->get_num_components() == 3 &&
         t->get_component(0) == mgr->get_array_base_type();
}

void ArrSolverInterface::set_logger(Logger* l) {
  TheorySolver::set_logger(l);
  if (lod_solver != nullptr) {
    lod_solver->set_logger(l);
  } else {
    axiom_solver->set_logger(l);
  }
}

void ArrSolverInterface::set_termination_test(const TerminationTest* t) {
  if (lod_solver != nullptr) {
    lod_solver->set_termination_test(t);
  } else {
    axiom_solver->set_termination_test(t);
  }
}

void ArrSolverInterface::set_polarity_checker(const PolarityChecker* p) {
  TheorySolver::set_polarity_checker(p);
  // The lemmas-on-demand engine takes no polarity checker, hence no else branch here.
  if (axiom_solver != nullptr) axiom_solver->set_polarity_checker(p);
}

void ArrSolverInterface::set_classifier(itp::AtomClassifier* c) {
  TheorySolver::set_classifier(c);
  if (lod_solver != nullptr) {
    lod_solver->set_classifier(c);
  } else {
    axiom_solver->set_classifier(c);
  }
}

void ArrSolverInterface::set_model_computer(arr::ModelComputer* mc) {
  if (lod_solver != nullptr) {
    // The lemmas-on-demand engine gets the model computer in every configuration, the other engine
    // only when models are to be generated.
    lod_solver->set_model_computer(mc);
  } else if (config->theory->config->model_generation) {
    axiom_solver->set_model_computer(mc);
  }
}

bool ArrSolverInterface::should_own(const Term_* atom) const {
  const Type* ty = nullptr;
  // The order matters: ty is set by is_equality, and stays null for other atoms, which
  // is_array_type would dereference.
  return mgr->is_equality(atom->get_symbol(), &ty) && is_array_type(ty);
}

// Computes the answer once per head symbol and keeps it in alien_heads. Entries are never reset,
// so the tests below may depend on the symbol alone and not on the arguments of t.
bool ArrSolverInterface::is_alien(const Term_* t) {
  const Symbol* s = t->get_symbol();
  const std::uint64_t id = s->get_id();
  bool alien;
  if (id < alien_heads.size() && alien_heads[id] != 0) {
    alien = alien_heads[id] == 2;
  } else {
    const Type* ty = nullptr;
    if (mgr->is_equality(s, &ty)) {
      alien = !is_array_type(ty);
    } else if (mgr->is_term_ite(s) || mgr->is_constant(s)) {
      // A constant or if-then-else of a type that is not finite-domain is native even when it is
      // no array.
      alien = mgr->is_finite_domain_type(s->get_output_type());
    } else if (mgr->is_array_read(s) || mgr->is_array_write(s) ||
               mgr->is_array_const(s)) {
      alien = false;
    } else {
      alien = !is_array_type(s->get_type());
    }
    // Grows at least twofold to keep resizing rare: with 16 entries, id 20 gives max(21, 32) = 32
    // and id 40 gives max(41, 32) = 41. New entries are 0, not known yet.
    if (id >= alien_heads.size())
      alien_heads.resize(
          std::max<std::uint64_t>(id + 1, 2 * alien_heads.size()), 0);
    alien_heads[id] = alien ? 2 : 1;
  }
  if (logger->get_verbosity() >= 4) {
    log(4) << (alien ? "is_alien: " : "is_native: ") << t->to_shallow_str()
           << endlog;
  }
  return alien;
}

TellResult ArrSolverInterface::tell_atom(const Term_* atom) {
  const bool verbose = logger->get_verbosity() >= 4;
  if (verbose) log(4) << "tell_atom: " << atom->to_shallow_str() << endlog;
  // This engine fills in both result fields itself; should_own is used for the other engine only.
  if (lod_solver != nullptr) return lod_solver->tell_atom(atom);
  TellResult r;
  r.owned = should_own(atom);
  r.interested = axiom_solver->tell_atom(atom);
  if (verbose) {
    log(4) << "tell_atom: " << atom->to_shallow_str() << ": "
           << (r.owned ? "owned" : "pass") << (r.interested ? "/handled" : "")
           << endlog;
  }
  return r;
}

void ArrSolverInterface::retract_atom(const Term_* atom) {
  if (lod_solver != nullptr) {
    lod_solver->retract_atom(atom);
  } else {
    axiom_solver->retract_atom(atom);
  }
}

void ArrSolverInterface::new_decision_level() {
  abstract_model_built = false;
  if (lod_solver != nullptr) lod_solver->new_decision_level();
}

void ArrSolverInterface::cancel_until(int level) {
  abstract_model_built = false;
  if (lod_solver != nullptr) {
    lod_solver->cancel_until(level);
  } else {
    // The abstract model belonged to the assignment being undone, so the engine stays not ready
    // until build_abstract_model runs again.
    axiom_solver->set_ready(false);
  }
}

void ArrSolverInterface::push_backtrack_point() {
  if (lod_solver != nullptr) lod_solver->push_backtrack_point();
}

void ArrSolverInterface::pop_backtrack_point() {
  if (lod_solver != nullptr) lod_solver->pop_backtrack_point();
}

bool ArrSolverInterface::assume(TheoryLit lit) {
  if (lod_solver != nullptr) lod_solver->assume(lit);
  // True in both modes: assuming a literal reports no conflict, and inconsistencies show up
  // through check and the lemmas.
  return true;
}

bool ArrSolverInterface::assume(TheoryEq* eq) {
  (void)eq;
  return true;
}

bool ArrSolverInterface::check(bool approx) {
  // Lemmas may be non-local only in a full check with a current abstract model. After
  // build_abstract_model, check(false) gives local = false; once new_decision_level has run, the
  // same call gives true.
  const bool local = approx || !abstract_model_built;
  if (lod_solver != nullptr) {
    if (config->theory->config->interpolation) {
      lod_solver->set_only_local_lemmas(local);
    }
    return lod_solver->check(approx);
  }
  if (config->theory->config->interpolation) {
    axiom_solver->set_only_local_lemmas(local);
  }
  return axiom_solver->check(approx);
}

void ArrSolverInterface::get_conflict(std::vector<TheoryLit>& out) {
  if (lod_solver != nullptr) lod_solver->get_conflict(out);
}

bool ArrSolverInterface::has_lemmas() {
  return lod_solver != nullptr ? lod_solver->has_lemmas()
                               : axiom_solver->has_lemmas();
}

LemmaRecord ArrSolverInterface::get_lemma(std::vector<TheoryLit>& out) {
  return lod_solver != nullptr ? lod_solver->get_lemma(out)
                               : axiom_solver->get_lemma(out);
}

proof::Proof* ArrSolverInterface::get_lemma_proof(void* data) {
  if (lod_solver != nullptr) return lod_solver->get_lemma_proof(data);
  // The data argument plays no part here, so the proof has to be fetched before another lemma is
  // requested.
  return axiom_solver->get_last_lemma_proof();
}

void ArrSolverInterface::retract_lemma(void* data) {
  if (lod_solver != nullptr) {
    lod_solver->retract_lemma(data);
  } else {
    // For this engine the lemma data is a term pointer, while the other engine uses a plain
    // number, so data must go back to the engine that issued it.
    axiom_solver->retract_lemma(static_cast<const Term_*>(data));
  }
}

void ArrSolverInterface::build_model() {
  if (lod_solver != nullptr) {
    lod_solver->build_model();
  } else {
    axiom_solver->build_model();
  }
}

const Term_* ArrSolverInterface::get_model_value(const Term_* t) {
  return lod_solver != nullptr ? lod_solver->get_model_value(t)
                               : axiom_solver->get_model_value(t);
}

void ArrSolverInterface::build_abstract_model() {
  abstract_model_built = true;
  if (axiom_solver == nullptr) return;
  axiom_solver->set_ready(true);
  axiom_solver->build_abstract_model();
}

lbool ArrSolverInterface::equal_in_model(const Term_* a, const Term_* b) {
  // This engine does not decide equality in the model at this point, so the caller gets undefined
  // rather than a false that would be taken as an answer.
  if (lod_solver != nullptr) return l_Undef;
  return axiom_solver->equal_in_model(a, b) ? l_True : l_False;
}

TheorySolver::Stats ArrSolverInterface::get_stats() const {
  return lod_solver != nullptr ? lod_solver->get_stats()
                               : axiom_solver->get_stats();
}

const Term_* ArrSolverInterface::get_theory_interpolant(
    itp::TheoryAtomClassifier* c, proof::Proof* p) {
  if (interpolator == nullptr) interpolator = new arr::Interpolator(mgr);
  // The cast yields null when p is not an array lemma proof, and the interpolator then receives
  // that null.
  return interpolator->get_interpolant(c, dynamic_cast<arr::LemmaProof*>(p));
}

// Translates by the dynamic type of the proof, with the premises in a fixed order for each rule
// name. A null proof or one of another type gives null.
ExternalProof* ArrSolverInterface::get_external_proof(ProofManager* pm,
                                                      proof::Proof* p) {
  if (p == nullptr) return nullptr;
  std::vector<ExternalProof*> kids;
  if (auto* w = dynamic_cast<arr::WriteProof*>(p)) {
    kids = {pm->get_term_proof(w->write), pm->get_term_proof(w->index)};
    return pm->new_ExternalProof("arr-write", kids.size(), kids.data());
  }
  if (auto* c = dynamic_cast<arr::ConstProof*>(p)) {
    kids = {pm->get_term_proof(c->premise), pm->get_term_proof(c->conclusion)};
    return pm->new_ExternalProof("arr-const", kids.size(), kids.data());
  }
  if (auto* e = dynamic_cast<arr::ExtProof*>(p)) {
    kids = {pm->get_term_proof(e->a), pm->get_term_proof(e->b),
            pm->get_term_proof(e->witness)};
    return pm->new_ExternalProof("arr-ext", kids.size(), kids.data());
  }
  if (auto* r = dynamic_cast<arr::RoWProof*>(p)) {
    for (TheoryLit l : r->lits) {
      // The literals of the lemma are passed as terms, a negated one wrapped in an explicit not,
      // since a term proof carries no sign of its own.
      kids.push_back(
          pm->get_term_proof(l.negated() ? mgr->make_not(l.atom()) : l.atom()));
    }
    return pm->new_ExternalProof("arr-row", kids.size(), kids.data());
  }
  return nullptr;
}

}  // namespace drvk
