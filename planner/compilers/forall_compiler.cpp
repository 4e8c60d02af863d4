/*
 * Replaces forall expressions, in the actions and in the problem itself, by one copy of their
 * bodies for each combination of values of the quantified variables. do_computation builds the
 * output problem through expand_forall and records each action pair in two maps, one per
 * direction. The whole-plan mappings then need only those maps to swap the action of a step,
 * because rebuilt actions keep their parameters. do_computation therefore has to run before a plan
 * is mapped: with empty maps, the first step looked up throws.
 */
#include "planner/compilers/forall_compiler.h"

#include "planner/compilers/finite_domain.h"
#include "planner/compilers/plan_mapping.h"
#include "planner/compilers/problem_parts.h"
#include "planner/model/action.h"
#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/expression_factory.h"
#include "planner/model/expression_printer.h"
#include "planner/model/expression_substituter.h"
#include "planner/model/model_factory.h"
#include "planner/model/parameter.h"
#include "planner/model/problem_instance.h"
#include "planner/plans/partial_order_temporal_plan.h"
#include "planner/plans/time_triggered_plan.h"

namespace vesko::model {

namespace {

const char kUnknownAction[] =
    "Found an action that is unknown to the compiler!";

}  // namespace

ForallCompiler::ForallCompiler(
    const std::shared_ptr<ProblemInstanceImpl>& problem)
    : BasicTransformer(problem) {}

ForallCompiler::~ForallCompiler() = default;

// Accepts a bare forall or one directly under a temporal expression; anything else comes back as a
// single-element list. In the temporal case the timing is set aside and wrapped around each
// expanded body at the end.
std::vector<Node*> ForallCompiler::expand_forall(Node* e) const {
  Environment& env = input_problem_->env();
  ExpressionFactory& f = env.expression_factory();
  Node* timing = nullptr;
  Node* forall = e;
  if (f.is_temporal_expression(e) && f.is_forall(e->child(1))) {
    timing = e->child(0);
    forall = e->child(1);
  } else if (!f.is_forall(e)) {
    return {e};
  }
  const auto& params = f.get_parameters_from_forall(forall);
  std::vector<std::vector<Node*>> domains;
  for (const auto& p : params) {
    domains.push_back(domain_values(env, *input_problem_, p->type()));
    // A forall over an empty domain holds vacuously, so it contributes no expressions. Returning
    // here also protects the loop below, which reads index 0 of each domain.
    if (domains.back().empty()) return {};
  }
  std::vector<Node*> bodies;
  // One index per variable, advanced like an odometer. With domain sizes 2 and 3 the indices run
  // (0,0), (1,0), (0,1), (1,1), (0,2), (1,2), giving six combinations; a forall with two bodies
  // then yields twelve expressions.
  std::vector<std::size_t> at(params.size(), 0);
  while (true) {
    ExpressionSubstituter::NodeMap values;
    for (std::size_t j = 0; j < params.size(); ++j)
      values.emplace(f.make_parameter_reference(params[j]), domains[j][at[j]]);
    ExpressionSubstituter substituter(env, values, {}, false);
    for (Node* body : *forall) bodies.push_back(substituter(body));
    // The first parameter varies fastest.
    std::size_t j = 0;
    while (j < params.size() && ++at[j] == domains[j].size()) at[j++] = 0;
    // Reached when every index has wrapped back to 0, so all combinations are done. With no
    // parameters this holds after the first pass, which emits the bodies once.
    if (j == params.size()) break;
  }
  if (timing == nullptr) return bodies;
  for (Node*& body : bodies) {
    // A body may carry its own timing only if the forall has none, since two intervals cannot be
    // combined into one.
    if (f.is_temporal_expression(body))
      throw InternalError(
          "The forall expression has a double interval definition: ")
          << print_expression(timing) << " and "
          << print_expression(body->child(0));
    body = f.make_temporal_expression(timing, body);
  }
  return bodies;
}

void ForallCompiler::do_computation() {
  const ProblemInstanceImpl& p = *input_problem_;
  ModelFactory& mf = *p.env().model_factory();
  require_flat(p,
               "The forall compiler can be only applied to flattened models!");
  auto [fluents, constants, instances, user_types, costs, metrics] =
      problem_parts(p, "Multiple MINIMIZE_ACTION_COST metrics");

  std::vector<std::shared_ptr<ActionImpl>> actions;
  // Costs are keyed by action, so the metric has to be rebuilt with the new actions as keys. Once
  // such a metric exists, every action needs an entry in it, or the computation throws.
  auto new_costs = std::make_shared<MinimizeActionCost>();
  for (const auto& [name, a] : p.actions()) {
    std::vector<Node*> expressions;
    for (Node* e : a->expressions())
      for (Node* x : expand_forall(e)) expressions.push_back(x);
    auto made = mf.make_action(a->name(), {}, a->is_process(), a->parameters(),
                               expressions, a->simulated_effects());
    actions.push_back(made);
    new_to_old_.emplace(made, a);
    old_to_new_.emplace(a, made);
    if (costs != nullptr) {
      auto cost = costs->costs.find(a);
      if (cost == costs->costs.end())
        throw InternalError("The following action does not have a cost: ")
            << a->name();
      new_costs->costs.emplace(made, cost->second);
    }
  }
  if (costs != nullptr) metrics.push_back(new_costs);

  std::vector<Node*> expressions;
  for (Node* e : p.expressions())
    for (Node* x : expand_forall(e)) expressions.push_back(x);
  std::vector<std::pair<Node*, Node*>> orderings(p.labels_orderings().begin(),
                                                 p.labels_orderings().end());
  output_problem_ = mf.make_problem_instance(
      actions, fluents, constants, instances, user_types, expressions,
      orderings, metrics, input_problem_->no_moving_targets());
}

std::shared_ptr<Plan> ForallCompiler::map_back(
    std::shared_ptr<Plan> plan) const {
  // True for every plan that is not a partial-order one; only then is the step's instance cleared.
  const bool timed = std::dynamic_pointer_cast<POTPlan>(plan) == nullptr;
  return map_plan(
      plan,
      [&](StepFields& s) {
        auto found = new_to_old_.find(s.action);
        if (found == new_to_old_.end()) throw InternalError(kUnknownAction);
        s.action = found->second;
        // A step without a duration (an uncertain one) stays without.
        if (timed) s.instance = nullptr;
      },
      "Unknown plan kind to be converted by the transformer");
}

std::shared_ptr<TimeTriggeredPlan> ForallCompiler::map_forward(
    std::shared_ptr<TimeTriggeredPlan> plan) const {
  // Checked here because the plan is dereferenced in the call below.
  if (plan == nullptr)
    throw InternalError("Unknown plan kind to be converted by the transformer");
  return map_time_triggered_plan(*plan, [&](StepFields& s) {
    auto found = old_to_new_.find(s.action);
    if (found == old_to_new_.end()) throw InternalError(kUnknownAction);
    s.action = found->second;
    s.post_condition = nullptr;
    s.instance = nullptr;
  });
}

// Single steps cannot be mapped in either direction; both overloads throw, and callers have to
// pass a whole plan.
BasicTransformer::Step ForallCompiler::map_back(std::shared_ptr<InstanceImpl>,
                                                std::shared_ptr<ActionImpl>,
                                                std::vector<Node*>) const {
  throw InternalError("Not implemented yet!");
}

std::vector<BasicTransformer::ForwardStep> ForallCompiler::map_forward(
    std::shared_ptr<InstanceImpl>, std::shared_ptr<ActionImpl>,
    std::vector<Node*>) const {
  throw InternalError("Not implemented yet!");
}

}  // namespace vesko::model
