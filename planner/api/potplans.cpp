// Group 17 of the C interface: partial-order plans, their steps and the
// conversions between the two plan kinds.

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "planner/api/handles.h"
#include "planner/api/iterators.h"
#include "planner/api/plans_common.h"
#include "planner/model/action.h"
#include "planner/model/instance.h"
#include "planner/plans/partial_order_temporal_plan.h"
#include "planner/plans/time_triggered_plan.h"
#include "vesko/api/vesko"

using vesko::api::guarded;
using vesko::api::make_box;
using vesko::api::TO_CXX_PTR;

namespace {

// Converts in the documented order: parameters, plan, object,
// post-condition, duration, action, delay.
vesko_potplan_step add_step(vesko_potplan plan, const char* delay,
                            vesko_action action, vesko_expr* params,
                            unsigned int param_count, const char* duration,
                            vesko_expr post_condition,
                            const vesko_instance* object) {
  return guarded(vesko_potplan_step{nullptr}, [&] {
    // Everything up to the final call only converts arguments. If one of these steps throws, the
    // plan has not been touched and the caller gets a null handle.
    std::vector<vesko::Node*> parameters =
        vesko::api::to_nodes(params, param_count);
    auto p = TO_CXX_PTR(plan);
    std::shared_ptr<vesko::model::InstanceImpl> instance;
    // The pointer tells the two public callers apart. Null means an action without an object and
    // leaves instance empty; otherwise the handle goes through the normal conversion, so a bad one
    // is not quietly taken as absent.
    if (object != nullptr) instance = TO_CXX_PTR(*object);
    vesko::Node* post = TO_CXX_PTR(post_condition);
    // The duration text is read before the delay text although delay comes first in the signature.
    // If both are malformed, the error about the duration is the one stored.
    vesko::rational length(vesko::api::to_string(duration));
    auto a = TO_CXX_PTR(action);
    vesko::rational wait(vesko::api::to_string(delay));
    return make_box<vesko_potplan_step>(
        p->add_step(wait, a, parameters, length, post, instance));
  });
}

// The box keeps the address of the set itself, so steps must be a member of a living plan and not
// a local copy. The plan has to outlive the iterator, and no step should be added during the
// iteration, since an insertion into an unordered_set may rehash and invalidate the stored
// position.
vesko_potplan_step_iter iterate(const vesko::POTPlan::StepSet& steps) {
  return vesko_potplan_step_iter{
      new vesko::api::POTStepIter{steps.begin(), &steps}};
}

}  // namespace

extern "C" {

vesko_potplan vesko_potplan_new(vesko_env env) {
  return guarded(vesko_potplan{nullptr}, [&] {
    return make_box<vesko_potplan>(
        std::make_shared<vesko::POTPlan>(*TO_CXX_PTR(env)));
  });
}

vesko_potplan_step vesko_potplan_add_step(vesko_potplan plan, const char* delay,
                                          vesko_action action,
                                          vesko_expr* params,
                                          unsigned int param_count,
                                          const char* duration,
                                          vesko_expr post_condition) {
  return add_step(plan, delay, action, params, param_count, duration,
                  post_condition, nullptr);
}

vesko_potplan_step vesko_potplan_add_step_object_action(
    vesko_potplan plan, const char* delay, vesko_action action,
    vesko_expr* params, unsigned int param_count, const char* duration,
    vesko_expr post_condition, vesko_instance object) {
  return add_step(plan, delay, action, params, param_count, duration,
                  post_condition, &object);
}

// An empty plan gives 0, while -1 is kept for failure.
int vesko_potplan_get_size(vesko_potplan plan) {
  return guarded(-1,
                 [&] { return static_cast<int>(TO_CXX_PTR(plan)->size()); });
}

char* vesko_potplan_get_string(vesko_potplan plan) {
  return guarded(static_cast<char*>(nullptr), [&] {
    std::ostringstream out;
    TO_CXX_PTR(plan)->print(out);
    return vesko::api::copy_text(out.str());
  });
}

// The steps come in the set's hash order, which says nothing about the order of execution. Use
// vesko_potplan_get_predecessors to learn how they are ordered.
vesko_potplan_step_iter vesko_potplan_get_steps(vesko_potplan plan) {
  return guarded(vesko_potplan_step_iter{nullptr},
                 [&] { return iterate(TO_CXX_PTR(plan)->steps); });
}

vesko_potplan_step_iter vesko_potplan_get_predecessors(
    vesko_potplan plan, vesko_potplan_step step) {
  return guarded(vesko_potplan_step_iter{nullptr}, [&] {
    auto p = TO_CXX_PTR(plan);
    auto s = TO_CXX_PTR(step);
    auto it = p->precedences.find(s);
    // A step that the plan does not know has no entry and is an error. A known step with an empty
    // set gives an iterator that is already at its end, so the two cases stay distinct.
    if (it == p->precedences.end())
      throw vesko::InternalError(
          "Trying to access precedences of a non-existing step!");
    return iterate(it->second);
  });
}

// The delay is returned as exact text and not as a double: three halves comes out as "3/2", with
// no rounding.
char* vesko_potplan_step_get_delay_time(vesko_potplan_step step) {
  return guarded(static_cast<char*>(nullptr), [&] {
    return vesko::api::rational_text(TO_CXX_PTR(step)->delay);
  });
}

// Reads the box directly and not through guarded, so a null handle or an empty box gives 0 and
// stores no message.
long int vesko_potplan_step_get_id(vesko_potplan_step step) {
  auto* box = static_cast<std::shared_ptr<vesko::POTStep>*>(step.repr);
  if (box == nullptr || *box == nullptr) return 0;
  return static_cast<long>((*box)->id);
}

char* vesko_potplan_step_get_duration(vesko_potplan_step step) {
  return guarded(static_cast<char*>(nullptr), [&] {
    return vesko::api::rational_text(TO_CXX_PTR(step)->duration);
  });
}

// Each call makes a new box around the step's action. The caller releases each of them with
// vesko_action_destroy, separately from the step handle.
vesko_action vesko_potplan_step_get_action(vesko_potplan_step step) {
  return guarded(vesko_action{nullptr}, [&] {
    return make_box<vesko_action>(TO_CXX_PTR(step)->action);
  });
}

int vesko_potplan_step_get_num_parameters(vesko_potplan_step step) {
  return guarded(-1, [&] {
    return static_cast<int>(TO_CXX_PTR(step)->parameters.size());
  });
}

// Valid indices run from 0 to the number of parameters minus one: on a step with two parameters,
// index 2 throws and gives the null handle. The result wraps the node pointer itself, so no box is
// created.
vesko_expr vesko_potplan_step_get_parameter(vesko_potplan_step step,
                                            unsigned int index) {
  return guarded(vesko_expr{nullptr}, [&] {
    return vesko::api::parameter_of(*TO_CXX_PTR(step), index);
  });
}

// A null handle has two meanings here: the step has no object, or the call failed. Only a failure
// stores a message.
vesko_instance vesko_potplan_step_get_instance(vesko_potplan_step step) {
  return guarded(vesko_instance{nullptr},
                 [&] { return vesko::api::instance_of(*TO_CXX_PTR(step)); });
}

vesko_expr vesko_potplan_step_get_post_condition(vesko_potplan_step step) {
  return guarded(vesko_expr{nullptr},
                 [&] { return vesko_expr{TO_CXX_PTR(step)->post_condition}; });
}

int vesko_potplan_destroy(vesko_potplan plan) {
  return vesko::api::destroy_box<vesko::POTPlan>(plan.repr);
}

int vesko_potplan_step_destroy(vesko_potplan_step step) {
  return vesko::api::destroy_box<vesko::POTStep>(step.repr);
}

// The plan is passed on as the base type Plan, from which POTPlan builds its own representation.
// The result is a new handle, and the caller still has to destroy the one passed in.
vesko_potplan vesko_potplan_from_ttplan(vesko_ttplan plan) {
  return guarded(vesko_potplan{nullptr}, [&] {
    std::shared_ptr<vesko::Plan> source = TO_CXX_PTR(plan);
    return make_box<vesko_potplan>(std::make_shared<vesko::POTPlan>(source));
  });
}

// The reverse conversion, with the same ownership: both the source handle and the new one remain
// the caller's to destroy.
vesko_ttplan vesko_ttplan_from_potplan(vesko_potplan plan) {
  return guarded(vesko_ttplan{nullptr}, [&] {
    std::shared_ptr<vesko::Plan> source = TO_CXX_PTR(plan);
    return make_box<vesko_ttplan>(
        std::make_shared<vesko::TimeTriggeredPlan>(source));
  });
}

}  // extern "C"
