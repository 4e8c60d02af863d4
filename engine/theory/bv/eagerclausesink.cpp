/*
 * Translates between bit literals and engine variables, passing clauses to the main SAT engine and
 * reading values back.
 */
#include "engine/theory/bv/eagerclausesink.h"

#include "engine/dpll/dpllsolver.h"
#include "engine/theory/bv/satclause.h"

namespace drvk::bv::eager {

// Literals 0, 1 and -1 are reserved, so engine variable 0 becomes literal 2.
BvLit EagerClauseSink::new_atom() { return dpll_->new_var() + 2; }

void EagerClauseSink::expect_atoms(std::size_t n) { dpll_->reserve_vars(n); }

bool EagerClauseSink::get_proxy(const Term_* t, BvLit* out) {
  if (!enable_proxy_) return false;
  int var = -1;
  dpll_->make_proxy(t, &var);
  *out = var + 2;
  return true;
}

void EagerClauseSink::add_clause() {
  // A satisfied clause ends here; one whose literals are all false goes on as an empty clause.
  if (!take_sat_clause(lits, scratch_)) return;
  dpll_->add_clause_inplace(scratch_, false, true);
  scratch_.clear();
}

lbool EagerClauseSink::value(int var, bool from_model) const {
  if (!from_model && dpll_->get_preprocessor() == nullptr) {
    if (var < 0 || static_cast<std::size_t>(var) >= dpll_->next_var())
      return l_Undef;
    const lbool v = dpll_->value(var);
    // Bit 1 marks an undefined value, which is normalised to `l_Undef`.
    return (v & 2) != 0 ? l_Undef : v;
  }
  // Bits take their values before model minimisation: undefined, they
  // would give terms values that theory combination never saw.
  return dpll_->get_full_model_value(var);
}

}  // namespace drvk::bv::eager
