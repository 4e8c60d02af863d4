#include "engine/opt/optenvironment.h"

#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

#include "engine/dpll/terminationtest.h"
#include "engine/opt/bvoptsearch.h"
#include "engine/opt/fpoptsearch.h"
#include "engine/opt/laoptsearch.h"
#include "engine/terms/termmanager.h"
#include "tests/engine/opt/optrig.h"

namespace drvk::opt::testing {
namespace {

const char* const kLra =
    "(declare-fun x () Real) (declare-fun y () Int) (declare-fun z () Real)"
    "(assert (>= x 3)) (assert (< x 10)) (assert (<= y 7))"
    "(assert (> (+ x y) 5)) (assert (<= z x))";

// The report and value texts: optimal, strict, unbounded, integer,
// unsatisfiable.
TEST(OptEnvironment, ReportTexts) {
  OptRig r;
  EXPECT_EQ(r.report(), "\n(objectives\n)\n");
  r.script(kLra);
  OptSearch* x = r.minimize("x");
  OptSearch* x_up = r.maximize("x");
  OptSearch* sum = r.minimize("(+ x y)");
  OptSearch* y_down = r.minimize("z");
  OptSearch* y = r.maximize("y");
  OptSearch* y_low = r.minimize("y");
  // Before any check: unknown, with the fresh interval.
  EXPECT_EQ(x->to_str(), " (x unknown), range: [ (- oo), oo ]\n");
  ASSERT_EQ(r.env->check(), 1);
  EXPECT_EQ(r.report(),
            "\n(objectives\n (x 3)\n (x (+ 10 (- epsilon)))\n"
            " ((+ x (to_real y)) (+ 5 epsilon))\n (z (- oo))\n (y 7)\n"
            " (y (- 4))\n)\n");
  const struct {
    OptSearch* s;
    int unbounded, plus, minus, eps;
  } values[] = {{x, 0, 0, 0, 0},      {x_up, 0, 0, 0, -1}, {sum, 0, 0, 0, 1},
                {y_down, 1, 0, 1, 0}, {y, 0, 0, 0, 0},     {y_low, 0, 0, 0, 0}};
  for (const auto& v : values) {
    EXPECT_EQ(v.s->value_is_unbounded(OptSearch::optimum), v.unbounded != 0);
    EXPECT_EQ(v.s->value_is_plus_inf(OptSearch::optimum), v.plus != 0);
    EXPECT_EQ(v.s->value_is_minus_inf(OptSearch::optimum), v.minus != 0);
    EXPECT_EQ(v.s->value_get_epsilon(OptSearch::optimum), v.eps);
    EXPECT_EQ(v.s->get_status(), OptSearch::sat_optimal);
  }
  // Unsatisfiable objectives.
  OptRig u;
  u.script("(declare-fun x () Real) (assert (< x 0)) (assert (> x 1))");
  OptSearch* ux = u.minimize("x");
  EXPECT_EQ(u.env->check(), 0);
  EXPECT_EQ(ux->to_str(), " (x unsat)\n");
  EXPECT_EQ(ux->get_status(), OptSearch::unsat);
}

// value_to_term for a strict optimum 5 + eps, the unbounded one and a bad
// code.
TEST(OptEnvironment, ValuesAsTerms) {
  OptRig r;
  r.script(kLra);
  OptSearch* sum = r.minimize("(+ x y)");
  OptSearch* y = r.minimize("z");
  ASSERT_EQ(r.env->check(), 1);
  TermManager* m = r.env->get_term_manager();
  auto text = [&](const Term_* t) { return r.env->to_smt2_string(t); };
  const Term_* e = m->make_constant(m->make_symbol("e", m->get_real_type()));
  // The model value of the sum lies above 5; a smaller numeral eps is
  // closer, a larger one is not.
  const Term_* model = sum->value_to_term(OptSearch::optimum, nullptr, nullptr);
  QNumber mv;
  ASSERT_TRUE(m->is_number(model->get_symbol(), &mv));
  EXPECT_TRUE(QNumber(5) < mv);
  const QNumber half = (mv - QNumber(5)) / QNumber(2);
  EXPECT_EQ(
      sum->value_to_term(OptSearch::optimum, nullptr, m->make_number(half)),
      m->make_number(QNumber(5) + half));
  EXPECT_EQ(sum->value_to_term(OptSearch::optimum, nullptr, m->make_number(mv)),
            model);
  EXPECT_EQ(text(sum->value_to_term(OptSearch::optimum, nullptr, e)),
            text(m->make_plus(m->make_number(5), e)));
  EXPECT_EQ(text(y->value_to_term(OptSearch::upper, nullptr, nullptr)),
            text(m->make_number(QNumber(-1000000000))));
  EXPECT_EQ(text(y->value_to_term(OptSearch::lower, e, nullptr)),
            text(m->make_times(e, m->make_number(-1))));
  const struct {
    const Term_* inf;
    const Term_* eps;
    const char* message;
  } errors[] = {
      {nullptr, m->make_number(-1), "eps cannot be a negative value"}};
  for (const auto& c : errors) {
    try {
      sum->value_to_term(OptSearch::optimum, c.inf, c.eps);
      ADD_FAILURE() << c.message;
    } catch (const Exception& ex) {
      EXPECT_EQ(ex.get_msg(), c.message);
    }
  }
  try {
    y->value_to_term(OptSearch::optimum, m->make_number(-1), nullptr);
    ADD_FAILURE();
  } catch (const Exception& ex) {
    EXPECT_EQ(ex.get_msg(), "inf cannot be a negative value");
  }
  for (int c : {4, -1}) {
    try {
      y->value_to_str(static_cast<OptSearch::api_code>(c));
      ADD_FAILURE();
    } catch (const Exception& ex) {
      EXPECT_EQ(ex.get_msg(), "Unrecognized code value.");
    }
  }
}

// The log lines of a verbose search.
TEST(OptEnvironment, LogLines) {
  OptRig r({{"opt.verbose", "true"}, {"opt.strategy", "lin"}});
  std::ostringstream log;
  r.env->get_logger()->set_stream(&log);
  r.script("(declare-fun x () Int) (assert (>= x 5)) (assert (<= x 9))");
  r.minimize("x");
  ASSERT_EQ(r.env->check(), 1);
  const std::string s = log.str();
  for (const char* line :
       {"# obj(x) := x\n", "# obj(x) - search start: [ (- oo), oo ]\n",
        "# obj(x) - linear step: 1\n", "# obj(x) -  new: 5\n",
        "# obj(x) -  update upper: [ (- oo), 5 ]\n",
        "# obj(x) - search end: sat_optimal\n"})
    EXPECT_NE(s.find(line), std::string::npos) << line << "\nin\n" << s;
}

// The partial and threshold notes, and the range of an unfinished search:
// steps driven by hand after a check has left a model.
TEST(OptEnvironment, ReportNotes) {
  OptRig r({{"opt.abort_interval", "5"}, {"opt.strategy", "bin"}});
  r.script("(declare-fun x () Int) (assert (>= x 0))");
  r.minimize("x");
  ASSERT_EQ(r.env->check(), 1);
  OptSearch* s = r.env->make_minimize(r.term("x"), "", false);
  s->search_start();
  s->search_step_start(OptSearch::linear);
  s->candidate_optimum_store(r.term("3"));
  s->search_step_sat(false);
  EXPECT_EQ(s->to_str(), " (x 3), partial search, range: [ (- oo), 3 ]\n");
  ASSERT_EQ(s->search_propose_next_step(), OptSearch::binary);
  s->search_step_start(OptSearch::binary);
  s->search_step_unsat_pivot();
  EXPECT_EQ(s->get_status(), OptSearch::sat_approx);
  EXPECT_EQ(s->to_str(), " (x 3), interval threshold, range: [ 0, 3 ]\n");
  r.env->destroy_optsearch(s);
}

// Fresh names: cost constants count across environments, min-max
// constants per environment.
TEST(OptEnvironment, FreshNames) {
  OptRig r;
  r.script("(declare-fun x () Int) (declare-fun z () Real)");
  OptSearch* a = r.minimize("(+ x 1)");
  OptSearch* b = r.minimize("(+ x 2)");
  const std::string first = a->label();
  ASSERT_EQ(first.rfind(".cost", 0), 0u) << first;
  const int n = std::stoi(first.substr(5));
  EXPECT_EQ(b->label(), ".cost" + std::to_string(n + 1));
  OptRig other;
  other.script("(declare-fun x () Int)");
  EXPECT_EQ(other.minimize("(+ x 3)")->label(),
            ".cost" + std::to_string(n + 2));
  // A named objective uses its name as cost constant; the objective over a
  // constant reasons on the constant itself.
  EXPECT_EQ(r.minimize("(+ x 4)", "obj")->label(), "obj");
  EXPECT_EQ(r.minimize("x")->label(), "x");
  // min-max over an integer and a real term: a real constant, so the
  // optimum is not a ceiling.
  OptSearch* m1 =
      r.add(r.env->make_minmax({r.term("x"), r.term("z")}, "", false));
  OptSearch* m2 =
      r.add(r.env->make_minmax({r.term("z"), r.term("x")}, "", false));
  EXPECT_EQ(m1->obj_fun(), "|minmax|");
  EXPECT_EQ(m2->obj_fun(), "minmax_0");
  EXPECT_EQ(m1->get_objective()->term->get_type(),
            r.env->get_term_manager()->get_real_type());
  r.script("(assert (= (* 2 z) 3)) (assert (<= x 1)) (assert (>= x 0))");
  ASSERT_EQ(r.env->check(), 1);
  EXPECT_EQ(r.value(m1), "(/ 3 2)");
}

// Bad objectives are refused with their messages.
TEST(OptEnvironment, BadObjectives) {
  OptRig r;
  r.script(
      "(declare-fun p () Bool) (declare-fun a () (Array Int Int))"
      "(declare-fun x () Int) (declare-fun v () (_ BitVec 4))"
      "(declare-fun w () (_ BitVec 8))");
  OptRig other;
  other.script("(declare-fun x () Int)");
  OptSearch* foreign = other.env->make_minimize(other.term("x"), "", false);
  const struct {
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {[&] { r.env->make_minimize(r.term("p"), "", false); },
       "unsupported objective type"},
      {[&] { r.env->make_maximize(r.term("a"), "", false); },
       "unsupported objective type"},
      {[&] { r.env->make_minmax({}, "", false); },
       "minmax objective: empty list of terms"},
      {[&] { r.env->make_maxmin({}, "", false); },
       "maxmin objective: empty list of terms"},
      {[&] {
         r.env->make_minmax({r.term("v"), r.term("w")}, "", false);
       },
       "minmax terms must have the same type: use conversion operators"},
      {[&] {
         r.env->make_maxmin({r.term("x"), r.term("v")}, "", false);
       },
       "maxmin terms must have the same type: use conversion operators"},
      {[&] { r.env->assert_optsearch(foreign); }, "invalid objective"},
      {[&] { r.env->check(); }, "optimize: there are no objectives."},
      {[&] { r.env->load_objective_model(0); },
       "load-objective-model: there is no objective."},
  };
  for (const auto& c : cases) {
    try {
      c.call();
      if (std::string(c.message) != "optimize: there are no objectives.")
        ADD_FAILURE() << c.message;
    } catch (const Exception& e) {
      EXPECT_EQ(e.get_msg(), c.message);
    }
  }
  other.env->destroy_optsearch(foreign);
  // Without model generation, a check with objectives fails.
  OptRig nomodel(Options{{"model_generation", "false"}});
  nomodel.script("(declare-fun x () Int) (assert (>= x 0))");
  nomodel.minimize("x");
  try {
    nomodel.env->check();
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.get_msg(), "optimizer: model generation must be enabled.");
  }
}

// Lexicographic priority under both engines and every strategy: the second
// objective is optimised among the optima of the first.
TEST(OptEnvironment, LexicographicAgree) {
  for (const char* engine : {"ite", "uni"}) {
    for (const char* strategy : {"lin", "bin", "ada"}) {
      OptRig r({{"opt.priority", "lex"},
                {"opt.lex.engine", engine},
                {"opt.strategy", strategy}});
      r.script(
          "(declare-fun x () Int) (declare-fun y () Int)"
          "(assert (<= 0 x)) (assert (<= x 10)) (assert (<= 0 y))"
          "(assert (<= y 10)) (assert (<= (+ x y) 12))");
      OptSearch* x = r.maximize("x");
      OptSearch* y = r.maximize("y");
      OptSearch* d = r.minimize("(- x y)");
      ASSERT_EQ(r.env->check(), 1) << engine << strategy;
      EXPECT_EQ(r.value(x), "10") << engine << strategy;
      EXPECT_EQ(r.value(y), "2") << engine << strategy;
      EXPECT_EQ(r.value(d), "8") << engine << strategy;
      for (OptSearch* s : {x, y, d})
        EXPECT_EQ(s->get_status(), OptSearch::sat_optimal);
      // The environment's model is the lexicographic optimum.
      EXPECT_EQ(r.env->to_smt2_string(r.env->get_model_value(r.term("y"))),
                "2");
    }
  }
}

// Each pass of the unified engine needs its own chain of labels: with one
// chain for all passes, the cut of a later objective made under a worse
// value of an earlier one stays and cuts off the optimum (on this instance
// the second value came out -58). Values from z3's lexicographic Optimize.
TEST(OptEnvironment, UnifiedPassesKeepTheOptimum) {
  for (const char* engine : {"uni", "ite"}) {
    for (const char* strategy : {"lin", "bin", "ada"}) {
      OptRig r({{"opt.priority", "lex"},
                {"opt.lex.engine", engine},
                {"opt.strategy", strategy}});
      r.script(
          "(declare-fun x0 () Int) (declare-fun x1 () Int)"
          "(declare-fun x2 () Int) (declare-fun x3 () Int)"
          "(assert (> (+ (* (- 1) x0) (* 3 x1) (* (- 3) x2) (* 2 x3)) 5))"
          "(assert (< (+ (* 3 x1) x2 (* 3 x3)) 7))"
          "(assert (>= (+ (* (- 2) x1) (* (- 1) x2) x3) 3))"
          "(assert (and (<= (- 20) x0) (<= x0 20) (<= (- 20) x1) (<= x1 20)"
          " (<= (- 20) x2) (<= x2 20) (<= (- 20) x3) (<= x3 20)))");
      std::vector<OptSearch*> objs = {
          r.maximize("(+ (* (- 2) x0) (* (- 3) x1) (* 3 x3))"),
          r.maximize("(+ (* 2 x2) (* (- 1) x3))"),
          r.maximize("(+ (* 2 x0) (* (- 1) x1) (* (- 2) x2) (* (- 3) x3))"),
          r.maximize("(+ (* 3 x0) (* (- 3) x2))")};
      ASSERT_EQ(r.env->check(), 1) << engine << strategy;
      std::vector<std::string> got;
      for (OptSearch* s : objs) got.push_back(r.value(s));
      EXPECT_EQ(got, (std::vector<std::string>{"160", "(- 24)", "(- 76)",
                                               "(- 54)"}))
          << engine << strategy;
    }
  }
}

// Top-level propagation substitutes an integer variable by a term over the
// cost constant of an integer sum (x0 := .cost0 - 2*x1), so the layer must
// keep the cost constant integral too: skipped, its fractional optimum gave
// a model with x0 = 1/3, or a non-integral value through the Diophantine
// substitutions. Optima from z3's Optimize.
TEST(OptEnvironment, IntegerCostKeepsTheModelIntegral) {
  const struct {
    const char* script;
    bool maximize;
    const char* objective;
    const char* optimum;
  } cases[] = {
      {"(declare-fun x0 () Int) (declare-fun x1 () Int)"
       "(assert (> (* (- 3) x1) (- 10)))"
       "(assert (>= (+ (* (- 3) x0) (* (- 1) x1)) (- 4)))",
       true, "(+ x0 (* 2 x1))", "6"},
      {"(declare-fun x0 () Int) (declare-fun x1 () Int)"
       "(declare-fun x2 () Int) (declare-fun x3 () Int)"
       "(assert (< (+ (* (- 3) x1) x2 (* (- 1) x3)) (- 10)))"
       "(assert (>= (+ x0 (* 3 x1) (* 2 x2) (* 3 x3)) 1))"
       "(assert (<= (+ (* (- 2) x1) (* (- 1) x2) (* (- 3) x3)) (- 6)))"
       "(assert (< (+ (* (- 1) x0) (* (- 1) x1) (* (- 3) x2) (* (- 2) x3))"
       " (- 2)))"
       "(assert (and (<= (- 20) x0) (<= x0 20) (<= (- 20) x1) (<= x1 20)"
       " (<= (- 20) x2) (<= x2 20) (<= (- 20) x3) (<= x3 20)))",
       false, "(+ (* (- 3) x0) (* (- 1) x1) x2)", "(- 100)"},
  };
  for (const auto& c : cases) {
    for (const char* strategy : {"lin", "bin", "ada"}) {
      OptRig r(Options{{"opt.strategy", strategy}});
      r.script(c.script);
      OptSearch* s = c.maximize ? r.maximize(c.objective)
                                : r.minimize(c.objective);
      ASSERT_EQ(r.env->check(), 1) << c.objective << strategy;
      EXPECT_EQ(r.value(s), c.optimum) << c.objective << strategy;
      // Checks the model against the assertions.
      EXPECT_NO_THROW(r.env->load_objective_model(0)) << c.objective;
    }
  }
}

// Strict real optima of several objectives in one in-search box
// optimisation: each objective's supremum under the others' cuts crept
// towards the true one without end (the first case), a failed binary step
// on a hinted pivot behind the value cut off another objective's optimum
// for good (the second gave -10.0000002 - epsilon), the objectives finished
// alone afterwards read step literals of a popped search (the third gave
// 65 - epsilon), and a hinted pivot on the interval's end was tried again
// and again (the fourth). Optima checked with plain z3 checks.
TEST(OptEnvironment, BoxStrictOptimaEndAtTheSupremum) {
  const char* const box =
      "(declare-fun x0 () Real) (declare-fun x1 () Real)"
      "(declare-fun x2 () Real)"
      "(assert (and (<= (- 20) x0) (<= x0 20) (<= (- 20) x1) (<= x1 20)"
      " (<= (- 20) x2) (<= x2 20)))";
  const struct {
    const char* script;
    std::vector<std::pair<bool, const char*>> objectives;  // maximise?
    std::vector<const char*> optima;
  } cases[] = {
      {"(assert (>= (* 3 x1) (- 2)))"
       "(assert (< (+ (* (- 3) x0) (* 3 x1) (* (- 1) x2)) 0))"
       "(assert (< (+ (* 2 x0) (* (- 2) x2)) 0))"
       "(assert (> (+ (* (- 3) x0) (* (- 2) x1) (* 3 x2)) (- 3)))"
       "(assert (< (+ (* (- 3) x1) x2) (- 1)))",
       {{true, "(+ x0 (* (- 3) x1) (* (- 3) x2))"},
        {true, "(+ x0 (* (- 2) x1) (* (- 2) x2))"},
        {true, "(+ x0 (* (- 3) x2))"},
        {false, "(+ (* (- 2) x0) (* 2 x1) (* 2 x2))"}},
       {"(+ (- 2) (- epsilon))", "(+ (- (/ 11 9)) (- epsilon))",
        "(+ (- (/ 2 3)) (- epsilon))", "(+ (/ 8 9) epsilon)"}},
      {"(assert (> (+ (* (- 1) x0) (* (- 1) x1) (* 2 x2)) (- 6)))"
       "(assert (< (+ (* (- 2) x0) (* (- 1) x1) (* (- 2) x2)) (- 3)))"
       "(assert (>= (+ (* (- 1) x0) (* 3 x1) (* (- 2) x2)) 7))"
       "(assert (<= (+ (* (- 3) x0) (* 2 x1) (* (- 2) x2)) (- 1)))",
       {{true, "(+ (* (- 1) x0) (* (- 3) x1) x2)"},
        {false, "(+ (* 2 x1) (* 2 x2))"},
        {true, "(+ (* (- 3) x0) (* (- 1) x1) (* (- 2) x2))"}},
       {"(+ (- (/ 47 4)) (- epsilon))", "(+ (/ 11 2) epsilon)",
        "(+ (- 10) (- epsilon))"}},
      {"(assert (>= (+ (* 2 x0) (* (- 1) x1) x2) 6))"
       "(assert (> (+ (* 3 x0) (* 2 x1)) 2))",
       {{false, "(+ (* (- 1) x0) (* (- 2) x1) (* 2 x2))"},
        {false, "(+ x0 (* 2 x1) (* 2 x2))"},
        {true, "(+ (* (- 1) x0) (* (- 2) x1) (* 3 x2))"}},
       {"(- 88)", "(+ (- 66) epsilon)", "(+ 86 (- epsilon))"}},
      {"(assert (>= (+ (* (- 3) x0) (* (- 2) x1)) (- 4)))"
       "(assert (< (* (- 2) x0) (- 8)))",
       {{false, "(+ (* (- 3) x0) (* 2 x1))"},
        {true, "(+ (* 3 x0) (* 3 x1))"},
        {true, "(+ (* 2 x0) (* (- 3) x1))"},
        {true, "x0"}},
       {"(- 84)", "(+ 0 (- epsilon))", "(/ 268 3)", "(/ 44 3)"}},
  };
  for (const auto& c : cases) {
    for (const char* strategy : {"lin", "bin", "ada"}) {
      OptRig r(Options{{"opt.strategy", strategy}});
      r.script(std::string(box) + c.script);
      std::vector<OptSearch*> objs;
      for (const auto& [mx, t] : c.objectives)
        objs.push_back(mx ? r.maximize(t) : r.minimize(t));
      ASSERT_EQ(r.env->check(), 1) << c.optima[0] << strategy;
      std::vector<std::string> got;
      for (OptSearch* s : objs) got.push_back(r.value(s));
      EXPECT_EQ(got, std::vector<std::string>(c.optima.begin(), c.optima.end()))
          << strategy;
    }
  }
}

// The integer layer kept the linear form of a popped atom's negative
// constraint, and the atom made afterwards with the same identifier read
// it: after the second objective's search the formula looked
// unsatisfiable, and the iterative engine closed the third and fourth
// objectives as unsat. Optima from z3's lexicographic Optimize.
TEST(OptEnvironment, IterativeLexReachesTheLastObjective) {
  for (const char* engine : {"ite", "uni"}) {
    for (const char* strategy : {"lin", "bin", "ada"}) {
      OptRig r({{"opt.priority", "lex"},
                {"opt.lex.engine", engine},
                {"opt.strategy", strategy}});
      r.script(
          "(declare-fun x0 () Int) (declare-fun x1 () Int)"
          "(declare-fun x2 () Int) (declare-fun x3 () Int)"
          "(assert (< (+ (* 2 x0) (* (- 3) x1) (* (- 2) x2) (* 3 x3)) (- 2)))"
          "(assert (<= (+ (* 2 x0) (* (- 3) x1) (* (- 3) x2) (* (- 1) x3))"
          " (- 4)))"
          "(assert (>= (+ (* (- 2) x0) (* 2 x1) (* (- 2) x2) (* (- 1) x3))"
          " (- 10)))"
          "(assert (<= (+ (* (- 1) x1) x2 (* (- 2) x3)) 1))"
          "(assert (and (<= (- 20) x0) (<= x0 20) (<= (- 20) x1) (<= x1 20)"
          " (<= (- 20) x2) (<= x2 20) (<= (- 20) x3) (<= x3 20)))");
      std::vector<OptSearch*> objs = {
          r.minimize("(+ (* (- 2) x0) (* (- 3) x1) x2 (* (- 2) x3))"),
          r.minimize("(+ (* 3 x0) (* (- 2) x1) (* (- 3) x2) (* 3 x3))"),
          r.maximize("(+ (* 2 x0) (* (- 2) x1) (* (- 1) x2) x3)"),
          r.maximize("(+ (* 3 x1) (* 2 x2) (* (- 3) x3))")};
      ASSERT_EQ(r.env->check(), 1) << engine << strategy;
      std::vector<std::string> got;
      for (OptSearch* s : objs) got.push_back(r.value(s));
      EXPECT_EQ(got, (std::vector<std::string>{"(- 111)", "35", "5", "44"}))
          << engine << strategy;
    }
  }
}

// An objective that only the search mentions, over a formula with
// uninterpreted functions: the SAT engine attaches the objective around
// every theory check, and each attachment dropped the simplex's optimum,
// so the search got the worst value back and repeated its step forever.
TEST(OptEnvironment, UnboundedObjectiveNextToUninterpretedFunctions) {
  const struct {
    bool maximize;
    const char* objective;
    const char* optimum;
  } cases[] = {
      {false, "y", "(- oo)"}, {false, "n", "(- oo)"}, {true, "n", "oo"}};
  for (const auto& c : cases) {
    OptRig r;
    r.script(
        "(declare-fun f (Real) Real) (declare-fun x () Real)"
        "(declare-fun y () Real) (declare-fun n () Int)"
        "(assert (>= (f 1.0) 0)) (assert (< (- x) 0))"
        "(assert (= (f x) (- 1)))");
    OptSearch* s =
        c.maximize ? r.maximize(c.objective) : r.minimize(c.objective);
    ASSERT_EQ(r.env->check(), 1) << c.objective;
    EXPECT_EQ(r.value(s), c.optimum) << c.objective;
  }
}

// An objective on a constant that the last check's propagation replaced
// by the cost constant of an earlier objective: the new search must not
// reason on a constant that no solver knows (it answered oo, or an invalid
// model), whatever the priority. Under lex the first objective holds x at
// 20.
TEST(OptEnvironment, ObjectiveOnAConstantPropagationReplaced) {
  const struct {
    const char* priority;
    const char* sort;
    bool maximize;
    const char* optimum;
  } cases[] = {{"box", "Int", true, "20"},  {"box", "Int", false, "(- 20)"},
               {"lex", "Int", true, "20"},  {"lex", "Int", false, "20"},
               {"box", "Real", true, "20"}, {"lex", "Real", false, "20"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.priority) + " " + c.sort);
    OptRig r(Options{{"opt.priority", c.priority}});
    r.script(std::string("(declare-fun x () ") + c.sort +
             ")(assert (<= (- 20) x)) (assert (<= x 20))");
    r.minimize("(- x)");
    ASSERT_EQ(r.env->check(), 1);
    OptSearch* s = c.maximize ? r.maximize("x") : r.minimize("x");
    ASSERT_EQ(r.env->check(), 1);
    EXPECT_EQ(r.value(s), c.optimum);
  }
}

// The weak-assumptions bit-vector engine steers a free objective through
// its bits' phases: SAT-level elimination must leave those bits to the
// search (it reported 128 or 14 as the maximum of a free byte).
TEST(OptEnvironment, WeakAssumptionsBitsSurviveElimination) {
  for (const char* mode : {"1", "2"}) {
    SCOPED_TRACE(mode);
    OptRig r(Options{{"opt.theory.bv.engine", "obvwa"},
                     {"dpll.preprocessor.mode", mode}});
    r.script("(declare-fun x () (_ BitVec 8)) (declare-fun y () (_ BitVec 8))");
    ASSERT_EQ(r.env->check(), 1);
    OptSearch* s = r.maximize("x");
    OptSearch* d = r.maximize("(bvsub x y)");
    ASSERT_EQ(r.env->check(), 1);
    EXPECT_EQ(r.value(s), "(_ bv255 8)");
    EXPECT_EQ(r.value(d), "(_ bv255 8)");
  }
}

// Objectives follow the objective backtrack points; a destroyed handle
// stays alive on the stack.
TEST(OptEnvironment, PushAssertPop) {
  OptRig r;
  r.script("(declare-fun x () Int) (assert (>= x 2)) (assert (<= x 9))");
  OptSearch* low = r.minimize("x");
  r.env->push_obj_backtrack_point();
  r.env->push_backtrack_point();
  OptSearch* high = r.env->make_maximize(r.term("x"), "", false);
  r.env->assert_optsearch(high);
  r.env->destroy_optsearch(high);
  EXPECT_EQ(high->get_refcount(), 1u);
  r.env->assert_formula(r.term("(<= x 5)"));
  ASSERT_EQ(r.env->check(), 1);
  EXPECT_EQ(r.report(), "\n(objectives\n (x 2)\n (x 5)\n)\n");
  r.env->pop_obj_backtrack_point();
  r.env->pop_backtrack_point();
  ASSERT_EQ(r.env->check(), 1);
  EXPECT_EQ(r.report(), "\n(objectives\n (x 2)\n)\n");
  EXPECT_EQ(r.value(low), "2");
}

// An interrupted check keeps its objectives; so does gc; the re-solve
// finds the same optima (the cost constant of a sum stays protected from
// top-level propagation across the rebuilds).
TEST(OptEnvironment, SurvivesInterruptionAndGc) {
  struct StopAt : TerminationTest {
    mutable int polls;
    explicit StopAt(int n) : polls(n) {}
    void operator()() const override {
      if (--polls == 0) throw terminated("stopped");
    }
  };
  const std::string expected =
      "\n(objectives\n ((+ x y) 3)\n (x (+ 10 (- epsilon)))\n)\n";
  for (int stop_at = 1; stop_at < 40; stop_at += 3) {
    OptRig r;
    r.script(
        "(declare-fun x () Real) (declare-fun y () Real)"
        "(assert (>= x 1)) (assert (>= y 2)) (assert (< x 10))"
        "(assert (= y (+ 1 (* 0 x) 1)))");
    r.minimize("(+ x y)");
    r.maximize("x");
    StopAt stop(stop_at);
    r.env->set_termination_test(&stop);
    bool stopped = false;
    try {
      r.env->check();
    } catch (const TerminationTest::terminated&) {
      stopped = true;
    }
    r.env->set_termination_test(nullptr);
    EXPECT_EQ(r.env->num_objectives(), 2u);
    ASSERT_EQ(r.env->check(), 1) << stop_at;
    EXPECT_EQ(r.report(), expected) << stop_at << (stopped ? " stopped" : "");
    r.env->gc({}, nullptr);
    EXPECT_EQ(r.env->num_objectives(), 2u);
    ASSERT_EQ(r.env->check(), 1);
    EXPECT_EQ(r.report(), expected) << "after gc";
  }
}

// Bit-vector objectives: unsigned and signed readings of the same bits.
TEST(OptEnvironment, BitVectorObjectives) {
  OptRig r;
  r.script(
      "(declare-fun a () (_ BitVec 8)) (declare-fun b () (_ BitVec 8))"
      "(assert (bvult a #x40)) (assert (= (bvadd a b) #x13))");
  OptSearch* ua = r.minimize("a");
  OptSearch* ub = r.maximize("b");
  OptSearch* sb = r.add(r.env->make_minimize(r.term("b"), "", true));
  OptSearch* mm =
      r.add(r.env->make_maxmin({r.term("a"), r.term("b")}, "", false));
  ASSERT_EQ(r.env->check(), 1);
  EXPECT_EQ(r.report(),
            "\n(objectives\n (a (_ bv0 8))\n (b (_ bv255 8))\n"
            " (b (_ bv212 8))\n (|maxmin| (_ bv63 8))\n)\n");
  const auto* o = static_cast<const BvObjective*>(sb->get_objective());
  EXPECT_EQ(o->lower_sentinel, QNumber(-129));
  EXPECT_EQ(o->upper_sentinel, QNumber(128));
  EXPECT_EQ(o->extreme_bits, QNumber(128));
  const auto* u = static_cast<const BvObjective*>(ub->get_objective());
  EXPECT_EQ(u->lower_sentinel, QNumber(-1));
  EXPECT_EQ(u->upper_sentinel, QNumber(256));
  EXPECT_EQ(u->extreme_bits, QNumber(255));
  EXPECT_EQ(ua->value_to_str(OptSearch::lower), "(_ bv0 8)");
  (void)mm;
}

// Floating-point objectives under every strategy: finite optima, -0 and +0
// as one value, an objective that can only be NaN, unbounded ones at the
// infinities, and a max-min.
TEST(OptEnvironment, FloatingPointObjectives) {
  for (const auto& [engine, strategy] :
       std::vector<std::pair<std::string, std::string>>{{"omt", "lin"},
                                                        {"omt", "bin"},
                                                        {"omt", "ada"},
                                                        {"ofpbs", "lin"},
                                                        {"ofpbls", "lin"}}) {
    SCOPED_TRACE(engine + " " + strategy);
    OptRig r(Options{{"opt.strategy", strategy},
                     {"opt.theory.fp.engine", engine}});
    r.script(
        "(declare-fun x () Float32) (declare-fun y () Float32)"
        "(declare-fun z () Float32) (declare-fun n () Float32)"
        "(declare-fun u () Float32)"
        "(assert (fp.leq ((_ to_fp 8 24) RNE 1.5) x))"
        "(assert (fp.lt x ((_ to_fp 8 24) RNE 100.0)))"
        "(assert (= y (fp.add RNE x ((_ to_fp 8 24) RNE 0.25))))"
        "(assert (fp.isZero z)) (assert (fp.isNaN n))");
    OptSearch* low = r.minimize("y");
    OptSearch* high = r.maximize("x");
    OptSearch* zero = r.maximize("z");
    OptSearch* nan = r.minimize("n");
    OptSearch* down = r.minimize("u");
    OptSearch* up = r.maximize("u");
    OptSearch* mm =
        r.add(r.env->make_maxmin({r.term("x"), r.term("y")}, "", false));
    ASSERT_EQ(r.env->check(), 1);
    // 1.75; the largest binary32 value below 100 and the same for the
    // max-min, whose y is x + 0.25; either zero.
    EXPECT_EQ(
        r.report().substr(0, 63),
        "\n(objectives\n (y (fp #b0 #b01111111 #b11000000000000000000000))");
    EXPECT_EQ(low->value_to_str(OptSearch::optimum),
              "(fp #b0 #b01111111 #b11000000000000000000000)");
    EXPECT_EQ(high->value_to_str(OptSearch::optimum),
              "(fp #b0 #b10000101 #b10001111111111111111111)");
    EXPECT_EQ(mm->value_to_str(OptSearch::optimum),
              high->value_to_str(OptSearch::optimum));
    const std::string z = zero->value_to_str(OptSearch::optimum);
    EXPECT_EQ(z.substr(0, 4) + z.substr(8),
              "(fp #b00000000 #b00000000000000000000000)");
    EXPECT_EQ(nan->value_to_str(OptSearch::optimum), "(_ NaN 8 24)");
    EXPECT_EQ(down->value_to_str(OptSearch::optimum), "(_ -oo 8 24)");
    EXPECT_EQ(up->value_to_str(OptSearch::optimum), "(_ +oo 8 24)");
    EXPECT_TRUE(down->value_is_minus_inf(OptSearch::optimum));
    EXPECT_TRUE(up->value_is_plus_inf(OptSearch::optimum));
    EXPECT_TRUE(up->value_is_unbounded(OptSearch::optimum));
    EXPECT_FALSE(nan->value_is_unbounded(OptSearch::optimum));
    for (OptSearch* s : {low, high, zero, nan, down, up, mm})
      EXPECT_EQ(s->get_status(), OptSearch::sat_optimal);
  }
}

// A fresh search: its interval, the value reports of each code, the
// extreme bit patterns, and the constraint terms against a NaN literal and
// against +0.
TEST(OptEnvironment, FloatingPointSearchTerms) {
  OptRig r;
  r.script("(declare-fun c () Float32)");
  auto* lo = static_cast<FpOptSearch*>(r.minimize("c"));
  auto* hi = static_cast<FpOptSearch*>(r.maximize("c"));
  EXPECT_EQ(lo->get_objective()->extreme_bits, QNumber(4286578687));
  EXPECT_EQ(hi->get_objective()->extreme_bits, QNumber(2139095039));
  const struct {
    FpOptSearch* s;
    OptSearch::api_code code;
    const char* text;
    bool minus, plus;
  } reports[] = {
      {lo, OptSearch::lower, "(_ -oo 8 24)", true, false},
      {lo, OptSearch::upper, "(_ NaN 8 24)", false, false},
      {lo, OptSearch::error, "(_ NaN 8 24)", false, false},
      {hi, OptSearch::lower, "(_ NaN 8 24)", false, false},
      {hi, OptSearch::upper, "(_ +oo 8 24)", false, true},
      {hi, OptSearch::optimum, "(_ NaN 8 24)", false, false},
  };
  for (const auto& c : reports) {
    EXPECT_EQ(c.s->value_to_str(c.code), c.text);
    EXPECT_EQ(
        r.env->to_smt2_string(c.s->value_to_term(c.code, nullptr, nullptr)),
        c.text);
    EXPECT_EQ(c.s->value_is_minus_inf(c.code), c.minus);
    EXPECT_EQ(c.s->value_is_plus_inf(c.code), c.plus);
    EXPECT_EQ(c.s->value_is_unbounded(c.code), c.minus || c.plus);
    EXPECT_FALSE(c.s->value_is_strict(c.code));
    EXPECT_EQ(c.s->value_get_epsilon(c.code), 0);
  }
  for (const std::function<void()>& call :
       {std::function<void()>(
            [&] { lo->value_is_strict(OptSearch::api_code(4)); }),
        std::function<void()>(
            [&] { lo->value_get_epsilon(OptSearch::api_code(4)); }),
        std::function<void()>(
            [&] { hi->value_to_str(OptSearch::api_code(4)); })}) {
    try {
      call();
      ADD_FAILURE();
    } catch (const Exception& e) {
      EXPECT_EQ(e.get_msg(), "Unrecognized code value.");
    }
  }
  TermManager* m = r.env->get_term_manager();
  const Term_* c = r.term("c");
  const Term_* nan = r.term("(_ NaN 8 24)");
  const Term_* zero = r.term("(_ +zero 8 24)");
  for (FpOptSearch* s : {lo, hi}) {
    EXPECT_EQ(s->make_worse_than(nan), m->get_false_term());
    EXPECT_EQ(s->make_not_worse_than(nan), m->get_true_term());
    EXPECT_EQ(s->make_better_than(nan), m->make_not(m->make_equal(nan, c)));
    EXPECT_EQ(s->make_not_better_than(nan), m->make_equal(nan, c));
  }
  EXPECT_EQ(lo->make_better_than(zero), m->make_fp_lt(c, zero));
  EXPECT_EQ(hi->make_better_than(zero), m->make_fp_lt(zero, c));
  EXPECT_EQ(lo->make_not_worse_than(zero), m->make_fp_le(c, zero));
  EXPECT_EQ(hi->make_worse_than(zero), m->make_fp_lt(c, zero));
}

}  // namespace
}  // namespace drvk::opt::testing
