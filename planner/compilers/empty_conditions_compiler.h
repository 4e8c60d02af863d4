#pragma once

#include <memory>
#include <vector>

#include "planner/compilers/duration_variants.h"

namespace vesko::model {

// Drops durative conditions whose interval is empty whatever the duration,
// and splits actions whose start-to-end conditions are empty for some
// durations into variants, each restricted to one range of durations and
// holding exactly the conditions non-empty over all of it. Durative
// conditions must lie within [start + c1, start + c2], [start + c1, end - c2]
// or [end - c1, end - c2] with c1, c2 >= 0. When nothing changes, the output
// holds the input actions themselves; otherwise every action is replaced by
// fresh ones. Requires a flat problem.
class EmptyConditionsCompiler : public DurationVariantCompiler {
 public:
  explicit EmptyConditionsCompiler(
      const std::shared_ptr<ProblemInstanceImpl>& problem)
      : DurationVariantCompiler(problem) {}
  ~EmptyConditionsCompiler() override;

  void do_computation() override;

  // Raises what the compilation raises for `actions`, some actions of the
  // input problem, and makes nothing; true when it would carry every one
  // of them over as it is.
  bool check(const std::vector<std::shared_ptr<ActionImpl>>& actions);

 private:
  // The compilation of `input`; with `make` false only its check.
  bool compile(const std::vector<std::shared_ptr<ActionImpl>>& input,
               bool make);
};

}  // namespace vesko::model
