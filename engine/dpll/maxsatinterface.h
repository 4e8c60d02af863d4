#pragma once

namespace drvk::dpll {

// An external MaxSAT engine. Clauses are arrays of DIMACS literals ended by
// 0 (variable v is v + 1, a negative literal is negated). solve() answers
// the least total weight of false soft clauses over the assignments that
// satisfy every hard clause, or a negative number when there is none;
// get_model_value(v) is the value of DIMACS variable v in that assignment,
// 1 or more meaning true. A hard clause's flag is 1 for a clause of the
// formulas or a theory lemma, 0 for a learnt clause.
class MaxSatInterface {
 public:
  virtual ~MaxSatInterface() = default;
  virtual void push_backtrackpoint() {}
  virtual void pop_backtrackpoint() {}
  virtual int add_soft_clause(int* literals, long weight) = 0;
  virtual int add_hard_clause(int* literals, int flag) = 0;
  virtual long solve() = 0;
  virtual int get_model_value(int variable) = 0;
};

}  // namespace drvk::dpll
