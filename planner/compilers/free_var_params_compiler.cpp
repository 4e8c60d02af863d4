/*
 * Replaces fluent references nested inside other references, and those read by Boolean
 * assignments, with new action parameters tied to the read by an equality condition.
 * do_computation first collects an action's reads in a table ordered by depth, then rewrites the
 * action's expressions once per read, and at the end builds the output problem. On the way it
 * fills new_to_old_, which the backward plan mapping looks up, so a plan can be mapped back only
 * after the computation has run.
 */
#include "planner/compilers/free_var_params_compiler.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "planner/compilers/plan_mapping.h"
#include "planner/compilers/problem_parts.h"
#include "planner/model/action.h"
#include "planner/model/constant.h"
#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/expression_factory.h"
#include "planner/model/expression_payload.h"
#include "planner/model/expression_substituter.h"
#include "planner/model/fluent.h"
#include "planner/model/model_factory.h"
#include "planner/model/parameter.h"
#include "planner/model/problem_instance.h"
#include "planner/model/type_checker.h"
#include "planner/model/types.h"
#include "planner/plans/time_triggered_plan.h"

namespace vesko::model {

// A fluent without arguments counts too, since it still reads the state.
NodeSet ExpressionFunApply::walk_fluent_reference(Node* e) const {
  NodeSet r = children_union(e);
  r.insert(e);
  return r;
}

NodeSet ExpressionFunApply::walk_constant_reference(Node* e) const {
  // A constant without arguments has nothing nested in it, so it adds nothing to the set.
  if (e->arity() == 0) return {};
  NodeSet r = children_union(e);
  r.insert(e);
  return r;
}

namespace {

const char kUnknownAction[] =
    "Found an action that is unknown to the transformer!";

// Ordering by id rather than by address keeps the numbering of the added parameters the same from
// run to run.
struct ById {
  bool operator()(const Node* a, const Node* b) const {
    return a->id() < b->id();
  }
};

// Occurrences (interval over reference) by the number of fluent references
// in the reference, deepest first; within a level in creation order.
using LevelTable =
    std::map<std::uint64_t, std::set<Node*, ById>, std::greater<>>;

bool is_effect_on(ExpressionFactory& f, Node* b, Node* target) {
  return (f.is_assign(b) || f.is_increase(b) || f.is_decrease(b) ||
          f.is_in_assign(b)) &&
         b->child(0) == target;
}

// Whether the compiler may add a parameter for `body`: only for a reference
// among the arguments of a fluent or constant reference, or for a fluent
// that an assignment reads. Read off the kind bits, so most statements are
// not walked.
bool may_add_parameters(ExpressionFactory& f, Node* body) {
  constexpr std::uint64_t kRef = kind_bit(kFluentReference);
  if ((body->kinds() & kRef) == 0) return false;
  // Passes an assignment of whatever type; do_computation tests later that the target is Boolean.
  // A true result here may therefore still end with no parameter added.
  if (f.is_assign(body) && (body->child(1)->kinds() & kRef) != 0) return true;
  std::vector<Node*> pending{body};
  while (!pending.empty()) {
    Node* n = pending.back();
    pending.pop_back();
    // A subtree without a fluent reference is cut off here, as is a node whose payload hides its
    // children.
    if (n == nullptr || (n->kinds() & kRef) == 0 ||
        !n->payload()->shows_children())
      continue;
    const bool reference =
        f.is_fluent_reference(n) || f.is_constant_reference(n);
    for (Node* c : *n) {
      if (c == nullptr) continue;
      if (reference && (c->kinds() & kRef) != 0) return true;
      pending.push_back(c);
    }
  }
  return false;
}

}  // namespace

FreeVarParamsCompiler::FreeVarParamsCompiler(
    const std::shared_ptr<ProblemInstanceImpl>& problem)
    : BasicTransformer(problem) {}

FreeVarParamsCompiler::~FreeVarParamsCompiler() = default;

void FreeVarParamsCompiler::do_computation() {
  const ProblemInstanceImpl& p = *input_problem_;
  Environment& env = p.env();
  ExpressionFactory& f = env.expression_factory();
  ModelFactory& mf = *env.model_factory();
  require_flat(p, "This phase can be only applied to flattened models!");
  if (!p.metrics().empty())
    throw InternalError(
        "The free var params compiler does not support metrics");
  ProblemParts parts = problem_symbols(p);

  ExpressionFreeVars fv(env);
  ExpressionFunApply applications(env);
  ExpressionTypeChecker types(env);
  Node* at_start = f.make_point_interval(f.make_start_anchor());
  // An expression without timing counts as read at the start, so it shares its parameters with
  // expressions timed at that same interval.
  auto split = [&](Node* e) -> std::pair<Node*, Node*> {
    if (f.is_temporal_expression(e)) return {e->child(0), e->child(1)};
    return {at_start, e};
  };
  auto finite = [&](Node* a) {
    auto type = f.is_fluent_reference(a)
                    ? f.get_fluent_from_reference(a)->type()
                    : f.get_constant_from_reference(a)->type();
    return type->is_finite_domain();
  };

  std::vector<std::shared_ptr<ActionImpl>> actions;
  bool changed = false;
  for (const auto& [name, a] : p.actions()) {
    bool candidate = false;
    for (Node* e : a->expressions())
      candidate = candidate || may_add_parameters(f, split(e).second);
    if (!candidate) {
      actions.push_back(a);
      new_to_old_.emplace(a, a);
      continue;
    }
    // Maps depth to reads. A reference read at two different intervals makes two entries and so
    // gets two parameters, because its value may change in between.
    LevelTable levels;
    auto record = [&](Node* interval, Node* ref) {
      levels[fv(ref).size()].insert(f.make_temporal_expression(interval, ref));
    };
    for (Node* e : a->expressions()) {
      auto [interval, body] = split(e);
      const NodeSet& apps = applications(body);
      bool all_finite = true;
      for (Node* x : apps) all_finite = all_finite && finite(x);
      // One application with an infinite type anywhere in the body leaves the whole expression out
      // of the table.
      if (!all_finite) continue;
      for (Node* x : apps) {
        if (fv(x).empty()) continue;
        // In a Boolean assignment a read in the value counts even when it is no argument: b := c
        // becomes b := _p0 with the condition c == _p0.
        if (f.is_assign(body) && types(body->child(0))->is_boolean() &&
            fv(body->child(1)).count(x))
          record(interval, x);
        for (Node* c : *x)
          if (f.is_fluent_reference(c)) record(interval, c);
      }
    }
    if (levels.empty()) {
      actions.push_back(a);
      new_to_old_.emplace(a, a);
      continue;
    }
    auto params = a->parameters();
    std::vector<Node*> exprs(a->expressions().begin(), a->expressions().end());
    int counter = 0;
    // Outer references must go first. With clear(next(pos)), next(pos) becomes _p0 and leaves
    // next(pos) == _p0; then pos becomes _p1, giving clear(_p0), next(_p1) == _p0 and pos == _p1.
    // The other way round, next(pos) would no longer occur when its turn came.
    for (const auto& [level, occurrences] : levels) {
      for (Node* occurrence : occurrences) {
        Node* interval_t = occurrence->child(0);
        Node* ref = occurrence->child(1);
        auto param = std::make_shared<ParameterImpl>(
            "_p" + std::to_string(counter++),
            f.get_fluent_from_reference(ref)->type());
        // Added parameters go behind the action's own, which lets map_back drop them by cutting
        // the list.
        params.push_back(param);
        Node* value = f.make_parameter_reference(param);
        ExpressionSubstituter substituter(env, {{ref, value}}, {}, false);
        std::vector<Node*> next;
        for (Node* e : exprs) {
          auto [interval, body] = split(e);
          // The other intervals have their own parameter for this reference, so their expressions
          // stay as they are in this round.
          if (interval != interval_t || !fv(body).count(ref)) {
            next.push_back(e);
            continue;
          }
          Node* condition =
              f.make_temporal_expression(interval, f.make_equals(ref, value));
          if (is_effect_on(f, body, ref)) {
            // The written fluent stays the target; only its reads change.
            if (!fv(body->child(1)).count(ref)) {
              // A plain write does not read the old value, so no condition is added for it.
              next.push_back(e);
              continue;
            }
            next.push_back(f.make_temporal_expression(
                interval, f.make_with_children(
                              body, {ref, substituter(body->child(1))})));
          } else {
            // Covers effects on other fluents too: at(pos) := true becomes at(_p0) := true, as pos
            // is only an argument of the target.
            next.push_back(substituter(e));
          }
          next.push_back(condition);
        }
        exprs = std::move(next);
      }
    }
    auto made = mf.make_action(a->name(), {}, a->is_process(), params, exprs,
                               a->simulated_effects());
    actions.push_back(made);
    new_to_old_.emplace(made, a);
    // The factory may hand back the input action itself when the parts are equal, so identity
    // decides whether anything changed.
    changed = changed || made != a;
  }
  // The same parts make the same registered problem: the input itself.
  if (!changed && p.is_shared()) {
    output_problem_ = input_problem_;
    return;
  }
  std::vector<Node*> expressions(p.expressions().begin(),
                                 p.expressions().end());
  std::vector<std::pair<Node*, Node*>> orderings(p.labels_orderings().begin(),
                                                 p.labels_orderings().end());
  // Expressions of the problem itself are passed on unrewritten. The metrics are empty because a
  // problem that has them was refused at the start.
  output_problem_ = mf.make_problem_instance(
      actions, parts.fluents, parts.constants, parts.instances,
      parts.user_types, expressions, orderings, {},
      input_problem_->no_moving_targets());
}

const std::shared_ptr<ActionImpl>& FreeVarParamsCompiler::old_action(
    const std::shared_ptr<ActionImpl>& a) const {
  auto found = new_to_old_.find(a);
  if (found == new_to_old_.end()) throw InternalError(kUnknownAction);
  return found->second;
}

std::shared_ptr<Plan> FreeVarParamsCompiler::map_back(
    std::shared_ptr<Plan> plan) const {
  return map_plan(
      plan,
      [&](StepFields& s) {
        s.action = old_action(s.action);
        const std::size_t n = s.action->parameters().size();
        // Checked before the cut, since resize would otherwise fill a short list with null values.
        if (s.parameters.size() < n)
          throw InternalError("A step of ")
              << s.action->name()
              << " has fewer parameter values than the action has parameters";
        s.parameters.resize(n);
      },
      "Unknown plan kind to be converted by the transformer");
}

BasicTransformer::Step FreeVarParamsCompiler::map_back(
    std::shared_ptr<InstanceImpl> instance, std::shared_ptr<ActionImpl> action,
    std::vector<Node*> parameters) const {
  return {std::move(instance), old_action(action), std::move(parameters)};
}

std::vector<BasicTransformer::ForwardStep> FreeVarParamsCompiler::map_forward(
    std::shared_ptr<InstanceImpl>, std::shared_ptr<ActionImpl>,
    std::vector<Node*>) const {
  throw InternalError("Not supported!");
}

std::shared_ptr<TimeTriggeredPlan> FreeVarParamsCompiler::map_forward(
    std::shared_ptr<TimeTriggeredPlan>) const {
  throw InternalError("Not supported!");
}

}  // namespace vesko::model
