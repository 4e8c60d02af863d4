#pragma once

#include <string>
#include <vector>

#include "engine/theory/la/dnumber.h"

namespace drvk::la {

// The bound stack of one variable: the top element holds the bounds in
// force; each tightening push adds one element.
struct VariableBounds {
  struct BoundElement {
    // Each member set as it is made, without clearing the whole first.
    BoundElement(int c, bool up, const DNumber& lo, const DNumber& hi)
        : constraint_index(c), is_upper(up), lower(lo), upper(hi) {}
    int constraint_index;
    bool is_upper;
    DNumber lower;
    DNumber upper;
    // Per side (lower, upper): kAlways, or 1 + the variable's tell epoch
    // at which every told constraint that this side's bound implies was
    // found implied, pushed or assumed; 0 when not known.
    unsigned long settled[2] = {0, 0};
  };
  static constexpr unsigned long kAlways = ~0UL;
  VariableBounds() {
    elems.push_back({-1, false, DNumber::minus_inf(), DNumber::plus_inf()});
    elems.back().settled[0] = elems.back().settled[1] = kAlways;
  }
  const BoundElement& top() const { return elems.back(); }
  // `lower` and `upper` may be bounds of `elems`: they are copied before it
  // grows.
  void push_bounds(int constraint, bool is_upper, const DNumber& lower,
                   const DNumber& upper) {
    elems.emplace_back(constraint, is_upper, lower, upper);
  }
  // "{ <id,is_upper,lower,upper> ; ... } " from the top down.
  std::string to_str() const;
  std::vector<BoundElement> elems;
};

}  // namespace drvk::la
