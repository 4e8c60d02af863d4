#include "engine/preprocessing/termsimplifications.h"

namespace drvk::termsimpl {

bool is_value(const TermManager* mgr, const Term_* t) {
  const Symbol* s = t->get_symbol();
  if (t == mgr->get_true_term() || t == mgr->get_false_term()) return true;
  if (mgr->is_number(s)) return true;
  if (mgr->is_fprounding_even(s) || mgr->is_fprounding_zero(s) ||
      mgr->is_fprounding_plus_inf(s) || mgr->is_fprounding_minus_inf(s)) {
    return true;
  }
  return false;
}

void register_standard_simplifications(TermManager*, StdTermSimplifier*) {}

}  // namespace drvk::termsimpl
