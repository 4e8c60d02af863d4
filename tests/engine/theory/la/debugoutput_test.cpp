// The simplex's statistics, state texts and SMT-LIB script: the texts are
// pinned, and the script gives the solver's own verdict in z3 and cvc5.

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/theory/la/optsolver.h"
#include "engine/theory/la/solver.h"
#include "engine/utils/logger.h"
#include "fakelaoptsearch.h"
#include "lrascript.h"

namespace drvk::la {
namespace {

// The fraction n/d. In a DNumber the first such number is the real part and the second the factor
// of delta, so DNumber(q(5), q(-1)) is 5 - delta, the upper bound for x < 5.
QNumber q(long n, long d = 1) { return QNumber(mpz_class(n), mpz_class(d)); }

// A logger that keeps the LA section's lines at every level.
struct TraceLog {
  // The logger itself is opened wide, so the verbosity given to a solver decides which of its
  // lines arrive.
  TraceLog() {
    log.set_stream(&lines);
    log.set_verbosity(4);
    log.enable_section("LA");
  }
  // Declared before log so that it is destroyed after it: the logger keeps a pointer to this
  // stream.
  std::ostringstream lines;
  Logger log;
};

TEST(DebugOutput, TextsOfStatisticsBoundsAndScript) {
  Solver empty(false, 0);
  std::ostringstream st;
  empty.print_stats(st);
  EXPECT_EQ(st.str(), "Num of rows in the tableau: 0\nNum of variables: 0\n");
  std::vector<std::pair<std::string, std::string>> pairs;
  empty.get_stats(pairs);
  EXPECT_EQ(pairs.size(), 2u);
  // A variable without bounds still has one entry, with id -1 and both sides infinite. The same
  // entry closes each bound list in the state dump further down.
  EXPECT_EQ(VariableBounds().to_str(), "{ <-1,0,-INF,+INF> } ");

  Solver s(false, 0);
  s.remove_unconstrained_ = false;  // keep the rows to print
  Equation row;  // x3 = x1 - 2*x2
  row.basic = 3;
  row.entries = {{1, q(1)}, {2, q(-2)}};
  s.tell_equation(-1, row);
  Equation single;  // x4 = 3*x1
  single.basic = 4;
  single.entries = {{1, q(3)}};
  s.tell_equation(-2, single);
  // The upper bound 5 - delta stands for x1 < 5; in the script delta becomes the constant epsilon,
  // declared positive.
  s.tell_upper_bound(1, 1, DNumber(q(5), q(-1)));
  ASSERT_TRUE(s.push_constraint(1));
  std::ostringstream script;
  s.debug_dump_smtlib(script);
  const std::string text = script.str();
  // Lines are searched for one by one, so the rest of the script and its order stay free.
  // Coefficients appear as fractions, with the minus sign outside: -2 is (- (/ 2 1)).
  for (const char* line : {
           "(assert (= x3 (+ (* (/ 1 1) x1) (* (- (/ 2 1)) x2))))\n",
           "(assert (= x4 (* (/ 3 1) x1)))\n",
           "(assert (<= x1 (+ (/ 5 1) (* epsilon (- (/ 1 1))))))\n",
           "(declare-const epsilon Real)\n(assert (> epsilon 0))\n",
       }) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "in\n" << text;
  }
  // The forms without a stream write the same texts to standard output.
  std::ostringstream status;
  s.dump_debug_status(status);
  // The unary plus turns each lambda into a plain function pointer; without it the two pairs would
  // have different types and could not share one initializer list. Inside the loop, text names the
  // expected output of the current pair and hides the script text above.
  for (const auto& [text, dump] :
       {std::make_pair(
            text, +[](const Solver& x) { x.debug_dump_smtlib(); }),
        std::make_pair(
            status.str(), +[](const Solver& x) { x.dump_debug_status(); })}) {
    ::testing::internal::CaptureStdout();
    dump(s);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), text);
  }
  pairs.clear();
  s.get_stats(pairs);
  ASSERT_EQ(pairs.size(), 5u);
  EXPECT_EQ(pairs[0],
            std::make_pair(std::string("num tableau rows"), std::string("2")));
  // The length counts the basic variable too: the row of x3 holds x1, x2 and x3, the row of x4
  // just two variables.
  EXPECT_EQ(pairs[3], std::make_pair(std::string("max tableau row length"),
                                     std::string("3")));
}

// Random rows and bounds: the script of the state after each check is sat
// in both peers exactly when the check succeeded.
TEST(DebugOutput, ScriptGivesTheVerdictInPeers) {
  if (system("z3 -version >/dev/null 2>&1") != 0 ||
      system("cvc5 --version >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "no z3 or cvc5";
  }
  int sats = 0, unsats = 0;
  for (unsigned seed = 1; seed <= 30; ++seed) {
    // One generator per seed, so the seed printed with a failure is enough to replay that scenario
    // with the same standard library.
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) {
      return std::uniform_int_distribution<int>(lo, hi)(rng);
    };
    Solver s(false, 0);
    for (int r = 0; r < 3; ++r) {
      Equation eq;
      eq.basic = 5 + r;
      for (int v = 1; v <= 4; ++v) {
        // Each variable joins the row with chance 2/3, so a row may also be empty. Setting the
        // lowest bit keeps the coefficient odd and thus never zero: -2 becomes -1, 0 becomes 1, 2
        // becomes 3.
        if (pick(0, 2) != 0) eq.entries.emplace_back(v, q(pick(-3, 3) | 1));
      }
      s.tell_equation(-1 - r, eq);
    }
    bool pushed = true;
    for (int id = 1; id <= 8 && pushed; ++id) {
      // Strict bounds as the mapper makes them: x > c is x >= c + delta.
      const bool lower = pick(0, 1) == 0;
      // Drawn one by one: the order of arguments differs among compilers.
      const int delta = lower ? pick(0, 1) : -pick(0, 1);
      const DNumber b(q(pick(-4, 4)), q(delta));
      if (lower) {
        // Variables 1 to 4 are free and 5 to 7 are defined by the rows, so bounds fall on both
        // sorts.
        s.tell_lower_bound(id, pick(1, 7), b);
      } else {
        s.tell_upper_bound(id, pick(1, 7), b);
      }
      pushed = s.push_constraint(id);
    }
    // A bound refused at its push is not in force, so the script of that
    // state says nothing about it.
    if (!pushed) continue;
    const bool sat = s.check();
    std::ostringstream script;
    s.debug_dump_smtlib(script);
    const char* want = sat ? "sat" : "unsat";
    EXPECT_EQ(first_line_of("z3 -smt2", script.str()), want) << seed;
    EXPECT_EQ(first_line_of("cvc5 --lang smt2", script.str()), want)
        << seed << "\n"
        << script.str();
    (sat ? sats : unsats)++;
  }
  // Seeds whose push is refused compare nothing, so these counts make sure that both verdicts
  // really reached the peers.
  EXPECT_GT(sats, 3);
  EXPECT_GE(unsats, 3);
}

// The same calls run on a solver without a logger and on one with it, both at verbosity 1 and
// under one capture of standard output. The capture must stay empty while the logger gets the
// lines.
TEST(DebugOutput, TraceLinesGoToTheLoggerNeverToStandardOutput) {
  auto run = [](Solver& s) {
    s.tell_upper_bound(1, 1, q(5));
    s.push_constraint(1);
    // The equation goes on the same stack as the bound, so two pops are needed and the trace shows
    // 7 leaving before 1.
    s.add_equation(7);
    s.pop_constraint();
    s.pop_constraint();
  };
  testing::internal::CaptureStdout();
  Solver quiet(false, 1);
  run(quiet);
  // Built before the solver that gets its address, so the logger is still there when that solver
  // is destroyed.
  TraceLog trace;
  Solver traced(false, 1);
  traced.set_logger(&trace.log);
  run(traced);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(trace.lines.str(),
            "LA - push_upper_bound: 1\nLA - add_equation: 7\n"
            "LA - pop_constraint: 7\nLA - pop_constraint: 1\n");
}

// x3 = x1 - 2*x2 with bounds on all three: the check pivots x1 into the
// basis, a bound on x2 moves it, one on x1 clashes, and a told x1 >= 1
// follows from the row.
void run_traced_scenario(Solver& s) {
  s.deduction_level_ = 2;
  Equation row;
  row.basic = 3;
  row.entries = {{1, q(1)}, {2, q(-2)}};
  s.tell_equation(100, row);
  s.tell_lower_bound(1, 1, q(0));
  s.tell_upper_bound(2, 1, q(4));
  s.tell_lower_bound(3, 2, q(0));
  s.tell_upper_bound(4, 2, q(1));
  // With x1 = x2 = 0 the row gives x3 = 0, below this bound. The check therefore makes x1 basic
  // and sets it to x3 + 2*x2 = 2.
  s.tell_lower_bound(5, 3, q(2));
  // Told but not pushed: x1 >= -1 follows at once from x1 >= 0, which the trace reports as 1 -> 7.
  s.tell_lower_bound(7, 1, q(-1));
  s.tell_upper_bound(8, 1, q(-1));
  s.tell_lower_bound(9, 2, q(1, 2));
  // Also only told. From x2 >= 0 and x3 >= 2 the row gives x1 = 2*x2 + x3 >= 2, so constraints 3
  // and 5 imply x1 >= 1.
  s.tell_lower_bound(10, 1, q(1));
  for (int id : {1, 2, 3, 4, 5}) s.push_constraint(id);
  s.check();
  // Moves x2 to 1/2 after the check, and x1 follows through the row: 2 * 1/2 + 2 = 3.
  s.push_constraint(9);
  // x1 <= -1 clashes with x1 >= 0 from constraint 1. The refused constraint still takes a pop, and
  // the stack then ends at 9.
  s.push_constraint(8);
  s.pop_constraint();
}

TEST(DebugOutput, TraceTextsByVerbosity) {
  struct Case {
    int verbosity;
    const char* lines;
  };
  // Level 0 is silent, level 1 names the events and implications, and level 2 adds variables, old
  // bounds and values as well as pivots, updates and the details of a conflict. The texts are
  // compared whole, so an added, dropped or reordered line fails the case.
  const Case cases[] = {
      {0, ""},
      {1,
       "LA - tell_equation: 100, 1*x1 + -2*x2 + -1*x3 = 0\n"
       "LA - push_lower_bound: 1\n"
       "LA - try_trivial_implications: 1 -> 7\n"
       "LA - push_upper_bound: 2\n"
       "LA - push_lower_bound: 3\n"
       "LA - push_upper_bound: 4\n"
       "LA - push_lower_bound: 5\n"
       "LA - check\n"
       "LA - try_range_implications, bounds on 1: lower: <2,0>, upper: +INF\n"
       "LA - try_range_implications, constraint 10 is implied by: 3 5 \n"
       "Equation used: -1*x1 + 2*x2 + 1*x3 = 0\n"
       "cur_l: <0,0>, cur_u: <4,0>, x_lower: <2,0>, x_upper: +INF\n"
       "LA - push_lower_bound: 9\n"
       "LA - push_upper_bound: 8\n"
       "LA - pop_constraint: 8\n"},
      {2,
       "LA - tell_equation: 100, 1*x1 + -2*x2 + -1*x3 = 0\n"
       "LA - push_lower_bound: 1, var: 1, bound: <0,0>, old: -INF, value: "
       "<0,0>\n"
       "LA - try_trivial_implications: 1 -> 7\n"
       "LA - push_upper_bound: 2, var: 1, bound: <4,0>, old: +INF, value: "
       "<0,0>\n"
       "LA - push_lower_bound: 3, var: 2, bound: <0,0>, old: -INF, value: "
       "<0,0>\n"
       "LA - push_upper_bound: 4, var: 2, bound: <1,0>, old: +INF, value: "
       "<0,0>\n"
       "LA - push_lower_bound: 5, var: 3, bound: <2,0>, old: -INF, value: "
       "<0,0>\n"
       "LA - check\n"
       "LA - pivot_and_update: 3, 1, <2,0>\n"
       "LA - try_range_implications, bounds on 1: lower: <2,0>, upper: +INF\n"
       "LA - try_range_implications, constraint 10 is implied by: 3 5 \n"
       "Equation used: -1*x1 + 2*x2 + 1*x3 = 0\n"
       "cur_l: <0,0>, cur_u: <4,0>, x_lower: <2,0>, x_upper: +INF\n"
       "LA - push_lower_bound: 9, var: 2, bound: <1/2,0>, old: <0,0>, value: "
       "<0,0>\n"
       "LA - update: 2, <1/2,0>\n"
       "LA - push_upper_bound: 8, var: 1, bound: <-1,0>, old: <4,0>, value: "
       "<3,0>\n"
       "LA - push_upper_bound: conflict!\n"
       "var: 1, c: <-1,0>, constraint_index: 8\n"
       "         l: <0,0>, stored constraint_index: 1\n"
       "LA - pop_constraint: 8\n"},
  };
  for (const Case& c : cases) {
    TraceLog trace;
    // The scenario leaves rows, bounds and values behind, so each verbosity starts from a fresh
    // solver.
    Solver s(false, c.verbosity);
    s.set_logger(&trace.log);
    run_traced_scenario(s);
    EXPECT_EQ(trace.lines.str(), c.lines) << c.verbosity;
  }
}

// The dump does not depend on verbosity, which is 0 here. The current values include the move of
// x2 to 1/2, while the saved ones are those of the last check: x1 = 2, x2 = 0, x3 = 2. Bound lists
// and the stack run from newest to oldest, and each stack line gives the constraint and its
// variable. Constraint 8 was popped and appears nowhere.
TEST(DebugOutput, StateDumpShowsTableauValuesBoundsAndStack) {
  Solver s(false, 0);
  run_traced_scenario(s);
  std::ostringstream out;
  s.dump_debug_status(out);
  EXPECT_EQ(out.str(),
            "\n\nLA SOLVER, BEGIN DEBUG STATUS\n"
            "TABLEAU:\n"
            "ROWS:\n"
            "s: 1 <--> 2*x2 + 1*x3 = 0\n"
            "\nCOLS:\n"
            "\n"
            "\nVAR VALUES:\nBASIC:\n"
            "x1: <3,0>, saved: <2,0>\n"
            "\nPARAMETRIC:\n"
            "x2: <1/2,0>, saved: <0,0>\n"
            "x3: <2,0>, saved: <2,0>\n"
            "\nVAR BOUNDS:\nBASIC:\n"
            "x1: { <2,1,<0,0>,<4,0>> ; <1,0,<0,0>,+INF> ; <-1,0,-INF,+INF> } \n"
            "\nPARAMETRIC:\n"
            "x2: { <9,0,<1/2,0>,<1,0>> ; <4,1,<0,0>,<1,0>> ; <3,0,<0,0>,+INF> "
            "; <-1,0,-INF,+INF> } \n"
            "x3: { <5,0,<2,0>,+INF> ; <-1,0,-INF,+INF> } \n"
            "\nCONSTRAINTS ON STACK:\n"
            "9, 2\n5, 3\n4, 2\n3, 2\n2, 1\n1, 1\n"
            "\nLA SOLVER, END DEBUG STATUS\n\n");
}

// x in [-5, 5] at 0 with x != 0 twice, then x fixed to 0: the newer
// disequality is tried first and its lower side moves x off the older
// one's value; fixed, the newer one has no side left.
TEST(DebugOutput, DisequalityCheckTexts) {
  TraceLog trace;
  Solver s(false, 2);
  s.set_logger(&trace.log);
  s.tell_lower_bound(1, 1, q(-5));
  s.tell_upper_bound(2, 1, q(5));
  s.tell_diseq_bound(3, 1, q(0));
  s.tell_diseq_bound(4, 1, q(0));
  s.tell_lower_bound(5, 1, q(0));
  s.tell_upper_bound(6, 1, q(0));
  for (int id : {1, 2, 3, 4}) s.push_constraint(id);
  // Both sides of x != 0 are open here. Trying x < 0 first pushes the bound 0 - delta and moves x
  // there, which also satisfies constraint 3, since <0,-1> differs from <0,0>.
  EXPECT_TRUE(s.check());
  // The bound tried for the disequality lasted only for that check: the trace shows x back at
  // <0,0> and its upper bound at <5,0> when these two are pushed.
  s.push_constraint(5);
  s.push_constraint(6);
  // With x fixed, x < 0 clashes with constraint 5 and x > 0 with constraint 6, so the final
  // conflict joins the disequality and both bounds: 4 5 6.
  EXPECT_FALSE(s.check());
  const std::string text = trace.lines.str();
  const std::string from = "LA - do_check_disequalities:";
  ASSERT_NE(text.find(from), std::string::npos) << text;
  // Everything from the first disequality check to the end is pinned; the tells and pushes before
  // it are left out.
  EXPECT_EQ(text.substr(text.find(from)),
            "LA - do_check_disequalities:\n"
            "disequality is: 4, var: 1, bound: <0,0>\n"
            "constr: 4, push_upper_bound: <0,-1>\n"
            "LA - push_upper_bound: 4, var: 1, bound: <0,0>, old: <5,0>, "
            "value: <0,0>\n"
            "LA - update: 1, <0,-1>\n"
            "LA - check\n"
            "disequality is: 3, var: 1, bound: <0,0>\n"
            "  OK, cur_beta_[1] = <0,-1>, bound = <0,0>\n"
            "LA - push_lower_bound: 5, var: 1, bound: <0,0>, old: <-5,0>, "
            "value: <0,0>\n"
            "LA - push_upper_bound: 6, var: 1, bound: <0,0>, old: <5,0>, "
            "value: <0,0>\n"
            "LA - check\n"
            "LA - do_check_disequalities:\n"
            "disequality is: 4, var: 1, bound: <0,0>\n"
            "constr: 4, push_upper_bound: <0,-1>\n"
            "LA - push_upper_bound: 4, var: 1, bound: <0,0>, old: <0,0>, "
            "value: <0,0>\n"
            "LA - push_upper_bound: conflict!\n"
            "var: 1, c: <0,-1>, constraint_index: 4\n"
            "         l: <0,0>, stored constraint_index: 5\n"
            "LA - check\n"
            "conflict for upper bound: 4 5 \n"
            "var_bounds[1]: <0,0>, <0,0>\n"
            "restored bounds: <0,0>, <0,0>\n"
            "constr: 4, push_lower_bound: <0,1>\n"
            "LA - push_lower_bound: 4, var: 1, bound: <0,0>, old: <0,0>, "
            "value: <0,0>\n"
            "LA - push_lower_bound: conflict!\n"
            "var: 1, c: <0,1>, constraint_index: 4\n"
            "         l: <0,0>, stored constraint_index: 6\n"
            "LA - check\n"
            "conflict for lower bound: 4 5 \n"
            "var_bounds[1]: <0,0>, <0,0>\n"
            "restored bounds: <0,0>, <0,0>\n"
            "LA - do_check_disequalities, conflict for disequality 4: 4 5 6 \n");
  // Searched for in the whole text, because this push comes before the pinned part.
  EXPECT_NE(text.find("LA- push_diseq_bound: 4\n"), std::string::npos);
}

// x3 = x1 + x2 over x1 in [1, 4], x2 in [2, 5]: the objective x3 takes one
// step per variable of its row; the lines of the optimiser are kept.
TEST(DebugOutput, OptimiserTraces) {
  // The feasible point found first already has x3 at its minimum, so minimising logs one step and
  // no improvement. Maximising finds two improvements, one for each of x1 and x2, and ends with a
  // third step that finds none. At verbosity 1 none of the kept lines appear.
  const struct {
    opt::Objective::Goal goal;
    int verbosity;
    const char* lines;
  } cases[] = {
      {opt::Objective::minimize, 1, ""},
      {opt::Objective::minimize, 2,
       "LA - do_optimize (minimize) \n"
       "LA - do_optimization_step \n"},
      {opt::Objective::maximize, 2,
       "LA - do_optimize (maximize) \n"
       "LA - do_optimization_step \n"
       "LA - find_improvement \n"
       "LA - do_optimization_step \n"
       "LA - find_improvement \n"
       "LA - do_optimization_step \n"},
  };
  for (const auto& c : cases) {
    TraceLog trace;
    Configuration cfg;
    OptSolver s(&cfg.theory.la, false, c.verbosity);
    s.set_logger(&trace.log);
    opt::FakeLaOptSearch search(c.goal, nullptr);
    Equation row;
    row.basic = 3;
    row.entries = {{1, q(1)}, {2, q(1)}};
    s.tell_equation(100, row);
    s.tell_lower_bound(1, 1, q(1));
    s.tell_upper_bound(2, 1, q(4));
    s.tell_lower_bound(3, 2, q(2));
    s.tell_upper_bound(4, 2, q(5));
    for (int id : {1, 2, 3, 4}) ASSERT_TRUE(s.push_constraint(id));
    ASSERT_TRUE(s.optimization_set(&search, 3));
    ASSERT_TRUE(s.check());
    // The minimum is 1 + 2 = 3 and the maximum 4 + 5 = 9, both without a delta part because no
    // bound is strict.
    EXPECT_EQ(s.get_optimum(),
              DNumber(q(c.goal == opt::Objective::minimize ? 3 : 9)));
    std::istringstream in(trace.lines.str());
    std::string kept;
    for (std::string line; std::getline(in, line);) {
      // Only lines that begin with one of these names are kept, so pushes, pivots and updates may
      // change without breaking the test. The search from position 0 accepts a match at the start
      // of the line alone.
      for (const char* name :
           {"do_optimize", "do_optimization_step", "find_improvement"}) {
        if (line.rfind(std::string("LA - ") + name, 0) == 0) {
          kept += line + "\n";
          break;
        }
      }
    }
    EXPECT_EQ(kept, c.lines) << c.goal << " " << c.verbosity;
  }
}

}  // namespace
}  // namespace drvk::la
