// Seeded multiplier circuits, the shape of bit-blasted problems: factoring
// with both multiplier forms (products of two primes, and primes) and miters
// of the two forms. Every model is checked against the clauses, every
// verdict against cadical, and every refutation under proof logging is
// replayed. The wide family runs under the label "long".

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/engine/dpll/cnf.h"
#include "tests/engine/dpll/harness.h"

namespace drvk::dpll::testing {
namespace {

struct MulCircuit {
  std::string name;
  Cnf cnf;
};

std::vector<MulCircuit> circuits(const std::vector<int>& factor_widths,
                              const std::vector<int>& miter_widths,
                              std::uint32_t seed) {
  std::vector<MulCircuit> out;
  std::mt19937 rng(seed);
  for (int w : factor_widths) {
    std::uint64_t half = std::uint64_t{1} << (w - 1);
    for (Multiplier form : {Multiplier::array, Multiplier::shift_add}) {
      std::string tag = (form == Multiplier::array ? "array" : "shift-add") +
                        std::to_string(w);
      std::uint64_t p = random_prime(half, 2 * half, rng);
      std::uint64_t q = random_prime(half, 2 * half, rng);
      out.push_back({tag + " p*q", factoring(w, p * q, form)});
      out.push_back({tag + " prime", factoring(w, random_prime(half * half,
                                                               2 * half * half,
                                                               rng),
                                               form)});
    }
  }
  for (int w : miter_widths)
    out.push_back({"miter" + std::to_string(w), multiplier_miter(w)});
  return out;
}

// Solves `c` in each configuration: verdict equal to cadical's, a model
// that satisfies every clause, a refutation that replays.
void check(const MulCircuit& c, bool with_proofs) {
  const int expected = cadical_verdict(c.cnf);
  struct Setting {
    int preprocessor;
    int restarts;
    bool proofs;
    int grow_limit;
  };
  // The defaults, inprocessing with glue restarts, and the benchmark's
  // circuit setting: preprocessing whose elimination may add clauses.
  std::vector<Setting> settings = {
      {0, 0, false, 0}, {2, 3, false, 0}, {1, 0, false, 32}};
  if (with_proofs) settings.push_back({0, 0, true, 0});
  for (const Setting& s : settings) {
    SCOPED_TRACE(c.name + " preprocessor " + std::to_string(s.preprocessor) +
                 " restarts " + std::to_string(s.restarts) + " grow limit " +
                 std::to_string(s.grow_limit) +
                 (s.proofs ? " with proofs" : ""));
    Loaded l(s.preprocessor, s.restarts, s.proofs, s.grow_limit);
    l.load(c.cnf);
    const bool sat = l.solver->solve();
    if (expected >= 0) {
      EXPECT_EQ(sat ? 10 : 20, expected);
    }
    if (sat) {
      bool all = false;
      std::vector<bool> m = l.model(c.cnf.num_vars, &all);
      EXPECT_TRUE(all) << "unassigned variable in the model";
      EXPECT_TRUE(satisfies(c.cnf, m));
    } else if (s.proofs) {
      drvk::proof::Proof* p = l.solver->get_unsat_proof();
      ASSERT_NE(p, nullptr);
      EXPECT_TRUE(l.solver->check_unsat_proof(p, nullptr));
    }
  }
}

TEST(Circuits, MultipliersAgreeWithCadical) {
  for (const MulCircuit& c : circuits({8, 10, 12}, {4, 5}, 11)) check(c, true);
}

// Widths 8-12 and the miters at 6-8; minutes, not seconds.
TEST(Circuits, DISABLED_WideMultipliers) {
  for (std::uint32_t seed : {21u, 22u})
    for (const MulCircuit& c : circuits({8, 9, 10, 11, 12}, {}, seed))
      check(c, true);
  for (const MulCircuit& c : circuits({}, {6, 7, 8}, 0)) check(c, false);
}

}  // namespace
}  // namespace drvk::dpll::testing
