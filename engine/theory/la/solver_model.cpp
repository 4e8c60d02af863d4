// Concrete rational values from the symbolic ones.

#include "engine/theory/la/solver.h"

#include <algorithm>

#include "engine/utils/exception.h"

namespace drvk::la {

// One delta for every value: the largest that keeps every bound (the
// disequalities held off by temporary bounds meanwhile), halved until
// variables of different values get different numbers and no equation of
// `nonzero` that delta can separate comes out zero.
void Solver::build_model(const std::vector<Equation>& nonzero) {
  model_.clear();
  model_bounds_.clear();
  adjust_model_for_disequalities(nonzero, model_bounds_);
  auto sum_of = [](const Equation& eq, auto value_of) {
    DNumber v;
    for (const auto& [y, c] : eq.entries) v.add_mul(value_of(y), c);
    return v;
  };
  std::vector<char> fixed(nonzero.size(), 0);
  for (size_t i = 0; i < nonzero.size(); ++i) {
    const DNumber v =
        sum_of(nonzero[i], [&](int y) { return get_value(y); });
    fixed[i] = v.delta().sign() == 0 && v.real() == nonzero[i].constant.neg();
  }
  QNumber delta(1);
  bool limited = false;
  auto limit = [&](const QNumber& q) {
    if (!limited || q < delta) delta = q;
    limited = true;
  };
  for (size_t x = 1; x < var_bounds_.size(); ++x) {
    const DNumber& b = cur_beta_[x];
    const VariableBounds::BoundElement& t = var_bounds_[x].top();
    if (!t.lower.is_inf() && t.lower.real() < b.real() &&
        b.delta() < t.lower.delta()) {
      limit((b.real() - t.lower.real()) / (t.lower.delta() - b.delta()));
    }
    if (!t.upper.is_inf() && b.real() < t.upper.real() &&
        t.upper.delta() < b.delta()) {
      limit((t.upper.real() - b.real()) / (b.delta() - t.upper.delta()));
    }
  }
  set_delta_value(delta);
  for (int v : model_bounds_) var_bounds_[v].elems.pop_back();
  model_bounds_.clear();
  // The variables by abstract value; a representative of each value.
  std::map<DNumber, int, DNumberLess> groups;
  for (size_t x = 1; x < var_bounds_.size(); ++x) {
    groups.emplace(get_value(static_cast<int>(x)), static_cast<int>(x));
  }
  const std::vector<int> eliminated = eliminated_variables();
  const size_t limit_attempts =
      std::max<size_t>(100, var_bounds_.empty() ? 0 : var_bounds_.size() - 1);
  std::vector<QNumber> firsts;
  for (size_t attempts = 1;; ++attempts) {
    for (size_t x = 1; x < var_bounds_.size(); ++x) {
      const DNumber& b = cur_beta_[x];
      model_[static_cast<int>(x)] = b.real() + b.delta() * delta;
    }
    // Each eliminated equation mentions only variables eliminated after
    // it, so the latest first finds their values made.
    for (size_t i = eliminated.size(); i-- > 0;) {
      const int x = eliminated[i];
      QNumber v;
      for (const auto& [y, c] : get_eliminated_equation(x).entries) {
        auto it = model_.find(y);
        if (y != x && it != model_.end()) v += it->second * c;
      }
      model_[x] = v;
    }
    firsts.clear();
    for (const auto& [value, x] : groups) firsts.push_back(model_.at(x));
    std::sort(firsts.begin(), firsts.end());
    bool ok = std::adjacent_find(firsts.begin(), firsts.end()) == firsts.end();
    for (size_t i = 0; ok && i < nonzero.size(); ++i) {
      if (fixed[i]) continue;
      QNumber s;
      for (const auto& [y, c] : nonzero[i].entries) {
        auto it = model_.find(y);
        if (it != model_.end()) s += it->second * c;
      }
      ok = s.neg() != nonzero[i].constant;
    }
    if (ok) return;
    if (attempts > limit_attempts) {
      Exception e("build_model", true);
      e << ": too many iterations";
      throw e;
    }
    model_.clear();
    delta /= QNumber(2);
  }
}

QNumber Solver::get_model_value(int var) const {
  auto it = model_.find(var);
  return it == model_.end() ? QNumber(0) : it->second;
}

}  // namespace drvk::la
