// Unsat cores, unsat assumptions, interpolants and proof trees of the C
// interface.

#include "engine/api/callbacks.h"
#include "engine/api/handles.h"
#include "engine/dpll/dpllsolver.h"
#include "engine/proofs/externalproof.h"
#include "engine/proofs/proofmanager.h"

using namespace drvk::api;
using drvk::ExternalProof;
using drvk::ProofManager;

namespace {

// Common body of the two unsat-core functions; it must run inside guarded because its steps can
// throw. The returned array belongs to the caller, who releases it with drvk_free. An empty core
// gives a non-null array and size 0, so a null result means failure.
drvk_term* core_of(drvk_env env, size_t* size,
                   drvk::BooleanUnsatCoreExtractor* extractor) {
  std::vector<const drvk::Term_*> core;
  environment(env)->get_unsat_core(core, extractor);
  *size = core.size();
  return copy_terms(core);
}

ProofManager* proof_manager(drvk_proof_manager p) {
  return static_cast<ProofManager*>(p.repr);
}
ExternalProof* node(drvk_proof p) {
  return static_cast<ExternalProof*>(p.repr);
}

}  // namespace

extern "C" {

int drvk_create_itp_group(drvk_env env) {
  return guarded(env, -1,
                 [&] { return environment(env)->new_interpolation_group(); });
}

// Gives 0 on success and -1 on failure, whereas drvk_create_itp_group returns the new group
// itself.
int drvk_set_itp_group(drvk_env env, int group) {
  return guarded(env, -1, [&] {
    environment(env)->set_interpolation_group(group);
    return 0;
  });
}

drvk_term drvk_get_interpolant(drvk_env env, int* groups_of_a, size_t n) {
  return guarded(env, error_term, [&] {
    // Copies the n group numbers, so the caller's array is only read.
    std::vector<int> groups(groups_of_a, groups_of_a + n);
    return wrap(environment(env)->get_interpolant(groups));
  });
}

drvk_term* drvk_get_unsat_core(drvk_env env, size_t* core_size) {
  // The cast gives guarded its result type; a bare nullptr would be deduced as its own type and
  // not as a term pointer.
  return guarded(env, static_cast<drvk_term*>(nullptr),
                 [&] { return core_of(env, core_size, nullptr); });
}

drvk_term* drvk_get_unsat_core_ext(drvk_env env, size_t* core_size,
                                   drvk_unsat_core_extractor func,
                                   void* user_data) {
  return guarded(env, static_cast<drvk_term*>(nullptr), [&] {
    // The extractor lives on this frame and is used only while core_of runs.
    drvk::CBooleanUnsatCoreExtractor extractor(func, user_data);
    return core_of(env, core_size, &extractor);
  });
}

drvk_term* drvk_get_unsat_assumptions(drvk_env env, size_t* num_assumptions) {
  return guarded(env, static_cast<drvk_term*>(nullptr), [&] {
    drvk::Environment* e = environment(env);
    std::vector<const drvk::Term_*> list;
    for (auto it = e->unsat_assumptions_begin();
         !(it == e->unsat_assumptions_end()); ++it) {
      drvk::TheoryLit l = *it;
      // Assumptions are kept as an atom and a sign, so a negated one is rebuilt as a `not` term
      // before it is handed out.
      list.push_back(l.negated() ? manager(env)->make_not(l.term()) : l.term());
    }
    *num_assumptions = list.size();
    return copy_terms(list);
  });
}

// A null handle has two meanings. With no proof in the engine it comes back without a new error
// message; with a proof but a status other than 0, the call fails and the message is recorded. On
// success the caller owns the manager and ends it with drvk_destroy_proof_manager.
drvk_proof_manager drvk_get_proof_manager(drvk_env env) {
  return guarded(env, drvk_proof_manager{nullptr}, [&] {
    drvk::Environment* e = environment(env);
    drvk::proof::Proof* p = e->get_dpll_solver()->get_unsat_proof();
    // This test comes before the status check, so a missing proof is not reported as an error.
    if (p == nullptr) return drvk_proof_manager{nullptr};
    // After a pop (or a refused check) the proof left in the SAT engine
    // refutes formulas that may be asserted no longer.
    if (e->get_status() != 0)
      throw drvk::Environment::error("the environment status is not UNSAT");
    return drvk_proof_manager{new ProofManager(e->get_term_manager(),
                                               e->get_dpll_solver(),
                                               e->get_theory_manager(), p)};
  });
}

// Deleting a null pointer does nothing, so the null handle of a failed drvk_get_proof_manager may
// be passed.
void drvk_destroy_proof_manager(drvk_proof_manager pm) {
  delete proof_manager(pm);
}

// No environment is at hand to keep a message, so a failure shows only as a null handle.
drvk_proof drvk_get_proof(drvk_proof_manager pm) {
  return quietly(drvk_proof{nullptr},
                 [&] { return drvk_proof{proof_manager(pm)->get()}; });
}

// This and the following node functions follow the handle directly, with no guard and no null
// test, so they need a node obtained from drvk_get_proof or drvk_proof_get_child.
size_t drvk_proof_id(drvk_proof p) { return node(p)->get_id(); }

int drvk_proof_is_term(drvk_proof p) { return node(p)->is_term() ? 1 : 0; }

drvk_term drvk_proof_get_term(drvk_proof p) {
  // Not every node has a term; one without yields the error term, which other calls refuse as an
  // argument.
  const drvk::Term_* t = node(p)->get_term();
  return t == nullptr ? error_term : wrap(t);
}

const char* drvk_proof_get_name(drvk_proof p) { return node(p)->get_name(); }

size_t drvk_proof_get_arity(drvk_proof p) { return node(p)->get_arity(); }

// The index is passed on as it is, so callers should stay below drvk_proof_get_arity.
drvk_proof drvk_proof_get_child(drvk_proof p, size_t i) {
  return drvk_proof{node(p)->get_child(i)};
}

}  // extern "C"
