/*
 * Answers the queries of a search base with fixed values, so that a test can instantiate it and
 * override a few methods. Constructors and types come from Base, and the overrides store nothing,
 * so an answer does not depend on what was reported before. The one switch is Active, returned by
 * both the start and the continue query.
 */
#pragma once

#include <string>

#include "engine/opt/optsearch.h"

namespace drvk::opt {

// An optimisation search, detached from any environment, that never takes
// a step: every step query answers with nothing to do, every value query
// with nothing. `Active` sets what it says when asked whether to start or
// to go on searching; tests override only what they observe.
template <class Base, bool Active = false>
class InertOptSearch : public Base {
 public:
  using Base::Base;
  using search_step = typename Base::search_step;
  using api_code = typename Base::api_code;

  bool theory_solver_enabled() const override { return true; }
  bool search_should_start() const override { return Active; }
  void search_start() override {}
  // With Active true this stays true after any step result, so a loop driven by it needs another
  // reason to end.
  bool search_should_continue() const override { return Active; }
  bool search_was_sat() const override { return false; }
  // The proposed kind is linear, but search_get_linear_step_lit then gives lit_Undef, so the step
  // carries no literal.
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
  bool search_step_sat(bool) override { return false; }
  bool is_bounded() const override { return false; }
  bool is_lower_bounded() const override { return false; }
  bool is_upper_bounded() const override { return false; }
  void candidate_optimum_store(const Term_*) override {}
  // Unbounded for any code while neither infinity is claimed, in line with has_solution returning
  // false.
  bool value_is_unbounded(api_code) const override { return true; }
  bool value_is_minus_inf(api_code) const override { return false; }
  bool value_is_plus_inf(api_code) const override { return false; }
  bool value_is_strict(api_code) const override { return false; }
  int value_get_epsilon(api_code) const override { return 0; }
  // Null here and in the make_ methods: a test whose path uses the resulting term has to override
  // them.
  const Term_* value_to_term(api_code, const Term_*,
                             const Term_*) const override {
    return nullptr;
  }
  std::string value_to_str(api_code) override { return ""; }
  const Term_* make_equal(const Term_*) const override { return nullptr; }
  const Term_* make_worse_than(const Term_*) const override { return nullptr; }
  const Term_* make_not_worse_than(const Term_*) const override {
    return nullptr;
  }
  const Term_* make_better_than(const Term_*) const override { return nullptr; }
  const Term_* make_not_better_than(const Term_*) const override {
    return nullptr;
  }

 protected:
  bool compute_pivot() override { return false; }
  bool has_solution() const override { return false; }
  bool has_reached_goal() const override { return false; }
  const Term_* make_better_than_optvalue(bool) const override {
    return nullptr;
  }
  const Term_* make_better_than_pivot(bool) const override { return nullptr; }
};

}  // namespace drvk::opt
