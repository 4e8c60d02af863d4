// Verdicts, models, incrementality, assumptions and all-SAT checked against
// cadical and brute force.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <random>
#include <regex>
#include <set>
#include <sstream>

#include "engine/dpll/terminationtest.h"
#include "tests/engine/dpll/cnf.h"
#include "tests/engine/dpll/harness.h"

namespace drvk::dpll::testing {
namespace {

struct Family {
  const char* name;
  Cnf cnf;
};

std::vector<Family> ci_families() {
  std::vector<Family> f;
  // The random 3-SAT sizes keep about 4.3 to 4.6 clauses per variable, close to the threshold
  // where satisfiable and unsatisfiable instances are both common.
  for (std::uint32_t s = 1; s <= 3; ++s) {
    f.push_back({"uf20", random_ksat(20, 91, 3, s)});
    f.push_back({"uf50", random_ksat(50, 218, 3, 100 + s)});
    f.push_back({"uf100", random_ksat(100, 430, 3, 200 + s)});
    f.push_back({"flat30", colouring(30, 60, 3, 300 + s)});
    f.push_back({"parity", parity(24, s % 2 == 0, 400 + s)});
  }
  // One pigeon more than there are holes, so all three are unsatisfiable.
  f.push_back({"php54", pigeonhole(5, 4)});
  f.push_back({"php65", pigeonhole(6, 5)});
  f.push_back({"php76", pigeonhole(7, 6)});
  // Contradictory parities over the same variables.
  Cnf both = parity(12, true, 7);
  Cnf odd = parity(12, false, 7);
  // Both formulas share variables 1 to 12, while the auxiliary ones of the second must not collide
  // with those of the first. Adding the shift sends variable 13 to both.num_vars + 1, the first
  // free number.
  const int shift = both.num_vars - 12;
  for (auto c : odd.clauses) {
    for (int& l : c) {
      int v = std::abs(l);
      // The shift is applied to the variable and the sign is put back afterwards, so -13 moves
      // away from zero just as 13 does.
      if (v > 12) l = l > 0 ? v + shift : -(v + shift);
    }
    both.add(c);
  }
  f.push_back({"parity-clash", both});
  // Multiplier circuits: factoring a product of two primes (sat) and a
  // prime (unsat) with each form, and a miter of the two forms.
  std::mt19937 rng(5);
  for (Multiplier form : {Multiplier::array, Multiplier::shift_add}) {
    std::uint64_t p = random_prime(32, 64, rng), q = random_prime(32, 64, rng);
    f.push_back({"factor-sat", factoring(6, p * q, form)});
    f.push_back(
        {"factor-unsat", factoring(6, random_prime(1024, 2048, rng), form)});
  }
  f.push_back({"miter", multiplier_miter(4)});
  return f;
}

// A few small instances of the shared SATLIB corpus, sat and unsat.
std::vector<std::string> shipped_cnfs() {
  std::vector<std::string> out;
  for (const char* name :
       {"dimacs/aim-50-1_6-no-1.cnf", "dimacs/dubois20.cnf",
        "dimacs/par8-1.cnf", "flat/flat30-1.cnf", "uf50/uf50-01.cnf",
        "uuf50/uuf50-01.cnf"})
    out.push_back(std::string(VESKO_SHARED_DATA "/cnf/") + name);
  return out;
}

// Verdict and model of one configuration against cadical's verdict.
void check_instance(const std::string& name, const Cnf& cnf, int expected,
                    int mode, int restarts) {
  // Each configuration gets a fresh solver, so nothing learnt under one mode or restart strategy
  // helps another.
  Loaded l(mode, restarts);
  l.load(cnf);
  bool sat = l.solver->solve();
  SCOPED_TRACE(name + " mode " + std::to_string(mode) + " restarts " +
               std::to_string(restarts));
  // A negative value means cadical gave no verdict. The comparison is then dropped, but a model is
  // still checked against the clauses.
  if (expected >= 0) {
    // 10 and 20 are the usual SAT solver exit codes for satisfiable and unsatisfiable. A mismatch
    // leaves only this helper, and the caller goes on with the next configuration.
    ASSERT_EQ(sat ? 10 : 20, expected);
  }
  if (sat) {
    bool all = false;
    std::vector<bool> m = l.model(cnf.num_vars, &all);
    EXPECT_TRUE(all) << "unassigned variable in the model";
    EXPECT_TRUE(satisfies(cnf, m));
  }
}

TEST(Verdicts, GeneratedFamiliesAllModes) {
  for (const Family& f : ci_families()) {
    // The reference verdict does not depend on mode or restarts, so it is computed once for the
    // twelve configurations of an instance.
    int expected = cadical_verdict(f.cnf);
    for (int mode = 0; mode <= 2; ++mode)
      for (int r = 0; r <= 3; ++r)
        check_instance(f.name, f.cnf, expected, mode, r);
  }
}

TEST(Verdicts, ShippedSatlibFiles) {
  std::vector<std::string> files = shipped_cnfs();
  ASSERT_FALSE(files.empty());
  for (const std::string& path : files) {
    Cnf cnf = read_dimacs_file(path);
    int expected = cadical_verdict(cnf);
    for (int mode = 0; mode <= 2; ++mode)
      for (int r = 0; r <= 3; ++r)
        check_instance(std::filesystem::path(path).filename(), cnf, expected,
                       mode, r);
  }
}

// Random 3-SAT whose clauses are padded with 62 literals that level 0 makes
// false, on variables numbered below the core's: each clause is long, its
// false padding comes first, and its core literals are found behind it
// again after every backjump.
TEST(Verdicts, LongClausesWithFalsePrefixes) {
  constexpr int pad = 62;
  for (std::uint32_t s = 1; s <= 6; ++s) {
    Cnf core = random_ksat(90, 383, 3, 500 + s);
    Cnf cnf;
    for (auto c : core.clauses) {
      std::vector<int> lits;
      for (int v = 1; v <= pad; ++v) lits.push_back(v);
      // Core variables move up behind the padding, keeping their sign: 5 becomes 67 and -5 becomes
      // -67.
      for (int l : c) lits.push_back(l > 0 ? l + pad : l - pad);
      cnf.add(lits);
    }
    // The units follow the long clauses on purpose. Added first, they would make the padding false
    // before the clauses reach the solver.
    for (int v = 1; v <= pad; ++v) cnf.add({-v});
    // In any model the padding is false, so the padded formula has the verdict of its core, and
    // cadical gets the smaller one.
    const int expected = cadical_verdict(core);
    // Mode 0 runs without the preprocessor, which could otherwise simplify the padding away before
    // the search.
    for (int r = 0; r <= 3; ++r)
      check_instance("padded uf90 seed " + std::to_string(s), cnf, expected,
                     0, r);
  }
}

TEST(Verdicts, EmptyAndTrivialClauses) {
  Loaded l;
  l.vars(2);
  l.add({1, -1});  // tautology: accepted, not stored
  EXPECT_TRUE(l.solver->problem_clauses().empty());
  l.add({1});  // a unit at level 0 without preprocessor is only assigned
  EXPECT_TRUE(l.solver->problem_clauses().empty());
  EXPECT_TRUE(l.solver->is_true(Lit(0, false)));
  l.add({1, 2});  // satisfied at level 0: not stored
  EXPECT_TRUE(l.solver->problem_clauses().empty());
  EXPECT_TRUE(l.solver->solve());
  // The empty clause is added with no point open, so the contradiction sits at level 0 and every
  // later solve must fail as well, hence the two calls.
  l.add({});
  EXPECT_EQ(l.solver->get_unsat_level(), 0);
  EXPECT_FALSE(l.solver->solve());
  EXPECT_FALSE(l.solver->solve());

  Loaded p(1);
  p.vars(1);
  p.add({1});  // with a preprocessor the unit is also stored
  EXPECT_EQ(p.solver->problem_clauses().size(), 1u);
}

TEST(Limits, ConflictLimitStopsTheCheck) {
  Loaded l;
  l.load(pigeonhole(6, 5));
  // The 1 is the conflict limit, and a 0 in that place means no limit. The final false asks for no
  // assignment to be kept, so the solver must be back at level 0 afterwards.
  lbool r = l.solver->solve_limited({}, 1, 0, 0, false);
  EXPECT_EQ(r, l_Undef);
  EXPECT_EQ(l.solver->decision_level(), 0u);
  // The interrupted solver goes on to a real verdict, so stopping early must not leave it in a
  // half-finished state.
  EXPECT_EQ(l.solver->solve_limited({}, 0, 0, 0, false), l_False);
}

// The final conflict is a subset of the negated assumptions that cadical
// confirms unsatisfiable with the clauses.
TEST(Assumptions, FinalConflictIsAnUnsatisfiableSubset) {
  std::mt19937 rng(5);
  int unsat_seen = 0;
  for (int round = 0; round < 12; ++round) {
    Cnf cnf = random_ksat(40, 150, 3, 1000 + round);
    // Verdict without assumptions, needed at the end to show that a failed solve under assumptions
    // leaves the clauses as they were.
    const int plain = cadical_verdict(cnf);
    std::vector<int> assumptions;
    std::set<int> used;
    while (assumptions.size() < 8) {
      int v = static_cast<int>(rng() % 40) + 1;
      // A variable is drawn at most once, so the assumptions cannot contradict each other, as 4
      // and -4 would.
      if (!used.insert(v).second) continue;
      assumptions.push_back(rng() % 2 ? v : -v);
    }
    const int expected = cadical_verdict(cnf, assumptions);
    for (int mode = 0; mode <= 2; mode += 2) {
      Loaded l(mode);
      l.load(cnf);
      std::vector<Lit> as;
      for (int a : assumptions) as.push_back(to_lit(a));
      bool sat = l.solver->solve(as);
      if (expected >= 0) {
        ASSERT_EQ(sat ? 10 : 20, expected);
      }
      if (sat) {
        bool all = false;
        std::vector<bool> m = l.model(cnf.num_vars, &all);
        EXPECT_TRUE(all);
        EXPECT_TRUE(satisfies(cnf, m));
        // Assumption -4 needs m[3] false, since DIMACS variable 4 has index 3.
        for (int a : assumptions) EXPECT_EQ(m[std::abs(a) - 1], a > 0);
        continue;
      }
      ++unsat_seen;
      std::vector<int> core;
      for (Lit f : l.solver->get_final_conflict()) {
        // The conflict holds negated assumptions. For assumption 7 it contains -7, and negating
        // that gives 7 back for the lookup and for cadical.
        int d = to_dimacs(~f);
        EXPECT_NE(std::find(assumptions.begin(), assumptions.end(), d),
                  assumptions.end())
            << "final conflict literal is not a negated assumption";
        core.push_back(d);
      }
      // Feeds only the reported assumptions back to cadical. The core may be empty when the
      // clauses are unsatisfiable by themselves.
      int core_verdict = cadical_verdict(cnf, core);
      if (core_verdict >= 0) {
        EXPECT_EQ(core_verdict, 20);
      }
      // The solver is usable again afterwards.
      EXPECT_EQ(l.solver->solve(), plain == 10);
    }
  }
  EXPECT_GT(unsat_seen, 0);
}

// An assumption over no variable of the engine (the undefined literal, for
// one) must stop at the check, not index the per-variable arrays.
TEST(Assumptions, UnknownVariableIsRefused) {
  for (int mode = 0; mode <= 2; mode += 2) {
    Loaded l(mode);
    l.load(random_ksat(10, 20, 3, 7));
    // Ten variables exist, with indices 0 to 9, so index 10 is the first one out of range and is
    // tried under both signs.
    for (Lit bad : {lit_Undef, lit_Error, Lit(10, false), Lit(10, true)}) {
      // The death test runs its statement in a child process, so the parent's solver survives for
      // the next literal.
      EXPECT_DEATH(l.solver->solve({to_lit(1), bad}),
                   "assumption over an unknown variable")
          << "mode " << mode << " literal code " << bad.code();
    }
  }
}

// Random push / add / solve / pop sequences against cadical on the clauses
// active at each solve. The last round adds clauses in bursts, so that a
// pop removes many clauses at once.
TEST(Incremental, RandomSequencesAgreeWithCadical) {
  for (int mode = 0; mode <= 2; ++mode) {
    std::mt19937 rng(77 + mode);
    for (int round = 0; round < 4; ++round) {
      // Modes 0 and 2 go through strategies 0, 1, 2, 3 over the four rounds, and mode 1 through 1,
      // 2, 3, 0.
      Loaded l(mode, (round + mode % 2) % 4);
      const int n = 30;
      const int burst = round == 3 ? 24 : 1;
      l.vars(n);
      // Mirror of the solver's stack: frames[0] holds the permanent clauses, and each open point
      // has one more frame. Every push and pop must be applied to both.
      std::vector<std::vector<std::vector<int>>> frames(1);
      for (int step = 0; step < 32; ++step) {
        // Of ten values, 0 to 4 add clauses, 5 and 6 push, 7 pops and the rest solve. With no
        // point open, 7 solves too, so the base frame is never popped.
        unsigned op = rng() % 10;
        if (op < 5) {
          for (int b = 0; b < burst; ++b) {
            std::vector<int> c;
            std::set<int> used;
            int k = burst > 1 ? 3 : 2 + static_cast<int>(rng() % 2);
            while (static_cast<int>(c.size()) < k) {
              int v = static_cast<int>(rng() % n) + 1;
              // Distinct variables rule out tautologies and repeated literals, so a clause has
              // exactly k different literals.
              if (!used.insert(v).second) continue;
              c.push_back(rng() % 2 ? v : -v);
            }
            l.add(c);
            frames.back().push_back(c);
          }
        } else if (op < 7) {
          l.solver->push_backtrack_point();
          frames.emplace_back();
        } else if (op < 8 && frames.size() > 1) {
          l.solver->pop_backtrack_point();
          frames.pop_back();
        } else {
          Cnf active;
          // Set by hand because the active clauses may not mention every variable, whereas the
          // model must still have a value for all n.
          active.num_vars = n;
          for (auto& fr : frames)
            for (auto& c : fr) active.add(c);
          bool sat = l.solver->solve();
          int expected = cadical_verdict(active);
          SCOPED_TRACE("mode " + std::to_string(mode) + " round " +
                       std::to_string(round) + " step " + std::to_string(step));
          if (expected >= 0) {
            ASSERT_EQ(sat ? 10 : 20, expected);
          }
          if (sat) {
            bool all = false;
            std::vector<bool> m = l.model(n, &all);
            EXPECT_TRUE(all);
            EXPECT_TRUE(satisfies(active, m));
          }
        }
      }
      std::vector<int> bps;
      while (l.solver->num_btpoints() > 0) l.solver->pop_backtrack_point();
      l.solver->get_backtrack_points(bps);
      EXPECT_TRUE(bps.empty());
      // Open points take variables of their own. After the last pop these must be given back,
      // leaving just the n created at the start.
      EXPECT_EQ(l.solver->next_var(), static_cast<std::size_t>(n));
    }
  }
}

// Counts models projected on the first variables through a hook.
class CountingHook : public AllSatModelFoundHook {
 public:
  bool operator()(const std::vector<TheoryLit>& m) const override {
    models.push_back(m.size());
    // True asks for the next model, while false, as in the other hook, ends the enumeration.
    return true;
  }
  // Mutable because the hook is called through a const operator. It stores the size of each model,
  // though the test uses only how many there are.
  mutable std::vector<std::size_t> models;
};

// Terms are only keys here: distinct addresses stand for distinct atoms.
const Term_* fake_term(int i) {
  // Only the first word of a term (its id) is read, by the hash.
  static std::uint64_t ids[64] = {};
  // The table has 64 entries, so i must stay below that; the largest problem here has 17
  // variables. Adding 1 keeps the id 0 unused.
  ids[i] = static_cast<std::uint64_t>(i) + 1;
  return reinterpret_cast<const Term_*>(&ids[i]);
}

TEST(AllSat, CountsMatchBruteForce) {
  for (int round = 0; round < 12; ++round) {
    const int n = 12 + round % 6;
    Cnf cnf = random_ksat(n, 2 * n + round, 3, 500 + round);
    // Up to three trailing variables are left out of the projection, so models that differ only in
    // those count once. In round 3, n is 15 and project is 12.
    const int project = n - round % 4;
    std::uint64_t expected = brute_force_count(cnf, project);
    for (int mode = 0; mode <= 2; ++mode) {
      Loaded l(mode);
      std::vector<int> important;
      for (int v = 0; v < cnf.num_vars; ++v) {
        int var = -1;
        // Enumerated variables are created through a term, as the hook receives its models as
        // theory literals. The others need no term.
        if (v < project) {
          l.solver->make_proxy(fake_term(v), &var);
          important.push_back(var);
        } else {
          var = l.solver->new_var();
        }
        // The clauses are added by number, with variable d at index d - 1, so a different creation
        // order would make the count meaningless.
        ASSERT_EQ(var, v);
      }
      for (const auto& c : cnf.clauses) l.add(c);
      CountingHook hook;
      int count = l.solver->allsat(&hook, important);
      SCOPED_TRACE("round " + std::to_string(round) + " mode " +
                   std::to_string(mode));
      if (expected == 0) {
        EXPECT_EQ(count, 0);
      } else {
        EXPECT_EQ(static_cast<std::uint64_t>(count), expected);
        // The hook must run once for each projected model, in agreement with the returned count.
        EXPECT_EQ(hook.models.size(), expected);
      }
    }
  }
}

class StopHook : public AllSatModelFoundHook {
 public:
  bool operator()(const std::vector<TheoryLit>&) const override {
    return false;
  }
};

TEST(AllSat, HookStopAndEmptyEngine) {
  Loaded e;
  CountingHook hook;
  // An engine without variables answers -2, which is distinct from the 0 of an unsatisfiable
  // problem.
  EXPECT_EQ(e.solver->allsat(&hook, {}), -2);
  Loaded l;
  int v = -1;
  l.solver->make_proxy(fake_term(0), &v);
  StopHook stop;
  // The single free variable has two models. The hook refuses the first, and the refusal reaches
  // the caller as an exception, not as a partial count.
  EXPECT_THROW(l.solver->allsat(&stop, {v}), DpllSolver::interrupted);
  // The enumeration state is reset: a plain solve works.
  EXPECT_TRUE(l.solver->solve());
}

}  // namespace
}  // namespace drvk::dpll::testing

namespace drvk::dpll::testing {
namespace {

TEST(Logging, SectionAndLevels) {
  std::ostringstream out;
  Logger logger;
  logger.set_stream(&out);
  // Verbosity 2 lets the search header and the table rule through but holds back the decision
  // lines, which need 3.
  logger.set_verbosity(2);
  logger.enable_section("DPLL");
  Loaded l;
  l.solver->set_logger(&logger, "DPLL", "<p> ");
  l.load(pigeonhole(4, 3));
  EXPECT_FALSE(l.solver->solve());
  const std::string text = out.str();
  EXPECT_NE(text.find("<p> searching (vars: "), std::string::npos);
  EXPECT_NE(text.find(std::string(77, '=')), std::string::npos);
  EXPECT_EQ(text.find("branching on: "), std::string::npos);  // level 3
  std::ostringstream quiet;
  Logger other;
  other.set_stream(&quiet);
  other.set_verbosity(4);
  // A higher verbosity does not help here: the solver logs under a section that was not enabled,
  // so nothing may be written.
  other.enable_section("NORM");
  Loaded m;
  m.solver->set_logger(&other, "DPLL", "");
  m.load(pigeonhole(3, 3));
  EXPECT_TRUE(m.solver->solve());
  EXPECT_TRUE(quiet.str().empty());
}

// At level 3 every decision is a line of its own; restarts under the
// agility strategy print the agility with three digits.
TEST(Logging, DecisionAndRestartLines) {
  std::ostringstream out;
  Logger logger;
  logger.set_stream(&out);
  logger.set_verbosity(3);
  logger.enable_section("DPLL");
  Loaded l(0, 2);
  l.solver->set_logger(&logger, "DPLL", "<p> ");
  l.load(pigeonhole(7, 6));
  EXPECT_FALSE(l.solver->solve());
  std::istringstream lines(out.str());
  const std::regex decision("<p> branching on: ~?[0-9]+");
  const std::regex restart(
      "<p> restarting \\(after [0-9]+ conflicts, with agility "
      "[-0-9.e]+ and luby unit [0-9]+\\)");
  int decisions = 0, restarts = 0;
  // The patterns are matched against whole lines, so two messages run together on one line would
  // fail even though each is present.
  for (std::string line; std::getline(lines, line);) {
    if (line.find("branching on: ") != std::string::npos) {
      EXPECT_TRUE(std::regex_match(line, decision)) << line;
      ++decisions;
    }
    if (line.find("restarting (") != std::string::npos) {
      EXPECT_TRUE(std::regex_match(line, restart)) << line;
      // Skips the eight characters of "agility " and takes the text up to the next blank, so
      // "agility 0.25 and" gives 0.25.
      const auto at = line.find("agility ") + 8;
      const std::string a = line.substr(at, line.find(' ', at) - at);
      std::ostringstream three;
      // Printing the parsed number again with three significant digits must give the same text. A
      // value such as 0.12345 would come back as 0.123 and fail.
      three << std::setprecision(3) << std::stod(a);
      EXPECT_EQ(three.str(), a);
      ++restarts;
    }
  }
  EXPECT_GT(decisions, 0);
  EXPECT_GT(restarts, 1);
}

}  // namespace
}  // namespace drvk::dpll::testing

namespace drvk::dpll::testing {
namespace {

// Stays quiet for n calls and throws on the next one. With 3, the counter goes 2, 1, 0 and the
// fourth call takes it to -1. It remains negative, so later calls throw as well.
class StopAfter : public TerminationTest {
 public:
  explicit StopAfter(int n) : left(n) {}
  void operator()() const override {
    if (--left < 0)
      throw TerminationTest::terminated("user-requested termination");
  }
  mutable int left;
};

TEST(Search, TerminationTestStopsTheSearch) {
  Loaded l;
  // The instance has to be hard enough for the test to be polled a fourth time before the search
  // reaches its verdict.
  l.load(pigeonhole(8, 7));
  StopAfter stop(3);
  l.solver->set_termination_test(&stop);
  EXPECT_THROW(l.solver->solve(), TerminationTest::terminated);
}

TEST(Search, PreferredVariablesAreDecidedFirst) {
  Loaded l;
  l.vars(4);
  l.add({1, 2, 3, 4});
  // Any one of four variables can satisfy the clause, so variable 2 is certain to be true only if
  // it is decided first and with this polarity.
  l.solver->set_polarity(2, l_True);
  l.solver->add_preferred_for_branching(2);
  ASSERT_TRUE(l.solver->solve());
  EXPECT_EQ(l.solver->get_model_value(2), l_True);
}

TEST(Search, DecisionDependenciesFollowAndUndo) {
  Loaded l;
  l.vars(3);
  l.solver->push_backtrack_point();
  l.solver->set_decision_var(0, false);
  l.solver->set_decision_var_dep(1, 0);
  // Registered twice on purpose: the repeat must not disturb switching the variable off, on again,
  // or undoing the dependency.
  l.solver->set_decision_var_dep(1, 0);
  EXPECT_FALSE(l.solver->is_decision_var(1));
  // Variable 1 follows variable 0 in both directions, so it becomes a decision variable again
  // without being named.
  l.solver->set_decision_var(0, true);
  EXPECT_TRUE(l.solver->is_decision_var(1));
  l.solver->pop_backtrack_point();
  // Switched off again only after the pop, to show that variable 1 no longer follows.
  l.solver->set_decision_var(0, false);
  EXPECT_TRUE(l.solver->is_decision_var(1));  // the dependency is gone
}

TEST(Clauses, RemoveClausesKeepsReasons) {
  Loaded l;
  l.vars(3);
  std::vector<Lit> a{to_lit(-1), to_lit(2)};
  std::vector<Lit> b{to_lit(2), to_lit(3)};
  Clause* ca = l.solver->add_clause_inplace(a, false, false);
  l.add({1});  // x2 follows with reason ca
  Clause* cb = l.solver->add_clause_inplace(b, false, false);
  ASSERT_NE(ca, nullptr);
  ASSERT_EQ(cb, nullptr);  // satisfied at level 0 by x2
  hsh::HashSet<const Clause*> s;
  s.insert(ca);
  // Zero clauses are removed although one was asked for. Dropping ca would leave the assignment of
  // x2 pointing to a reason that no longer exists.
  EXPECT_EQ(l.solver->remove_clauses(s), 0u);  // the reason of x2 stays
  EXPECT_EQ(l.solver->problem_clauses().size(), 1u);
}

}  // namespace
}  // namespace drvk::dpll::testing

namespace drvk::dpll::testing {
namespace {

// Runs the tool through the shell on a temporary input file and returns its standard output. The
// exit status goes to code, or -1 if the process did not exit normally.
std::string run_tool(const std::string& args, const std::string& input,
                     int* code) {
  char in_path[] = "/tmp/dpll_tool_in_XXXXXX";
  // mkstemp replaces the X characters in place, so in_path must be a writable array and names the
  // real file only from here on.
  int fd = mkstemp(in_path);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, input.data(), input.size()),
            static_cast<ssize_t>(input.size()));
  // Closed before the tool starts, and the output is read only after std::system has returned, so
  // neither file is used from both sides at once.
  close(fd);
  std::string out_path = std::string(in_path) + ".out";
  std::string cmd = std::string(DPLL_DIMACS_TOOL) + " " + args + " " + in_path +
                    " > " + out_path;
  int st = std::system(cmd.c_str());
  *code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  std::ifstream f(out_path);
  std::stringstream ss;
  ss << f.rdbuf();
  unlink(in_path);
  unlink(out_path.c_str());
  return ss.str();
}

TEST(DimacsTool, VerdictsModelsAndIncrementalScripts) {
  int code = 0;
  // The unit -1 leaves 2 as the only way to satisfy the first clause, so the printed model is
  // fixed.
  EXPECT_EQ(run_tool("", "p cnf 2 2\n1 2 0\n-1 0\n", &code),
            "s SATISFIABLE\nv -1 2 0\n");
  EXPECT_EQ(code, 10);
  // Clause lines read as a stream reads numbers: a sign, any blanks, a
  // clause across lines; a token too large for a long ends its line.
  EXPECT_EQ(
      run_tool("", "c x\r\np cnf 3 3\r\n+1\t-2\r\n 0 2 3 0 -1\r\n\t-3 0\n",
               &code),
      "s SATISFIABLE\nv -1 -2 3 0\n");
  // The oversized number discards the rest of its line, including "-2 0". Had that clause been
  // read, {1, 2}, {-1} and {-2} would be unsatisfiable.
  EXPECT_EQ(
      run_tool("", "p cnf 2 2\n1 2 0 -1 0 99999999999999999999 -2 0\n", &code),
      "s SATISFIABLE\nv -1 2 0\n");
  EXPECT_EQ(
      run_tool("-o dpll.preprocessor.mode=2", "p cnf 1 2\n1 0\n-1 0\n", &code),
      "s UNSATISFIABLE\n");
  EXPECT_EQ(code, 20);
  // Inside the point, -1 forces 2, so assuming -2 fails and the "f" line names the negated
  // assumption. After the pop -1 is gone, and the same assumption succeeds with 1 true.
  const char* script =
      "p cnf 3 0\n1 2 0\npush\n-1 0\nsolve 0\nsolve -2 0\npop\nsolve -2 0\n";
  EXPECT_EQ(run_tool("-i", script, &code),
            "s SATISFIABLE\nv -1 2 -3 0\ns UNSATISFIABLE\nf 2 0\n"
            "s SATISFIABLE\nv 1 -2 -3 0\n");
  run_tool("-o no.such=1", "p cnf 1 0\n", &code);
  EXPECT_EQ(code, 1);
}

}  // namespace
}  // namespace drvk::dpll::testing

namespace drvk::dpll::testing {
namespace {

TEST(BacktrackPoints, ActivationFalseAtLevelZero) {
  for (int mode = 0; mode <= 2; mode += 2) {
    Loaded l(mode);
    l.vars(3);
    l.add({1});
    l.add({-2, 3});
    l.solver->push_backtrack_point();
    l.add({-1});  // the point's activation literal becomes false at level 0
    EXPECT_FALSE(l.solver->solve());
    // The contradiction needs the clause of the one open point, so the level is 1 and not 0.
    EXPECT_EQ(l.solver->get_unsat_level(), 1);
    l.solver->pop_backtrack_point();
    // -1 means that no contradiction is known, so the pop must also withdraw the one found inside
    // the point.
    EXPECT_EQ(l.solver->get_unsat_level(), -1);
    // Assuming 2 makes 3 true through {-2, 3}. Index 0 is true by the permanent unit, which must
    // have survived the pop.
    ASSERT_TRUE(l.solver->solve(std::vector<Lit>{to_lit(2)}));
    EXPECT_EQ(l.solver->get_model_value(0), l_True);
    EXPECT_EQ(l.solver->get_model_value(2), l_True);
  }
}

TEST(BacktrackPoints, UnsatLevelFollowsPops) {
  Loaded l;
  l.vars(2);
  l.solver->push_backtrack_point();
  l.solver->push_backtrack_point();
  l.add({1});
  l.add({-1});
  EXPECT_FALSE(l.solver->solve());
  // Both clauses belong to the second point, so closing that one alone is enough to make the
  // problem satisfiable again.
  EXPECT_EQ(l.solver->get_unsat_level(), 2);
  l.solver->pop_backtrack_point();
  EXPECT_EQ(l.solver->get_unsat_level(), -1);
  EXPECT_TRUE(l.solver->solve());
  l.solver->pop_backtrack_point();
  // With no point left open the empty clause is permanent, unlike the contradiction above.
  l.add({});
  EXPECT_EQ(l.solver->get_unsat_level(), 0);
  l.solver->push_backtrack_point();
  l.solver->pop_backtrack_point();
  EXPECT_EQ(l.solver->get_unsat_level(), 0);  // a 0 never goes back
  EXPECT_FALSE(l.solver->solve());
}

}  // namespace
}  // namespace drvk::dpll::testing
