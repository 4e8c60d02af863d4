// The output's instances are made anew from the bounding problem's names,
// each over the input's user type of the same name (the front ends make a
// type object per declaration, so a bounding problem read from a file has
// types of its own).

#include "planner/compilers/bounder.h"

#include <string>

#include "planner/compilers/plan_mapping.h"
#include "planner/compilers/problem_parts.h"
#include "planner/model/action.h"
#include "planner/model/constant.h"
#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/expression_factory.h"
#include "planner/model/expression_substituter.h"
#include "planner/model/fluent.h"
#include "planner/model/instance.h"
#include "planner/model/model_factory.h"
#include "planner/model/parameter.h"
#include "planner/model/problem_instance.h"
#include "planner/model/types.h"
#include "planner/model/user_type.h"
#include "planner/plans/time_triggered_plan.h"

namespace vesko::model {

Bounder::Bounder(const std::shared_ptr<ProblemInstanceImpl>& problem,
                 std::shared_ptr<ProblemInstanceImpl> bounding_problem)
    : BasicTransformer(problem),
      bounding_problem_(std::move(bounding_problem)) {}

Bounder::~Bounder() = default;

// Works in two passes. The first makes the instances, the activity constants and the guarded
// actions and puts them into a provisional problem; the second walks that problem's ground fluents
// and adds the start values. On the way it fills bounded_to_input_action_ and added_instances_,
// which map_back reads, so map_back rejects any step until this has run.
void Bounder::do_computation() {
  require_flat(*input_problem_,
               "The bounding phase can be only applied to flattened models!");
  if (bounding_problem_ == nullptr)
    throw InternalError("The bounding problem is missing");
  Environment& env = input_problem_->env();
  ExpressionFactory& ef = env.expression_factory();
  ModelFactory& mf = *env.model_factory();

  std::vector<std::shared_ptr<InstanceImpl>> instances;
  for (const auto& [name, i] : bounding_problem_->instances()) {
    const std::string& type_name = i->type()->name();
    auto type = input_problem_->user_types().find(type_name);
    if (type == input_problem_->user_types().end()) {
      InternalError err("The bounding instance ");
      err << name << " has the type " << type_name
          << ", which the bounded problem does not declare";
      throw err;
    }
    auto made = mf.make_instance(name, type->second);
    // Activity goes by name, but the set holds the new object, because later lookups use the
    // output's instances. With r1 in the input and r1 and r2 in the bounding problem, only r2 is
    // added. An input instance that the bounding problem lacks gets no counterpart here.
    if (!input_problem_->has_instance(name)) added_instances_.insert(made);
    instances.push_back(made);
  }
  std::vector<std::shared_ptr<FluentImpl>> fluents;
  for (const auto& [n, f] : input_problem_->fluents()) fluents.push_back(f);
  std::vector<std::shared_ptr<ConstantImpl>> constants;
  for (const auto& [n, c] : input_problem_->constants()) constants.push_back(c);

  std::vector<std::shared_ptr<UserTypeImpl>> user_types;
  // Keyed by the address of the input's type object, so a parameter finds its constant only if its
  // type is one of the objects in user_types().
  std::unordered_map<UserTypeImpl*, std::shared_ptr<ConstantImpl>> active;
  for (const auto& [name, t] : input_problem_->user_types()) {
    user_types.push_back(t);
    auto p = std::make_shared<ParameterImpl>("p", t);
    // With r1 in the input and r2 added, the table maps r1 to true and r2 to false.
    auto table = std::make_shared<FunctionValueImpl>();
    for (const auto& i : instances)
      if (is_instance_of(*i, t))
        table->add_assignment(
            {ef.make_instance_reference(i)},
            ef.make_boolean_constant(added_instances_.count(i) == 0));
    auto c = mf.make_constant("_is_active_" + name, mf.make_boolean_type(), {},
                              {p}, {{"", table}});
    constants.push_back(c);
    active[t.get()] = c;
  }

  std::vector<std::shared_ptr<PlanQualityMetric>> metrics;
  // Costs are keyed by action object and the output gets new action objects, so this metric is
  // rebuilt below. cost_metric only borrows from input_costs, which must outlive its uses, and is
  // null when the input has no action costs.
  const auto input_costs = split_metrics(*input_problem_, &metrics);
  const MinimizeActionCost* cost_metric = input_costs.get();

  std::vector<std::shared_ptr<ActionImpl>> actions;
  auto costs = std::make_shared<MinimizeActionCost>();
  for (const auto& [name, a] : input_problem_->actions()) {
    std::vector<std::shared_ptr<ParameterImpl>> params;
    std::vector<Node*> body;
    // Maps each old parameter reference to its new one. The action's expressions and its cost both
    // go through it; otherwise they would still name the input action's parameters.
    ExpressionSubstituter::NodeMap renamed;
    for (const auto& p : a->parameters()) {
      auto type = p->type();
      params.push_back(std::make_shared<ParameterImpl>(p->name(), type));
      Node* ref = ef.make_parameter_reference(params.back());
      renamed.emplace(ef.make_parameter_reference(p), ref);
      // The cast below relies on this test. For parameters r of type Robot, l of type Place and an
      // integer n, the body opens with two activity conditions, one for r and one for l.
      if (!type->is_user_defined()) continue;
      auto c = active.find(static_cast<UserTypeImpl*>(type.get()));
      if (c == active.end()) {
        InternalError err("The parameter ");
        err << p->name() << " of action " << name << " has the type "
            << type->reference_name()
            << ", which the bounded problem does not declare";
        throw err;
      }
      body.push_back(ef.make_temporal_expression(
          ef.make_point_interval(ef.make_start_anchor()),
          ef.make_constant_reference(c->second, {ref})));
    }
    ExpressionSubstituter rename(env, renamed, {}, false);
    for (Node* e : a->expressions()) body.push_back(rename(e));
    auto made = mf.make_action(name, {}, a->is_process(), params, body,
                               a->simulated_effects());
    bounded_to_input_action_[made] = a;
    actions.push_back(made);
    // Once the input has action costs, every action needs one: a missing entry is refused, not
    // read as zero.
    if (cost_metric != nullptr) {
      auto cost = cost_metric->costs.find(a);
      if (cost == cost_metric->costs.end()) {
        InternalError err("The following action does not have a cost: ");
        err << name;
        throw err;
      }
      costs->costs.emplace(made, rename(cost->second));
    }
  }
  if (cost_metric != nullptr) metrics.push_back(costs);

  std::vector<Node*> expressions(input_problem_->expressions().begin(),
                                 input_problem_->expressions().end());
  std::vector<std::pair<Node*, Node*>> orderings(
      input_problem_->labels_orderings().begin(),
      input_problem_->labels_orderings().end());
  // A provisional problem, needed only to list the ground fluents over the new instances. The
  // start values are derived from that list, so they cannot be among its expressions yet.
  auto first = mf.make_problem_instance(
      actions, fluents, constants, instances, user_types, expressions,
      orderings, metrics, input_problem_->no_moving_targets());
  Node* start = ef.make_point_interval(ef.make_start_anchor());
  for (Node* f : first->all_ground_fluents(false)) {
    bool inactive = false;
    // One added instance among the direct arguments is enough. With r2 added, at(r2, l1) gets a
    // start value, while at(r1, l1) is left to the input's own expressions.
    for (Node* a : *f)
      inactive =
          inactive ||
          (ef.is_instance_reference(a) &&
           added_instances_.count(ef.get_instance_from_reference(a)) != 0);
    if (!inactive) continue;
    auto type = ef.get_fluent_from_reference(f)->type();
    Node* value = nullptr;
    switch (type->kind()) {
      case TypeBase::BOOLEAN:
        value = ef.make_boolean_constant(false);
        break;
      case TypeBase::INTEGER:
        value = ef.make_integer_constant(integer(0));
        break;
      case TypeBase::RATIONAL:
        value = ef.make_rational_constant(rational(0));
        break;
      // Takes the first matching instance in the bounding problem's order, active or not; the null
      // test keeps later matches from replacing it.
      case TypeBase::USER_DEFINED:
        for (const auto& i : instances)
          if (value == nullptr && is_instance_of(*i, type))
            value = ef.make_instance_reference(i);
        if (value == nullptr) {
          InternalError err("No instance of type ");
          err << type->reference_name() << " for the default value of "
              << ef.get_fluent_from_reference(f)->name();
          throw err;
        }
        break;
      default: {
        // Named, so that the refusal says which fluent has no default.
        InternalError err("No default value of type ");
        err << type->reference_name() << " for fluent "
            << ef.get_fluent_from_reference(f)->name();
        throw err;
      }
    }
    expressions.push_back(
        ef.make_temporal_expression(start, ef.make_assign(f, value)));
  }
  // The same parts as the provisional problem, except that expressions now ends with the start
  // values.
  output_problem_ = mf.make_problem_instance(
      actions, fluents, constants, instances, user_types, expressions,
      orderings, metrics, input_problem_->no_moving_targets());
}

std::shared_ptr<Plan> Bounder::map_back(std::shared_ptr<Plan> plan) const {
  ExpressionFactory& ef = input_problem_->env().expression_factory();
  return map_plan(
      plan,
      [&](StepFields& s) {
        // Steps are matched by action object, not by name, so a plan has to use the output
        // problem's own actions; an input action or a copy with the same name is refused.
        auto found = bounded_to_input_action_.find(s.action);
        if (found == bounded_to_input_action_.end())
          throw InternalError(
              "Found an action that is unknown to the bounder!");
        s.action = found->second;
        // A flat problem has no member actions, so no step runs on an object.
        s.instance = nullptr;
        if (s.post_condition == nullptr) return;
        std::vector<Node*> conjuncts;
        // A lone relation counts as a conjunction of one; iterating over it directly would take
        // its operands for conjuncts.
        if (ef.is_and(s.post_condition))
          conjuncts.assign(s.post_condition->begin(), s.post_condition->end());
        else
          conjuncts.push_back(s.post_condition);
        std::vector<Node*> kept;
        for (Node* c : conjuncts) {
          bool inactive = false;
          // For at(r2) == l1, child(0) is at(r2) and the loop runs over its argument r2; if r2 was
          // added, the whole conjunct goes. The value side is not examined. A conjunct without
          // children has no child(0) to ask for and is kept.
          if (c->arity() > 0)
            for (Node* a : *c->child(0))
              inactive =
                  inactive || (ef.is_instance_reference(a) &&
                               added_instances_.count(
                                   ef.get_instance_from_reference(a)) != 0);
          if (!inactive) kept.push_back(c);
        }
        s.post_condition = ef.make_and(kept);
      },
      "Unknown plan kind to be converted by bounder");
}

BasicTransformer::Step Bounder::map_back(std::shared_ptr<InstanceImpl>,
                                         std::shared_ptr<ActionImpl>,
                                         std::vector<Node*>) const {
  throw InternalError("Not supported!");
}

std::vector<BasicTransformer::ForwardStep> Bounder::map_forward(
    std::shared_ptr<InstanceImpl>, std::shared_ptr<ActionImpl>,
    std::vector<Node*>) const {
  throw InternalError("Not supported!");
}

std::shared_ptr<TimeTriggeredPlan> Bounder::map_forward(
    std::shared_ptr<TimeTriggeredPlan>) const {
  throw InternalError("Not supported!");
}

}  // namespace vesko::model
