// The optimising simplex.
//
// After a successful complete check the objective variable o is made basic
// and improved by primal simplex steps on the bounds in force. The entering
// variable is the lowest-numbered non-basic variable of o's row that can
// move in the improving direction; the ratio test over its column picks
// the basic variable that first reaches a bound (on ties the
// higher-numbered one, but the first with no room at all, which makes the
// degenerate pivots follow Bland's rule). A step that would put a variable
// on the value an asserted disequality excludes is shortened by one delta,
// so the optimum may carry a delta part. An objective that no row mentions
// is moved to its bound directly.

#include "engine/theory/la/optsolver.h"

#include <algorithm>
#include <vector>

#include "engine/dpll/terminationtest.h"
#include "engine/opt/laoptsearch.h"
#include "engine/utils/exception.h"
#include "engine/utils/logger.h"

namespace drvk::la {

namespace {

const DNumber& delta() {
  static const DNumber d(QNumber(0), QNumber(1));
  return d;
}

QNumber abs_inv(const QNumber& a) {
  const QNumber inv = a.inv();
  return inv.sign() < 0 ? inv.neg() : inv;
}

}  // namespace

OptSolver::OptSolver(Configuration::Theory::La* config, bool proofs,
                     int verbosity)
    : Solver(proofs, verbosity), config_(config) {}

bool OptSolver::optimization_set(opt::OptSearch* s, int v) {
  search_ = s == nullptr ? nullptr : dynamic_cast<opt::LaOptSearch*>(s);
  if (search_ == nullptr || v < 1) {
    search_ = nullptr;
    return false;
  }
  // The SAT engine detaches and attaches the search around every theory
  // check; the optimum of the last complete check stays for the same
  // search, also when the next check is answered without a new one.
  const bool same = search_ == detached_search_ && v == detached_var_;
  detached_search_ = nullptr;
  detached_var_ = -1;
  objective_var_ = v;
  goal_ = search_->get_objective()->goal;
  if (!same)
    optimum_ = is_minimizing() ? DNumber::plus_inf() : DNumber::minus_inf();
  return true;
}

bool OptSolver::optimization_unset() {
  detached_search_ = search_;
  detached_var_ = objective_var_;
  search_ = nullptr;
  objective_var_ = -1;
  return true;
}

bool OptSolver::optimization_store_optimum() {
  if (objective_var_ < 1 || search_ == nullptr) return false;
  search_->candidate_optimum_store(optimum_, opt::LaOptSearch::LA_OPTIMUM);
  return true;
}

void OptSolver::additional_optimization_steps(bool& result) {
  if (result && objective_var_ >= 1) optimum_ = objective_optimize();
}

bool OptSolver::should_restore_beta(bool result,
                                    std::vector<DNumber>* snapshot,
                                    std::vector<int>& saved_changed) {
  (void)snapshot;
  if (!result || objective_var_ < 1) return true;
  changed_vars_.insert(changed_vars_.end(), saved_changed.begin(),
                       saved_changed.end());
  return false;
}

bool OptSolver::should_add_to_conflict(int var, bool upper, bool positive) {
  if (objective_var_ < 1) return true;
  const VariableBounds::BoundElement& top = var_bounds_[var].top();
  const DNumber& b = upper ? top.upper : top.lower;
  const DNumber next =
      positive ? cur_beta_[var] + delta() : cur_beta_[var] - delta();
  for (size_t i = diseqs_.size(); i-- > 0;) {
    const RangeConstraint& rc = constraints_.at(diseqs_[i]);
    if (rc.var == var && cmp(rc.bound, next) == 0) {
      conflict_.push_back(diseqs_[i]);
    }
  }
  return cmp(cur_beta_[var], b) == 0;
}

DNumber OptSolver::avoid_diseqs(int o, DNumber v) const {
  const VariableBounds::BoundElement& top = var_bounds_[o].top();
  const DNumber step = is_minimizing() ? delta() : -delta();
  // Each disequality can push v at most once.
  for (size_t round = 0; round <= diseqs_.size(); ++round) {
    bool hit = false;
    for (int d : diseqs_) {
      const RangeConstraint& rc = constraints_.at(d);
      if (rc.var == o && cmp(rc.bound, v) == 0) hit = true;
    }
    if (!hit) return v;
    const DNumber next = v + step;
    if (cmp(next, top.lower) < 0 || cmp(next, top.upper) > 0) return v;
    v = next;
  }
  return v;
}

DNumber OptSolver::objective_optimize() {
  DNumber result = optimize_in_place();
  commit_values();
  in_conflict_ = false;
  return result;
}

DNumber OptSolver::optimize_in_place() {
  const int o = objective_var_;
  ensure_var(o);
  if (Logger* l = trace(2)) {
    *l << "do_optimize (" << (is_minimizing() ? "minimize" : "maximize") << ") "
       << endlog;
  }
  // Only a basic variable really outside its bounds needs the repair.
  bool violated = false;
  for (int b : out_of_bounds_) {
    if (is_basic(b) && (below_lower(b) || above_upper(b))) {
      violated = true;
      break;
    }
  }
  if (violated && !run_check(false)) {
    throw Exception("optimization: inconsistent LA tableau before optimization",
                    true);
  }
  variable_restore(o);
  variable_set_basic(o);
  int status = -2;
  if (is_basic(o)) {
    do {
      if (termination_test_ != nullptr) (*termination_test_)();
      status = do_optimization_step();
    } while (status > 0);
  }
  if (status == -1) return cur_beta_[o];
  const VariableBounds::BoundElement& top = var_bounds_[o].top();
  const DNumber& bound = is_minimizing() ? top.lower : top.upper;
  if (bound.is_inf()) {
    return is_minimizing() ? DNumber::minus_inf() : DNumber::plus_inf();
  }
  if (status == 0) {
    Exception e("objective_optimize", true);
    e << ": bounded objective with unbounded value.";
    throw e;
  }
  // No row mentions o: its best value is its bound, or the nearest value
  // inside that a disequality allows.
  update(o, avoid_diseqs(o, bound));
  return cur_beta_[o];
}

void OptSolver::update_obj(int x, const DNumber& change) {
  update(x, cur_beta_[x] + change);
}

int OptSolver::do_optimization_step() {
  if (Logger* l = trace(2)) *l << "do_optimization_step " << endlog;
  const int o = objective_var_;
  const VariableBounds::BoundElement& ob = var_bounds_[o].top();
  if (cmp(is_minimizing() ? ob.lower : ob.upper, cur_beta_[o]) == 0) {
    return -1;
  }
  for (const auto& [j, a] : get_row(o)) {
    const bool decrease = is_minimizing() == (a.sign() > 0);
    const VariableBounds::BoundElement& jb = var_bounds_[j].top();
    DNumber room;
    if (decrease) {
      if (jb.lower.is_inf()) {
        room = DNumber::plus_inf();
      } else if (cmp(cur_beta_[j], jb.lower) > 0) {
        room = cur_beta_[j] - jb.lower;
      } else {
        continue;
      }
    } else {
      if (jb.upper.is_inf()) {
        room = DNumber::plus_inf();
      } else if (cmp(cur_beta_[j], jb.upper) < 0) {
        room = jb.upper - cur_beta_[j];
      } else {
        continue;
      }
    }
    const auto [leaving, step] = do_find_improvement(j, room, decrease);
    if (step.is_inf()) return 0;
    if (cmp(step, DNumber()) == 0) {
      if (leaving == j) continue;
      pivot(leaving, j);
      return 1;
    }
    update_obj(j, decrease ? -step : step);
    if (leaving != j) pivot(leaving, j);
    return 1;
  }
  return -1;
}

std::pair<int, DNumber> OptSolver::do_find_improvement(int j,
                                                       const DNumber& room,
                                                       bool decrease) {
  if (Logger* l = trace(2)) *l << "find_improvement " << endlog;
  const int o = objective_var_;
  DNumber best = room;
  int leaving = j;
  DNumber own = DNumber::plus_inf();
  for (int b : column_of(j)) {
    QNumber ab;
    coeff_of(b, j, &ab);
    const bool up = (ab.sign() > 0) != decrease;
    const VariableBounds::BoundElement& bb = var_bounds_[b].top();
    DNumber limit;
    if (up) {
      if (bb.upper.is_inf()) {
        limit = DNumber::plus_inf();
      } else if (cmp(cur_beta_[b], bb.upper) < 0) {
        limit = (bb.upper - cur_beta_[b]) * abs_inv(ab);
      }
    } else {
      if (bb.lower.is_inf()) {
        limit = DNumber::plus_inf();
      } else if (cmp(cur_beta_[b], bb.lower) > 0) {
        limit = (cur_beta_[b] - bb.lower) * abs_inv(ab);
      }
    }
    const bool stuck = cmp(limit, DNumber()) == 0;
    if (b == o) {
      own = limit;
    } else if (cmp(limit, best) <= 0) {
      best = limit;
      leaving = b;
    }
    if (stuck) break;
  }
  if (cmp(own, best) < 0) best = own;
  if (best.is_inf()) return {leaving, best};
  // Shorten the step by delta while it would put a variable on the value
  // an asserted disequality excludes; each disequality is hit at most once.
  for (;;) {
    if (cmp(best, DNumber()) < 0) return {j, DNumber()};
    bool hit = false;
    for (size_t i = diseqs_.size(); i-- > 0 && !hit;) {
      const RangeConstraint& rc = constraints_.at(diseqs_[i]);
      const int x = rc.var;
      DNumber after;
      if (is_basic(x)) {
        QNumber a;
        if (!coeff_of(x, j, &a)) continue;
        const DNumber move = best * a;
        after = decrease ? cur_beta_[x] - move : cur_beta_[x] + move;
      } else if (x == j) {
        after = decrease ? cur_beta_[j] - best : cur_beta_[j] + best;
      } else {
        continue;
      }
      if (cmp(after, rc.bound) == 0) {
        best = best - delta();
        if (x != o) leaving = x;  // the objective stays basic
        hit = true;
      }
    }
    if (!hit) return {leaving, best};
  }
}

void OptSolver::variable_restore(int x) {
  if (is_basic(x) || (static_cast<size_t>(x) < cols_.size() && !cols_[x].empty())) {
    return;
  }
  for (int e : eliminated_variables()) {
    const Equation& eq = get_eliminated_equation(e);
    const bool mentions =
        e == x || std::any_of(eq.entries.begin(), eq.entries.end(),
                              [x](const auto& en) { return en.first == x; });
    if (!mentions) continue;
    std::vector<int> moved;
    uneliminate(e, &moved);
    fix_after_uneliminate(e, moved);
    return;
  }
}

void OptSolver::variable_set_basic(int x) {
  if (is_basic(x) || static_cast<size_t>(x) >= cols_.size() ||
      cols_[x].empty()) {
    return;
  }
  pivot(column_of(x).front(), x);
}

}  // namespace drvk::la
