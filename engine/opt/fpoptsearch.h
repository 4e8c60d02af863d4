#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/opt/optsearch.h"
#include "engine/utils/ieeefloat.h"

namespace drvk::opt {

// The search of a floating-point objective. Values are IEEE values of the
// objective's format, rounded to nearest even; comparisons are IEEE ones,
// so -0 and +0 are one value. NaN marks an absent value (no candidate, no
// pivot, an interval end not yet found) and, as a model value, is the worst
// of all: it is accepted only as the first solution.
class FpOptSearch : public OptSearch {
 public:
  // Takes ownership of `objective`.
  FpOptSearch(Environment* env, const FpObjective* objective);

  void reset() override;
  bool theory_solver_enabled() const override;
  void search_start() override;
  search_step search_propose_next_step() override;
  void search_step_start(search_step step) override;
  void search_step_unsat_pivot() override;
  void search_step_unsat() override;
  bool search_step_sat(bool rebuild_model) override;
  bool is_bounded() const override {
    return is_lower_bounded() && is_upper_bounded();
  }
  bool is_lower_bounded() const override;
  bool is_upper_bounded() const override;
  void candidate_optimum_store(const Term_* value) override;
  void candidate_optimum_discard() override;
  bool value_is_unbounded(api_code c) const override;
  bool value_is_minus_inf(api_code c) const override;
  bool value_is_plus_inf(api_code c) const override;
  bool value_is_strict(api_code c) const override;
  int value_get_epsilon(api_code c) const override;
  const Term_* value_to_term(api_code c, const Term_* inf,
                             const Term_* eps) const override;
  std::string value_to_str(api_code c) override;
  const Term_* make_equal(const Term_* t) const override;
  const Term_* make_worse_than(const Term_* t) const override;
  const Term_* make_not_worse_than(const Term_* t) const override;
  const Term_* make_better_than(const Term_* t) const override;
  const Term_* make_not_better_than(const Term_* t) const override;

  virtual const FpObjective* get_objective() const { return fp_objective_; }
  virtual const Term_* make_better_than(const IEEEFloat& v) const {
    return make_better_than(make_fp_number(v, format_));
  }

  const Term_* make_fp_number(const IEEEFloat& v,
                              const IEEEFloat::format& f) const;
  const Term_* make_fp_lt(const Term_* a, const Term_* b) const;
  const Term_* make_fp_le(const Term_* a, const Term_* b) const;
  // The printed literal of `v`.
  std::string ieeefloat_to_str(const IEEEFloat& v);

 protected:
  bool compute_pivot() override;
  bool has_solution() const override { return !opt_history_.empty(); }
  bool has_reached_goal() const override;
  bool abs_threshold_condition() const override;
  const Term_* make_better_than_optvalue(bool previous) const override;
  const Term_* make_better_than_pivot(bool flag) const override;
  bool adaptive_heuristic_requires_linear_step() const override;

 private:
  void init();
  void update_error();
  bool is_minimizing() const { return fp_objective_->goal == 0; }
  bool is_maximizing() const { return fp_objective_->goal == 1; }
  // Whether `t` is a literal whose pattern is a NaN of the format.
  bool is_nan_literal(const Term_* t) const;
  const IEEEFloat& select(api_code c) const;
  std::int64_t conflicts() const;

  IEEEFloat candidate_value_;
  IEEEFloat opt_value_;
  std::vector<IEEEFloat> opt_history_;
  IEEEFloat lower_, upper_;
  IEEEFloat pivot_position_;
  IEEEFloat pivot_;
  bool abort_enabled_ = false;
  IEEEFloat abort_interval_;
  IEEEFloat error_;
  IEEEFloat linear_gain_, binary_gain_, pivot_gain_;
  std::int64_t binary_conflicts_ = 1;
  std::int64_t linear_conflicts_ = 1;
  std::int64_t last_conflicts_ = 0;
  const FpObjective* fp_objective_;
  IEEEFloat::format format_;
  IEEEFloat minus_infinity_, plus_infinity_;
  IEEEFloat zero_, one_, nan_;
};

}  // namespace drvk::opt
