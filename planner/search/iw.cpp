#include "planner/search/iw.h"

#include "planner/compilers/basic_transformer.h"
#include "planner/compilers/flattener.h"
#include "planner/compilers/forall_compiler.h"
#include "planner/compilers/grounder.h"
#include "planner/compilers/temporal_uncertainty_compiler.h"
#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/log.h"
#include "planner/model/problem_instance.h"
#include "planner/model/user_type.h"
#include "planner/search/tsimple.h"

namespace vesko::iw {

IWPlanner::IWPlanner(Environment& env,
                     std::shared_ptr<model::ProblemInstanceImpl> problem)
    : Planner(env, std::move(problem)) {
  auto apply = [this](const char* name,
                      std::shared_ptr<model::BasicTransformer> c) {
    problem_ = c->output_problem();
    compilers_.push_back(std::move(c));
    stages_.lap(name);
  };
  if (!model::is_flat(*problem_))
    apply("flattener", std::make_shared<model::Flattener>(problem_));
  if (problem_->has_forall())
    apply("forall", std::make_shared<model::ForallCompiler>(problem_));
  if (problem_->has_temporal_uncertainty())
    apply("temporal uncertainty", std::make_shared<model::TemporalUncertaintyCompiler>(problem_));
  if (!problem_->is_ground(true))
    apply("grounder", std::make_shared<model::Grounder>(problem_, false, true));
  if (problem_->has_continuous_change())
    throw InternalError("Continuous change is not supported!");
  if (problem_->has_processes())
    throw InternalError("Processes are not supported!");
}

std::shared_ptr<Plan> IWPlanner::solve() {
  unsigned long n = problem_->all_ground_fluents(false).size();
  // What the planners make of their compiled problem carries over from
  // width to width while that problem is the same.
  tsimple::TSimplePlanner::Shared shared;
  for (unsigned long k = 1; k <= n; ++k) {
    if (Log::reporting_level_ >= INFO && Log::stream_ != nullptr) {
      Log line(INFO);
      *Log::stream_ << "Start IW(" << k << ")";
    }
    tsimple::TSimplePlanner planner(env_, problem_, k, nullptr, &shared);
    std::shared_ptr<Plan> plan = planner.solve();
    stages_.lap("IW(" + std::to_string(k) + ")");
    if (plan != nullptr) {
      for (auto it = compilers_.rbegin(); it != compilers_.rend(); ++it)
        plan = (*it)->map_back(plan);
      stages_.log();
      return plan;
    }
    // A width that pruned nothing for novelty ran the whole search, and a
    // width beyond the slots keeps no successor: no wider search finds more.
    if (!planner.novelty_pruned() || k >= planner.interpretation().size())
      break;
  }
  stages_.log();
  return nullptr;
}

}  // namespace vesko::iw
