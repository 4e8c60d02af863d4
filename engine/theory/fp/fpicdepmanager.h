#pragma once

#include <vector>

#include "engine/terms/hashmap.h"
#include "engine/theory/fp/fpicdomain.h"

namespace drvk::fp {

// The watch lists of one interval check: for a term, the constraints that
// mention it, in registration order. The constraints are not owned.
class FpIntervalConstraintDepManager {
 public:
  FpIntervalConstraintDepManager(TermManager* tm, FpIntervalDomain& domain)
      : tm_(tm), domain_(domain) {}

  // Files a clause under the term of each bound, a literal under every
  // constant, if-then-else, array read, conversion from a bit-vector and
  // uninterpreted application of its atom.
  void register_constraint(const FpConstraint* c);
  // The constraints of `t`, null when none.
  const std::vector<const FpConstraint*>* watches(const Term_* t) const;

 private:
  TermManager* tm_;
  FpIntervalDomain& domain_;
  hsh::HashMap<const Term_*, std::vector<const FpConstraint*>> watch_;
};

}  // namespace drvk::fp
