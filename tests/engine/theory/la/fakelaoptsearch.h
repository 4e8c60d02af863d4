#pragma once

#include <vector>

#include "engine/opt/laoptsearch.h"
#include "engine/theory/la/dnumber.h"

namespace drvk::opt {

// A search that only remembers the candidate optima handed to it.
class FakeLaOptSearch : public LaOptSearch {
 public:
  FakeLaOptSearch(Objective::Goal goal, const Term_* cost)
      : objective_(goal, cost, cost) {}

  const Objective* get_la_objective() const override { return &objective_; }
  void candidate_optimum_store(la::DNumber& value,
                               ValueSource source) override {
    stored.emplace_back(value, source);
  }

  bool theory_solver_enabled() const override { return true; }
  bool search_should_start() const override { return false; }
  void search_start() override {}
  bool search_should_continue() const override { return false; }
  bool search_was_sat() const override { return false; }
  search_step search_propose_next_step() override { return LINEAR; }
  void search_step_start(search_step) override {}
  dpll::Lit search_get_linear_step_lit(bool) override {
    return dpll::lit_Undef;
  }
  dpll::Lit search_get_binary_step_lit(bool) override {
    return dpll::lit_Undef;
  }
  void search_step_unsat() override {}
  void search_step_unsat_pivot() override {}

  std::vector<std::pair<la::DNumber, ValueSource>> stored;

 private:
  Objective objective_;
};

// A search of another kind (no arithmetic objective).
class OtherOptSearch : public OptSearch {
 public:
  bool theory_solver_enabled() const override { return true; }
  bool search_should_start() const override { return false; }
  void search_start() override {}
  bool search_should_continue() const override { return false; }
  bool search_was_sat() const override { return false; }
  search_step search_propose_next_step() override { return LINEAR; }
  void search_step_start(search_step) override {}
  dpll::Lit search_get_linear_step_lit(bool) override {
    return dpll::lit_Undef;
  }
  dpll::Lit search_get_binary_step_lit(bool) override {
    return dpll::lit_Undef;
  }
  void search_step_unsat() override {}
  void search_step_unsat_pivot() override {}
};

}  // namespace drvk::opt
