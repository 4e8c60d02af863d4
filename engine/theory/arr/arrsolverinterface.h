#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/arr/arrmodelcomputer.h"
#include "engine/theory/theorysolver.h"

namespace drvk {

namespace arr {
class Solver;
class ArraySolverLOD;
class Interpolator;
}  // namespace arr

// The theory solver for arrays. It owns one array engine, chosen once by
// "theory.arr.mode", decides which terms belong to arrays and forwards the
// search operations to the engine, which reasons on the EUF solver's
// classes and gives its knowledge to the search as lemmas only.
class ArrSolverInterface : public TheorySolver {
 public:
  // `euf` must be the EUF theory solver.
  ArrSolverInterface(Configuration::Theory::Arr* config, TermManager* mgr,
                     TheorySolver* euf);
  ~ArrSolverInterface() override;

  const char* get_name() const override { return "arr"; }
  bool is_euf_extension() const override { return true; }
  void set_logger(Logger* l) override;
  void set_termination_test(const TerminationTest* t) override;
  void set_polarity_checker(const PolarityChecker* p) override;

  TellResult tell_atom(const Term_* atom) override;
  void retract_atom(const Term_* atom) override;
  void new_decision_level() override;
  void cancel_until(int level) override;
  void push_backtrack_point() override;
  void pop_backtrack_point() override;
  bool assume(TheoryLit lit) override;
  bool assume(TheoryEq* eq) override;
  bool receives_eqs_of(const Type* t) const override {
    (void)t;
    return false;
  }
  bool check(bool approx) override;
  void get_conflict(std::vector<TheoryLit>& out) override;
  bool has_lemmas() override;
  LemmaRecord get_lemma(std::vector<TheoryLit>& out) override;
  proof::Proof* get_lemma_proof(void* data) override;
  void retract_lemma(void* data) override;
  void build_model() override;
  const Term_* get_model_value(const Term_* t) override;
  void build_abstract_model() override;
  lbool equal_in_model(const Term_* a, const Term_* b) override;
  bool is_alien(const Term_* t) override;
  bool alien_by_head() const override { return true; }
  Stats get_stats() const override;
  void set_classifier(itp::AtomClassifier* c) override;
  ExternalProof* get_external_proof(ProofManager* pm, proof::Proof* p) override;
  const Term_* get_theory_interpolant(itp::TheoryAtomClassifier* c,
                                      proof::Proof* p) override;

  void set_model_computer(arr::ModelComputer* mc);
  // True for an equality between arrays.
  bool should_own(const Term_* atom) const;

  // The engine of "theory.arr.mode" 1, and of every other mode; the other
  // is null.
  arr::ArraySolverLOD* get_lod_solver() const { return lod_solver; }
  arr::Solver* get_axiom_solver() const { return axiom_solver; }

 private:
  bool is_array_type(const Type* t) const;
  Logger& log(int level);
  // Whether a term is alien follows from its head symbol alone: the answer
  // by symbol id, 0 not known yet, 1 native, 2 alien.
  std::vector<std::uint8_t> alien_heads;

  Configuration::Theory::Arr* config;
  std::int32_t mode;
  arr::Solver* axiom_solver = nullptr;
  arr::ArraySolverLOD* lod_solver = nullptr;
  arr::Interpolator* interpolator = nullptr;
  bool abstract_model_built = false;
};

}  // namespace drvk
