#pragma once

#include <memory>
#include <string>

#include "planner/search/planner.h"

namespace vesko {

class Environment;
class Plan;

namespace model {
class ProblemInstanceImpl;
}  // namespace model

// The SMT-based planner: encodes the problem for a growing number of steps
// and reads a plan off the first model.
class SmtPlanner : public Planner {
 public:
  // Applies the compilers the problem needs and keeps them for mapping plans
  // back; throws for problems it cannot handle ("Continuous change is not
  // supported!", "Processes are not supported!").
  SmtPlanner(Environment& env,
             std::shared_ptr<model::ProblemInstanceImpl> problem);
  ~SmtPlanner() override;

  std::string name() const override;
  // Tries the horizons 2, 3, ... below the option "smt-max-horizon" and
  // returns the first plan found, a time-triggered plan of the problem given
  // to the constructor; empty when no horizon gives one.
  std::shared_ptr<Plan> solve() override;
};

}  // namespace vesko
