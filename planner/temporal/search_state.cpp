// Conditions and effects of the temporal searches, read against one state.
// Each call folds its expressions with one evaluator, so sub-expressions
// shared between conjuncts are evaluated once; a conjunction of
// assignments is evaluated whole before the first slot is written, so its
// assignments are simultaneous and a failed bound leaves the state as it
// was.

#include "planner/temporal/search_state.h"

#include <utility>
#include <vector>

#include "planner/compilers/grounding_helpers.h"
#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/expression_factory.h"
#include "planner/model/expression_printer.h"
#include "planner/model/fluent.h"

namespace vesko::tp {

namespace {

// The ground reference an assignment writes and the value it writes, both
// evaluated; false when the value is out of bounds.
bool evaluate_assignment(Environment& env, ExpressionEvaluator& evaluator,
                         Node* assignment, Node*& reference, Node*& value) {
  model::ExpressionFactory& f = env.expression_factory();
  std::shared_ptr<Effect> effect =
      get_effect(f, assignment, std::shared_ptr<model::ActionImpl>());
  if (effect == nullptr)
    throw InternalError("Found an unsupported effect: ")
        << print_expression(assignment);
  value = evaluator(effect->value);
  if (!check_bounds(env, effect->fluent, value)) return false;
  std::vector<Node*> args;
  args.reserve(effect->arguments.size());
  for (Node* a : effect->arguments) args.push_back(evaluator(a));
  reference = f.make_fluent_reference(effect->fluent, args);
  return true;
}

}  // namespace

bool check(Environment& env, const SearchState& state, Node* condition,
           const Interpretation& fluent_index) {
  ExpressionEvaluator evaluator(env, fluent_index, state);
  Node* v = evaluator(condition);
  model::ExpressionFactory& f = env.expression_factory();
  if (!f.is_boolean_constant(v))
    throw InternalError("A boolean constant was expected: ")
        << print_expression(v);
  return f.get_boolean_constant(v);
}

bool apply(Environment& env, SearchState& state, Node* effect,
           const Interpretation& fluent_index) {
  model::ExpressionFactory& f = env.expression_factory();
  ExpressionEvaluator evaluator(env, fluent_index, state);
  Node* reference = nullptr;
  Node* value = nullptr;
  if (!f.is_and(effect)) {
    if (!evaluate_assignment(env, evaluator, effect, reference, value))
      return false;
    state.override_value(fluent_index, reference, value);
    return true;
  }
  // Few conjuncts: a vector keeps their order and finds repeats cheaply.
  std::vector<std::pair<Node*, Node*>> writes;
  writes.reserve(effect->arity());
  for (std::size_t i = 0; i < effect->arity(); ++i) {
    if (!evaluate_assignment(env, evaluator, effect->child(i), reference,
                             value))
      return false;
    bool replaced = false;
    for (auto& w : writes)
      if (w.first == reference) {
        w.second = value;
        replaced = true;
        break;
      }
    if (!replaced) writes.emplace_back(reference, value);
  }
  for (const auto& [r, v] : writes) state.override_value(fluent_index, r, v);
  return true;
}

bool check_bounds(Environment& env, std::shared_ptr<model::FluentImpl> fluent,
                  Node* value) {
  return check_domain(env.expression_factory(), value, fluent->type());
}

}  // namespace vesko::tp
