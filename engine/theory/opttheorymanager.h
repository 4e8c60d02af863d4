#pragma once

#include <cstdint>
#include <vector>

#include "engine/theory/theorymanager.h"

namespace drvk::opt {

// The theory manager of every environment: while an objective search is
// active, the solver of the objective's sort (LA, BV or FP) optimises it
// during the search, and after each satisfiable check the stored optimum
// goes back to the searches.
class OptTheoryManager : public TheoryManager {
 public:
  OptTheoryManager(Configuration::Theory* config, TermManager* mgr,
                   DpllSolver* dpll)
      : TheoryManager(config, mgr, dpll) {}
  ~OptTheoryManager() override = default;

  bool optimization_set(OptSearch* s) override;
  void optimization_unset() override;
  void optimization_is_sat(std::vector<OptSearch*>::iterator first,
                           std::vector<OptSearch*>::iterator last) override;

  bool is_optimizing() const { return optimizing; }
  std::uint64_t get_opt_solver() const { return opt_solver; }

 private:
  bool la_nonlinear() const;

  bool optimizing = false;
  OptSearch* opt_search = nullptr;
  std::uint64_t opt_solver = 0;
};

}  // namespace drvk::opt
