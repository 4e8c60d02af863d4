/*
 * Runs the interval propagator on one constraint and turns each leaf interval that comes out
 * tighter than the trail's into bound elements. These go back to the caller in a vector; nothing
 * is pushed on the trail here.
 */
#include "engine/theory/fp/fpicdeduction.h"

namespace drvk::fp {

FpIntervalDeductionManager::FpIntervalDeductionManager(Logger* logger,
                                                       FpIntervalDomain& domain,
                                                       int limit)
    : domain_(domain), icp_(logger, domain, true, 1) {
  icp_.set_single_propoagation_limit(limit);
}

bool FpIntervalDeductionManager::is_unit(FpBoundsTrail& trail,
                                         const FpConstraint& c) {
  if (trail.conflict_term != nullptr) return false;
  return icp_.is_unit(trail.values, c);
}

bool FpIntervalDeductionManager::deduce(
    FpBoundsTrail& trail, const FpConstraint& c,
    std::vector<const FpBoundElement*>& out) {
  if (stats_ != nullptr) ++stats_->calls;
  if (trail.conflict_term != nullptr) return false;
  if (!icp_.check_sat(trail.values, c, 1, true)) return false;
  out.clear();
  for (const auto& [t, I] : icp_.local_intervals()) {
    if (!is_interval_leaf(domain_.tm, t)) continue;
    // Dereferenced unchecked, so each leaf reached here must already have an interval on the
    // trail.
    const FpValueInterval* T = trail.get_interval(t);
    // Only tighter bounds are deductions.
    if (packed_lt(T->lower(), I.lower()))
      out.push_back(domain_.new_element(t, true, I.lower()));
    // With [0, 8] on the trail and [2, 8] deduced, only the lower bound 2 is emitted.
    if (packed_lt(I.upper(), T->upper()))
      out.push_back(domain_.new_element(t, false, I.upper()));
  }
  return true;
}

}  // namespace drvk::fp
