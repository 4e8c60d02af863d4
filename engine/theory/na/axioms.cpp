/*
 * Evaluates comparisons of terms in the current model and builds the terms, literals and clauses
 * of lemmas. Literals come from make_op in a form with no outer negation, and lemma_add_lit adds
 * them to the clause that begin_lemma opened last. A clause that is trivially true is removed
 * again while it is being built.
 */
#include "engine/theory/na/axioms.h"

#include "engine/theory/la/lasolverinterface.h"

namespace drvk::na {

// Answers l_Undef when either term has no model value or op is not a comparison listed here. With
// abs set the magnitudes are compared, so -3 is greater than 2.
lbool ModelEvaluator::cmp_model(const Term_* a, const Term_* b, Op op,
                                bool abs) {
  QNumber va, vb;
  if (!get_model(a, va) || !get_model(b, vb)) return l_Undef;
  if (abs) {
    va = drvk::abs(va);
    vb = drvk::abs(vb);
  }
  bool r;
  switch (op) {
    case Op::LT:
      r = va < vb;
      break;
    case Op::LE:
      r = va <= vb;
      break;
    case Op::EQ:
      r = va == vb;
      break;
    case Op::NE:
      r = !(va == vb);
      break;
    case Op::GE:
      r = vb <= va;
      break;
    case Op::GT:
      r = vb < va;
      break;
    default:
      return l_Undef;
  }
  return r ? l_True : l_False;
}

bool LinearModelEvaluator::get_model(const Term_* t, QNumber& value) {
  auto it = cache_.find(t);
  if (it != cache_.end()) {
    if (it->second.first) value = it->second.second;
    return it->second.first;
  }
  QNumber v;
  bool ok = mgr_->is_number(t->get_symbol(), &v);
  if (!ok) {
    const Term_* r = la_->get_model_value(t);
    ok = r != nullptr && mgr_->is_number(r->get_symbol(), &v);
  }
  // Failures are cached as well. An entry keeps answering while it stays in cache_, even if the
  // solver's model has changed since.
  cache_.insert({t, {ok, v}});
  if (ok) value = v;
  return ok;
}

bool add_unless_true(TermManager* mgr, std::vector<TheoryLit>& clause,
                     TheoryLit lit, bool negate) {
  if (negate) lit = ~lit;
  const bool is_true = lit.atom() == mgr->get_true_term();
  const bool is_false = lit.atom() == mgr->get_false_term();
  // False means the literal is constantly true and so is the clause; a constantly false literal is
  // dropped and answers true.
  if (is_true || is_false) return is_true == lit.negated();
  clause.push_back(lit);
  return true;
}

const Term_* make_secant(TermManager* mgr, const Term_* x, const QNumber& a,
                         const QNumber& fa, const QNumber& b,
                         const QNumber& fb) {
  // The line through (a, fa) and (b, fb); a and b must differ. The points (1, 1) and (3, 9) give 4
  // * x - 3.
  const QNumber m = (fb - fa) / (b - a);
  const QNumber k = fa - m * a;
  return mgr->make_plus(mgr->make_times(mgr->make_number(m), x),
                        mgr->make_number(k));
}

const Term_* AxiomsProvider::make_mul(const Term_* a, const Term_* b) {
  // Puts the manager's shared flag back on every way out, to its earlier value rather than to
  // true, so a caller that had it off keeps it off.
  struct Restore {
    TermManager* mgr;
    bool saved;
    ~Restore() { mgr->simplification_enabled = saved; }
  } restore{mgr_, mgr_->simplification_enabled};
  mgr_->simplification_enabled = false;
  return mgr_->make_times(a, b);
}

// Pushes the minus sign into sums and leading numeric coefficients: 2 * x + y becomes (-1 * 2) * x
// + (-1) * y.
const Term_* AxiomsProvider::make_neg(const Term_* t) {
  const Symbol* s = t->get_symbol();
  if (s == mgr_->get_plus_rat_symbol() || s == mgr_->get_plus_int_symbol()) {
    return mgr_->make_plus(make_neg(t->get_child(0)),
                           make_neg(t->get_child(1)));
  }
  if ((s == mgr_->get_times_rat_symbol() ||
       s == mgr_->get_times_int_symbol()) &&
      mgr_->is_number(t->get_child(0)->get_symbol())) {
    return make_mul(make_neg(t->get_child(0)), t->get_child(1));
  }
  return mgr_->make_times(mgr_->make_number(-1), t);
}

TheoryLit AxiomsProvider::make_op(Op op, const Term_* a, const Term_* b) {
  const Term_* atom;
  bool negated = false;
  switch (op) {
    case Op::LT:
      // Strict comparisons become negated non-strict ones with the sides swapped: a < b is not (b
      // <= a).
      atom = mgr_->make_leq(b, a);
      negated = true;
      break;
    case Op::LE:
      atom = mgr_->make_leq(a, b);
      break;
    case Op::EQ:
      atom = mgr_->make_equal(a, b);
      break;
    case Op::GE:
      atom = mgr_->make_leq(b, a);
      break;
    case Op::GT:
      atom = mgr_->make_leq(a, b);
      negated = true;
      break;
    default:
      return tlit_Undef;
  }
  // The manager may return a negated term, so each outer NOT is moved into the sign of the
  // literal.
  while (mgr_->get_tag(atom->get_symbol()) == SymbolTag::NOT) {
    atom = atom->get_child(0);
    negated = !negated;
  }
  return TheoryLit(atom, negated);
}

// Each pair holds a value and the polarity wanted for it. One unknown value is tolerated, but a
// known value that differs from its polarity rules the conflict out.
bool AxiomsProvider::may_conflict(
    std::initializer_list<std::pair<lbool, bool>> v) {
  int undef = 0;
  for (const auto& [r, p] : v) {
    if (r == l_Undef) {
      ++undef;
    } else if (r != (p ? l_True : l_False)) {
      return false;
    }
  }
  return undef <= 1;
}

void AxiomsProvider::begin_lemma(Lemmas& lemmas) {
  open_ = &lemmas;
  lemmas.emplace_back();
}

void AxiomsProvider::lemma_add_lit(TheoryLit lit) {
  if (open_ == nullptr) return;
  // After a true literal the clause is gone and open_ is null, so further literals are ignored
  // until the next begin_lemma. Until then the open clause must stay last in the list.
  if (!add_unless_true(mgr_, open_->back(), lit, false)) {
    open_->pop_back();
    open_ = nullptr;
  }
}

}  // namespace drvk::na
