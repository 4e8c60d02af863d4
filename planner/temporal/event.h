#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <set>

#include "planner/model/node.h"

namespace vesko::model {
class ActionImpl;
class ExpressionFactory;
class ExpressionFreeVars;
struct SimulatedEffectImpl;
}  // namespace vesko::model

namespace vesko::tp {

enum class EventKind : std::uint32_t {
  START_PLAN = 0,
  END_PLAN = 1,
  START_ACTION = 2,
  END_ACTION = 3,
  CONDITION = 4,
  EFFECT = 5,
  SIMULATED_EFFECT = 6,
};

// One instant of the temporal forward search: the plan or an action starts
// or ends, a condition must hold, an assignment is applied, or a simulated
// effect computes values. A CONDITION holds a temporal expression (interval,
// condition), an EFFECT one over a point (point, assignments), a
// START_ACTION one over the start point (start, conditions at the start) or
// none. A durative condition is two events over the same expression: the
// opening one (`is_start_durative`) and the closing one, whose
// `start_time_point` is the opening one.
//
// Events are immutable and identified by their address; the planner that
// makes them owns them.
class Event {
 public:
  Event() = default;
  Event(EventKind kind, Node* expression,
        std::shared_ptr<model::ActionImpl> action,
        std::shared_ptr<model::SimulatedEffectImpl> simulated_effect,
        std::uint64_t pos, bool is_start_durative, Event* start_time_point);

  const EventKind& kind() const { return kind_; }
  // May be null.
  Node* expression() const { return expression_; }
  // Empty for the events of the plan itself.
  const std::shared_ptr<model::ActionImpl>& action() const { return action_; }
  const std::shared_ptr<model::SimulatedEffectImpl>& simulated_effect() const {
    return simulated_effect_;
  }
  // Creation ordinal among the events of the same owner.
  std::uint64_t pos() const { return pos_; }
  bool is_start_durative() const { return is_start_durative_; }
  // The opening event of a closing durative-condition event, else null.
  Event* start_time_point() const { return start_time_point_; }

  // A CONDITION whose interval is not a single point.
  bool is_durative_condition(model::ExpressionFactory& f) const;
  // A CONDITION whose interval is open at its lower end (left-open or open).
  bool is_left_open_condition(model::ExpressionFactory& f) const;
  // A CONDITION whose interval is open at its upper end (right-open or
  // open).
  bool is_right_open_condition(model::ExpressionFactory& f) const;

  // The fluent references in the expression (by `free_vars`, whose memo is
  // kept) and the fluents that the simulated effect assigns.
  std::set<Node*> fluent(model::ExpressionFactory& f,
                         model::ExpressionFreeVars& free_vars) const;

 private:
  EventKind kind_ = EventKind::START_PLAN;
  Node* expression_ = nullptr;
  std::shared_ptr<model::ActionImpl> action_;
  std::shared_ptr<model::SimulatedEffectImpl> simulated_effect_;
  std::uint64_t pos_ = 0;
  bool is_start_durative_ = false;
  Event* start_time_point_ = nullptr;
};

// The kind's name; nothing for SIMULATED_EFFECT.
std::ostream& operator<<(std::ostream& os, const EventKind& kind);
// "(KIND, <expression>, <action>, start)", each part only when present.
std::ostream& operator<<(std::ostream& os, const Event& event);

}  // namespace vesko::tp
