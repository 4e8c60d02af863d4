#pragma once

#include <cstdint>
#include <vector>

#include "engine/theory/fp/fpdecdepmanager.h"
#include "engine/theory/fp/fpicdomain.h"
#include "engine/theory/fp/fpictrail.h"

namespace drvk::fp {

// Chooses the next split of the interval search: rule out NaN, then an
// infinite end, then split at zero, then cut at the midpoint, taking the
// terms in the decision order.
class FpIntervalDecisionHeuristic {
 public:
  FpIntervalDecisionHeuristic(FpIntervalDomain& domain, FpBoundsTrail& trail,
                              FpDecDepManager& deps)
      : domain_(domain), trail_(trail), deps_(deps) {}

  bool singleton(const Term_* t);
  IEEEFloat pick_mid_point(const Term_* t);
  // A new decision, or the domain's top when every term is a single value.
  const FpBoundElement* decide();

  // The generator of the midpoint choices: 48-bit linear congruential,
  // from 42.
  std::uint64_t next_random();

 private:
  FpIntervalDomain& domain_;
  FpBoundsTrail& trail_;
  FpDecDepManager& deps_;
  std::uint64_t seed_ = 42;
  std::vector<const Term_*> candidates_;
  FpBoundElement last_;
};

// What the generalisation of conflicts reads of the search: the number of
// trail entries made without any decision.
class FpIntervalChoiceHeuristic {
 public:
  FpIntervalChoiceHeuristic(FpIntervalDomain& domain, FpBoundsTrail& trail)
      : domain_(domain), trail_(trail) {}

  void set_root_trail_size(std::size_t n) { root_size_ = n; }
  std::size_t root_trail_size() const { return root_size_; }

 private:
  FpIntervalDomain& domain_;
  FpBoundsTrail& trail_;
  std::size_t root_size_ = 0;
};

}  // namespace drvk::fp
