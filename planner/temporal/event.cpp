/*
 * Builds the events of the temporal search and answers questions about them from their expression:
 * what shape a condition's interval has and which fluents an event involves. The interval queries
 * check the kind first and then read child 0 of the expression, so a CONDITION must carry one. The
 * stream operators give a short text form.
 */
#include "planner/temporal/event.h"

#include <utility>

#include "planner/model/action.h"
#include "planner/model/expression_factory.h"
#include "planner/model/expression_free_vars.h"
#include "planner/model/expression_printer.h"
#include "planner/model/simulated_effect.h"

namespace vesko::tp {

Event::Event(EventKind kind, Node* expression,
             std::shared_ptr<model::ActionImpl> action,
             std::shared_ptr<model::SimulatedEffectImpl> simulated_effect,
             std::uint64_t pos, bool is_start_durative, Event* start_time_point)
    : kind_(kind),
      expression_(expression),
      action_(std::move(action)),
      simulated_effect_(std::move(simulated_effect)),
      pos_(pos),
      is_start_durative_(is_start_durative),
      start_time_point_(start_time_point) {}

bool Event::is_durative_condition(model::ExpressionFactory& f) const {
  // Other kinds may have no expression, so this test has to come before the access to child 0.
  if (kind_ != EventKind::CONDITION) return false;
  return !f.is_point_interval(expression_->child(0));
}

bool Event::is_left_open_condition(model::ExpressionFactory& f) const {
  if (kind_ != EventKind::CONDITION) return false;
  Node* interval = expression_->child(0);
  return f.is_left_open_interval(interval) || f.is_open_interval(interval);
}

bool Event::is_right_open_condition(model::ExpressionFactory& f) const {
  if (kind_ != EventKind::CONDITION) return false;
  Node* interval = expression_->child(0);
  return f.is_right_open_interval(interval) || f.is_open_interval(interval);
}

std::set<Node*> Event::fluent(model::ExpressionFactory& f,
                              model::ExpressionFreeVars& free_vars) const {
  // The set drops duplicates and is ordered by node address, so its iteration order may change
  // from run to run.
  std::set<Node*> result;
  if (expression_ != nullptr) {
    for (Node* n : free_vars(expression_))
      if (f.is_fluent_reference(n)) result.insert(n);
  }
  // These fluents are added as the effect lists them, without the filter above.
  if (simulated_effect_)
    result.insert(simulated_effect_->fluents.begin(),
                  simulated_effect_->fluents.end());
  return result;
}

std::ostream& operator<<(std::ostream& os, const EventKind& kind) {
  switch (kind) {
    case EventKind::START_PLAN:
      return os << "START_PLAN";
    case EventKind::END_PLAN:
      return os << "END_PLAN";
    case EventKind::START_ACTION:
      return os << "START_ACTION";
    case EventKind::END_ACTION:
      return os << "END_ACTION";
    case EventKind::CONDITION:
      return os << "CONDITION";
    case EventKind::EFFECT:
      return os << "EFFECT";
    default:
      return os;
  }
}

// The end of the plan without an expression prints as (END_PLAN). The opening event of a durative
// condition ends in ", start", which tells it from the closing one over the same expression.
std::ostream& operator<<(std::ostream& os, const Event& event) {
  os << "(" << event.kind();
  if (event.expression() != nullptr)
    os << ", " << print_expression(event.expression());
  if (event.action()) os << ", " << event.action()->name();
  if (event.is_start_durative()) os << ", start";
  return os << ")";
}

}  // namespace vesko::tp
