#include "planner/plans/time_triggered_plan.h"

// Scheduling a partial-order plan: every step s has a start point (the
// moment its predecessors allow it to start) and an end point, fixed at
// end - start = delay + duration; a precedence q before s puts s's start
// point at least epsilon after q's end point. The temporal network keeps
// every point at its earliest time, so its solution is the schedule of
// minimum makespan; the action itself starts `delay` after its start point.

#include <ostream>
#include <utility>

#include "planner/model/action.h"
#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/expression_printer.h"
#include "planner/model/instance.h"
#include "planner/plans/partial_order_temporal_plan.h"
#include "planner/plans/temporal_network.h"

namespace vesko {

TimeTriggeredStep::TimeTriggeredStep(
    const rational& start_time, std::shared_ptr<model::ActionImpl> action,
    const std::vector<Node*>& parameters, const rational& duration,
    Node* post_condition, std::shared_ptr<model::InstanceImpl> instance)
    : start_time(start_time),
      action(std::move(action)),
      parameters(parameters),
      duration(duration),
      has_duration(true),
      post_condition(post_condition),
      instance(std::move(instance)) {}

TimeTriggeredStep::TimeTriggeredStep(
    const rational& start_time, std::shared_ptr<model::ActionImpl> action,
    const std::vector<Node*>& parameters, Node* post_condition,
    std::shared_ptr<model::InstanceImpl> instance)
    : start_time(start_time),
      action(std::move(action)),
      parameters(parameters),
      duration(0),
      has_duration(false),
      post_condition(post_condition),
      instance(std::move(instance)) {}

namespace {

// The environment of a plan that can be converted; throws before any
// member is made.
Environment& convertible_env(const std::shared_ptr<Plan>& plan) {
  if (std::dynamic_pointer_cast<TimeTriggeredPlan>(plan) == nullptr &&
      std::dynamic_pointer_cast<POTPlan>(plan) == nullptr)
    throw InternalError(
        "No known conversion to TimeTriggeredPlan from the specified plan");
  return plan->env();
}

using PointKey = std::pair<std::shared_ptr<POTStep>, bool>;  // true: start

void schedule(const POTPlan& from, TimeTriggeredPlan& to) {
  const rational epsilon = rational_from_string(
      to.env().configuration().get_string_value("plan-epsilon"));
  TemporalNetwork<PointKey, rational> tn(epsilon);
  TemporalNetwork<PointKey, rational>::Interpreter interp;
  const auto steps = from.ordered_steps();
  for (const auto& s : steps) {
    const rational w = s->duration + s->delay;
    tn.add_le(interp, {s, true}, {s, false}, -w);
    tn.add_le(interp, {s, false}, {s, true}, w);
  }
  for (const auto& s : steps)
    for (const auto& q : from.predecessors(s))
      tn.add_le(interp, {q, false}, {s, true}, -epsilon);
  const auto solution = tn.get_min_makespan_solution(interp);
  for (const auto& s : steps) {
    const rational start = solution.at({s, true}) + s->delay;
    // A step without a duration (one the environment decides) stays so.
    to.steps[start].push_back(
        s->has_duration
            ? std::make_shared<TimeTriggeredStep>(
                  start, s->action, s->parameters, s->duration,
                  s->post_condition, s->instance)
            : std::make_shared<TimeTriggeredStep>(start, s->action,
                                                  s->parameters,
                                                  s->post_condition,
                                                  s->instance));
  }
}

void write_time(std::ostream& out, const Environment& env,
                const rational& value) {
  if (env.configuration().get_boolean_value("rational-precision"))
    out << value;
  else
    out << static_cast<double>(round(value, 2));
}

}  // namespace

TimeTriggeredPlan::TimeTriggeredPlan(Environment& env) : Plan(env) {}

TimeTriggeredPlan::TimeTriggeredPlan(std::shared_ptr<Plan> plan)
    : Plan(convertible_env(plan)) {
  if (auto tt = std::dynamic_pointer_cast<TimeTriggeredPlan>(plan)) {
    for (const auto& [time, list] : tt->steps)
      for (const auto& step : list) steps[step->start_time].push_back(step);
  } else {
    schedule(*std::dynamic_pointer_cast<POTPlan>(plan), *this);
  }
}

std::uint64_t TimeTriggeredPlan::size() const {
  std::uint64_t n = 0;
  for (const auto& [time, list] : steps) n += list.size();
  return n;
}

std::string TimeTriggeredPlan::kind() const { return "Time-Triggered Plan"; }

std::ostream& TimeTriggeredPlan::print(std::ostream& out) const {
  for (const auto& [time, list] : steps) {
    for (const auto& step : list) {
      write_time(out, env_, step->start_time);
      out << ": ";
      if (step->instance) out << step->instance->name() << ".";
      out << step->action->name() << "(";
      for (std::size_t i = 0; i < step->parameters.size(); ++i) {
        if (i > 0) out << ", ";
        out << print_expression(step->parameters[i]);
      }
      out << ")";
      if (step->has_duration) {
        out << " [";
        write_time(out, env_, step->duration);
        out << "]";
      }
      out << std::endl;
    }
  }
  return out;
}

}  // namespace vesko
