#pragma once

#include <map>
#include <utility>
#include <vector>

#include "engine/opt/engine.h"
#include "engine/utils/numbers.h"

namespace drvk {
class Term_;
}

namespace drvk::opt {

// Optimises the cost term of one group of soft formulas by maximum
// resolution over unsatisfiable cores. The store holds the soft clauses
// with their positive weights (ordered by term address), the hard clauses
// of the last relaxation still to be asserted, and the bound proved so far:
// the objective's value is bound + cost when minimising, bound - cost when
// maximising, where cost is the weight of the false soft clauses.
class MaxResEngine : public Engine {
 public:
  using SoftClauses = std::map<const Term_*, QNumber>;
  using SoftClauseIter = SoftClauses::iterator;
  using HardClauseIter = std::vector<const Term_*>::iterator;

  explicit MaxResEngine(OptEnvironment* env);

  void reset() override;
  bool should_handle(iterator it) override;
  int check(iterator begin, iterator end) override;

  // Adds w to the weight of f; answers whether f was a soft clause.
  bool update_soft_clause(const Term_* f, const QNumber& w);
  void replace_soft_clause(const Term_* f, const QNumber& w);
  SoftClauseIter soft_begin() { return soft.begin(); }
  SoftClauseIter soft_end() { return soft.end(); }
  SoftClauseIter soft_find(const Term_* f) { return soft.find(f); }
  HardClauseIter hard_begin() { return hard.begin(); }
  HardClauseIter hard_end() { return hard.end(); }
  HardClauseIter hard_find(const Term_* f);
  // One assertion per soft clause of weight at least the threshold , in the
  // store's order.
  void assert_soft_clauses();
  // One assertion: the conjunction of the pending hard clauses, which are
  // then dropped.
  void assert_hard_clauses();
  const QNumber& get_bound() const { return bound; }

 protected:
  int do_maxres_search(iterator it);
  void do_init_maxres_search(OptSearch* s);
  // The soft clauses of the core with their weights; answers the least
  // weight, 0 when the core holds none.
  QNumber compute_unsat_core_progress(
      const std::vector<const Term_*>& core,
      std::vector<std::pair<const Term_*, QNumber>>& out);
  // Relaxes the core: 0 when it holds no soft clause, else -1.
  int do_maxres_search_step(const std::vector<const Term_*>& core);
  // Lowers the threshold to the heaviest weight below it; false when every
  // soft clause is asserted already.
  bool lower_threshold();

 private:
  SoftClauses soft;
  std::vector<const Term_*> hard;
  QNumber bound;
  QNumber threshold;
  int goal = 0;
  // Whether the check withdrew the cost definitions of the manager.
  bool lifted_definitions = false;
};

}  // namespace drvk::opt
