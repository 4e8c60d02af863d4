/*
 * Checks the conversion of Boolean formulas to negation normal form, in the full form and in the
 * partial one that may keep equivalences at top level. Three kinds of evidence are combined: exact
 * expected terms, the shape check is_nnf, and Z3 verdicts on whether input and output mean the
 * same. Shape and meaning are checked apart because either can hold while the other fails. In most
 * tests one generator serves both forms, so a result of one form must not leak into the other.
 */
#include "engine/preprocessing/nnfgenerator.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "tests/engine/preprocessing/fixture.h"

namespace drvk {
namespace {

using testing::Terms;

// Whether negations stand only above atoms and equivalences only where the
// partial form keeps them (`allow_iff`: at top-level conjunct positions).
bool is_nnf(TermManager& tm, const Term_* t, bool allow_iff) {
  struct Item {
    const Term_* t;
    // True while only conjunctions lie above the term; a disjunction clears it for its whole
    // subtree.
    bool top;
  };
  // An explicit stack keeps the call depth constant, which the very deep chain in the last test
  // relies on.
  std::vector<Item> stack{{t, true}};
  while (!stack.empty()) {
    auto [u, top] = stack.back();
    stack.pop_back();
    const Symbol* s = u->get_symbol();
    if (s == tm.get_not_symbol()) {
      // Only the symbol directly below the negation matters: any symbol other than these four
      // counts as an atom, and atoms are not searched.
      const Symbol* c = u->get_child(0)->get_symbol();
      if (c == tm.get_and_symbol() || c == tm.get_or_symbol() ||
          c == tm.get_not_symbol() || c == tm.get_iff_symbol()) {
        return false;
      }
    } else if (s == tm.get_iff_symbol()) {
      // An accepted equivalence ends the walk on this branch; its two sides are not inspected.
      if (!allow_iff || !top) return false;
    } else if (s == tm.get_and_symbol() || s == tm.get_or_symbol()) {
      for (const Term_* c : *u) {
        stack.push_back({c, top && s == tm.get_and_symbol()});
      }
    }
  }
  return true;
}

TEST(NNFGenerator, ShapesOfTheConversions) {
  Terms T;
  TermManager& tm = T.tm;
  NNFGenerator nnf(&tm);
  const Term_* p = T.bvar("p");
  const Term_* q = T.bvar("q");
  const Term_* x = T.bvar("x");
  const Term_* a = tm.make_leq(T.ivar("i"), T.ivar("j"));
  const Term_* f = tm.make_or(a, q);
  const Term_* np = tm.make_not(p);
  const Term_* nq = tm.make_not(q);
  // Results are compared by pointer, so an expected term must agree in nesting and operand order,
  // not just in meaning. A null `full` skips the check of the full form.
  struct Case {
    const Term_* in;
    const Term_* full;
    const Term_* partial;
  };
  const Term_* iff_xf = tm.make_iff(x, f);
  const Term_* nf = tm.make_and(tm.make_not(a), nq);  // (not f) pushed
  const Term_* exp_xf =
      tm.make_and(tm.make_or(tm.make_not(x), f), tm.make_or(nf, x));
  // In the partial form x <-> f survives alone and as a conjunct, but below a disjunction it
  // becomes (not x or f) and (nf or x). The equivalence between the inequality a and f is expanded
  // even at top level.
  const Case cases[] = {
      {tm.make_not(tm.make_not(p)), p, p},
      {tm.make_not(tm.make_and(p, q)), tm.make_or(np, nq), tm.make_or(np, nq)},
      {tm.make_not(tm.make_or(p, nq)), tm.make_and(np, q), tm.make_and(np, q)},
      {tm.make_iff(p, q), tm.make_and(tm.make_or(np, q), tm.make_or(nq, p)),
       tm.make_iff(p, q)},
      {iff_xf, exp_xf, iff_xf},
      {tm.make_and(iff_xf, a), tm.make_and(exp_xf, a), tm.make_and(iff_xf, a)},
      {tm.make_or(iff_xf, a), tm.make_or(exp_xf, a), tm.make_or(exp_xf, a)},
      {tm.make_iff(a, f), nullptr,
       tm.make_and(tm.make_or(tm.make_not(a), f), tm.make_or(nf, a))},
      {tm.make_and(a, f), tm.make_and(a, f), tm.make_and(a, f)},
  };
  for (const Case& c : cases) {
    if (c.full != nullptr) {
      EXPECT_EQ(nnf(c.in), c.full) << c.in->to_str();
    }
    EXPECT_EQ(nnf.apply_partial(c.in), c.partial) << c.in->to_str();
  }
  // Atoms are not entered.
  const Term_* ite_atom = tm.make_equal(
      tm.make_term_ite(tm.make_iff(p, q), T.ivar("i"), T.ivar("j")), T.num(0));
  // The equivalence sits in the condition of an integer ite inside an equality, so it belongs to
  // an atom and stays even in the full form.
  EXPECT_EQ(nnf(tm.make_not(ite_atom)), tm.make_not(ite_atom));
}

// An equivalence kept at top level that occurs again below a negation is
// expanded there; the walk must end.
TEST(NNFGenerator, KeptEquivalenceBelowANegation) {
  Terms T;
  TermManager& tm = T.tm;
  NNFGenerator nnf(&tm);
  const Term_* x = T.bvar("x");
  const Term_* e = tm.make_iff(x, tm.make_and(T.bvar("p"), T.bvar("q")));
  // One call has to treat the same term e in two ways, by its position and not by its identity.
  const Term_* in = tm.make_and(e, tm.make_or(T.bvar("r"), tm.make_not(e)));
  const Term_* out = nnf.apply_partial(in);
  EXPECT_TRUE(is_nnf(tm, out, true));
  EXPECT_EQ(testing::z3_equivalence(&tm, in, out), "unsat");
}

TEST(NNFGenerator, RandomFormulasStayEquivalent) {
  // The fixed seed makes a failure repeatable from run to run of the same build.
  std::mt19937 rng(5);
  Terms T;
  TermManager& tm = T.tm;
  NNFGenerator nnf(&tm);
  std::vector<const Term_*> atoms;
  for (int i = 0; i < 4; ++i) atoms.push_back(T.bvar("b" + std::to_string(i)));
  atoms.push_back(tm.make_leq(T.ivar("i"), T.ivar("j")));
  // Leaves appear only at depth 0, so each path in the formula has exactly d connectives.
  std::function<const Term_*(int)> gen = [&](int d) -> const Term_* {
    if (d == 0) return atoms[rng() % atoms.size()];
    switch (rng() % 4) {
      case 0:
        return tm.make_not(gen(d - 1));
      case 1:
        return tm.make_and(gen(d - 1), gen(d - 1));
      case 2:
        return tm.make_or(gen(d - 1), gen(d - 1));
      default:
        return tm.make_iff(gen(d - 1), gen(d - 1));
    }
  };
  testing::Z3Batch z3(&tm);
  for (int i = 0; i < 60; ++i) {
    // The depth is 2 to 5, which allows at most 32 leaves over five distinct atoms.
    const Term_* in = gen(2 + static_cast<int>(rng() % 4));
    const Term_* full = nnf(in);
    const Term_* part = nnf.apply_partial(in);
    EXPECT_TRUE(is_nnf(tm, full, false));
    EXPECT_TRUE(is_nnf(tm, part, true));
    // Asks for an assignment on which the two terms differ; unsat means there is none.
    z3.add({tm.make_not(tm.make_iff(in, full))}, "full " + in->to_str());
    z3.add({tm.make_not(tm.make_iff(in, part))}, "partial " + in->to_str());
  }
  auto v = z3.run();
  for (std::size_t i = 0; i < v.size(); ++i)
    EXPECT_EQ(v[i], "unsat") << z3.label(i);
}

TEST(Deep, NegationChain) {
  Terms T;
  TermManager& tm = T.tm;
  NNFGenerator nnf(&tm);
  // CHAIN_N overrides the length of the chain, for shorter or longer runs.
  const int n =
      std::getenv("CHAIN_N") ? std::atoi(std::getenv("CHAIN_N")) : 100000;
  const Term_* f = T.bvar("p");
  // The first three steps give r or (not p and q), and the fourth negates all of that. Negations
  // thus recur along the whole depth, and a conversion that recursed per level could exhaust the
  // call stack.
  for (int i = 0; i < n; ++i) {
    f = i % 3 == 0 ? tm.make_not(f)
                   : (i % 3 == 1 ? tm.make_and(f, T.bvar("q"))
                                 : tm.make_or(T.bvar("r"), f));
  }
  EXPECT_TRUE(is_nnf(tm, nnf(f), false));
  EXPECT_TRUE(is_nnf(tm, nnf.apply_partial(f), true));
}

}  // namespace
}  // namespace drvk
