#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "planner/compilers/basic_transformer.h"
#include "planner/model/node.h"
#include "planner/model/numbers.h"

namespace vesko {
class Environment;
class Node;
}  // namespace vesko

namespace vesko::model {

class ExpressionFreeVars;
class FluentImpl;

// Replaces each action whose duration lies in an interval [l, u] by one of
// duration u. Every fluent such an action assigns at its end gets a sigma
// copy ("<f>_sigma") that takes the value at start + l and must keep it
// until the end; every other condition that mentions such fluents is
// required for each combination of them and their copies, and an effect on
// such a fluent is made on its copy too, from the copies' values.
class TemporalUncertaintyCompiler : public BasicTransformer {
 public:
  // Past this many fluents with copies in one expression, the expansion
  // (2^k expressions) is refused.
  static constexpr std::size_t kMaxExpandedFluents = 16;

  explicit TemporalUncertaintyCompiler(
      const std::shared_ptr<ProblemInstanceImpl>& problem);
  ~TemporalUncertaintyCompiler() override;

  // Steps of uncertain actions come back without a duration; operands of
  // post-conditions on sigma fluents are dropped.
  std::shared_ptr<Plan> map_back(std::shared_ptr<Plan> plan) const override;
  Step map_back(std::shared_ptr<InstanceImpl> instance,
                std::shared_ptr<ActionImpl> action,
                std::vector<Node*> parameters) const override;
  std::vector<ForwardStep> map_forward(
      std::shared_ptr<InstanceImpl> instance,
      std::shared_ptr<ActionImpl> action,
      std::vector<Node*> parameters) const override;
  // A step of an uncertain action takes the fixed duration u; a duration
  // given outside [l, u] is an error.
  std::shared_ptr<TimeTriggeredPlan> map_forward(
      std::shared_ptr<TimeTriggeredPlan> plan) const override;
  void do_computation() override;

  // A name not handed out before: the fluent's name (with "_sigma"), else
  // that followed by the first free number from the counter on.
  const std::string& get_fluent_fresh_name(
      const std::shared_ptr<FluentImpl>& fluent, bool sigma);

 private:
  // The bounds of an uncertain action's duration, when both are numbers.
  struct Bounds {
    bool known = false;
    rational lower, upper;
  };

  // From each fluent of `e` that has a sigma copy to the copy (argument-less
  // references).
  std::unordered_map<Node*, Node*> symbols_of(
      Node* e, ExpressionFreeVars& free_fluents) const;
  std::shared_ptr<ActionImpl> rewrite_action(
      const std::shared_ptr<ActionImpl>& action,
      const std::unordered_map<Node*, Node*>& sigma_symbols);

  int fresh_name_counter = 1;
  std::unordered_set<std::string> used_names;
  std::unordered_map<std::shared_ptr<FluentImpl>, std::shared_ptr<FluentImpl>>
      sigma_fluents;
  std::unordered_map<std::shared_ptr<ActionImpl>, std::shared_ptr<ActionImpl>>
      new_actions;
  std::unordered_map<std::shared_ptr<ActionImpl>,
                     std::pair<std::shared_ptr<ActionImpl>, bool>>
      input_actions;
  std::unordered_set<std::shared_ptr<FluentImpl>> sigma_fluent_set;
  std::unordered_map<std::shared_ptr<ActionImpl>, Bounds> bounds_;
};

// Every expression obtained from `condition` by renaming the fluents of any
// subset of `renamings` (argument-less reference to argument-less
// reference). Throws InternalError when `renamings` has more than
// `max_entries` entries.
std::unordered_set<Node*> expand_condition(
    Environment& env, Node* condition,
    const std::unordered_map<Node*, Node*>& renamings,
    std::size_t max_entries = TemporalUncertaintyCompiler::kMaxExpandedFluents);

}  // namespace vesko::model
