// Boolean models, model minimisation and all-SAT enumeration.
//
// All-SAT runs one search in which every complete assignment is reported to
// the hook, projected on the important atoms, and then blocked by a clause
// that acts as a conflict, so the search backjumps and continues until the
// blocking clauses make the problem unsatisfiable.

#include <algorithm>

#include "engine/dpll/dpllpreprocessor.h"
#include "engine/dpll/dpllproof.h"
#include "engine/dpll/dpllsolver.h"
#include "engine/dpll/ghostfilter.h"

namespace drvk {

using dpll::Clause;
using dpll::Lit;
using dpll::LogLine;

// Takes a fresh snapshot with one entry per variable. Unassigned variables stay undefined, and any
// full_model left from an earlier minimisation is discarded.
void DpllSolver::copy_values_to_model() {
  full_model.clear();
  const std::size_t n = next_var();
  model.resize(n);
  for (std::size_t v = 0; v < n; ++v) model[v] = value(static_cast<int>(v));
}

// The snapshot has to come first, because extend_model writes the values of eliminated variables
// into that same model vector.
void DpllSolver::build_model() {
  copy_values_to_model();
  if (preprocessor != nullptr) preprocessor->extend_model();
}

// The xor flips a defined value for a negated literal. An undefined value keeps its bit 2 and so
// never equals l_True, and a variable beyond the end of the model also counts as not true.
static bool true_in(const std::vector<lbool>& model, Lit l) {
  return static_cast<std::size_t>(l.var()) < model.size() &&
         (model[l.var()] ^ (l.sign() ? 1 : 0)) == l_True;
}

bool DpllSolver::model_is_good(bool allow_non_decision) const {
  for (const Clause* c : clauses_) {
    if (c->size() == 0) return false;
    bool pass = false;
    for (Lit l : *c) {
      if (true_in(model, l)) {
        pass = true;
        break;
      }
      // With allow_non_decision set, a clause also passes when it holds a valueless variable that
      // the search never branches on, since such a variable may rightly be left open.
      if (allow_non_decision && (get_model_value(l.var()) & 2) != 0 &&
          !decision[l.var()]) {
        pass = true;
        break;
      }
    }
    if (!pass) return false;
  }
  return true;
}

// Greedily drops assignments that no clause needs and returns how many were dropped. The model
// changes in place, so later tests see earlier drops: with the clause (a or b) and both true, a
// goes first, then b must stay, and the result is 1. The untouched model remains in full_model.
std::size_t DpllSolver::minimize_model() {
  if (ghost_filter == nullptr) return 0;
  full_model = model;
  std::size_t count = 0;
  // Facts, activation literals and the assumptions with what they imply
  // stay: each assumption has a level of its own after the backtrack points.
  const int fixed = static_cast<int>(btpoint_lits.size() + assumptions.size());
  for (int v = 0; v < static_cast<int>(model.size()); ++v) {
    // With two backtrack points and one assumption, fixed is 3, so everything on levels 0 to 3
    // keeps its value.
    if ((model[v] & 2) != 0 || level[v] <= fixed) continue;
    Lit l(v, model[v] == l_False);
    lbool saved = model[v];
    // The value is cleared before the test so that l cannot satisfy its own clauses. Only another
    // true literal then makes the assignment superfluous, and a literal without a clause list is
    // dropped at once.
    model[v] = l_Undef;
    const auto* cs = ghost_filter->get_clauses_of(l);
    bool needed = false;
    if (cs != nullptr) {
      for (const Clause* c : *cs) {
        bool sat = false;
        for (Lit m : *c)
          if (true_in(model, m)) {
            sat = true;
            break;
          }
        if (!sat) {
          needed = true;
          break;
        }
      }
    }
    if (needed)
      model[v] = saved;
    else
      ++count;
  }
  return count;
}

void DpllSolver::unproxy(int var) {
  if (static_cast<std::size_t>(var) < term.size() && term[var] != nullptr) {
    // The map entry is erased while term[var] still holds its key. A second call for the same
    // variable does nothing.
    term_to_var.erase(term[var]);
    term[var] = nullptr;
  }
}

// Returns the number of assignments blocked before the search became unsatisfiable, or -2 when
// solve ends satisfiable or there are no variables. The mode fields are reset on both exits, since
// a later ordinary solve would otherwise still run as an enumeration.
int DpllSolver::allsat(const AllSatModelFoundHook* hook,
                       const std::vector<int>& important) {
  allsat_important = important;
  allsat_hook = hook;
  allsat_mode = true;
  allsat_model_count = 0;
  int result = -2;
  std::vector<int> exposed = important;
  if (exposed.empty())
    for (int v = 0; v < static_cast<int>(next_var()); ++v)
      if (term_of(v) != nullptr) exposed.push_back(v);
  std::vector<bool> was_frozen;
  try {
    // The variables to report are exposed for the run, and their former frozen flags land in
    // was_frozen. Both restore loops run over was_frozen rather than exposed, so only flags that
    // were recorded are put back.
    if (preprocessor != nullptr) expose_vars(exposed, was_frozen);
    if (next_var() != 0) {
      bool sat = solve();
      result = sat ? -2 : static_cast<int>(allsat_model_count);
    }
  } catch (...) {
    if (preprocessor != nullptr)
      for (std::size_t i = 0; i < was_frozen.size(); ++i)
        preprocessor->set_frozen(exposed[i], was_frozen[i]);
    allsat_important.clear();
    allsat_model_count = 0;
    allsat_mode = false;
    allsat_hook = nullptr;
    throw;
  }
  if (preprocessor != nullptr)
    for (std::size_t i = 0; i < was_frozen.size(); ++i)
      preprocessor->set_frozen(exposed[i], was_frozen[i]);
  allsat_important.clear();
  allsat_model_count = 0;
  allsat_mode = false;
  allsat_hook = nullptr;
  return result;
}

// Builds the clause that excludes the current assignment and hands it on as a conflict. A false
// result means nothing is left to block, which ends the enumeration.
bool DpllSolver::allsat_backjump_and_learn() {
  ++allsat_model_count;
  std::vector<Lit> b;
  auto add = [&](int v) {
    if (term_of(v) == nullptr || is_unassigned(v)) return;
    // Each literal is false under the current assignment: a true and b false give (not a or b).
    b.push_back(Lit(v, value(v) == l_True));
  };
  if (allsat_important.empty()) {
    for (int v = 0; v < static_cast<int>(next_var()); ++v) add(v);
  } else {
    for (int v : allsat_important) add(v);
  }
  // Shortens the blocking clause by the same test as minimize_model, so one clause excludes
  // several assignments. With the clause (a or b) and both true, a is dropped and only (not b)
  // remains, which covers both values of a.
  if (config->allsat_minimize_model && ghost_filter != nullptr) {
    copy_values_to_model();
    const std::size_t old = b.size();
    const int nbt = static_cast<int>(btpoint_lits.size());
    std::size_t j = 0;
    for (Lit x : b) {
      int v = x.var();
      if (level[v] <= nbt) {
        // Writing into b while iterating over it works because j never passes the element being
        // read.
        b[j++] = x;
        continue;
      }
      lbool saved = model[v];
      model[v] = l_Undef;
      bool needed = false;
      // x is false here, so ~x is the literal the assignment makes true, and its clauses are the
      // ones that could lose their support.
      if (const auto* cs = ghost_filter->get_clauses_of(~x)) {
        for (const Clause* c : *cs) {
          bool sat = false;
          for (Lit m : *c)
            if (true_in(model, m)) {
              sat = true;
              break;
            }
          if (!sat) {
            needed = true;
            break;
          }
        }
      }
      if (needed) {
        model[v] = saved;
        b[j++] = x;
      }
    }
    b.resize(j);
    if (log_on(4))
      log(4) << "allsat minimization, orig: " << old << ", now: " << b.size();
  }
  if (allsat_hook != nullptr) {
    allsat_model.clear();
    for (Lit x : b)
      allsat_model.push_back(TheoryLit(term_of(x.var()), !x.sign()));
    // Throwing here happens before the clause is made, so no reference is lost, and the handler in
    // allsat restores the frozen flags and the mode.
    if (allsat_hook->overrides_model_found() && !(*allsat_hook)(allsat_model))
      throw interrupted("AllSat hook returned false, aborting");
  }
  // The innermost activation literal ties the clause to its backtrack point. The clause is
  // satisfied as soon as that literal is false.
  if (!btpoint_lits.empty()) b.push_back(~btpoint_lits.back());
  if (b.empty()) return false;
  sort_theory_clause(b);
  Clause* c = make_clause(b, true, false);
  // When duplicates are allowed the clause serves this one conflict and is not stored, so the same
  // projection may be reported again.
  if (!config->allsat_allow_duplicates) {
    c->retain();
    clauses_.push_back(c);
    if (proof_logging) store_hyp_proof(c);
    if (b.size() >= 2) attach_clause(*c);
    // The filter has to know the blocking clauses too, or a later minimisation could drop a value
    // that one of them depends on.
    if (config->allsat_minimize_model && ghost_filter != nullptr)
      ghost_filter->tell_clause(c);
  }
  return backjump_and_learn(c, true);
}

}  // namespace drvk
