#include "engine/env/environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>

#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/dpll/dpllsolver.h"
#include "engine/dpll/terminationtest.h"
#include "engine/proofs/proofmanager.h"
#include "tests/engine/env/boolterms.h"

namespace drvk {
namespace {

using envtest::brute_force_sat;
using envtest::eval;

// A Boolean-only model knows no values of variables that top-level
// propagation eliminated, so these environments propagate nothing.
std::unique_ptr<Environment> make_env(bool shallow, bool models = true) {
  Configuration c;
  c.shallow_incrementality = shallow;
  c.bool_model_generation = models;
  c.preprocessor.toplevel_propagation = false;
  return std::make_unique<Environment>(&c, false);
}

// The assignment the model gives `vars` (an unassigned one reads false).
std::uint64_t model_assignment(Environment& env,
                               const std::vector<const Term_*>& vars) {
  std::uint64_t a = 0;
  for (std::size_t i = 0; i < vars.size(); ++i)
    if (env.get_model_value(vars[i]) == env.get_term_manager()->get_true_term())
      a |= std::uint64_t{1} << i;
  return a;
}

// Formulas of the stack that are still asserted, marks left out.
std::vector<const Term_*> live(
    const std::vector<std::vector<const Term_*>>& s) {
  std::vector<const Term_*> out;
  for (const auto& level : s) out.insert(out.end(), level.begin(), level.end());
  return out;
}

// Random push/assert/check/pop scripts, in plain and shallow mode, some
// checks under assumptions, against brute force; every satisfiable answer's
// model must satisfy the live formulas (and the assumptions).
TEST(EnvironmentScripts, RandomScriptsAgreeWithBruteForce) {
  for (bool shallow : {false, true}) {
    std::mt19937 rng(shallow ? 11 : 5);
    for (int script = 0; script < 25; ++script) {
      auto env = make_env(shallow);
      TermManager& mgr = *env->get_term_manager();
      auto vars = envtest::make_vars(mgr, 6);
      std::vector<std::vector<const Term_*>> stack(1);
      for (int step = 0; step < 40; ++step) {
        const unsigned op = rng() % 10;
        if (op < 4) {
          const Term_* f = envtest::random_formula(mgr, vars, 3, rng);
          env->assert_formula(f);
          stack.back().push_back(f);
        } else if (op < 6) {
          env->push_backtrack_point();
          stack.emplace_back();
        } else if (op < 7 && stack.size() > 1) {
          env->pop_backtrack_point();
          stack.pop_back();
        } else if (op < 9) {
          std::vector<const Term_*> fs = live(stack);
          const int got = env->check();
          const bool want = brute_force_sat(mgr, fs, vars);
          ASSERT_EQ(got, want ? 1 : 0)
              << "script " << script << " step " << step;
          if (got == 1) {
            const std::uint64_t a = model_assignment(*env, vars);
            for (const Term_* f : fs)
              ASSERT_TRUE(eval(mgr, f, vars, a))
                  << f->to_str() << " a=" << a << " step " << step;
          }
        } else {
          std::vector<TheoryLit> as;
          std::vector<const Term_*> fs = live(stack);
          for (int i = 0; i < 2; ++i) {
            const Term_* x = vars[rng() % vars.size()];
            const bool neg = rng() % 2 == 0;
            as.emplace_back(x, neg);
            fs.push_back(neg ? mgr.make_not(x) : x);
          }
          const int got = env->check_with_assumptions(as);
          const bool want = brute_force_sat(mgr, fs, vars);
          ASSERT_EQ(got, want ? 1 : 0) << "assumptions, script " << script;
          if (got == 1) {
            const std::uint64_t a = model_assignment(*env, vars);
            for (const Term_* f : fs)
              ASSERT_TRUE(eval(mgr, f, vars, a))
                  << f->to_str() << " a=" << a << " script " << script;
          } else {
            for (auto it = env->unsat_assumptions_begin();
                 it != env->unsat_assumptions_end(); ++it)
              EXPECT_TRUE(*it == as[0] || *it == as[1])
                  << (*it).term()->to_str() << (*it).negated() << " "
                  << as[0].term()->to_str() << as[0].negated() << " "
                  << as[1].term()->to_str() << as[1].negated();
          }
        }
      }
    }
  }
}

TEST(EnvironmentChecks, UnsatLevelAndLaziness) {
  auto env = make_env(false);
  TermManager& mgr = *env->get_term_manager();
  auto v = envtest::make_vars(mgr, 2);
  EXPECT_EQ(env->check(), 1) << "nothing asserted";
  env->push_backtrack_point();
  env->assert_formula(mgr.get_false_term());
  EXPECT_EQ(env->check(), 0);
  EXPECT_EQ(env->get_unsat_level(), 1);
  env->assert_formula(v[0]);
  EXPECT_EQ(env->check(), 0) << "known unsatisfiable at this depth";
  env->pop_backtrack_point();
  EXPECT_EQ(env->check(), 1);

  // A point pushed and popped between checks never reaches the solver.
  const std::size_t points = env->get_dpll_solver()->num_btpoints();
  env->push_backtrack_point();
  env->assert_formula(mgr.make_and(v[0], mgr.make_not(v[0])));
  env->pop_backtrack_point();
  EXPECT_EQ(env->check(), 1);
  EXPECT_EQ(env->get_dpll_solver()->num_btpoints(), points);
}

// A counting test that stops the work at its n-th poll.
struct StopAfter : TerminationTest {
  mutable int polls;
  explicit StopAfter(int n) : polls(n) {}
  void operator()() const override {
    if (--polls == 0) throw terminated("stopped");
  }
};

TEST(EnvironmentChecks, InterruptedCheckIsReplayedAfterARebuild) {
  for (bool shallow : {false, true}) {
    std::mt19937 rng(3);
    for (int n : {1, 3, 8}) {
      auto env = make_env(shallow);
      TermManager& mgr = *env->get_term_manager();
      auto vars = envtest::make_vars(mgr, 6);
      std::vector<const Term_*> fs;
      for (int i = 0; i < 3; ++i) {
        env->push_backtrack_point();
        fs.push_back(envtest::random_formula(mgr, vars, 5, rng));
        env->assert_formula(fs.back());
      }
      StopAfter stop(n);
      env->set_termination_test(&stop);
      EXPECT_THROW(env->check(), TerminationTest::terminated);
      EXPECT_TRUE(env->is_interrupted());
      EXPECT_EQ(env->get_status(), -1);
      env->set_termination_test(nullptr);
      const int want = brute_force_sat(mgr, fs, vars) ? 1 : 0;
      EXPECT_EQ(env->check(), want);
      // Popping after the rebuild must release exactly the popped formula.
      env->pop_backtrack_point();
      fs.pop_back();
      EXPECT_EQ(env->check(), brute_force_sat(mgr, fs, vars) ? 1 : 0)
          << "shallow " << shallow << " n " << n;
      if (shallow) {
        EXPECT_EQ(env->get_bt_labels().size(), 2u);
      }
    }
  }
}

// A rebuild (after a stopped check, or by gc) keeps the interpolation
// groups made and the current one: later assertions go to that group, and
// the interpolants still separate the groups.
TEST(EnvironmentChecks, RebuildKeepsInterpolationGroups) {
  for (int mode : {0, 1, 2}) {
    const bool stopped = mode == 1;
    Configuration c;
    c.interpolation = true;
    c.proof_generation = true;
    c.preprocessor.toplevel_propagation = false;
    Environment env(&c, false);
    TermManager& mgr = *env.get_term_manager();
    auto v = envtest::make_vars(mgr, 4);
    auto n = [&](int i) { return mgr.make_not(v[i]); };
    // Without units, so that the check decides (and polls) before its end.
    const Term_* a = mgr.make_and(mgr.make_or(v[0], v[1]),
                                  mgr.make_or(n(0), v[1]));
    const Term_* b = mgr.make_and(mgr.make_or(n(1), v[2]),
                                  mgr.make_or(n(1), n(2)));
    const int ga = env.new_interpolation_group();
    const int gb = env.new_interpolation_group();
    env.set_interpolation_group(ga);
    env.assert_formula(a);
    env.set_interpolation_group(gb);
    env.assert_formula(b);
    if (stopped) {
      StopAfter stop(1);
      env.set_termination_test(&stop);
      EXPECT_THROW(env.check(), TerminationTest::terminated);
      env.set_termination_test(nullptr);
    } else if (mode == 2) {
      // v[3] is asserted after the collection: it is kept through it.
      env.gc({v[3]}, nullptr);
    }
    ASSERT_EQ(env.check(), 0) << "mode " << mode;
    ASSERT_NO_THROW(env.assert_formula(v[3])) << "mode " << mode;
    ASSERT_EQ(env.check(), 0);
    const Term_* itp = env.get_interpolant({ga});
    EXPECT_FALSE(brute_force_sat(mgr, {a, mgr.make_not(itp)}, v));
    EXPECT_FALSE(brute_force_sat(mgr, {itp, b, v[3]}, v));
    EXPECT_NO_THROW(env.set_interpolation_group(gb));
  }
}

// The clause an exported proof node derives, as (atom, positive) pairs;
// false when a resolution step does not clash on its pivot.
using ShownClause = std::set<std::pair<const Term_*, bool>>;
bool replay_exported(const TermManager& mgr, ExternalProof* n,
                     std::map<ExternalProof*, ShownClause>& memo,
                     ShownClause& out) {
  if (auto it = memo.find(n); it != memo.end()) {
    out = it->second;
    return true;
  }
  auto literal = [&](ExternalProof* leaf) {
    const Term_* t = leaf->get_term();
    const bool neg = t->get_symbol() == mgr.get_not_symbol();
    return std::make_pair(neg ? t->get_child(0) : t, !neg);
  };
  const std::string rule = n->get_name();
  out.clear();
  if (rule != "res-chain") {
    for (std::size_t i = 0; i < n->get_arity(); ++i)
      if (n->get_child(i)->is_term()) out.insert(literal(n->get_child(i)));
  } else {
    if (!replay_exported(mgr, n->get_child(0), memo, out)) return false;
    for (std::size_t i = 1; i + 1 < n->get_arity(); i += 2) {
      const Term_* atom = n->get_child(i)->get_term();
      ShownClause d;
      if (!replay_exported(mgr, n->get_child(i + 1), memo, d)) return false;
      bool pos_in_d = d.count({atom, true}) != 0;
      if (!(pos_in_d ? out.count({atom, false}) : out.count({atom, true})) ||
          !(pos_in_d || d.count({atom, false})))
        return false;
      out.erase({atom, !pos_in_d});
      d.erase({atom, pos_in_d});
      out.insert(d.begin(), d.end());
    }
  }
  memo[n] = out;
  return true;
}

// The proof tree of a check under backtrack points (and assumptions)
// replays to the empty clause: a step on a literal without atom (the
// activation of a backtrack point) keeps the clause it resolves with.
TEST(EnvironmentChecks, ExportedProofsReplayUnderBacktrackPoints) {
  const std::string decls =
      "(declare-fun b () Bool)(declare-fun c () Bool)"
      "(declare-fun x () Real)(declare-fun y () Real)";
  for (int pushes : {0, 1, 2}) {
    for (bool assume : {false, true}) {
      Configuration cfg;
      cfg.proof_generation = true;
      Environment env(&cfg, false);
      TermManager& mgr = *env.get_term_manager();
      auto term = [&](const std::string& a) {
        std::istringstream in(decls + "(assert " + a + ")");
        return env.from_smt2_script(in);
      };
      // Unsat through the simplex only once b holds: x <= x/2 and 1/2 <= x.
      const Term_* b = term("b");
      const Term_* guard = term("(<= (/ 1 2) x)");
      if (pushes > 0) env.push_backtrack_point();
      env.assert_formula(term("(<= (ite (not b) (ite c y x) x) (/ x 2))"));
      if (!assume) env.assert_formula(b);
      if (pushes > 1) env.push_backtrack_point();
      env.assert_formula(guard);
      const std::string what = std::to_string(pushes) + " pushes" +
                               (assume ? ", assumed" : "");
      ASSERT_EQ(assume ? env.check_with_assumptions({TheoryLit(b, false)})
                       : env.check(),
                0)
          << what;
      ProofManager pm(&mgr, env.get_dpll_solver(), env.get_theory_manager(),
                      env.get_dpll_solver()->get_unsat_proof());
      std::map<ExternalProof*, ShownClause> memo;
      ShownClause root;
      ASSERT_TRUE(replay_exported(mgr, pm.get(), memo, root)) << what;
      ShownClause allowed;
      if (assume) allowed.insert({b, false});
      EXPECT_TRUE(std::includes(allowed.begin(), allowed.end(), root.begin(),
                                root.end()))
          << what << ": the root keeps " << root.size() << " literals";
    }
  }
}

// Assumed atoms belong to no group: the interpolant holds under them, and
// no step on one is read as a step on an interface equality.
TEST(EnvironmentChecks, InterpolantAfterACheckUnderAssumptions) {
  for (int mode : {0, 1, 2}) {
    for (int groups : {2, 3}) {
      for (bool asserted : {false, true}) {
        Configuration c;
        c.interpolation = true;
        c.proof_generation = true;
        c.dpll.interpolation_mode = mode;
        Environment env(&c, false);
        TermManager& mgr = *env.get_term_manager();
        auto v = envtest::make_vars(mgr, 2);
        const Term_* a = mgr.make_or(v[0], v[1]);
        const Term_* b = mgr.make_not(v[0]);
        for (int g = 0; g < groups; ++g) env.new_interpolation_group();
        if (asserted) {
          env.set_interpolation_group(0);
          env.assert_formula(a);
          env.set_interpolation_group(1);
          env.assert_formula(b);
        }
        std::vector<TheoryLit> as{TheoryLit(v[1], true)};
        if (!asserted) as.push_back(TheoryLit(v[1], false));
        const std::string what = "mode " + std::to_string(mode) + ", " +
                                 std::to_string(groups) + " groups" +
                                 (asserted ? ", asserted" : "");
        ASSERT_EQ(env.check_with_assumptions(as), 0) << what;
        const Term_* itp = nullptr;
        ASSERT_NO_THROW(itp = env.get_interpolant({0})) << what;
        std::vector<const Term_*> hyps;
        for (const TheoryLit& l : as)
          hyps.push_back(l.negated() ? mgr.make_not(l.term()) : l.term());
        auto with = [&](std::vector<const Term_*> fs) {
          fs.insert(fs.end(), hyps.begin(), hyps.end());
          return fs;
        };
        const Term_* t = mgr.get_true_term();
        EXPECT_FALSE(brute_force_sat(
            mgr, with({asserted ? a : t, mgr.make_not(itp)}), v))
            << what;
        EXPECT_FALSE(brute_force_sat(mgr, with({itp, asserted ? b : t}), v))
            << what;
      }
    }
  }
}

// With three interpolation groups every equality counts as mixed, so the
// negation of an integer equality reaches the simplex as a disequality; its
// split must come before the check ends, or the model moves an integer off
// the forbidden value by a fraction.
TEST(EnvironmentChecks, IntegerDisequalityOfAMixedEqualityIsSplit) {
  Configuration c;
  c.interpolation = true;
  c.proof_generation = true;
  c.model_generation = true;
  c.preprocessor.toplevel_propagation = false;
  Environment env(&c, false);
  std::istringstream in(
      "(declare-fun i0 () Int)(declare-fun i1 () Int)(declare-fun i2 () Int)"
      "(declare-fun i3 () Int)(declare-fun a () (Array Int Int))"
      "(assert (<= i0 i3))"
      "(assert (= (store a i1 i0) (store ((as const (Array Int Int)) i1) i3 "
      "2)))"
      "(assert (not (<= i2 (+ i0 i1))))");
  const Term_* f = env.from_smt2_script(in);
  for (int g = 0; g < 3; ++g) env.new_interpolation_group();
  env.set_interpolation_group(2);
  env.assert_formula(f);
  ASSERT_EQ(env.check(), 1);
  TermManager& mgr = *env.get_term_manager();
  for (const char* name : {"i0", "i1", "i2", "i3"}) {
    QNumber q;
    const Term_* v = env.get_model_value(env.from_smt2(name));
    ASSERT_TRUE(mgr.is_number(v->get_symbol(), &q)) << name;
    EXPECT_TRUE(q.is_integer()) << name << " = " << q.to_str();
  }
  EXPECT_EQ(env.get_model_value(f), mgr.get_true_term());
}

// Groups made after an unsat check change which atoms count as mixed (the
// index equality that the array solver adds over a0 alone is mixed once two
// groups hold nothing), so the refutation prepared for an interpolant before
// them must not serve the interpolants after them.
TEST(EnvironmentChecks, GroupsMadeAfterACheckPrepareItsProofAgain) {
  std::vector<std::string> outcomes;
  for (bool asked_before : {false, true}) {
    Configuration c;
    c.interpolation = true;
    c.proof_generation = true;
    Environment env(&c, false);
    std::istringstream in(
        "(declare-fun a0 () (Array Int Int))"
        "(assert (= ((as const (Array Int Int)) 2) (store (store a0 (- 4) 2) "
        "(select a0 (- 1)) 5)))");
    const Term_* f = env.from_smt2_script(in);
    env.new_interpolation_group();
    env.set_interpolation_group(env.new_interpolation_group());
    env.assert_formula(f);
    ASSERT_EQ(env.check(), 0);
    TermManager& mgr = *env.get_term_manager();
    if (asked_before) {
      EXPECT_EQ(env.get_interpolant({}), mgr.get_true_term());
    }
    env.new_interpolation_group();
    env.new_interpolation_group();
    std::string outcome;
    try {
      const Term_* itp = env.get_interpolant({0});
      EXPECT_EQ(itp, mgr.get_true_term());
      outcome = "true";
    } catch (const Exception& e) {
      outcome = e.what();
    }
    outcomes.push_back(outcome);
  }
  EXPECT_EQ(outcomes[1], outcomes[0]);
}

// A formula asserted false makes the checks unsat without a solve: the
// proof of the solve before, which refuted formulas popped since, is not
// theirs.
TEST(EnvironmentChecks, AFalseFormulaLeavesNoProofOfAnEarlierCheck) {
  for (bool assumed : {false, true}) {
    Configuration c;
    c.proof_generation = true;
    Environment env(&c, false);
    TermManager& mgr = *env.get_term_manager();
    auto v = envtest::make_vars(mgr, 2);
    env.push_backtrack_point();
    env.assert_formula(mgr.make_or(v[0], v[1]));
    env.assert_formula(mgr.make_not(v[0]));
    ASSERT_EQ(env.check_with_assumptions({TheoryLit(v[1], true)}), 0);
    ASSERT_NE(env.get_dpll_solver()->get_unsat_proof(), nullptr);
    env.pop_backtrack_point();
    env.assert_formula(mgr.get_false_term());
    ASSERT_EQ(assumed ? env.check_with_assumptions({TheoryLit(v[1], false)})
                      : env.check(),
              0);
    EXPECT_EQ(env.get_dpll_solver()->get_unsat_proof(), nullptr) << assumed;
  }
  // An engine unsat by itself keeps its proof: it solves no more.
  Configuration c;
  c.proof_generation = true;
  c.preprocessor.toplevel_propagation = false;
  Environment env(&c, false);
  TermManager& mgr = *env.get_term_manager();
  auto v = envtest::make_vars(mgr, 1);
  env.assert_formula(mgr.make_not(v[0]));
  env.assert_formula(v[0]);
  env.push_backtrack_point();
  env.assert_formula(mgr.get_false_term());
  ASSERT_EQ(env.check(), 0);
  env.pop_backtrack_point();
  ASSERT_EQ(env.check(), 0);
  EXPECT_NE(env.get_dpll_solver()->get_unsat_proof(), nullptr);
}

// A check refused for an assumption that is no literal, or an all-SAT
// refused for an important atom that is no constant, hands nothing over:
// the status, interpolants, core and proof stay those of the check before,
// and the formulas asserted since reach the next check.
TEST(EnvironmentChecks, ARefusedCheckKeepsTheLastAnswer) {
  enum Query { interpolant, core, proof, model };
  const struct {
    Query query;
    int core_mode;
  } rows[] = {{interpolant, 0}, {core, 1}, {core, 3}, {proof, 0}, {model, 0}};
  for (const auto& row : rows) {
    for (int i = 0; i < 4; ++i) {
      const bool allsat = i >= 2;
      const bool pending_false = i % 2 == 1;
      Configuration c;
      c.preprocessor.toplevel_propagation = false;
      c.interpolation = row.query == interpolant;
      c.proof_generation = row.query != model && row.core_mode != 3;
      c.unsat_core_generation = row.core_mode;
      c.bool_model_generation = row.query == model;
      Environment env(&c, false);
      TermManager& mgr = *env.get_term_manager();
      auto v = envtest::make_vars(mgr, 3);
      const std::string what = "query " + std::to_string(row.query) +
                               ", core mode " + std::to_string(row.core_mode) +
                               (pending_false ? ", false pending" : "") +
                               (allsat ? ", all-SAT" : "");
      const std::vector<const Term_*> asserted{mgr.make_or(v[0], v[1]),
                                               mgr.make_not(v[0])};
      for (int g = 0; g < 3 && c.interpolation; ++g)
        env.new_interpolation_group();
      for (int g = 0; g < 2; ++g) {
        if (c.interpolation) env.set_interpolation_group(g);
        env.assert_formula(asserted[g]);
      }
      // v1 holds in the only model; assumed false, the check is unsat.
      const TheoryLit hyp(v[1], row.query != model);
      const int answer = row.query == model ? 1 : 0;
      ASSERT_EQ(env.check_with_assumptions({hyp}), answer) << what;
      if (c.interpolation) env.set_interpolation_group(2);
      env.assert_formula(pending_false
                             ? mgr.make_and(v[2], mgr.get_false_term())
                             : mgr.make_or(v[2], mgr.make_not(v[1])));
      const Term_* conj = mgr.make_and(v[0], v[2]);
      try {
        if (allsat)
          env.allsat(nullptr, {v[2], conj});
        else
          env.check_with_assumptions(
              {TheoryLit(v[2], false), TheoryLit(conj, false)});
        ADD_FAILURE() << what << ": a connective taken";
      } catch (const Environment::error& e) {
        EXPECT_STREQ(e.what(),
                     !allsat ? "assumptions can only be literals"
                     : c.proof_generation
                         ? "allsat is not compatible with proof generation"
                         : "allsat important symbols might only be Boolean "
                           "constants")
            << what;
      }
      EXPECT_EQ(env.get_status(), answer) << what;
      const Term_* h = mgr.make_not(v[1]);
      try {
        switch (row.query) {
          case interpolant: {
            const Term_* itp = env.get_interpolant({1, 2});
            EXPECT_FALSE(
                brute_force_sat(mgr, {asserted[1], h, mgr.make_not(itp)}, v))
                << what << ": A does not imply " << envtest::to_smt2(mgr, itp);
            EXPECT_FALSE(brute_force_sat(mgr, {itp, asserted[0], h}, v))
                << what;
            break;
          }
          case core: {
            std::vector<const Term_*> got;
            env.get_unsat_core(got, nullptr);
            for (const Term_* f : got)
              EXPECT_NE(std::find(asserted.begin(), asserted.end(), f),
                        asserted.end())
                  << what << ": " << envtest::to_smt2(mgr, f) << " in the core";
            got.push_back(h);
            EXPECT_FALSE(brute_force_sat(mgr, got, v)) << what;
            break;
          }
          case proof: {
            auto* p = env.get_dpll_solver()->get_unsat_proof();
            if (p == nullptr) {
              ADD_FAILURE() << what << ": no proof";
              break;
            }
            ProofManager pm(&mgr, env.get_dpll_solver(),
                            env.get_theory_manager(), p);
            std::map<ExternalProof*, ShownClause> memo;
            ShownClause root;
            EXPECT_TRUE(replay_exported(mgr, pm.get(), memo, root)) << what;
            EXPECT_TRUE(root.empty() || (root == ShownClause{{v[1], true}}))
                << what << ": the root keeps " << root.size() << " literals";
            break;
          }
          case model:
            // Gone with the assertion, as after any.
            EXPECT_THROW(env.get_model_value(v[0]), Environment::error) << what;
            break;
        }
      } catch (const Exception& e) {
        ADD_FAILURE() << what << ": " << e.what();
      }
      EXPECT_EQ(env.check(), pending_false ? 0 : 1) << what;
      if (c.interpolation && pending_false) {
        EXPECT_EQ(env.get_interpolant({1, 2}), mgr.get_false_term());
        EXPECT_EQ(env.get_interpolant({0, 1}), mgr.get_true_term());
      }
    }
  }
}

// After a rebuild in shallow mode the labels are those of the replay only:
// a popped formula stays popped and the rest stays enforced.
TEST(EnvironmentChecks, ShallowRebuildKeepsLabelsInStep) {
  auto env = make_env(true);
  TermManager& mgr = *env->get_term_manager();
  auto v = envtest::make_vars(mgr, 2);
  env->push_backtrack_point();
  env->assert_formula(v[0]);
  env->push_backtrack_point();
  env->assert_formula(mgr.make_not(v[0]));
  EXPECT_EQ(env->check(), 0);
  env->gc({}, nullptr);
  EXPECT_EQ(env->check(), 0);
  env->pop_backtrack_point();
  EXPECT_EQ(env->check(), 1);
  EXPECT_EQ(env->get_model_value(v[0]), mgr.get_true_term());
  env->pop_backtrack_point();
  env->assert_formula(mgr.make_not(v[0]));
  EXPECT_EQ(env->check(), 1);
}

TEST(EnvironmentChecks, AssumptionsInShallowModeEnforceOpenPoints) {
  auto env = make_env(true);
  TermManager& mgr = *env->get_term_manager();
  auto v = envtest::make_vars(mgr, 2);
  env->push_backtrack_point();
  env->assert_formula(mgr.make_not(v[0]));
  EXPECT_EQ(env->check_with_assumptions({TheoryLit(v[0], false)}), 0);
  EXPECT_EQ(env->check_with_assumptions({}), 1);
  EXPECT_EQ(env->get_model_value(v[0]), mgr.get_false_term());
}

// A formula that fails to convert fails every check until it is popped.
TEST(EnvironmentChecks, FlushErrorRepeatsUntilPopped) {
  auto env = make_env(false);
  TermManager& mgr = *env->get_term_manager();
  auto v = envtest::make_vars(mgr, 2);
  const Term_* x = mgr.make_named_variable("x", mgr.get_bool_type());
  env->assert_formula(mgr.make_not(v[0]));
  env->push_backtrack_point();
  env->assert_formula(mgr.make_forall(x, mgr.make_or(x, v[1])));
  EXPECT_THROW(env->check(), CNFGenerator::error);
  EXPECT_THROW(env->check(), CNFGenerator::error);
  env->pop_backtrack_point();
  EXPECT_EQ(env->check(), 1);
  EXPECT_EQ(env->get_model_value(v[0]), mgr.get_false_term());

  // A mark after the failing formula never reached the solver; popping it
  // before the next check must not pop a solver point.
  env->push_backtrack_point();
  env->assert_formula(mgr.make_forall(x, mgr.make_or(x, v[1])));
  env->push_backtrack_point();
  env->assert_formula(v[1]);
  EXPECT_THROW(env->check(), CNFGenerator::error);
  env->pop_backtrack_point();
  EXPECT_THROW(env->check(), CNFGenerator::error);
  env->pop_backtrack_point();
  EXPECT_EQ(env->check(), 1);
}

// A read-over-write lemma whose index equality the eager policy made an
// interface equality: the lemma's atom must be decided, or the lemma comes
// back at every complete model and the check never ends.
TEST(EnvironmentChecks, LemmasOverEagerInterfaceEqualitiesEnd) {
  const std::string decls =
      "(declare-fun b () Bool)(declare-fun v1 () (_ BitVec 4))"
      "(declare-fun v2 () (_ BitVec 4))"
      "(declare-fun c () (Array (_ BitVec 4) (_ BitVec 4)))"
      "(declare-fun h ((_ BitVec 4)) Bool)";
  const std::string store = "(select (store c v1 v1) ";
  for (bool proofs : {false, true}) {
    for (const char* index : {"(_ bv0 4)", "(bvlshr v1 v1)"}) {
      Configuration c;
      c.model_generation = true;
      c.proof_generation = proofs;
      c.theory.bv.eager = false;
      c.theory.interface_eq_policy = 1;
      Environment env(&c, false);
      std::istringstream in(decls +
                            "(assert (and (bvult (_ bv3 4) (ite b (select c "
                            "v2) v1)) (h " + store + index + "))))");
      env.assert_formula(env.from_smt2_script(in));
      StopAfter stop(200000);
      env.set_termination_test(&stop);
      EXPECT_EQ(env.check(), 1) << proofs << " " << index;
    }
  }
}

TEST(EnvironmentChecks, AllSatCountsMatchBruteForce) {
  std::mt19937 rng(21);
  for (int round = 0; round < 10; ++round) {
    auto env = make_env(false);
    TermManager& mgr = *env->get_term_manager();
    auto vars = envtest::make_vars(mgr, 5);
    const Term_* f = envtest::random_formula(mgr, vars, 4, rng);
    env->assert_formula(f);
    std::vector<const Term_*> important(vars.begin(), vars.begin() + 3);
    std::uint64_t want = 0;
    for (std::uint64_t p = 0; p < 8; ++p) {
      bool ok = false;
      for (std::uint64_t rest = 0; rest < 4 && !ok; ++rest)
        ok = eval(mgr, f, vars, p | (rest << 3));
      want += ok ? 1 : 0;
    }
    AllSatModelFoundHook hook;
    EXPECT_EQ(env->allsat(&hook, important), static_cast<int>(want));
  }
}

// The enumeration under a backtrack point leaves its level unsatisfiable;
// the pop takes its blocking clauses and assumptions away, in shallow mode
// as well as with backtrack points in the solver.
TEST(EnvironmentChecks, AllSatUnderAPointEndsWithItsPop) {
  for (bool shallow : {false, true}) {
    SCOPED_TRACE(shallow ? "shallow" : "deep");
    auto env = make_env(shallow);
    TermManager& mgr = *env->get_term_manager();
    auto v = envtest::make_vars(mgr, 3);
    env->assert_formula(mgr.make_or(v[0], v[1]));
    for (int round = 0; round < 2; ++round) {
      env->push_backtrack_point();
      env->assert_formula(mgr.make_or(v[1], v[2]));
      AllSatModelFoundHook hook;
      EXPECT_EQ(env->allsat(&hook, {v[0], v[1]}), 3);
      EXPECT_EQ(env->check(), 0);
      env->pop_backtrack_point();
      EXPECT_EQ(env->check(), 1);
    }
    env->assert_formula(mgr.make_not(v[1]));
    EXPECT_EQ(env->check(), 1);
    EXPECT_EQ(env->get_model_value(v[0]), mgr.get_true_term());
  }
}

TEST(EnvironmentModels, DiversifyBlocksEachModel) {
  Configuration c;
  c.model_generation = true;
  c.preprocessor.toplevel_propagation = false;
  Environment env(&c, false);
  TermManager& mgr = *env.get_term_manager();
  auto v = envtest::make_vars(mgr, 3);
  env.assert_formula(mgr.make_or(v[0], v[1]));
  struct Count : Environment::ModelFoundHook {
    int limit;
    int seen = 0;
    explicit Count(int l) : limit(l) {}
    bool operator()(ModelStore::ModelIterator,
                    ModelStore::ModelIterator) override {
      return ++seen < limit;
    }
  } all(100), one(1);
  EXPECT_EQ(env.diversify(&all, {v[0], v[1]}), 3);
  EXPECT_EQ(all.seen, 3);
  std::vector<const Term_*> asserted;
  env.get_asserted_formulas(&asserted);
  EXPECT_EQ(asserted.size(), 4u) << "the blocking formulas stay";
  env.reset_assertions();
  env.assert_formula(v[2]);
  EXPECT_EQ(env.diversify(&one, {v[2]}), 1);
  EXPECT_EQ(env.diversify(nullptr, {}), 1) << "an empty list blocks all";
}

// A term shared 2^26 times over as a tree: the model is built from its
// graph, never from its text.
TEST(EnvironmentModels, SharedTermsKeepModelBuildingLinear) {
  Configuration c;
  c.model_generation = true;
  Environment env(&c, false);
  std::string script =
      "(declare-fun f (Int) Int)(declare-fun g (Int Int) Int)"
      "(declare-fun x () Int)(assert (let ((a0 x)) ";
  for (int i = 1; i <= 26; ++i)
    script += "(let ((a" + std::to_string(i) + " (g a" + std::to_string(i - 1) +
              " a" + std::to_string(i - 1) + "))) ";
  script += "(= (f a26) 3)" + std::string(27, ')') + ")";
  std::istringstream in(script);
  const Term_* f = env.from_smt2_script(in);
  env.assert_formula(f);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(env.check(), 1);
  EXPECT_EQ(env.get_model_value(f), env.get_term_manager()->get_true_term());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(EnvironmentModels, StoresHeldElsewhereOutliveTheCheck) {
  auto env = make_env(false);
  TermManager& mgr = *env->get_term_manager();
  auto v = envtest::make_vars(mgr, 2);
  env->assert_formula(mgr.make_and(v[0], mgr.make_not(v[1])));
  ASSERT_EQ(env->check(), 1);
  ModelStore* held = env->get_model_store();
  held->retain();
  env->assert_formula(mgr.make_not(v[0]));
  EXPECT_EQ(env->check(), 0);
  env->reset_assertions();
  EXPECT_EQ(held->get_value(v[0]), mgr.get_true_term());
  EXPECT_EQ(held->get_value(v[1]), mgr.get_false_term());
  env->gc({}, nullptr);
  EXPECT_THROW(held->get_value(v[0]), ModelStore::error);
  held->release();
}

// With proofs the formulas reach the solver one by one, and the non-linear
// solver's inner linear problem decides the model; the constants that stand
// for its product and division there take values in its model, so every
// formula is true in the model of the check.
TEST(EnvironmentModels, TheInnerLinearProblemValuesItsProxies) {
  Configuration c;
  c.model_generation = true;
  c.proof_generation = true;
  Environment env(&c, false);
  std::istringstream script(
      "(declare-fun r5 () Real)(declare-fun r7 () Real)"
      "(declare-fun r26 () Real)"
      "(assert (or (= 3 r5) (= r7 0)))(assert (< r26 0.0))"
      "(assert (< r7 r26))"
      "(assert (or (> r5 1) (= 0.0 (/ (- r26 (/ r5 0.0)) r7))))");
  TermManager& mgr = *env.get_term_manager();
  std::vector<const Term_*> formulas, todo{env.from_smt2_script(script)};
  while (!todo.empty()) {
    const Term_* f = todo.back();
    todo.pop_back();
    if (f->get_symbol() != mgr.get_and_symbol()) {
      formulas.push_back(f);
      continue;
    }
    todo.push_back(f->get_child(1));
    todo.push_back(f->get_child(0));
  }
  for (const Term_* f : formulas) env.assert_formula(f);
  ASSERT_EQ(env.check(), 1);
  for (const Term_* f : formulas)
    EXPECT_EQ(env.get_model_value(f), mgr.get_true_term())
        << env.to_smt2_string(f);
}

// Eager interface equalities are variables the search never decides; one
// that nothing propagated stays unassigned, and the SAT-level elimination
// had saved clauses over it. The model of the third check must still make
// every formula true (it was "Invalid model").
TEST(EnvironmentModels, UndecidedInterfaceEqualityUnderElimination) {
  Configuration c;
  c.model_generation = true;
  c.dpll.preprocessor.mode = 1;
  c.theory.interface_eq_policy = 1;
  Environment env(&c, false);
  TermManager& mgr = *env.get_term_manager();
  const char* steps[] = {
      "(declare-fun v1 () (_ BitVec 4))(declare-fun v2 () (_ BitVec 4))"
      "(assert (bvult #x4 v1))",
      "(declare-fun c0 () (Array (_ BitVec 4) (_ BitVec 4)))"
      "(assert (let ((d (bvudiv v2 v1))) (= (select c0 v2) d)))",
      "(declare-fun e1 () (Array Int Int))(declare-fun u0 () Int)"};
  std::vector<const Term_*> formulas;
  for (const char* text : steps) {
    std::istringstream script(text);
    const Term_* f = env.from_smt2_script(script);
    if (f != mgr.get_true_term()) {
      formulas.push_back(f);
      env.assert_formula(f);
    }
    ASSERT_EQ(env.check(), 1);
  }
  std::istringstream read("(assert (= (select e1 u0) 0))");
  const Term_* other = env.from_smt2_script(read)->get_child(0);
  EXPECT_NO_THROW(env.get_model_value(other));
  for (const Term_* f : formulas)
    EXPECT_EQ(env.get_model_value(f), mgr.get_true_term())
        << env.to_smt2_string(f);
}

TEST(EnvironmentErrors, MessagesAndStatisticsKeys) {
  auto env = make_env(false, false);
  TermManager& mgr = *env->get_term_manager();
  auto v = envtest::make_vars(mgr, 1);
  auto msg = [](const std::function<void()>& f) {
    try {
      f();
    } catch (const Exception& e) {
      return e.get_msg();
    }
    return std::string("(no error)");
  };
  const struct {
    std::function<void()> call;
    const char* want;
  } cases[] = {
      {[&] { env->pop_backtrack_point(); }, "no backtrack points to pop"},
      {[&] { env->get_model_value(v[0]); }, "model generation not enabled"},
      {[&] { env->get_simple_type("U"); }, "Undeclared type: U"},
      {[&] {
         env->declare_simple_type("S");
         env->declare_simple_type("S");
       },
       "Already-declared type: S"},
      {[&] { env->check_with_assumptions({TheoryLit(mgr.make_not(v[0]), 0)}); },
       "assumptions can only be literals"},
      {[&] { env->add_preferred_for_branching(mgr.make_not(v[0]), 0); },
       "only Boolean constants can be set as preferred for branching"},
      {[&] { env->unsat_core_begin(); }, "unsat core generation not enabled"},
      {[&] { env->diversify(nullptr, {}); },
       "model generation must be enabled for diversification"},
      {[&] { env->unsat_assumptions_begin(); },
       "the environment status is not UNSAT"},
  };
  for (const auto& c : cases) EXPECT_EQ(msg(c.call), c.want);

  // After a satisfiable check the final conflict is not asked for either.
  env->assert_formula(v[0]);
  ASSERT_EQ(env->check_with_assumptions({TheoryLit(v[0], false)}), 1);
  EXPECT_EQ(msg([&] { env->unsat_assumptions_begin(); }),
            "the environment status is not UNSAT");

  const Environment::StatsList s = env->get_stats();
  const char* keys[] = {":cnf-variables",
                        ":cnf-literals",
                        ":cnf-clauses",
                        ":sat-checks",
                        ":sat-restarts",
                        ":sat-decisions",
                        ":sat-random-decisions",
                        ":sat-propagations",
                        ":sat-theory-propagations",
                        ":sat-watched-clauses-visited",
                        ":sat-binary-watched-clauses-visited",
                        ":sat-conflicts",
                        ":sat-theory-conflicts"};
  ASSERT_GE(s.size(), 13u);
  for (std::size_t i = 0; i < 13; ++i) EXPECT_EQ(s[i].first, keys[i]);
  EXPECT_EQ(s[0].second, "1");

  Environment::stats raw;
  raw.theory = {{"", {{"Number of Pivots", "12"}}}, {"la", {{"X", "1.50"}}}};
  std::ostringstream out;
  Environment::print_stats(Environment::get_stats(raw), out, "> ");
  EXPECT_NE(out.str().find("> :theory-number-of-pivots 12\n"),
            std::string::npos);
  EXPECT_NE(out.str().find("> :la-x 1.50\n"), std::string::npos);
  EXPECT_NE(out.str().find("> :sat-conflicts 0\n"), std::string::npos);
}

TEST(EnvironmentSmtlib, TermsAndScripts) {
  auto env = make_env(false);
  TermManager& mgr = *env->get_term_manager();
  auto v = envtest::make_vars(mgr, 2);
  EXPECT_EQ(env->from_smt2("p0"), v[0]);
  EXPECT_EQ(env->from_smt2(std::string("p0 (not p1)")),
            mgr.make_and(mgr.make_and(mgr.get_true_term(), v[0]),
                         mgr.make_not(v[1])));
  EXPECT_THROW(env->from_smt2("(and p0 q)"), Exception);
  env->declare_function("q", mgr.get_bool_type());
  EXPECT_NO_THROW(env->from_smt2("(and p0 q)"));
  std::istringstream empty("(set-logic QF_UF)(declare-fun z () Bool)");
  EXPECT_EQ(env->from_smt2_script(empty), mgr.get_true_term());

  std::istringstream named(
      "(assert (! p0 :named a1))(assert (! p0 :named a2))");
  std::vector<const Term_*> terms;
  std::vector<std::pair<std::string, std::string>> notes;
  env->from_smt2_script(named, terms, notes);
  ASSERT_EQ(terms.size(), 2u);
  EXPECT_EQ(terms[0], v[0]);
  EXPECT_EQ(terms[1], v[0]);
  EXPECT_EQ(notes[0], (std::pair<std::string, std::string>("named", "a1")));
  EXPECT_EQ(notes[1].second, "a2");

  std::ostringstream none;
  EXPECT_THROW(env->to_smt2_script(none, terms, {}), Environment::error);
  std::ostringstream dump;
  env->push_backtrack_point();
  env->assert_formula(v[0]);
  env->dump_assertion_stack(dump);
  EXPECT_EQ(dump.str(), "----- 0 -----\np0\n\n");
  EXPECT_EQ(env->to_smt2_string(mgr.make_and(v[0], v[1])), "(and p0 p1)");
  std::ostringstream chained;
  chained << "[" << Environment::outsmt2term(*env, mgr.make_not(v[1])) << "]";
  EXPECT_EQ(chained.str(), "[(not p1)]");
  // A written script reads back as the same formula.
  const Term_* f =
      mgr.make_or(mgr.make_and(v[0], env->from_smt2("q")), mgr.make_not(v[1]));
  std::stringstream script;
  script << Environment::outsmt2script(*env, f, "QF_UF", false);
  EXPECT_NE(script.str().find("(set-logic QF_UF)"), std::string::npos);
  EXPECT_EQ(env->from_smt2_script(script), f);
}

// z3's answers to `script`.
std::vector<std::string> z3_answers(const std::string& script) {
  const std::string path = ::testing::TempDir() + "trail_dump.smt2";
  {
    std::ofstream f(path);
    f << script;
  }
  std::vector<std::string> got;
  FILE* p = popen(("z3 -smt2 " + path + " 2>&1").c_str(), "r");
  if (p == nullptr) return got;
  char line[4096];
  while (std::fgets(line, sizeof line, p) != nullptr) {
    std::string l(line);
    while (!l.empty() && l.back() == '\n') l.pop_back();
    got.push_back(l);
  }
  pclose(p);
  return got;
}

// The trail written as a script: z3 finds the kept assignment consistent,
// and the theory atoms alone already entail the formula.
TEST(EnvironmentDumps, TrailScriptReplaysTheAssignment) {
  auto env = make_env(false);
  TermManager& mgr = *env->get_term_manager();
  env->declare_function("x", mgr.get_int_type());
  env->declare_function("y", mgr.get_int_type());
  const std::string text =
      "(and (or (and (< x y) (> y 10)) (= (+ x y) 7)) (or (> x 2) (< y 0)) "
      "(or (not (= x 5)) (< y 3)))";
  env->assert_formula(env->from_smt2(text));
  ASSERT_EQ(env->check(), 1);
  DpllSolver* s = env->get_dpll_solver();
  // A check that keeps its final assignment on the trail.
  ASSERT_EQ(s->solve_limited({}, 0, 0, 0, true), l_True);
  for (bool atoms_only : {true, false}) {
    SCOPED_TRACE(atoms_only);
    std::ostringstream script;
    s->dump_trail_smtlib(script, atoms_only, true);
    const std::string dump = script.str();
    ASSERT_GE(dump.size(), 12u);
    EXPECT_EQ(dump.substr(dump.size() - 12), "(check-sat)\n");
    EXPECT_EQ(dump.find("(set-logic"), std::string::npos);
    EXPECT_EQ(dump.find("GHOST"), std::string::npos);
    std::size_t comments = 0, asserts = 0;
    std::istringstream lines(dump);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind(";;  id: ", 0) == 0) ++comments;
      if (line.rfind("(assert ", 0) == 0) ++asserts;
    }
    EXPECT_GT(asserts, 0u);
    EXPECT_EQ(comments, asserts);
    // Tseitin variables are asserted through fresh declared constants.
    EXPECT_EQ(dump.find("_v_") != std::string::npos, !atoms_only);
    EXPECT_EQ(z3_answers(dump), std::vector<std::string>{"sat"}) << dump;
    if (atoms_only) {
      const std::string negated = dump.substr(0, dump.size() - 12) +
                                  "(assert (not " + text + "))\n(check-sat)\n";
      EXPECT_EQ(z3_answers(negated), std::vector<std::string>{"unsat"})
          << negated;
    }
  }
}

// Term text must not close the reader's wrapper and run commands of its own.
TEST(EnvironmentSmtlib, TermTextCannotEscapeTheWrapper) {
  auto env = make_env(false);
  TermManager& mgr = *env->get_term_manager();
  envtest::make_vars(mgr, 1);
  const char* rejected[] = {"p0)) (declare-fun y () Bool) ((", "p0)", "(p0",
                            "\"abc", "|p0"};
  for (const char* text : rejected) {
    EXPECT_THROW(env->from_smt2(text), Exception) << text;
    EXPECT_EQ(env->get_symbol("y"), nullptr) << text;
  }
  // Parentheses inside strings, quoted symbols and comments do not count.
  EXPECT_NO_THROW(Environment::check_term_text("(f \"x))\"\"\" |y))|) ; ))\n"));
  env->declare_function("y))", mgr.get_bool_type());
  EXPECT_NO_THROW(env->from_smt2("(and |y))| p0) ; )) trailing"));
}

}  // namespace
}  // namespace drvk

