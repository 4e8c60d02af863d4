#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/theory/theorylit.h"
#include "engine/theory/theorysolver.h"

namespace drvk {
class LaSolverInterface;

namespace laz {

// The integer layer of the linear arithmetic solver. After a satisfiable
// complete simplex check it tests whether every integer variable has an
// integral value and, when one does not, queues the branch
//   (<= x k) or (<= (+ k 1) x),  k = floor(value of x)
// as a theory lemma. The search decides the branch; its atoms are ordinary
// arithmetic atoms, so the simplex then excludes the fractional value.
// Before branching, the equalities that the asserted bounds pin (a lower
// and an upper bound that meet) are solved as a Diophantine system: when
// they have no integer solution, the lemma is the negation of the bounds
// the refutation used, and no branch is needed.
class Solver {
 public:
  explicit Solver(LaSolverInterface* la);
  virtual ~Solver() = default;
  Solver(const Solver&) = delete;
  Solver& operator=(const Solver&) = delete;

  // True when the model is integral; otherwise queues a branch lemma.
  bool branch_and_bound();
  // Queues the refutation of the pinned equalities; false when they have an
  // integer solution (or cannot be explained).
  bool check_pinned_equalities();
  bool has_lemma() const { return !bb_clause_.empty(); }
  // Moves the pending branch into `out`.
  void get_branch_and_bound_clause(std::vector<TheoryLit>& out);
  TheorySolver::Stats get_stats() const;

 private:
  LaSolverInterface* la_;
  std::vector<TheoryLit> bb_clause_;
  std::uint64_t num_bb_lemmas_ = 0;
  std::uint64_t num_integrality_checks_ = 0;
  std::uint64_t num_dioph_conflicts_ = 0;
};

// The factory the linear arithmetic solver creates its integer layer with.
std::shared_ptr<Solver> make_laz_solver(LaSolverInterface* la);

}  // namespace laz
}  // namespace drvk
