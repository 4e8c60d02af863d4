#include "engine/theory/fp/fpterms.h"

#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"

namespace drvk::fp {

namespace {

bool is_fp_operator(SymbolTag::tag tag) {
  switch (tag) {
    case SymbolTag::FP_EQ:
    case SymbolTag::FP_LT:
    case SymbolTag::FP_LE:
    case SymbolTag::FP_NEG:
    case SymbolTag::FP_ADD:
    case SymbolTag::FP_SUB:
    case SymbolTag::FP_MUL:
    case SymbolTag::FP_DIV:
    case SymbolTag::FP_SQRT:
    case SymbolTag::FP_ABS:
    case SymbolTag::FP_MIN:
    case SymbolTag::FP_MAX:
    case SymbolTag::FP_CAST:
    case SymbolTag::FP_ROUND_TO_INT:
    case SymbolTag::FP_FROM_SBV:
    case SymbolTag::FP_FROM_UBV:
    case SymbolTag::FP_FROM_IEEEBV:
      return true;
    default:
      return false;
  }
}

bool is_fp_predicate(SymbolTag::tag tag) {
  switch (tag) {
    case SymbolTag::FP_EQ:
    case SymbolTag::FP_LT:
    case SymbolTag::FP_LE:
    case SymbolTag::FP_ISNAN:
    case SymbolTag::FP_ISINF:
    case SymbolTag::FP_ISZERO:
    case SymbolTag::FP_ISSUBNORMAL:
    case SymbolTag::FP_ISNORMAL:
    case SymbolTag::FP_ISNEG:
    case SymbolTag::FP_ISPOS:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool is_alien(TermManager* mgr, const Term_* t) {
  const Symbol* s = t->get_symbol();
  const SymbolTag::tag tag = mgr->get_tag(s);
  if (is_fp_operator(tag) || is_fp_predicate(tag)) return false;
  if (tag == SymbolTag::EQ)
    return is_alien(mgr, t->get_child(0)) || is_alien(mgr, t->get_child(1));
  const Type* ty = t->get_type();
  const bool rm = ty == mgr->get_fprounding_type();
  if (!mgr->is_fp_type(ty) && !rm) return true;
  if (mgr->is_constant(s) || mgr->is_term_ite(s) || mgr->is_number(s))
    return false;
  return rm ? s->get_arity() > 0 : true;
}

bool should_handle(TermManager* mgr, const Term_* t) {
  const SymbolTag::tag tag = mgr->get_tag(t->get_symbol());
  if (is_fp_predicate(tag)) return true;
  if (tag != SymbolTag::EQ) return false;
  const Type* ty = t->get_child(0)->get_type();
  return mgr->is_fp_type(ty) || ty == mgr->get_fprounding_type();
}

}  // namespace drvk::fp
