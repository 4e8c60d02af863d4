#pragma once

#include <memory>
#include <unordered_map>

#include "planner/search/search_state.h"

namespace vesko {

class Environment;

namespace model {
class ActionImpl;
class FluentImpl;
}  // namespace model

namespace tp {

// A state of the temporal searches: the values, g and f values of a
// classical state, plus the actions it has started and not yet finished,
// which the subclasses keep.
class SearchState : public vesko::SearchState {
 public:
  SearchState(unsigned long slots, unsigned long heuristics)
      : vesko::SearchState(slots, heuristics) {}
  SearchState(const SearchState& other) = default;
  virtual ~SearchState() = default;

  // The number of started and unfinished action instances.
  virtual unsigned long open_actions() const = 0;
  // For each action with an open instance, its number of events still to
  // execute.
  virtual std::unordered_map<std::shared_ptr<model::ActionImpl>, unsigned long>
  todo_sizes() const = 0;
};

// The truth of `condition` in `state`. Throws InternalError "A boolean
// constant was expected: " with the evaluated result when the condition
// does not fold to a boolean constant; the evaluator's errors pass through.
bool check(Environment& env, const SearchState& state, Node* condition,
           const Interpretation& fluent_index);

// Executes an assignment, or a conjunction of assignments, on `state`.
// Every value and argument is evaluated in the state as it was on entry;
// when two conjuncts assign one fluent the later wins. Returns false, with
// the state unchanged, when a value lies outside its fluent's bounds.
// Throws InternalError "Found an unsupported effect: " for a conjunct that
// is not an assignment of a fluent.
bool apply(Environment& env, SearchState& state, Node* effect,
           const Interpretation& fluent_index);

// Whether a constant `value` lies within the inclusive bounds of the
// fluent's numeric type; true for non-numeric types.
bool check_bounds(Environment& env, std::shared_ptr<model::FluentImpl> fluent,
                  Node* value);

}  // namespace tp
}  // namespace vesko
