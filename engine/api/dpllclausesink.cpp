/*
 * Builds one clause at a time in a shared literal list and passes it to the SAT engine.
 * begin_clause must come first, since end_clause does not empty the list itself. Labels and
 * literals both get their variable from variable_of, which also counts new variables and sets
 * their starting phase.
 */
#include "engine/api/dpllclausesink.h"

#include "engine/dpll/dpllsolver.h"
#include "engine/dpll/polaritychecker.h"
#include "engine/terms/termmanager.h"

namespace drvk {

namespace {

// Reaches the engine's cached branching phases and its settings, which it
// keeps protected.
struct PhaseAccess : DpllSolver {
  // A member pointer named through the derived class passes the protected check yet has the base
  // class's type, so it applies to any DpllSolver without a cast.
  static void set(DpllSolver& s, int v, bool value) {
    (s.*(&PhaseAccess::phase))[v] = value ? l_True : l_False;
  }
  static bool by_polarity(const DpllSolver& s) {
    return (s.*(&PhaseAccess::config))->branching_initial_phase == 2;
  }
};

}  // namespace

DpllClauseSink::DpllClauseSink(TermManager* mgr, DpllSolver* dpll,
                               PolarityChecker* polarity, bool keep_clauses)
    : mgr_(mgr),
      dpll_(dpll),
      polarity_(polarity),
      keep_clauses_(keep_clauses) {}

DpllClauseSink::~DpllClauseSink() = default;

void DpllClauseSink::begin_clause(bool) {
  clause_.clear();
  ++num_clauses_;
}

dpll::Clause* DpllClauseSink::end_clause() {
  dpll::Clause* c = dpll_->add_clause_inplace(clause_, false, true);
  // An empty clause gives null even with the keep flag.
  if (c == nullptr && keep_clauses_ && !clause_.empty())
    return dpll::Clause_new(false, -1, clause_, false, false);
  return c;
}

int DpllClauseSink::variable_of(const Term_* t) {
  int v = -1;
  if (dpll_->make_proxy(t, &v)) {
    ++num_vars_;
    // Phase by polarity: only negative occurrences start false.
    if (polarity_ != nullptr && PhaseAccess::by_polarity(*dpll_))
      PhaseAccess::set(*dpll_, v, (*polarity_)(t) != POLARITY_NEGATIVE);
  }
  // Also runs for a variable that already existed, so one made earlier for another purpose is
  // marked too.
  dpll_->set_problem_var(v, true);
  return v;
}

int DpllClauseSink::create_label(const Term_* t) { return variable_of(t); }

int DpllClauseSink::add_literal(const Term_* t, bool negated) {
  const Symbol* not_sym = mgr_->get_not_symbol();
  // Each stripped `not` flips the sign: not(not(not x)) with negated false ends as x negated, and
  // if x is variable 4 the code is 9.
  while (t->get_symbol() == not_sym) {
    t = t->get_child(0);
    negated = !negated;
  }
  const int v = variable_of(t);
  ++num_literals_;
  dpll::Lit l(v, negated);
  clause_.push_back(l);
  return l.code();
}

}  // namespace drvk
