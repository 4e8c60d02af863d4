// Disequalities: checking both sides and keeping model values off them.

#include "engine/theory/la/solver.h"

#include <algorithm>
#include <set>

#include "engine/theory/la/laproof.h"
#include "engine/utils/logger.h"

namespace drvk::la {

// Each side of a disequality x != b is tried by a temporary bound b -+
// delta with the disequality as its reason; the values the checks move are
// put back from the snapshot after a failed side, and all of them at the
// end unless the hook keeps them.
bool Solver::do_check_disequalities() {
  const DNumber eps(QNumber(0), QNumber(1));
  // The list of variables moved earlier is set aside, so that restore_changed does not touch them
  // on account of changes made before the trials.
  std::vector<int> saved_changed;
  saved_changed.swap(changed_vars_);
  if (Logger* l = trace()) *l << "do_check_disequalities:" << endlog;
  bool snapped = false, result = true;
  auto restore_changed = [&] {
    for (int v : changed_vars_) cur_beta_[v] = snapshot_[v];
    changed_vars_.clear();
    clear_abstract_value_cache();
  };
  // Takes the proof out of the solver, leaving conflict_proof_ null before the other side is
  // tried.
  auto take_proof = [&] {
    proof::Proof* p = conflict_proof_;
    conflict_proof_ = nullptr;
    return p;
  };
  auto ids_text = [](Logger& l, const std::vector<int>& ids) {
    for (int k : ids) l << k << " ";
  };
  // Each disequality is tested alone, without the trial bounds of the others. Over the rationals
  // this is enough to find a conflict, since linear constraints that leave room beside each
  // disequality leave room beside all of them together.
  for (size_t i = diseqs_.size(); i-- > 0;) {
    const int c = diseqs_[i];
    const RangeConstraint& rc = constraints_.at(c);
    const int x = rc.var;
    const DNumber b = rc.bound;
    if (Logger* l = trace(2, "")) {
      *l << "disequality is: " << c << ", var: " << x << ", bound: " << b
         << endlog;
    }
    // With b = 3, a value of 5 or 3 + delta already differs and needs no trial. Only exactly 3
    // leads to x <= 3 - delta and then x >= 3 + delta.
    if (cmp(cur_beta_[x], b) != 0) {
      if (Logger* l = trace(2, "")) {
        *l << "  OK, cur_beta_[" << x << "] = " << cur_beta_[x]
           << ", bound = " << b << endlog;
      }
      continue;
    }
    // One copy, made only when a trial is needed, serves the whole loop.
    if (!snapped) {
      snapshot_ = cur_beta_;
      snapped = true;
    }
    auto bounds_text = [&](Logger& l) {
      l << "\nvar_bounds[" << x << "]: " << var_bounds_[x].top().lower << ", "
        << var_bounds_[x].top().upper;
    };
    // Pushes one side and checks; the side's bound is gone afterwards.
    auto try_side = [&](bool upper) {
      const DNumber nb = upper ? b - eps : b + eps;
      if (Logger* l = trace(2, "")) {
        *l << "constr: " << c
           << (upper ? ", push_upper_bound: " : ", push_lower_bound: ") << nb
           << endlog;
      }
      // The old size tells pop_side whether the push added an entry; popping after a push that
      // added none would remove an older bound.
      const size_t mark = var_bounds_[x].elems.size();
      if (upper) {
        push_upper_bound(c, &nb, true);
      } else {
        push_lower_bound(c, &nb, true);
      }
      const bool ok = do_check();
      if (!ok) {
        // std::set_union below needs sorted input, and without duplicates the union names each
        // constraint once.
        std::sort(conflict_.begin(), conflict_.end());
        conflict_.erase(std::unique(conflict_.begin(), conflict_.end()),
                        conflict_.end());
      }
      return std::make_pair(ok, mark);
    };
    auto pop_side = [&](size_t mark) {
      if (var_bounds_[x].elems.size() > mark) var_bounds_[x].elems.pop_back();
    };
    conflict_.clear();
    auto [below_ok, mark] = try_side(true);
    // One feasible side settles the disequality. Its bound goes, but the moved values stay and
    // later disequalities are compared with them.
    if (below_ok) {
      pop_side(mark);
      continue;
    }
    // The second trial overwrites conflict_, so the first explanation is copied.
    const std::vector<int> below_conflict = conflict_;
    restore_changed();
    proof::Proof* below_proof = take_proof();
    if (Logger* l = trace(2, "")) {
      *l << "conflict for upper bound: ";
      ids_text(*l, below_conflict);
      bounds_text(*l);
      *l << endlog;
    }
    pop_side(mark);
    if (Logger* l = trace(2, "")) {
      *l << "restored bounds: " << var_bounds_[x].top().lower << ", "
         << var_bounds_[x].top().upper << endlog;
    }
    in_conflict_ = false;
    auto [above_ok, mark2] = try_side(false);
    if (above_ok) {
      pop_side(mark2);
      // The first side's proof serves only a conflict on both sides, so it is released here.
      if (below_proof != nullptr) below_proof->release();
      continue;
    }
    restore_changed();
    proof::Proof* above_proof = take_proof();
    if (Logger* l = trace(2, "")) {
      *l << "conflict for lower bound: ";
      ids_text(*l, below_conflict);
      bounds_text(*l);
      *l << endlog;
    }
    std::vector<int> both;
    // The conflict needs the reasons of both sides: {2, 5, 7} and {3, 5} give {2, 3, 5, 7}.
    std::set_union(below_conflict.begin(), below_conflict.end(),
                   conflict_.begin(), conflict_.end(), std::back_inserter(both));
    conflict_.swap(both);
    pop_side(mark2);
    if (Logger* l = trace(2, "")) {
      *l << "restored bounds: " << var_bounds_[x].top().lower << ", "
         << var_bounds_[x].top().upper << endlog;
    }
    if (proofs_enabled_) {
      set_conflict_proof(new LaNeq(c, below_proof, above_proof));
    }
    if (Logger* l = trace()) {
      *l << "do_check_disequalities, conflict for disequality " << c << ": ";
      ids_text(*l, conflict_);
      *l << endlog;
    }
    result = false;
    break;
  }
  if (should_restore_beta(result, snapped ? &snapshot_ : nullptr,
                          saved_changed)) {
    if (snapped) {
      cur_beta_.swap(snapshot_);
      clear_abstract_value_cache();
    }
    changed_vars_.swap(saved_changed);
  }
  // A failed first side leaves its ids in conflict_ even when the second succeeds, so success
  // clears them.
  if (result) {
    in_conflict_ = false;
    conflict_.clear();
  }
  return result;
}

// The temporary bounds stay until the search is over and are then popped, one entry per listing,
// as a variable may be listed once for each of its disequalities.
void Solver::adjust_model_for_disequalities() {
  adjust_bounds_.clear();
  adjust_model_for_disequalities({}, adjust_bounds_);
  for (int v : adjust_bounds_) var_bounds_[v].elems.pop_back();
  adjust_bounds_.clear();
}

void Solver::adjust_model_for_disequalities(const std::vector<Equation>& eqs,
                                            std::vector<int>& out) {
  out.clear();
  DNumber eps(QNumber(0), QNumber(1));
  // Shrinks eps so that it does not exceed the delta part, in absolute value, of any equation's
  // nonzero sum over its non-basic entries. A part of -1/2 gives eps = 1/4 delta; a later part of
  // 1/3 is not below 1/4 and changes nothing.
  for (const Equation& eq : eqs) {
    DNumber v;
    for (const auto& [y, c] : eq.entries) {
      if (y != eq.basic) v.add_mul(get_value(y), c);
    }
    const QNumber a = v.delta().sign() < 0 ? v.delta().neg() : v.delta();
    if (a.sign() != 0 && a < eps.delta()) eps = DNumber(QNumber(0), a / 2);
  }
  adjust_model_for_disequalities(out, eps);
}

void Solver::adjust_model_for_disequalities(std::vector<int>& out,
                                            const DNumber& eps) {
  if (diseqs_.empty()) return;
  const int level = deduction_level_;
  deduction_level_ = 0;
  enum State { UNTRIED, FIRST, SECOND };
  struct Frame {
    int x, c;
    DNumber b;
    bool above, pushed;
    State state;
  };
  std::vector<Frame> frames;
  size_t next = 0;
  bool advance = true;
  // Depth-first search with one frame per disequality, whose bounds are held together. At the top
  // of the loop, next equals the number of frames.
  while (next < diseqs_.size()) {
    if (advance) {
      const int c = diseqs_[next++];
      const RangeConstraint& rc = constraints_.at(c);
      // The side where the value already lies is tried first, with equality counted as above.
      frames.push_back({rc.var, c, rc.bound,
                        cmp(cur_beta_[rc.var], rc.bound) >= 0, false, UNTRIED});
    }
    // Every choice failed: stop with no temporary bound left.
    if (frames.empty()) break;
    Frame& f = frames.back();
    auto undo = [&] {
      if (f.pushed) var_bounds_[f.x].elems.pop_back();
      f.pushed = false;
      in_conflict_ = false;
    };
    // Holds x at least eps above b (or below it) and checks.
    auto hold = [&](bool above) {
      const size_t before = var_bounds_[f.x].elems.size();
      const DNumber nb = above ? f.b + eps : f.b - eps;
      if (above) {
        push_lower_bound(f.c, &nb, true);
      } else {
        push_upper_bound(f.c, &nb, true);
      }
      f.pushed = var_bounds_[f.x].elems.size() > before;
      return check(true);
    };
    advance = true;
    if (f.state == UNTRIED) {
      f.state = FIRST;
      if (hold(f.above)) continue;
    }
    // Reached when the first side has just failed, or when a later frame ran out of sides and the
    // search came back here.
    if (f.state == FIRST) {
      undo();
      f.state = SECOND;
      if (hold(!f.above)) continue;
    }
    undo();
    frames.pop_back();
    // The dropped disequality gets a fresh frame once an earlier one has switched sides; until
    // then advance stays false.
    --next;
    advance = false;
  }
  // Lists only frames that really added an entry, so the caller pops exactly what was pushed.
  for (size_t i = frames.size(); i-- > 0;) {
    if (frames[i].pushed) out.push_back(frames[i].x);
  }
  deduction_level_ = level;
}

}  // namespace drvk::la
