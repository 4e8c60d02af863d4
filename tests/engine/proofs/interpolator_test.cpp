// Interpolants of random unsatisfiable Boolean problems split into A and B,
// checked by enumeration: A implies I, I and B are unsatisfiable together,
// and I speaks only of shared atoms.

#include <gtest/gtest.h>

#include <random>

#include "engine/proofs/classifier.h"
#include "engine/proofs/interpolator.h"
#include "engine/proofs/tclassifier.h"
#include "engine/theory/euf/eufinterpolator.h"
#include "engine/theory/euf/eufproof.h"
#include "engine/theory/iesimplifier.h"
#include "tests/engine/proofs/fixture.h"

namespace drvk::testing {
namespace {

using itp::AtomClassifier;
using itp::Interpolator;

struct Split {
  int n;
  std::vector<std::vector<int>> A, B;
};

// A over variables 0..a-1, B over variables b..n-1 with b < a.
Split random_split(std::mt19937& rng, int n, int a, int b, int clauses) {
  Split s{n, {}, {}};
  auto clause = [&](int lo, int hi) {
    std::vector<int> c;
    const int len = 1 + rng() % 3;
    std::set<int> vars;
    while (static_cast<int>(vars.size()) < len)
      vars.insert(lo + static_cast<int>(rng() % (hi - lo)));
    for (int v : vars) c.push_back(rng() % 2 ? v + 1 : -(v + 1));
    return c;
  };
  for (int i = 0; i < clauses; ++i) s.A.push_back(clause(0, a));
  for (int i = 0; i < clauses; ++i) s.B.push_back(clause(b, n));
  return s;
}

bool holds(const std::vector<std::vector<int>>& cnf, unsigned mask) {
  for (const auto& c : cnf) {
    bool sat = false;
    for (int d : c) sat = sat || (((mask >> (std::abs(d) - 1)) & 1) == (d > 0));
    if (!sat) return false;
  }
  return true;
}

TEST(Interpolator, RandomSplitsAllAlgorithms) {
  std::mt19937 rng(42);
  int checked = 0;
  for (int round = 0; round < 400 && checked < 60; ++round) {
    const int n = 10, a = 7, b = 4;
    Split s = random_split(rng, n, a, b, 14);
    BoolWorld w(n);
    AtomClassifier c;
    c.dpll = w.dpll.get();
    c.new_group_index();
    c.new_group_index();
    for (int g = 0; g < 2; ++g) {
      for (const auto& cl : g == 0 ? s.A : s.B) {
        dpll::Clause* k = w.add(cl);
        if (k == nullptr) continue;  // satisfied by a unit: not needed
        for (int d : cl) c.add_atom(std::abs(d) - 1, g);
        c.add_clause(k, g);
      }
    }
    if (w.dpll->solve()) continue;
    proof::Proof* root = w.dpll->get_unsat_proof();
    ASSERT_NE(root, nullptr);
    c.set_A_groups({0});
    for (auto alg : {Interpolator::MCMILLAN, Interpolator::SYMMETRIC,
                     Interpolator::MCMILLAN_PRIME}) {
      Interpolator itp(w.dpll.get(), nullptr, &c);
      const Term_* I = itp.get_interpolant(root, alg);
      ASSERT_NE(I, nullptr);
      std::set<const Term_*> syms;
      constants_of(I, syms);
      for (const Term_* k : syms) {
        if (w.mgr.is_interpreted(k->get_symbol())) continue;
        const int v = w.dpll->proxy_for_term(k);
        EXPECT_TRUE(v >= b && v < a) << "local atom in interpolant: b" << v;
      }
      for (unsigned mask = 0; mask < (1u << n); ++mask) {
        auto value = [&](const Term_* t) {
          return ((mask >> w.dpll->proxy_for_term(t)) & 1) != 0;
        };
        const bool i = eval(w.mgr, I, value);
        if (holds(s.A, mask)) {
          ASSERT_TRUE(i) << "A does not imply I, alg " << alg;
        }
        if (holds(s.B, mask)) {
          ASSERT_FALSE(i) << "I and B are satisfiable, alg " << alg;
        }
      }
    }
    ++checked;
  }
  EXPECT_GE(checked, 20);
}

TEST(Interpolator, LeavesAndErrors) {
  BoolWorld w(3);
  AtomClassifier c;
  c.dpll = w.dpll.get();
  c.new_group_index();
  c.new_group_index();
  // A: b0, B: not b0.
  dpll::Clause* a = w.add({1});
  dpll::Clause* b = w.add({-1});
  c.add_atom(0, 0);
  c.add_atom(0, 1);
  c.add_clause(a, 0);
  c.add_clause(b, 1);
  ASSERT_FALSE(w.dpll->solve());
  proof::Proof* root = w.dpll->get_unsat_proof();
  c.set_A_groups({0});
  Interpolator itp(w.dpll.get(), nullptr, &c);
  auto truth = [&](const Term_* t, bool b0) {
    return eval(w.mgr, t, [&](const Term_*) { return b0; });
  };
  for (auto alg : {Interpolator::MCMILLAN, Interpolator::SYMMETRIC,
                   Interpolator::MCMILLAN_PRIME}) {
    const Term_* I = itp.get_interpolant(root, alg);
    EXPECT_TRUE(truth(I, true) && !truth(I, false)) << "alg " << alg;
  }
  // All of it A: the interpolant is false; all of it B: true.
  c.set_A_groups({0, 1});
  const Term_* F = itp.get_interpolant(root, Interpolator::MCMILLAN);
  EXPECT_FALSE(truth(F, true) || truth(F, false));
  c.set_A_groups({});
  const Term_* T = itp.get_interpolant(root, Interpolator::MCMILLAN);
  EXPECT_TRUE(truth(T, true) && truth(T, false));
  // An algorithm outside the three colours nothing.
  c.set_A_groups({0});
  try {
    itp.get_interpolant(root, static_cast<Interpolator::Algorithm>(5));
    ADD_FAILURE() << "no error";
  } catch (const Interpolator::error& e) {
    EXPECT_EQ(e.get_msg(), "Unclassified pivot variable");
  }
  // A leaf in no group.
  AtomClassifier empty;
  empty.dpll = w.dpll.get();
  empty.new_group_index();
  empty.set_A_groups({0});
  Interpolator none(w.dpll.get(), nullptr, &empty);
  try {
    none.get_interpolant(root, Interpolator::MCMILLAN);
    ADD_FAILURE() << "no error";
  } catch (const Interpolator::error& e) {
    EXPECT_EQ(e.get_msg(), "Hypothesis belongs neither to A nor to B");
  }
}

}  // namespace
}  // namespace drvk::testing

namespace drvk::testing {
namespace {

// a = c on A, c = b on B: with the disequality of a and b on B the
// interpolant is a = c, on A it is not (c = b).
TEST(EufInterpolator, ChainAcrossTheSides) {
  for (bool on_B : {true, false}) {
    Configuration cfg;
    TermManager m;
    DpllSolver dpll(&cfg.dpll, &m);
    itp::AtomClassifier c;
    c.dpll = &dpll;
    const Type* u = m.get_simple_type("U", false);
    auto k = [&](const char* n) { return m.make_constant(m.make_symbol(n, u)); };
    const Term_* a = k("a");
    const Term_* b = k("b");
    const Term_* cc = k("c");
    const Term_* ac = make_interface_equality(&m, a, cc);
    const Term_* cb = make_interface_equality(&m, cc, b);
    const Term_* ab = make_interface_equality(&m, a, b);
    itp::TheoryAtomClassifier tc(&c);
    tc.add_A_atom(ac);
    tc.add_B_atom(cb);
    if (on_B)
      tc.add_B_atom(ab);
    else
      tc.add_A_atom(ab);
    auto* trans = new euf::EqTrans(ab->get_child(0), ab->get_child(1));
    const Term_* x = ab->get_child(0);
    const Term_* y = ab->get_child(1);
    // x ... y through c, each hypothesis oriented along the chain.
    trans->steps.push_back(new euf::EqHyp(x, cc, x == a ? ac : cb));
    trans->steps.push_back(new euf::EqHyp(cc, y, y == b ? cb : ac));
    auto* neq = new euf::EqNeq(ab, trans, nullptr);
    euf::Interpolator itp(&m, nullptr);
    const Term_* I = itp.get_interpolant(&tc, neq);
    // Equivalent, atom by atom, to the expected literal.
    for (int bits = 0; bits < 4; ++bits) {
      auto value = [&](const Term_* t) {
        if (t == ac) return (bits & 1) != 0;
        if (t == cb) return (bits & 2) != 0;
        ADD_FAILURE() << "unexpected atom in the interpolant";
        return false;
      };
      const bool want = on_B ? (bits & 1) != 0 : (bits & 2) == 0;
      EXPECT_EQ(eval(m, I, value), want) << "on B: " << on_B << " bits " << bits;
    }
    euf::release_proof(neq);
  }
}

}  // namespace
}  // namespace drvk::testing
