#pragma once

#include <vector>

#include "engine/dpll/dpllcallbackevent.h"
#include "engine/dpll/dpllsolver.h"

namespace drvk {

namespace dpll {
class ExternalDpllInterface;
}

// The SAT engine with the Boolean search handed to an external SAT solver:
// variables, clauses, assumptions and implied literals go to the external
// engine; the theory manager, the term map, the backtrack points and the
// model stay here, and the external engine reports its search through the
// call-back object.
class ExternalDpllEngineHook : public DpllSolver {
 public:
  // Orders literals unassigned, then false, then true; each group from the
  // latest assigned to the oldest, ties by code.
  struct ClauseLitLess {
    const ExternalDpllEngineHook* s;
    bool operator()(const Lit& a, const Lit& b) const;
  };

  ExternalDpllEngineHook(dpll::DpllConfig* config, TermManager* mgr);
  ~ExternalDpllEngineHook() override;

  void set_dpll_engine_interface(dpll::ExternalDpllInterface* e);
  dpll::DpllCallbackEvents* get_events() const { return events; }

  bool make_proxy(const Term_* t, int* var) override;
  Clause* add_clause_inplace(std::vector<Lit>& lits, bool theory,
                             bool tell_ghost) override;
  using DpllSolver::solve;
  bool solve() override;
  bool solve(const std::vector<Lit>& assumptions) override;
  int push_backtrack_point() override;
  int pop_backtrack_point() override;
  void build_model() override;
  void set_frozen(int v, bool b) override;
  int new_var() override;
  int pop_var() override { return DpllSolver::pop_var(); }
  bool enqueue_theory_implications() override;
  lbool add_theory_lemmas() override;
  void cancel_until(std::size_t level) override;
  void remove_clauses_containing(int var) override;

  void set_incallback() { in_callback = true; }
  void unset_incallback();
  void call_back_safe_cancel_until(std::size_t level);

 private:
  friend class dpll::DpllCallbackEvents;

  static int to_dimacs(Lit l) {
    return l.sign() ? -(l.var() + 1) : l.var() + 1;
  }
  static Lit from_dimacs(int d) { return Lit(std::abs(d) - 1, d < 0); }
  void assign(Lit l);

  std::vector<Lit> queued_assignments;
  std::int32_t level_to_go_back_to_ = -1;
  dpll::ExternalDpllInterface* engine = nullptr;
  dpll::DpllCallbackEvents* events = nullptr;
  std::vector<int> engine_conflict;
  std::vector<bool> frozen_sent;
  bool in_callback = false;
  bool new_var_in_callback = false;
};

}  // namespace drvk
