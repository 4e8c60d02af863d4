#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "engine/api/dpllclausesink.h"

namespace drvk {

namespace dpll {
class MaxSatInterface;
}

// The clause sink of an environment that feeds an external MaxSAT engine:
// besides handing each clause to the SAT engine, it keeps the clause as
// the SAT engine holds it (with the literal that ties it to the innermost
// backtrack point), in DIMACS form, for as long as the SAT engine keeps it,
// and passes it to the forwarder while one is set.
class MaxSATDpllClauseSink : public DpllClauseSink {
 public:
  using Forwarder = std::function<void(const std::vector<int>&)>;

  MaxSATDpllClauseSink(TermManager* mgr, DpllSolver* dpll,
                       PolarityChecker* polarity, bool keep_clauses,
                       dpll::MaxSatInterface* maxsat);

  dpll::Clause* end_clause() override;
  void push_backtrack_point() override { marks_.push_back(clauses_.size()); }
  void pop_backtrack_point() override;

  // The kept clauses, oldest first.
  const std::vector<std::vector<int>>& clauses() const { return clauses_; }
  void set_forwarder(Forwarder f) { forward_ = std::move(f); }
  dpll::MaxSatInterface* get_maxsat_interface() const { return maxsat_; }

 private:
  dpll::MaxSatInterface* maxsat_;
  std::vector<std::vector<int>> clauses_;
  std::vector<std::size_t> marks_;
  Forwarder forward_;
};

}  // namespace drvk
