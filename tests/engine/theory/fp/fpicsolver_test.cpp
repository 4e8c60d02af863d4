// The interval mode end to end: fixed formulas whose answers are known, and
// random formulas over a tiny format against the bit-blasting mode, every
// model checked by evaluating the assertions in it.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/dpll/terminationtest.h"
#include "tests/engine/theory/fp/fpicgen.h"
#include "engine/env/environment.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/fp/fpicacdclsolver.h"
#include "engine/utils/logger.h"

namespace drvk::fp {
namespace {

std::unique_ptr<Environment> make_env(int mode, int generalization = 2,
                                      bool fair = true) {
  Configuration c;
  c.model_generation = true;
  c.theory.fp.mode = mode;
  c.theory.fp.acdcl_conflict_generalization = generalization;
  c.theory.fp.acdcl_generalization_fair = fair;
  return std::make_unique<Environment>(&c, false);
}

// 1 sat, 0 unsat, -1 stopped at the deadline; a sat answer's model must
// make every assertion true.
int solve(Environment& env, const std::string& script, double seconds = 5) {
  std::istringstream in(script);
  const Term_* f = env.from_smt2_script(in);
  env.assert_formula(f);
  const Deadline deadline(seconds);
  env.set_termination_test(&deadline);
  int r;
  try {
    r = env.check();
  } catch (const TerminationTest::terminated&) {
    r = -1;
  }
  env.set_termination_test(nullptr);
  if (r == 1) {
    EXPECT_EQ(env.get_model_value(f), env.get_term_manager()->get_true_term())
        << "the model falsifies\n"
        << script;
  }
  return r;
}

const char* kDecls =
    "(declare-fun x () (_ FloatingPoint 8 24))"
    "(declare-fun y () (_ FloatingPoint 8 24))"
    "(declare-fun r () RoundingMode)";

TEST(FpAcdclSolver, KnownAnswers) {
  struct Case {
    const char* body;
    int expected;
  };
  const Case cases[] = {
      // The negation of NaN is NaN.
      {"(assert (fp.isNaN (fp.neg x)))", 1},
      // fp.eq holds between -0 and +0.
      {"(assert (= x (_ -zero 8 24))) (assert (= y (_ +zero 8 24)))"
       "(assert (fp.eq x y))",
       1},
      // inf / y is NaN when y is infinite too.
      {"(assert (= x (_ +oo 8 24))) (assert (fp.leq ((_ to_fp 8 24) RNE 1.0) "
       "y))"
       "(assert (fp.isNaN (fp.div RNE x y)))",
       1},
      {"(assert (fp.isNaN x)) (assert (fp.eq x x))", 0},
      {"(assert (= y (fp.add RNE x x))) (assert (fp.lt y x))"
       "(assert (fp.lt ((_ to_fp 8 24) RNE 0.0) x))",
       0},
      {"(assert (= y (fp.mul RNE x x))) (assert (fp.lt y ((_ to_fp 8 24) RNE "
       "0.0)))",
       0},
      {"(assert (= (fp.add RNE x ((_ to_fp 8 24) RNE 1.0)) ((_ to_fp 8 24) RNE "
       "3.0)))",
       1},
      // Two rounding modes that must differ for one equation each.
      {"(assert (= (fp.div r ((_ to_fp 8 24) RNE 1.0) ((_ to_fp 8 24) RNE "
       "3.0)) x))"
       "(assert (= (fp.div RTP ((_ to_fp 8 24) RNE 1.0) ((_ to_fp 8 24) RNE "
       "3.0)) x))"
       "(assert (not (= r RTP)))",
       1},
      {"(assert (= (fp.div r ((_ to_fp 8 24) RNE 1.0) ((_ to_fp 8 24) RNE "
       "3.0)) x))"
       "(assert (= (fp.div RTP ((_ to_fp 8 24) RNE 1.0) ((_ to_fp 8 24) RNE "
       "3.0)) x))"
       "(assert (= r RTN))",
       0},
      {"(assert (= r RNE)) (assert (= r RTZ))", 0},
      {"(assert (not (fp.isNormal x))) (assert (not (fp.isSubnormal x)))"
       "(assert (not (fp.isZero x))) (assert (not (fp.isInfinite x)))"
       "(assert (not (fp.isNaN x)))",
       0},
  };
  for (int g : {0, 1, 2, 3}) {
    for (const Case& c : cases) {
      auto env = make_env(2, g);
      EXPECT_EQ(solve(*env, std::string(kDecls) + c.body), c.expected)
          << "generalization " << g << ": " << c.body;
    }
  }
}

TEST(FpAcdclSolver, AgreesWithBitBlastingOnRandomFormulas) {
  Generator gen(3);
  int sat = 0, unsat = 0, unknown = 0;
  for (int i = 0; i < 150; ++i) {
    const std::string s = gen.script();
    if (std::getenv("FPIC_TRACE")) std::cerr << s << "\n";
    auto oracle = make_env(1);
    const int expected = solve(*oracle, s);
    ASSERT_NE(expected, -1) << s;
    (expected == 1 ? sat : unsat)++;
    for (int g : {1, 2, 3}) {
      for (bool fair : {true, false}) {
        if (g != 3 && !fair) continue;
        auto env = make_env(2, g, fair);
        const int r = solve(*env, s, 0.05);
        if (r == -1) {
          ++unknown;
          continue;
        }
        ASSERT_EQ(r, expected)
            << "generalization " << g << (fair ? " fair" : " unfair") << ":\n"
            << s;
      }
    }
  }
  EXPECT_GT(sat, 20);
  EXPECT_GT(unsat, 20);
  // Most formulas are decided within the deadline.
  EXPECT_LT(unknown, 4 * 150 / 5);
}

// Seven values in [1, 2.5] of a 3:3 format for seven pairwise different
// variables: a pigeonhole that takes hundreds of conflicts. The search
// restarts after 10 conflicts, then after each limit grown by half
// (15, 22, 33, 49, 73), counted from the last restart.
TEST(FpAcdclSolver, RestartsGrowByHalf) {
  auto env = make_env(2);
  std::ostringstream log;
  Logger& logger = *env->get_logger();
  logger.set_stream(&log);
  logger.set_verbosity(2);
  logger.enable_section("ACDCL");
  std::string script = "(set-logic QF_FP)";
  const int n = 7;
  for (int i = 0; i < n; ++i)
    script +=
        "(declare-fun x" + std::to_string(i) + " () (_ FloatingPoint 3 3))";
  for (int i = 0; i < n; ++i) {
    script += "(assert (fp.leq ((_ to_fp 3 3) RNE 1.0) x" + std::to_string(i) +
              " ((_ to_fp 3 3) RNE 2.5)))";
    for (int j = 0; j < i; ++j)
      script += "(assert (not (fp.eq x" + std::to_string(i) + " x" +
                std::to_string(j) + ")))";
  }
  EXPECT_EQ(solve(*env, script, 30), 0);
  std::vector<int> at;
  const std::string key = "restarting after ";
  for (std::size_t p = log.str().find(key); p != std::string::npos;
       p = log.str().find(key, p + 1))
    at.push_back(std::stoi(log.str().substr(p + key.size())));
  const std::vector<int> expected{10, 25, 47, 80, 129, 202};
  ASSERT_GE(at.size(), expected.size()) << log.str().substr(0, 2000);
  at.resize(expected.size());
  EXPECT_EQ(at, expected);
}

// A conflict through an atom whose symbolic rounding an earlier atom
// brought in still names the equality that fixed the rounding: the clause
// learnt under r = RTP must not outlive that equality.
TEST(FpAcdclSolver, ConflictsNameTheRoundingOfEveryAtom) {
  auto env = make_env(2);
  std::istringstream in(std::string(kDecls) +
                        "(assert (not (fp.isNaN (fp.sub r x x))))"
                        "(assert (= x (fp.div r ((_ to_fp 8 24) RNE 1.0) "
                        "((_ to_fp 8 24) RNE 3.0))))"
                        "(assert (= x (fp.div RTN ((_ to_fp 8 24) RNE 1.0) "
                        "((_ to_fp 8 24) RNE 3.0))))");
  env->assert_formula(env->from_smt2_script(in));
  for (const char* mode : {"RTP", "RNE"}) {
    env->push_backtrack_point();
    env->assert_formula(env->from_smt2(std::string("(= r ") + mode + ")"));
    EXPECT_EQ(env->check(), 0) << mode;
    env->pop_backtrack_point();
  }
  env->assert_formula(env->from_smt2("(= r RTN)"));
  EXPECT_EQ(env->check(), 1);
}

// A bit-vector under a conversion would be a free value without the link,
// which this mode does not take part in: such an atom is refused.
TEST(FpAcdclSolver, RefusesBitVectorsItCannotLink) {
  auto env = make_env(2);
  try {
    solve(*env, std::string(kDecls) +
                    "(declare-fun b () (_ BitVec 8))"
                    "(assert (fp.isZero ((_ to_fp_unsigned 8 24) RNE b)))"
                    "(assert (bvult b #x05))");
    ADD_FAILURE() << "the conversion was accepted";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "unsupported: b");
  }
}

// A search that propagates one step at a time (x < y < x narrows by one
// value per round) still stops at the termination test.
TEST(FpAcdclSolver, LongSearchStopsAtTheTerminationTest) {
  auto env = make_env(2);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(
      solve(*env,
            std::string(kDecls) + "(assert (fp.lt x y)) (assert (fp.lt y x))",
            0.2),
      -1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(FpAcdclSolver, StatisticsBeforeAnyCheck) {
  Configuration c;
  TermManager m;
  FpAcdclSolver s(&c.theory.fp, &m);
  const TheorySolver::Stats st = s.get_stats();
  ASSERT_EQ(st.size(), 13u);
  EXPECT_EQ(st.front(),
            (std::pair<std::string, std::string>("acdcl decisions", "0")));
  EXPECT_EQ(st.back(), (std::pair<std::string, std::string>(
                           "conflict generalization time", "0.000")));
  EXPECT_EQ(st[5].first, "interval propagation calls");
}

}  // namespace
}  // namespace drvk::fp
