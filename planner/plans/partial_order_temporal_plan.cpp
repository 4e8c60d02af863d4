/*
 * Builds, converts, prints and queries plans whose steps are ordered only by precedences. add_step
 * enters a step in `steps` and gives it an empty predecessor set, add_precedence fills those sets,
 * and the queries read them. Both steps must therefore be added before a precedence between them.
 * Output and conversions from another partial-order plan go through ordered_steps, because the
 * hashed containers have no stable order.
 */
#include "planner/plans/partial_order_temporal_plan.h"

#include <algorithm>
#include <ostream>
#include <utility>

#include "planner/model/action.h"
#include "planner/model/errors.h"
#include "planner/model/expression_printer.h"
#include "planner/model/instance.h"
#include "planner/plans/time_triggered_plan.h"

namespace vesko {

POTStep::POTStep(std::uint64_t id, const rational& delay,
                 std::shared_ptr<model::ActionImpl> action,
                 const std::vector<Node*>& parameters, const rational& duration,
                 Node* post_condition,
                 std::shared_ptr<model::InstanceImpl> instance)
    : delay(delay),
      action(std::move(action)),
      parameters(parameters),
      duration(duration),
      has_duration(true),
      post_condition(post_condition),
      id(id),
      instance(std::move(instance)) {}

POTStep::POTStep(std::uint64_t id, const rational& delay,
                 std::shared_ptr<model::ActionImpl> action,
                 const std::vector<Node*>& parameters, Node* post_condition,
                 std::shared_ptr<model::InstanceImpl> instance)
    : delay(delay),
      action(std::move(action)),
      parameters(parameters),
      duration(0),
      has_duration(false),
      post_condition(post_condition),
      id(id),
      instance(std::move(instance)) {}

namespace {

// Runs in the initializer of the base class, so an unsuitable plan is refused before its
// environment is read. An empty pointer fails both casts and throws as well.
Environment& convertible_env(const std::shared_ptr<Plan>& plan) {
  if (std::dynamic_pointer_cast<POTPlan>(plan) == nullptr &&
      std::dynamic_pointer_cast<TimeTriggeredPlan>(plan) == nullptr)
    throw InternalError(
        "No known conversion to POTPlan from the specified plan");
  return plan->env();
}

std::vector<POTPlan::StepPtr> by_id(const POTPlan::StepSet& set) {
  std::vector<POTPlan::StepPtr> v(set.begin(), set.end());
  std::sort(v.begin(), v.end(),
            [](const auto& a, const auto& b) { return a->id < b->id; });
  return v;
}

}  // namespace

POTPlan::POTPlan(Environment& env) : Plan(env) {}

POTPlan::POTPlan(std::shared_ptr<Plan> plan) : Plan(convertible_env(plan)) {
  if (auto pot = std::dynamic_pointer_cast<POTPlan>(plan)) {
    std::unordered_map<StepPtr, StepPtr> copy_of;
    // Visiting by ascending id lets add_step hand out the same numbers again: old steps 1, 2, 3
    // become new steps 1, 2, 3.
    const auto old_steps = pot->ordered_steps();
    for (const auto& s : old_steps) {
      copy_of.emplace(s, add_step(s->delay, s->action, s->parameters,
                                  s->duration, s->post_condition, s->instance));
    }
    // Precedences need a second pass, since a predecessor may have a higher id than its successor
    // and its copy must exist first.
    for (const auto& s : old_steps)
      for (const auto& q : pot->predecessors(s)) {
        auto it = copy_of.find(q);
        if (it == copy_of.end())
          throw InternalError(
              "Trying to set the precedence of a node that does not belong "
              "to this POTPlan");
        add_precedence(it->second, copy_of.at(s));
      }
  } else {
    auto tt = std::dynamic_pointer_cast<TimeTriggeredPlan>(plan);
    // No precedences are added here: steps starting at 0 and 5 become independent steps with
    // delays 0 and 5.
    for (const auto& [time, list] : tt->steps)
      for (const auto& t : list)
        add_step(t->start_time, t->action, t->parameters, t->duration,
                 t->post_condition, t->instance);
  }
}

std::uint64_t POTPlan::size() const { return steps.size(); }

std::string POTPlan::kind() const { return "Partial-Order Temporal Plan"; }

std::ostream& POTPlan::print(std::ostream& out) const {
  const auto ordered = ordered_steps();
  out << "Steps to execute:" << std::endl;
  for (const auto& s : ordered) {
    out << " " << s->id << ") ";
    if (s->instance) out << s->instance->name() << ".";
    out << s->action->name() << "(";
    for (std::size_t i = 0; i < s->parameters.size(); ++i) {
      if (i > 0) out << ", ";
      out << print_expression(s->parameters[i]);
    }
    out << ")";
    if (s->delay > 0) out << " with delay " << s->delay;
    // The flag decides, not the value: a step can carry a span of 4 in `duration` with
    // `has_duration` false, and then no duration is printed.
    if (s->has_duration) out << " with duration " << s->duration;
    out << std::endl;
  }
  out << "Subject to:" << std::endl;
  // Here ">" reads as "after": " 3 > 1, 2" means that step 3 waits for steps 1 and 2.
  for (const auto& s : ordered) {
    const auto preds = by_id(predecessors(s));
    if (preds.empty()) continue;
    out << " " << s->id << " > ";
    for (std::size_t i = 0; i < preds.size(); ++i) {
      if (i > 0) out << ", ";
      out << preds[i]->id;
    }
    out << std::endl;
  }
  return out;
}

POTPlan::StepPtr POTPlan::add_step(
    const rational& delay, std::shared_ptr<model::ActionImpl> action,
    const std::vector<Node*>& parameters, const rational& duration,
    Node* post_condition, std::shared_ptr<model::InstanceImpl> instance) {
  // The id is taken before the insertion below, so the first step of an empty plan gets 0 + 1 = 1.
  auto step = std::make_shared<POTStep>(size() + 1, delay, std::move(action),
                                        parameters, duration, post_condition,
                                        std::move(instance));
  steps.insert(step);
  // Even a step without predecessors needs this entry, because predecessors() throws when it finds
  // none.
  precedences.emplace(step, StepSet{});
  return step;
}

void POTPlan::add_precedence(StepPtr first, StepPtr second) {
  // Checked before the map is touched, since operator[] below would create an entry for a foreign
  // step. Recording the same pair twice changes nothing, as the predecessors form a set.
  if (steps.count(second) == 0 || steps.count(first) == 0)
    throw InternalError(
        "Trying to set the precedence of a node that does not belong to "
        "this POTPlan");
  precedences[second].insert(std::move(first));
}

// A step without predecessors passes the all_of test at once, so an empty `done` yields the steps
// that can start the plan. If 3 waits for 1 and 2, `done` = {1} gives 2 but not 3, and {1, 2}
// gives 3. Steps on a cycle of precedences would wait for each other, so callers must keep the
// order acyclic.
std::vector<POTPlan::StepPtr> POTPlan::schedulable_steps(StepSet done) const {
  std::vector<StepPtr> result;
  for (const auto& s : ordered_steps()) {
    if (done.count(s) != 0) continue;
    const auto& preds = predecessors(s);
    if (std::all_of(preds.begin(), preds.end(),
                    [&](const StepPtr& q) { return done.count(q) != 0; }))
      result.push_back(s);
  }
  return result;
}

// The returned reference stays valid while further steps are added, because an unordered_map does
// not move its elements on a rehash. A later add_precedence for the same step changes the set
// behind it.
const POTPlan::StepSet& POTPlan::predecessors(const StepPtr& step) const {
  auto it = precedences.find(step);
  if (it == precedences.end())
    throw InternalError("Trying to access precedences of a non-existing step!");
  return it->second;
}

std::vector<POTPlan::StepPtr> POTPlan::ordered_steps() const {
  return by_id(steps);
}

}  // namespace vesko
