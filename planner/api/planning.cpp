// Group 18 of the C interface: the planners. A planner that finds no plan
// gives a null handle without an error message.

#include <cstdint>

#include "planner/api/callbacks.h"
#include "planner/api/handles.h"
#include "planner/model/environment.h"
#include "planner/model/problem_instance.h"
#include "planner/plans/partial_order_temporal_plan.h"
#include "planner/plans/time_triggered_plan.h"
#include "planner/search/iw.h"
#include "planner/search/tsimple.h"
#include "planner/smt/smt.h"
#include "planner/temporal/ftp.h"
#include "vesko/api/vesko"

using vesko::api::guarded;
using vesko::api::TO_CXX_PTR;

namespace {

// Runs a planner made by `make` and boxes its plan; no plan is a null handle
// and no message.
template <class Make>
vesko_potplan run_search(vesko_problem problem, Make make) {
  return guarded(vesko_potplan{nullptr}, [&]() -> vesko_potplan {
    auto p = TO_CXX_PTR(problem);
    std::unique_ptr<vesko::Planner> planner = make(p);
    std::shared_ptr<vesko::Plan> plan = planner->solve();
    planner.reset();
    if (plan == nullptr) return vesko_potplan{nullptr};
    auto pot = std::dynamic_pointer_cast<vesko::POTPlan>(plan);
    if (pot == nullptr) pot = std::make_shared<vesko::POTPlan>(plan);
    return vesko::api::make_box<vesko_potplan>(pot);
  });
}

// Runs the ftp planner once with `heuristic` (possibly empty) and boxes its
// plan; no plan is a null handle and no message.
template <class MakeHeuristic>
vesko_ttplan run_ftp(vesko_problem problem, MakeHeuristic make_heuristic) {
  return guarded(vesko_ttplan{nullptr}, [&]() -> vesko_ttplan {
    auto p = TO_CXX_PTR(problem);
    vesko::HeuristicCallback heuristic = make_heuristic();
    std::shared_ptr<vesko::Plan> plan;
    {
      vesko::tp::ftp::FtpPlanner planner(p->env(), p, std::move(heuristic));
      plan = planner.solve();
    }
    if (plan == nullptr) return vesko_ttplan{nullptr};
    auto tt = std::dynamic_pointer_cast<vesko::TimeTriggeredPlan>(plan);
    if (tt == nullptr) tt = std::make_shared<vesko::TimeTriggeredPlan>(plan);
    return vesko::api::make_box<vesko_ttplan>(tt);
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
    std::shared_ptr<vesko::Plan> plan;
    {
      vesko::SmtPlanner planner(p->env(), p);
      plan = planner.solve();
    }
    if (plan == nullptr) return vesko_ttplan{nullptr};
    auto tt = std::dynamic_pointer_cast<vesko::TimeTriggeredPlan>(plan);
    if (tt == nullptr) tt = std::make_shared<vesko::TimeTriggeredPlan>(plan);
    return vesko::api::make_box<vesko_ttplan>(tt);
  });
}

vesko_potplan vesko_do_tsimple_planning(vesko_problem problem) {
  return run_search(problem, [](auto& p) {
    return std::make_unique<vesko::tsimple::TSimplePlanner>(p->env(), p, 0,
                                                            nullptr);
  });
}

vesko_potplan vesko_do_tsimple_planning_with_custom_heuristic(
    vesko_problem problem,
    double (*heuristic)(vesko_classical_state, vesko_interpretation, void*),
    void* user_data) {
  return run_search(problem, [&](auto& p) {
    return std::make_unique<vesko::tsimple::TSimplePlanner>(
        p->env(), p, 0,
        vesko::api::make_heuristic_adaptor(heuristic, user_data));
  });
}

vesko_potplan vesko_do_iw_planning(vesko_problem problem) {
  return run_search(problem, [](auto& p) {
    return std::make_unique<vesko::iw::IWPlanner>(p->env(), p);
  });
}

vesko_ttplan vesko_do_ftp_planning(vesko_problem problem) {
  return run_ftp(problem, [] { return vesko::HeuristicCallback(); });
}

vesko_ttplan vesko_do_ftp_planning_with_custom_heuristic(
    vesko_problem problem,
    double (*heuristic)(vesko_classical_state, vesko_interpretation, void*),
    void* user_data) {
  // A null function is refused before the planner is built.
  return run_ftp(problem, [&] {
    return vesko::HeuristicCallback(
        vesko::api::make_heuristic_adaptor(heuristic, user_data));
  });
}

}  // extern "C"
