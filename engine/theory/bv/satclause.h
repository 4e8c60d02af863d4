#pragma once

#include <vector>

#include "engine/dpll/lit.h"
#include "engine/theory/bv/clausesink.h"

namespace drvk::bv {

// Moves the bit literals of `lits` to `out` as SAT literals, dropping the
// false ones and telling `on_lit` each one kept; `lits` ends empty. False,
// with `out` empty, when a literal is true (the clause is satisfied).
template <class OnLit>
bool take_sat_clause(std::vector<BvLit>& lits, std::vector<dpll::Lit>& out,
                     OnLit on_lit) {
  out.clear();
  for (BvLit b : lits) {
    if (b == l_true) {
      lits.clear();
      out.clear();
      return false;
    }
    if (b == l_false) continue;
    const dpll::Lit l = b < 0 ? dpll::Lit(-b - 2, true) : dpll::Lit(b - 2, false);
    on_lit(l);
    out.push_back(l);
  }
  lits.clear();
  return true;
}

inline bool take_sat_clause(std::vector<BvLit>& lits,
                            std::vector<dpll::Lit>& out) {
  return take_sat_clause(lits, out, [](dpll::Lit) {});
}

}  // namespace drvk::bv
