/*
 * Keeps sparse linear forms in variable order and does the row algebra of a tableau on them.
 * Lookups and insertions go through one binary search, so they rely on the entries staying sorted.
 * To pivot, change_basic_var solves a row for another variable, and that row can then be given as
 * def to substitute_var, which merges it into a further row in one linear pass.
 */
#include "engine/theory/la/equation.h"

#include <algorithm>
#include <sstream>

namespace drvk::la {

const QNumber Equation::coeff_zero(0);

namespace {

std::vector<Equation::VarCoeff>::const_iterator find_entry(
    const std::vector<Equation::VarCoeff>& entries, int v) {
  return std::lower_bound(
      entries.begin(), entries.end(), v,
      [](const Equation::VarCoeff& e, int x) { return e.first < x; });
}

}  // namespace

const QNumber& Equation::coeff(int v) const {
  auto it = find_entry(entries, v);
  return it != entries.end() && it->first == v ? it->second : coeff_zero;
}

std::vector<int> Equation::get_variables() const {
  std::vector<int> out;
  out.reserve(entries.size());
  for (const auto& [v, c] : entries) out.push_back(v);
  return out;
}

bool Equation::is_simple() const {
  if (entries.size() != 1) return false;
  return abs(entries[0].second) == QNumber(1);
}

void Equation::add_var(const QNumber& c, int v) {
  // A stored zero entry would make equal forms compare as different.
  if (c.sign() == 0) return;
  // Turns the const_iterator of the search into a mutable one through its index.
  auto it = entries.begin() + (find_entry(entries, v) - entries.cbegin());
  if (it != entries.end() && it->first == v) {
    it->second += c;
    if (it->second.sign() == 0) entries.erase(it);
    return;
  }
  entries.insert(it, {v, c});
}

void Equation::mult(const QNumber& q) {
  for (auto& [v, c] : entries) c *= q;
  constant *= q;
}

void Equation::change_basic_var(int v) {
  if (v == basic) return;
  auto it = entries.begin() + (find_entry(entries, v) - entries.cbegin());
  // Solving x5 = 2*x1 + 3*x2 for x1 gives f = -1/2, so x2 gets -3/2 and x5 enters with 1/2. Both
  // factors are read before the erase, which invalidates the iterator.
  const QNumber f = it->second.inv().neg();
  const QNumber to_old = it->second.inv();
  entries.erase(it);
  for (auto& [x, c] : entries) c *= f;
  const int old = basic;
  basic = v;
  // A basic of 0 means that the form had no basic variable, so nothing enters.
  if (old >= 1) add_var(to_old, old);
}

Equation& Equation::substitute_var(int v, const Equation& def,
                                   std::vector<int>* gone,
                                   std::vector<VarCoeff>& scratch) {
  // Copied, because the entries are moved from during the merge. Replacing x3 in x1 + 2*x3 by
  // -1/2*x1 + x2 has c = 2: x1 cancels and goes to gone, and 2*x2 is left.
  const QNumber c = coeff(v);
  const bool one = c.fits_long() && c.get_long() == 1;
  const bool minus_one = c.fits_long() && c.get_long() == -1;
  auto scaled = [&](const QNumber& a) {
    return one ? a : minus_one ? a.neg() : a * c;
  };
  scratch.reserve(entries.size() + def.entries.size());
  size_t i = 0, j = 0;
  while (i < entries.size() || j < def.entries.size()) {
    if (j == def.entries.size() ||
        (i < entries.size() && entries[i].first < def.entries[j].first)) {
      if (entries[i].first != v) scratch.push_back(std::move(entries[i]));
      ++i;
    } else if (i == entries.size() || def.entries[j].first < entries[i].first) {
      if (def.entries[j].first != v) {
        scratch.emplace_back(def.entries[j].first,
                             scaled(def.entries[j].second));
      }
      ++j;
    } else {
      const int x = entries[i].first;
      if (x != v) {
        entries[i].second += scaled(def.entries[j].second);
        if (entries[i].second.sign() != 0) {
          scratch.push_back(std::move(entries[i]));
        } else if (gone != nullptr) {
          gone->push_back(x);
        }
      }
      ++i;
      ++j;
    }
  }
  entries.swap(scratch);
  return *this;
}

Equation& Equation::substitute_var(int v, const Equation& def,
                                   std::vector<int>* gone) {
  std::vector<VarCoeff> scratch;
  return substitute_var(v, def, gone, scratch);
}

int Equation::guess_basic_var(int limit) {
  auto minus_one = [](const QNumber& c) {
    return c.fits_long() && c.get_long() == -1;
  };
  for (const auto& [x, c] : entries) {
    if (x > 0 && x > limit && minus_one(c)) return x;
  }
  if (limit > 0) return -1;
  int found = -1;
  // The signs stay turned even when no candidate is found and the answer is -1. For x1 + 2*x2 with
  // limit 0 the form becomes -x1 - 2*x2 and the answer is 1.
  for (auto& [x, c] : entries) {
    c.self_neg();
    if (found < 0 && x > 0 && minus_one(c)) found = x;
  }
  return found;
}

std::string Equation::to_str(bool show_basic) const {
  std::vector<VarCoeff> terms;
  for (const auto& [v, c] : entries) {
    if (v != basic) terms.emplace_back(v, c);
  }
  // The row x5 = x1 + 2*x3 prints as 1*x1 + 2*x3 + -1*x5 = 0.
  if (show_basic && basic >= 1) terms.emplace_back(basic, QNumber(-1));
  std::sort(terms.begin(), terms.end(),
            [](const auto& x, const auto& y) { return x.first < y.first; });
  const bool has_constant = constant.sign() != 0;
  if (terms.empty() && !has_constant) return "EMPTY";
  std::ostringstream os;
  const char* sep = "";
  for (const auto& [v, c] : terms) {
    os << sep << c << "*x" << v;
    sep = " + ";
  }
  if (has_constant) os << sep << constant;
  os << " = 0";
  return os.str();
}

}  // namespace drvk::la
