// Group 19 of the C interface: plan validation, which this build does not
// contain.

#include "planner/api/handles.h"
#include "planner/model/problem_instance.h"
#include "planner/plans/time_triggered_plan.h"
#include "vesko/api/vesko"

extern "C" {

int vesko_ttplan_validate(vesko_problem problem, vesko_ttplan plan) {
  return vesko::api::guarded(-1, [&]() -> int {
    vesko::api::TO_CXX_PTR(problem);
    vesko::api::TO_CXX_PTR(plan);
    vesko::api::not_available("Plan validation");
  });
}

}  // extern "C"
