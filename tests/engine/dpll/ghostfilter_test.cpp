#include <gtest/gtest.h>

#include "engine/dpll/ghostfilter.h"
#include "engine/theory/theorymanager.h"
#include "tests/engine/dpll/harness.h"

namespace drvk::dpll::testing {
namespace {

// Every variable below `n` is a theory atom.
class AtomsOnly : public TheoryManager {
 public:
  explicit AtomsOnly(int n) { non_theory_vars.assign(n, false); }
  void tell_atom(const Term_*, int) override {}
  void retract_atom(const Term_*, int) override {}
  void do_assume(Lit, bool) override {}
};

Clause* clause(std::vector<Lit> lits) {
  return Clause_new(false, 0, lits, false, false);
}

struct Filter {
  Loaded l;
  GhostFilter g;
  explicit Filter(bool track_all, int vars = 4) : g(l.solver.get(), track_all) {
    l.vars(vars);
  }
  // Assigns literals at level 0, in order.
  void assign(std::vector<Lit> lits) {
    for (Lit x : lits) l.solver->unchecked_enqueue(x, nullptr);
  }
};

TEST(GhostFilter, LiteralTestUsesTrailOrder) {
  Filter f(true);
  const Lit a(0, false), b(1, false), c(2, false);
  Clause* ab = clause({a, b});
  f.g.tell_clause(ab);
  EXPECT_EQ(ab->refcount(), 3u);       // recorded under two literals
  EXPECT_TRUE(f.g.is_ghost(c, true));  // never told
  f.assign({b, a});
  EXPECT_TRUE(f.g.is_ghost(a, true));   // b was true earlier
  EXPECT_FALSE(f.g.is_ghost(b, true));  // a came later
  f.g.set_never_ghost(0);
  EXPECT_FALSE(f.g.is_ghost(a, true));
  EXPECT_TRUE(f.g.is_ghost(a, false));
  EXPECT_FALSE(f.g.is_ghost(0));  // the variable test always honours it
  release(ab);
}

TEST(GhostFilter, ClauseWithBothSignsNeedsAThirdLiteral) {
  Filter f(true);
  const Lit a(0, false), c(2, false);
  Clause* both = clause({a, ~a, c});
  f.g.tell_clause(both);
  f.assign({a});
  EXPECT_FALSE(f.g.is_ghost(a, true));
  release(both);
}

TEST(GhostFilter, OnlyTheoryAtomsWithoutTrackAll) {
  Filter f(false);
  Clause* ab = clause({Lit(0, false), Lit(3, false)});
  f.g.tell_clause(ab);  // no theory manager: nothing is tracked
  EXPECT_EQ(ab->refcount(), 1u);
  EXPECT_FALSE(f.g.is_ghost(Lit(0, false), true));
  AtomsOnly tm(2);
  f.g.set_theory_manager(&tm);
  f.g.tell_clause(ab);  // only variable 0 is an atom
  EXPECT_EQ(ab->refcount(), 2u);
  EXPECT_FALSE(f.g.is_ghost(Lit(3, false), true));
  EXPECT_TRUE(f.g.is_ghost(1));  // an atom in no clause
  release(ab);
}

TEST(GhostFilter, BacktrackPointsUndoTellsAndMarks) {
  Filter f(true);
  DpllSolver& s = *f.l.solver;
  Clause* ab = clause({Lit(0, false), Lit(1, false)});
  Clause* cd = clause({Lit(2, false), Lit(3, false)});
  f.g.set_never_ghost(2);
  f.g.push_backtrack_point();
  const int v = s.new_var();  // a variable of the point
  Clause* av = clause({Lit(0, false), Lit(v, false)});
  f.g.tell_clause(ab);
  f.g.tell_clause(av);
  f.g.tell_clause(cd);
  f.g.set_never_ghost(2);
  f.g.retract_lemma(cd);
  EXPECT_TRUE(f.g.get_clauses_of(Lit(2, false))->empty());
  s.pop_var();
  f.g.pop_backtrack_point();
  // ab outlives the point (a permanent lemma); av went with its variable.
  EXPECT_EQ(ab->refcount(), 3u);
  EXPECT_EQ(av->refcount(), 1u);
  EXPECT_EQ(cd->refcount(), 1u);
  EXPECT_EQ(*f.g.get_clauses_of(Lit(0, false)), std::vector<Clause*>{ab});
  // The mark made before the push was pushed again inside it: gone now.
  EXPECT_TRUE(f.g.is_ghost(Lit(2, false), true));
  release(ab);
  release(av);
  release(cd);
}

TEST(GhostFilter, AClauseKeptByAPopGoesWithTheEnclosingPoint) {
  Filter f(true);
  DpllSolver& s = *f.l.solver;
  f.g.push_backtrack_point();
  const int w = s.new_var();
  f.g.push_backtrack_point();
  Clause* aw = clause({Lit(0, false), Lit(w, false)});
  f.g.tell_clause(aw);
  f.g.pop_backtrack_point();
  EXPECT_EQ(aw->refcount(), 3u);
  s.pop_var();
  f.g.pop_backtrack_point();
  EXPECT_EQ(aw->refcount(), 1u);
  EXPECT_TRUE(f.g.get_clauses_of(Lit(0, false))->empty());
  release(aw);
}

// Model minimisation keeps every recorded clause satisfied.
TEST(GhostFilter, MinimisedModelsSatisfyTheClauses) {
  for (std::uint32_t seed = 0; seed < 5; ++seed) {
    Cnf cnf = random_ksat(30, 100, 3, 800 + seed);
    Loaded l;
    l.cfg->dpll.minimize_model = true;
    l.solver = std::make_unique<DpllSolver>(&l.cfg->dpll, nullptr);
    l.vars(cnf.num_vars);
    l.solver->push_backtrack_point();
    for (const auto& c : cnf.clauses) {
      std::vector<Lit> lits;
      for (int d : c) lits.push_back(to_lit(d));
      l.solver->add_clause_inplace(lits, false, true);
    }
    if (!l.solver->solve()) continue;
    int undefined = 0;
    for (const auto& c : cnf.clauses) {
      bool sat = false;
      for (int d : c) {
        lbool v = l.solver->get_model_value(std::abs(d) - 1);
        if (v == (d > 0 ? l_True : l_False)) sat = true;
      }
      EXPECT_TRUE(sat);
    }
    for (int v = 0; v < cnf.num_vars; ++v)
      if (l.solver->get_model_value(v) == l_Undef) ++undefined;
    EXPECT_GT(undefined, 0);
    l.solver->pop_backtrack_point();
  }
}

// Minimisation keeps the assumptions of the check, which no clause needs.
TEST(GhostFilter, MinimisedModelsKeepTheAssumptions) {
  Loaded l;
  l.cfg->dpll.minimize_model = true;
  l.solver = std::make_unique<DpllSolver>(&l.cfg->dpll, nullptr);
  l.vars(3);
  std::vector<Lit> c = {to_lit(-1), to_lit(2)};
  l.solver->add_clause_inplace(c, false, true);
  ASSERT_TRUE(l.solver->solve({to_lit(1), to_lit(-3)}));
  EXPECT_EQ(l.solver->get_model_value(0), l_True);
  EXPECT_EQ(l.solver->get_model_value(1), l_True);
  EXPECT_EQ(l.solver->get_model_value(2), l_False);
}

}  // namespace
}  // namespace drvk::dpll::testing
