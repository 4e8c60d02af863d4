/*
 * Does arithmetic and ordering on range ends that may be infinite. An infinity is just a flag and
 * a sign, and its value_ carries no meaning, so finite pairs are computed exactly and the other
 * cases are settled from the signs. The order in less_than is what min and max rest on.
 */
#include "planner/model/type_bounds.h"

#include "planner/model/errors.h"

namespace vesko {

const rational& PossiblyInfiniteRational::num() const {
  if (infinite_) {
    throw InternalError(
        "Accessing num() on an infinite PossiblyInfiniteRational instance");
  }
  return value_;
}

PossiblyInfiniteRational PossiblyInfiniteRational::operator+(
    const PossiblyInfiniteRational& b) const {
  if (!infinite_ && !b.infinite_) return value_ + b.value_;
  if (infinite_ && b.infinite_ && positive_ != b.positive_)
    throw InternalError("Sum between -inf and +inf is not possible");
  return infinite_ ? *this : b;
}

PossiblyInfiniteRational PossiblyInfiniteRational::operator-(
    const PossiblyInfiniteRational& b) const {
  if (!infinite_ && !b.infinite_) return value_ - b.value_;
  if (!b.infinite_) return *this;
  // Subtracting an infinity flips its sign: 3 - (+inf) is -inf.
  if (!infinite_) return PossiblyInfiniteRational(!b.positive_);
  if (positive_ == b.positive_) {
    InternalError err;
    err << "Subtraction between -inf and -inf or "
        << "between +inf and +inf is not possible";
    throw err;
  }
  return *this;
}

PossiblyInfiniteRational PossiblyInfiniteRational::operator*(
    const PossiblyInfiniteRational& b) const {
  if (!infinite_ && !b.infinite_) return value_ * b.value_;
  // An infinite corner times 0 widens to -inf rather than collapsing to 0.
  if ((!infinite_ && value_ == rational(0)) ||
      (!b.infinite_ && b.value_ == rational(0)))
    return minus_infinity();
  // Equal signs give +inf, so -2 * -inf is +inf. Zero, which counts as positive, was handled
  // above.
  return PossiblyInfiniteRational(positive_ == b.positive_);
}

PossiblyInfiniteRational PossiblyInfiniteRational::operator/(
    const PossiblyInfiniteRational& b) const {
  if (b.infinite_)
    throw InternalError(
        "Division having the divisor not finite is not allowed");
  if (b.value_ == rational(0))
    throw InternalError(
        "Division having the divisor equal to 0 is not possible");
  if (!infinite_) return value_ / b.value_;
  // The divisor is finite and not 0 here, so its sign is a real one: -inf / -2 is +inf.
  return PossiblyInfiniteRational(positive_ == b.positive_);
}

bool PossiblyInfiniteRational::less_than(
    const PossiblyInfiniteRational& b) const {
  // -inf is below everything but itself, and +inf is below nothing.
  if (infinite_) return !positive_ && !(b.infinite_ && !b.positive_);
  if (b.infinite_) return b.positive_;
  return value_ < b.value_;
}

const PossiblyInfiniteRational& PossiblyInfiniteRational::max(
    const PossiblyInfiniteRational& b) const {
  // On a tie the result is *this. It refers to one of the two operands, so it must not outlive
  // them.
  return less_than(b) ? b : *this;
}

const PossiblyInfiniteRational& PossiblyInfiniteRational::min(
    const PossiblyInfiniteRational& b) const {
  return b.less_than(*this) ? b : *this;
}

}  // namespace vesko
