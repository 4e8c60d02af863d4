// The anchor of the additive repair. A search evaluates the successors of
// one state in a row; each differs from that parent by one step, but from
// its sibling by two. So the repair settles on the parent once, repairs
// each successor from there under a log of what it writes, and puts the
// parent's records back before the next evaluation.

#include "planner/search/hadd.h"

namespace vesko {

void HAdd::expanding(const SearchState& parent) {
  undo_to_anchor();
  drop_anchor();
  if (goals_.empty() || !repairing_ || repair_declined_) return;
  // A run of walks does not read the repair.
  if (trial_left_ == 0 && run_left_ > 0 && !use_repair_) return;
  const double start = thread_seconds();
  catch_up_repair();
  ExpressionEvaluator evaluator(env_, interpretation_, parent);
  seed_changes(parent, evaluator);
  settle_all_ = true;
  propagate_changes();
  settle_all_ = false;
  if (repair_declined_) {
    repairing_ = false;
    return;
  }
  if (trial_left_ > 0 && trial_left_ <= kTrial - kWarmUp)
    repair_seconds_ += thread_seconds() - start;
  anchor_goal_top_ = goal_top_;
  anchor_goal_unreached_ = goal_unreached_;
  anchor_lowest_pending_ = lowest_pending_;
  anchor_best_goal_ = best_goal_;
  keep_anchor_seeds();
  logging_ = true;
  dirty_ = false;
  undo_next_ = true;
}

void HAdd::undo_to_anchor() {
  if (!undo_next_) {
    undo_next_ = true;
    return;
  }
  if (!logging_) return;
  if (!dirty_) {
    dirty_ = true;
    return;
  }
  for (auto it = undo_doubles_.rbegin(); it != undo_doubles_.rend(); ++it)
    *it->first = it->second;
  for (auto it = undo_ints_.rbegin(); it != undo_ints_.rend(); ++it)
    *it->first = it->second;
  for (auto it = undo_goal_counts_.rbegin(); it != undo_goal_counts_.rend();
       ++it)
    goal_by_value_[it->first] = it->second;
  for (auto it = undo_pending_.rbegin(); it != undo_pending_.rend(); ++it) {
    if (it->second < 0)
      pending_[it->first].pop_back();
    else
      pending_[it->first].push_back(it->second);
  }
  // A walk in between may have settled a fact's deviation: it is noted
  // again.
  for (auto it = undo_seeds_.rbegin(); it != undo_seeds_.rend(); ++it)
    set_initial(it->first, it->second);
  for (auto it = undo_values_.rbegin(); it != undo_values_.rend(); ++it)
    last_values_[it->first] = it->second;
  for (auto it = undo_chunks_.rbegin(); it != undo_chunks_.rend(); ++it)
    last_chunks_[it->first] = std::move(it->second);
  clear_undo_logs();
  goal_top_ = anchor_goal_top_;
  goal_unreached_ = anchor_goal_unreached_;
  lowest_pending_ = anchor_lowest_pending_;
  best_goal_ = anchor_best_goal_;
  restore_anchor_seeds();
}

void HAdd::drop_anchor() {
  logging_ = false;
  dirty_ = false;
  undo_next_ = true;
  clear_undo_logs();
}

void HAdd::clear_undo_logs() {
  undo_doubles_.clear();
  undo_ints_.clear();
  undo_goal_counts_.clear();
  undo_pending_.clear();
  undo_seeds_.clear();
  undo_values_.clear();
  undo_chunks_.clear();
}

}  // namespace vesko
