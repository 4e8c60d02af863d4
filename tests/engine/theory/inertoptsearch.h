#pragma once

#include "engine/opt/optsearch.h"

namespace drvk::opt {

// An optimisation search that never takes a step: every step query answers
// with nothing to do. `Active` sets what it says when asked whether to start
// or to go on searching; tests override only what they observe.
template <class Base, bool Active = false>
class InertOptSearch : public Base {
 public:
  using Base::Base;
  using search_step = typename Base::search_step;

  bool theory_solver_enabled() const override { return true; }
  bool search_should_start() const override { return Active; }
  void search_start() override {}
  bool search_should_continue() const override { return Active; }
  bool search_was_sat() const override { return false; }
  search_step search_propose_next_step() override { return Base::LINEAR; }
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
