#pragma once

#include <string>
#include <vector>

#include "planner/model/env_object.h"
#include "planner/model/node.h"

namespace vesko::smt {

// The answers of SmtSolver::solve (not the engine's codes).
enum SmtResult : int { SAT = 0, UNSAT = 1, UNKNOWN = 2 };

// The planner's view of an SMT solver over formulas of its SmtFactory.
// Every failure the engine reports is raised as SmtSolverError.
class SmtSolver : public EnvObject {
 public:
  explicit SmtSolver(Environment& env) : EnvObject(env) {}
  ~SmtSolver() override = default;

  virtual std::string version() = 0;
  virtual void add_assertion(Node* formula) = 0;
  virtual void push() = 0;
  virtual void pop() = 0;
  // The model value of `term` as a constant formula; only after SAT.
  virtual Node* get_value(Node* term) = 0;
  virtual SmtResult solve() = 0;
  virtual SmtResult solve(const std::vector<Node*>& assumptions) = 0;
};

// A solver that also optimises: objectives are optimised lexicographically
// in the order they are added; soft formulas of one id form one weighted sum
// whose cost is the real constant named by the id.
class SmtOptimizer : public SmtSolver {
 public:
  using SmtSolver::SmtSolver;

  virtual void add_minimization_objective(Node* term) = 0;
  virtual void add_maximization_objective(Node* term) = 0;
  virtual void assert_soft(Node* formula, Node* weight,
                           const std::string& id) = 0;
};

}  // namespace vesko::smt
