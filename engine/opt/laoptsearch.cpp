// The arithmetic objective search. The interval [lower, upper] narrows over
// delta-rationals: a good model of value v moves the bound on the goal's
// side to v, an unsatisfiable binary step moves the other bound to its
// pivot, an unsatisfiable linear step closes the interval onto the best
// value. A value with an infinitesimal or an infinite one is "good" only
// when the stored model realises it within the concrete epsilon (a
// fraction of 10^-delta_pow) or beyond the concrete infinity
// (10^infinite_pow); otherwise the next linear step asks for such a model
// and the re-solve case of search_step_sat records it.

#include "engine/opt/laoptsearch.h"

#include "engine/dpll/dpllsolver.h"
#include "engine/env/environment.h"
#include "engine/smtlib/smtlibtermprinter.h"
#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/utils/exception.h"

namespace drvk::opt {

using la::cmp;
using DNumber = la::DNumber;

namespace {

QNumber ten_pow(int n) {
  QNumber q(1);
  for (int i = 0; i < n; ++i) q *= QNumber(10);
  return q;
}

[[noreturn]] void bad_code() {
  throw Exception("Unrecognized code value.", true);
}

}  // namespace

LaOptSearch::LaOptSearch(Environment* e, const LaObjective* obj)
    : OptSearch(e, obj), la_objective_(obj) {
  init();
}

void LaOptSearch::init() {
  if (config != nullptr) {
    pivot_position_ = config->dpll.bin_pivot_position;
    abort_interval_ = DNumber(config->dpll.abort_interval);
  } else {
    pivot_position_ = QNumber(1) / QNumber(2);
    abort_interval_ = DNumber(QNumber(0));
  }
  abort_enabled_ = cmp(abort_interval_, zero_) > 0;
  linear_gain_ = binary_gain_ = pivot_gain_ = DNumber(QNumber(0));
  binary_conflicts_ = linear_conflicts_ = 1;
  last_conflicts_ = 0;
  la_objective_ = static_cast<const LaObjective*>(objective);
  lower_ = DNumber::minus_inf();
  upper_ = DNumber::plus_inf();
  opt_value_ = pivot_ = candidate_value_ = uflira_optimum_ = worst();
  if (is_maximizing()) pivot_position_ = QNumber(1) - pivot_position_;
  // Without a configuration the concrete infinity is 10^9 and the concrete epsilon 10^-6; the
  // examples below use these.
  infinite_ = ten_pow(config != nullptr ? config->theory.la.infinite_pow : 9);
  delta_ = ten_pow(config != nullptr ? config->theory.la.delta_pow : 6).inv();
  opt_history_.clear();
  update_error();
}

void LaOptSearch::reset() {
  OptSearch::reset();
  init();
}

void LaOptSearch::update_error() {
  if (cmp(lower_, upper_) == 0)
    error_ = DNumber(QNumber(0));
  else if (is_bounded())
    error_ = upper_ - lower_;
  else
    error_ = DNumber::plus_inf();
}

bool LaOptSearch::theory_solver_enabled() const {
  if (config == nullptr) return true;
  const auto& t = config->theory;
  return t.la.enabled && t.la.laz_enabled && (internal_ || t.na.enabled);
}

std::int64_t LaOptSearch::conflicts() const {
  return dpll != nullptr ? static_cast<std::int64_t>(dpll->get_conflicts()) : 0;
}

bool LaOptSearch::term_is_int() const {
  return la_objective_->term->get_type() == tmgr->get_int_type();
}

const Term_* LaOptSearch::numeral(const QNumber& q) const {
  return tmgr->make_number(q);
}

// Reads a term in the stored model; no model, no value or a non-numeral gives 0.
QNumber LaOptSearch::model_value(const Term_* t) const {
  QNumber q(0);
  if (model == nullptr) return q;
  const Term_* v = model->get_value(t);
  if (v == nullptr || !tmgr->is_number(v->get_symbol(), &q)) return QNumber(0);
  return q;
}

// ---- Candidates ----

void LaOptSearch::candidate_optimum_store(const Term_* value,
                                          ValueSource source) {
  if (value == nullptr) return;
  QNumber q(0);
  if (!tmgr->is_number(value->get_symbol(), &q)) q = QNumber(0);
  DNumber v(q);
  candidate_optimum_store(v, source);
}

void LaOptSearch::candidate_optimum_store(DNumber& in, ValueSource source) {
  OptSearch::candidate_optimum_store();
  // An integer objective takes no value between integers: a relaxation's
  // value r + k*delta becomes the nearest integer on its worse side.
  DNumber v = in;
  if (!v.is_inf() && tmgr != nullptr && term_is_int() &&
      (v.delta().sign() != 0 || !v.real().is_integer())) {
    // Minimising turns 5 - delta into 5, 5 + delta into 6 and 4.5 into 5; maximising turns 5 +
    // delta into 5, 5 - delta into 4 and 4.5 into 4. Rounding the other way would claim a value
    // better than the relaxation allows.
    QNumber f = v.real().floor();
    const bool on_floor = f == v.real();
    if (is_minimizing())
      v = DNumber(on_floor && v.delta().sign() < 0 ? f : f + QNumber(1));
    else if (is_maximizing())
      v = DNumber(on_floor && v.delta().sign() > 0 ? f
                  : on_floor                       ? f - QNumber(1)
                                                   : f);
  }
  switch (source) {
    case ENGINE_MODEL:
      candidate_value_ = v;
      uflira_optimum_ = worst();
      break;
    case LA_MODEL:
      // An infinite candidate stays as it is; a model's value may replace only a finite one.
      if (candidate_value_.is_inf()) break;
      [[fallthrough]];
    case LA_OPTIMUM:
      candidate_value_ = v;
      if (!internal_) uflira_optimum_store();
      break;
    case NA_SOLVER:
      candidate_value_ = v;
      break;
  }
}

void LaOptSearch::candidate_optimum_discard() {
  OptSearch::candidate_optimum_discard();
  candidate_value_ = worst();
}

// ---- Protocol ----

void LaOptSearch::search_start() {
  do_search_start();
  last_conflicts_ = conflicts();
  if (verbose) log_search_start();
}

OptSearch::search_step LaOptSearch::search_propose_next_step() {
  // This test comes first because on success it has already set pivot_, which compute_pivot would
  // overwrite. After it, strategy 0 is purely linear, one above 2 goes binary whenever a pivot
  // exists, and the rest is left to the base class.
  if (nira_requires_binary_step()) return binary;
  if (strategy == 0) return linear;
  if (strategy > 2) return compute_pivot() ? binary : linear;
  return propose_by_strategy();
}

void LaOptSearch::search_step_start(search_step kind) {
  do_search_step_start(kind);
  if (verbose) {
    log_search_step_start();
    if (kind == binary)
      log_search_step_learn_pivot(search_get_binary_step_term(false));
  }
}

// Called once the stored model realises opt_value_. The end moves before the error and the
// termination check, as both depend on the new interval.
void LaOptSearch::move_good_bound() {
  if (is_minimizing()) {
    upper_ = opt_value_;
    if (verbose) log_update_upper_bound();
  } else if (is_maximizing()) {
    lower_ = opt_value_;
    if (verbose) log_update_lower_bound();
  }
  update_error();
  do_check_termination();
}

bool LaOptSearch::search_step_sat(bool rebuild_model) {
  const DNumber c = candidate_value_;
  const DNumber o = opt_value_;
  const bool strictly_better = is_minimizing()   ? cmp(c, o) < 0
                               : is_maximizing() ? cmp(c, o) > 0
                                                 : false;
  // A re-solve that realises the value of a model that did not.
  if (search_was_sat() && !opt_history_.empty() &&
      !opt_history_.back().second && !strictly_better) {
    candidate_optimum_discard();
    store_model(rebuild_model);
    // Minimising with optimum 3 + delta and an open upper end, a model at 3.5 is recorded as not
    // good and the end stays open. The next linear step asks for cost <= 3.000001; a model at
    // 3.0000005 passes this check and upper becomes 3 + delta. A model that still misses leaves
    // history and bounds alone.
    if (check_model_is_good_for(o)) {
      opt_history_.emplace_back(o, true);
      move_good_bound();
      shift_linear_cache();
    }
    return rebuild_model;
  }
  if (is_minimizing()) {
    // A value equal to the lower end passes, since a failed pivot 4 rules out only values below 4.
    // One equal to the upper end brings no progress.
    if (cmp(c, upper_) >= 0 || cmp(c, lower_) < 0) {
      candidate_optimum_discard();
      return false;
    }
  } else if (is_maximizing()) {
    if (cmp(c, upper_) > 0 || cmp(c, lower_) <= 0) {
      candidate_optimum_discard();
      return false;
    }
  }
  DNumber gain(QNumber(1));
  if (is_minimizing() && !upper_.is_inf() && !c.is_inf())
    gain = upper_ - c;
  else if (is_maximizing() && !lower_.is_inf() && !c.is_inf())
    gain = c - lower_;
  const bool first = !search_was_sat();
  do_search_step_sat();
  const std::int64_t n = conflicts();
  if (step == linear && !first) {
    linear_conflicts_ += n - last_conflicts_;
    linear_gain_ += gain;
  } else if (step == binary) {
    binary_conflicts_ += n - last_conflicts_;
    binary_gain_ += gain;
  }
  last_conflicts_ = n;
  store_model(rebuild_model);
  opt_value_ = c;
  // The check reads the stored model, so store_model has to run first. A value that is not good
  // still becomes the optimum and enters the history, but the bound waits for a re-solve.
  const bool good = check_model_is_good_for(opt_value_);
  opt_history_.emplace_back(opt_value_, good);
  candidate_optimum_discard();
  if (verbose) log_search_step_sat();
  if (good) move_good_bound();
  return rebuild_model;
}

// The far end jumps to the bound on the goal's side, giving error 0. Without a solution that bound
// is still infinite, which is why has_reached_goal asks for a solution as well.
void LaOptSearch::search_step_unsat() {
  do_search_step_unsat();
  if (is_minimizing())
    lower_ = upper_;
  else if (is_maximizing())
    upper_ = lower_;
  update_error();
  if (verbose) log_search_step_unsat();
}

void LaOptSearch::search_step_unsat_pivot() {
  do_search_step_unsat_pivot();
  const std::int64_t n = conflicts();
  binary_conflicts_ += n - last_conflicts_;
  last_conflicts_ = n;
  if (is_minimizing()) {
    // A finite end earns its distance to the pivot, so lower 0 and a failed pivot 4 give 4, while
    // an infinite end earns nothing. The gain has to be taken before the end moves.
    if (!lower_.is_inf()) pivot_gain_ += pivot_ - lower_;
    lower_ = pivot_;
    if (verbose) log_update_lower_bound();
  } else if (is_maximizing()) {
    if (!upper_.is_inf()) pivot_gain_ += upper_ - pivot_;
    upper_ = pivot_;
    if (verbose) log_update_upper_bound();
  }
  update_error();
  do_check_termination();
}

bool LaOptSearch::abs_threshold_condition() const {
  return abort_enabled_ && has_solution() && cmp(error_, abort_interval_) <= 0;
}

bool LaOptSearch::has_reached_goal() const {
  return (has_solution() && cmp(upper_, lower_) <= 0) ||
         abs_threshold_condition();
}

bool LaOptSearch::search_should_continue() const {
  const bool limited =
      started && status == sat_partial && sat_step_limit != 0 &&
      stats.get_sat_search_steps() - sat_step_base >= sat_step_limit;
  // At the limit for satisfiable steps the search still goes on while the stored model does not
  // realise its value, so it does not stop on an infinity or infinitesimal that the model misses.
  // A limit of 0 means none.
  if (limited) return !check_model_is_good_for(opt_value_);
  return OptSearch::search_should_continue();
}

// ---- Steps and pivots ----

bool LaOptSearch::compute_pivot() {
  if (!opt_value_.is_inf() && opt_value_.delta().sign() != 0) {
    pivot_ = worst();
    return false;
  }
  QNumber p(0);
  if (!is_bounded()) {
    // An open interval is probed by growing steps: across 0 the pivot is 0, [5, oo) gives 50 and
    // (-oo, -3] gives -30. An end at 0 would stay at 0 when multiplied, so 1 or -1 is used.
    if (cmp(lower_, zero_) >= 0 || cmp(upper_, zero_) <= 0) {
      if (!is_lower_bounded()) {
        p = QNumber(10) * upper_.real();
        if (p.sign() == 0) p = QNumber(-1);
      } else {
        p = QNumber(10) * lower_.real();
        if (p.sign() == 0) p = QNumber(1);
      }
    }
  } else {
    // Minimising an integer over [0, 10] with position 1/4, 2.5 becomes 3: cost < 3 admits the
    // same integers as cost < 2.5, and when it fails the lower end can be 3. Maximising mirrors
    // this with position 3/4, where 7.5 becomes 7.
    p = (QNumber(1) - pivot_position_) * lower_.real() +
        pivot_position_ * upper_.real();
    if (!p.is_integer() && term_is_int())
      p = is_minimizing() ? p.floor() + QNumber(1) : p.floor();
  }
  const DNumber candidate(p);
  // Minimising an integer over [4, 5] with position 1/2 gives 4.5, rounded to 5, which is the
  // upper end, so no pivot is left.
  if (cmp(candidate, lower_) <= 0 || cmp(candidate, upper_) >= 0) {
    pivot_ = worst();
    return false;
  }
  pivot_ = candidate;
  return true;
}

// The pivot must lie strictly between the value in hand and the other end
// of the interval: a binary step implies the linear one, and when it fails
// its negated cut stays for good, which for a pivot at or behind the value
// would cut off optima of the other objectives; a pivot on the end repeats
// a failed step without end.
bool LaOptSearch::nira_requires_binary_step() {
  const DNumber& u = uflira_optimum_;
  if (u.is_inf()) return false;
  DNumber p = u;
  if (is_minimizing()) {
    if (!lower_.is_inf() && cmp(u, lower_) <= 0) return false;
    if (cmp(u, opt_value_) >= 0) return false;
    // If only an infinitesimal separates the optimum from the lower end, a concrete step is taken
    // instead: lower 3, optimum 3 + delta and upper 5 give pivot 3.000001.
    if (u.delta().sign() > 0 && !lower_.is_inf() && lower_.real() == u.real())
      p = lower_ + get_scaled_model_eps(lower_, upper_);
    if (cmp(p, opt_value_) >= 0 || cmp(p, lower_) <= 0) return false;
  } else if (is_maximizing()) {
    if (!upper_.is_inf() && cmp(u, upper_) >= 0) return false;
    if (cmp(u, opt_value_) <= 0) return false;
    if (u.delta().sign() < 0 && !upper_.is_inf() && upper_.real() == u.real())
      p = upper_ - get_scaled_model_eps(lower_, upper_);
    if (cmp(p, opt_value_) <= 0 || cmp(p, upper_) >= 0) return false;
  } else {
    return false;
  }
  pivot_ = p;
  return true;
}

bool LaOptSearch::adaptive_heuristic_requires_linear_step() const {
  if (stats.get_sat_lin_search_steps() < 2) return true;
  if (!stats.has_sat_binary_step()) return false;
  // Only real parts are compared, per conflict, and a tie goes to linear. Linear gain 6 over 3
  // conflicts is 2; binary gain 4 over 4 is 1, and for an integer objective pivot gain 8 adds 8 /
  // 4 / 2 = 1, so both are 2 and the step is linear.
  const QNumber l = linear_gain_.real() / QNumber(linear_conflicts_);
  QNumber b = binary_gain_.real() / QNumber(binary_conflicts_);
  if (term_is_int())
    b += pivot_gain_.real() / QNumber(binary_conflicts_) / QNumber(2);
  return !(l < b);
}

// ---- Constraints ----

const Term_* LaOptSearch::make_better_than(DNumber v) const {
  // Over the reals cost < r + delta is the same as cost <= r, so a positive infinitesimal turns
  // the strict cut into a weak one: 3 + delta gives cost <= 3, while 3 gives cost < 3. Maximising
  // does the same with a negative one.
  const Term_* c = la_objective_->cost_term;
  const Term_* n = numeral(v.real());
  if (is_minimizing())
    return v.delta().sign() > 0 ? tmgr->make_leq(c, n)
                                : tmgr->make_not(tmgr->make_leq(n, c));
  if (is_maximizing())
    return v.delta().sign() < 0 ? tmgr->make_leq(n, c)
                                : tmgr->make_not(tmgr->make_leq(c, n));
  return nullptr;
}

const Term_* LaOptSearch::make_better_than_pivot(bool flag) const {
  if (!flag) return make_better_than(pivot_);
  // With the flag a fractional pivot is weakened to the next integer on its worse side, so 2.5
  // gives cost < 3 when minimising and cost > 2 when maximising; a whole pivot gives no constraint
  // at all.
  QNumber q = pivot_.real();
  if (q.is_integer()) return tmgr->get_true_term();
  q = is_minimizing() ? q.floor() + QNumber(1) : q.floor();
  return make_better_than(DNumber(q));
}

const Term_* LaOptSearch::make_better_than_optvalue(bool previous) const {
  const auto& e = opt_history_[opt_history_.size() - (previous ? 2 : 1)];
  // A good value asks for strict improvement. One that is not good asks for a model in the range
  // that check_model_is_good_for accepts: -oo gives cost <= -10^9, and 3 + delta gives cost <=
  // 3.000001. The two methods must keep the same range, or a re-solve could succeed without
  // counting as good.
  if (e.second) return make_better_than(e.first);
  if (is_minimizing()) {
    if (e.first.is_minus_inf())
      return make_better_than(DNumber(infinite_.neg(), QNumber(1)));
    return make_better_than(e.first + get_scaled_model_eps(e.first, upper_));
  }
  if (is_maximizing()) {
    if (e.first.is_plus_inf())
      return make_better_than(DNumber(infinite_, QNumber(-1)));
    return make_better_than(e.first - get_scaled_model_eps(lower_, e.first));
  }
  return tmgr->get_true_term();
}

const Term_* LaOptSearch::make_not_worse_than(const Term_* t) const {
  const Term_* c = la_objective_->cost_term;
  if (is_minimizing()) return tmgr->make_leq(c, t);
  if (is_maximizing()) return tmgr->make_leq(t, c);
  return nullptr;
}

const Term_* LaOptSearch::make_not_better_than(const Term_* t) const {
  const Term_* c = la_objective_->cost_term;
  if (is_minimizing()) return tmgr->make_leq(t, c);
  if (is_maximizing()) return tmgr->make_leq(c, t);
  return nullptr;
}

const Term_* LaOptSearch::make_worse_than(const Term_* t) const {
  const Term_* w = make_not_worse_than(t);
  return w != nullptr ? tmgr->make_not(w) : nullptr;
}

const Term_* LaOptSearch::make_better_than(const Term_* t) const {
  const Term_* w = make_not_better_than(t);
  return w != nullptr ? tmgr->make_not(w) : nullptr;
}

const Term_* LaOptSearch::make_equal(const Term_* t) const {
  return tmgr->make_equal(t, la_objective_->cost_term);
}

DNumber LaOptSearch::get_scaled_model_eps(DNumber a, DNumber b) const {
  // Below width 1 the epsilon shrinks with the interval so that a value plus epsilon stays inside:
  // 3 and 3.5 give 0.0000005, while wider or open intervals use 10^-6.
  QNumber eps = delta_;
  if (!a.is_inf() && !b.is_inf()) {
    const QNumber d = b.real() - a.real();
    if (d < QNumber(1)) eps = d * delta_;
  }
  return DNumber(eps);
}

bool LaOptSearch::check_model_is_good_for(const DNumber& v) const {
  // Plain numbers are good without a look at the model; an unbounded value or an unreached limit
  // such as 3 + delta has to be realised. With upper 5, a model at 3.000001 is still good for it
  // and one at 3.1 is not.
  if (is_minimizing()) {
    if (v.is_minus_inf())
      return !(infinite_.neg() < model_value(la_objective_->term));
    if (!v.is_inf() && v.delta().sign() > 0) {
      const QNumber bound = v.real() + get_scaled_model_eps(v, upper_).real();
      return !(bound < model_value(la_objective_->term));
    }
    return true;
  }
  if (is_maximizing()) {
    if (v.is_plus_inf()) return !(model_value(la_objective_->term) < infinite_);
    if (!v.is_inf() && v.delta().sign() < 0) {
      const QNumber bound = v.real() - get_scaled_model_eps(lower_, v).real();
      return !(model_value(la_objective_->term) < bound);
    }
  }
  return true;
}

// ---- Values ----

const DNumber& LaOptSearch::select(api_code c) const {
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
  bad_code();
}

bool LaOptSearch::value_is_unbounded(api_code c) const {
  return select(c).is_inf();
}

bool LaOptSearch::value_is_minus_inf(api_code c) const {
  return select(c).is_minus_inf();
}

bool LaOptSearch::value_is_plus_inf(api_code c) const {
  return select(c).is_plus_inf();
}

int LaOptSearch::value_get_epsilon(api_code c) const {
  const DNumber& v = select(c);
  return v.is_inf() ? 0 : v.delta().sign();
}

bool LaOptSearch::value_is_strict(api_code c) const {
  return value_get_epsilon(c) != 0;
}

const Term_* LaOptSearch::value_to_term(api_code c, const Term_* inf,
                                        const Term_* eps) const {
  const DNumber& v = select(c);
  const Term_* minus_one = numeral(QNumber(-1));
  QNumber n;
  // For the optimum, the model's own value is preferred when it lies at or beyond what a numeral
  // `inf` or `eps` asks for. With `inf` 1000 and optimum +oo, model value 5000 is returned as it
  // is, while 200 gives 1000.
  if (c == optimum && model != nullptr) {
    const Term_* m_term = model->get_value(la_objective_->cost_term);
    QNumber m(0);
    if (m_term == nullptr || !tmgr->is_number(m_term->get_symbol(), &m))
      m = QNumber(0);
    if (v.is_inf() && inf != nullptr) {
      if (tmgr->is_number(inf->get_symbol(), &n)) {
        if (n.sign() < 0)
          throw Exception("inf cannot be a negative value", true);
        if (v.is_plus_inf() && m < n) return inf;
        if (v.is_minus_inf() && n.neg() < m) return numeral(n.neg());
      } else {
        return v.is_plus_inf() ? inf : tmgr->make_times(inf, minus_one);
      }
    } else if (!v.is_inf() && v.delta().sign() != 0 && eps != nullptr) {
      const int k = v.delta().sign();
      if (tmgr->is_number(eps->get_symbol(), &n)) {
        if (n.sign() < 0)
          throw Exception("eps cannot be a negative value", true);
        // With 3 + delta and `eps` 0.01, a model at 3.5 gives 3.01 and one at 3.001 gives 3.001. A
        // symbolic `eps` cannot be compared, so the sum is built as a term.
        const QNumber s = k > 0 ? v.real() + n : v.real() - n;
        if (k > 0 ? s < m : m < s) return numeral(s);
      } else {
        const Term_* r = numeral(v.real());
        return tmgr->make_plus(r,
                               k > 0 ? eps : tmgr->make_times(eps, minus_one));
      }
    }
    return m_term != nullptr ? m_term : numeral(m);
  }
  // Bounds, the error and an optimum without a model have no model value to prefer. A missing
  // `inf` or `eps` is replaced by the concrete infinity or the epsilon scaled to the interval.
  if (v.is_inf()) {
    if (inf == nullptr)
      return numeral(v.is_plus_inf() ? infinite_ : infinite_.neg());
    return v.is_plus_inf() ? inf : tmgr->make_times(inf, minus_one);
  }
  const int k = v.delta().sign();
  if (k == 0) return numeral(v.real());
  if (eps == nullptr) {
    const QNumber e = get_scaled_model_eps(lower_, upper_).real();
    return numeral(k > 0 ? v.real() + e : v.real() - e);
  }
  return tmgr->make_plus(numeral(v.real()),
                         k > 0 ? eps : tmgr->make_times(eps, minus_one));
}

std::string LaOptSearch::number_to_str(const DNumber& v) {
  if (v.is_plus_inf()) return "oo";
  if (v.is_minus_inf()) return "(- oo)";
  const std::string r = print_term(numeral(v.real()));
  // Only the sign of the infinitesimal is printed, so 3 + delta and 3 + 2*delta read the same.
  const int k = v.delta().sign();
  if (k == 0) return r;
  return "(+ " + r + (k > 0 ? " epsilon)" : " (- epsilon))");
}

std::string LaOptSearch::value_to_str(api_code c) {
  return number_to_str(select(c));
}

}  // namespace drvk::opt
