/*
 * Classifies terms for the floating-point solvers and evaluates a term under a model. The
 * classifiers look at a term's symbol tag first and fall back on its type, since predicates and
 * equalities do not have a floating-point type themselves. Evaluation walks the term, replaces
 * leaves by their model values on the way down and rebuilds operators from their children's values
 * on the way up. A leaf without a value makes the whole evaluation yield null.
 */
#include "engine/theory/fp/fpterms.h"

#include <vector>

#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/terms/termvisitor.h"
#include "engine/utils/scopedflag.h"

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

// The pre- and post-order steps of `evaluate_with_model`.
class ModelEvaluation {
 public:
  ModelEvaluation(TermManager* mgr,
                  const hsh::HashMap<const Term_*, IEEEFloat>& model)
      : mgr_(mgr), model_(model) {}

  int visit(const Term_* t, bool pre) {
    if (pre) return enter(t);
    if (values_.find(t) != values_.end()) return kDescend;
    args_.clear();
    // Relies on the children having been visited first: the lookup is dereferenced unchecked, so
    // enter must either give a child a value, descend into it or stop the walk.
    for (const Term_* c : *t) args_.push_back(values_.find(c)->second);
    values_[t] = mgr_->make_term(t->get_symbol(), args_);
    return kDescend;
  }

  const Term_* value_of(const Term_* t) const {
    auto it = values_.find(t);
    return it == values_.end() ? nullptr : it->second;
  }

 private:
  static constexpr int kStop = 0, kSkip = 1, kDescend = 2;

  int enter(const Term_* t) {
    if (values_.find(t) != values_.end()) return kSkip;
    auto v = model_.find(t);
    // The model comes before the tests below, so a variable or if-then-else with a model value is
    // replaced as a whole and its children are not entered.
    if (v != model_.end()) {
      values_[t] = mgr_->make_fp_bits_number(v->second.get_bits(),
                                             v->second.fmt.exp_width,
                                             v->second.fmt.mant_width);
      return kSkip;
    }
    // Numerals and concrete rounding modes stand for themselves. They must be caught here because
    // is_terminal also accepts symbols without arguments, and would stop the walk at them.
    if (mgr_->is_number(t->get_symbol()) ||
        (t->get_type() == mgr_->get_fprounding_type() &&
         is_concrete_rounding(mgr_, t))) {
      values_[t] = t;
      return kSkip;
    }
    if (t->get_type() == mgr_->get_fprounding_type() || is_terminal(mgr_, t)) {
      // Clearing the map discards partial results, so value_of finds nothing for the root and
      // returns null.
      values_.clear();
      return kStop;
    }
    return kDescend;
  }

  TermManager* mgr_;
  const hsh::HashMap<const Term_*, IEEEFloat>& model_;
  hsh::HashMap<const Term_*, const Term_*> values_;
  std::vector<const Term_*> args_;
};

}  // namespace

bool is_alien(TermManager* mgr, const Term_* t) {
  const Symbol* s = t->get_symbol();
  const SymbolTag::tag tag = mgr->get_tag(s);
  if (is_fp_operator(tag) || is_fp_predicate(tag)) return false;
  // An equality is alien as soon as one side is: for a floating-point x and array read r, x = r is
  // alien because r is. This has to come before the type test, which would reject equalities of
  // floating-point terms too.
  if (tag == SymbolTag::EQ)
    return is_alien(mgr, t->get_child(0)) || is_alien(mgr, t->get_child(1));
  const Type* ty = t->get_type();
  const bool rm = ty == mgr->get_fprounding_type();
  if (!mgr->is_fp_type(ty) && !rm) return true;
  if (mgr->is_constant(s) || mgr->is_term_ite(s) || mgr->is_number(s))
    return false;
  // What is left with a rounding-mode type is alien only if it takes arguments, so the concrete
  // modes are accepted. With a floating-point type it is alien, such as an array read.
  return rm ? s->get_arity() > 0 : true;
}

bool should_handle(TermManager* mgr, const Term_* t) {
  const SymbolTag::tag tag = mgr->get_tag(t->get_symbol());
  if (is_fp_predicate(tag)) return true;
  if (tag != SymbolTag::EQ) return false;
  // One side is enough, as both sides of a well-typed equality have the same type.
  const Type* ty = t->get_child(0)->get_type();
  return mgr->is_fp_type(ty) || ty == mgr->get_fprounding_type();
}

bool is_terminal(TermManager* mgr, const Term_* t) {
  const Symbol* s = t->get_symbol();
  if (s->get_arity() == 0) return true;
  switch (mgr->get_tag(s)) {
    case SymbolTag::ITE:
    case SymbolTag::ARRAY_READ:
    // Conversions from bit-vectors end the descent here although is_alien counts them as the
    // solver's own operators.
    case SymbolTag::FP_FROM_SBV:
    case SymbolTag::FP_FROM_UBV:
      return true;
    default:
      return mgr->is_uninterpreted_function(s);
  }
}

bool is_concrete_rounding(TermManager* mgr, const Term_* t) {
  const Symbol* s = t->get_symbol();
  return mgr->is_fprounding_even(s) || mgr->is_fprounding_zero(s) ||
         mgr->is_fprounding_plus_inf(s) || mgr->is_fprounding_minus_inf(s);
}

const Term_* evaluate_with_model(
    TermManager* mgr, const hsh::HashMap<const Term_*, IEEEFloat>& model,
    const Term_* t) {
  // With simplification on, make_term can fold an operator over numerals: for x = 1, the sum x + x
  // is rebuilt as 1 + 1, which can become the numeral 2.
  ScopedFlag on(mgr->simplification_enabled, true);
  ModelEvaluation ev(mgr, model);
  TermVisitor<ModelEvaluation> walk(&ev, true);
  walk.visit(t, true);
  return ev.value_of(t);
}

}  // namespace drvk::fp
