#pragma once

#include <memory>
#include <vector>

#include "planner/compilers/duration_variants.h"

namespace vesko::model {

// Splits each action whose start-anchored and end-anchored time points can
// change order within its duration bounds into variants, one per critical
// duration (where an end point meets a start point) and one per open range
// between neighbouring critical durations, so that within a variant the
// order of the action's time points is fixed. Other actions pass as the
// same objects. Requires a flat problem.
class PartialOrderCompiler : public DurationVariantCompiler {
 public:
  explicit PartialOrderCompiler(
      const std::shared_ptr<ProblemInstanceImpl>& problem)
      : DurationVariantCompiler(problem) {}
  ~PartialOrderCompiler() override;

  void do_computation() override;

  // Raises what the compilation raises for `actions`, some actions of the
  // input problem, and makes nothing.
  void check(const std::vector<std::shared_ptr<ActionImpl>>& actions);

 private:
  // The compilation of `input`; with `make` false only its check.
  void compile(const std::vector<std::shared_ptr<ActionImpl>>& input,
               bool make);
};

}  // namespace vesko::model
