#pragma once

#include <memory>
#include <string>

#include "planner/search/planner.h"

namespace vesko::iw {

// Runs the tsimple search with novelty widths 1, 2, ... and returns the
// first plan found.
class IWPlanner : public Planner {
 public:
  // Throws InternalError for continuous change and processes.
  IWPlanner(Environment& env,
            std::shared_ptr<model::ProblemInstanceImpl> problem);
  std::string name() const override { return "IW"; }
  std::shared_ptr<Plan> solve() override;
};

}  // namespace vesko::iw
