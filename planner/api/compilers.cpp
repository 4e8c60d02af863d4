// Group 5 of the C interface: the problem compilers. Each function builds
// its compiler on the problem, returns the compiled problem and drops the
// compiler, so plans of the result cannot be mapped back through it.

#include <string>

#include "planner/api/handles.h"
#include "planner/compilers/bounder.h"
#include "planner/compilers/flattener.h"
#include "planner/compilers/grounder.h"
#include "planner/compilers/intermediate_effects_compiler.h"
#include "planner/compilers/temporal_uncertainty_compiler.h"
#include "planner/compilers/usertype_fluents_compiler.h"
#include "planner/model/environment.h"
#include "planner/model/numbers.h"
#include "planner/model/problem_instance.h"
#include "vesko/api/vesko"

using vesko::api::guarded;
using vesko::api::make_box;
using vesko::api::TO_CXX_PTR;

extern "C" {

// A flag is on only when it equals 1, so 2 or -1 counts as off here, unlike
// vesko_env_set_boolean_option, where every non-zero value means true.
vesko_problem vesko_problem_ground(vesko_problem problem, int ground_fluents,
                                   int prune_actions) {
  return guarded(vesko_problem{nullptr}, [&] {
    vesko::model::Grounder grounder(TO_CXX_PTR(problem), ground_fluents == 1,
                                    prune_actions == 1);
    // The result is boxed before the grounder goes out of scope, so nothing in it may depend on
    // the grounder afterwards.
    return make_box<vesko_problem>(grounder.output_problem());
  });
}

vesko_problem vesko_problem_flatten(vesko_problem problem) {
  // The null record handed to guarded is the value that vesko_problem_is_error recognises as a
  // failure. The input handle is not released here and stays with the caller.
  return guarded(vesko_problem{nullptr}, [&] {
    vesko::model::Flattener flattener(TO_CXX_PTR(problem));
    return make_box<vesko_problem>(flattener.output_problem());
  });
}

vesko_problem vesko_problem_bound(vesko_problem problem,
                                  vesko_problem bounding_problem) {
  return guarded(vesko_problem{nullptr}, [&] {
    // Converted in a statement of its own, so if both handles are bad, the failure raised is the
    // one for the bounding problem.
    auto bounding = TO_CXX_PTR(bounding_problem);
    vesko::model::Bounder bounder(TO_CXX_PTR(problem), bounding);
    return make_box<vesko_problem>(bounder.output_problem());
  });
}

vesko_problem vesko_problem_temporal_uncertainty_compiler(
    vesko_problem problem) {
  return guarded(vesko_problem{nullptr}, [&] {
    vesko::model::TemporalUncertaintyCompiler compiler(TO_CXX_PTR(problem));
    return make_box<vesko_problem>(compiler.output_problem());
  });
}

vesko_problem vesko_problem_intermediate_effects_compiler(
    vesko_problem problem) {
  return guarded(vesko_problem{nullptr}, [&] {
    auto p = TO_CXX_PTR(problem);
    // The epsilon comes from the environment of the problem itself, since no environment is passed
    // in. It is fetched as text at the time of the call, so a new "plan-epsilon" must be set
    // before compiling to have an effect.
    vesko::model::IntermediateEffectsCompiler compiler(
        p, vesko::rational_from_string(
               p->env().configuration().get_string_value("plan-epsilon")));
    return make_box<vesko_problem>(compiler.output_problem());
  });
}

vesko_problem vesko_problem_usertype_fluents_compiler(vesko_problem problem) {
  return guarded(vesko_problem{nullptr}, [&] {
    vesko::model::UserTypeFluentsCompiler compiler(TO_CXX_PTR(problem));
    return make_box<vesko_problem>(compiler.output_problem());
  });
}

}  // extern "C"
