#include "engine/theory/la/constraintmapper.h"

#include <algorithm>
#include <iterator>

namespace drvk::la {

bool ConstraintMapper::KeyLess::operator()(const Key& a, const Key& b) const {
  if (a.size() != b.size()) return a.size() < b.size();
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].first != b[i].first) return a[i].first < b[i].first;
    if (a[i].second < b[i].second) return true;
    if (b[i].second < a[i].second) return false;
  }
  return false;
}

int ConstraintMapper::get_slack(const Equation& eq) const {
  auto it = slacks_.find(eq.entries);
  return it == slacks_.end() ? 0 : it->second;
}

void ConstraintMapper::unuse(int var) {
  auto it = var_uses_.find(var);
  if (--it->second == 0) var_uses_.erase(it);
}

void ConstraintMapper::retract_constraint(int id) {
  if (solver_->constraints_.count(id) == 0) return;
  unuse(solver_->constraints_.at(id).var);
  solver_->retract_bound(id);
}

void ConstraintMapper::free_vars_upto(int x) {
  while (!slack_rows_.empty() && slack_rows_.rbegin()->first >= x) {
    auto it = std::prev(slack_rows_.end());
    solver_->retract_equation(-it->first, it->first);
    unuse(it->first);
    for (const auto& [v, c] : it->second) unuse(v);
    slacks_.erase(it->second);
    slack_rows_.erase(it);
  }
}

Equation ConstraintMapper::get_equation(int var) const {
  Equation eq;
  auto it = slack_rows_.find(var);
  if (it == slack_rows_.end()) return eq;
  eq.basic = var;
  eq.entries = it->second;
  return eq;
}

std::vector<int> ConstraintMapper::get_all_equation_vars() const {
  std::vector<int> out;
  for (const auto& [s, key] : slack_rows_) out.push_back(s);
  return out;
}

std::vector<int> ConstraintMapper::get_all_vars() const {
  std::vector<int> out;
  out.reserve(var_uses_.size());
  for (const auto& [v, n] : var_uses_) out.push_back(v);
  return out;
}

bool ConstraintMapper::tell_constraint(int id, const LinearTerm& lt) {
  const auto& entries = lt.equation.entries;
  if (entries.empty() || lt.op_ == LinearTerm::NONE) return false;
  int var;
  QNumber bound = lt.bound;
  LinearTerm::op op = lt.op_;
  if (entries.size() == 1) {
    var = entries[0].first;
    const QNumber& a = entries[0].second;
    bound /= a;
    if (a.sign() < 0) op = LinearTerm::flip_op(op);
  } else {
    auto it = slacks_.find(entries);
    if (it == slacks_.end()) {
      var = tm_->next_var++;
      Equation row;
      row.basic = var;
      row.entries = entries;
      // Rows take negative ids so that they never meet a constraint id.
      solver_->tell_equation(-var, row);
      slacks_.emplace(entries, var);
      slack_rows_.emplace(var, entries);
      use(var);
      for (const auto& [v, c] : entries) use(v);
    } else {
      var = it->second;
    }
  }
  // A constraint told again replaces its old bound.
  if (const RangeConstraint* was = solver_->constraints_.find(id)) {
    unuse(was->var);
  }
  const QNumber one(1);
  switch (op) {
    case LinearTerm::LE:
      solver_->tell_upper_bound(id, var, DNumber(bound));
      break;
    case LinearTerm::LT:
      solver_->tell_upper_bound(id, var, DNumber(bound, one.neg()));
      break;
    case LinearTerm::GE:
      solver_->tell_lower_bound(id, var, DNumber(bound));
      break;
    case LinearTerm::GT:
      solver_->tell_lower_bound(id, var, DNumber(bound, one));
      break;
    case LinearTerm::EQ:
      solver_->tell_equal_bound(id, var, DNumber(bound));
      break;
    default:  // NE
      solver_->tell_diseq_bound(id, var, DNumber(bound));
      break;
  }
  use(var);
  return true;
}

}  // namespace drvk::la
