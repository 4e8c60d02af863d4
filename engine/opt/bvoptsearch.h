/*
 * Narrows an integer interval around the optimum of a bit-vector cost term. A model's value enters
 * through candidate_optimum_store and is judged by search_step_sat, while a refuted cut goes to
 * search_step_unsat_pivot or search_step_unsat. Each outcome moves an end of the interval, and the
 * make_ methods turn values back into constraints on the cost term. The goal decides which end is
 * the better one, so most steps come in two mirrored forms.
 */
#pragma once

#include <string>
#include <vector>

#include "engine/opt/optsearch.h"

namespace drvk::opt {

// The search of a bit-vector objective, its bits read as an unsigned or a
// two's-complement integer. Values are exact integers; the objective's
// sentinels, one step outside the representable range, stand for the
// infinities, so any width needs no special case.
class BvOptSearch : public OptSearch {
 public:
  // Takes ownership of `objective`.
  BvOptSearch(Environment* env, const BvObjective* objective);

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
  // An end counts as bounded once it has left its sentinel, whether through a model or a refuted
  // cut.
  bool is_lower_bounded() const override {
    return !(lower_ == lower_sentinel_);
  }
  bool is_upper_bounded() const override {
    return !(upper_ == upper_sentinel_);
  }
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

  virtual const BvObjective* get_objective() const { return bv_objective_; }
  virtual const Term_* make_better_than(QNumber v) const {
    return make_better_than(make_bv_number(v, width_));
  }

  // "oo", "(- oo)" or the printed bit-vector constant.
  std::string number_to_str(const QNumber& v);
  const Term_* make_bv_number(const QNumber& v, std::uint64_t w) const;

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
  void update_error() { error_ = upper_ - lower_; }
  bool is_minimizing() const { return bv_objective_->goal == 0; }
  const QNumber& worse_sentinel() const {
    return is_minimizing() ? upper_sentinel_ : lower_sentinel_;
  }
  const QNumber& select(api_code c) const;
  const Term_* make_bv_lt(const Term_* a, const Term_* b) const;
  const Term_* make_bv_le(const Term_* a, const Term_* b) const;
  std::uint64_t conflicts() const;

  // Holds the worse sentinel while no candidate is stored, a value search_step_sat never accepts.
  QNumber candidate_value_;
  QNumber opt_value_;
  // Accepted values, newest last, each strictly better than the one before; has_solution() relies
  // on it being empty until the first.
  std::vector<QNumber> opt_history_;
  // When minimising, upper_ is the best value found and lower_ a bound below which no model lies;
  // maximising swaps the roles.
  QNumber lower_, upper_;
  QNumber pivot_position_;
  QNumber pivot_;
  bool abort_enabled_ = false;
  QNumber abort_interval_;
  QNumber error_;
  // Shrinkage credited to satisfiable linear steps, satisfiable binary steps and refuted pivots,
  // in that order.
  QNumber linear_gain_, binary_gain_, pivot_gain_;
  std::uint64_t binary_conflicts_ = 1;
  std::uint64_t linear_conflicts_ = 1;
  // The SAT engine's count at the last update, subtracted to charge a step with its own conflicts.
  std::uint64_t last_conflicts_ = 0;
  const BvObjective* bv_objective_;
  bool is_signed_ = false;
  std::uint64_t width_ = 0;
  QNumber lower_sentinel_, upper_sentinel_;
};

}  // namespace drvk::opt
