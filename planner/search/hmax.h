#pragma once

#include <cstddef>
#include <memory>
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

namespace model {
class FluentImpl;
}  // namespace model

// The number of relaxed layers until every goal can be true, -1 when the
// value sets stop growing first.
class HMax : public Heuristic {
 public:
  HMax(Environment& env, const Interpretation& interpretation,
       const std::vector<Node*>& goals,
       const std::vector<ClassicalAction>& actions);

  // The layer count: over dense boolean values when every condition, goal
  // and effect allows it, else over the value sets; the same number.
  double operator()(const SearchState& state) override;
  double layers_of_value_sets(const SearchState& state);
  // Whether the evaluations so far took the dense form.
  bool dense() const { return dense_ == Dense::kYes; }
  const std::vector<Node*>& goals() const { return goals_; }
  const Interpretation& interpretation() const { return interpretation_; }
  virtual RelaxedValues initial_assignments(const SearchState& state);
  // What initial_assignments gives, added to the dense layers; false when
  // a value is missing or not boolean.
  virtual bool dense_initial(const SearchState& state);
  // The value sets at the first pass in which the goals can be true, or at
  // the fixpoint, updating in place.
  RelaxedValues assignments(const SearchState& state);
  bool can_be_true(AllValuesEvaluator& evaluator, Node* e) const;
  bool can_be_true(AllValuesEvaluator& evaluator,
                   const std::vector<Node*>& es) const;
  unsigned long get_num_assignments(const RelaxedValues& values) const;

  // Passes stop after this many, or once the sets hold this many values in
  // all: unbounded numeric fluents can grow forever. The state then gets the
  // layer count reached, never the dead-end mark.
  static constexpr unsigned long kMaxPasses = 1000;
  static constexpr unsigned long kMaxValues = 200000;

  // The dense index as the first evaluation makes it, before any run. It
  // reads the interpretation, goals and actions alone: heuristics over the
  // same ones may share it, the first to evaluate filling it and the
  // others starting from a copy.
  struct DenseIndex {
    bool made = false;
    bool dense = false;
    BooleanLayers layers;
    std::vector<int> goal_terms;
    std::vector<std::pair<std::size_t, int>> slot_references;
  };
  void share_dense_index(std::shared_ptr<DenseIndex> index) {
    shared_index_ = std::move(index);
  }

 protected:
  // Rule of one action applied relaxed into `target`; with `self_as_any`
  // an effect that assigns a fluent its own reference takes every value of
  // the fluent's domain.
  void apply_relaxed(ClassicalAction& action, AllValuesEvaluator& evaluator,
                     RelaxedValues& target, bool self_as_any,
                     bool stored_targets);

  const Interpretation& interpretation_;
  std::vector<Node*> goals_;
  std::vector<ClassicalAction> actions_;

  friend class HLandmarks;

 private:
  // The fluents each action's condition, effect values and effect
  // arguments read, found once.
  void index_reads();
  std::vector<std::vector<model::FluentImpl*>> reads_;
  std::unordered_set<model::FluentImpl*> grown_;

  void index_dense(const SearchState& state);
  std::shared_ptr<DenseIndex> shared_index_;
  std::vector<int> goal_terms_;
  // The state slot of each reference of the interpretation.
  std::vector<std::pair<std::size_t, int>> slot_references_;

 protected:
  BooleanLayers dense_layers_;
  enum class Dense { kUnknown, kYes, kNo };
  Dense dense_ = Dense::kUnknown;
  // Set where the values are those of the slots alone and dense_initial is
  // not overridden: the dense layers then start from the values of the
  // state evaluated before, changed in the slots that differ from it.
  bool from_slots_ = false;

 private:
  bool resume_dense(const SearchState& state);
  SearchState last_ = SearchState(0, 0);
  std::vector<int> slot_reference_;
};

}  // namespace vesko
