// The SAT-level preprocessor: eliminated variables that reappear in new
// clauses, units on eliminated variables, model reconstruction, and
// clause ids past 31 bits.

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sstream>

#include "engine/dpll/dpllpreprocessor.h"
#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/theorymanager.h"
#include "tests/engine/dpll/cnf.h"
#include "tests/engine/dpll/harness.h"

namespace drvk::dpll::testing {
namespace {

void expect_model(Loaded& l, const Cnf& cnf) {
  bool all = false;
  std::vector<bool> m = l.model(cnf.num_vars, &all);
  EXPECT_TRUE(all) << "a variable has no value in the model";
  EXPECT_TRUE(satisfies(cnf, m));
}

TEST(Preprocessor, ModelExtensionFromSavedClauses) {
  // x eliminated from (x | a) and (~x | b); a false and b true give x true.
  Loaded l(1);
  l.vars(3);
  l.add({1, 2});
  l.add({-1, 3});
  l.add({-2});
  Cnf cnf;
  cnf.add({1, 2});
  cnf.add({-1, 3});
  cnf.add({-2});
  ASSERT_TRUE(l.solver->solve());
  expect_model(l, cnf);
}

// New clauses and units over eliminated variables, with and without
// re-elimination: every model satisfies everything added so far, every
// eliminated variable has a value, and verdicts agree with cadical.
TEST(Preprocessor, ReappearingVariables) {
  int reappeared = 0;
  for (int mode = 1; mode <= 2; ++mode) {
    for (int reelim = 0; reelim <= 1; ++reelim) {
      for (std::uint32_t seed = 0; seed < 3; ++seed) {
        std::mt19937 rng(seed * 7 + mode);
        Cnf cnf = random_ksat(60, 200, 3, 600 + seed);
        Loaded l(mode);
        l.cfg->dpll.preprocessor.try_reelimination = reelim != 0;
        l.cfg->dpll.preprocessor.elimination_grow_limit = 2;
        l.load(cnf);
        for (int round = 0; round < 4; ++round) {
          bool sat = l.solver->solve();
          int expected = cadical_verdict(cnf);
          SCOPED_TRACE("mode " + std::to_string(mode) + " reelim " +
                       std::to_string(reelim) + " seed " +
                       std::to_string(seed) + " round " +
                       std::to_string(round));
          if (expected >= 0) {
            ASSERT_EQ(sat ? 10 : 20, expected);
          }
          if (!sat) break;
          expect_model(l, cnf);
          // Clauses on eliminated variables, units among them.
          std::vector<int> elim;
          for (int v = 0; v < cnf.num_vars; ++v)
            if (l.solver->get_preprocessor()->has_been_eliminated(v))
              elim.push_back(v + 1);
          if (elim.empty()) continue;
          ++reappeared;
          int x = elim[rng() % elim.size()];
          int y = static_cast<int>(rng() % cnf.num_vars) + 1;
          std::vector<int> c1{rng() % 2 ? x : -x, rng() % 2 ? y : -y};
          if (std::abs(c1[1]) == x) c1.pop_back();
          cnf.add(c1);
          l.add(c1);
          int z = elim[rng() % elim.size()];
          std::vector<int> unit{rng() % 2 ? z : -z};
          cnf.add(unit);
          l.add(unit);
        }
      }
    }
  }
  EXPECT_GT(reappeared, 0);
}

TEST(Preprocessor, EliminatesAndKeepsFrozenVariables) {
  Cnf cnf = random_ksat(60, 150, 3, 42);
  Loaded l(1);
  l.load(cnf);
  l.solver->set_frozen(0, true);
  ASSERT_TRUE(l.solver->solve());
  EXPECT_GT(l.solver->get_preprocessor()->eliminated_vars(), 0u);
  EXPECT_FALSE(l.solver->get_preprocessor()->has_been_eliminated(0));
  expect_model(l, cnf);
}

// Gives a test the engine's model.
class ModelProbe : public DpllSolver {
 public:
  using DpllSolver::DpllSolver;
  std::vector<lbool>& model_values() { return model; }
  std::vector<Clause*>& problem_clauses() { return clauses_; }
};

// The steps' self-checks hold on every model the engine builds and fail on
// one without values; a conflict clause over an eliminated variable gives
// its saved clauses back, and the engine still answers with models of the
// whole formula.
TEST(Preprocessor, StepSelfChecksAndRefiningOnAConflict) {
  Cnf cnf = random_ksat(60, 200, 3, 7);
  Configuration cfg;
  cfg.dpll.preprocessor.mode = 1;
  cfg.dpll.preprocessor.elimination_grow_limit = 2;
  ModelProbe s(&cfg.dpll, nullptr);
  while (static_cast<int>(s.next_var()) < cnf.num_vars) s.new_var();
  for (const auto& c : cnf.clauses) {
    std::vector<Lit> lits;
    for (int d : c) lits.push_back(to_lit(d));
    s.add_clause_inplace(lits, false, false);
  }
  ASSERT_TRUE(s.solve());
  DpllPreprocessor& p = *s.get_preprocessor();
  const auto steps = p.get_elimination_queue();
  ASSERT_GT(steps.size(), 1u);
  bool any_saved = false;
  for (const auto* step : steps) {
    EXPECT_TRUE(step->resolvants_satisfied());
    EXPECT_TRUE(step->saved_clause_satisfied());
  }
  const std::vector<lbool> kept = s.model_values();
  std::fill(s.model_values().begin(), s.model_values().end(), l_Undef);
  for (const auto* step : steps) {
    if (!step->resolvents.empty()) {
      EXPECT_FALSE(step->resolvants_satisfied());
    }
    any_saved = any_saved || !step->saved_clause_satisfied();
  }
  EXPECT_TRUE(any_saved);
  s.model_values() = kept;

  const int x = steps.front()->var;
  Clause* conflict = Clause_new(false, 0, {Lit(x, false)}, false, false);
  p.refine_formula_on_conflict(conflict);
  release(conflict);
  EXPECT_FALSE(p.has_been_eliminated(x));
  // The steps left are the ones that stayed eliminated, in order.
  for (std::size_t i = 0; i < p.get_elimination_queue().size(); ++i)
    EXPECT_TRUE(p.has_been_eliminated(p.get_elimination_queue()[i]->var));
  EXPECT_LT(p.get_elimination_queue().size(), steps.size());
  ASSERT_TRUE(s.solve());
  std::vector<bool> m(cnf.num_vars);
  for (int v = 0; v < cnf.num_vars; ++v) {
    ASSERT_NE(s.get_model_value(v), l_Undef) << v;
    m[v] = s.get_model_value(v) == l_True;
  }
  EXPECT_TRUE(satisfies(cnf, m));
}

// Undoing an early step gives back clauses over variables eliminated after
// it; those steps are re-examined too, so that no clause of the problem is
// left on an eliminated variable (whose assignments propagation drops) and
// every model satisfies the whole formula.
TEST(Preprocessor, GivenBackClausesReachLaterSteps) {
  int undone = 0;
  for (int reelim = 0; reelim <= 1; ++reelim) {
    for (std::uint32_t seed = 0; seed < 12; ++seed) {
      SCOPED_TRACE("reelim " + std::to_string(reelim) + " seed " +
                   std::to_string(seed));
      Cnf cnf = random_ksat(50, 170, 3, 900 + seed);
      Configuration cfg;
      cfg.dpll.preprocessor.mode = 1;
      cfg.dpll.preprocessor.elimination_grow_limit = 4;
      cfg.dpll.preprocessor.try_reelimination = reelim != 0;
      ModelProbe s(&cfg.dpll, nullptr);
      while (static_cast<int>(s.next_var()) < cnf.num_vars) s.new_var();
      auto add = [&](const std::vector<int>& c) {
        cnf.add(c);
        std::vector<Lit> lits;
        for (int d : c) lits.push_back(to_lit(d));
        s.add_clause_inplace(lits, false, false);
      };
      for (const auto& c : std::vector<std::vector<int>>(cnf.clauses)) {
        std::vector<Lit> lits;
        for (int d : c) lits.push_back(to_lit(d));
        s.add_clause_inplace(lits, false, false);
      }
      DpllPreprocessor& p = *s.get_preprocessor();
      for (int round = 0; round < 3; ++round) {
        bool sat = s.solve();
        int expected = cadical_verdict(cnf);
        if (expected >= 0) {
          ASSERT_EQ(sat ? 10 : 20, expected);
        }
        if (!sat) break;
        std::vector<bool> m(cnf.num_vars);
        for (int v = 0; v < cnf.num_vars; ++v)
          m[v] = s.get_model_value(v) == l_True;
        EXPECT_TRUE(satisfies(cnf, m)) << "round " << round;
        for (const Clause* c : s.problem_clauses()) {
          if (c->state() != CLAUSE_ACTIVE) continue;
          for (Lit l : *c)
            EXPECT_FALSE(p.has_been_eliminated(l.var())) << *c;
        }
        const auto& steps = p.get_elimination_queue();
        if (steps.size() < 2) break;
        // The oldest step, with a literal on a variable still searched.
        const int x = steps.front()->var;
        int a = -1;
        for (int v = 0; v < cnf.num_vars && a < 0; ++v)
          if (v != x && !p.has_been_eliminated(v)) a = v;
        if (a < 0) break;
        ++undone;
        add({m[x] ? -(x + 1) : x + 1, m[a] ? -(a + 1) : a + 1});
      }
    }
  }
  EXPECT_GT(undone, 10);
}

// Lets a test put the clause counter where 31-bit ids would wrap.
class CounterProbe : public DpllSolver {
 public:
  using DpllSolver::DpllSolver;
  void set_clause_counter(std::int64_t c) { clause_counter = c; }
};

// The database self-checks hold after a preprocessed search, and name the
// clause whose watches are gone; a clause with one true literal and the
// others false is unit under the kept assignment.
TEST(Preprocessor, DatabaseSelfChecks) {
  Cnf cnf = random_ksat(40, 150, 3, 3);
  Configuration cfg;
  cfg.dpll.preprocessor.mode = 1;
  std::ostringstream out;
  Logger logger;
  logger.set_stream(&out);
  logger.set_verbosity(1);
  logger.enable_section("DPLL");
  ModelProbe s(&cfg.dpll, nullptr);
  s.set_logger(&logger, "DPLL", "");
  while (static_cast<int>(s.next_var()) < cnf.num_vars) s.new_var();
  for (const auto& c : cnf.clauses) {
    std::vector<Lit> lits;
    for (int d : c) lits.push_back(to_lit(d));
    s.add_clause_inplace(lits, false, false);
  }
  ASSERT_TRUE(s.solve());
  DpllPreprocessor& p = *s.get_preprocessor();
  EXPECT_TRUE(p.watches_correct());
  EXPECT_TRUE(p.no_outstanding_units());
  EXPECT_TRUE(out.str().empty()) << out.str();

  Clause* c = nullptr;
  for (Clause* d : s.problem_clauses())
    if (d->size() >= 2 && d->state() == CLAUSE_ACTIVE) c = d;
  ASSERT_NE(c, nullptr);
  s.detach_clause(*c);
  EXPECT_FALSE(p.watches_correct());
  std::ostringstream clause;
  clause << *c;
  EXPECT_EQ(out.str(),
            "A-Error: " + clause.str() + " watches are corrupt ..\n");
  s.attach_clause(*c);
  EXPECT_TRUE(p.watches_correct());

  // Under assumptions that leave one literal of d true, d is unit, and not
  // once a second one is assumed true as well.
  int units = 0;
  for (Clause* d : s.problem_clauses()) {
    if (d->size() < 2 || d->state() != CLAUSE_ACTIVE) continue;
    const std::vector<Lit> lits(d->begin(), d->end());  // search reorders d
    std::vector<Lit> assume;
    for (std::size_t i = 0; i < lits.size(); ++i)
      assume.push_back(i == 1 ? lits[i] : ~lits[i]);
    s.cancel_until(0);  // a kept assignment stays until the caller cancels
    if (s.solve_limited(assume, 0, 0, 0, true) != l_True) continue;
    EXPECT_TRUE(p.is_unit(*d));
    EXPECT_TRUE(p.no_outstanding_units());
    assume[0] = lits[0];
    s.cancel_until(0);
    if (s.solve_limited(assume, 0, 0, 0, true) == l_True) {
      EXPECT_FALSE(p.is_unit(*d));
    }
    if (++units == 3) break;
  }
  EXPECT_EQ(units, 3);
}

TEST(ClauseIds, PopRemovesClausesPastThirtyOneBits) {
  for (int mode = 0; mode <= 2; mode += 2) {
    Configuration cfg;
    cfg.dpll.preprocessor.mode = mode;
    CounterProbe s(&cfg.dpll, nullptr);
    for (int i = 0; i < 4; ++i) s.new_var();
    s.set_clause_counter((std::int64_t{1} << 31) - 2);
    std::vector<Lit> base{Lit(0, false), Lit(1, false)};
    s.add_clause_inplace(base, false, false);
    s.push_backtrack_point();
    for (int i = 0; i < 4; ++i) {
      std::vector<Lit> c{Lit(0, true), Lit(2, i % 2 == 1), Lit(3, i >= 2)};
      s.add_clause_inplace(c, false, false);
    }
    EXPECT_FALSE(s.solve(std::vector<Lit>{Lit(0, false)}));
    s.pop_backtrack_point();
    EXPECT_EQ(s.next_var(), 4u);
    // The clauses of the popped point are gone: x0 is possible again.
    EXPECT_TRUE(s.solve(std::vector<Lit>{Lit(0, false)}));
    for (Clause* c : s.problem_clauses()) EXPECT_LE(c->size(), 2u);
  }
}

}  // namespace
}  // namespace drvk::dpll::testing

namespace drvk::dpll::testing {
namespace {

class NoTheories : public TheoryManager {
 public:
  void tell_atom(const Term_*, int) override {}
  void retract_atom(const Term_*, int) override {}
  void do_assume(Lit, bool) override {}
};

// Theory atoms are frozen; Boolean constants and connectives are not.
TEST(Preprocessor, TheoryAtomsAreFrozen) {
  TermManager mgr;
  Configuration cfg;
  cfg.dpll.preprocessor.mode = 1;
  DpllSolver s(&cfg.dpll, &mgr);
  NoTheories tm;
  s.set_theory_manager(&tm);
  const Term_* x = mgr.make_fresh_variable(mgr.get_int_type());
  const Term_* atom = mgr.make_leq(x, mgr.make_number(1));
  const Term_* p =
      mgr.make_constant(mgr.make_unique_symbol("p", mgr.get_bool_type()));
  const Term_* conj = mgr.make_and(p, atom);
  int va = -1, vp = -1, vc = -1;
  EXPECT_TRUE(s.make_proxy(atom, &va));
  EXPECT_FALSE(s.make_proxy(atom, &va));
  s.make_proxy(p, &vp);
  s.make_proxy(conj, &vc);
  EXPECT_TRUE(s.get_preprocessor()->is_frozen(va));
  EXPECT_FALSE(s.get_preprocessor()->is_frozen(vp));
  EXPECT_FALSE(s.get_preprocessor()->is_frozen(vc));
  EXPECT_EQ(s.proxy_for_term(p), vp);
  std::ostringstream out;
  s.dump_trail(out, false);
  EXPECT_EQ(out.str(), "----- 0 -----\n\n");
}

}  // namespace
}  // namespace drvk::dpll::testing
