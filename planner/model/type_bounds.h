#pragma once

#include "planner/model/numbers.h"

namespace vesko {

// An exact rational extended with plus and minus infinity: the bound of a
// numeric range, a missing bound being an infinity.
class PossiblyInfiniteRational {
 public:
  PossiblyInfiniteRational(const rational& value)
      : value_(value), infinite_(false), positive_(value >= rational(0)) {}
  static PossiblyInfiniteRational plus_infinity() {
    return PossiblyInfiniteRational(true);
  }
  static PossiblyInfiniteRational minus_infinity() {
    return PossiblyInfiniteRational(false);
  }

  bool is_infinite() const { return infinite_; }
  // For a finite value: value >= 0; for an infinity: plus infinity.
  bool is_positive() const { return positive_; }
  // Throws InternalError on an infinite value.
  const rational& num() const;

  // Interval arithmetic; the operations that have no value (+inf + -inf,
  // inf - inf of one sign, a division by an infinity or by 0) throw
  // InternalError. An infinity times the finite 0 is -inf.
  PossiblyInfiniteRational operator+(const PossiblyInfiniteRational& b) const;
  PossiblyInfiniteRational operator-(const PossiblyInfiniteRational& b) const;
  PossiblyInfiniteRational operator*(const PossiblyInfiniteRational& b) const;
  PossiblyInfiniteRational operator/(const PossiblyInfiniteRational& b) const;

  const PossiblyInfiniteRational& max(const PossiblyInfiniteRational& b) const;
  const PossiblyInfiniteRational& min(const PossiblyInfiniteRational& b) const;

 private:
  explicit PossiblyInfiniteRational(bool positive)
      : infinite_(true), positive_(positive) {}

  // The order of the extended line: -inf < finite values < +inf.
  bool less_than(const PossiblyInfiniteRational& b) const;

  rational value_;
  bool infinite_;
  bool positive_;
};

}  // namespace vesko
