#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "planner/compilers/basic_transformer.h"
#include "planner/model/node.h"
#include "planner/model/numbers.h"

namespace vesko::model {

class ExpressionSimplifier;
class ExpressionSubstituter;
class FluentImpl;
class ParameterImpl;

// Splits each durative action that has conditions or effects at time
// points other than its start and end into pieces cut at those points:
// P0 from the start to t1, P1 from t1 to t2, ... Pk from tk to the end.
// Pieces meeting at ti are tied by a clip action of 2 * epsilon and three
// boolean flags (end, clip, start), so that the one ends and the other
// starts while the clip runs. Actions without such time points are copied.
// Only whole plans map back.
class IntermediateEffectsCompiler : public BasicTransformer {
 public:
  // Throws InternalError for an epsilon that is not positive.
  IntermediateEffectsCompiler(
      const std::shared_ptr<ProblemInstanceImpl>& problem, rational epsilon);
  ~IntermediateEffectsCompiler() override;

  // One step per execution of an input action, at its first piece's time,
  // with the action's own duration.
  std::shared_ptr<Plan> map_back(std::shared_ptr<Plan> plan) const override;
  // "Not supported!".
  Step map_back(std::shared_ptr<InstanceImpl> instance,
                std::shared_ptr<ActionImpl> action,
                std::vector<Node*> parameters) const override;
  std::vector<ForwardStep> map_forward(
      std::shared_ptr<InstanceImpl> instance,
      std::shared_ptr<ActionImpl> action,
      std::vector<Node*> parameters) const override;
  std::shared_ptr<TimeTriggeredPlan> map_forward(
      std::shared_ptr<TimeTriggeredPlan> plan) const override;
  void do_computation() override;

  // A name not taken yet: the fluent's name, or "f_<suffix>" with a
  // suffix; else that followed by the first free number from the counter.
  const std::string& get_fluent_fresh_name(
      const std::shared_ptr<FluentImpl>& fluent, const char* suffix);
  // The same for actions: the action's name, with "_<suffix>".
  const std::string& get_action_fresh_name(
      const std::shared_ptr<ActionImpl>& action, const char* suffix);

 private:
  using NodeMap = std::unordered_map<Node*, Node*>;
  using TimePoints = std::map<rational, std::unordered_set<Node*>>;
  struct Piece {
    std::string name;
    std::vector<std::shared_ptr<ParameterImpl>> parameters;
    NodeMap renaming;
    std::vector<Node*> body;
  };
  struct Lists {
    std::vector<std::shared_ptr<ActionImpl>> actions;
    std::vector<std::shared_ptr<FluentImpl>> fluents;
    std::vector<Node*> expressions;
  };
  struct Cut;

  // The number a bound stands for, once the anchors have their values.
  std::optional<rational> value(Node* bound,
                                const ExpressionSubstituter& anchors,
                                const ExpressionSimplifier& simplifier) const;
  TimePoints time_points(const std::shared_ptr<ActionImpl>& action,
                         NodeMap& anchors, Node*& duration,
                         const ExpressionSimplifier& simplifier) const;
  void split(const std::shared_ptr<ActionImpl>& action,
             const TimePoints& points, const NodeMap& anchors,
             const ExpressionSimplifier& simplifier, Lists& lists);
  void place(const Cut& cut, Piece& ending, Piece& starting) const;
  Piece make_piece(const std::shared_ptr<ActionImpl>& action,
                   const char* suffix);
  Node* back_post_condition(Node* post) const;

  rational epsilon;
  int fluent_name_counter = 1;
  int action_name_counter = 1;
  std::unordered_set<std::string> used_fluent_names;
  std::unordered_set<std::string> used_action_names;
  std::unordered_map<std::shared_ptr<ActionImpl>, std::shared_ptr<ActionImpl>>
      input_actions;
  std::unordered_map<std::shared_ptr<ActionImpl>, std::shared_ptr<ActionImpl>>
      auxiliary_input_actions;
  std::unordered_set<std::shared_ptr<FluentImpl>> added_fluents;
};

}  // namespace vesko::model
