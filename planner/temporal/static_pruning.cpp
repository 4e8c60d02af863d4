/*
 * Finds actions that hold a timed condition which is false in the initial state and can never
 * change, and rebuilds the problem without them. Two passes gather the facts first: the fluents
 * that something may write, from actions, simulated effects and problem statements, and the
 * boolean constants assigned initially. Both must be complete before an action is judged, since a
 * single late write makes a fluent changeable. Whatever cannot be decided from these facts leaves
 * the action in.
 */
#include "planner/temporal/static_pruning.h"

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "planner/model/action.h"
#include "planner/model/environment.h"
#include "planner/model/expression_factory.h"
#include "planner/model/expression_payload.h"
#include "planner/model/model_factory.h"
#include "planner/model/problem_instance.h"
#include "planner/model/simulated_effect.h"

namespace vesko::tp {

namespace {

using model::ExpressionFactory;
using model::FluentImpl;

bool is_write(ExpressionFactory& f, Node* e) {
  return f.is_assign(e) || f.is_increase(e) || f.is_decrease(e) ||
         f.is_in_assign(e);
}

// A node without these kinds below it writes nothing; the kind bits stop at
// symbols and statuses, so those are entered.
constexpr std::uint64_t kWriteKinds =
    std::uint64_t{1} << model::kAssign | std::uint64_t{1} << model::kIncrease |
    std::uint64_t{1} << model::kDecrease |
    std::uint64_t{1} << model::kInAssign |
    std::uint64_t{1} << model::kUnresolvedSymbol |
    std::uint64_t{1} << model::kActionStatusIs;

// A fluent's references share one payload, which stands for the fluent.
using Written = std::unordered_set<const Payload*>;

// Every fluent that `e` writes, at any depth.
void note_writes(ExpressionFactory& f, Node* e, Written& written) {
  if ((e->kinds() & kWriteKinds) == 0) return;
  if (is_write(f, e) && f.is_fluent_reference(e->child(0)))
    written.insert(e->child(0)->payload());
  for (Node* c : *e)
    if (c != nullptr) note_writes(f, c, written);
}

// A problem assignment at the start or at time 0 sets an initial value.
bool is_initial(ExpressionFactory& f, Node* e) {
  if (!f.is_temporal_expression(e)) return true;
  Node* interval = e->child(0);
  return f.is_point_interval(interval) &&
         (f.is_start_anchor(interval->child(0)) ||
          f.is_zero(interval->child(0)));
}

}  // namespace

std::shared_ptr<model::ProblemInstanceImpl> without_static_dead_actions(
    const std::shared_ptr<model::ProblemInstanceImpl>& problem) {
  const model::ProblemInstanceImpl& p = *problem;
  ExpressionFactory& f = p.env().expression_factory();

  Written written;
  // One pass over all actions, with no repetition once some are found dead: if a dead action is
  // the only writer of q, q still counts as written and an action that needs q stays.
  for (const auto& [name, a] : p.actions()) {
    for (Node* e : a->expressions()) note_writes(f, e, written);
    for (const auto& s : a->simulated_effects())
      for (Node* t : s->fluents) {
        f.get_fluent_from_reference(t);  // what is no reference fails here
        written.insert(t->payload());
      }
  }
  std::unordered_map<Node*, bool> initial;
  for (Node* e : p.expressions()) {
    Node* body = f.is_temporal_expression(e) ? e->child(1) : e;
    if (!is_write(f, body)) continue;
    // An increase or decrease counts as a write even at the start, as does an assignment at a
    // later time.
    if (!is_initial(f, e) || !f.is_assign(body)) {
      note_writes(f, body, written);
      continue;
    }
    // A value that is not a boolean constant is not recorded, so its fluent stays unknown and
    // condemns no action.
    if (f.is_boolean_constant(body->child(1)))
      initial[body->child(0)] = f.get_boolean_constant(body->child(1));
  }

  // A literal over a never written fluent whose initial value is known.
  auto statically_false = [&](Node* literal) {
    const bool negated = f.is_not(literal);
    Node* r = negated ? literal->child(0) : literal;
    // Writes are noted per fluent, not per argument: a write to p(a) also keeps p(b) from being
    // judged.
    if (!f.is_ground_reference(r) || written.count(r->payload()) != 0)
      return false;
    auto it = initial.find(r);
    // With p initially false, the literal p has negated = false, equal to the stored value, so it
    // is false; "not p" has negated = true and is not.
    return it != initial.end() && it->second == negated;
  };
  auto dead = [&](const model::ActionImpl& a) {
    for (Node* e : a.expressions()) {
      if (!f.is_temporal_expression(e)) continue;
      Node* body = e->child(1);
      if (is_write(f, body)) continue;
      if (!f.is_and(body)) {
        if (statically_false(body)) return true;
        continue;
      }
      // One false conjunct is enough. Only this top level is opened: a disjunction or nested
      // conjunction is no literal and never makes an action dead.
      for (Node* c : *body)
        if (statically_false(c)) return true;
    }
    return false;
  };

  std::vector<std::shared_ptr<model::ActionImpl>> kept;
  for (const auto& [name, a] : p.actions())
    if (!dead(*a)) kept.push_back(a);
  // Callers compare the pointer with their own to learn that nothing was dropped, so the same
  // object must come back here.
  if (kept.size() == p.actions().size()) return problem;

  std::vector<std::shared_ptr<FluentImpl>> fluents;
  for (const auto& [name, x] : p.fluents()) fluents.push_back(x);
  std::vector<std::shared_ptr<model::ConstantImpl>> constants;
  for (const auto& [name, x] : p.constants()) constants.push_back(x);
  std::vector<std::shared_ptr<model::InstanceImpl>> instances;
  for (const auto& [name, x] : p.instances()) instances.push_back(x);
  std::vector<std::shared_ptr<model::UserTypeImpl>> user_types;
  for (const auto& [name, x] : p.user_types()) user_types.push_back(x);
  std::vector<Node*> expressions(p.expressions().begin(),
                                 p.expressions().end());
  std::vector<std::pair<Node*, Node*>> orderings(p.labels_orderings().begin(),
                                                 p.labels_orderings().end());
  return p.env().model_factory()->make_problem_instance(
      kept, fluents, constants, instances, user_types, expressions, orderings,
      p.metrics(), p.no_moving_targets());
}

}  // namespace vesko::tp
