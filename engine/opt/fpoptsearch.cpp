// The floating-point objective search: the interval [lower, upper] over IEEE
// values of the objective's format, rounded to nearest even. Minimising,
// the interval starts as (-oo, unknown); maximising, as (unknown, +oo). A
// satisfiable step moves the end on the goal's side to the new value, an
// unsatisfiable binary step moves the other end to the pivot, an
// unsatisfiable linear step closes the interval. NaN is the worst value: a
// NaN model is accepted only as the first solution and moves no end.

#include "engine/opt/fpoptsearch.h"

#include "engine/dpll/dpllsolver.h"
#include "engine/env/environment.h"
#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/utils/exception.h"

namespace drvk::opt {

FpOptSearch::FpOptSearch(Environment* e, const FpObjective* obj)
    : OptSearch(e, obj), fp_objective_(obj) {
  init();
}

// Run by the constructor and again by reset, so it must set every field that a search changes.
void FpOptSearch::init() {
  fp_objective_ = static_cast<const FpObjective*>(objective);
  format_ = fp_objective_->format;
  minus_infinity_ = fp_objective_->minus_infinity;
  plus_infinity_ = fp_objective_->plus_infinity;
  const auto num = [this](const QNumber& q) {
    return IEEEFloat::from_number(q, format_, IEEEFloat::ROUND_EVEN);
  };
  zero_ = num(QNumber(0));
  one_ = num(QNumber(1));
  nan_ = IEEEFloat(format_, IEEEFloat::ROUND_EVEN);
  nan_.self_nan();
  QNumber position = QNumber(1) / QNumber(2);
  QNumber abort(0);
  if (config != nullptr) {
    position = config->dpll.bin_pivot_position;
    abort = config->dpll.abort_interval;
  }
  pivot_position_ = num(position);
  abort_interval_ = num(abort);
  abort_enabled_ = zero_ < abort_interval_;
  linear_gain_ = binary_gain_ = pivot_gain_ = zero_;
  // The counts start at 1 because they are divisors in the adaptive heuristic.
  binary_conflicts_ = linear_conflicts_ = 1;
  last_conflicts_ = 0;
  opt_value_ = pivot_ = candidate_value_ = nan_;
  if (is_minimizing()) {
    lower_ = minus_infinity_;
    upper_ = nan_;
  } else if (is_maximizing()) {
    lower_ = nan_;
    upper_ = plus_infinity_;
    // The position is measured from the goal's end: 1/4 puts a pivot a quarter of the way up from
    // the lower end when minimising and, as 3/4, a quarter down from the upper end when
    // maximising.
    pivot_position_ = num(QNumber(1) - position);
  } else {
    lower_ = upper_ = nan_;
  }
  opt_history_.clear();
  update_error();
}

void FpOptSearch::reset() {
  OptSearch::reset();
  init();
}

// A width needs both ends, so an unknown one makes the error NaN. Equal ends are kept apart from
// the subtraction because equal infinities would give oo - oo, which is NaN, where the width is 0.
void FpOptSearch::update_error() {
  if (lower_.is_nan() || upper_.is_nan()) {
    error_ = nan_;
  } else if (upper_ == lower_) {
    error_ = zero_;
  } else {
    error_ = upper_;
    error_ -= lower_;
  }
}

bool FpOptSearch::theory_solver_enabled() const {
  return config == nullptr || config->theory.fp.enabled;
}

// An infinite end counts as open only on the side where the search started with one. On the other
// side an infinity is a value that some model took, so it bounds the interval.
bool FpOptSearch::is_lower_bounded() const {
  if (is_minimizing()) return !lower_.is_nan() && !lower_.is_inf();
  if (is_maximizing()) return !lower_.is_nan();
  return false;
}

bool FpOptSearch::is_upper_bounded() const {
  if (is_minimizing()) return !upper_.is_nan();
  if (is_maximizing()) return !upper_.is_nan() && !upper_.is_inf();
  return false;
}

std::int64_t FpOptSearch::conflicts() const {
  return dpll != nullptr ? static_cast<std::int64_t>(dpll->get_conflicts()) : 0;
}

void FpOptSearch::search_start() {
  do_search_start();
  last_conflicts_ = conflicts();
  if (verbose) log_search_start();
}

void FpOptSearch::search_step_start(search_step kind) {
  do_search_step_start(kind);
  if (verbose) {
    log_search_step_start();
    if (kind == binary)
      log_search_step_learn_pivot(search_get_binary_step_term(false));
  }
}

OptSearch::search_step FpOptSearch::search_propose_next_step() {
  return propose_by_strategy();
}

// The pivot p*u + (1-p)*l of the finite ends: an infinite end is replaced
// by the finite value next to it, an unknown one by the format's extreme.
bool FpOptSearch::compute_pivot() {
  // Before the first solution one end is still NaN, which rules a pivot out. After a NaN first
  // solution that end is NaN as well, but then the format's infinity stands in for it below.
  if (!has_solution() &&
      (lower_.is_nan() || upper_.is_nan() || lower_ == plus_infinity_ ||
       upper_ == minus_infinity_)) {
    pivot_ = nan_;
    return false;
  }
  IEEEFloat l = lower_.is_nan() ? minus_infinity_ : lower_;
  IEEEFloat u = upper_.is_nan() ? plus_infinity_ : upper_;
  if (l == minus_infinity_) l.next_representable(true);
  if (u == plus_infinity_) u.next_representable(false);
  // Each end is scaled before the sum, so the full range does not overflow: with position 1/2 the
  // ends -max and max give -max/2 + max/2 = 0.
  IEEEFloat a = one_;
  a -= pivot_position_;
  a *= l;
  IEEEFloat b = pivot_position_;
  b *= u;
  b += a;
  pivot_ = b;
  // Between two neighbouring values rounding lands on an end, and such a pivot would not split the
  // interval. A NaN end passes both tests, since IEEE comparisons with NaN are false.
  if (pivot_ <= lower_ || upper_ <= pivot_) {
    pivot_ = nan_;
    return false;
  }
  return true;
}

bool FpOptSearch::adaptive_heuristic_requires_linear_step() const {
  // Both averages need a sample first: linear steps are asked for until two have succeeded, then
  // binary ones until one has.
  if (stats.get_sat_lin_search_steps() <= 1) return true;
  if (!stats.has_sat_binary_step()) return false;
  const auto num = [this](std::int64_t n) {
    return IEEEFloat::from_number(QNumber(static_cast<long>(n)), format_,
                                  IEEEFloat::ROUND_EVEN);
  };
  IEEEFloat a = linear_gain_;
  a /= num(linear_conflicts_);
  IEEEFloat b = pivot_gain_;
  b /= num(binary_conflicts_);
  IEEEFloat d = binary_gain_;
  d /= num(binary_conflicts_);
  IEEEFloat half = IEEEFloat::from_number(QNumber(1) / QNumber(2), format_,
                                          IEEEFloat::ROUND_EVEN);
  half *= b;
  // Binary steps earn their mean gain plus half the mean gain of failed pivots, and a tie goes to
  // linear. Linear gain 6 over 3 conflicts is 2; binary gain 4 and pivot gain 4 over 4 conflicts
  // give 1 + 0.5 = 1.5, so the next step is linear.
  d += half;
  return d <= a;
}

void FpOptSearch::candidate_optimum_store(const Term_* value) {
  OptSearch::candidate_optimum_store();
  QNumber bits(0);
  // A missing or non-numeral value is read as bit pattern 0, which is +0 and not the NaN that
  // marks an absent candidate.
  if (value == nullptr || !tmgr->is_number(value->get_symbol(), &bits))
    bits = QNumber(0);
  candidate_value_ = IEEEFloat::from_bits(bits, format_);
}

void FpOptSearch::candidate_optimum_discard() {
  OptSearch::candidate_optimum_discard();
  candidate_value_ = nan_;
}

bool FpOptSearch::search_step_sat(bool rebuild_model) {
  const IEEEFloat c = candidate_value_;
  // A gain of 1 stands in where no finite difference exists, as for the first value.
  IEEEFloat gain = one_;
  if (c.is_nan()) {
    if (has_solution()) {
      candidate_optimum_discard();
      return false;
    }
  } else if (is_minimizing()) {
    // A value on the lower end is accepted: a failed pivot 4 proves only that nothing lies below
    // 4, so 4 itself may be the optimum. An upper end that is still NaN fails the comparison and
    // lets the first number in.
    if (upper_ <= c || c < lower_) {
      candidate_optimum_discard();
      return false;
    }
    if (!upper_.is_inf() && !upper_.is_nan() && !c.is_inf()) {
      gain = upper_;
      gain -= c;
    }
  } else if (is_maximizing()) {
    if (upper_ < c || c <= lower_) {
      candidate_optimum_discard();
      return false;
    }
    if (!lower_.is_inf() && !lower_.is_nan() && !c.is_inf()) {
      gain = c;
      gain -= lower_;
    }
  }
  do_search_step_sat();
  const std::int64_t n = conflicts();
  if (step == linear) {
    if (stats.get_sat_search_steps() > 1) {
      linear_conflicts_ += n - last_conflicts_;
      linear_gain_ += gain;
    }
  } else {
    binary_conflicts_ += n - last_conflicts_;
    binary_gain_ += gain;
  }
  last_conflicts_ = n;
  opt_value_ = c;
  opt_history_.push_back(c);
  candidate_optimum_discard();
  if (verbose) log_search_step_sat();
  if (!c.is_nan()) {
    if (is_minimizing()) {
      upper_ = opt_value_;
      if (verbose) log_update_upper_bound();
    } else if (is_maximizing()) {
      lower_ = opt_value_;
      if (verbose) log_update_lower_bound();
    }
  }
  store_model(rebuild_model);
  if (!c.is_nan()) {
    update_error();
    do_check_termination();
  }
  return rebuild_model;
}

// The far end jumps to the best value and the error becomes 0. If no number was found, that value
// is NaN and so is the error.
void FpOptSearch::search_step_unsat() {
  do_search_step_unsat();
  if (is_minimizing())
    lower_ = upper_;
  else if (is_maximizing())
    upper_ = lower_;
  update_error();
  if (verbose) log_search_step_unsat();
}

void FpOptSearch::search_step_unsat_pivot() {
  do_search_step_unsat_pivot();
  const std::int64_t n = conflicts();
  binary_conflicts_ += n - last_conflicts_;
  last_conflicts_ = n;
  if (is_minimizing()) {
    // An open end has no distance to the pivot and earns a gain of 1. Otherwise the gain is taken
    // before the end moves: with lower 0 and a failed pivot 4 it is 4, and the lower end becomes
    // 4.
    if (lower_.is_nan() || lower_.is_inf()) {
      pivot_gain_ += one_;
    } else {
      IEEEFloat g = pivot_;
      g -= lower_;
      pivot_gain_ += g;
    }
    lower_ = pivot_;
    if (verbose) log_update_lower_bound();
  } else if (is_maximizing()) {
    if (upper_.is_nan() || upper_.is_inf()) {
      pivot_gain_ += one_;
    } else {
      IEEEFloat g = upper_;
      g -= pivot_;
      pivot_gain_ += g;
    }
    upper_ = pivot_;
    if (verbose) log_update_upper_bound();
  }
  update_error();
  do_check_termination();
}

bool FpOptSearch::abs_threshold_condition() const {
  return abort_enabled_ && has_solution() && error_ <= abort_interval_;
}

bool FpOptSearch::has_reached_goal() const {
  return (has_solution() && upper_ <= lower_) || abs_threshold_condition();
}

// ---- Constraint terms ----

const Term_* FpOptSearch::make_fp_number(const IEEEFloat& v,
                                         const IEEEFloat::format& f) const {
  return tmgr->make_fp_bits_number(v.get_bits(), f.exp_width, f.mant_width);
}

const Term_* FpOptSearch::make_fp_lt(const Term_* a, const Term_* b) const {
  return tmgr->make_fp_lt(a, b);
}

const Term_* FpOptSearch::make_fp_le(const Term_* a, const Term_* b) const {
  return tmgr->make_fp_le(a, b);
}

bool FpOptSearch::is_nan_literal(const Term_* t) const {
  QNumber bits;
  if (!tmgr->is_number(t->get_symbol(), &bits)) return false;
  return IEEEFloat::from_bits(bits, format_).is_nan();
}

const Term_* FpOptSearch::make_equal(const Term_* t) const {
  // Term equality, unlike an IEEE comparison, can hold for NaN; the NaN cases of the better and
  // not-better forms depend on that.
  return tmgr->make_equal(t, fp_objective_->cost_term);
}

const Term_* FpOptSearch::make_worse_than(const Term_* t) const {
  const Term_* c = fp_objective_->cost_term;
  // Nothing is worse than NaN, so no cost satisfies this, and the not-worse form is true for all.
  if (is_nan_literal(t)) return tmgr->get_false_term();
  if (is_minimizing()) return make_fp_lt(t, c);
  if (is_maximizing()) return make_fp_lt(c, t);
  return nullptr;
}

const Term_* FpOptSearch::make_not_worse_than(const Term_* t) const {
  const Term_* c = fp_objective_->cost_term;
  if (is_nan_literal(t)) return tmgr->get_true_term();
  if (is_minimizing()) return make_fp_le(c, t);
  if (is_maximizing()) return make_fp_le(t, c);
  return nullptr;
}

const Term_* FpOptSearch::make_better_than(const Term_* t) const {
  const Term_* c = fp_objective_->cost_term;
  // Anything but NaN beats NaN. For other values the IEEE comparison below is false for a NaN
  // cost, so the cut also keeps NaN models out.
  if (is_nan_literal(t)) return tmgr->make_not(make_equal(t));
  if (is_minimizing()) return make_fp_lt(c, t);
  if (is_maximizing()) return make_fp_lt(t, c);
  return nullptr;
}

const Term_* FpOptSearch::make_not_better_than(const Term_* t) const {
  const Term_* c = fp_objective_->cost_term;
  if (is_nan_literal(t)) return make_equal(t);
  if (is_minimizing()) return make_fp_le(t, c);
  if (is_maximizing()) return make_fp_le(c, t);
  return nullptr;
}

const Term_* FpOptSearch::make_better_than_optvalue(bool previous) const {
  // The history must hold one value, or two with `previous`: the unsigned index is not checked.
  return make_better_than(
      opt_history_[opt_history_.size() - (previous ? 2 : 1)]);
}

const Term_* FpOptSearch::make_better_than_pivot(bool flag) const {
  if (flag) return tmgr->get_true_term();
  return make_better_than(pivot_);
}

// ---- Values ----

const IEEEFloat& FpOptSearch::select(api_code c) const {
  switch (c) {
    case optimum:
      return opt_value_;
    case lower:
      return lower_;
    case upper:
      return upper_;
    case error:
      return error_;
  }
  throw Exception("Unrecognized code value.", true);
}

bool FpOptSearch::value_is_unbounded(api_code c) const {
  return select(c).is_inf();
}

bool FpOptSearch::value_is_minus_inf(api_code c) const {
  const IEEEFloat& v = select(c);
  return c != error && v == minus_infinity_;
}

bool FpOptSearch::value_is_plus_inf(api_code c) const {
  return select(c) == plus_infinity_;
}

bool FpOptSearch::value_is_strict(api_code c) const {
  // The call is made only for its exception on an unknown code; IEEE values carry no infinitesimal
  // part.
  select(c);
  return false;
}

int FpOptSearch::value_get_epsilon(api_code c) const {
  select(c);
  return 0;
}

const Term_* FpOptSearch::value_to_term(api_code c, const Term_*,
                                        const Term_*) const {
  return make_fp_number(select(c), format_);
}

std::string FpOptSearch::ieeefloat_to_str(const IEEEFloat& v) {
  return print_term(make_fp_number(v, format_));
}

std::string FpOptSearch::value_to_str(api_code c) {
  return ieeefloat_to_str(select(c));
}

}  // namespace drvk::opt
