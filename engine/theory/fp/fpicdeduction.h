#pragma once

#include <vector>

#include "engine/theory/fp/fpicdomain.h"
#include "engine/theory/fp/fpicp.h"
#include "engine/theory/fp/fpictrail.h"

namespace drvk::fp {

// The deduction step of the interval search: the new bounds on leaf terms
// that one constraint gives under the trail's current intervals.
class FpIntervalDeductionManager {
 public:
  FpIntervalDeductionManager(Logger* logger, FpIntervalDomain& domain,
                             int limit);

  void set_stats(FpIcp::stats& s) {
    stats_ = &s;
    icp_.set_stats(&s);
  }
  void set_rounding_value(const Term_* t, IEEEFloat::rounding_mode rm) {
    icp_.set_rounding_value(t, rm);
  }
  bool is_unit(FpBoundsTrail& trail, const FpConstraint& c);
  // False when `c` is violated on the trail (`out` untouched); otherwise
  // `out` holds the new bounds, lower before upper per term, taken from
  // the domain.
  bool deduce(FpBoundsTrail& trail, const FpConstraint& c,
              std::vector<const FpBoundElement*>& out);

 private:
  FpIntervalDomain& domain_;
  FpIcp icp_;
  FpIcp::stats* stats_ = nullptr;
};

}  // namespace drvk::fp
