// Stands in for the SMT-based planner: returns the plan that the test put
// in `smt_plan`, when the horizon leaves room for one.

#include "tests/planner/learning/smt_planner_double.h"

#include "planner/model/configuration.h"
#include "planner/model/environment.h"
#include "planner/smt/smt.h"

namespace vesko {

std::shared_ptr<Plan> testing::smt_plan;
int testing::smt_solves = 0;

SmtPlanner::SmtPlanner(Environment& env,
                       std::shared_ptr<model::ProblemInstanceImpl> problem)
    : Planner(env, std::move(problem)) {}

SmtPlanner::~SmtPlanner() = default;

std::string SmtPlanner::name() const { return "SMT"; }

std::shared_ptr<Plan> SmtPlanner::solve() {
  ++testing::smt_solves;
  if (env_.configuration().get_integer_value("smt-max-horizon") <= 2)
    return nullptr;
  return testing::smt_plan;
}

}  // namespace vesko
