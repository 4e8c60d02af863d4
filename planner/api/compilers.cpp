// Group 5 of the C interface: the problem compilers. This build contains
// none of them: each function checks its arguments and reports that.

#include <string>

#include "planner/api/handles.h"
#include "planner/model/environment.h"
#include "planner/model/numbers.h"
#include "planner/model/problem_instance.h"
#include "vesko/api/vesko"

using vesko::api::guarded;
using vesko::api::not_available;
using vesko::api::TO_CXX_PTR;

namespace {

vesko_problem unavailable(vesko_problem problem, const char* compiler) {
  return guarded(vesko_problem{nullptr}, [&]() -> vesko_problem {
    TO_CXX_PTR(problem);
    not_available(compiler);
  });
}

}  // namespace

extern "C" {

vesko_problem vesko_problem_ground(vesko_problem problem, int ground_fluents,
                                   int prune_actions) {
  (void)ground_fluents;
  (void)prune_actions;
  return unavailable(problem, "The grounding compiler");
}

vesko_problem vesko_problem_flatten(vesko_problem problem) {
  return unavailable(problem, "The flattening compiler");
}

vesko_problem vesko_problem_bound(vesko_problem problem,
                                  vesko_problem bounding_problem) {
  return guarded(vesko_problem{nullptr}, [&]() -> vesko_problem {
    TO_CXX_PTR(bounding_problem);
    TO_CXX_PTR(problem);
    not_available("The bounding compiler");
  });
}

vesko_problem vesko_problem_temporal_uncertainty_compiler(
    vesko_problem problem) {
  return unavailable(problem, "The temporal uncertainty compiler");
}

vesko_problem vesko_problem_intermediate_effects_compiler(
    vesko_problem problem) {
  return guarded(vesko_problem{nullptr}, [&]() -> vesko_problem {
    auto p = TO_CXX_PTR(problem);
    vesko::rational_from_string(
        p->env().configuration().get_string_value("plan-epsilon"));
    not_available("The intermediate effects compiler");
  });
}

vesko_problem vesko_problem_usertype_fluents_compiler(vesko_problem problem) {
  return unavailable(problem, "The user-type fluents compiler");
}

}  // extern "C"
