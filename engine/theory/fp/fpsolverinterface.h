#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/bv/clausesink.h"
#include "engine/theory/theorysolver.h"

namespace drvk {

class DpllSolver;
class FpBvCombination;

// Second base of the bit-vector and floating-point solvers: their side of
// the link for terms both of them bit-blast.
class FpBvCombListener {
 public:
  virtual ~FpBvCombListener() = default;
  virtual void set_fp_bv_combination(FpBvCombination* c) = 0;
  // `t`, owned by this solver, is shared: make sure it has bits.
  virtual void fp_bv_comb_notify_tell(const Term_* t) = 0;
  // Appends the bits of `t`, bit 0 first; false when it has none.
  virtual bool fp_bv_comb_get_bits(const Term_* t,
                                   std::vector<bv::BvLit>& out) = 0;
};

// The floating-point theory solver as the theory manager sees it: the
// solver that "theory.fp.mode" chooses (0 lazy, 1 eager, 2 interval), to
// which every operation is forwarded. Solvers this build does not contain
// refuse any atom with a floating-point or rounding-mode term.
class FPSolverInterface : public TheorySolver, public FpBvCombListener {
 public:
  FPSolverInterface(Configuration::Theory::Fp* config, TermManager* mgr,
                    DpllSolver* dpll);
  ~FPSolverInterface() override;

  const char* get_name() const override { return "fp"; }
  void set_logger(Logger* l) override { solver_->set_logger(l); }
  void set_termination_test(const TerminationTest* t) override {
    solver_->set_termination_test(t);
  }
  TellResult tell_atom(const Term_* atom) override {
    return solver_->tell_atom(atom);
  }
  void retract_atom(const Term_* atom) override { solver_->retract_atom(atom); }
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
  proof::Proof* get_lemma_proof(void* data) override {
    return solver_->get_lemma_proof(data);
  }
  void retract_lemma(void* data) override { solver_->retract_lemma(data); }
  void build_model() override { solver_->build_model(); }
  const Term_* get_model_value(const Term_* t) override {
    return solver_->get_model_value(t);
  }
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

  // The link, passed to the chosen solver when it takes part in it.
  void set_fp_bv_combination(FpBvCombination* c) override;
  void fp_bv_comb_notify_tell(const Term_* t) override;
  bool fp_bv_comb_get_bits(const Term_* t,
                           std::vector<bv::BvLit>& out) override;

 private:
  TheorySolver* solver_ = nullptr;
  FpBvCombListener* listener_ = nullptr;
};

}  // namespace drvk
