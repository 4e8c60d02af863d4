#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

#include "engine/dpll/lit.h"
#include "engine/terms/hashmap.h"
#include "engine/theory/fp/fpicdomain.h"
#include "engine/utils/ieeefloat.h"

namespace drvk::fp {

// The interval of one term in the packed order, [lower, upper], with every
// bound it has had kept on a stack so that backtracking is a pop. It holds
// NaN exactly when the lower bound is a NaN, is {NaN} when the upper bound
// is a NaN and is empty when upper < lower. An interval without entries is
// uninitialised (not the empty set).
class FpValueInterval {
 public:
  static constexpr bool INFO_LOWER = true;
  static constexpr bool INFO_UPPER = false;

  // The whole range [NaN, +inf] of the term's format; a floating-point
  // numeral starts as its single value.
  void init(TermManager* tm, const Term_* t);
  void init(IEEEFloat::format f);

  bool initialized() const { return !info.empty(); }
  std::size_t entries() const { return info.size(); }
  IEEEFloat& lower() { return lowers.back(); }
  IEEEFloat& upper() { return uppers.back(); }
  const IEEEFloat& lower() const { return lowers.back(); }
  const IEEEFloat& upper() const { return uppers.back(); }
  bool is_empty() const { return initialized() && packed_lt(upper(), lower()); }
  bool singleton() const {
    return initialized() && packed_eq(lower(), upper());
  }
  // l_True for {NaN}, l_Undef when NaN is possible among other values (or
  // the interval is uninitialised), l_False when NaN is excluded.
  lbool get_nan() const;

  void push(bool lower_side, const IEEEFloat& v);
  void pop();

  std::string to_str() const;

  std::vector<IEEEFloat> lowers;
  std::vector<IEEEFloat> uppers;
  std::vector<bool> info;
};

std::ostream& operator<<(std::ostream& os, const FpValueInterval& i);

// The abstract value of the search: the interval of every term.
class FpValueElement : public hsh::HashMap<const Term_*, FpValueInterval> {
 public:
  std::string to_str() const;
};

std::ostream& operator<<(std::ostream& os, const FpValueElement& e);

// Whether `t` is a leaf of interval reasoning: a variable (not a numeral
// or other interpreted constant), an if-then-else, an array read, a
// conversion from a bit-vector or an uninterpreted application.
bool is_interval_leaf(const TermManager* tm, const Term_* t);

// The bounds applied so far, with the intervals they shaped.
class FpBoundsTrail {
 public:
  explicit FpBoundsTrail(FpIntervalDomain& d) : domain(d), tm(d.tm) {}
  FpBoundsTrail(const FpBoundsTrail&) = delete;
  FpBoundsTrail& operator=(const FpBoundsTrail&) = delete;

  // The interval of `t`, made and initialised when absent.
  FpValueInterval* get_interval(const Term_* t);
  // Applies a bound; an interval that becomes empty names the conflict
  // term.
  void push(const FpBoundElement* b);
  // Undoes the last bound.
  void pop();
  std::size_t size() const { return bounds.size(); }

  // The value-domain dump on standard output, leaves only with `leaves`.
  void debug_dump(bool leaves) const;

  FpIntervalDomain& domain;
  TermManager* tm;
  FpValueElement values;
  std::vector<std::size_t> change_marks;
  std::vector<const Term_*> changed;
  const Term_* conflict_term = nullptr;
  std::vector<const FpBoundElement*> bounds;
};

}  // namespace drvk::fp
