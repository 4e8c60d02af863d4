#pragma once

#include <cstddef>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "planner/model/node.h"
#include "planner/search/all_values_evaluator.h"
#include "planner/search/boolean_layers.h"
#include "planner/search/classical_action.h"
#include "planner/search/heuristic.h"
#include "planner/search/search_state.h"

namespace vesko {

// Landmark counting: landmarks derived from the goals and backchained
// through the shared conditions of their first achievers, with orderings;
// the value of a state is the number of landmarks not accepted on its path
// plus the accepted ones that are false and still needed.
class HLandmarks : public Heuristic {
 public:
  HLandmarks(Environment& env, const Interpretation& interpretation,
             const Dnf& goals, const std::vector<ClassicalAction>& actions);

  void initialize(ValueMap& values);
  double operator()(const SearchState& state) override;
  // The value of every reference of the interpretation in `state`;
  // overriders add further values, the same keys for every state.
  virtual ValueMap fluents_value(const SearchState& state) const;
  virtual bool is_initial_state(const SearchState& state) const = 0;
  virtual const std::set<Node*>& parent_reached(
      const SearchState& state) const = 0;
  // Keeps the accepted landmarks of an evaluated state; it may take the
  // set's contents, which the evaluation no longer reads.
  virtual void set_reached(const SearchState& state,
                           std::set<Node*>& reached) = 0;
  // Starts the dense layers from the values fluents_value gives for
  // `state`; false when they fall outside the dense form.
  virtual bool start_dense(const SearchState& state);

  // The actions that can make the landmark true first in the relaxation
  // from `values`; records the orderings to the landmarks still false at
  // the end. Over dense boolean values when they apply, else over the
  // value sets; the same result.
  std::vector<ClassicalAction> first_achievers(Node* landmark,
                                               const ValueMap& values);
  std::vector<ClassicalAction> first_achievers_by_value_sets(
      Node* landmark, const ValueMap& values);
  // Whether first_achievers took the dense form.
  bool dense() const { return dense_ == Dense::kYes; }
  std::vector<Node*> landmarks_from_dnf(const Dnf& dnf) const;
  std::vector<Node*> landmarks_from_dnf(
      const std::vector<ClassicalAction::Facts>& dnf) const;
  bool can_be_true(AllValuesEvaluator& evaluator, Node* e) const;
  bool can_be_true(AllValuesEvaluator& evaluator, const Dnf& dnf) const;
  // The number of values in all the sets.
  unsigned long get_num_assignments(const RelaxedValues& values) const;

  const std::set<Node*>& landmarks() const { return landmarks_; }
  const std::set<std::pair<Node*, Node*>>& orderings() const {
    return orderings_;
  }

 protected:
  Interpretation interpretation_;
  Dnf goals_;
  std::vector<ClassicalAction> actions_;
  std::set<Node*> landmarks_;
  std::set<std::pair<Node*, Node*>> orderings_;
  std::vector<Node*> goal_landmarks_;

  // start_dense for the values of the interpretation's slots alone, as
  // fluents_value gives them unless overridden, without the map.
  bool start_dense_from_slots(const SearchState& state);

 private:
  // The orderings by their second and by their first landmark, built on
  // the first evaluation after `initialize`.
  void index_orderings();
  // first_achievers over dense boolean values; false when they do not
  // apply, before anything changed.
  bool dense_first_achievers(Node* l, const ValueMap& values,
                             std::vector<ClassicalAction>& result);
  std::unordered_map<Node*, std::vector<Node*>> predecessors_, successors_;
  std::unordered_set<Node*> goal_landmark_set_;
  std::size_t indexed_ = static_cast<std::size_t>(-1);
  BooleanLayers dense_layers_;
  enum class Dense { kUnknown, kYes, kNo };
  Dense dense_ = Dense::kUnknown;
  std::unordered_map<Node*, int> landmark_terms_;
  // The dense number of each slot's reference, once asked for; and by
  // slot, -1 for a slot outside the interpretation.
  std::vector<std::pair<std::size_t, int>> slot_references_;
  std::vector<int> slot_reference_;
  // Whether every reference of the interpretation has a dense number.
  bool slots_dense_ = false;
  // The state the dense layers hold the values of, when they do: the next
  // one starts from it and reads only the chunks the two do not share.
  SearchState last_ = SearchState(0, 0);
  bool last_held_ = false;
  // The landmarks accepted in the state evaluated last.
  std::set<Node*> accepted_;
};

}  // namespace vesko
