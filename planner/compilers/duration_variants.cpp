/*
 * Translates actions and plan steps between an input problem and an output problem in which some
 * actions were replaced by variants for ranges of durations. The lookups rest on two tables that a
 * derived compiler fills, one from variant to input action and one the other way, and an action
 * absent from both is accepted only if it is the input problem's own object. Plan mapping
 * therefore makes sense only after the tables are complete.
 */
#include "planner/compilers/duration_variants.h"

#include "planner/compilers/plan_mapping.h"
#include "planner/model/action.h"
#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/expression_factory.h"
#include "planner/model/expression_simplifier.h"
#include "planner/model/expression_substituter.h"
#include "planner/model/problem_instance.h"
#include "planner/plans/time_triggered_plan.h"

namespace vesko::model {

namespace {

const char kUnknownAction[] =
    "Found an action that is unknown to the transformer!";

}  // namespace

DurationVariantCompiler::DurationVariantCompiler(
    const std::shared_ptr<ProblemInstanceImpl>& problem)
    : BasicTransformer(problem) {}

DurationVariantCompiler::~DurationVariantCompiler() = default;

// The result refers either into the table or to the argument itself, so the caller must keep `a`
// alive while using it.
const std::shared_ptr<ActionImpl>& DurationVariantCompiler::old_action(
    const std::shared_ptr<ActionImpl>& a) const {
  auto found = new_to_old_.find(a);
  if (found != new_to_old_.end()) return found->second;
  if (!is_carried_over(a)) throw InternalError(kUnknownAction);
  return a;
}

bool DurationVariantCompiler::is_carried_over(
    const std::shared_ptr<ActionImpl>& a) const {
  // An entry with an empty variant list still counts as listed, so an action left without variants
  // is not taken for a carried-over one. The null test comes first because the name is read below.
  if (a == nullptr || old_to_new_.count(a) != 0) return false;
  const auto& inputs = input_problem_->actions();
  auto found = inputs.find(a->name());
  return found != inputs.end() && found->second == a;
}

DurationVariantCompiler::Variants DurationVariantCompiler::variants_of(
    const std::shared_ptr<ActionImpl>& a) const {
  auto found = old_to_new_.find(a);
  if (found != old_to_new_.end()) return found->second;
  if (!is_carried_over(a)) throw InternalError(kUnknownAction);
  return {{a, input_problem_->env().expression_factory().make_boolean_constant(
                  true)}};
}

std::vector<std::shared_ptr<ActionImpl>>
DurationVariantCompiler::input_actions() const {
  std::vector<std::shared_ptr<ActionImpl>> all;
  all.reserve(input_problem_->actions().size());
  for (const auto& [name, a] : input_problem_->actions()) all.push_back(a);
  return all;
}

bool DurationVariantCompiler::keep_input_problem(
    const std::vector<std::shared_ptr<ActionImpl>>& actions) {
  const ProblemInstanceImpl& p = *input_problem_;
  // The equal sizes keep the iterator `a` in range during the lockstep walk below.
  if (!p.is_shared() || actions.size() != p.actions().size()) return false;
  for (const auto& m : p.metrics())
    if (m->kind == MINIMIZE_ACTION_COST) return false;
  auto a = actions.begin();
  for (const auto& [name, x] : p.actions())
    if (*a++ != x) return false;
  output_problem_ = input_problem_;
  return true;
}

std::shared_ptr<Plan> DurationVariantCompiler::map_back(
    std::shared_ptr<Plan> plan) const {
  return map_plan(
      plan, [&](StepFields& s) { s.action = old_action(s.action); },
      "Unknown plan kind to be converted by the transformer");
}

BasicTransformer::Step DurationVariantCompiler::map_back(
    std::shared_ptr<InstanceImpl> instance, std::shared_ptr<ActionImpl> action,
    std::vector<Node*> parameters) const {
  return {std::move(instance), old_action(action), std::move(parameters)};
}

std::vector<BasicTransformer::ForwardStep> DurationVariantCompiler::map_forward(
    std::shared_ptr<InstanceImpl> instance, std::shared_ptr<ActionImpl> action,
    std::vector<Node*> parameters) const {
  std::vector<ForwardStep> out;
  for (const auto& [variant, condition] : variants_of(action))
    out.emplace_back(instance, variant, parameters, condition);
  return out;
}

std::shared_ptr<TimeTriggeredPlan> DurationVariantCompiler::map_forward(
    std::shared_ptr<TimeTriggeredPlan> plan) const {
  if (plan == nullptr)
    throw InternalError("Unknown plan kind to be converted by the transformer");
  Environment& env = plan->env();
  ExpressionFactory& f = env.expression_factory();
  ExpressionSimplifier simplifier(env);
  Node* yes = f.make_boolean_constant(true);
  return map_time_triggered_plan(*plan, [&](StepFields& s) {
    const Variants variants = variants_of(s.action);
    // The step's duration replaces the anchor, so the condition can fold to a constant: with
    // variants for duration < 5 and duration >= 5, a step of 5 fails the first and takes the
    // second.
    ExpressionSubstituter at_duration(
        env, {{f.make_duration_anchor(), f.make_rational_constant(s.duration)}},
        {}, false);
    for (const auto& [variant, condition] : variants) {
      // Comparing node pointers relies on the factory giving one node per constant. The action is
      // overwritten only after a match, so the error below still names the input action.
      if (simplifier(at_duration(condition)) != yes) continue;
      s.action = variant;
      s.has_duration = true;
      s.post_condition = nullptr;
      s.instance = nullptr;
      return;
    }
    throw InternalError("No variant of ")
        << s.action->name() << " admits the duration " << s.duration;
  });
}

}  // namespace vesko::model
