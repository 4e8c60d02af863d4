#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "planner/model/node.h"
#include "planner/model/scopes.h"

namespace vesko::model {

class InstanceImpl;
class ModelFactory;
class ParameterImpl;
class TypeBase;

enum MetricKind : std::int32_t {
  MINIMIZE_MAKESPAN = 0,
  MINIMIZE_ACTION_COST = 1,
  MINIMIZE_EXPRESSION_ON_FINAL_VALUE = 2,
  MAXIMIZE_EXPRESSION_ON_FINAL_VALUE = 3,
};

// A plan quality metric; its class follows from `kind`.
struct PlanQualityMetric {
  explicit PlanQualityMetric(MetricKind k) : kind(k) {}
  MetricKind kind;
};

struct MinimizeMakespan : PlanQualityMetric {
  MinimizeMakespan() : PlanQualityMetric(MINIMIZE_MAKESPAN) {}
};

struct MinimizeActionCost : PlanQualityMetric {
  MinimizeActionCost() : PlanQualityMetric(MINIMIZE_ACTION_COST) {}
  // Keeps the first cost given for an action.
  void add_cost(std::shared_ptr<ActionImpl> action, Node* cost) {
    costs.emplace(std::move(action), cost);
  }
  std::unordered_map<std::shared_ptr<ActionImpl>, Node*> costs;
};

// Optimise the value of an expression in the final state.
struct MinimizeExpressionOnFinalValue : PlanQualityMetric {
  explicit MinimizeExpressionOnFinalValue(Node* e)
      : PlanQualityMetric(MINIMIZE_EXPRESSION_ON_FINAL_VALUE), expression(e) {}
  Node* expression;
};

struct MaximizeExpressionOnFinalValue : PlanQualityMetric {
  explicit MaximizeExpressionOnFinalValue(Node* e)
      : PlanQualityMetric(MAXIMIZE_EXPRESSION_ON_FINAL_VALUE), expression(e) {}
  Node* expression;
};

// Hash of an ordering pair from the two node ids.
struct NodePairHash {
  std::size_t operator()(const std::pair<Node*, Node*>& p) const;
};

// A whole planning problem: the top-level name scope, the problem's own
// expressions, its objects, labels, label orderings and metrics. Always
// owned through a shared pointer.
class ProblemInstanceImpl
    : public TypeScope,
      public ExpressionScope,
      public std::enable_shared_from_this<ProblemInstanceImpl> {
 public:
  using InstanceTable = std::map<std::string, std::shared_ptr<InstanceImpl>>;
  using LabelOrderings =
      std::unordered_set<std::pair<Node*, Node*>, NodePairHash>;

  explicit ProblemInstanceImpl(Environment& env);
  // Withdraws the problem from the factory when it was registered there.
  ~ProblemInstanceImpl() override;

  void set_shared() { shared_ = true; }
  // Whether the model factory holds this problem as the one of its content.
  bool is_shared() const { return shared_; }

  // Whether two happenings of a plan at one instant must not interfere:
  // neither may change a fluent that the other reads or changes. So it is
  // for a problem read from PDDL; the compilers' outputs do not carry it,
  // and the planners and the validator read it off the problem they are
  // given.
  bool no_moving_targets() const { return no_moving_targets_; }
  void set_no_moving_targets(bool on) { no_moving_targets_ = on; }

  bool has_instance(const std::string& name) const;
  bool has_label(const std::string& name) const;
  // Also covers instances and labels.
  bool has_name(const std::string& name) const override;

  // Throws RedefinitionError "Instance '<n>' already defined".
  void add_instance(std::shared_ptr<InstanceImpl> i);
  // Throws RedefinitionError "Label '<n>' already defined".
  void add_label(const std::string& name, Node* e);
  void add_labels_ordering(Node* first, Node* second);
  void add_metric(std::shared_ptr<PlanQualityMetric> m);
  // Adds the cost to the first action-cost metric, making one if needed.
  void add_action_cost(std::shared_ptr<ActionImpl> action, Node* cost);

  const InstanceTable& instances() const { return instances_; }
  // The instances whose type is `type` or derives from it (transitively), by
  // name. Memoised at the first request for the type.
  const InstanceTable& instances(const std::shared_ptr<TypeBase>& type) const;
  const std::map<std::string, Node*>& labels() const { return labels_; }
  const LabelOrderings& labels_orderings() const { return labels_orderings_; }
  const std::vector<std::shared_ptr<PlanQualityMetric>>& metrics() const {
    return metrics_;
  }

  // Every ground fluent reference of a flat problem (only boolean fluents
  // with `only_boolean`). Throws InvalidParameterError for a problem that is
  // not flat or a parameter without a finite domain, and when a fluent has
  // more ground instances than 64 bits can count.
  std::unordered_set<Node*> all_ground_fluents(bool only_boolean);

  bool has_contains() const;
  bool has_forall() const;
  bool has_continuous_change() const;

 private:
  std::weak_ptr<ModelFactory> model_factory_;
  bool shared_ = false;
  bool no_moving_targets_ = false;
  InstanceTable instances_;
  std::map<std::string, Node*> labels_;
  LabelOrderings labels_orderings_;
  mutable std::map<std::shared_ptr<TypeBase>, InstanceTable> instances_by_type_;
  std::vector<std::shared_ptr<PlanQualityMetric>> metrics_;
};

// Whether `instance` is of `type` or of a type derived from it.
bool is_instance_of(const InstanceImpl& instance,
                    const std::shared_ptr<TypeBase>& type);

// The index-th value of a finite type: true then false; lower bound + index;
// the one rational value; the index-th instance of that type or of its
// subtypes in name order. Throws InternalError past the instances or for
// another kind.
Node* domain_item(Environment& env,
                  const ProblemInstanceImpl::InstanceTable& instances,
                  const std::shared_ptr<TypeBase>& type, std::uint64_t index);
Node* domain_item(Environment& env,
                  const ProblemInstanceImpl::InstanceTable& instances,
                  const std::shared_ptr<ParameterImpl>& param,
                  std::uint64_t index);

// Interning keys of the factory. They cover the label orderings and the
// metrics as well as the name tables and expressions.
struct ProblemInstanceHash {
  std::size_t operator()(const ProblemInstanceImpl* p) const;
};
struct ProblemInstanceEquality {
  bool operator()(const ProblemInstanceImpl* a,
                  const ProblemInstanceImpl* b) const;
};

}  // namespace vesko::model
