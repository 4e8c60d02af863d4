// An uncertain action [l, u] becomes an action of duration u. An end
// assignment f := v of it is made three times: on the sigma copy of f at
// start + l, on f at the end, and as the condition that the copy holds v
// over (start + l, end]. Whatever else mentions fluents with copies holds,
// or happens, for each combination of originals and copies, so that a
// plan that is valid whenever the action really ends is valid here.

#include "planner/compilers/temporal_uncertainty_compiler.h"

#include "planner/compilers/plan_mapping.h"
#include "planner/compilers/problem_parts.h"
#include "planner/model/action.h"
#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/expression_factory.h"
#include "planner/model/expression_free_vars.h"
#include "planner/model/expression_payload.h"
#include "planner/model/expression_printer.h"
#include "planner/model/expression_simplifier.h"
#include "planner/model/expression_substituter.h"
#include "planner/model/fluent.h"
#include "planner/model/log.h"
#include "planner/model/model_factory.h"
#include "planner/model/parameter.h"
#include "planner/model/problem_instance.h"
#include "planner/model/user_type.h"
#include "planner/plans/time_triggered_plan.h"

namespace vesko::model {
namespace {

// Writes the parts to the log stream, and does nothing when the level is below DEBUG or no stream
// is set. The Log object is made before the parts are written and lives until after them.
// Arguments are evaluated by the caller even when nothing is written.
template <class... Parts>
void debug(const Parts&... parts) {
  if (Log::reporting_level_ < DEBUG || Log::stream_ == nullptr) return;
  Log line(DEBUG);
  ((*Log::stream_ << parts), ...);
}

const char* kUnknownAction =
    "Found an action that is unknown to the temporal uncertainty compiler!";

}  // namespace

// Doubles the set once per renaming, applying each one to everything gathered so far. With copies
// f' and g', f < g grows to f < g, f' < g and then also f < g', f' < g'. The size can thus reach
// 2^n for n renamings, which is why the count is checked before any work starts. Renamings that
// change nothing add no entry, and with no renamings the condition comes back alone.
std::unordered_set<Node*> expand_condition(
    Environment& env, Node* condition,
    const std::unordered_map<Node*, Node*>& renamings,
    std::size_t max_entries) {
  if (renamings.size() > max_entries) {
    InternalError err("Too many fluents with sigma copies in one expression (");
    err << renamings.size() << ", at most " << max_entries << ")";
    throw err;
  }
  std::unordered_set<Node*> result{condition};
  for (const auto& entry : renamings) {
    ExpressionSubstituter rename(env, {}, {entry}, false);
    // The images are collected apart because inserting into the set while iterating over it could
    // rehash it and invalidate the iteration.
    std::vector<Node*> images;
    for (Node* e : result) images.push_back(rename(e));
    result.insert(images.begin(), images.end());
  }
  return result;
}

namespace {

// The assignment, increase or decrease of `e`, timed or not; null when `e`
// is no effect.
Node* effect_of(ExpressionFactory& ef, Node* e) {
  Node* body = ef.is_temporal_expression(e) ? e->child(1) : e;
  if (ef.is_assign(body) || ef.is_increase(body) || ef.is_decrease(body))
    return body;
  return nullptr;
}

// The expansion of `e`: the sigma combinations of a condition; an effect as
// it is and, when its target has a copy, on the copy with every fluent it
// reads renamed too.
std::unordered_set<Node*> expand_expression(
    Environment& env, Node* e,
    const std::unordered_map<Node*, Node*>& renamings) {
  ExpressionFactory& ef = env.expression_factory();
  Node* effect = effect_of(ef, e);
  if (effect == nullptr) return expand_condition(env, e, renamings);
  std::unordered_set<Node*> result{e};
  // Effects do not get all combinations, since mixed ones would assign one target several
  // different values. When both fluents have copies, f := g gives f := g and f' := g' and nothing
  // else; when only g has one, the effect stays single.
  Node* target = effect->child(0);
  // Renamings are keyed by the fluent reference without arguments, so the target is reduced to
  // that form before the lookup.
  if (ef.is_fluent_reference(target) &&
      renamings.count(ef.make_fluent_reference(
          ef.get_fluent_from_reference(target), {})) != 0)
    result.insert(ExpressionSubstituter(env, {}, renamings, false)(e));
  return result;
}

}  // namespace

TemporalUncertaintyCompiler::TemporalUncertaintyCompiler(
    const std::shared_ptr<ProblemInstanceImpl>& problem)
    : BasicTransformer(problem) {}

TemporalUncertaintyCompiler::~TemporalUncertaintyCompiler() = default;

// Reserves a name that no earlier call has returned, trying the plain base first and then the base
// with a number. If f_sigma is taken and the counter is 0, f_sigma0 is tried next, then f_sigma1.
// The returned reference points into used_names, whose elements stay in place when more names are
// inserted.
const std::string& TemporalUncertaintyCompiler::get_fluent_fresh_name(
    const std::shared_ptr<FluentImpl>& fluent, bool sigma) {
  std::string base = fluent->name() + (sigma ? "_sigma" : "");
  std::string candidate = base;
  if (used_names.count(candidate) != 0) {
    candidate = base + std::to_string(fresh_name_counter);
    while (used_names.count(candidate) != 0)
      candidate = base + std::to_string(++fresh_name_counter);
  }
  return *used_names.insert(candidate).first;
}

// Picks the renamings that matter for one expression. Fluents without a copy are left out, so they
// count neither towards the limit of expand_condition nor towards the number of combinations.
// Several references to the same fluent, such as f(a) and f(b), share one entry and are renamed
// together.
std::unordered_map<Node*, Node*> TemporalUncertaintyCompiler::symbols_of(
    Node* e, ExpressionFreeVars& free_fluents) const {
  ExpressionFactory& ef = input_problem_->env().expression_factory();
  std::unordered_map<Node*, Node*> symbols;
  for (Node* ref : free_fluents(e)) {
    auto f = sigma_fluents.find(ef.get_fluent_from_reference(ref));
    if (f != sigma_fluents.end())
      symbols.emplace(ef.make_fluent_reference(f->first, {}),
                      ef.make_fluent_reference(f->second, {}));
  }
  return symbols;
}

// Builds the output action in one pass over the expressions: duration intervals become a fixed
// duration, end assignments of an uncertain action are tripled, and the rest goes through
// expand_expression. sigma_symbols must already hold the copies for the whole problem, because an
// action with a certain duration may also read or write a fluent that another action changes at an
// uncertain time.
std::shared_ptr<ActionImpl> TemporalUncertaintyCompiler::rewrite_action(
    const std::shared_ptr<ActionImpl>& action,
    const std::unordered_map<Node*, Node*>& sigma_symbols) {
  Environment& env = input_problem_->env();
  ExpressionFactory& ef = env.expression_factory();
  if (!action->simulated_effects().empty())
    throw InternalError(
        "Temporal uncertainty compiler cannot be applied to problem with "
        "simulated effects");
  const bool uncertain = action->is_temporally_uncertain(true);
  std::vector<std::shared_ptr<ParameterImpl>> params;
  // The new action gets parameter objects of its own, so whatever enters its body has to pass
  // through this renaming or be built from renamed pieces. Otherwise it would still refer to the
  // parameters of the input action.
  ExpressionSubstituter::NodeMap renamed;
  for (const auto& p : action->parameters()) {
    params.push_back(std::make_shared<ParameterImpl>(p->name(), p->type()));
    renamed.emplace(ef.make_parameter_reference(p),
                    ef.make_parameter_reference(params.back()));
  }
  ExpressionSubstituter rename(env, renamed, {}, false);
  CheckContainsWalker has_in_assign(env, kInAssign);
  CheckContainsWalker has_end(env, kEndAnchor);
  CheckContainsWalker has_assign(env, kAssign);
  ExpressionFreeVars free_fluents(env);

  // The interval of an uncertainty construct, after renaming; null when e
  // holds none where one is expected.
  auto interval_of = [&](Node* e) -> Node* {
    if (ef.is_in_assign(e)) return rename(e->child(1));
    if (ef.is_temporal_expression(e)) {
      Node* body = rename(e->child(1));
      if (ef.is_in_assign(body)) return body->child(1);
    }
    return nullptr;
  };
  Node* end_time = ef.make_end_anchor();
  Node* interval = nullptr;
  // The interval is looked up before the body is rewritten, since end assignments need the lower
  // bound wherever the interval stands among the expressions.
  if (uncertain) {
    for (Node* e : action->expressions())
      if (has_in_assign(e))
        if (Node* i = interval_of(e)) interval = i;
    if (interval == nullptr) {
      InternalError err("Found no duration interval in action ");
      err << action->name();
      throw err;
    }
    // This is the earliest moment at which the action can end. It needs no further renaming, as
    // interval_of returns a renamed interval.
    end_time = ef.make_plus(ef.make_start_anchor(), interval->child(0));
    Bounds b;
    ExpressionSimplifier simplify(env);
    Node* l = simplify(interval->child(0));
    Node* u = simplify(interval->child(1));
    auto number = [&](Node* n) {
      return ef.is_integer_constant(n) || ef.is_rational_constant(n);
    };
    auto value = [&](Node* n) {
      return ef.is_integer_constant(n) ? rational(ef.get_integer_constant(n))
                                       : ef.get_rational_constant(n);
    };
    // Bounds are known only when both simplify to numbers; one that depends on a parameter, for
    // example, gives no value to compare a plan's duration with. They are stored under the input
    // action, the key map_forward has at hand.
    if (number(l) && number(u)) b = {true, value(l), value(u)};
    bounds_[action] = b;
  }
  ExpressionSubstituter sigma(env, {}, sigma_symbols, false);
  // Moves an expression from the end of the action to start + l by replacing the end anchor.
  ExpressionSubstituter shift(env, {{ef.make_end_anchor(), end_time}}, {},
                              false);

  std::vector<Node*> body;
  for (Node* e : action->expressions()) {
    // Duration intervals are dealt with completely here and never reach the expansion at the
    // bottom of the loop.
    if (has_in_assign(e)) {
      if (interval_of(e) == nullptr) {
        InternalError err("Found a duration interval out of place: ");
        err << print_expression(e);
        throw err;
      }
      if (uncertain) {
        // The output action always lasts the upper bound: [3, 5] becomes duration := 5, and its
        // end anchor then lies at start + 5.
        body.push_back(
            ef.make_assign(ef.make_duration_anchor(), interval->child(1)));
      } else if (Node* i = interval_of(e)) {
        // An interval whose two bounds are the same node, such as [4, 4], is written as duration
        // := 4.
        if (i->child(0) == i->child(1))
          body.push_back(
              ef.make_assign(ef.make_duration_anchor(), i->child(0)));
      }
      continue;
    }
    // Both tests are needed: a condition at the end has no assignment, and an assignment at the
    // start has no end anchor. Both kinds go to the general expansion instead.
    const bool end_assignment = ef.is_temporal_expression(e) &&
                                has_end(e->child(0)) && has_assign(e->child(1));
    if (uncertain && end_assignment) {
      // For the duration [3, 5], f := v at the end yields f_sigma := v at start + 3, f := v at the
      // end, and f_sigma == v over (start + 3, end]. Fluents with copies that occur in v are
      // renamed as well in the first of these, while the condition compares with v as written.
      Node* assignment = e->child(1);
      body.push_back(rename(sigma(shift(e))));
      body.push_back(rename(e));
      // The interval is open on the left because the copy receives its value at start + l itself
      // and can be required to hold it only afterwards. It includes the end, where the original
      // fluent catches up.
      body.push_back(ef.make_temporal_expression(
          ef.make_left_open_interval(rename(end_time), ef.make_end_anchor()),
          rename(ef.make_equals(sigma(assignment->child(0)),
                                assignment->child(1)))));
      continue;
    }
    // The symbols can be taken from the expression before renaming, since renaming parameters does
    // not change which fluents it mentions.
    for (Node* x :
         expand_expression(env, rename(e), symbols_of(e, free_fluents)))
      body.push_back(x);
  }
  auto made = env.model_factory()->make_action(
      action->name(), {}, action->is_process(), params, body, {});
  // The two tables serve opposite directions: input to output for map_forward, output to input for
  // map_back. The flag stored with the input action tells map_back whether the duration of a step
  // has to be dropped.
  new_actions[action] = made;
  input_actions[made] = {action, uncertain};
  return made;
}

// Works in two passes over the actions. The first creates one sigma copy for each fluent that an
// uncertain action assigns at its end, and the second rewrites the actions with the complete
// table. Merging them would let an action rewritten early miss copies introduced by a later one.
// The expressions of the problem itself are expanded with the same table.
void TemporalUncertaintyCompiler::do_computation() {
  Environment& env = input_problem_->env();
  ExpressionFactory& ef = env.expression_factory();
  ModelFactory& mf = *env.model_factory();
  debug("Temporal uncertainty compiler started!");
  CheckContainsWalker has_end(env, kEndAnchor);
  CheckContainsWalker has_assign(env, kAssign);
  ExpressionFreeVars free_fluents(env);
  // The existing names are reserved before any copy is named, so that a copy cannot take the name
  // of an input fluent.
  for (const auto& [name, f] : input_problem_->fluents())
    get_fluent_fresh_name(f, false);

  debug("--> Create the sigma fluents");
  std::vector<std::shared_ptr<FluentImpl>> fluents;
  std::unordered_map<Node*, Node*> sigma_symbols;
  for (const auto& [name, a] : input_problem_->actions()) {
    // Copies come from uncertain actions alone. When the problem has none, both tables of copies
    // stay empty and expressions are carried over without combinations.
    if (!a->is_temporally_uncertain(true)) continue;
    for (Node* e : a->expressions()) {
      if (!ef.is_temporal_expression(e) || !has_end(e->child(0)) ||
          !has_assign(e->child(1)))
        continue;
      // The copy is made for the assigned fluent, so the left side has to be a fluent reference.
      // An assignment nested deeper in the body is rejected here, which lets rewrite_action treat
      // the body as the assignment itself.
      Node* target = e->child(1)->arity() > 0 ? e->child(1)->child(0) : nullptr;
      if (target == nullptr || !ef.is_fluent_reference(target))
        throw InternalError("Found an an assignemnt with no fluent on the LHS");
      auto f = ef.get_fluent_from_reference(target);
      // Actions that assign the same fluent at their end share one copy; a second one would split
      // the effects between two fluents.
      if (sigma_fluents.count(f) != 0) continue;
      std::vector<std::shared_ptr<ParameterImpl>> params;
      for (const auto& p : f->parameters())
        params.push_back(std::make_shared<ParameterImpl>(p->name(), p->type()));
      auto s =
          mf.make_fluent(get_fluent_fresh_name(f, true), f->type(), {}, params);
      fluents.push_back(s);
      sigma_fluent_set.insert(s);
      sigma_fluents[f] = s;
      // The symbol without arguments stands for the fluent as a whole, so one entry renames it for
      // any arguments.
      sigma_symbols[ef.make_fluent_reference(f, {})] =
          ef.make_fluent_reference(s, {});
    }
  }

  debug("--> Re-introduce the top-level instances, fluents and constants");
  for (const auto& [name, f] : input_problem_->fluents()) fluents.push_back(f);
  std::vector<std::shared_ptr<ConstantImpl>> constants;
  for (const auto& [name, c] : input_problem_->constants())
    constants.push_back(c);
  std::vector<std::shared_ptr<InstanceImpl>> instances;
  for (const auto& [name, i] : input_problem_->instances())
    instances.push_back(i);
  // Steps are mapped with a null instance in both directions, which only fits actions that belong
  // to the problem itself.
  require_flat(*input_problem_,
               "The compile away uncertainty phase can be only applied to "
               "flattened models!");

  debug("--> Re-introduce the user types");
  std::vector<std::shared_ptr<UserTypeImpl>> user_types;
  for (const auto& [name, t] : input_problem_->user_types())
    user_types.push_back(t);

  std::vector<std::shared_ptr<PlanQualityMetric>> metrics;
  // Action costs are keyed by action and must be rebuilt for the new ones, so they are taken
  // separately from the other metrics. A null result means that the problem has no action costs.
  const auto input_costs = split_metrics(*input_problem_, &metrics);
  const MinimizeActionCost* cost_metric = input_costs.get();

  debug("--> Re-introduce the actions compiling away the temporal uncertainty");
  std::vector<std::shared_ptr<ActionImpl>> actions;
  auto costs = std::make_shared<MinimizeActionCost>();
  for (const auto& [name, a] : input_problem_->actions()) {
    actions.push_back(rewrite_action(a, sigma_symbols));
    // Once there is a cost metric, each action needs an entry in it; a missing one is an error and
    // is not read as zero.
    if (cost_metric == nullptr) continue;
    auto cost = cost_metric->costs.find(a);
    if (cost == cost_metric->costs.end()) {
      InternalError err("The following action does not have a cost: ");
      err << name;
      throw err;
    }
    costs->costs.emplace(actions.back(), cost->second);
  }
  if (cost_metric != nullptr) metrics.push_back(costs);

  debug("--> Re-introduce all the expressions");
  std::vector<Node*> expressions;
  // Effects among these also reach the copies: an initial f := 0 adds f_sigma := 0, so both start
  // out equal. A goal f == 1 likewise has to hold for the copy too.
  for (Node* e : input_problem_->expressions())
    for (Node* x : expand_expression(env, e, symbols_of(e, free_fluents)))
      expressions.push_back(x);
  std::vector<std::pair<Node*, Node*>> orderings(
      input_problem_->labels_orderings().begin(),
      input_problem_->labels_orderings().end());
  output_problem_ = mf.make_problem_instance(
      actions, fluents, constants, instances, user_types, expressions,
      orderings, metrics, input_problem_->no_moving_targets());
  debug("Temporal uncertainty compiling completed!");
}

// Each step keeps its place in the plan and only its fields are changed. The tables are filled by
// rewrite_action, so an action that was not produced there raises InternalError.
std::shared_ptr<Plan> TemporalUncertaintyCompiler::map_back(
    std::shared_ptr<Plan> plan) const {
  ExpressionFactory& ef = input_problem_->env().expression_factory();
  return map_plan(
      plan,
      [&](StepFields& s) {
        auto found = input_actions.find(s.action);
        if (found == input_actions.end()) throw InternalError(kUnknownAction);
        s.action = found->second.first;
        s.instance = nullptr;
        if (found->second.second) {
          // The environment decides the duration; the compiled one, the
          // upper bound, still spaces a partial-order plan's steps.
          s.has_duration = false;
        } else {
          s.has_duration = true;
        }
        // A step without a post-condition is finished here; the rest only filters conjuncts.
        if (s.post_condition == nullptr) return;
        // A lone condition is one conjunct; a conjunct is dropped only when
        // it constrains a sigma fluent, named first. Any other conjunct,
        // such as the step number's i == i, is kept as it is.
        std::vector<Node*> conjuncts;
        if (ef.is_and(s.post_condition))
          conjuncts.assign(s.post_condition->begin(), s.post_condition->end());
        else
          conjuncts.push_back(s.post_condition);
        std::vector<Node*> kept;
        for (Node* c : conjuncts) {
          // The test looks at the first child of the conjunct. From f == 1 and f_sigma == 1 and i
          // == i, the middle part is dropped and the other two stay, since the input problem does
          // not know f_sigma.
          if (c->arity() > 0 && ef.is_fluent_reference(c->child(0)) &&
              sigma_fluent_set.count(
                  ef.get_fluent_from_reference(c->child(0))) != 0)
            continue;
          kept.push_back(c);
        }
        s.post_condition = ef.make_and(kept);
      },
      "Unknown plan kind to be converted by the temporal uncertainty "
      "compiler");
}

// The parameters pass through unchanged because the output action was given the same parameters in
// the same order.
BasicTransformer::Step TemporalUncertaintyCompiler::map_back(
    std::shared_ptr<InstanceImpl>, std::shared_ptr<ActionImpl> action,
    std::vector<Node*> parameters) const {
  auto found = input_actions.find(action);
  if (found == input_actions.end()) throw InternalError(kUnknownAction);
  return {nullptr, found->second.first, parameters};
}

// One input step gives exactly one output step, with the same arguments and no instance. No
// duration is handled here; the overload for time-triggered plans does that.
std::vector<BasicTransformer::ForwardStep>
TemporalUncertaintyCompiler::map_forward(std::shared_ptr<InstanceImpl>,
                                         std::shared_ptr<ActionImpl> action,
                                         std::vector<Node*> parameters) const {
  auto found = new_actions.find(action);
  if (found == new_actions.end())
    throw InternalError("Found an action that is unknown to the compiler!");
  return {ForwardStep{nullptr, found->second, parameters, nullptr}};
}

std::shared_ptr<TimeTriggeredPlan> TemporalUncertaintyCompiler::map_forward(
    std::shared_ptr<TimeTriggeredPlan> plan) const {
  return map_time_triggered_plan(*plan, [&](StepFields& s) {
    auto found = new_actions.find(s.action);
    if (found == new_actions.end())
      throw InternalError("Found an action that is unknown to the compiler!");
    // An entry exists for uncertain actions only. Steps of other actions, and of those whose
    // bounds are not numbers, keep the duration they came with.
    auto bounds = bounds_.find(s.action);
    if (bounds != bounds_.end() && bounds->second.known) {
      const Bounds& b = bounds->second;
      // Both bounds are allowed values. With [3, 5], a step of 4 is stretched to 5, as is one
      // without a duration, while a step of 6 is logged and stays at 6.
      if (s.has_duration && (s.duration < b.lower || s.duration > b.upper)) {
        // Kept, the duration fails the fixed duration of the output action.
        debug("The duration ", s.duration, " of a step of ", s.action->name(),
              " is outside its bounds [", b.lower, ", ", b.upper, "]");
      } else {
        s.has_duration = true;
        s.duration = b.upper;
      }
    }
    // The action is replaced last, because the bounds lookup and the log message above still need
    // the input action.
    s.action = found->second;
    s.post_condition = nullptr;
    s.instance = nullptr;
  });
}

}  // namespace vesko::model
