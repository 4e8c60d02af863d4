#pragma once

#include <cstdint>
#include <vector>

#include "engine/dpll/clause.h"
#include "engine/dpll/lit.h"

namespace drvk {

class Term_;
class TermManager;
class DpllSolver;
class PolarityChecker;

// Receives the clauses of the CNF conversion: turns each atom into a SAT
// variable of the engine, builds the clause as SAT literals and hands it to
// the engine. With the keep flag, a non-empty clause that the engine does
// not store still comes back as a clause object (the caller owns it). The
// counters feed the environment's CNF statistics.
class DpllClauseSink {
 public:
  DpllClauseSink(TermManager* mgr, DpllSolver* dpll, PolarityChecker* polarity,
                 bool keep_clauses);
  virtual ~DpllClauseSink();
  DpllClauseSink(const DpllClauseSink&) = delete;
  DpllClauseSink& operator=(const DpllClauseSink&) = delete;

  // Empties the current clause; the flag is not used.
  virtual void begin_clause(bool flag);
  // Adds the current clause to the engine; the clause object or null.
  virtual dpll::Clause* end_clause();
  // The SAT variable of `t` as it is, made when new.
  virtual int create_label(const Term_* t);
  // Appends the literal of `t` with its `not` chain stripped; answers the
  // literal code (2 * variable + 1 when negated).
  virtual int add_literal(const Term_* t, bool negated);
  // Told after the engine opened or closed a backtrack point.
  virtual void push_backtrack_point() {}
  virtual void pop_backtrack_point() {}

  std::uint32_t num_vars() const { return num_vars_; }
  std::uint32_t num_literals() const { return num_literals_; }
  std::uint32_t num_clauses() const { return num_clauses_; }
  const std::vector<dpll::Lit>& current_clause() const { return clause_; }

 protected:
  int variable_of(const Term_* t);

  TermManager* mgr_;
  DpllSolver* dpll_;
  PolarityChecker* polarity_;
  std::vector<dpll::Lit> clause_;
  bool keep_clauses_;
  std::uint32_t num_vars_ = 0;
  std::uint32_t num_literals_ = 0;
  std::uint32_t num_clauses_ = 0;
};

}  // namespace drvk
