#pragma once

#include "engine/utils/ieeefloat.h"

namespace drvk::fp::utils {

// The largest finite positive value of `f`.
IEEEFloat max_value(IEEEFloat::format f);
// The largest positive subnormal of `f` (pattern 2^m - 1).
IEEEFloat max_subnormal_value(IEEEFloat::format f);
// The value with bit pattern `bits` in format `f`.
IEEEFloat from_pattern(IEEEFloat::format f, const QNumber& bits);

// One step up (down) through both zeros: -0 becomes +0 with `signed_zeros`,
// otherwise the next representable value.
void increment(IEEEFloat& v, bool signed_zeros);
void decrement(IEEEFloat& v, bool signed_zeros);

// b + (a - b) / 2 rounded toward -inf at every step, for the larger a and
// the smaller b; infinite ends stand for the largest finite value.
IEEEFloat pick_mid_avg(IEEEFloat a, IEEEFloat b);
// The lower operand moved up by half the distance in packed steps, at
// least one step when `a` is the lower operand.
IEEEFloat pick_mid_packed(const IEEEFloat& a, const IEEEFloat& b);

}  // namespace drvk::fp::utils
