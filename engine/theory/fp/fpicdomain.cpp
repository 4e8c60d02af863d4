/*
 * Gives floating-point values a total order and builds the bound operations of the interval search
 * on it. NaNs come first, then -inf up to +inf, with -0 directly below +0. Negating a bound steps
 * to a neighbour in this order, and both the comparison of bounds and the trimming of clauses use
 * it to tell the stronger bound from the weaker.
 */
#include "engine/theory/fp/fpicdomain.h"

#include <climits>
#include <cstdint>
#include <ostream>
#include <sstream>
#include <utility>

#include "engine/terms/hashmap.h"
#include "engine/terms/term.h"
#include "engine/theory/fp/fpicproof.h"

namespace drvk::fp {

namespace {

// The position of a value of a format narrower than 62 bits in the packed
// order, read off its pattern.
bool small_key(const IEEEFloat& v, std::int64_t& key) {
  const unsigned long w = v.fmt.exp_width + v.fmt.mant_width;
  // With w at most 61, magnitudes stay below 2^61, so the NaN keys near INT64_MIN neither overflow
  // nor meet the keys of ordinary values.
  if (w > 61) return false;
  const QNumber bits = v.get_bits();
  if (!bits.fits_long()) return false;
  const auto u = static_cast<std::uint64_t>(bits.get_long());
  const std::uint64_t mag = u & ((std::uint64_t{1} << w) - 1);
  const std::uint64_t inf = ((std::uint64_t{1} << v.fmt.exp_width) - 1)
                            << v.fmt.mant_width;
  const bool negative = (u >> w) != 0;
  // Negative values are mirrored and shifted by one to keep the zeros apart. With 5 exponent and
  // 10 mantissa bits, +0 gets 0, -0 gets -1, +inf gets 31744 and -inf gets -31745.
  if (mag > inf)  // NaN: below everything, ordered by sign then pattern
    key = INT64_MIN + (negative ? 0 : 1) * (std::int64_t{1} << 62) +
          static_cast<std::int64_t>(negative ? inf * 2 - mag : mag);
  else
    key = negative ? -static_cast<std::int64_t>(mag) - 1
                   : static_cast<std::int64_t>(mag);
  return true;
}

}  // namespace

bool operator<(const Packed& pa, const Packed& pb) {
  const IEEEFloat& a = pa.value;
  const IEEEFloat& b = pb.value;
  if (a.get_repr() == IEEEFloat::REPR_GENERIC) {
    std::int64_t ka, kb;
    // Keys are comparable only within one format, so both operands must share it.
    if (small_key(a, ka) && small_key(b, kb)) return ka < kb;
  }
  const bool na = a.is_nan();
  if (na != b.is_nan()) return na;
  const bool sa = a.get_sign();
  if (sa != b.get_sign()) return sa;
  // Signs agree by now, so the native comparison never has to separate -0 from +0; NaNs go on to
  // their bit patterns.
  if (!na && a.get_repr() != IEEEFloat::REPR_GENERIC) return a < b;
  const QNumber ba = a.get_bits();
  const QNumber bb = b.get_bits();
  // Among negative values the larger pattern is the smaller value, hence the swap.
  return sa ? bb < ba : ba < bb;
}

// Unlike IEEE equality, this separates -0 from +0 and makes a NaN equal to itself.
bool operator==(const Packed& a, const Packed& b) {
  if (a.value.get_repr() != IEEEFloat::REPR_GENERIC)
    return !(a < b) && !(b < a);
  return a.value.get_bits() == b.value.get_bits();
}

// The complement of a closed bound is again closed, because the order is discrete: not (x <= -0)
// becomes x >= +0.
FpBoundElement FpBoundElement::negation() const {
  FpBoundElement n(term(), !is_lower(), value);
  // Every NaN is one value of the order: not NaN is at least -inf.
  if (!is_lower() && value.is_nan())
    n.value.self_inf(true);
  else
    n.value.packed_next(!is_lower());
  return n;
}

std::ostream& FpBoundElement::print(std::ostream& os) const {
  os << "MI(";
  if (term() == nullptr)
    os << "<NULL>";
  else
    os << term()->to_shallow_str();
  os << (is_lower() ? " >= " : " <= ") << value.to_str() << ")";
  return os;
}

std::string FpBoundElement::to_str() const {
  std::ostringstream out;
  print(out);
  return out.str();
}

std::string FpConstraint::to_str() const {
  std::ostringstream out;
  print(out);
  return out.str();
}

std::ostream& FpTLitConstraint::print(std::ostream& os) const {
  os << "C[ ";
  if (lit.negated()) os << "!";
  os << lit.atom()->to_str() << "{" << lit.atom()->get_id() << "} ]";
  return os;
}

std::ostream& FpBoundsConstraint::print(std::ostream& os) const {
  os << "C[";
  for (const FpBoundElement& e : *this) {
    os << " ";
    e.print(os);
  }
  os << " ]";
  return os;
}

// The pool owns the element, so callers must not delete the returned pointer.
FpBoundElement* FpIntervalDomain::new_element(const Term_* t, bool lower,
                                              const IEEEFloat& v) {
  pool_.emplace_back(t, lower, v);
  return &pool_.back();
}

FpBoundElement* FpIntervalDomain::new_element(const FpBoundElement& e) {
  pool_.push_back(e);
  return &pool_.back();
}

// True when a is at least as strong as b: x >= 5 is below x >= 3. The two extremes are recognised
// by address, and bounds with different lits are incomparable.
bool FpIntervalDomain::leq(const FpBoundElement* const& a,
                           const FpBoundElement* const& b) const {
  if (a == &bottom || b == &top) return true;
  if (a->lit != b->lit) return false;
  if (a->is_lower()) return !packed_lt(a->value, b->value);
  return !packed_lt(b->value, a->value);
}

FpConstraint* FpIntervalDomain::get_constraint(
    const std::vector<const FpBoundElement*>& elems) {
  auto* c = new FpBoundsConstraint();
  c->reserve(elems.size());
  // Elements are copied, so the constraint does not depend on the pointers passed in.
  for (const FpBoundElement* e : elems) c->push_back(*e);
  return c;
}

// A clause is a disjunction, so a stronger bound adds nothing beside a weaker one: x >= 3 or x >=
// 5 is just x >= 3. The first pass finds the weakest bounds, the second compacts the clause in
// place and keeps its order.
void FpIntervalDomain::remove_redundant(
    std::vector<const FpBoundElement*>& clause,
    FpIntervalProofManager* proofs) {
  // Per term the weakest lower and upper bound; an unset slot has the
  // empty format.
  hsh::HashMap<const Term_*, std::pair<IEEEFloat, IEEEFloat>> weakest;
  auto is_unset = [](const IEEEFloat& v) { return v.fmt.exp_width == 0; };
  for (const FpBoundElement* e : clause) {
    auto& slot = weakest[e->term()];
    IEEEFloat& w = e->is_lower() ? slot.first : slot.second;
    if (is_unset(w)) {
      w = e->value;
    } else if (e->is_lower() ? packed_lt(e->value, w)
                             : packed_lt(w, e->value)) {
      w = e->value;
    }
  }
  std::size_t kept = 0;
  std::vector<const FpBoundElement*> dropped;
  for (const FpBoundElement* e : clause) {
    const auto& slot = weakest[e->term()];
    // Bounds equal to the weakest all stay, so exact duplicates are not removed.
    if (packed_eq(e->value, e->is_lower() ? slot.first : slot.second))
      clause[kept++] = e;
    else
      dropped.push_back(e);
  }
  clause.resize(kept);
  if (proofs == nullptr) return;
  // Each dropped bound is reported with the first kept one of the same lit, the bound that makes
  // it redundant.
  for (const FpBoundElement* d : dropped)
    for (std::size_t i = 0; i < kept; ++i)
      if (clause[i]->lit == d->lit) {
        proofs->notify_redundant(d, clause[i]);
        break;
      }
}

}  // namespace drvk::fp
