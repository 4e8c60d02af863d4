#pragma once

#include <memory>
#include <string>
#include <vector>

#include "planner/model/env_object.h"
#include "planner/search/stage_clock.h"

namespace vesko {

class Plan;

namespace model {
class BasicTransformer;
class ProblemInstanceImpl;
}  // namespace model

// Base of every planning engine: the environment, the problem it works on
// (after construction, the output of the last compiler the engine applied)
// and those compilers in order of application. Plans are mapped back
// through them from the last to the first. The stage clock starts with the
// planner and times each compiler, the set-up and the search.
class Planner : public EnvObject {
 public:
  Planner(Environment& env, std::shared_ptr<model::ProblemInstanceImpl> problem)
      : EnvObject(env), problem_(std::move(problem)) {}
  ~Planner() override = default;

  virtual std::string name() const = 0;
  // An empty pointer when no plan was found.
  virtual std::shared_ptr<Plan> solve() = 0;

  const std::shared_ptr<model::ProblemInstanceImpl>& problem() const {
    return problem_;
  }
  const std::vector<std::shared_ptr<model::BasicTransformer>>& compilers()
      const {
    return compilers_;
  }
  const std::vector<StageRecord>& stages() const { return stages_.stages(); }

 protected:
  std::shared_ptr<model::ProblemInstanceImpl> problem_;
  std::vector<std::shared_ptr<model::BasicTransformer>> compilers_;
  StageClock stages_;
};

}  // namespace vesko
