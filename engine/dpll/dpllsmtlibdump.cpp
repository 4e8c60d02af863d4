// The trail as an SMT-LIB 2 script: the declarations of the assigned atoms,
// one assertion per trail literal and a check-sat, so that a partial
// assignment can be replayed by any SMT-LIB solver. Kept apart from the
// other dumps because it needs the printer and the constraint encoder.

#include <iostream>
#include <sstream>
#include <string>

#include "engine/dpll/dpllsolver.h"
#include "engine/dpll/ghostfilter.h"
#include "engine/preprocessing/constraintencoder.h"
#include "engine/smtlib/smtlibtermprinter.h"
#include "engine/terms/hashmap.h"
#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"

namespace drvk {

using dpll::Lit;

void DpllSolver::dump_trail_smtlib(std::ostream& out, bool theory_atoms_only,
                                   bool mark_ghosts) {
  TermManager* mgr = term_manager;
  SmtLib2TermPrinter printer(mgr, nullptr, "", "", true);
  std::ostringstream decls;
  ConstraintEncoder::config enc;
  enc.interpolation_ite_elimination = true;
  enc.na_div_by_zero_uf = true;
  enc.fp_to_bv_overflow_uf = true;
  ConstraintEncoder encoder(mgr, enc, nullptr);
  hsh::HashMap<const Term_*, const Term_*> fresh;
  std::vector<const Term_*> constraints;

  auto is_atom = [mgr](const Term_* t) {
    const Symbol* s = t->get_symbol();
    return t->get_type() == mgr->get_bool_type() &&
           s != mgr->get_true_symbol() && s != mgr->get_false_symbol() &&
           s != mgr->get_and_symbol() && s != mgr->get_or_symbol() &&
           s != mgr->get_not_symbol() && s != mgr->get_iff_symbol();
  };
  // The term a trail literal stands for, or null when it is left out.
  auto selected = [&](Lit l) -> const Term_* {
    const Term_* t = term_of(l.var());
    if (t == nullptr) return nullptr;
    if (theory_atoms_only && (!is_atom(t) || t->get_arity() == 0))
      return nullptr;
    return t;
  };
  auto encoded = [&](Lit l, const Term_* a) {
    if (l.sign()) a = mgr->make_not(a);
    constraints.clear();
    return encoder.encode(a, &constraints);
  };

  const Term_* f = mgr->get_true_term();
  for (Lit l : trail) {
    const Term_* t = selected(l);
    if (t == nullptr) continue;
    const Term_* a = t;
    if (!is_atom(t)) {
      const Symbol* s = mgr->make_unique_symbol("_v_", mgr->get_bool_type());
      a = mgr->make_constant(s);
      fresh.insert({t, a});
    }
    f = mgr->make_and(f, encoded(l, a));
  }

  SmtLib2TermPrinter declarer(mgr, nullptr, "", "", true);
  declarer.print_formula(decls, f);
  std::istringstream lines(decls.str());
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("(declare-fun ", 0) == 0 ||
        line.rfind("(declare-sort ", 0) == 0)
      out << line << "\n";

  for (Lit l : trail) {
    const Term_* t = selected(l);
    if (t == nullptr) continue;
    auto it = fresh.find(t);
    const Term_* e = encoded(l, it == fresh.end() ? t : it->second);
    const Clause* r = reason[l.var()];
    const bool ghost = mark_ghosts && config->ghost_filtering &&
                       ghost_filter != nullptr && r != nullptr && r->learnt() &&
                       ghost_filter->is_ghost(l, true);
    out << ";; " << (ghost ? "GHOST" : "") << " id: " << t->get_id()
        << ", lit: " << (l.sign() ? "~" : "") << l.var() << "\n";
    if (ghost) out << ";; ";
    out << "(assert ";
    printer.print_atom(out, e, true);
    out << ")\n";
  }
  out << "(check-sat)\n";
}

void DpllSolver::dump_trail_smtlib(bool theory_atoms_only, bool mark_ghosts) {
  dump_trail_smtlib(std::cout, theory_atoms_only, mark_ghosts);
}

}  // namespace drvk
