#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "planner/model/action.h"
#include "planner/search/heuristic.h"
#include "planner/search/planner.h"
#include "planner/search/search_state.h"

namespace vesko {

class Plan;

namespace model {
class ProblemInstanceImpl;
class TemporallyAwareRelaxer;
}  // namespace model

namespace tp {

class SearchState;

// Base of the temporal forward-search planners. It compiles the problem
// into the flat, ground form the search works on, builds the heuristics
// named by "ftp-heuristic" (and the host's heuristic, when there is one),
// evaluates them on states, and runs the subclass's search: first with weak
// equality when "weak-equality" is set and, when that finds nothing, once
// more without it.
class TpPlanner : public Planner {
 public:
  // Runs the compiler chain; its errors leave the constructor.
  TpPlanner(Environment& env,
            const std::shared_ptr<model::ProblemInstanceImpl>& problem,
            HeuristicCallback custom_heuristic);
  ~TpPlanner() override;

  std::shared_ptr<Plan> solve() override;

  // Evaluates every heuristic on `state` and stores the f values, f = g in
  // a blind slot. On a dead end (a value of exactly -1) deletes the state
  // and returns false. The state needs max(1, heuristics) f slots.
  bool set_heuristics(SearchState* state);

  // The f slots a state needs: one per heuristic, at least one.
  unsigned long heuristic_slots() const {
    return heuristics_.empty() ? 1 : heuristics_.size();
  }
  const std::vector<std::shared_ptr<Heuristic>>& heuristics() const {
    return heuristics_;
  }
  const std::set<std::shared_ptr<model::ActionImpl>, model::ActionLt>& actions()
      const {
    return actions_;
  }
  const Interpretation& fluent_index() const { return fluent_index_; }

 protected:
  // Stores f = (1 - w) g + w v in slot i for each heuristic of weight w,
  // v = value(i, heuristic), and f = g in a blind slot; false at the first
  // dead end (a value of exactly -1), whose slot and those after it are
  // left as they were.
  template <class Value>
  bool store_f(vesko::SearchState& state, Value&& value) const {
    const double g = state.g();
    for (std::size_t i = 0; i < heuristics_.size(); ++i) {
      Heuristic* h = heuristics_[i].get();
      if (h == nullptr) {
        state.set_f(g, i);
        continue;
      }
      const double v = value(i, *h);
      if (v == -1.0) return false;
      const double w = h->weight();
      state.set_f((1.0 - w) * g + w * v, i);
    }
    return true;
  }

  // As above; with `every_action` the compiled problem keeps the actions
  // that can never run even when the search would drop them.
  TpPlanner(Environment& env,
            const std::shared_ptr<model::ProblemInstanceImpl>& problem,
            HeuristicCallback custom_heuristic, bool every_action);

  // One search; `weak` says whether states are merged by weak equality.
  virtual std::shared_ptr<Plan> _solve(bool weak) = 0;
  // A new initial state owned by the caller, or null when it is already
  // inconsistent.
  virtual SearchState* _initial_state() = 0;
  // Builds `heuristics_` in the slot order custom, blind, hsize, hff, hadd,
  // hlandmarks, hmax, and narrows `actions_` to those the relaxation finds
  // reachable and useful when "hadd" or "hff" is named.
  virtual void initialize_heuristic();

  // With `drop_dead`, the actions that can never run leave the compiled
  // problem: before the compilers that follow the grounder when those carry
  // every action over unchanged, else after them.
  void apply_transformers(bool drop_dead = false);
  // Moves the actions of `problem_` that can never run to `dead_actions_`.
  void drop_dead_actions();
  bool searches_reachable_actions_only() const;
  // Refuses a problem condition that must come true at a time other than
  // the plan's end: the relaxation counts only the end's conditions as
  // goals, so narrowing `actions_` could drop their achievers, and a time
  // measured back from the end is not the end that the plan's reader sees.
  // Conditions in force from the start on are decided by the initial state.
  void check_problem_conditions() const;

  // Filled by the subclass before any state or heuristic exists.
  Interpretation fluent_index_;
  // The relaxation the heuristics read; it outlives them.
  std::unique_ptr<model::TemporallyAwareRelaxer> relaxer_;
  // Position i is f slot i; an empty pointer is the blind heuristic.
  std::vector<std::shared_ptr<Heuristic>> heuristics_;
  std::set<std::shared_ptr<model::ActionImpl>, model::ActionLt> actions_;
  HeuristicCallback custom_heuristic_;
  // Whether the actions that can never run already left `problem_`, and
  // those actions: the events stage still checks their times.
  bool dead_actions_dropped_ = false;
  std::vector<std::shared_ptr<model::ActionImpl>> dead_actions_;
};

}  // namespace tp
}  // namespace vesko
