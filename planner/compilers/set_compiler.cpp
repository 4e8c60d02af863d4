/*
 * Removes set-valued fluents and constants by turning each into a boolean one that takes the
 * element as an extra first argument, so a set is spelled out as its members. `do_computation`
 * builds the replacements first, then rewrites actions, costs, problem expressions and metrics
 * through them, filling the action and fluent tables. The mapping methods read those tables
 * afterwards to carry plans either way, and the way back gathers element facts in post-conditions
 * into sets again.
 */
#include "planner/compilers/set_compiler.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "planner/compilers/finite_domain.h"
#include "planner/compilers/problem_parts.h"
#include "planner/compilers/set_expressions.h"
#include "planner/model/action.h"
#include "planner/model/anml_printer.h"
#include "planner/model/constant.h"
#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/expression_factory.h"
#include "planner/model/expression_simplifier.h"
#include "planner/model/expression_substituter.h"
#include "planner/model/fluent.h"
#include "planner/model/instance.h"
#include "planner/model/model_factory.h"
#include "planner/model/parameter.h"
#include "planner/model/problem_instance.h"
#include "planner/model/types.h"
#include "planner/model/user_type.h"
#include "planner/plans/partial_order_temporal_plan.h"
#include "planner/plans/time_triggered_plan.h"

namespace vesko::model {

namespace {

const char kUnknownAction[] =
    "Found an action that is unknown to the set compiler!";

using Params = std::vector<std::shared_ptr<ParameterImpl>>;

// Makes new parameter objects with the same names and types, so that the compiled symbol does not
// share them with the input one.
Params copy_parameters(const Params& params) {
  Params copies;
  for (const auto& p : params)
    copies.push_back(std::make_shared<ParameterImpl>(p->name(), p->type()));
  return copies;
}

// Calls `visit` with every tuple of values of `params`, the last parameter
// varying fastest.
template <class Visit>
void for_each_tuple(Environment& env, const ProblemInstanceImpl& problem,
                    const Params& params, Visit visit) {
  std::vector<std::vector<Node*>> domains;
  for (const auto& p : params) {
    domains.push_back(domain_values(env, problem, p->type()));
    // An empty domain admits no tuple, so nothing is visited. An empty parameter list, by
    // contrast, gives one visit with the empty tuple.
    if (domains.back().empty()) return;
  }
  std::vector<std::size_t> at(params.size(), 0);
  std::vector<Node*> tuple(params.size());
  while (true) {
    for (std::size_t k = 0; k < params.size(); ++k)
      tuple[k] = domains[k][at[k]];
    visit(tuple);
    // Counts up like an odometer. With domain sizes 2 and 3, position (0, 2) wraps its last digit
    // and moves to (1, 0); from (1, 2) both digits wrap, `k` reaches 0 and the walk is over.
    std::size_t k = params.size();
    while (k > 0 && ++at[k - 1] == domains[k - 1].size()) at[--k] = 0;
    if (k == 0) return;
  }
}

// Appends the pieces of a rewritten expression: a conjunction of
// assignments, bare or under one timing, gives one piece per assignment.
void split(ExpressionFactory& f, Node* r, std::vector<Node*>& out) {
  // Judges a conjunction by its first child alone. An empty conjunction fails the test and is kept
  // whole.
  auto assignments = [&](Node* e) {
    return f.is_and(e) && e->arity() > 0 && f.is_assign(e->child(0));
  };
  if (assignments(r)) {
    for (Node* c : *r) out.push_back(c);
  } else if (f.is_temporal_expression(r) && assignments(r->child(1))) {
    for (Node* c : *r->child(1))
      out.push_back(f.make_temporal_expression(r->child(0), c));
  } else {
    out.push_back(r);
  }
}

}  // namespace

SetCompiler::SetCompiler(const std::shared_ptr<ProblemInstanceImpl>& problem)
    : BasicTransformer(problem) {}

SetCompiler::~SetCompiler() = default;

void SetCompiler::do_computation() {
  const ProblemInstanceImpl& p = *input_problem_;
  Environment& env = p.env();
  ExpressionFactory& f = env.expression_factory();
  ModelFactory& mf = *env.model_factory();

  std::vector<std::shared_ptr<InstanceImpl>> instances;
  for (const auto& [name, i] : p.instances()) instances.push_back(i);
  std::vector<std::shared_ptr<UserTypeImpl>> user_types;
  for (const auto& [name, t] : p.user_types()) user_types.push_back(t);

  FluentReplacements fluent_map;
  ConstantReplacements constant_map;

  std::vector<std::shared_ptr<ConstantImpl>> constants;
  for (const auto& [name, c] : p.constants()) {
    if (!c->type()->is_set()) {
      constants.push_back(c);
      continue;
    }
    auto element = std::static_pointer_cast<SetTypeBase>(c->type())->type();
    Params params = copy_parameters(c->parameters());
    // The element goes in front of the constant's own parameters, which is the slot `add_members`
    // fills with `key[0]`.
    params.insert(params.begin(),
                  std::make_shared<ParameterImpl>("st", element));
    const auto& v = c->all_values().at("");
    auto w = std::make_shared<FunctionValueImpl>();
    Node* yes = f.make_boolean_constant(true);
    // Membership is false unless stated, so just the members need an entry. A constant with c(1) =
    // {a, b} becomes c(a, 1) and c(b, 1) true.
    w->add_assignment({}, f.make_boolean_constant(false));
    auto add_members = [&](Node* set, const std::vector<Node*>& tuple) {
      std::vector<Node*> key(tuple.size() + 1);
      std::copy(tuple.begin(), tuple.end(), key.begin() + 1);
      for (Node* e : *set) {
        key[0] = e;
        w->add_assignment(key, yes);
      }
    };
    for (const auto& [tuple, value] : v->assignments()) {
      // An empty tuple is the whole argument list of a constant without parameters, but the
      // default value of one that has them.
      if (!tuple.empty() || !c->has_parameters()) {
        add_members(value, tuple);
        continue;
      }
      // The default set holds for every tuple without a value of its own.
      for_each_tuple(env, p, c->parameters(),
                     [&, &value = value](const std::vector<Node*>& args) {
                       // A tuple with its own set must not receive the default's members. With
                       // default {a} and c(2) = {b}, (a, 1) and (b, 2) become true while (a, 2)
                       // stays false.
                       if (!v->has_assignments(args)) add_members(value, args);
                     });
    }
    auto compiled = mf.make_constant(c->name(), mf.make_boolean_type(), {},
                                     params, {{"", w}});
    constant_map.emplace(c, compiled);
    constants.push_back(compiled);
  }

  std::vector<std::shared_ptr<FluentImpl>> fluents;
  for (const auto& [name, fl] : p.fluents()) {
    if (!fl->type()->is_set()) {
      fluents.push_back(fl);
      continue;
    }
    auto element = std::static_pointer_cast<SetTypeBase>(fl->type())->type();
    if (!element->is_finite_domain())
      throw InternalError("Infinite sets are not supported: ") << fl->type();
    Params params = copy_parameters(fl->parameters());
    // The element must be the first parameter: `rewrite_post_condition` takes it from there when
    // it rebuilds a set.
    params.insert(params.begin(),
                  std::make_shared<ParameterImpl>("_st", element));
    auto compiled =
        mf.make_fluent(fl->name(), mf.make_boolean_type(), {}, params);
    fluent_map.emplace(fl, compiled);
    new_to_old_fluents_.emplace(compiled, fl);
    fluents.push_back(compiled);
  }

  // Fetched ahead of the actions, whose loop fills `new_costs`. The metrics are walked again at
  // the end, so the others are not collected here.
  std::shared_ptr<MinimizeActionCost> costs = split_metrics(p, nullptr);
  // Created once both replacement maps are filled, because an expression may mention any
  // set-valued symbol of the problem.
  ExpressionSetCompiler sets(env, fluent_map, constant_map, p);
  ExpressionSimplifier simplifier(env);
  auto rewrite = [&](Node* x) { return simplifier(sets(x).expression); };

  std::vector<std::shared_ptr<ActionImpl>> actions;
  std::unordered_map<std::shared_ptr<ActionImpl>, Node*> new_costs;
  for (const auto& [name, a] : p.actions()) {
    if (!a->simulated_effects().empty())
      throw InternalError(
          "Set compiler cannot be applied to problem with simulated effects");
    Params params = copy_parameters(a->parameters());
    ExpressionSubstituter::NodeMap rebind;
    for (std::size_t k = 0; k < params.size(); ++k)
      rebind.emplace(f.make_parameter_reference(a->parameters()[k]),
                     f.make_parameter_reference(params[k]));
    ExpressionSubstituter rebinder(env, rebind, {}, false);
    std::vector<Node*> expressions;
    // Rewriting comes first, then the switch to the new parameters, and a resulting conjunction of
    // assignments is split into separate statements.
    for (Node* x : a->expressions())
      split(f, rebinder(rewrite(x)), expressions);
    auto compiled =
        mf.make_action(a->name(), {}, a->is_process(), params, expressions, {});
    actions.push_back(compiled);
    // Actions correspond one to one, and both directions are kept for the plan mappings.
    old_to_new_.emplace(a, compiled);
    new_to_old_.emplace(compiled, a);
    if (costs != nullptr) {
      auto cost = costs->costs.find(a);
      if (cost == costs->costs.end())
        throw InternalError("The following action does not have a cost: ")
            << a->name();
      new_costs.emplace(compiled, rebinder(rewrite(cost->second)));
    }
  }

  std::vector<Node*> expressions;
  for (Node* x : p.expressions()) split(f, rewrite(x), expressions);
  std::vector<std::pair<Node*, Node*>> orderings;
  for (const auto& [x, y] : p.labels_orderings()) {
    // Kept in a statement of its own: as two arguments of one call, the rewrites would run in an
    // unspecified order.
    Node* rx = rewrite(x);
    orderings.emplace_back(rx, rewrite(y));
  }
  std::vector<std::shared_ptr<PlanQualityMetric>> metrics;
  for (const auto& m : p.metrics()) {
    // Metrics keep their order. The makespan metric mentions no expression and is shared, while
    // the others are made anew. There is no default case, so a new kind of metric needs a branch
    // here to reach the output.
    switch (m->kind) {
      case MINIMIZE_MAKESPAN:
        metrics.push_back(m);
        break;
      case MINIMIZE_ACTION_COST: {
        auto made = std::make_shared<MinimizeActionCost>();
        made->costs = new_costs;
        metrics.push_back(made);
        break;
      }
      case MINIMIZE_EXPRESSION_ON_FINAL_VALUE:
        metrics.push_back(
            std::make_shared<MinimizeExpressionOnFinalValue>(rewrite(
                static_cast<MinimizeExpressionOnFinalValue&>(*m).expression)));
        break;
      case MAXIMIZE_EXPRESSION_ON_FINAL_VALUE:
        metrics.push_back(
            std::make_shared<MaximizeExpressionOnFinalValue>(rewrite(
                static_cast<MaximizeExpressionOnFinalValue&>(*m).expression)));
        break;
    }
  }
  output_problem_ = mf.make_problem_instance(
      actions, fluents, constants, instances, user_types, expressions,
      orderings, metrics, input_problem_->no_moving_targets());
}

// Returns a reference into the table, valid as long as the entry exists. An action that this
// compilation did not produce raises an error.
const std::shared_ptr<ActionImpl>& SetCompiler::old_action(
    const std::shared_ptr<ActionImpl>& a) const {
  auto found = new_to_old_.find(a);
  if (found == new_to_old_.end()) throw InternalError(kUnknownAction);
  return found->second;
}

BasicTransformer::Step SetCompiler::map_back(
    std::shared_ptr<InstanceImpl>, std::shared_ptr<ActionImpl> action,
    std::vector<Node*> parameters) const {
  // The parameters pass unchanged, because a compiled action has the same ones in the same order.
  // The instance is dropped.
  return {nullptr, old_action(action), std::move(parameters)};
}

std::vector<BasicTransformer::ForwardStep> SetCompiler::map_forward(
    std::shared_ptr<InstanceImpl>, std::shared_ptr<ActionImpl> action,
    std::vector<Node*> parameters) const {
  auto found = old_to_new_.find(action);
  if (found == old_to_new_.end()) throw InternalError(kUnknownAction);
  // One input step gives exactly one compiled step.
  return {{nullptr, found->second, std::move(parameters), nullptr}};
}

std::shared_ptr<TimeTriggeredPlan> SetCompiler::map_forward(
    std::shared_ptr<TimeTriggeredPlan> plan) const {
  if (plan == nullptr)
    throw InternalError(
        "Unknown plan kind to be converted by the set compiler");
  auto out = std::make_shared<TimeTriggeredPlan>(plan->env());
  for (const auto& [time, steps] : plan->steps) {
    for (const auto& s : steps) {
      auto found = old_to_new_.find(s->action);
      if (found == old_to_new_.end()) throw InternalError(kUnknownAction);
      // The compiled step keeps its time, parameters and duration, if it has one. Instance and
      // post-condition are left null.
      out->steps[time].push_back(
          s->has_duration
              ? std::make_shared<TimeTriggeredStep>(time, found->second,
                                                    s->parameters, s->duration,
                                                    nullptr, nullptr)
              : std::make_shared<TimeTriggeredStep>(
                    time, found->second, s->parameters, nullptr, nullptr));
    }
  }
  return out;
}

// Turns facts about elements back into facts about sets: f(a, 1) = true, f(b, 1) = false and f(c,
// 1) = true become f(1) = {a, c}. Conjuncts about other fluents are kept and come first. Elements
// are grouped by the pointer of the rebuilt set reference, so equal references have to be the same
// node.
Node* SetCompiler::rewrite_post_condition(Node* post) const {
  if (post == nullptr) return nullptr;
  ExpressionFactory& f = input_problem_->env().expression_factory();
  std::vector<Node*> kept;
  std::vector<Node*> order;
  std::unordered_map<Node*, std::vector<Node*>> sets;
  // A post-condition that is not a conjunction is its only conjunct.
  std::vector<Node*> conjuncts(post->begin(), post->end());
  if (!f.is_and(post)) conjuncts = {post};
  for (Node* c : conjuncts) {
    Node* r = c->arity() > 0 ? c->child(0) : nullptr;
    // A compiled element fluent has at least the element as argument, so a left side without
    // arguments cannot be one.
    if (r == nullptr || r->arity() == 0 || c->arity() < 2) {
      kept.push_back(c);
      continue;
    }
    auto found = new_to_old_fluents_.find(f.get_fluent_from_reference(r));
    if (found == new_to_old_fluents_.end()) {
      kept.push_back(c);
      continue;
    }
    // An element stated to be false is no member and is left out.
    if (!f.get_boolean_constant(c->child(1))) continue;
    // The element is the first argument of a compiled element fluent.
    std::vector<Node*> args(r->begin() + 1, r->end());
    Node* set_ref = f.make_fluent_reference(found->second, args);
    auto [entry, fresh] = sets.try_emplace(set_ref);
    // `sets` is unordered, so the order of first appearance is kept here to make the resulting
    // conjunction repeatable.
    if (fresh) order.push_back(set_ref);
    entry->second.push_back(r->child(0));
  }
  for (Node* ref : order)
    kept.push_back(f.make_equals(ref, f.make_set_constant(sets[ref])));
  return f.make_and(kept);
}

// Restores the input problem's actions and set-valued post-conditions in a new plan of the same
// kind. A null pointer fails both casts and raises the final error.
std::shared_ptr<Plan> SetCompiler::map_back(std::shared_ptr<Plan> plan) const {
  if (auto pot = std::dynamic_pointer_cast<POTPlan>(plan)) {
    auto out = std::make_shared<POTPlan>(pot->env());
    std::unordered_map<POTPlan::StepPtr, POTPlan::StepPtr> image;
    for (const auto& s : pot->ordered_steps()) {
      const auto& action = old_action(s->action);
      // Steps are created in a first pass, since a precedence needs both of its ends to exist in
      // the new plan.
      image.emplace(
          s, out->add_step(s->delay, action, s->parameters, s->duration,
                           rewrite_post_condition(s->post_condition), nullptr));
    }
    for (const auto& s : pot->ordered_steps()) {
      for (const auto& before : pot->predecessors(s)) {
        auto found = image.find(before);
        // A predecessor outside the plan's ordered steps was never given an image.
        if (found == image.end())
          throw InternalError(
              "Trying to set the precedence of a node that does not belong to "
              "this POTPlan");
        out->add_precedence(found->second, image.at(s));
      }
    }
    return out;
  }
  if (auto tt = std::dynamic_pointer_cast<TimeTriggeredPlan>(plan)) {
    auto out = std::make_shared<TimeTriggeredPlan>(tt->env());
    for (const auto& [time, steps] : tt->steps) {
      for (const auto& s : steps) {
        const auto& action = old_action(s->action);
        // Start times are the keys of `steps`, so steps sharing an instant stay together and in
        // order.
        out->steps[time].push_back(std::make_shared<TimeTriggeredStep>(
            time, action, s->parameters, s->duration,
            rewrite_post_condition(s->post_condition), nullptr));
      }
    }
    return out;
  }
  throw InternalError("Unknown plan kind to be converted by the set compiler");
}

}  // namespace vesko::model
