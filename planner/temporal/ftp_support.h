#pragma once

// Small readers of events shared by the ftp planner's sources.

#include <memory>
#include <vector>

#include "planner/model/expression_factory.h"
#include "planner/model/simulated_effect.h"
#include "planner/temporal/event.h"
#include "planner/temporal/search_state.h"
#include "planner/temporal/temporal_network.h"

namespace vesko::tp::ftp {

// An EFFECT or a SIMULATED_EFFECT.
inline bool is_effect_like(const Event* e) {
  return e->kind() == EventKind::EFFECT ||
         e->kind() == EventKind::SIMULATED_EFFECT;
}

// When the event happens: the point or lower bound of its interval, the
// upper bound for the closing event of a durative condition, the time of a
// simulated effect's interval.
inline Node* time_expression(model::ExpressionFactory& f, const Event* e) {
  if (e->kind() == EventKind::SIMULATED_EFFECT)
    return e->simulated_effect()->timing->child(0);
  Node* interval = e->expression()->child(0);
  if (e->is_durative_condition(f) && !e->is_start_durative())
    return interval->child(1);
  return interval->child(0);
}

// The event's interval is open at its lower end.
inline bool is_open_on_left(model::ExpressionFactory& f, const Event* e) {
  if (e->kind() == EventKind::SIMULATED_EFFECT || e->expression() == nullptr)
    return false;
  Node* interval = e->expression()->child(0);
  return f.is_open_interval(interval) || f.is_left_open_interval(interval);
}

// A to-do list belongs to the action of its first entry that has one.
inline bool belongs_to(const TodoList& list,
                       const std::shared_ptr<model::ActionImpl>& action) {
  for (const TimePoint& k : list) {
    const auto& a = k.first->action();
    if (a) return a == action;
  }
  return false;
}

}  // namespace vesko::tp::ftp
