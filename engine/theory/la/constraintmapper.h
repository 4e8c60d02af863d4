#pragma once

#include <map>
#include <utility>
#include <vector>

#include "engine/theory/la/solver.h"
#include "engine/theory/la/termmapper.h"

namespace drvk::la {

// Turns linear relations into bounds on one simplex variable: a relation
// with one variable bounds it directly; one with several bounds a slack
// variable whose row is shared by every relation with the same linear part.
class ConstraintMapper {
 public:
  ConstraintMapper(LinearTermMapper* tm, Solver* solver)
      : tm_(tm), solver_(solver) {}

  // Tells the solver constraint id as lt. A relation without variables is
  // not told; answers whether the constraint was told.
  bool tell_constraint(int id, const LinearTerm& lt);

  // Forgets a told constraint (nothing for one that was not told).
  void retract_constraint(int id);
  // Retracts the slack rows of the variables numbered x or above.
  void free_vars_upto(int x);
  // Every variable that occurs in a told constraint or row, ascending.
  std::vector<int> get_all_vars() const;
  // The number of those that are no slack variables.
  size_t num_vars() const { return var_uses_.size() - slack_rows_.size(); }

  // The slack variable of a linear part, 0 when it has none.
  int get_slack(const Equation& eq) const;
  bool is_equation_var(int var) const { return slack_rows_.count(var) != 0; }
  // The linear part that slack var stands for (var = sum of the entries);
  // empty for other variables.
  Equation get_equation(int var) const;
  // Every slack variable, ascending.
  std::vector<int> get_all_equation_vars() const;

 private:
  using Key = std::vector<std::pair<int, QNumber>>;
  struct KeyLess {
    bool operator()(const Key& a, const Key& b) const;
  };

  LinearTermMapper* tm_;
  Solver* solver_;
  std::map<Key, int, KeyLess> slacks_;
  std::map<int, Key> slack_rows_;
  // The told constraints and rows each variable occurs in.
  std::map<int, int> var_uses_;
  void use(int var) { ++var_uses_[var]; }
  void unuse(int var);
};

}  // namespace drvk::la
