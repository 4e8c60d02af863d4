/*
 * Rebuilds a plan step by step, letting a callback edit a copy of each step's fields while the
 * timing and ordering stay as they were. `map_plan` picks the plan kind by dynamic cast, handles
 * partial-order plans itself and hands time-triggered ones to `map_time_triggered_plan`. The input
 * plan's steps are not written to.
 */
#include "planner/compilers/plan_mapping.h"

#include <unordered_map>

#include "planner/model/errors.h"
#include "planner/plans/partial_order_temporal_plan.h"
#include "planner/plans/time_triggered_plan.h"

namespace vesko::model {

namespace {

// Works for both step types, as they share these member names. The values are listed in the order
// `StepFields` declares its members, so a change there must be repeated here.
template <class Step>
StepFields fields_of(const Step& s) {
  return {s.action,       s.parameters,     s.duration,
          s.has_duration, s.post_condition, s.instance};
}

}  // namespace

std::shared_ptr<TimeTriggeredPlan> map_time_triggered_plan(
    const TimeTriggeredPlan& plan, const StepMap& map) {
  auto out = std::make_shared<TimeTriggeredPlan>(plan.env());
  for (const auto& [time, steps] : plan.steps) {
    for (const auto& s : steps) {
      StepFields m = fields_of(*s);
      map(m);
      // The choice follows `has_duration` after `map` has run, so the callback can add or remove a
      // duration. Without one, `m.duration` is dropped here.
      out->steps[time].push_back(
          m.has_duration ? std::make_shared<TimeTriggeredStep>(
                               time, m.action, m.parameters, m.duration,
                               m.post_condition, m.instance)
                         : std::make_shared<TimeTriggeredStep>(
                               time, m.action, m.parameters, m.post_condition,
                               m.instance));
    }
  }
  return out;
}

std::shared_ptr<Plan> map_plan(const std::shared_ptr<Plan>& plan,
                               const StepMap& map,
                               const std::string& kind_error) {
  if (auto pot = std::dynamic_pointer_cast<POTPlan>(plan)) {
    auto out = std::make_shared<POTPlan>(pot->env());
    // Links input steps to their new counterparts. Precedences are added in a second pass, once
    // every step has its image.
    std::unordered_map<POTPlan::StepPtr, POTPlan::StepPtr> image;
    for (const auto& s : pot->ordered_steps()) {
      StepFields m = fields_of(*s);
      map(m);
      // The id is taken before the step is inserted, which makes the first one 1.
      POTPlan::StepPtr made =
          m.has_duration
              ? std::make_shared<POTStep>(out->size() + 1, s->delay, m.action,
                                          m.parameters, m.duration,
                                          m.post_condition, m.instance)
              : std::make_shared<POTStep>(out->size() + 1, s->delay, m.action,
                                          m.parameters, m.post_condition,
                                          m.instance);
      // The span a step without a duration keeps for scheduling.
      if (!m.has_duration) made->duration = m.duration;
      out->steps.insert(made);
      // Gives the step an entry even if it turns out to have no predecessors.
      out->precedences.emplace(made, POTPlan::StepSet());
      image.emplace(s, made);
    }
    for (const auto& s : pot->ordered_steps()) {
      for (const auto& before : pot->predecessors(s)) {
        // A predecessor that is not among the ordered steps has no image, and the mapping fails
        // rather than lose the ordering.
        auto found = image.find(before);
        if (found == image.end())
          throw InternalError(
              "Trying to set the precedence of a node that does not belong to "
              "this POTPlan");
        out->add_precedence(found->second, image.at(s));
      }
    }
    return out;
  }
  // An empty pointer fails this cast as it did the first, and so ends at the throw below.
  if (auto tt = std::dynamic_pointer_cast<TimeTriggeredPlan>(plan))
    return map_time_triggered_plan(*tt, map);
  throw InternalError(kind_error);
}

}  // namespace vesko::model
