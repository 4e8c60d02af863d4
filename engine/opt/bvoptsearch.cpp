// The bit-vector objective search: the interval [lower, upper] over exact
// integers, from sentinel to sentinel at the start. A satisfiable step
// moves the end on the goal's side to the new value, an unsatisfiable
// binary step moves the other end to the pivot, an unsatisfiable linear
// step closes the interval. Cuts compare the cost term with int2bv of a
// value, signed or unsigned as the objective reads its bits.

#include "engine/opt/bvoptsearch.h"

#include <sstream>

#include "engine/dpll/dpllsolver.h"
#include "engine/env/environment.h"
#include "engine/smtlib/smtlibtermprinter.h"
#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/utils/exception.h"

namespace drvk::opt {

BvOptSearch::BvOptSearch(Environment* e, const BvObjective* obj)
    : OptSearch(e, obj), bv_objective_(obj) {
  init();
}

// Shared by the constructor and reset. The objective and then the sentinels must be set before
// worse_sentinel() is used, since it reads both.
void BvOptSearch::init() {
  if (config != nullptr) {
    pivot_position_ = config->dpll.bin_pivot_position;
    abort_interval_ = config->dpll.abort_interval;
  } else {
    pivot_position_ = QNumber(1) / QNumber(2);
    abort_interval_ = QNumber(0);
  }
  // An interval of zero, the default without a configuration, switches the early stop off.
  abort_enabled_ = abort_interval_.sign() > 0;
  linear_gain_ = binary_gain_ = pivot_gain_ = QNumber(0);
  // Starting at one keeps the divisions in the adaptive heuristic defined before any conflict has
  // been counted.
  binary_conflicts_ = linear_conflicts_ = 1;
  last_conflicts_ = 0;
  bv_objective_ = static_cast<const BvObjective*>(objective);
  width_ = bv_objective_->width;
  is_signed_ = bv_objective_->is_signed;
  lower_sentinel_ = bv_objective_->lower_sentinel;
  upper_sentinel_ = bv_objective_->upper_sentinel;
  lower_ = lower_sentinel_;
  upper_ = upper_sentinel_;
  opt_value_ = pivot_ = candidate_value_ = worse_sentinel();
  // The position is the weight of the upper end, so it is mirrored to count from the better end
  // for either goal: with 1/4 over 0..15, minimising tries 4 (3.75 rounded up) and maximising 11
  // (11.25 rounded down).
  if (!is_minimizing()) pivot_position_ = QNumber(1) - pivot_position_;
  opt_history_.clear();
  update_error();
}

void BvOptSearch::reset() {
  OptSearch::reset();
  init();
}

bool BvOptSearch::theory_solver_enabled() const {
  return config == nullptr || config->theory.bv.enabled;
}

std::uint64_t BvOptSearch::conflicts() const {
  return dpll != nullptr ? dpll->get_conflicts() : 0;
}

void BvOptSearch::search_start() {
  do_search_start();
  last_conflicts_ = conflicts();
  if (verbose) log_search_start();
}

void BvOptSearch::search_step_start(search_step kind) {
  do_search_step_start(kind);
  if (verbose) {
    log_search_step_start();
    if (kind == binary)
      log_search_step_learn_pivot(search_get_binary_step_term(false));
  }
}

OptSearch::search_step BvOptSearch::search_propose_next_step() {
  return propose_by_strategy();
}

// An end still at its sentinel is first pulled in to the nearest representable value. Unsigned
// 4-bit sentinels -1 and 16 give 0 and 15, and the middle 7.5 becomes 8 when minimising, 7 when
// maximising.
bool BvOptSearch::compute_pivot() {
  const QNumber lo = is_lower_bounded() ? lower_ : lower_ + QNumber(1);
  const QNumber hi = is_upper_bounded() ? upper_ : upper_ - QNumber(1);
  QNumber raw = (QNumber(1) - pivot_position_) * lo + pivot_position_ * hi;
  // Rounds away from the better end because the cut is strict: minimising over 5..8 with position
  // 1/4 gives 5.75, and rounding down to 5 would ask for a cost below the lower bound.
  if (!raw.is_integer())
    raw = is_minimizing() ? raw.floor() + QNumber(1) : raw.floor();
  pivot_ = raw;
  // Neighbouring ends such as 7 and 8 have no integer strictly between them; the pivot is then
  // cleared and the answer is false.
  if (lower_ < pivot_ && pivot_ < upper_) return true;
  pivot_ = worse_sentinel();
  return false;
}

// Compares the interval shrinkage per conflict of the two step kinds, once two satisfiable linear
// steps and one satisfiable binary step exist. Shrinkage by refuted pivots counts half: linear 6/3
// = 2 against binary (4 + 6/2)/7 = 1 picks linear, as does a tie.
bool BvOptSearch::adaptive_heuristic_requires_linear_step() const {
  if (stats.get_sat_lin_search_steps() < 2) return true;
  if (!stats.has_sat_binary_step()) return false;
  const QNumber l =
      linear_gain_ / QNumber(static_cast<long>(linear_conflicts_));
  const QNumber b = (binary_gain_ + pivot_gain_ / QNumber(2)) /
                    QNumber(static_cast<long>(binary_conflicts_));
  return b <= l;
}

void BvOptSearch::candidate_optimum_store(const Term_* value) {
  OptSearch::candidate_optimum_store();
  const Term_* i = is_signed_ ? tmgr->make_int_from_sbv(value)
                              : tmgr->make_int_from_ubv(value);
  QNumber q;
  // If the conversion does not fold to a number, the candidate keeps its earlier value; after a
  // discard that is the worse sentinel, which search_step_sat rejects.
  if (tmgr->is_number(i->get_symbol(), &q)) candidate_value_ = q;
}

void BvOptSearch::candidate_optimum_discard() {
  OptSearch::candidate_optimum_discard();
  candidate_value_ = worse_sentinel();
}

// Accepts the stored candidate if it lies in the interval and strictly improves on the best value.
// An accepted step returns rebuild_model, so a false result does not by itself mean rejection.
bool BvOptSearch::search_step_sat(bool rebuild_model) {
  const QNumber c = candidate_value_;
  // The first solution has no finite end to measure from and counts as a gain of one.
  QNumber gain(1);
  bool accepted;
  if (is_minimizing()) {
    accepted = lower_ <= c && c < upper_;
    if (upper_ != upper_sentinel_) gain = upper_ - c;
  } else {
    accepted = lower_ < c && c <= upper_;
    if (lower_ != lower_sentinel_) gain = c - lower_;
  }
  if (!accepted) {
    candidate_optimum_discard();
    return false;
  }
  do_search_step_sat();
  const std::uint64_t k = conflicts();
  if (step == linear) {
    // The first satisfiable step is left out of the linear rate; last_conflicts_ still moves on
    // below, so its conflicts are not charged to a later step.
    if (stats.get_sat_search_steps() > 1) {
      linear_conflicts_ += k - last_conflicts_;
      linear_gain_ += gain;
    }
  } else {
    binary_conflicts_ += k - last_conflicts_;
    binary_gain_ += gain;
  }
  last_conflicts_ = k;
  opt_value_ = c;
  opt_history_.push_back(c);
  candidate_optimum_discard();
  if (verbose) log_search_step_sat();
  // At the representable extreme no better value exists: the cut would
  // fold to false, which no literal expresses, so the far end closes too.
  if (is_minimizing()) {
    upper_ = opt_value_;
    // Unsigned 4-bit minimising that finds 0 has the lower sentinel -1, so lower_ becomes 0 as
    // well and the goal is reached.
    if (opt_value_ == lower_sentinel_ + QNumber(1)) lower_ = opt_value_;
    if (verbose) log_update_upper_bound();
  } else {
    lower_ = opt_value_;
    if (opt_value_ == upper_sentinel_ - QNumber(1)) upper_ = opt_value_;
    if (verbose) log_update_lower_bound();
  }
  store_model(rebuild_model);
  // abs_threshold_condition reads error_, so it is refreshed before termination is checked.
  update_error();
  do_check_termination();
  return rebuild_model;
}

// No model is better than the pivot, but the pivot itself may still be attained, so it becomes an
// inclusive bound. Minimising over 0..9 with pivot 5 refuted leaves 5..9 and adds 5 to
// pivot_gain_.
void BvOptSearch::search_step_unsat_pivot() {
  do_search_step_unsat_pivot();
  const std::uint64_t k = conflicts();
  binary_conflicts_ += k - last_conflicts_;
  last_conflicts_ = k;
  if (is_minimizing()) {
    pivot_gain_ += pivot_ - lower_;
    lower_ = pivot_;
    if (verbose) log_update_lower_bound();
  } else {
    pivot_gain_ += upper_ - pivot_;
    upper_ = pivot_;
    if (verbose) log_update_upper_bound();
  }
  update_error();
  do_check_termination();
}

// Nothing beats the current best, so the far end joins it. If no model was found, both ends meet
// at the worse sentinel and has_reached_goal stays false for want of a solution.
void BvOptSearch::search_step_unsat() {
  do_search_step_unsat();
  if (is_minimizing())
    lower_ = upper_;
  else
    upper_ = lower_;
  update_error();
  if (verbose) log_search_step_unsat();
}

// With an abort interval of 2, bounds 5 and 7 end the search once a solution exists; the best
// value is then at most 2 from the optimum.
bool BvOptSearch::abs_threshold_condition() const {
  return abort_enabled_ && has_solution() && error_ <= abort_interval_;
}

bool BvOptSearch::has_reached_goal() const {
  return (has_solution() && upper_ <= lower_) || abs_threshold_condition();
}

// ---- Cuts ----

const Term_* BvOptSearch::make_bv_number(const QNumber& v,
                                         std::uint64_t w) const {
  // int2bv works modulo 2^w, so a negative value yields its two's-complement bits: -1 at width 4
  // is 1111.
  return tmgr->make_int_to_bv(w, tmgr->make_number(v));
}

const Term_* BvOptSearch::make_bv_lt(const Term_* a, const Term_* b) const {
  return is_signed_ ? tmgr->make_bv_slt(a, b) : tmgr->make_bv_ult(a, b);
}

const Term_* BvOptSearch::make_bv_le(const Term_* a, const Term_* b) const {
  return is_signed_ ? tmgr->make_bv_sle(a, b) : tmgr->make_bv_ule(a, b);
}

const Term_* BvOptSearch::make_equal(const Term_* t) const {
  return tmgr->make_equal(t, bv_objective_->cost_term);
}

const Term_* BvOptSearch::make_better_than(const Term_* t) const {
  const Term_* c = bv_objective_->cost_term;
  return is_minimizing() ? make_bv_lt(c, t) : make_bv_lt(t, c);
}

const Term_* BvOptSearch::make_worse_than(const Term_* t) const {
  const Term_* c = bv_objective_->cost_term;
  return is_minimizing() ? make_bv_lt(t, c) : make_bv_lt(c, t);
}

const Term_* BvOptSearch::make_not_worse_than(const Term_* t) const {
  const Term_* c = bv_objective_->cost_term;
  return is_minimizing() ? make_bv_le(c, t) : make_bv_le(t, c);
}

const Term_* BvOptSearch::make_not_better_than(const Term_* t) const {
  const Term_* c = bv_objective_->cost_term;
  return is_minimizing() ? make_bv_le(t, c) : make_bv_le(c, t);
}

const Term_* BvOptSearch::make_better_than_optvalue(bool previous) const {
  // Requires one recorded optimum, or two when the previous one is asked for.
  return make_better_than(
      opt_history_[opt_history_.size() - (previous ? 2 : 1)]);
}

const Term_* BvOptSearch::make_better_than_pivot(bool flag) const {
  // With the flag set the cut is true and restricts nothing.
  if (flag) return tmgr->get_true_term();
  return make_better_than(pivot_);
}

// ---- Values ----

const QNumber& BvOptSearch::select(api_code c) const {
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

bool BvOptSearch::value_is_minus_inf(api_code c) const {
  const QNumber& v = select(c);
  return c != error && v == lower_sentinel_;
}

bool BvOptSearch::value_is_plus_inf(api_code c) const {
  return select(c) == upper_sentinel_;
}

bool BvOptSearch::value_is_unbounded(api_code c) const {
  return value_is_minus_inf(c) || value_is_plus_inf(c);
}

bool BvOptSearch::value_is_strict(api_code c) const {
  // Called just to reject unknown codes; bounds are plain integers, so no strictness or epsilon
  // arises.
  select(c);
  return false;
}

int BvOptSearch::value_get_epsilon(api_code c) const {
  select(c);
  return 0;
}

const Term_* BvOptSearch::value_to_term(api_code c, const Term_*,
                                        const Term_*) const {
  // A sentinel does not fit the objective's width, so an infinity comes out one bit wider: the
  // signed 4-bit upper sentinel 8 becomes 01000.
  if (value_is_unbounded(c))
    return make_bv_number(
        value_is_minus_inf(c) ? lower_sentinel_ : upper_sentinel_, width_ + 1);
  return make_bv_number(select(c), width_);
}

std::string BvOptSearch::number_to_str(const QNumber& v) {
  // Sentinels are caught before conversion, as unsigned 16 at width 4 would wrap to 0000 and print
  // as a finite value.
  if (v == upper_sentinel_) return "oo";
  if (v == lower_sentinel_) return "(- oo)";
  return print_term(make_bv_number(v, width_));
}

std::string BvOptSearch::value_to_str(api_code c) {
  return number_to_str(select(c));
}

}  // namespace drvk::opt
