/*
 * Drives DpllClauseSink by hand, without a CNF generator, and checks what reaches DpllSolver:
 * literal numbers, counters, clause objects and starting phases. The solver maps terms to
 * variables through proxy_for_term, which the tests use to find the variable behind a literal.
 */
#include <gtest/gtest.h>

#include "engine/api/dpllclausesink.h"
#include "engine/config/configuration.h"
#include "engine/dpll/dpllsolver.h"
#include "engine/dpll/polaritychecker.h"
#include "tests/engine/env/boolterms.h"

namespace drvk {
namespace {

struct SinkFixture : ::testing::Test {
  Configuration config;
  TermManager mgr;
  std::vector<const Term_*> v = envtest::make_vars(mgr, 3);
};

TEST_F(SinkFixture, LiteralsStripNotChainsAndCount) {
  DpllSolver dpll(&config.dpll, &mgr);
  DpllClauseSink sink(&mgr, &dpll, nullptr, false);
  const Term_* a = v[0];
  sink.begin_clause(true);
  const int pos = sink.add_literal(mgr.make_not(mgr.make_not(a)), false);
  const int neg = sink.add_literal(mgr.make_not(a), false);
  const int neg2 = sink.add_literal(a, true);
  // A literal is twice its variable, plus one when negated: variable 3 gives 6 and 7. The double
  // negation above cancels out and yields the even number.
  EXPECT_EQ(pos, 2 * dpll.proxy_for_term(a));
  EXPECT_EQ(neg, pos + 1);
  EXPECT_EQ(neg2, pos + 1);
  EXPECT_TRUE(dpll.is_problem_var(dpll.proxy_for_term(a)));
  // Three literals over one atom count as one variable but three literals.
  EXPECT_EQ(sink.num_vars(), 1u);
  EXPECT_EQ(sink.num_literals(), 3u);
  const int label = sink.create_label(mgr.make_and(v[1], v[2]));
  EXPECT_EQ(label, dpll.proxy_for_term(mgr.make_and(v[1], v[2])));
  EXPECT_EQ(sink.num_vars(), 2u);
  EXPECT_EQ(sink.num_literals(), 3u) << "a label is no literal";
  // The clause is counted although end_clause has not been called.
  EXPECT_EQ(sink.num_clauses(), 1u);
}

TEST_F(SinkFixture, KeepFlagMakesClauseObjects) {
  // An object is expected only when the flag is set and the clause has a literal; the empty clause
  // gives null even with the flag.
  struct {
    bool keep;
    int lits;
    bool object;
  } cases[] = {{false, 1, false}, {true, 1, true}, {true, 0, false}};
  for (const auto& c : cases) {
    DpllSolver dpll(&config.dpll, &mgr);
    DpllClauseSink sink(&mgr, &dpll, nullptr, c.keep);
    sink.begin_clause(true);
    // A unit clause is kept by the engine as an assignment, not an object.
    for (int i = 0; i < c.lits; ++i) sink.add_literal(v[0], false);
    dpll::Clause* cl = sink.end_clause();
    EXPECT_EQ(cl != nullptr, c.object) << c.keep << " " << c.lits;
    // The clause handed back is the caller's to release.
    if (cl != nullptr) dpll::release(cl);
  }
}

TEST_F(SinkFixture, InitialPhaseFollowsPolarityOnlyInMode2) {
  for (int mode : {0, 1, 2}) {
    Configuration cfg;
    cfg.dpll.branching_initial_phase = mode;
    DpllSolver dpll(&cfg.dpll, &mgr);
    PolarityChecker pol(&mgr);
    // Makes v[0] occur negatively and v[1] positively. The formula only feeds the polarity checker
    // and is never asserted.
    pol.add_formula(mgr.make_and(mgr.make_not(v[0]), v[1]));
    DpllClauseSink sink(&mgr, &dpll, &pol, false);
    // Only the negatively occurring atom may start false in mode 2; the
    // first model of an unconstrained pair shows the phases.
    sink.begin_clause(true);
    // An atom or its own negation is true either way, so the clause introduces the variable
    // without constraining it and the model shows its starting phase.
    sink.add_literal(v[0], false);
    sink.add_literal(v[0], true);
    sink.end_clause();
    sink.begin_clause(true);
    sink.add_literal(v[1], false);
    sink.add_literal(v[1], true);
    sink.end_clause();
    ASSERT_TRUE(dpll.solve());
    const int x = dpll.proxy_for_term(v[0]), y = dpll.proxy_for_term(v[1]);
    if (mode == 2) {
      EXPECT_EQ(dpll.get_model_value(x), l_False);
      EXPECT_EQ(dpll.get_model_value(y), l_True);
    } else {
      // Without polarity both atoms must start alike; which value they take is left open.
      EXPECT_EQ(dpll.get_model_value(x), dpll.get_model_value(y)) << mode;
    }
  }
}

}  // namespace
}  // namespace drvk
