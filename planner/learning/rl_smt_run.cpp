// Training memories of a plan found by the SMT-based planner. Kept apart
// from the rest of the simulator so that only its callers link the SMT
// planner.

#include <iostream>
#include <sstream>

#include "planner/learning/rl_simulator.h"
#include "planner/model/configuration.h"
#include "planner/model/environment.h"
#include "planner/model/log.h"
#include "planner/plans/time_triggered_plan.h"
#include "planner/smt/smt.h"

namespace vesko::tp::ftp {

MemoryList RLSimulator::get_memory_from_a_smt_run(long horizon) {
  env_.configuration().set_value("smt-max-horizon", std::int64_t{horizon});
  SmtPlanner planner(env_, input_problem_);
  Log::stream_ = &std::cerr;
  Log::reporting_level_ = ERROR;
  std::shared_ptr<Plan> plan = planner.solve();
  Log::reporting_level_ = NONE;
  if (plan == nullptr) return {};
  auto tt = std::dynamic_pointer_cast<TimeTriggeredPlan>(plan);
  if (tt == nullptr) tt = std::make_shared<TimeTriggeredPlan>(plan);
  return get_memory({goal_state(tt)});
}

std::string RLSimulator::dump_memory_from_a_smt_run(long horizon) {
  std::ostringstream out;
  dump_memory(out, get_memory_from_a_smt_run(horizon));
  return out.str();
}

}  // namespace vesko::tp::ftp
