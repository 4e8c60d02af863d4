// Group 19 of the C interface: plan validation.

#include "planner/api/handles.h"
#include "planner/model/problem_instance.h"
#include "planner/plans/time_triggered_plan.h"
#include "planner/writers/tt_validation.h"
#include "vesko/api/vesko"

extern "C" {

// Gives 1 for a valid plan and 0 for an invalid one; the -1 handed to guarded lies outside both,
// so a failed check cannot pass for a verdict.
int vesko_ttplan_validate(vesko_problem problem, vesko_ttplan plan) {
  return vesko::api::guarded(-1, [&]() -> int {
    auto p = vesko::api::TO_CXX_PTR(problem);
    auto t = vesko::api::TO_CXX_PTR(plan);
    vesko::TTValidator validator(p->env(), p);
    return validator.check_validity(t) ? 1 : 0;
  });
}

}  // extern "C"
