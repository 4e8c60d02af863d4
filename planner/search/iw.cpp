#include "planner/search/iw.h"

#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/log.h"
#include "planner/model/problem_instance.h"
#include "planner/model/user_type.h"
#include "planner/search/tsimple.h"

namespace vesko::iw {

namespace {

bool is_flat(const model::ProblemInstanceImpl& p) {
  for (const auto& [name, t] : p.user_types())
    if (!t->actions().empty() || !t->user_types().empty() ||
        !t->fluents().empty())
      return false;
  return true;
}

[[noreturn]] void missing(const char* compiler) {
  throw InternalError(compiler) << " is not available in this build";
}

}  // namespace

IWPlanner::IWPlanner(Environment& env,
                     std::shared_ptr<model::ProblemInstanceImpl> problem)
    : Planner(env, std::move(problem)) {
  if (!is_flat(*problem_)) missing("The flattener");
  if (problem_->has_forall()) missing("The forall compiler");
  if (problem_->has_temporal_uncertainty())
    missing("The temporal-uncertainty compiler");
  if (!problem_->is_ground(true)) missing("The grounder");
  if (problem_->has_continuous_change())
    throw InternalError("Continuous change is not supported!");
  if (problem_->has_processes())
    throw InternalError("Processes are not supported!");
}

std::shared_ptr<Plan> IWPlanner::solve() {
  unsigned long n = problem_->all_ground_fluents(false).size();
  for (unsigned long k = 1; k <= n; ++k) {
    if (Log::reporting_level_ >= INFO && Log::stream_ != nullptr) {
      Log line(INFO);
      *Log::stream_ << "Start IW(" << k << ")";
    }
    tsimple::TSimplePlanner planner(env_, problem_, k, nullptr);
    std::shared_ptr<Plan> plan = planner.solve();
    if (plan != nullptr) return plan;
    // A width that pruned nothing for novelty ran the whole search, and a
    // width beyond the slots keeps no successor: no wider search finds more.
    if (planner.novelty_pruned() == 0 || k >= planner.interpretation().size())
      break;
  }
  return nullptr;
}

}  // namespace vesko::iw
