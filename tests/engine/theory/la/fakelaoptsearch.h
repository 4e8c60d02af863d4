#pragma once

#include <vector>

#include "engine/opt/laoptsearch.h"
#include "engine/theory/la/dnumber.h"
#include "tests/engine/theory/inertoptsearch.h"

namespace drvk::opt {

// A search that only remembers the candidate optima handed to it.
class FakeLaOptSearch : public InertOptSearch<LaOptSearch> {
 public:
  FakeLaOptSearch(Objective::Goal goal, const Term_* cost)
      : objective_(goal, cost, cost) {}

  const Objective* get_la_objective() const override { return &objective_; }
  void candidate_optimum_store(la::DNumber& value,
                               ValueSource source) override {
    stored.emplace_back(value, source);
  }

  std::vector<std::pair<la::DNumber, ValueSource>> stored;

 private:
  Objective objective_;
};

// A search of another kind (no arithmetic objective).
class OtherOptSearch : public InertOptSearch<OptSearch> {};

}  // namespace drvk::opt
