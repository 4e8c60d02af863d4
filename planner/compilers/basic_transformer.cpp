/*
 * Gives the problem compilers their lazy build and a flatness test that they can run first. The
 * output pointer doubles as the mark that the build is done.
 */
#include "planner/compilers/basic_transformer.h"

#include "planner/model/errors.h"
#include "planner/model/problem_instance.h"
#include "planner/model/user_type.h"

namespace vesko::model {

BasicTransformer::BasicTransformer(
    const std::shared_ptr<ProblemInstanceImpl>& problem)
    : input_problem_(problem) {}

BasicTransformer::~BasicTransformer() {
  input_problem_.reset();
  output_problem_.reset();
}

// If do_computation() throws before it sets output_problem_, the next call runs it again, on
// whatever tables the failed run left.
std::shared_ptr<ProblemInstanceImpl> BasicTransformer::output_problem() {
  if (output_problem_ == nullptr) do_computation();
  return output_problem_;
}

bool is_flat(const ProblemInstanceImpl& problem) {
  for (const auto& [name, type] : problem.user_types()) {
    if (!type->actions().empty() || !type->user_types().empty() ||
        !type->fluents().empty())
      return false;
  }
  return true;
}

void require_flat(const ProblemInstanceImpl& problem,
                  const std::string& message) {
  if (!is_flat(problem)) throw InternalError(message);
}

}  // namespace vesko::model
