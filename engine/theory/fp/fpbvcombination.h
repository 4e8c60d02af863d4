#pragma once

#include <vector>

#include "engine/theory/bv/clausesink.h"

namespace drvk {

class Term_;

// The link for floating-point terms shared by the floating-point and the
// bit-vector solvers.
class FpBvCombination {
 public:
  virtual ~FpBvCombination() = default;
  // Registers a floating-point term shared with the bit-vector side,
  // creating its shared bits.
  virtual void tell_term(const Term_* t) = 0;
  // One literal per bit of a registered term, bit 0 first.
  virtual void get_bits(const Term_* t, std::vector<bv::BvLit>& out) = 0;
  virtual void retract_term(const Term_* t) = 0;
  virtual void push_backtrack_point() = 0;
  virtual void pop_backtrack_point() = 0;
};

}  // namespace drvk
