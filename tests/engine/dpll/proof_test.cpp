// Resolution proofs replayed to the empty clause from the input clauses.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "engine/dpll/dpllproof.h"
#include "tests/engine/dpll/cnf.h"
#include "tests/engine/dpll/harness.h"

namespace drvk::dpll::testing {
namespace {

using Set = std::set<int>;

// Comparing sets ignores literal order, which the search may change inside a clause, and merges
// duplicates.
Set as_set(const Clause& c) {
  Set s;
  for (Lit l : c) s.insert(to_dimacs(l));
  return s;
}

// Every leaf of the proof: hypotheses must be input clauses (or the units
// of `allowed` assumptions).
void check_leaves(const drvk::proof::Proof* p, const std::set<Set>& inputs,
                  const std::set<int>& allowed_units, int* leaves) {
  // Subproofs can be shared, so visited nodes are remembered. Each is checked once, and leaves
  // counts distinct nodes rather than paths.
  std::set<const drvk::proof::Proof*> done;
  std::function<void(const drvk::proof::Proof*)> walk =
      [&](const drvk::proof::Proof* n) {
        if (!done.insert(n).second) return;
        if (auto* a = dynamic_cast<const proof::AssumptionHyp*>(n)) {
          // A failing ASSERT returns only from this call of the lambda, so the rest of the proof
          // is still walked.
          ASSERT_EQ(a->clause->size(), 1u);
          EXPECT_TRUE(allowed_units.count(to_dimacs((*a->clause)[0])) != 0);
          ++*leaves;
        } else if (auto* h = dynamic_cast<const proof::ClauseHyp*>(n)) {
          EXPECT_TRUE(inputs.count(as_set(*h->clause)) != 0)
              << "hypothesis is not an input clause: " << *h->clause;
          ++*leaves;
        } else if (auto* c =
                       dynamic_cast<const proof::BooleanResolutionChain*>(n)) {
          // A chain begins with one clause and resolves it with the second part of each step in
          // turn. The first part is the pivot, which the checker tests and this walk does not.
          walk(c->start);
          for (auto& st : c->steps) walk(st.second);
        } else {
          ADD_FAILURE() << "unexpected proof node";
        }
      };
  walk(p);
}

TEST(Proofs, ReplayToTheEmptyClause) {
  std::vector<Cnf> cases;
  // Random instances may be satisfiable and are then skipped below, so the fixed instances are
  // added to them.
  for (std::uint32_t s = 0; s < 6; ++s)
    cases.push_back(random_ksat(40, 200, 3, 70 + s));
  cases.push_back(pigeonhole(5, 4));
  cases.push_back(parity(10, true, 3));
  int checked = 0;
  for (const Cnf& cnf : cases) {
    for (int r = 0; r <= 3; ++r) {
      Loaded l(0, r, true);
      l.load(cnf);
      if (l.solver->solve()) continue;
      std::set<Set> inputs;
      for (const auto& c : cnf.clauses) inputs.insert(Set(c.begin(), c.end()));
      drvk::proof::Proof* p = l.solver->get_unsat_proof();
      ASSERT_NE(p, nullptr);
      EXPECT_TRUE(l.solver->check_unsat_proof(p, nullptr));
      int leaves = 0;
      // No assumptions were made, so the empty set turns any assumption leaf into a failure.
      check_leaves(p, inputs, {}, &leaves);
      EXPECT_GT(leaves, 0);
      ++checked;
    }
  }
  // One instance gives at most four runs, one per restart strategy, so more than 8 needs at least
  // three unsatisfiable instances.
  EXPECT_GT(checked, 8);
}

TEST(Proofs, UnderAssumptionsAndBacktrackPoints) {
  int unsat = 0;
  for (std::uint32_t s = 0; s < 8; ++s) {
    Cnf cnf = random_ksat(30, 125, 3, 300 + s);
    Loaded l(0, 0, true);
    l.load(cnf);
    l.solver->push_backtrack_point();
    l.add({1, 2});
    l.add({-1, 3});
    // Together with the two clauses of the point these are contradictory whatever the random part
    // is: -2 forces 1 through {1, 2}, 1 forces 3 through {-1, 3}, and -3 is assumed.
    std::vector<Lit> as{to_lit(-2), to_lit(-3), to_lit(4), to_lit(-5)};
    if (l.solver->solve(as)) continue;
    ++unsat;
    drvk::proof::Proof* p = l.solver->get_unsat_proof();
    ASSERT_NE(p, nullptr);
    // The checker needs the assumptions, because the derived clause may still hold their
    // negations.
    EXPECT_TRUE(l.solver->check_unsat_proof(p, &as));
    // Temporary reasons of the activation literals are cleared again.
    std::vector<int> bps;
    l.solver->get_backtrack_points(bps);
    // One point is open, so there is one entry, the variable of its activation literal.
    ASSERT_EQ(bps.size(), 1u);
    EXPECT_EQ(l.solver->reason_of(bps[0]), nullptr);
    l.solver->pop_backtrack_point();
  }
  EXPECT_GT(unsat, 2);
}

// A chain whose pivot does not clash is rejected.
TEST(Proofs, CheckerRejectsBrokenChains) {
  Loaded l(0, 0, true);
  l.vars(3);
  // Builds clauses apart from the solver's own, so the chains below test the checker alone.
  auto mk = [](std::vector<int> c) {
    std::vector<Lit> lits;
    for (int d : c) lits.push_back(to_lit(d));
    return Clause_new(false, 0, lits, false, false);
  };
  auto* chain =
      new proof::BooleanResolutionChain(new proof::ClauseHyp(mk({1, 2})));
  chain->add_to_chain(to_lit(1), new proof::ClauseHyp(mk({-1})));
  // {1 2} resolved with {-1} on 1 needs ~pivot in the current clause:
  // pivot -1 is right, pivot 1 is not.
  EXPECT_FALSE(l.solver->check_unsat_proof(chain, nullptr));
  chain->release();
  auto* good = new proof::BooleanResolutionChain(new proof::ClauseHyp(mk({1})));
  // The pivot is written as it occurs in the added clause. Here -1 meets the 1 of the current
  // clause and nothing is left.
  good->add_to_chain(to_lit(-1), new proof::ClauseHyp(mk({-1})));
  EXPECT_TRUE(l.solver->check_unsat_proof(good, nullptr));
  // A derivation of a non-empty clause is no refutation.
  auto* partial =
      new proof::BooleanResolutionChain(new proof::ClauseHyp(mk({1, 2})));
  // Resolving {1, 2} with {-1} on -1 leaves {2}.
  partial->add_to_chain(to_lit(-1), new proof::ClauseHyp(mk({-1})));
  EXPECT_FALSE(l.solver->check_unsat_proof(partial, nullptr));
  // Assuming -2 makes the remaining {2} false, so the same chain now counts as a refutation.
  std::vector<Lit> as{to_lit(-2)};
  EXPECT_TRUE(l.solver->check_unsat_proof(partial, &as));
  good->release();
  partial->release();
}

TEST(Proofs, PreprocessorExcludesProofs) {
  Configuration cfg;
  cfg.proof_generation = true;
  cfg.dpll.preprocessor.mode = 1;
  try {
    // The options are read in the constructor, so both must be set before it runs and the
    // exception is expected here, not from solve.
    DpllSolver s(&cfg.dpll, nullptr);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(),
                 "proof generation is not compatible with SAT-level "
                 "preprocessing");
  }
}

}  // namespace
}  // namespace drvk::dpll::testing
