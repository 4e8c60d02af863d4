#include "engine/proofs/eqsubstinterpolator.h"

#include <cstddef>

#include "engine/preprocessing/toplevelpropagator.h"
#include "engine/proofs/tclassifier.h"
#include "engine/terms/hashmap.h"
#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/euf/eufsolver.h"

// Each pass rebuilds a congruence closure over the side's positive
// equalities (deductions off), picks shared representatives through the
// root selector, and maps every unshared constant or if-then-else member to
// its representative. A literal rewritten into a new equality joins the set
// for the next pass, so passes repeat while substitution discovers
// equalities; the loop ends with a formula, with false, or when a pass adds
// nothing.

namespace drvk::itp {
namespace {

using TAC = TheoryAtomClassifier;

// Makes interpreted terms, then shared terms, the roots of merged classes;
// otherwise the larger class keeps its root. The engine keeps `a`.
class EqSubstItpRootSelector : public euf::EqRootSelector {
 public:
  EqSubstItpRootSelector(TermManager* mgr, TAC* classifier)
      : mgr_(mgr), classifier_(classifier) {}

  void operator()(euf::EqNode*& a, euf::EqNode*& b) override {
    // A node that stands for no term (symbol or argument list) is ranked
    // by class size only, on either side.
    if (!a->is_term() || !b->is_term()) {
      by_size(a, b);
      return;
    }
    if (mgr_->is_interpreted(a->term->get_symbol())) return;
    if (mgr_->is_interpreted(b->term->get_symbol())) {
      std::swap(a, b);
      return;
    }
    const bool sa = classifier_->classify(a->term, false) == TAC::AB_COMMON;
    const bool sb = classifier_->classify(b->term, false) == TAC::AB_COMMON;
    if (sa != sb) {
      if (sb) std::swap(a, b);
      return;
    }
    by_size(a, b);
  }

 private:
  static void by_size(euf::EqNode*& a, euf::EqNode*& b) {
    if (a->size < b->size) std::swap(a, b);  // both are roots
  }

  TermManager* mgr_;
  TAC* classifier_;
};

}  // namespace

bool EqSubstInterpolator::is_shared(const Term_* t) const {
  return classifier_->classify(t, false) == TAC::AB_COMMON;
}

bool EqSubstInterpolator::as_constant(const Term_* t) const {
  const Symbol* s = t->get_symbol();
  return mgr_->is_constant(s) || mgr_->is_term_ite(s);
}

bool EqSubstInterpolator::check_good(const Term_* t,
                                     const std::vector<TheoryLit>& lits) const {
  (void)lits;
  return t != nullptr;
}

const Term_* EqSubstInterpolator::get_interpolant(std::vector<TheoryLit>& a,
                                                  std::vector<TheoryLit>& b) {
  const Term_* i = inline_equalities(a);
  if (check_good(i, b)) return i;
  const Term_* j = inline_equalities(b);
  if (check_good(j, a)) return mgr_->make_not(j);
  return nullptr;
}

const Term_* EqSubstInterpolator::inline_equalities(
    std::vector<TheoryLit>& lits) {
  euf::Solver cc(mgr_);
  EqSubstItpRootSelector selector(mgr_, classifier_);
  cc.root_selector = &selector;
  cc.deduction_level = 0;
  ToplevelPropagator occurs_checker(mgr_, nullptr, false, false, true);

  // The equality set, in insertion order.
  std::vector<const Term_*> eqs;
  hsh::HashSet<const Term_*> in_eqs;
  for (TheoryLit l : lits) {
    const Term_* t = l.atom();
    if (!l.negated() && mgr_->is_equality(t->get_symbol()) &&
        in_eqs.insert(t).second)
      eqs.push_back(t);
  }

  const Type* bool_type = mgr_->get_bool_type();
  std::vector<const Term_*> reps, members, from, to, shared_eqs;
  cc.push_checkpoint();
  for (;;) {
    cc.backtrack(1);
    cc.push_checkpoint();
    for (const Term_* e : eqs) {
      cc.tell_atom(e);
      cc.push_constraint(e, true);
    }
    if (!cc.check()) return mgr_->get_false_term();

    from.clear();
    to.clear();
    shared_eqs.clear();
    cc.get_all_representatives(&reps);
    for (const Term_* r : reps) {
      if (r == nullptr || r->get_type() == bool_type || !is_shared(r)) continue;
      cc.get_congruence_class(r, members);
      for (const Term_* m : members) {
        if (m == r || m == nullptr) continue;
        if (is_shared(m)) {
          shared_eqs.push_back(mgr_->make_equal(r, m));
        } else if (as_constant(m) && !occurs_checker.occurs(m, r, false)) {
          from.push_back(m);
          to.push_back(r);
        }
      }
    }

    const Term_* itp = mgr_->get_true_term();
    for (const Term_* e : shared_eqs) itp = mgr_->make_and(itp, e);
    bool grew = false;
    for (TheoryLit l : lits) {
      const Term_* t = l.negated() ? mgr_->make_not(l.atom()) : l.atom();
      if (is_shared(t)) {
        if (itp != nullptr) itp = mgr_->make_and(itp, t);
        continue;
      }
      const Term_* s = from.empty() ? t : mgr_->substitute(t, from, to);
      if (s != t && mgr_->is_equality(s->get_symbol()) &&
          in_eqs.insert(s).second) {
        eqs.push_back(s);
        grew = true;
      }
      if (itp != nullptr && is_shared(s)) {
        itp = mgr_->make_and(itp, s);
      } else {
        itp = nullptr;
      }
    }
    if (itp != nullptr) return itp;
    if (!grew) return nullptr;
  }
}

}  // namespace drvk::itp
