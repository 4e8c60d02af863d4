// The integer layer's bookkeeping: fixed texts, the fresh Diophantine
// variables and the identifiers the layer gives back.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/terms/term.h"
#include "engine/theory/la/lasolverinterface.h"
#include "engine/theory/la/optsolver.h"
#include "engine/theory/laz/lazoptsolver.h"
#include "engine/utils/logger.h"
#include "tests/engine/theory/la/fakelaoptsearch.h"

namespace drvk {
namespace {

// The layer over a simplex and mappers of its own, with its state open to
// the test.
struct Probe : laz::OptSolver {
  Probe(Configuration& cfg, TermManager& m, la::Solver& s,
        la::LinearTermMapper& tm, la::ConstraintMapper& cm, Logger& log)
      : OptSolver(&cfg.theory.la, &m, &log, &s, &tm, &cm) {}
  using Solver::bb_eliminated_;
  using Solver::bb_own_constraints_;
  using Solver::equations_;
  using Solver::internal_bb_deinit;
  using Solver::internal_bb_init;
  using Solver::linear_terms_;
  using Solver::tightening_premises_;
};

// The layer with its simplex, mappers and configuration.
struct LazWorld {
  Configuration cfg;
  TermManager m;
  la::Solver simplex{false, 0};
  la::LinearTermMapper tm{&m};
  la::ConstraintMapper cm{&tm};
  Logger log;
  Probe laz{cfg, m, simplex, tm, cm, log};
};

class LazCoreTest : public ::testing::Test, protected LazWorld {};

TEST_F(LazCoreTest, TextsAndEmptyResults) {
  std::vector<std::pair<std::string, std::string>> stats;
  laz.get_stats(stats);
  const char* names[] = {
      "num equational conflicts",
      "num equality elimination + tightening conflicts",
      "num internal branch and bound calls",
      "num internal branch and bound timeouts",
      "num internal branch and bound conflicts",
      "num internal branch and bound branches",
      "num normal branch and bound lemmas",
      "num extended branch and bound lemmas",
  };
  ASSERT_EQ(stats.size(), std::size(names));
  for (size_t i = 0; i < stats.size(); ++i) {
    EXPECT_EQ(stats[i],
              std::make_pair(std::string(names[i]), std::string("0")));
  }

  // Model queries before an integral model are refused.
  QNumber q;
  const struct {
    std::function<void()> call;
    const char* message;
  } refused[] = {
      {[&] { laz.get_model_value(1, &q); },
       "unexpected call to laz::Solver::get_model_value()"},
      {[&] { laz.build_model({}); },
       "unexpected call to laz::Solver::build_model()"},
      {[&] { laz.build_abstract_model({}); },
       "unexpected call to laz::Solver::build_abstract_model()"},
      {[&] { laz.optimization_store_optimum(); }, "unsupported"},
      {[&] {
         proof::Proof* p = laz.get_tightening_proof(
             new la::LaUnitLemma(TheoryLit(m.get_true_term(), false)));
         if (p != nullptr) p->release();
       },
       "Unrecognized proof rule: "},
  };
  for (const auto& r : refused) {
    try {
      r.call();
      ADD_FAILURE() << "no error: " << r.message;
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()).rfind(r.message, 0), 0u) << e.what();
    }
  }

  std::vector<int> conflict{7};
  EXPECT_FALSE(laz.get_conflict(&conflict));
  EXPECT_EQ(conflict, std::vector<int>{7});
  std::vector<const Term_*> clause;
  bool extended = true;
  EXPECT_FALSE(laz.get_branch_and_bound_clause(&clause, &extended));
  EXPECT_TRUE(extended);
  EXPECT_EQ(laz.get_conflict_proof(), nullptr);
  EXPECT_FALSE(laz.should_skip_variable(-1));
}

// An arithmetic objective leaves its variable free and is optimised by the
// internal search's simplex too; any other search is refused.
TEST_F(LazCoreTest, ObjectiveReachesTheInternalSearch) {
  opt::OtherOptSearch other;
  opt::FakeLaOptSearch search(opt::Objective::minimize, m.get_true_term());
  const struct {
    opt::OptSearch* search;
    int var;
    bool accepted;
    int objective;  // of the internal simplex; 0 for a plain one
  } cases[] = {
      {&other, 4, false, 0},
      {nullptr, 4, false, 0},
      {&search, -1, true, 0},
      {&search, 4, true, 4},
  };
  for (const auto& c : cases) {
    laz.optimization_unset();
    EXPECT_EQ(laz.optimization_set(c.search, c.var), c.accepted) << c.var;
    EXPECT_EQ(laz.should_skip_variable(4), c.objective == 4) << c.var;
    std::unique_ptr<la::Solver> bb(laz.create_bb_solver());
    auto* opt = dynamic_cast<la::OptSolver*>(bb.get());
    EXPECT_EQ(opt != nullptr, c.objective != 0) << c.var;
    if (opt != nullptr) {
      EXPECT_EQ(opt->get_objective_var(), c.objective);
    }
  }
  laz.optimization_unset();
  std::unique_ptr<la::Solver> bb(laz.create_bb_solver());
  EXPECT_EQ(dynamic_cast<la::OptSolver*>(bb.get()), nullptr);
}

TEST_F(LazCoreTest, FreshVariables) {
  laz::TermMapperFreshVarProvider fresh(&tm);
  const struct {
    std::vector<int> free;
    int upto;
    std::vector<int> left;
  } retracts[] = {
      {{5, 2, 9, 3}, 4, {2, 3}},
      {{5, 2, 9, 3}, 0, {}},
      {{1, 2}, 3, {1, 2}},
  };
  for (const auto& r : retracts) {
    fresh.free_list_.clear();
    fresh.free_set_.clear();
    for (int v : r.free) fresh.free_var(v);
    fresh.retract_vars_upto(r.upto);
    EXPECT_EQ(fresh.free_list_, r.left);
    EXPECT_EQ(fresh.free_set_.size(), r.left.size());
  }

  // The most recently freed variable first; forgotten and stale entries
  // are passed over; an empty list raises the mapper's counter.
  fresh.free_list_.clear();
  fresh.free_set_.clear();
  tm.next_var = 10;
  fresh.free_var(12);
  fresh.free_var(7);
  fresh.free_var(3);
  fresh.forget(3);
  EXPECT_EQ(fresh.new_var(), 7);
  EXPECT_EQ(fresh.new_var(), 10);
  EXPECT_EQ(tm.next_var, 11);
  // While 7 and 10 are out, the counter must not fall below 11.
  EXPECT_EQ(fresh.live_upto(), 11);
  fresh.free_var(10);
  EXPECT_EQ(fresh.live_upto(), 8);
  fresh.free_var(7);
  EXPECT_EQ(fresh.live_upto(), 0);
}

// The layer's own identifiers go back with every trace, or a recycled one
// would read a stale equation.
TEST_F(LazCoreTest, GivenBackIdentifiersLeaveNothing) {
  tm.next_constraint = 20;
  const int a = tm.next_constraint++;
  const int b = tm.next_constraint++;
  for (int c : {a, b}) {
    laz.bb_own_constraints_.push_back(c);
    laz.equations_[c] = new laz::Equation();
    laz.linear_terms_[c] = la::LinearTerm();
    laz.tightening_premises_[c] = {1};
  }
  laz.internal_bb_deinit();
  EXPECT_EQ(tm.next_constraint, 20);
  for (int c : {a, b}) {
    EXPECT_EQ(laz.equations_.count(c), 0u);
    EXPECT_EQ(laz.linear_terms_.count(c), 0u);
    EXPECT_EQ(laz.tightening_premises_.count(c), 0u);
  }
  EXPECT_TRUE(laz.bb_own_constraints_.empty());
}

// The internal search drops the constraints of variables bounded from one
// side only, in passes until none goes; a constraint other than <= or >=
// keeps every variable.
TEST(LazInternalSearch, OneSidedVariablesLoseTheirConstraints) {
  using LT = la::LinearTerm;
  struct Row {
    std::vector<std::pair<int, long>> entries;  // variable index 0..2
    LT::op op;
    long bound;
  };
  const struct {
    std::vector<Row> rows;
    // (variable index + 1, times the direction; constraint indices)
    std::vector<std::pair<int, std::vector<int>>> eliminated;
  } cases[] = {
      // x + y <= 5 and 2x - z <= 3 both bound x from above.
      {{{{{0, 1}, {1, 1}}, LT::LE, 5}, {{{0, 2}, {2, -1}}, LT::LE, 3}},
       {{1, {0, 1}}}},
      // x >= 1 and x - y <= 0: y goes first, then x in a second pass.
      {{{{{0, 1}}, LT::GE, 1}, {{{0, 1}, {1, -1}}, LT::LE, 0}},
       {{-2, {1}}, {-1, {0}}}},
      // A disequality, even on another variable, keeps them all.
      {{{{{0, 1}, {1, 1}}, LT::LE, 5}, {{{2, 1}}, LT::NE, 7}}, {}},
      // Bounded from both sides: nothing goes.
      {{{{{0, 1}}, LT::GE, 1}, {{{0, 1}}, LT::LE, 4}}, {}},
  };
  for (size_t n = 0; n < std::size(cases); ++n) {
    const auto& c = cases[n];
    LazWorld w;
    w.cfg.theory.la.laz_unit_cube_test = false;
    int vars[3];
    for (int i = 0; i < 3; ++i) {
      const std::string name = std::string(1, static_cast<char>('x' + i));
      vars[i] = w.tm.variable(
          w.m.make_constant(w.m.make_symbol(name, w.m.get_int_type())), false);
    }
    w.tm.next_constraint = 10;
    std::vector<int> ids;
    for (const Row& r : c.rows) {
      LT lt;
      lt.op_ = r.op;
      lt.bound = QNumber(r.bound);
      for (const auto& [v, a] : r.entries) {
        lt.equation.entries.emplace_back(vars[v], QNumber(a));
      }
      const int id = w.tm.next_constraint++;
      w.laz.linear_terms_[id] = lt;
      ASSERT_TRUE(w.cm.tell_constraint(&w.simplex, id, lt, true, nullptr));
      ASSERT_TRUE(w.simplex.push_constraint(id));
      ids.push_back(id);
    }
    ASSERT_TRUE(w.simplex.check(false));
    w.laz.internal_bb_init({});
    std::vector<std::pair<int, std::vector<int>>> want;
    for (const auto& [v, rows] : c.eliminated) {
      std::vector<int> cs;
      for (int r : rows) cs.push_back(ids[r]);
      want.emplace_back(v > 0 ? vars[v - 1] : -vars[-v - 1], cs);
    }
    EXPECT_EQ(w.laz.bb_eliminated_, want) << "case " << n;
    w.laz.internal_bb_deinit();
  }
}

// Retracting an atom told before an equality whose elimination took fresh
// variables leaves the variable counter above them.
TEST(LazAdapter, RetractionKeepsFreshVariablesApart) {
  Configuration cfg;
  TermManager m;
  LaSolverInterface s(&cfg.theory.la, &m);
  s.set_laz_factory(&laz::make_laz_solver);
  auto var = [&](const char* n) {
    return m.make_constant(m.make_symbol(n, m.get_int_type()));
  };
  const Term_* x = var("x");
  const Term_* y = var("y");
  const Term_* z = var("z");
  auto num = [&](long v) { return m.make_number(QNumber(v)); };
  // 3x + 5y = 1 needs fresh variables; z <= 3 is told afterwards.
  const Term_* eq = m.make_equal(
      m.make_plus(m.make_times(num(3), x), m.make_times(num(5), y)), num(1));
  const Term_* le = m.make_leq(z, num(3));
  s.tell_atom(eq);
  const int mark = s.get_mapper()->next_var;
  s.tell_atom(le);
  s.assume(TheoryLit(eq, false));
  // The equality's split lemma comes first; then the integer layer runs.
  ASSERT_TRUE(s.check(false));
  std::vector<TheoryLit> lemma;
  while (s.has_lemmas()) s.get_lemma(lemma);
  ASSERT_TRUE(s.check(false));
  ASSERT_NE(s.get_laz_solver(), nullptr);
  const int floor = s.get_laz_solver()->fresh_var_floor();
  ASSERT_GT(floor, mark) << "no fresh variable was made";
  s.retract_atom(le);
  EXPECT_GE(s.get_mapper()->next_var, floor);
  // A term told now gets a variable of its own.
  const Term_* w = var("w");
  s.tell_atom(m.make_leq(w, num(2)));
  EXPECT_GE(s.get_mapper()->variable(w, true), floor);
}

}  // namespace
}  // namespace drvk
