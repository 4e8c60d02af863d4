// The equality-substitution interpolator: inlining of each side, judged by
// z3 (A implies I, I contradicts B, I over shared symbols only).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/dpll/dpllsolver.h"
#include "engine/proofs/classifier.h"
#include "engine/proofs/eqsubstinterpolator.h"
#include "engine/proofs/tclassifier.h"
#include "engine/terms/termmanager.h"
#include "tests/engine/proofs/itp_oracle.h"

namespace drvk::testing {
namespace {

using itp::TheoryAtomClassifier;

// a* are A-local, b* B-local, c* shared constants of sort U; f is shared,
// g is A-local; n1, n2 are the integers 1 and 2, x an A-local integer.
struct EqRig {
  Configuration cfg;
  TermManager mgr;
  DpllSolver dpll{&cfg.dpll, &mgr};
  itp::AtomClassifier groups;
  const Type* u = mgr.get_simple_type("U", false);
  const Symbol* f = mgr.make_symbol("f", mgr.get_function_type({u}, u));
  const Symbol* g = mgr.make_symbol("g", mgr.get_function_type({u}, u));
  const Term_* k(const char* n, const Type* t = nullptr) {
    return mgr.make_constant(mgr.make_symbol(n, t ? t : u));
  }
  const Term_* a1 = k("a1");
  const Term_* a2 = k("a2");
  const Term_* b1 = k("b1");
  const Term_* c1 = k("c1");
  const Term_* c2 = k("c2");
  const Term_* x = k("x", mgr.get_int_type());
  const Term_* F(const Term_* t) { return mgr.make_term(f, {t}); }
  const Term_* G(const Term_* t) { return mgr.make_term(g, {t}); }
  const Term_* eq(const Term_* p, const Term_* q) {
    return mgr.make_equal(p, q);
  }

  EqRig() { groups.dpll = &dpll; }

  const Term_* conj(const std::vector<TheoryLit>& ls) {
    const Term_* r = mgr.get_true_term();
    for (TheoryLit l : ls)
      r = mgr.make_and(r, l.negated() ? mgr.make_not(l.atom()) : l.atom());
    return r;
  }
};

TEST(EqSubstInterpolator, InlinesEitherSide) {
  struct Case {
    const char* name;
    std::vector<TheoryLit> a, b;
    bool from_a;  // whether A alone inlines
  };
  EqRig r;
  auto P = [](const Term_* t) { return TheoryLit(t, false); };
  auto N = [](const Term_* t) { return TheoryLit(t, true); };
  const Case cases[] = {
      // a1 becomes c1: c2 = f(c1) is what A says over shared symbols.
      {"substitution",
       {P(r.eq(r.a1, r.c1)), P(r.eq(r.c2, r.F(r.a1)))},
       {N(r.eq(r.F(r.c1), r.c2))},
       true},
      // f(c1) = a2 only becomes an equality between shared members in the
      // second pass, after the first found f(c1) = a2 by substitution.
      {"second pass",
       {P(r.eq(r.a1, r.c1)), P(r.eq(r.F(r.a1), r.a2)), N(r.eq(r.a2, r.c2))},
       {P(r.eq(r.F(r.c1), r.c2))},
       true},
      // g(a1) has no shared member; B inlines and I is its negation.
      {"from B",
       {P(r.eq(r.G(r.a1), r.c1)), P(r.eq(r.G(r.a2), r.c2)),
        P(r.eq(r.a1, r.a2))},
       {P(r.eq(r.b1, r.c1)), N(r.eq(r.b1, r.c2))},
       false},
  };
  for (const Case& c : cases) {
    TheoryAtomClassifier tc(&r.groups);
    for (TheoryLit l : c.a) tc.add_A_atom(l.atom());
    for (TheoryLit l : c.b) tc.add_B_atom(l.atom());
    itp::EqSubstInterpolator esi(&r.mgr, &tc);
    std::vector<TheoryLit> a = c.a, b = c.b;
    EXPECT_EQ(esi.inline_equalities(a) != nullptr, c.from_a) << c.name;
    const Term_* i = esi.get_interpolant(a, b);
    EXPECT_EQ(check_interpolant(r.mgr, r.conj(c.a), r.conj(c.b), i), "")
        << c.name;
  }
}

TEST(EqSubstInterpolator, ClashesUnsharedAndFailures) {
  EqRig r;
  const Term_* one = r.mgr.make_number(1);
  const Term_* two = r.mgr.make_number(2);
  const std::vector<TheoryLit> clash{TheoryLit(r.eq(r.x, one), false),
                                     TheoryLit(r.eq(r.x, two), false)};
  const std::vector<TheoryLit> local{TheoryLit(r.eq(r.a1, r.a2), true)};
  const std::vector<TheoryLit> shared{TheoryLit(r.eq(r.c1, r.c2), true),
                                      TheoryLit(r.eq(r.c2, r.F(r.c1)), true)};
  TheoryAtomClassifier tc(&r.groups);
  for (auto* side : {&clash, &local})
    for (TheoryLit l : *side) tc.add_A_atom(l.atom());
  for (TheoryLit l : shared) {
    tc.add_A_atom(l.atom());
    tc.add_B_atom(l.atom());
  }
  itp::EqSubstInterpolator esi(&r.mgr, &tc);
  auto copy = [](const std::vector<TheoryLit>& v) { return v; };
  // Equalities that clash by themselves give false; on B only, true.
  {
    auto a = copy(clash), b = copy(local);
    EXPECT_EQ(esi.get_interpolant(a, b), r.mgr.get_false_term());
    auto a2 = copy(local), b2 = copy(clash);
    EXPECT_EQ(esi.get_interpolant(a2, b2),
              r.mgr.make_not(r.mgr.get_false_term()));
  }
  // Without equalities: the conjunction of shared literals in order, and
  // null as soon as one literal stays unshared.
  {
    auto s = copy(shared);
    const Term_* want = r.mgr.make_and(
        r.mgr.make_and(r.mgr.get_true_term(), r.mgr.make_not(shared[0].atom())),
        r.mgr.make_not(shared[1].atom()));
    EXPECT_EQ(esi.inline_equalities(s), want);
    auto l = copy(local), l2 = copy(local);
    EXPECT_EQ(esi.inline_equalities(l), nullptr);
    EXPECT_EQ(esi.get_interpolant(l, l2), nullptr);
  }
  EXPECT_TRUE(esi.as_constant(r.a1));
  EXPECT_FALSE(esi.as_constant(r.F(r.a1)));
}

}  // namespace
}  // namespace drvk::testing
