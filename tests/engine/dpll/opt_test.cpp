// The optimising SAT solver with a search over a unary cost: c_i (i = 1..K)
// means "cost at least i"; x_j forces c_{w_j}. The optimum is checked by
// enumeration.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "engine/dpll/optdpllsolver.h"
#include "engine/opt/optsearch.h"
#include "engine/theory/theorymanager.h"
#include "tests/engine/dpll/cnf.h"
#include "tests/engine/dpll/harness.h"
#include "tests/engine/theory/inertoptsearch.h"

namespace drvk::dpll::testing {
namespace {

// Highest cost the ladder can express. K + 1, here 7, stands for "no model found yet" in best and
// in the brute-force result.
constexpr int K = 6;

class UnarySearch : public opt::InertOptSearch<opt::OptSearch> {
 public:
  explicit UnarySearch(int first_cost_var)
      : InertOptSearch(nullptr, nullptr), c0(first_cost_var) {}

  bool theory_solver_enabled() const override { return enabled; }
  bool search_should_start() const override { return !started; }
  void search_start() override { started = true; }
  // The optimum lies between lo and best, so the search ends when they meet. If the first step
  // finds no model, lo is raised to K + 1 and it ends at once.
  bool search_should_continue() const override { return lo < best; }
  bool search_was_sat() const override { return best <= K; }
  search_step search_propose_next_step() override {
    // A binary step needs a model to start from and a gap to halve. With lo = 0 and best = 6 the
    // pivot is 3, so the step asks for cost at most 3, and a failure raises lo to 4.
    return search_was_sat() && best - lo >= 2 ? BINARY : LINEAR;
  }
  void search_step_start(search_step s) override {
    step = s;
    pivot = (lo + best) / 2;
  }
  // cost < best, that is not c_best.
  Lit search_get_linear_step_lit(bool second) override {
    // Before the first model best is 7 and there is no c_7 to negate, so the step runs unbounded.
    // A best of 0 cannot be improved and needs no literal either.
    if (second || best > K || best < 1) return lit_Undef;
    // c_i is engine variable c0 + i - 1, hence the - 1. In the binary step it cancels against the
    // + 1 of c_{pivot+1}.
    return Lit(c0 + best - 1, true);
  }
  // cost <= pivot, that is not c_{pivot+1}.
  Lit search_get_binary_step_lit(bool second) override {
    if (second || step != BINARY || pivot + 1 > K) return lit_Undef;
    return Lit(c0 + pivot, true);
  }
  // Nothing costs less than best, so the lower bound jumps to it and the search is over.
  void search_step_unsat() override { lo = best; }
  void search_step_unsat_pivot() override { lo = pivot + 1; }

  int c0;
  bool enabled = true;
  bool started = false;
  // Lower bound on the cost, raised only by steps that turn out unsatisfiable, while best is
  // lowered only by models.
  int lo = 0;
  int best = K + 1;
  int pivot = 0;
  search_step step = LINEAR;
  int models = 0;
};

// Hands each model to the searches: the cost is the number of true c_i.
class ReportingTheory : public TheoryManager {
 public:
  explicit ReportingTheory(DpllSolver* s) : solver(s) {}
  void tell_atom(const Term_*, int) override {}
  void retract_atom(const Term_*, int) override {}
  void do_assume(Lit, bool) override {}
  void optimization_is_sat(
      std::vector<opt::OptSearch*>::iterator first,
      std::vector<opt::OptSearch*>::iterator last) override {
    for (auto it = first; it != last; ++it) {
      auto* s = static_cast<UnarySearch*>(*it);
      int cost = 0;
      // Keeps the highest true index. This equals the count because the ladder clauses make every
      // lower c_i true as well.
      for (int i = 0; i < K; ++i)
        if (solver->get_model_value(s->c0 + i) == l_True) cost = i + 1;
      ++s->models;
      // The minimum keeps best from rising if a later model is more expensive.
      s->best = std::min(s->best, cost);
    }
  }
  DpllSolver* solver;
};

// Random clauses over x_1..x_n, weights in 1..K, the unary ladder.
Cnf weighted_problem(int n, std::uint32_t seed, std::vector<int>& weights) {
  std::mt19937 rng(seed);
  Cnf cnf = random_ksat(n, 3 * n, 3, seed);
  // Cuts about a third of the three-literal clauses down to two, drawing from a generator separate
  // from the one inside random_ksat.
  for (auto& c : cnf.clauses)
    if (c.size() == 3 && rng() % 3 == 0) c.pop_back();
  weights.clear();
  for (int j = 0; j < n; ++j)
    weights.push_back(1 + static_cast<int>(rng() % K));
  for (int i = 1; i < K; ++i) cnf.add({-(n + i + 1), n + i});  // c_{i+1} -> c_i
  // With n = 12 and weight 3, x_1 gives the clause {-1, 15}: x_1 forces c_3, and the ladder then
  // forces c_2 and c_1.
  for (int j = 0; j < n; ++j) cnf.add({-(j + 1), n + weights[j]});
  cnf.num_vars = n + K;
  return cnf;
}

// Enumerates the x variables only, since the cheapest ladder for an assignment is fixed by its
// largest weight. Returns K + 1 if no assignment satisfies the clauses.
int brute_optimum(const Cnf& cnf, int n, const std::vector<int>& w) {
  int best = K + 1;
  std::vector<bool> m(cnf.num_vars);
  for (std::uint32_t bits = 0; bits < (1u << n); ++bits) {
    int cost = 0;
    for (int j = 0; j < n; ++j) {
      m[j] = (bits >> j) & 1u;
      if (m[j]) cost = std::max(cost, w[j]);
    }
    // Sets the least ladder allowed, for cost 3 just c_1 to c_3. A higher c_i would only raise the
    // cost.
    for (int i = 1; i <= K; ++i) m[n + i - 1] = i <= cost;
    if (satisfies(cnf, m)) best = std::min(best, cost);
  }
  return best;
}

TEST(OptDpll, FindsTheOptimum) {
  for (std::uint32_t seed = 0; seed < 12; ++seed) {
    const int n = 12;
    std::vector<int> w;
    Cnf cnf = weighted_problem(n, 40 + seed, w);
    Configuration cfg;
    cfg.box_shuffle = seed % 2 == 0;
    opt::OptDpllSolver s(&cfg.dpll, nullptr);
    ReportingTheory tm(&s);
    s.set_theory_manager(&tm);
    for (int v = 0; v < cnf.num_vars; ++v) s.new_var();
    for (const auto& c : cnf.clauses) {
      std::vector<Lit> lits;
      for (int d : c) lits.push_back(to_lit(d));
      s.add_clause_inplace(lits, false, false);
    }
    s.push_backtrack_point();
    // The x variables take engine variables 0 to n - 1, so c_1 is variable n.
    UnarySearch search(n);
    std::vector<opt::OptSearch*> searches{&search};
    s.optimization_set(searches.begin(), searches.end());
    bool sat = s.solve(std::vector<Lit>{});
    s.optimization_unset();
    // The point closes before the plain solve below, whose verdict must be that of the clauses
    // alone, with no cost bound left behind.
    s.pop_backtrack_point();
    int expected = brute_optimum(cnf, n, w);
    SCOPED_TRACE("seed " + std::to_string(seed));
    EXPECT_EQ(sat, expected <= K);
    // Holds for unsatisfiable instances too, where both sides are K + 1.
    EXPECT_EQ(search.best, expected);
    // Meeting bounds show that the search proved the optimum and did not merely stop at a cheap
    // model.
    EXPECT_GE(search.lo, search.best);
    // The engine is a plain solver again.
    EXPECT_EQ(s.solve(), expected <= K);
  }
}

TEST(OptDpll, DisabledSearchIsNotSearched) {
  Configuration cfg;
  opt::OptDpllSolver s(&cfg.dpll, nullptr);
  for (int v = 0; v < K; ++v) s.new_var();
  UnarySearch search(0);
  // Cleared before optimization_set, which is where the search is sorted out: right after it the
  // engine is not optimising and counts the search as finished.
  search.enabled = false;
  std::vector<opt::OptSearch*> searches{&search};
  s.optimization_set(searches.begin(), searches.end());
  EXPECT_FALSE(s.is_optimizing());
  EXPECT_EQ(s.get_finished_searches().size(), 1u);
  EXPECT_TRUE(s.solve());
  EXPECT_FALSE(search.started);
  // The base engine refuses the optimisation hooks.
  DpllSolver base(&cfg.dpll, nullptr);
  EXPECT_THROW(base.optimization_unset(), Exception);
  EXPECT_THROW(base.get_conflicts(), Exception);
  EXPECT_EQ(s.get_conflicts(), s.get_stats().conflicts);
}

}  // namespace
}  // namespace drvk::dpll::testing
