// Group 2 of the C interface: the error tests of the handle records.

#include "planner/api/handles.h"
#include "vesko/api/vesko"

namespace vesko::tp::ftp {
// A declaration is enough, because the state test only compares a shared pointer with null and
// never looks inside the state.
template <class Time>
class SearchState;
}

extern "C" {

// The test sees only whether the pointer in the record is null. It cannot tell a live handle from
// one that was already destroyed, as destroying does not change the caller's record.
int vesko_env_is_error(vesko_env env) { return env.repr == nullptr; }
int vesko_problem_is_error(vesko_problem problem) {
  return problem.repr == nullptr;
}
int vesko_type_is_error(vesko_type type) { return type.repr == nullptr; }
int vesko_fluent_is_error(vesko_fluent fluent) {
  return fluent.repr == nullptr;
}
int vesko_constant_is_error(vesko_constant constant) {
  return constant.repr == nullptr;
}
int vesko_function_value_is_error(vesko_function_value value) {
  return value.repr == nullptr;
}
int vesko_action_is_error(vesko_action action) {
  return action.repr == nullptr;
}
int vesko_simulated_effect_is_error(vesko_simulated_effect effect) {
  return effect.repr == nullptr;
}
int vesko_instance_is_error(vesko_instance instance) {
  return instance.repr == nullptr;
}
int vesko_param_is_error(vesko_param param) { return param.repr == nullptr; }
// An expression record carries the node pointer itself, without a box. An ill-typed construction
// therefore shows up here as a null pointer, although its node exists in the factory.
int vesko_expr_is_error(vesko_expr expr) { return expr.repr == nullptr; }
int vesko_ttplan_is_error(vesko_ttplan plan) { return plan.repr == nullptr; }
int vesko_ttplan_step_is_error(vesko_ttplan_step step) {
  return step.repr == nullptr;
}
int vesko_potplan_is_error(vesko_potplan plan) { return plan.repr == nullptr; }
int vesko_potplan_step_is_error(vesko_potplan_step step) {
  return step.repr == nullptr;
}
// The one test with two ways to fail: the record may be null, or it may point to a box whose
// shared pointer is empty.
int vesko_state_is_error(vesko_state state) {
  // A state box may hold no state.
  using State = std::shared_ptr<vesko::tp::ftp::SearchState<double>>;
  // The null test must stay on the left: it stops the evaluation before the box is dereferenced.
  return state.repr == nullptr || *static_cast<State*>(state.repr) == nullptr;
}
int vesko_simulator_is_error(vesko_simulator simulator) {
  return simulator.repr == nullptr;
}
int vesko_fluent_iter_is_error(vesko_fluent_iter iter) {
  return iter.repr == nullptr;
}
int vesko_constant_iter_is_error(vesko_constant_iter iter) {
  return iter.repr == nullptr;
}
int vesko_action_iter_is_error(vesko_action_iter iter) {
  return iter.repr == nullptr;
}
int vesko_instance_iter_is_error(vesko_instance_iter iter) {
  return iter.repr == nullptr;
}
// An object without parameters is no error: its iterator is allocated all the same, so the result
// is 0 and the walk simply has nothing to visit.
int vesko_param_iter_is_error(vesko_param_iter iter) {
  return iter.repr == nullptr;
}
// As with parameters, an empty set of expressions still gives a non-null iterator and so the
// result 0.
int vesko_expr_iter_is_error(vesko_expr_iter iter) {
  return iter.repr == nullptr;
}
int vesko_ttplan_step_iter_is_error(vesko_ttplan_step_iter iter) {
  return iter.repr == nullptr;
}
int vesko_potplan_step_iter_is_error(vesko_potplan_step_iter iter) {
  return iter.repr == nullptr;
}

}  // extern "C"
