/*
 * Keeps, for each term, the interval of values still possible while bounds are applied and undone.
 * Pushing a bound on the trail tightens one side of its term's interval if the bound is stronger
 * than the current one, and records the term as changed; popping uses that record to remove the
 * same entry. Intervals are created on first use. Bounds must be popped in the reverse order of
 * their pushes, and a conflict shows as crossed bounds.
 */
#include "engine/theory/fp/fpictrail.h"

#include <algorithm>
#include <cassert>
#include <iostream>
#include <sstream>

#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"

namespace drvk::fp {

void FpValueInterval::init(IEEEFloat::format f) {
  IEEEFloat nan(f, IEEEFloat::ROUND_EVEN);
  nan.self_nan();
  IEEEFloat inf(f, IEEEFloat::ROUND_EVEN);
  inf.self_inf(false);
  lowers.push_back(nan);
  uppers.push_back(inf);
  // The base pair counts as one entry, so lowers and uppers together hold one value more than
  // info. The assertion in pop keeps this pair in place.
  info.push_back(INFO_UPPER);
}

void FpValueInterval::init(TermManager* tm, const Term_* t) {
  std::uint64_t e = 0, m = 0;
  tm->is_fp_type(t->get_type(), &e, &m);
  const IEEEFloat::format f(e, m);
  init(f);
  QNumber bits;
  if (e != 0 && tm->is_number(t->get_symbol(), &bits)) {
    const IEEEFloat v = IEEEFloat::from_bits(bits, f);
    // Overwriting the base pair adds no entry, so a numeral's value cannot be popped.
    lower() = v;
    upper() = v;
  }
}

lbool FpValueInterval::get_nan() const {
  if (!initialized()) return l_Undef;
  // This test must precede the NaN tests: with lower 1 and upper NaN the interval is empty, yet
  // the next line would answer l_True.
  if (is_empty()) return l_False;
  if (upper().is_nan()) return l_True;
  if (lower().is_nan()) return l_Undef;
  return l_False;
}

void FpValueInterval::push(bool lower_side, const IEEEFloat& v) {
  (lower_side ? lowers : uppers).push_back(v);
  info.push_back(lower_side);
}

void FpValueInterval::pop() {
  assert(info.size() > 1);
  (info.back() == INFO_LOWER ? lowers : uppers).pop_back();
  info.pop_back();
}

std::string FpValueInterval::to_str() const {
  std::ostringstream out;
  out << *this;
  return out.str();
}

std::ostream& operator<<(std::ostream& os, const FpValueInterval& i) {
  // An interval with crossed bounds does not print as [EMPTY]; it shows those bounds.
  if (!i.initialized()) return os << "[EMPTY]";
  return os << "[" << i.lower().to_str() << ":" << i.upper().to_str() << "]"
            << i.entries();
}

std::string FpValueElement::to_str() const {
  std::ostringstream out;
  out << *this;
  return out.str();
}

std::ostream& operator<<(std::ostream& os, const FpValueElement& e) {
  for (const auto& [t, i] : e)
    os << t->to_shallow_str() << "{" << t->get_id() << "} := " << i << "\n";
  return os;
}

bool is_interval_leaf(const TermManager* tm, const Term_* t) {
  const Symbol* s = t->get_symbol();
  if (t->get_arity() == 0) return !tm->is_interpreted(s);
  switch (tm->get_tag(s)) {
    case SymbolTag::ITE:
    case SymbolTag::ARRAY_READ:
    case SymbolTag::FP_FROM_SBV:
    case SymbolTag::FP_FROM_UBV:
      return true;
    default:
      return tm->is_uninterpreted_function(s);
  }
}

FpValueInterval* FpBoundsTrail::get_interval(const Term_* t) {
  FpValueInterval& i = values[t];
  if (!i.initialized()) i.init(tm, t);
  return &i;
}

void FpBoundsTrail::push(const FpBoundElement* b) {
  change_marks.push_back(changed.size());
  bounds.push_back(b);
  const Term_* t = b->term();
  FpValueInterval* i = get_interval(t);
  // A bound that is no stronger leaves the interval alone but keeps its place in bounds and its
  // mark, so pushes and pops still match one to one. From [0, 10], lower bound 3 gives [3, 10];
  // upper bound 2 then gives [3, 2], a conflict.
  if (b->is_lower() ? packed_lt(i->lower(), b->value)
                    : packed_lt(b->value, i->upper())) {
    i->push(b->is_lower(), b->value);
    changed.push_back(t);
  }
  if (i->is_empty()) conflict_term = t;
}

void FpBoundsTrail::pop() {
  // Needs an earlier push. The loop below runs at most once, as a push records at most one changed
  // term.
  const std::size_t mark = change_marks.back();
  change_marks.pop_back();
  while (changed.size() > mark) {
    values[changed.back()].pop();
    changed.pop_back();
  }
  bounds.pop_back();
  conflict_term = nullptr;
}

void FpBoundsTrail::debug_dump(bool leaves) const {
  std::vector<const Term_*> terms;
  for (const auto& [t, i] : values)
    if (!leaves || is_interval_leaf(tm, t)) terms.push_back(t);
  // Sorting by id makes the dump independent of hash map order.
  std::sort(terms.begin(), terms.end(), [](const Term_* a, const Term_* b) {
    return a->get_id() < b->get_id();
  });
  std::cout << "BEGIN VALUE DOMAIN\n";
  for (const Term_* t : terms) {
    auto it = values.find(t);
    std::cout << " " << t->to_shallow_str() << " := " << it->second.to_str()
              << std::endl;
  }
  std::cout << "END VALUE DOMAIN" << std::endl;
}

}  // namespace drvk::fp
