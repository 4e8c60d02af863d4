// Group 11 of the C interface: flatness of a problem and the iterators over
// the contents of problems, actions, fluents and constants.

#include "planner/api/handles.h"
#include "planner/api/iterators.h"
#include "planner/compilers/basic_transformer.h"
#include "planner/model/action.h"
#include "planner/model/constant.h"
#include "planner/model/fluent.h"
#include "planner/model/instance.h"
#include "planner/model/problem_instance.h"
#include "planner/model/user_type.h"
#include "vesko/api/vesko"

using vesko::api::guarded;
using vesko::api::make_name_table_iter;
using vesko::api::TO_CXX_PTR;

namespace {

// Serves problems and actions alike, as both can be viewed as an ExpressionScope. The iterator
// stores the address of the scope's own set, so the problem or action must stay alive while it is
// in use.
vesko_expr_iter expressions_of(const vesko::model::ExpressionScope& scope) {
  // The reference matters: a copy would be a local whose address dangles as soon as the function
  // returns.
  const auto& set = scope.expressions();
  return vesko_expr_iter{new vesko::api::ExprIter{0, &set}};
}

// Works for any object whose parameters() returns a reference, here actions, fluents and
// constants. The iterator starts at position 0 and points into the object, so it must not outlive
// it.
template <class Object>
vesko_param_iter parameters_of(const Object& object) {
  return vesko_param_iter{new vesko::api::ParamIter{0, &object.parameters()}};
}

}  // namespace

extern "C" {

// Has three results: 1 for flat, 0 for not flat and -1 for failure. Compare with 1 rather than
// testing for non-zero, since -1 is also true in C.
int vesko_problem_is_flat(vesko_problem problem) {
  return guarded(
      -1, [&] { return vesko::model::is_flat(*TO_CXX_PTR(problem)) ? 1 : 0; });
}

// The table iterated is the problem's own, not a snapshot made here, so keep the problem alive for
// as long as the iterator is used.
vesko_action_iter vesko_problem_get_actions(vesko_problem problem) {
  return guarded(vesko_action_iter{nullptr}, [&] {
    return vesko_action_iter{
        make_name_table_iter(TO_CXX_PTR(problem)->actions())};
  });
}

vesko_expr_iter vesko_problem_get_expressions(vesko_problem problem) {
  return guarded(vesko_expr_iter{nullptr},
                 [&] { return expressions_of(*TO_CXX_PTR(problem)); });
}

vesko_fluent_iter vesko_problem_get_fluents(vesko_problem problem) {
  return guarded(vesko_fluent_iter{nullptr}, [&] {
    return vesko_fluent_iter{
        make_name_table_iter(TO_CXX_PTR(problem)->fluents())};
  });
}

vesko_constant_iter vesko_problem_get_constants(vesko_problem problem) {
  return guarded(vesko_constant_iter{nullptr}, [&] {
    return vesko_constant_iter{
        make_name_table_iter(TO_CXX_PTR(problem)->constants())};
  });
}

vesko_instance_iter vesko_problem_get_instances(vesko_problem problem) {
  return guarded(vesko_instance_iter{nullptr}, [&] {
    return vesko_instance_iter{
        make_name_table_iter(TO_CXX_PTR(problem)->instances())};
  });
}

// Narrows vesko_problem_get_instances to the table that the problem keeps for one type. The
// problem handle is converted before the type handle, so a bad problem is the first to be noticed.
vesko_instance_iter vesko_problem_get_user_type_instances(vesko_problem problem,
                                                          vesko_type type) {
  return guarded(vesko_instance_iter{nullptr}, [&] {
    auto p = TO_CXX_PTR(problem);
    // The table is kept in the problem, so it outlives this call.
    return vesko_instance_iter{
        make_name_table_iter(p->instances(TO_CXX_PTR(type)))};
  });
}

// Walks the set of this one action; the set of the problem is reached through
// vesko_problem_get_expressions instead.
vesko_expr_iter vesko_action_get_expressions(vesko_action action) {
  return guarded(vesko_expr_iter{nullptr},
                 [&] { return expressions_of(*TO_CXX_PTR(action)); });
}

vesko_param_iter vesko_action_get_parameters(vesko_action action) {
  return guarded(vesko_param_iter{nullptr},
                 [&] { return parameters_of(*TO_CXX_PTR(action)); });
}

vesko_param_iter vesko_fluent_get_parameters(vesko_fluent fluent) {
  return guarded(vesko_param_iter{nullptr},
                 [&] { return parameters_of(*TO_CXX_PTR(fluent)); });
}

vesko_param_iter vesko_constant_get_parameters(vesko_constant constant) {
  return guarded(vesko_param_iter{nullptr},
                 [&] { return parameters_of(*TO_CXX_PTR(constant)); });
}

}  // extern "C"
