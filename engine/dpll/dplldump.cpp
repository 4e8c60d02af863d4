// Text dumps of the engine's state for debugging.

#include <fstream>
#include <iostream>

#include "engine/dpll/dpllsolver.h"
#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"

namespace drvk {

using dpll::Lit;
using dpll::LogLine;

// Renders the solver's trail, variable tables and Boolean model without changing them. The
// overloads that take a stream do the work; the shorter ones pass on std::cout or a file opened by
// name. The model dump instead writes through the solver's log and depends on its verbosity.
static const char* lbool_name(lbool b) {
  return b == l_True ? "l_True" : b == l_False ? "l_False" : "l_Undef";
}

void DpllSolver::dump_trail(std::ostream& out, bool atoms_only) const {
  std::size_t pos = 0;
  for (std::size_t d = 0; d <= decision_level(); ++d) {
    out << "----- " << d << " -----\n";
    // level_starts[d] is where level d + 1 begins, so it ends level d; the last level runs to the
    // end of the trail. With level_starts {3, 5} and 8 literals, the levels cover positions 0-2,
    // 3-4 and 5-7.
    std::size_t end = d < decision_level() ? level_starts[d] : trail.size();
    for (; pos < end; ++pos) {
      Lit l = trail[pos];
      const Term_* t = term_of(l.var());
      if (atoms_only && t == nullptr) continue;
      out << (l.sign() ? "~" : " ") << l.var() << ": ";
      if (t == nullptr)
        out << "<NULL>";
      else if (term_manager != nullptr)
        out << term_manager->to_shallow_str_literal(t);
      else
        out << "<term " << t->get_id() << ">";
      if (reason[l.var()] != nullptr) out << " <- " << *reason[l.var()];
      out << "\n";
    }
  }
  out << std::endl;
}

void DpllSolver::dump_trail(bool atoms_only) const {
  dump_trail(std::cout, atoms_only);
}

void DpllSolver::debug_dump(std::ostream& out) const {
  out << "BEGIN DPLL DUMP\n  BEGIN VARS\n";
  for (std::size_t v = 0; v < next_var(); ++v) {
    out << "  --- " << v << " ---\n";
    // 0 stands for no reason clause here, and for no term below.
    out << "  reason: " << (reason[v] != nullptr ? reason[v]->id() : 0) << "\n";
    out << "  assigns: " << lbool_name(value(v)) << "\n";
    out << "  level: " << level[v] << "\n";
    const Term_* t = term_of(static_cast<int>(v));
    out << "  term: " << (t != nullptr ? t->get_id() : 0) << "\n";
    out << "  activity: " << activity[v] << "\n";
    out << "  trail_pos: " << trail_pos[v] << "\n";
    out << "  polarity: " << lbool_name(polarity[v]) << "\n";
  }
  out << "  END VARS\nEND DPLL DUMP" << std::endl;
}

void DpllSolver::debug_dump() const { debug_dump(std::cout); }

void DpllSolver::debug_dump(const char* filename) const {
  std::ofstream f(filename, std::ios::trunc);
  // If the file cannot be opened, nothing is written and the caller is not told.
  if (!f) return;
  debug_dump(f);
}

void DpllSolver::dump_bool_model() {
  if (!log_on(4)) return;
  log(4) << "BOOLEAN MODEL:";
  for (std::size_t v = 0; v < next_var(); ++v) {
    // Variables taken out by eliminate lose their decision flag, so they are left out along with
    // the unassigned ones.
    if (!decision[v] || is_unassigned(static_cast<int>(v))) continue;
    LogLine line = log(4);
    line << (value(v) == l_False ? " ~" : "  ") << v << " : ";
    const Term_* t = term_of(static_cast<int>(v));
    if (t != nullptr && term_manager != nullptr) {
      if (value(v) == l_False)
        line << "(not " << term_manager->to_shallow_str_literal(t) << ")";
      else
        line << term_manager->to_shallow_str_literal(t);
    }
  }
}

}  // namespace drvk
