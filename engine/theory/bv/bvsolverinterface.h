/*
 * Gives the theory manager one fixed object to talk to, whichever bit-vector solver is in use.
 * Calls go straight through the base pointer, and results, output vectors and proofs come back as
 * the chosen solver produced them. The wrapper holds no search state of its own, so atoms,
 * decision levels, conflicts and lemmas live behind the pointer. Any call order that the solver
 * needs is therefore up to the caller. The floating-point calls are defined out of line because
 * they first select the concrete type.
 */
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/theory/bv/clausesink.h"
#include "engine/theory/fp/fpsolverinterface.h"
#include "engine/theory/theorysolver.h"

namespace drvk {

class DpllSolver;
class TermManager;

// The bit-vector theory solver as the theory manager sees it: it owns the
// one solver that "theory.bv.eager" chooses at construction (the eager one
// bit-blasting into the main SAT engine, or the lazy one with its own) and
// forwards every operation to it.
class BVSolverInterface : public TheorySolver, public FpBvCombListener {
 public:
  // Reads the eager setting here and keeps it, so a later change to `config` does not switch
  // solvers.
  BVSolverInterface(Configuration::Theory::Bv* config, TermManager* mgr,
                    DpllSolver* dpll);
  // Deletes the chosen solver, which ends the life of the pointer that `get_solver` hands out.
  ~BVSolverInterface() override;

  // The name is that of the chosen solver, so callers can see which one is running.
  const char* get_name() const override { return solver_->get_name(); }
  void set_logger(Logger* l) override { solver_->set_logger(l); }
  void set_termination_test(const TerminationTest* t) override {
    solver_->set_termination_test(t);
  }
  TellResult tell_atom(const Term_* atom) override {
    return solver_->tell_atom(atom);
  }
  void retract_atom(const Term_* atom) override { solver_->retract_atom(atom); }
  // Levels and backtrack points are not counted here; the solver sees the same sequence of pushes
  // and pops as this object does.
  void new_decision_level() override { solver_->new_decision_level(); }
  void cancel_until(int level) override { solver_->cancel_until(level); }
  void push_backtrack_point() override { solver_->push_backtrack_point(); }
  void pop_backtrack_point() override { solver_->pop_backtrack_point(); }
  bool assume(TheoryLit lit) override { return solver_->assume(lit); }
  bool assume(TheoryEq* eq) override { return solver_->assume(eq); }
  bool receives_eqs_of(const Type* t) const override {
    return solver_->receives_eqs_of(t);
  }
  bool check(bool approx) override { return solver_->check(approx); }
  void get_conflict(std::vector<TheoryLit>& out) override {
    solver_->get_conflict(out);
  }
  proof::Proof* get_conflict_proof() override {
    return solver_->get_conflict_proof();
  }
  TheoryLit get_next_implied() override { return solver_->get_next_implied(); }
  // The return value and `out` are both the solver's; `required` is passed on without being
  // interpreted.
  bool get_explanation(TheoryLit lit, bool required,
                       std::vector<TheoryLit>& out) override {
    return solver_->get_explanation(lit, required, out);
  }
  proof::Proof* get_implied_proof(TheoryLit lit) override {
    return solver_->get_implied_proof(lit);
  }
  bool has_lemmas() override { return solver_->has_lemmas(); }
  LemmaRecord get_lemma(std::vector<TheoryLit>& out) override {
    return solver_->get_lemma(out);
  }
  // `data` is opaque here and must reach the same solver unchanged, which holds because the solver
  // is not replaced during this object's life.
  proof::Proof* get_lemma_proof(void* data) override {
    return solver_->get_lemma_proof(data);
  }
  void retract_lemma(void* data) override { solver_->retract_lemma(data); }
  void build_model() override { solver_->build_model(); }
  const Term_* get_model_value(const Term_* t) override {
    return solver_->get_model_value(t);
  }
  std::int32_t get_model_value_hint(const Term_* t) override {
    return solver_->get_model_value_hint(t);
  }
  void hold_model_values(bool on) override { solver_->hold_model_values(on); }
  void build_abstract_model() override { solver_->build_abstract_model(); }
  lbool equal_in_model(const Term_* a, const Term_* b) override {
    return solver_->equal_in_model(a, b);
  }
  bool is_alien(const Term_* t) override { return solver_->is_alien(t); }
  void notify_interface_term(const Term_* t) override {
    solver_->notify_interface_term(t);
  }
  void retract_interface_term(const Term_* t) override {
    solver_->retract_interface_term(t);
  }
  bool is_interesting_interface_equality(const Term_* a,
                                         const Term_* b) override {
    return solver_->is_interesting_interface_equality(a, b);
  }
  Stats get_stats() const override { return solver_->get_stats(); }
  void set_classifier(itp::AtomClassifier* c) override {
    solver_->set_classifier(c);
  }
  const Term_* get_theory_interpolant(itp::TheoryAtomClassifier* c,
                                      proof::Proof* p) override {
    return solver_->get_theory_interpolant(c, p);
  }
  std::pair<proof::Proof*, proof::Proof*> split_mixed_proof(
      itp::TheoryAtomClassifier* c, proof::Proof* p,
      itp::EqItpMap& map) override {
    return solver_->split_mixed_proof(c, p, map);
  }
  ExternalProof* get_external_proof(ProofManager* pm,
                                    proof::Proof* p) override {
    return solver_->get_external_proof(pm, p);
  }
  bool optimization_set(opt::OptSearch* s) override {
    return solver_->optimization_set(s);
  }
  bool optimization_unset() override { return solver_->optimization_unset(); }

  // The floating-point link, passed to the chosen solver; the lazy solver
  // refuses all but the first with "unsupported".
  void set_fp_bv_combination(FpBvCombination* c) override;
  void fp_bv_comb_notify_tell(const Term_* t) override;
  bool fp_bv_comb_get_bits(const Term_* t, std::vector<bv::BvLit>& out) override;

  // A borrowed pointer: ownership stays here, so the caller must not delete it or keep it beyond
  // this object.
  TheorySolver* get_solver() const { return solver_; }
  // Tells which concrete class `get_solver` points to.
  bool is_eager() const { return eager_; }

 private:
  // Owned. Null only until the constructor body has run; the forwarding methods dereference it
  // without a test.
  TheorySolver* solver_ = nullptr;
  // The one record of the concrete type of `solver_`; the casts in the floating-point methods
  // depend on the two agreeing.
  bool eager_;
};

}  // namespace drvk
