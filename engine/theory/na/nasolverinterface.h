#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/terms/hashmap.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/la/lasolverinterface.h"
#include "engine/theory/na/multaxioms.h"
#include "engine/theory/unavailablesolver.h"

namespace drvk {

// Non-linear arithmetic by incremental linearisation over the linear
// solver, which sees every product of two non-numeral terms as a variable of
// its own. A complete check compares each product's value with the product
// of its factors' values and, where they differ, queues valid lemmas that
// cut the model away; when no new lemma can be found the check throws, so
// the answer is unknown, never a model that violates a product.
// Transcendental functions are not contained in this build: a told atom
// holding one raises the solver's error.
class NaSolverInterface : public UnavailableSolver {
 public:
  NaSolverInterface(Configuration::Theory::Na* config, TermManager* mgr,
                    LaSolverInterface* la);

  const char* get_name() const override { return "na"; }
  bool check(bool approx) override;
  bool has_lemmas() override { return !lemmas_.empty(); }
  LemmaRecord get_lemma(std::vector<TheoryLit>& out) override;
  void retract_lemma(void* data) override { (void)data; }
  void build_model() override;
  Stats get_stats() const override;

 protected:
  bool is_theory_term(const Term_* t) const override;

 private:
  // The model values of p's factors and of p; false when one is missing.
  bool values(const Term_* p, QNumber& a, QNumber& b, QNumber& v);
  [[noreturn]] void no_new_lemma() const;
  Logger& log(int level);

  Configuration::Theory::Na* config_;
  LaSolverInterface* la_;
  na::MultAxioms mult_axioms_;
  std::vector<std::vector<TheoryLit>> lemmas_;
  // Every lemma handed out, by its literal words.
  hsh::HashSet<std::string> given_;
  std::uint64_t num_axiom_checks_ = 0;
  std::uint64_t num_lemmas_ = 0;
  double axiom_check_time_ = 0;
};

namespace opt {

// The solver as the theory manager builds it.
class NaSolverInterface : public drvk::NaSolverInterface {
 public:
  using drvk::NaSolverInterface::NaSolverInterface;
};

}  // namespace opt

}  // namespace drvk
