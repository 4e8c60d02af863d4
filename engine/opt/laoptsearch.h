#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/opt/optsearch.h"
#include "engine/theory/la/dnumber.h"

namespace drvk::opt {

// The search of an integer or real objective. The interval and the values
// are delta-rationals r + k*delta or infinities; a better value is a smaller
// one when minimising. Besides the framework, the arithmetic solvers report
// candidate optima straight to the search (the simplex's optimum, the
// adapter's model value, the non-linear solver's value), and the
// non-linear solver marks the search of its inner environment `internal`.
class LaOptSearch : public OptSearch {
 public:
  using DNumber = la::DNumber;
  // Who reports a candidate optimum.
  enum ValueSource {
    ENGINE_MODEL = 0,  // the value in the model of a satisfiable check
    LA_OPTIMUM = 1,    // the simplex optimiser's optimum, maybe infinite
    LA_MODEL = 2,      // the value in the arithmetic adapter's model
    NA_SOLVER = 3,     // a value of the non-linear solver
  };

  // Takes ownership of `objective`.
  LaOptSearch(Environment* env, const LaObjective* objective);

  void reset() override;
  bool search_should_continue() const override;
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
  bool is_lower_bounded() const override { return !lower_.is_minus_inf(); }
  bool is_upper_bounded() const override { return !upper_.is_plus_inf(); }
  void candidate_optimum_store(const Term_* value) override {
    candidate_optimum_store(value, ENGINE_MODEL);
  }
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

  virtual const LaObjective* get_objective() const { return la_objective_; }
  virtual void candidate_optimum_store(DNumber& value) {
    candidate_optimum_store(value, ENGINE_MODEL);
  }
  virtual void candidate_optimum_store(const Term_* value, ValueSource source);
  virtual void candidate_optimum_store(DNumber& value, ValueSource source);
  virtual bool candidate_optimum_is_unbounded() const {
    return candidate_value_.is_inf();
  }
  virtual void uflira_optimum_store() { uflira_optimum_ = candidate_value_; }
  // The cost term strictly better than `v`; null for another goal.
  virtual const Term_* make_better_than(DNumber v) const;
  virtual bool nira_requires_binary_step();
  // Whether the stored model realises `v` (an infinite or strict value is
  // realised only within the concrete infinity or epsilon).
  virtual bool check_model_is_good_for(const DNumber& v) const;
  virtual DNumber get_scaled_model_eps(DNumber a, DNumber b) const;

  DNumber get_opt_value() const { return opt_value_; }
  void set_internal(bool internal) { internal_ = internal; }
  // "oo", "(- oo)", the atom of r, "(+ r epsilon)" or "(+ r (- epsilon))".
  std::string number_to_str(const DNumber& v);

 protected:
  bool compute_pivot() override;
  bool has_solution() const override { return !opt_history_.empty(); }
  bool has_reached_goal() const override;
  bool abs_threshold_condition() const override;
  const Term_* make_better_than_optvalue(bool previous) const override;
  const Term_* make_better_than_pivot(bool flag) const override;
  bool adaptive_heuristic_requires_linear_step() const override;
  std::string log_additional_info() override {
    return internal_ ? "[internal] " : "";
  }

 private:
  void init();
  void update_error();
  bool is_minimizing() const { return la_objective_->goal == 0; }
  bool is_maximizing() const { return la_objective_->goal == 1; }
  DNumber worst() const {
    return is_maximizing() ? DNumber::minus_inf() : DNumber::plus_inf();
  }
  const DNumber& select(api_code c) const;
  bool term_is_int() const;
  const Term_* numeral(const QNumber& q) const;
  // The objective's value in the stored model, as a rational (0 when it is
  // not a numeral).
  QNumber model_value(const Term_* t) const;
  std::int64_t conflicts() const;
  void move_good_bound();

  DNumber candidate_value_;
  DNumber opt_value_;
  std::vector<std::pair<DNumber, bool>> opt_history_;
  DNumber lower_;
  DNumber upper_;
  QNumber pivot_position_;
  DNumber pivot_;
  QNumber infinite_;
  QNumber delta_;
  bool abort_enabled_ = false;
  DNumber abort_interval_;
  DNumber error_;
  DNumber linear_gain_, binary_gain_, pivot_gain_;
  std::int64_t binary_conflicts_ = 1;
  std::int64_t linear_conflicts_ = 1;
  std::int64_t last_conflicts_ = 0;
  bool internal_ = false;
  DNumber uflira_optimum_;
  const LaObjective* la_objective_;
  DNumber zero_;
};

}  // namespace drvk::opt
