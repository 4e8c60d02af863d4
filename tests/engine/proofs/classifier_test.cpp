// The atom classifier and the theory atom classifier: groups under
// backtracking against a brute-force model, sides, purity and statuses.

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "engine/proofs/classifier.h"
#include "engine/proofs/eqitpmap.h"
#include "engine/proofs/tclassifier.h"
#include "engine/theory/iesimplifier.h"
#include "tests/engine/proofs/fixture.h"

namespace drvk::testing {
namespace {

using itp::AtomClassifier;
using itp::TheoryAtomClassifier;
using TAC = TheoryAtomClassifier;

// Atoms are equalities between constants of sort U, so the groups' symbol
// counts decide which constants are pure in which group.
struct EqWorld {
  Configuration cfg;
  TermManager mgr;
  std::unique_ptr<DpllSolver> dpll;
  std::vector<const Term_*> consts;
  std::vector<const Term_*> atoms;
  std::vector<std::pair<int, int>> sides;  // constants of each atom
  AtomClassifier c;

  EqWorld(int nconst, int natoms, std::uint32_t seed) {
    dpll = std::make_unique<DpllSolver>(&cfg.dpll, &mgr);
    const Type* u = mgr.get_simple_type("U", false);
    for (int i = 0; i < nconst; ++i)
      consts.push_back(mgr.make_constant(mgr.make_symbol("x" + std::to_string(i), u)));
    std::mt19937 rng(seed);
    while (static_cast<int>(atoms.size()) < natoms) {
      int a = rng() % nconst, b = rng() % nconst;
      if (a == b) continue;
      const Term_* e = mgr.make_equal(consts[a], consts[b]);
      int v = -1;
      dpll->make_proxy(e, &v);
      if (v != static_cast<int>(atoms.size())) continue;  // a repeated pair
      atoms.push_back(e);
      sides.emplace_back(a, b);
    }
    c.dpll = dpll.get();
  }
};

// Brute force: every surviving addition (group, var), and per level the
// additions and groups made since its mark.
struct Model {
  struct Add {
    int group, var;
    bool pre;
  };
  std::vector<Add> adds;
  std::vector<std::size_t> marks;       // adds.size() at each push
  std::vector<std::vector<int>> created;  // groups created at each level
  int groups = 0;

  void pop() {
    std::set<int> fresh(created.back().begin(), created.back().end());
    std::vector<Add> kept;
    for (std::size_t i = 0; i < adds.size(); ++i) {
      const Add& a = adds[i];
      if (fresh.count(a.group)) continue;
      if (i >= marks.back() && !a.pre) continue;
      kept.push_back(a);
    }
    adds = kept;
    marks.pop_back();
    created.pop_back();
  }
  bool has(int var, int group) const {
    for (const Add& a : adds)
      if (a.var == var && a.group == group) return true;
    return false;
  }
};

TEST(AtomClassifier, RandomBacktrackingAgreesWithBruteForce) {
  for (std::uint32_t seed = 1; seed <= 30; ++seed) {
    EqWorld w(6, 10, seed);
    Model m;
    std::mt19937 rng(seed * 7919);
    for (int i = 0; i < 2; ++i) {
      w.c.new_group_index();
      ++m.groups;
    }
    for (int step = 0; step < 120; ++step) {
      const int op = rng() % 10;
      if (op == 0) {
        w.c.push_backtrack_point();
        m.marks.push_back(m.adds.size());
        m.created.emplace_back();
      } else if (op == 1 && !m.marks.empty()) {
        w.c.pop_backtrack_point();
        m.pop();
      } else if (op == 2) {
        const int g = w.c.new_group_index();
        ASSERT_EQ(g, m.groups++);
        if (!m.created.empty()) m.created.back().push_back(g);
      } else {
        const int g = rng() % m.groups;
        const int v = rng() % w.atoms.size();
        const bool pre = rng() % 4 == 0;
        if (pre)
          w.c.pre_add_atom(v, g);
        else
          w.c.add_atom(v, g);
        m.adds.push_back({g, v, pre});
      }
      // Membership of every atom in every group.
      for (int g = 0; g < m.groups; ++g)
        for (int v = 0; v < static_cast<int>(w.atoms.size()); ++v)
          ASSERT_EQ(w.c.has_atom(v, g), m.has(v, g))
              << "seed " << seed << " step " << step << " atom " << v
              << " group " << g;
      // A constant is pure in a group exactly when a surviving addition to
      // that group has an atom over it.
      for (int k = 0; k < static_cast<int>(w.consts.size()); ++k) {
        std::vector<int> expect;
        for (int g = 0; g < m.groups; ++g) {
          bool any = false;
          for (const Model::Add& a : m.adds)
            any = any || (a.group == g && (w.sides[a.var].first == k ||
                                           w.sides[a.var].second == k));
          if (any) expect.push_back(g);
        }
        ASSERT_EQ(w.c.get_compatible_groups(w.consts[k], false), expect)
            << "seed " << seed << " step " << step << " constant " << k;
      }
      // Sides after choosing group 0 as A.
      if (step % 10 == 0) {
        w.c.set_A_groups({0});
        for (int v = 0; v < static_cast<int>(w.atoms.size()); ++v) {
          bool inA = m.has(v, 0), inB = false;
          for (int g = 1; g < m.groups; ++g) inB = inB || m.has(v, g);
          ASSERT_EQ(w.c.atom_is_of_A(v), inA);
          ASSERT_EQ(w.c.atom_is_of_B(v), inB);
        }
      }
    }
  }
}

TEST(AtomClassifier, ClauseReferencesFollowTheGroups) {
  EqWorld w(3, 2, 5);
  std::vector<dpll::Lit> lits{dpll::Lit(0, false), dpll::Lit(1, true)};
  dpll::Clause* cl = dpll::Clause_new(false, 0, lits, false, false);
  {
    AtomClassifier& c = w.c;
    c.new_group_index();
    c.new_group_index();
    c.add_clause(cl, 0);
    EXPECT_EQ(cl->refcount(), 2u);
    c.push_backtrack_point();
    c.add_clause(cl, 0);  // already there: no second entry
    c.add_clause(cl, 1);
    EXPECT_EQ(cl->refcount(), 3u);
    c.pop_backtrack_point();
    EXPECT_EQ(cl->refcount(), 2u);
    c.set_A_groups({0});
    EXPECT_TRUE(c.is_of_A(cl));
    EXPECT_FALSE(c.is_of_B(cl));
    c.gc(true);  // the classifier still shares it with us: kept
    EXPECT_EQ(cl->refcount(), 2u);
  }
}

TEST(AtomClassifier, GroupsAndFrontier) {
  EqWorld w(3, 3, 2);
  AtomClassifier& c = w.c;
  c.current_group = -1;
  c.add_atom(0, 7);
  EXPECT_EQ(c.num_groups(), 8u);
  EXPECT_EQ(c.new_group_index(), 8);
  c.push_backtrack_point();
  const int g = c.new_group_index();
  c.pre_add_atom(1, g);
  c.pre_add_atom(1, 0);
  c.add_atom(2, 0);
  c.pop_backtrack_point();
  EXPECT_FALSE(c.has_atom(1, g));  // its group was created in the level
  EXPECT_TRUE(c.has_atom(1, 0));   // pre-added atoms survive
  EXPECT_FALSE(c.has_atom(2, 0));
  EXPECT_EQ(c.new_group_index(), g + 1);
  c.set_frontier(12);
  EXPECT_EQ(c.num_groups(), 13u);
  EXPECT_TRUE(c.atom_is_of_A(0));
  EXPECT_FALSE(c.atom_is_of_B(0));
  // After gc the sides come from the groups and purity sees nothing.
  c.gc(false);
  EXPECT_TRUE(c.atom_is_of_A(0));
  EXPECT_FALSE(c.term_is_B_pure(w.consts[0]));
  EXPECT_TRUE(c.term_is_A_pure(w.mgr.get_true_term()));
}

TEST(AtomClassifier, PurityAndMixedTerms) {
  EqWorld w(4, 0, 1);
  AtomClassifier& c = w.c;
  auto eq = [&](int a, int b) {
    const Term_* e = w.mgr.make_equal(w.consts[a], w.consts[b]);
    int v = -1;
    w.dpll->make_proxy(e, &v);
    return v;
  };
  c.new_group_index();
  c.new_group_index();
  c.add_atom(eq(0, 1), 0);  // x0, x1 in A
  c.add_atom(eq(1, 2), 1);  // x1, x2 in B
  c.set_A_groups({0});
  const Term_* x0 = w.consts[0];
  const Term_* x1 = w.consts[1];
  const Term_* x2 = w.consts[2];
  EXPECT_EQ(c.get_term_status(x0), 0);
  EXPECT_EQ(c.get_term_status(x1), 1);  // common goes to B
  EXPECT_EQ(c.get_term_status(x2), 1);
  EXPECT_EQ(c.get_term_status(w.mgr.get_true_term()), 1);
  const Term_* mixed = w.mgr.make_equal(x0, x2);
  EXPECT_EQ(c.get_term_status(mixed), 2);
  EXPECT_TRUE(c.term_is_mixed(mixed));
  EXPECT_FALSE(c.term_is_mixed(w.mgr.make_equal(x0, x1)));
  EXPECT_TRUE(c.are_compatible(x0, x1, false));
  EXPECT_FALSE(c.are_compatible(x0, x2, false));
  EXPECT_TRUE(c.symbol_is_common(x1->get_symbol(), true));
  EXPECT_FALSE(c.symbol_is_common(x0->get_symbol(), true));
  // Deep shared terms: a doubling ladder f(t, t) of depth 40 is walked in
  // linear time.
  const Type* u = x0->get_type();
  const Symbol* f = w.mgr.make_symbol("f", w.mgr.get_function_type({u, u}, u));
  const Term_* t = x0;
  for (int i = 0; i < 40; ++i) t = w.mgr.make_term(f, {t, t});
  EXPECT_EQ(c.get_term_status(t), 2);
  EXPECT_TRUE(c.term_is_mixed(t));
}

TEST(TheoryAtomClassifier, StatusesAndSides) {
  using S = TAC::status;
  const S all[] = {TAC::A_LOCAL, TAC::B_LOCAL, TAC::AB_COMMON, TAC::AB_MIXED,
                   TAC::UNKNOWN};
  const S table[5][5] = {
      {TAC::A_LOCAL, TAC::UNKNOWN, TAC::A_LOCAL, TAC::AB_MIXED, TAC::UNKNOWN},
      {TAC::UNKNOWN, TAC::B_LOCAL, TAC::B_LOCAL, TAC::AB_MIXED, TAC::UNKNOWN},
      {TAC::A_LOCAL, TAC::B_LOCAL, TAC::AB_COMMON, TAC::AB_MIXED, TAC::UNKNOWN},
      {TAC::AB_MIXED, TAC::AB_MIXED, TAC::AB_MIXED, TAC::AB_MIXED, TAC::AB_MIXED},
      {TAC::UNKNOWN, TAC::UNKNOWN, TAC::UNKNOWN, TAC::AB_MIXED, TAC::UNKNOWN}};
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j)
      EXPECT_EQ(TAC::get_common_status(all[i], all[j]), table[i][j]) << i << j;
  EXPECT_EQ(TAC::to_str(7), "UNKNOWN");
  EXPECT_EQ(TAC::to_str(TAC::AB_MIXED), "AB_MIXED");

  EqWorld w(4, 0, 1);
  AtomClassifier& c = w.c;
  auto eq = [&](int a, int b) {
    int v = -1;
    w.dpll->make_proxy(w.mgr.make_equal(w.consts[a], w.consts[b]), &v);
    return v;
  };
  c.new_group_index();
  c.new_group_index();
  const int a01 = eq(0, 1), b12 = eq(1, 2);
  c.add_atom(a01, 0);
  c.add_atom(b12, 1);
  c.set_A_groups({0});
  TAC tc(&c);
  EXPECT_EQ(tc.classify_atom(w.mgr.get_true_term()), TAC::AB_COMMON);
  std::vector<dpll::Lit> lits{dpll::Lit(a01, false), dpll::Lit(b12, true)};
  dpll::Clause* cl = dpll::Clause_new(false, 0, lits, false, false);
  tc.add_clause(*cl, false);
  const Term_* e01 = w.dpll->term_of(a01);
  EXPECT_EQ(tc.classify_atom(e01), TAC::A_LOCAL);
  EXPECT_EQ(tc.classify(w.consts[0], true), TAC::A_LOCAL);
  EXPECT_EQ(tc.classify(w.consts[1], true), TAC::AB_COMMON);
  // The equality symbol is on both sides (both atoms added it).
  EXPECT_EQ(tc.classify(w.mgr.make_equal(w.consts[0], w.consts[2]), false),
            TAC::AB_MIXED);
  EXPECT_EQ(tc.classify(w.consts[3], false), TAC::UNKNOWN);
  TAC flipped = tc.flip();
  EXPECT_EQ(flipped.classify_atom(e01), TAC::B_LOCAL);
  EXPECT_EQ(flipped.classify_atom(w.mgr.get_true_term()), TAC::AB_COMMON);
  EXPECT_EQ(tc.classify_atom(e01), TAC::A_LOCAL);

  // A mixed equality in no group splits with interface equalities only.
  const int m02 = eq(0, 2);
  std::vector<dpll::Lit> ml{dpll::Lit(m02, false)};
  dpll::Clause* mc = dpll::Clause_new(false, 0, ml, false, false);
  TAC plain(&c), split(&c);
  plain.add_clause(*mc, false);
  split.add_clause(*mc, true);
  EXPECT_FALSE(plain.in_A_terms(w.consts[0]));
  EXPECT_TRUE(split.in_A_terms(w.consts[0]));
  EXPECT_TRUE(split.in_B_terms(w.consts[2]));
  // The map hands both halves of a split to the attached classifier.
  itp::EqItpMap map(&w.mgr);
  const Term_* e = w.dpll->term_of(m02);
  map.insert(e, {w.consts[0], w.consts[2], w.consts[1]});
  TAC later(&c);
  map.set_classifier(&later);
  EXPECT_EQ(later.classify_atom(make_interface_equality(&w.mgr, w.consts[0], w.consts[1])),
            TAC::A_LOCAL);
  EXPECT_EQ(later.classify_atom(make_interface_equality(&w.mgr, w.consts[2], w.consts[1])),
            TAC::B_LOCAL);
  EXPECT_EQ(map.find(e)->common, w.consts[1]);
  map.set_classifier(nullptr);
  dpll::release(cl);
  dpll::release(mc);
}

}  // namespace
}  // namespace drvk::testing
