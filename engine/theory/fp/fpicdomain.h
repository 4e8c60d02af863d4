#pragma once

#include <deque>
#include <iosfwd>
#include <string>
#include <vector>

#include "engine/theory/theorylit.h"
#include "engine/utils/ieeefloat.h"

namespace drvk {
class Term_;
class TermManager;
}  // namespace drvk

namespace drvk::fp {

class FpIntervalProofManager;

// A view of a value that compares in the packed order: every NaN below
// -inf, then the negative values by decreasing magnitude, -0, +0, the
// positive values by increasing magnitude, +inf. Equality is equality of
// bit patterns, so -0 and +0 differ.
struct Packed {
  explicit Packed(const IEEEFloat& v) : value(v) {}
  const IEEEFloat& value;
};
bool operator<(const Packed& a, const Packed& b);
bool operator==(const Packed& a, const Packed& b);

inline bool packed_lt(const IEEEFloat& a, const IEEEFloat& b) {
  return Packed(a) < Packed(b);
}
inline bool packed_eq(const IEEEFloat& a, const IEEEFloat& b) {
  return Packed(a) == Packed(b);
}

// One bound on one term: the term is at least (lower) or at most (upper)
// `value`. Bounds are never strict. A null term marks the domain's
// sentinels and default-built records.
struct FpBoundElement {
  FpBoundElement() = default;
  FpBoundElement(const Term_* t, bool lower, const IEEEFloat& v)
      : lit(t, lower), value(v) {}

  const Term_* term() const { return lit.term(); }
  bool is_lower() const { return lit.negated(); }
  // The complementary bound: the other side, one packed step outward.
  FpBoundElement negation() const;

  std::ostream& print(std::ostream& os) const;
  std::string to_str() const;

  TheoryLit lit;  // bit 0 set: lower bound
  IEEEFloat value;
};

// A constraint of the interval search.
class FpConstraint {
 public:
  virtual ~FpConstraint() = default;
  virtual std::ostream& print(std::ostream& os) const = 0;
  std::string to_str() const;
};

// One floating-point literal.
class FpTLitConstraint : public FpConstraint {
 public:
  explicit FpTLitConstraint(TheoryLit l) : lit(l) {}
  std::ostream& print(std::ostream& os) const override;

  TheoryLit lit;
};

// A clause of bounds: at least one of them holds.
class FpBoundsConstraint : public FpConstraint,
                           public std::vector<FpBoundElement> {
 public:
  std::ostream& print(std::ostream& os) const override;
};

// The domain of one interval check: bound elements, their order, and the
// two sentinels. Elements are stored for the domain's whole life, so a
// pointer to one stays valid until the domain is destroyed.
class FpIntervalDomain {
 public:
  explicit FpIntervalDomain(TermManager* mgr) : tm(mgr) {}
  FpIntervalDomain(const FpIntervalDomain&) = delete;
  FpIntervalDomain& operator=(const FpIntervalDomain&) = delete;

  // A new element, alive until the domain dies.
  FpBoundElement* new_element(const Term_* t, bool lower, const IEEEFloat& v);
  FpBoundElement* new_element(const FpBoundElement& e);

  // Whether every value satisfying `a` satisfies `b`.
  bool leq(const FpBoundElement* const& a,
           const FpBoundElement* const& b) const;
  // A new clause (owned by the caller) holding copies of the elements.
  FpConstraint* get_constraint(const std::vector<const FpBoundElement*>& elems);
  // Keeps, per term and side, only the weakest bounds of the clause, and
  // tells `proofs` (when given) of each bound dropped.
  void remove_redundant(std::vector<const FpBoundElement*>& clause,
                        FpIntervalProofManager* proofs = nullptr);

  TermManager* tm;
  FpBoundElement top;
  FpBoundElement bottom;

 private:
  std::deque<FpBoundElement> pool_;
};

}  // namespace drvk::fp
