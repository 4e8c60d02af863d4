#pragma once

#include <vector>

#include "engine/dpll/lit.h"

namespace drvk {

class Term_;
namespace opt {
class OptSearch;
}
namespace dpll::proof {
class TheoryProof;
}

// What the SAT engine needs of the theory manager that owns the theory
// solvers. The default operations stand for a manager without theories.
class TheoryManager {
 public:
  virtual ~TheoryManager() = default;

  // Bit v is clear exactly when SAT variable v stands for a theory atom; a
  // variable beyond the end stands for none.
  std::vector<bool> non_theory_vars;
  bool is_theory_var(int v) const {
    return static_cast<std::size_t>(v) < non_theory_vars.size() &&
           !non_theory_vars[v];
  }

  // Atoms, levels and backtrack points.
  virtual void tell_atom(const Term_* t, int var) = 0;
  virtual void retract_atom(const Term_* t, int var) = 0;
  virtual void new_decision_level() {}
  virtual void cancel_until(int level) { (void)level; }
  virtual void push_backtrack_point() {}
  virtual void pop_backtrack_point() {}

  // Checks and conflicts. get_conflict fills literals that are all true on
  // the trail and jointly inconsistent.
  virtual void do_assume(dpll::Lit l, bool filter) = 0;
  virtual void check_approx() {}
  virtual void check_complete() {}
  virtual bool conflict() const { return false; }
  virtual void get_conflict(std::vector<dpll::Lit>& out) { out.clear(); }
  virtual dpll::proof::TheoryProof* get_conflict_proof() { return nullptr; }

  // Implications: lit_Undef when none is left; an explanation holds true
  // literals assigned before `l` that imply it.
  virtual dpll::Lit get_next_implied() { return dpll::lit_Undef; }
  virtual bool get_explanation(dpll::Lit l, bool required,
                               std::vector<dpll::Lit>& out) {
    (void)l;
    (void)required;
    out.clear();
    return false;
  }
  virtual dpll::proof::TheoryProof* get_implied_proof(dpll::Lit l) {
    (void)l;
    return nullptr;
  }

  // Lemmas; get_lemma answers a non-zero handle.
  virtual bool has_lemmas() { return false; }
  virtual unsigned get_lemma(std::vector<dpll::Lit>& out, bool* ghost_relevant,
                             bool* permanent) {
    (void)out;
    (void)ghost_relevant;
    (void)permanent;
    return 0;
  }
  virtual dpll::proof::TheoryProof* get_lemma_proof(unsigned handle) {
    (void)handle;
    return nullptr;
  }
  virtual void retract_lemma(unsigned handle) { (void)handle; }

  // Final check on a complete assignment: a level to backtrack to, or -1.
  virtual int boolean_model_found() { return -1; }
  virtual void build_model() {}

  // Optimisation hooks.
  virtual bool optimization_set(opt::OptSearch* s) {
    (void)s;
    return false;
  }
  virtual void optimization_unset() {}
  virtual void optimization_is_sat(
      std::vector<opt::OptSearch*>::iterator first,
      std::vector<opt::OptSearch*>::iterator last) {
    (void)first;
    (void)last;
  }
};

}  // namespace drvk
