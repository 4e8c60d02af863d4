// Group 18 of the C interface: the planners. This build contains none of
// them: each function checks its arguments, makes the changes it promises
// before planning, and reports that the planner is missing.

#include <cstdint>

#include "planner/api/callbacks.h"
#include "planner/api/handles.h"
#include "planner/model/environment.h"
#include "planner/model/problem_instance.h"
#include "vesko/api/vesko"

using vesko::api::guarded;
using vesko::api::not_available;
using vesko::api::TO_CXX_PTR;

namespace {

template <class Plan>
Plan unavailable(vesko_problem problem, const char* planner) {
  return guarded(Plan{nullptr}, [&]() -> Plan {
    TO_CXX_PTR(problem);
    not_available(planner);
  });
}

template <class Plan>
Plan unavailable_with_heuristic(vesko_problem problem,
                                vesko::api::CHeuristic heuristic,
                                void* user_data, const char* planner) {
  return guarded(Plan{nullptr}, [&]() -> Plan {
    TO_CXX_PTR(problem);
    // A null function is refused before it could ever be called.
    vesko::api::make_heuristic_adaptor(heuristic, user_data);
    not_available(planner);
  });
}

}  // namespace

extern "C" {

vesko_ttplan vesko_do_smt_planning(vesko_problem problem,
                                   long int max_horizon) {
  return guarded(vesko_ttplan{nullptr}, [&]() -> vesko_ttplan {
    auto p = TO_CXX_PTR(problem);
    p->env().configuration().set_value("smt-max-horizon",
                                       std::int64_t{max_horizon});
    not_available("The SMT planner");
  });
}

vesko_potplan vesko_do_tsimple_planning(vesko_problem problem) {
  return unavailable<vesko_potplan>(problem, "The tsimple planner");
}

vesko_potplan vesko_do_tsimple_planning_with_custom_heuristic(
    vesko_problem problem,
    double (*heuristic)(vesko_classical_state, vesko_interpretation, void*),
    void* user_data) {
  return unavailable_with_heuristic<vesko_potplan>(
      problem, heuristic, user_data, "The tsimple planner");
}

vesko_potplan vesko_do_iw_planning(vesko_problem problem) {
  return unavailable<vesko_potplan>(problem, "The IW planner");
}

vesko_ttplan vesko_do_ftp_planning(vesko_problem problem) {
  return unavailable<vesko_ttplan>(problem, "The ftp planner");
}

vesko_ttplan vesko_do_ftp_planning_with_custom_heuristic(
    vesko_problem problem,
    double (*heuristic)(vesko_classical_state, vesko_interpretation, void*),
    void* user_data) {
  return unavailable_with_heuristic<vesko_ttplan>(problem, heuristic, user_data,
                                                  "The ftp planner");
}

}  // extern "C"
