#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "planner/search/all_values_evaluator.h"
#include "planner/search/hadd.h"
#include "planner/search/heuristic.h"
#include "planner/search/hlandmarks.h"
#include "planner/search/hmax.h"

namespace vesko::tp {

class SearchState;

namespace ftp {
class StatePath;
}  // namespace ftp

// For each lifted action, its stage fluents by number from 1: at rest
// stage 1 is true and every other stage false; an open instance with k
// events left makes stage n + 1 - k true and stage 1 false.
using StageMap = std::unordered_map<std::shared_ptr<model::ActionImpl>,
                                    std::unordered_map<unsigned long, Node*>>;

// The entries of `stages` in the order their stage fluents' references were
// made: the relaxation's order of its actions, by name. The map is hashed
// by address; this order is the same on every run.
std::vector<const StageMap::value_type*> in_stage_order(const StageMap& stages);

// Appends the relaxation's goals on the stage fluents, in stage order and
// then by number: every action at rest, stage 1 true and the others false.
void append_stage_goals(const StageMap& stages, model::ExpressionFactory& f,
                        std::vector<Node*>& goals);

// The additive heuristic on temporal states: the stage fluents take the
// values that the state's open actions give them.
class HAdd : public vesko::HAdd {
 public:
  HAdd(Environment& env, const StageMap& stages,
       const Interpretation& interpretation, Dnf goals,
       std::vector<ClassicalAction> actions);

  // The base's subgoals without the stage fluents.
  std::vector<std::shared_ptr<model::FluentImpl>> subgoals(
      model::ExpressionFreeVars& free_vars) override;

 protected:
  // The base's facts, then the stages of the open actions and the rest
  // values of every other stage.
  void seed_costs(const vesko::SearchState& state,
                  ExpressionEvaluator& evaluator) override;
  // The same for the repair, from the stages of the actions open in the
  // state it last evaluated.
  void seed_changes(const vesko::SearchState& state,
                    ExpressionEvaluator& evaluator) override;
  void keep_anchor_seeds() override {
    anchor_open_ = open_;
    anchor_open_stages_ = open_stages_;
  }
  void restore_anchor_seeds() override {
    open_ = anchor_open_;
    open_stages_ = anchor_open_stages_;
  }

 private:
  // Every stage fluent: its two facts and whether it is stage 1.
  struct Stage {
    int holds, fails;
    bool first;
  };
  // Where one action's stages lie: the facts s and not(s) of its stage
  // fluent s numbered i at ids + 2i and ids + 2i + 1 of `stage_ids_` (-1
  // where the number has no fluent), for i from 1 to `count`; its stage
  // fluents from `rest` on in `rest_`, `count` of them.
  struct ActionStages {
    std::uint32_t ids = 0, count = 0, rest = 0;
  };
  int holds(const ActionStages& st, unsigned long i) const {
    return stage_ids_[st.ids + 2 * i];
  }
  int fails(const ActionStages& st, unsigned long i) const {
    return stage_ids_[st.ids + 2 * i + 1];
  }
  // The fact of the stage that an open action with `left` events to go is
  // in, and the fact not(stage 1); throws for a stage the action has not.
  std::pair<int, int> open_facts(const ActionStages& st,
                                 unsigned long left) const;
  // The action's stage facts at 0 with `left` events still to apply are,
  // for `left` > 0, open_facts, then the rest value of every other stage in
  // the order of rest_; at rest, the rest values alone. Into `out`, those
  // of them that belong to the stages at `positions` in rest_ (ascending,
  // `n` of them), in that order; throws for a stage the action has not.
  void changing_facts(const ActionStages& st, unsigned long left,
                      const int* positions, std::size_t n,
                      std::vector<int>& out) const;
  const ActionStages& stages_of(model::ActionImpl* a) const;
  std::unordered_map<model::ActionImpl*, ActionStages> by_action_;
  std::vector<int> stage_ids_;
  std::vector<Stage> rest_;
  // The position in rest_ of stage i of an action, at ids / 2 + i; -1 for
  // none.
  std::vector<int> rest_at_;
  // The actions open in the state last repaired, with their events left
  // (each action once), and the same for the state being seeded.
  using OpenList = std::vector<std::pair<model::ActionImpl*, unsigned long>>;
  OpenList open_, open_now_, anchor_open_;
  // The stages of the actions of open_ and of open_now_, in their order.
  std::vector<const ActionStages*> open_stages_, open_now_stages_,
      anchor_open_stages_;
  std::vector<int> before_, after_;
  bool stages_seeded_ = false;
};

// The relaxed-plan count of FF over the temporal additive evaluation.
class HFF : public HAdd {
 public:
  using HAdd::HAdd;
  using HAdd::operator();
  double operator()(const vesko::SearchState& state) override;
};

// The max heuristic on temporal states: an open action's stage gains the
// value true.
class HMax : public vesko::HMax {
 public:
  HMax(Environment& env, const StageMap& stages,
       const Interpretation& interpretation, const std::vector<Node*>& goals,
       const std::vector<ClassicalAction>& actions);

  RelaxedValues initial_assignments(const vesko::SearchState& state) override;
  bool dense_initial(const vesko::SearchState& state) override;

 protected:
  StageMap stages;

 private:
  // The number of every stage fluent in the dense layers, with its rest
  // value.
  std::vector<std::pair<int, bool>> rest_;
  std::size_t stage_count_ = 0;
};

// Landmark counting on the states of the ftp search: the landmarks reached
// are kept per state path, which the heuristic holds alive.
class HLandmarks : public vesko::HLandmarks {
 public:
  // Takes ownership of `initial`, whose values fix the landmark graph.
  HLandmarks(Environment& env, const StageMap& stages,
             const Interpretation& interpretation, const Dnf& goals,
             const std::vector<ClassicalAction>& actions, SearchState* initial);
  ~HLandmarks() override;

  // The base values and the stage fluents: the open stage of every open
  // action true, every other stage at its rest value.
  ValueMap fluents_value(const vesko::SearchState& state) const override;
  bool is_initial_state(const vesko::SearchState& state) const override;
  // The set stored for the parent of the state's path; an empty set when
  // none was stored.
  const std::set<Node*>& parent_reached(
      const vesko::SearchState& state) const override;
  void set_reached(const vesko::SearchState& state,
                   std::set<Node*>& reached) override;

 protected:
  StageMap stages;
  std::unordered_map<std::shared_ptr<ftp::StatePath>, std::set<Node*>>
      reached_by_path;
};

// The number of open action instances of a temporal state.
class HSize : public Heuristic {
 public:
  explicit HSize(Environment& env) : Heuristic(env) {}
  double operator()(const vesko::SearchState& state) override;
};

}  // namespace vesko::tp
