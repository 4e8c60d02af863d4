// The interval interpolator on small proofs, and the failures of the lazy
// solver's interpolator. End to end, interval_interpolants.py checks the
// interpolants of random conflicts with z3.

#include "engine/theory/fp/fpicinterpolator.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "engine/dpll/dpllsolver.h"
#include "engine/env/environment.h"
#include "engine/proofs/classifier.h"
#include "engine/proofs/tclassifier.h"
#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/fp/fpbvlazyinterpolator.h"
#include "engine/theory/fp/fpbvlazysolver.h"

namespace drvk::fp {
namespace {

using itp::TheoryAtomClassifier;

// a is an A-local variable, b a B-local one, c a shared one.
struct Rig {
  Rig() {
    env = std::make_unique<Environment>(&config, false);
    tm = env->get_term_manager();
    dpll = std::make_unique<DpllSolver>(&config.dpll, tm);
    groups.dpll = dpll.get();
    tac = std::make_unique<TheoryAtomClassifier>(&groups);
    std::istringstream in(
        "(declare-fun a () Float32)(declare-fun b () Float32)"
        "(declare-fun c () Float32)(declare-fun r () RoundingMode)"
        "(assert (fp.isNaN a))");
    env->from_smt2_script(in);
  }
  const Term_* term(const char* text) { return env->from_smt2(text); }

  Configuration config;
  std::unique_ptr<Environment> env;
  TermManager* tm = nullptr;
  std::unique_ptr<DpllSolver> dpll;
  itp::AtomClassifier groups;
  std::unique_ptr<TheoryAtomClassifier> tac;
};

TEST(FpIntervalInterpolator, SingleNodes) {
  Rig rig;
  const Term_* pa = rig.term("(fp.isNaN a)");
  const Term_* pb = rig.term("(fp.isNaN b)");
  rig.tac->add_A_atom(pa);
  rig.tac->add_B_atom(pb);
  for (int algorithm = 0; algorithm < 3; ++algorithm) {
    FpIntervalInterpolator itp(
        rig.tm, false, static_cast<itp::Interpolator::Algorithm>(algorithm));
    FpIntervalHyp ha(TheoryLit(pa, false));
    FpIntervalHyp hb(TheoryLit(pb, true));
    EXPECT_EQ(itp.get_interpolant(rig.tac.get(), &ha),
              rig.tm->get_false_term());
    EXPECT_EQ(itp.get_interpolant(rig.tac.get(), &hb),
              rig.tm->get_true_term());
    // A rounding-mode lemma over an A term is false, over a B term true.
    rig.tac->add_A_atom(rig.term("(= r RNE)"));
    FpRoundingLemma lr(rig.term("r"));
    EXPECT_EQ(itp.get_interpolant(rig.tac.get(), &lr),
              rig.tm->get_false_term());
  }
  // A hypothesis on neither side cannot be coloured.
  FpIntervalInterpolator itp(rig.tm, true, itp::Interpolator::MCMILLAN);
  FpIntervalHyp hc(TheoryLit(rig.term("(fp.isNaN c)"), false));
  try {
    itp.get_interpolant(rig.tac.get(), &hc);
    ADD_FAILURE() << "no error";
  } catch (const FpIntervalInterpolator::error& e) {
    EXPECT_EQ(std::string(e.what()), "bad status hyp");
  }
}

TEST(FpLazyBvInterpolator, Failures) {
  Rig rig;
  struct Case {
    std::vector<const char*> lits;
    bool inline_eqs;
    const char* message;
  };
  const Case cases[] = {
      {{"(fp.isNaN c)"}, false, "Impossible to get an unsat proof with ACDCL"},
      // With inlining, an unclassified literal stops the work.
      {{"(fp.isNaN c)", "(not (fp.isNaN c))"}, true, "bad status hyp"},
  };
  for (const Case& c : cases) {
    FpBvProof p;
    for (const char* l : c.lits) {
      const Term_* t = rig.term(l);
      const bool neg = rig.tm->get_tag(t->get_symbol()) == SymbolTag::NOT;
      p.lits.push_back(TheoryLit(neg ? t->get_child(0) : t, neg));
    }
    FpLazyBvInterpolator itp(rig.tm, c.inline_eqs, itp::Interpolator::MCMILLAN);
    try {
      itp.get_interpolant(rig.tac.get(), &p);
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const FpLazyBvInterpolator::error& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

// Rounding equalities that clash before any interval search are
// interpolated through the rounding modes' congruence closure.
TEST(FpLazyBvInterpolator, RoundingConflicts) {
  Rig rig;
  const Term_* a = rig.term("(= r RNE)");
  const Term_* b = rig.term("(= r RTZ)");
  rig.tac->add_A_atom(a);
  rig.tac->add_B_atom(b);
  FpBvProof p;
  p.lits = {TheoryLit(a, false), TheoryLit(b, false)};
  FpLazyBvInterpolator itp(rig.tm, false, itp::Interpolator::MCMILLAN);
  const Term_* i = itp.get_interpolant(rig.tac.get(), &p);
  ASSERT_NE(i, nullptr);
  // Over r alone: r = RNE implies it, r = RTZ contradicts it.
  const std::string text = rig.env->to_smt2_string(i);
  EXPECT_TRUE(i == a || text.find("RTZ") != std::string::npos) << text;
}

}  // namespace
}  // namespace drvk::fp
