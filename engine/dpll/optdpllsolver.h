#pragma once

#include <vector>

#include "engine/dpll/dpllsolver.h"

namespace drvk::opt {

class OptSearch;

// The SAT engine with objective search inside the CDCL loop: after
// optimization_set, each solve runs iterations that ask every active search
// for a linear or binary step, encode the steps as clauses over the
// searches' step literals under fresh guard literals, solve, and report the
// outcome back, until no search wants to go on.
class OptDpllSolver : public DpllSolver {
 public:
  OptDpllSolver(dpll::DpllConfig* config, TermManager* mgr);
  ~OptDpllSolver() override;

  void optimization_set(std::vector<OptSearch*>::iterator first,
                        std::vector<OptSearch*>::iterator last) override;
  void optimization_unset() override;
  bool is_optimizing() const { return optimizing; }
  using DpllSolver::solve;
  bool solve(const std::vector<Lit>& assumptions, bool keep) override;
  bool do_optimize(const std::vector<Lit>& assumptions, bool keep);
  void check_theory(bool approx) override;
  Lit pick_branch_lit() override { return DpllSolver::pick_branch_lit(); }
  const std::vector<Clause*>& learnt_clauses() const override {
    return learnts_;
  }
  std::uint64_t get_conflicts() const override { return stats.conflicts; }

  void optimization_start_search_step();
  void optimization_is_sat();
  void optimization_is_unsat();
  void optimization_is_unsat_lin();
  void optimization_is_unsat_bin();
  void optimization_reclassify_objectives();
  bool optimization_has_ended() const { return active_searches.empty(); }
  lbool optimization_status() const;
  Lit optimization_make_fresh_bool_lit();
  void optimization_set_tmanager();

  const std::vector<OptSearch*>& get_active_searches() const {
    return active_searches;
  }
  const std::vector<OptSearch*>& get_finished_searches() const {
    return finished_searches;
  }
  Lit get_opt_lit() const { return opt_lit; }

 private:
  void add_step_clause(std::vector<Lit> lits, bool tell_ghost);

  bool optimizing = false;
  Lit opt_lit = dpll::lit_Undef;
  Lit step_lit = dpll::lit_Undef;
  std::vector<OptSearch*> active_searches;
  std::vector<OptSearch*> finished_searches;
};

}  // namespace drvk::opt
