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
      : InertOptSearch(nullptr, new LaObjective(goal, cost, cost, nullptr)) {}

  using LaOptSearch::candidate_optimum_store;
  void candidate_optimum_store(la::DNumber& value,
                               ValueSource source) override {
    stored.emplace_back(value, source);
  }

  std::vector<std::pair<la::DNumber, ValueSource>> stored;
};

// A search of another kind (no arithmetic objective).
class OtherOptSearch : public InertOptSearch<OptSearch> {
 public:
  OtherOptSearch() : InertOptSearch(nullptr, nullptr) {}
};

}  // namespace drvk::opt
