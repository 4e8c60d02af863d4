// Optimisation inside the SAT search. Each iteration of do_optimize asks
// the active searches for their next step and encodes them:
//   [~lin, lin2]     a search's second linear literal follows its first;
//   [~bin, lin]      a binary step implies the linear one;
//   L + [~opt]       under opt_lit, some search makes its linear step;
//   B + [~step]      under step_lit, some search reaches its pivot.
// The search is then solved under opt_lit (and step_lit) and the outcome
// is handed back to the searches.

#include "engine/dpll/optdpllsolver.h"

#include <cstdlib>

#include "engine/opt/optsearch.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/theorymanager.h"

namespace drvk::opt {

using dpll::Lit;
using dpll::lit_Undef;

OptDpllSolver::OptDpllSolver(dpll::DpllConfig* cfg, TermManager* mgr)
    : DpllSolver(cfg, mgr) {}

OptDpllSolver::~OptDpllSolver() = default;

Lit OptDpllSolver::optimization_make_fresh_bool_lit() {
  if (term_manager != nullptr) {
    int v = -1;
    make_proxy(term_manager->make_fresh_variable(term_manager->get_bool_type()),
               &v);
    return Lit(v, false);
  }
  // Without a term manager a fresh variable is its own atom.
  return Lit(new_var(), false);
}

void OptDpllSolver::optimization_unset() {
  optimizing = false;
  active_searches.clear();
  finished_searches.clear();
  opt_lit = step_lit = lit_Undef;
}

// Sorts the given searches into the two lists after dropping those of the previous run. A search
// that is disabled, or has nothing left to do once started, goes straight to finished_searches,
// where optimization_status still counts its result. With no active search, solve takes the
// ordinary path.
void OptDpllSolver::optimization_set(std::vector<OptSearch*>::iterator first,
                                     std::vector<OptSearch*>::iterator last) {
  optimization_unset();
  for (auto it = first; it != last; ++it) {
    OptSearch* s = *it;
    if (s->theory_solver_enabled()) {
      if (s->search_should_start()) s->search_start();
      if (s->search_should_continue()) {
        active_searches.push_back(s);
        continue;
      }
    }
    finished_searches.push_back(s);
  }
  optimizing = !active_searches.empty();
  if (optimizing) opt_lit = optimization_make_fresh_bool_lit();
}

void OptDpllSolver::optimization_reclassify_objectives() {
  std::size_t j = 0;
  // Compacts in place: j never passes the read position, so each kept pointer lands on a slot
  // already read, and the order of the remaining searches is unchanged.
  for (OptSearch* s : active_searches) {
    if (s->search_should_continue())
      active_searches[j++] = s;
    else
      finished_searches.push_back(s);
  }
  active_searches.resize(j);
}

void OptDpllSolver::add_step_clause(std::vector<Lit> lits, bool tell_ghost) {
  add_clause_inplace(lits, true, tell_ghost);
}

void OptDpllSolver::optimization_start_search_step() {
  if (config->config->box_shuffle && active_searches.size() >= 2) {
    // Fisher-Yates shuffle: element i swaps with a random one among 0..i. The order matters
    // because optimization_set_tmanager stops at the first search the theory manager accepts.
    for (std::size_t i = 1; i < active_searches.size(); ++i) {
      std::size_t j = static_cast<std::size_t>(std::rand()) % (i + 1);
      if (i != j) std::swap(active_searches[i], active_searches[j]);
    }
  }
  std::vector<Lit> lin_lits, bin_lits;
  for (OptSearch* s : active_searches) {
    OptSearch::search_step step = s->search_propose_next_step();
    s->search_step_start(step);
    // A search without a model yet adds no literals. When that holds for all active ones, this
    // step adds no clause, and the solve just looks for a first model.
    if (!s->search_was_sat()) continue;
    Lit lin = s->search_get_linear_step_lit(false);
    if (lin != lit_Undef) lin_lits.push_back(lin);
    Lit lin2 = s->search_get_linear_step_lit(true);
    if (lin != lit_Undef && lin2 != lit_Undef)
      add_step_clause({~lin, lin2}, true);
    if (step == OptSearch::BINARY) {
      Lit bin = s->search_get_binary_step_lit(false);
      if (bin != lit_Undef) {
        bin_lits.push_back(bin);
        if (lin != lit_Undef) add_step_clause({~bin, lin}, true);
        Lit bin2 = s->search_get_binary_step_lit(true);
        if (bin2 != lit_Undef) add_step_clause({~bin, bin2}, true);
      }
    }
  }
  if (!lin_lits.empty()) {
    lin_lits.push_back(~opt_lit);
    add_step_clause(lin_lits, false);
  }
  if (bin_lits.empty()) {
    step_lit = lit_Undef;
  } else {
    // A new guard for each binary step, because do_optimize assumes the old one false afterwards.
    // That leaves the old pivot clause satisfied and without effect on later steps.
    step_lit = optimization_make_fresh_bool_lit();
    bin_lits.push_back(~step_lit);
    add_step_clause(bin_lits, false);
  }
}

bool OptDpllSolver::do_optimize(const std::vector<Lit>& assumptions, bool) {
  std::vector<Lit> a = assumptions;
  a.push_back(opt_lit);
  for (;;) {
    optimization_reclassify_objectives();
    if (optimization_has_ended()) break;
    optimization_start_search_step();
    if (step_lit != lit_Undef) a.push_back(step_lit);
    bool sat = DpllSolver::solve(a, true);
    if (sat) {
      build_model();
      if (config->minimize_model) minimize_model();
      verify_model();
      optimization_is_sat();
    } else {
      optimization_is_unsat();
    }
    // The guard just used stays in the assumptions, negated. After two binary steps with guards s1
    // and s2, the third solve assumes opt_lit, ~s1, ~s2 and perhaps a new guard.
    if (step_lit != lit_Undef) a.back() = ~step_lit;
    cancel_until(btpoint_lits.size());
  }
  if (theory_manager != nullptr) theory_manager->optimization_unset();
  return optimization_status() == l_True;
}

lbool OptDpllSolver::optimization_status() const {
  for (OptSearch* s : finished_searches)
    if (s->search_was_sat()) return l_True;
  return l_False;
}

void OptDpllSolver::optimization_is_sat() {
  if (theory_manager != nullptr)
    theory_manager->optimization_is_sat(active_searches.begin(),
                                        active_searches.end());
  for (OptSearch* s : active_searches) {
    if (!s->search_should_continue()) continue;
    Lit bin = s->search_get_binary_step_lit(false);
    if (bin == lit_Undef || !is_true(bin)) continue;
    Lit lin = s->search_get_linear_step_lit(false);
    // Once the model satisfies the pivot literal, the linear literal is made to imply it, the
    // reverse of the clause added at the start of a binary step.
    if (lin != lit_Undef) add_step_clause({~lin, bin}, true);
  }
}

// Which conclusion an unsatisfiable solve allows depends on the guard. Without step_lit no search
// can make a linear step, so every active one is told so. With it only the pivots are refuted, and
// the linear steps stay open.
void OptDpllSolver::optimization_is_unsat() {
  if (step_lit == lit_Undef)
    optimization_is_unsat_lin();
  else
    optimization_is_unsat_bin();
}

void OptDpllSolver::optimization_is_unsat_lin() {
  for (OptSearch* s : active_searches) s->search_step_unsat();
}

void OptDpllSolver::optimization_is_unsat_bin() {
  for (OptSearch* s : active_searches) {
    Lit bin = s->search_get_binary_step_lit(false);
    if (bin == lit_Undef) continue;
    // Solving under step_lit refuted the disjunction of the pivots, so each bin is excluded by
    // itself while opt_lit holds.
    add_step_clause({~opt_lit, ~bin}, false);
    s->search_step_unsat_pivot();
  }
}

void OptDpllSolver::optimization_set_tmanager() {
  if (theory_manager == nullptr) return;
  theory_manager->optimization_unset();
  for (OptSearch* s : active_searches) {
    if (s->search_was_sat()) {
      Lit lin = s->search_get_linear_step_lit(false);
      s->search_get_binary_step_lit(false);
      // A search that already has a model is offered to the theory only while its linear literal
      // is true; one without a model is offered unconditionally.
      if (lin == lit_Undef || !is_true(lin)) continue;
    }
    if (theory_manager->optimization_set(s)) break;
  }
}

void OptDpllSolver::check_theory(bool approx) {
  // Chosen anew before each check, since the linear literals that are true change with the
  // assignment.
  optimization_set_tmanager();
  DpllSolver::check_theory(approx);
}

bool OptDpllSolver::solve(const std::vector<Lit>& assumptions, bool keep) {
  if (!is_optimizing()) return DpllSolver::solve(assumptions, false);
  return do_optimize(assumptions, keep);
}

}  // namespace drvk::opt
