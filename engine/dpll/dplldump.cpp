// Text dumps of the engine's state for debugging.

#include <fstream>
#include <iostream>

#include "engine/dpll/dpllsolver.h"

namespace drvk {

using dpll::Lit;
using dpll::LogLine;

static const char* lbool_name(lbool b) {
  return b == l_True ? "l_True" : b == l_False ? "l_False" : "l_Undef";
}

void DpllSolver::dump_trail(std::ostream& out, bool atoms_only) const {
  std::size_t pos = 0;
  for (std::size_t d = 0; d <= decision_level(); ++d) {
    out << "----- " << d << " -----\n";
    std::size_t end = d < decision_level() ? level_starts[d] : trail.size();
    for (; pos < end; ++pos) {
      Lit l = trail[pos];
      const Term_* t = term_of(l.var());
      if (atoms_only && t == nullptr) continue;
      out << (l.sign() ? "~" : " ") << l.var() << ": ";
      if (t == nullptr)
        out << "<NULL>";
      else
        out << "<term " << static_cast<const void*>(t) << ">";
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
    out << "  reason: " << (reason[v] != nullptr ? reason[v]->id() : 0) << "\n";
    out << "  assigns: " << lbool_name(assigns[v]) << "\n";
    out << "  level: " << level[v] << "\n";
    out << "  term: " << (term_of(static_cast<int>(v)) != nullptr ? 1 : 0)
        << "\n";
    out << "  activity: " << activity[v] << "\n";
    out << "  trail_pos: " << trail_pos[v] << "\n";
    out << "  polarity: " << lbool_name(polarity[v]) << "\n";
  }
  out << "  END VARS\nEND DPLL DUMP" << std::endl;
}

void DpllSolver::debug_dump() const { debug_dump(std::cout); }

void DpllSolver::debug_dump(const char* filename) const {
  std::ofstream f(filename, std::ios::trunc);
  if (!f) return;
  debug_dump(f);
}

void DpllSolver::dump_bool_model() {
  if (!log_on(4)) return;
  log(4) << "BOOLEAN MODEL:";
  for (std::size_t v = 0; v < next_var(); ++v) {
    if (!decision[v] || is_unassigned(static_cast<int>(v))) continue;
    LogLine line = log(4);
    line << (assigns[v] == l_False ? " ~" : "  ") << v << " : ";
  }
}

}  // namespace drvk
