// A fluent f of user type U becomes the boolean fluent f(..., ut: U). Its
// uses must be assignments and comparisons with an instance, which become
// conjunctions over U's instances with exactly one true conjunct; the
// instances of U's subtypes are values of f too, so they are enumerated
// with U's own.

#include "planner/compilers/usertype_fluents_compiler.h"

#include "planner/compilers/plan_mapping.h"
#include "planner/compilers/problem_parts.h"
#include "planner/model/action.h"
#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/expression_factory.h"
#include "planner/model/expression_printer.h"
#include "planner/model/fluent.h"
#include "planner/model/instance.h"
#include "planner/model/model_factory.h"
#include "planner/model/parameter.h"
#include "planner/model/problem_instance.h"
#include "planner/model/types.h"
#include "planner/model/user_type.h"
#include "planner/plans/time_triggered_plan.h"

namespace vesko::model {

UserTypeFluentsSubstituter::UserTypeFluentsSubstituter(
    Environment& env, std::unordered_map<Node*, Node*> fluent_reference_map,
    std::shared_ptr<ProblemInstanceImpl> problem)
    : ExpressionIdentity(env),
      fluent_reference_map(std::move(fluent_reference_map)),
      problem_(std::move(problem)) {
  ExpressionFactory& ef = env.expression_factory();
  // Inverts the map so that rewrite can go from a replacement fluent back to the one it stands
  // for, both to detect leftovers and to name the original in the error. The member is reached
  // through `this->` because the parameter of the same name has already been moved from.
  for (const auto& [from, to] : this->fluent_reference_map)
    replaced_[ef.get_fluent_from_reference(to).get()] =
        ef.get_fluent_from_reference(from);
}

std::shared_ptr<FluentImpl> UserTypeFluentsSubstituter::replacement(
    Node* r) const {
  ExpressionFactory& ef = factory();
  // The map is keyed by argument-less references, so any reference is first reduced to that form:
  // f(a) and f(b) both look up f(). Keys are compared as node pointers, which relies on the
  // factory returning the same node for the same fluent and arguments.
  auto found = fluent_reference_map.find(
      ef.make_fluent_reference(ef.get_fluent_from_reference(r), {}));
  if (found == fluent_reference_map.end()) return nullptr;
  return ef.get_fluent_from_reference(found->second);
}

// For a replaced fluent the result is deliberately one argument short: f(a) becomes g(a), although
// g also takes the instance. expand supplies that last argument under an assignment or comparison,
// and rewrite refuses any short reference that remains. The arguments are checked as they stand in
// `e`, before their walked values are used.
Node* UserTypeFluentsSubstituter::walk_fluent_reference(Node* e) const {
  ExpressionFactory& ef = factory();
  for (Node* a : *e)
    if (!ef.is_constant_reference(a) && !ef.is_instance_reference(a) &&
        !ef.is_constant(a))
      throw InternalError(
          "The UserTypeFluentsSubstituter works only with fluents with "
          "constant parameters!");
  auto g = replacement(e);
  return ef.make_fluent_reference(
      g != nullptr ? g : ef.get_fluent_from_reference(e), child_values(e));
}

// Takes the unwalked operands, whose walked values must already be memoized, and a fluent side
// that has a replacement. With instances o1, o2 and o3, f(a) := o2 gives g(a, o1) := false, g(a,
// o2) := true and g(a, o3) := false; passing make_equals instead gives the same three conjuncts as
// equalities.
Node* UserTypeFluentsSubstituter::expand(
    Node* fluent_side, Node* instance_side,
    Node* (ExpressionFactory::*make)(Node*, Node*)) const {
  ExpressionFactory& ef = factory();
  auto lifted = ef.get_fluent_from_reference(fluent_side);
  // The memoized reference already names the replacement and holds the rewritten arguments, so
  // only the instance has to be appended.
  Node* ref = memoized_value(fluent_side);
  auto g = ef.get_fluent_from_reference(ref);
  std::vector<Node*> args(ref->begin(), ref->end());
  auto value = ef.get_instance_from_reference(memoized_value(instance_side));
  bool found = false;
  std::vector<Node*> conjuncts;
  // Reserves the last position, which each pass of the loop overwrites; it must stay last to match
  // the "ut" parameter that do_computation appends.
  args.push_back(nullptr);
  // The instances come from the original fluent's type, since the replacement's own type is
  // Boolean and no longer tells which values are possible.
  for (const auto& [name, i] : problem_->instances(lifted->type())) {
    args.back() = ef.make_instance_reference(i);
    found = found || i == value;
    conjuncts.push_back((ef.*make)(ef.make_fluent_reference(g, args),
                                   ef.make_boolean_constant(i == value)));
  }
  // Without a match every conjunct would carry false, so an assignment would leave the fluent with
  // no value at all; that is an error here.
  if (!found) {
    InternalError err("The instance ");
    err << value->name() << " is not a value of fluent " << lifted->name();
    throw err;
  }
  return ef.make_and(conjuncts);
}

Node* UserTypeFluentsSubstituter::walk_assign(Node* e) const {
  ExpressionFactory& ef = factory();
  Node* target = e->child(0);
  // The test looks at the original target, because its walked form already names the Boolean
  // replacement and would not be recognised as user-typed.
  if (!ef.is_fluent_reference(target) ||
      !ef.get_fluent_from_reference(target)->type()->is_user_defined() ||
      replacement(target) == nullptr)
    return ExpressionIdentity::walk_assign(e);
  // The right side is judged after its walk, so anything that has not become an instance reference
  // by then, such as another fluent, is rejected.
  if (!ef.is_instance_reference(child_value(e, 1)))
    throw InternalError(
        "The UserTypeFluentsSubstituter supports only constant value as "
        "right-value assignment!");
  return expand(target, e->child(1), &ExpressionFactory::make_assign);
}

Node* UserTypeFluentsSubstituter::walk_equals(Node* e) const {
  ExpressionFactory& ef = factory();
  Node* a = e->child(0);
  Node* b = e->child(1);
  // The operands may come in either order, and expand gets the fluent first in both cases, so o ==
  // f(a) and f(a) == o yield the same conjunction. An equality between two replaced fluents
  // matches neither case and falls through to the identity walk, which leaves short references for
  // rewrite to refuse.
  auto replaced = [&](Node* x) {
    return ef.is_fluent_reference(x) && replacement(x) != nullptr;
  };
  if (replaced(a) && ef.is_instance_reference(b))
    return expand(a, b, &ExpressionFactory::make_equals);
  if (replaced(b) && ef.is_instance_reference(a))
    return expand(b, a, &ExpressionFactory::make_equals);
  return ExpressionIdentity::walk_equals(e);
}

Node* UserTypeFluentsSubstituter::rewrite(Node* e) const {
  Node* result = (*this)(e);
  ExpressionFactory& ef = factory();
  // The check runs on the finished result because a short reference is normal during the walk,
  // until its parent expands it. An explicit stack replaces recursion, so deep expressions do not
  // use up the call stack.
  std::vector<Node*> pending{result};
  while (!pending.empty()) {
    Node* n = pending.back();
    pending.pop_back();
    if (ef.is_fluent_reference(n)) {
      auto f = ef.get_fluent_from_reference(n);
      auto lifted = replaced_.find(f.get());
      // A replacement with two parameters is complete as g(a, o), where 2 + 1 differs from 2, and
      // left over as g(a), where 1 + 1 equals 2.
      if (lifted != replaced_.end() && n->arity() + 1 == f->arity()) {
        InternalError err("The fluent ");
        err << lifted->second->name()
            << " holds instances and can only be assigned or compared with "
               "an instance: "
            << print_expression(e);
        throw err;
      }
    }
    for (Node* c : *n) pending.push_back(c);
  }
  return result;
}

UserTypeFluentsCompiler::UserTypeFluentsCompiler(
    const std::shared_ptr<ProblemInstanceImpl>& problem)
    : BasicTransformer(problem) {}

UserTypeFluentsCompiler::~UserTypeFluentsCompiler() = default;

namespace {

// One expression per assignment of a rewritten conjunction of assignments,
// under the same timing.
void split_into(ExpressionFactory& ef, Node* r, std::vector<Node*>& out) {
  Node* timing = nullptr;
  Node* body = r;
  if (ef.is_temporal_expression(r)) {
    timing = r->child(0);
    body = r->child(1);
  }
  // Only the first conjunct is tested, which suffices for what expand builds, as its conjuncts are
  // all of one kind. For example, a timing t over the conjunction of two assignments becomes two
  // temporal expressions, each under t. A conjunction of equalities, an empty one or any other
  // expression is passed on whole.
  if (ef.is_and(body) && body->arity() > 0 && ef.is_assign(body->child(0))) {
    for (Node* c : *body)
      out.push_back(timing == nullptr ? c
                                      : ef.make_temporal_expression(timing, c));
    return;
  }
  out.push_back(r);
}

}  // namespace

// Fluents come first, because each substituter needs the complete reference map, and actions come
// before metrics, because the new cost table is filled while the actions are rebuilt. The two
// new-to-old maps filled on the way are what map_back relies on.
void UserTypeFluentsCompiler::do_computation() {
  Environment& env = input_problem_->env();
  ExpressionFactory& ef = env.expression_factory();
  ModelFactory& mf = *env.model_factory();
  std::vector<std::shared_ptr<ConstantImpl>> constants;
  for (const auto& [n, c] : input_problem_->constants()) constants.push_back(c);
  std::vector<std::shared_ptr<InstanceImpl>> instances;
  for (const auto& [n, i] : input_problem_->instances()) instances.push_back(i);
  std::vector<std::shared_ptr<UserTypeImpl>> user_types;
  for (const auto& [n, t] : input_problem_->user_types())
    user_types.push_back(t);

  std::vector<std::shared_ptr<FluentImpl>> fluents;
  std::unordered_map<Node*, Node*> references;
  for (const auto& [name, f] : input_problem_->fluents()) {
    if (!f->type()->is_user_defined()) {
      fluents.push_back(f);
      continue;
    }
    std::vector<std::shared_ptr<ParameterImpl>> params;
    for (const auto& p : f->parameters())
      params.push_back(std::make_shared<ParameterImpl>(p->name(), p->type()));
    // The instance parameter goes last: expand appends its argument there, and map_back takes it
    // off the end again.
    params.push_back(std::make_shared<ParameterImpl>("ut", f->type()));
    auto b = mf.make_fluent(name, mf.make_boolean_type(), {}, params);
    fluents.push_back(b);
    new_to_old_fluents[b] = f;
    references[ef.make_fluent_reference(f, {})] =
        ef.make_fluent_reference(b, {});
  }

  // `metric` is a plain pointer into `input_costs`, which therefore has to stay alive through the
  // action loop. When it is null, no costs are looked up.
  const auto input_costs = split_metrics(*input_problem_, nullptr);
  const MinimizeActionCost* metric = input_costs.get();

  std::vector<std::shared_ptr<ActionImpl>> actions;
  std::unordered_map<std::shared_ptr<ActionImpl>, Node*> costs;
  for (const auto& [name, a] : input_problem_->actions()) {
    if (a->has_parameters())
      throw InternalError(
          "UserTypeFluentsCompiler transformer only works with ground "
          "actions!");
    if (!a->simulated_effects().empty())
      throw InternalError(
          "Usertype fluents compiler cannot be applied to problem with "
          "simulated effects");
    UserTypeFluentsSubstituter s(env, references, input_problem_);
    std::vector<Node*> body;
    for (Node* e : a->expressions()) split_into(ef, s.rewrite(e), body);
    auto made = mf.make_action(name, {}, a->is_process(), {}, body, {});
    actions.push_back(made);
    new_to_old_actions[made] = a;
    if (metric != nullptr) {
      auto cost = metric->costs.find(a);
      // Once there is a cost metric, every action needs an entry in it; a missing one is an error,
      // not a cost of zero.
      if (cost == metric->costs.end()) {
        InternalError err("The following action does not have a cost: ");
        err << name;
        throw err;
      }
      costs[made] = s.rewrite(cost->second);
    }
  }

  UserTypeFluentsSubstituter s0(env, references, input_problem_);
  std::vector<Node*> expressions;
  for (Node* e : input_problem_->expressions())
    split_into(ef, s0.rewrite(e), expressions);
  std::vector<std::pair<Node*, Node*>> orderings;
  for (const auto& [x, y] : input_problem_->labels_orderings())
    orderings.emplace_back(s0.rewrite(x), s0.rewrite(y));
  std::vector<std::shared_ptr<PlanQualityMetric>> metrics;
  for (const auto& m : input_problem_->metrics()) {
    switch (m->kind) {
      case MINIMIZE_ACTION_COST: {
        // The table built in the action loop is used because the input metric is keyed by the old
        // actions, which the output problem does not contain.
        auto made = std::make_shared<MinimizeActionCost>();
        made->costs = costs;
        metrics.push_back(made);
        break;
      }
      case MINIMIZE_EXPRESSION_ON_FINAL_VALUE:
        metrics.push_back(std::make_shared<MinimizeExpressionOnFinalValue>(
            s0.rewrite(static_cast<const MinimizeExpressionOnFinalValue&>(*m)
                           .expression)));
        break;
      case MAXIMIZE_EXPRESSION_ON_FINAL_VALUE:
        metrics.push_back(std::make_shared<MaximizeExpressionOnFinalValue>(
            s0.rewrite(static_cast<const MaximizeExpressionOnFinalValue&>(*m)
                           .expression)));
        break;
      default:
        metrics.push_back(m);
    }
  }
  output_problem_ = mf.make_problem_instance(
      actions, fluents, constants, instances, user_types, expressions,
      orderings, metrics, input_problem_->no_moving_targets());
}

std::shared_ptr<Plan> UserTypeFluentsCompiler::map_back(
    std::shared_ptr<Plan> plan) const {
  ExpressionFactory& ef = input_problem_->env().expression_factory();
  return map_plan(
      plan,
      [&](StepFields& s) {
        // The lambda edits the step in place. Every action of the output problem was recorded by
        // do_computation, so a failed lookup means that the plan does not belong to this
        // compilation.
        auto found = new_to_old_actions.find(s.action);
        if (found == new_to_old_actions.end())
          throw InternalError(
              "Found an action that is unknown to the usertype fluents "
              "compiler!");
        s.action = found->second;
        s.parameters.clear();
        s.instance = nullptr;
        s.has_duration = true;
        if (s.post_condition == nullptr) return;
        std::vector<Node*> conjuncts;
        if (ef.is_and(s.post_condition))
          conjuncts.assign(s.post_condition->begin(), s.post_condition->end());
        else
          conjuncts.push_back(s.post_condition);
        std::vector<Node*> kept;
        for (Node* c : conjuncts) {
          // The first operand names a fluent when it has operands (one that
          // does not raises the factory's error); a leaf is kept as it is.
          Node* lhs = c->arity() > 0 ? c->child(0) : nullptr;
          if (lhs == nullptr || lhs->arity() == 0) {
            kept.push_back(c);
            continue;
          }
          auto old = new_to_old_fluents.find(ef.get_fluent_from_reference(lhs));
          // Conjuncts about fluents that were not replaced stay as they are.
          if (old == new_to_old_fluents.end() || c->arity() < 2) {
            kept.push_back(c);
            continue;
          }
          // Turns the expansion back: of g(a, o1) == false and g(a, o2) == true, the first is
          // dropped, since it only says which value f(a) does not have, and the second becomes
          // f(a) == o2.
          if (!ef.get_boolean_constant(c->child(1))) continue;
          // Everything but the last argument belongs to the original fluent; the last one is the
          // instance and becomes the right side of the equality.
          std::vector<Node*> args(lhs->begin(), lhs->end() - 1);
          kept.push_back(
              ef.make_equals(ef.make_fluent_reference(old->second, args),
                             lhs->child(lhs->arity() - 1)));
        }
        s.post_condition = ef.make_and(kept);
      },
      "Unknown plan kind to be converted by the usertype fluents compiler");
}

BasicTransformer::Step UserTypeFluentsCompiler::map_back(
    std::shared_ptr<InstanceImpl>, std::shared_ptr<ActionImpl>,
    std::vector<Node*>) const {
  throw InternalError("Not supported!");
}

std::vector<BasicTransformer::ForwardStep> UserTypeFluentsCompiler::map_forward(
    std::shared_ptr<InstanceImpl>, std::shared_ptr<ActionImpl>,
    std::vector<Node*>) const {
  throw InternalError("Not supported!");
}

std::shared_ptr<TimeTriggeredPlan> UserTypeFluentsCompiler::map_forward(
    std::shared_ptr<TimeTriggeredPlan>) const {
  throw InternalError("Not supported!");
}

}  // namespace vesko::model
