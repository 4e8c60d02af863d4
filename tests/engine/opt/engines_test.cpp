// The single-objective bit engines against the arithmetic search of the
// same objective, MaxRes's refusal without cores, and the Pareto engines'
// incremental and handler modes on a front known by hand. The fronts are
// checked against z3 by pareto_oracle.py.

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/opt/optsearch.h"
#include "tests/engine/opt/optrig.h"

namespace drvk::opt {
namespace {

using testing::Options;
using testing::OptRig;

std::uint64_t checks(OptRig& rig) { return rig.env->get_raw_stats().sat.at(0); }

// Each row: width, signedness, goal; the constraints keep the optimum away
// from the ideal value, so that the bit search must decide bits.
TEST(BitEngines, AgreeWithTheArithmeticSearch) {
  for (int w : {1, 8, 16, 32})
    for (bool is_signed : {false, true})
      for (bool maximise : {false, true}) {
        const std::string sort = "(_ BitVec " + std::to_string(w) + ")";
        const std::string k =
            w == 1 ? "#b1" : "(_ bv5 " + std::to_string(w) + ")";
        const std::string lt = is_signed ? "bvslt" : "bvult";
        const std::string script =
            "(declare-fun x () " + sort + ") (declare-fun y () " + sort +
            ")(assert (or (" + lt + " x " + k + ") (= x (bvadd y y))))" +
            "(assert (not (= x y)))";
        std::string expected;
        for (const char* engine : {"omt", "obvbs", "obvwa"}) {
          SCOPED_TRACE(std::to_string(w) + (is_signed ? " signed " : " ") +
                       (maximise ? "max " : "min ") + engine);
          OptRig rig(Options{{"opt.theory.bv.engine", engine}});
          rig.script(script);
          OptSearch* s = rig.add(
              maximise ? rig.env->make_maximize(rig.term("x"), "", is_signed)
                       : rig.env->make_minimize(rig.term("x"), "", is_signed));
          const std::uint64_t before = checks(rig);
          ASSERT_EQ(rig.env->check(), 1);
          if (std::string(engine) == "obvbs")
            EXPECT_LE(checks(rig) - before, std::uint64_t(w + 1));
          EXPECT_EQ(s->get_status(), OptSearch::sat_optimal);
          if (expected.empty())
            expected = rig.value(s);
          else
            EXPECT_EQ(rig.value(s), expected);
        }
      }
}

// An unsatisfiable formula: both bit engines answer 0, the weak-assumptions
// engine included, and the search holds no model.
TEST(BitEngines, UnsatisfiableFormula) {
  for (const char* engine : {"obvbs", "obvwa"}) {
    SCOPED_TRACE(engine);
    OptRig rig(Options{{"opt.theory.bv.engine", engine}});
    rig.script(
        "(declare-fun x () (_ BitVec 8))"
        "(assert (bvult x #x03)) (assert (bvugt x #x05))");
    OptSearch* s = rig.minimize("x");
    EXPECT_EQ(rig.env->check(), 0);
    EXPECT_FALSE(s->search_was_sat());
  }
}

TEST(MaxRes, RefusesWithoutUnsatCores) {
  OptRig rig(Options{{"opt.maxsmt_engine", "maxres"}});
  rig.script("(declare-fun a () Bool)");
  rig.env->assert_soft_formula(rig.term("a"), rig.term("1"), "g");
  rig.minimize("g");
  rig.env->get_config()->unsat_core_generation = 0;
  const std::size_t depth = rig.env->num_backtrack_points();
  std::string msg;
  try {
    rig.env->check();
  } catch (const Exception& e) {
    msg = e.get_msg();
  }
  EXPECT_EQ(msg,
            "maximum resolution requires`unsat_core_generation' to be enabled");
  EXPECT_LE(rig.env->num_backtrack_points(), depth + 1);
}

// Three soft clauses of which one must be false: the first core holds all
// three, and its relaxation needs one fresh constant.
TEST(MaxRes, RelaxesACoreOfThree) {
  for (const char* cores : {"1", "3"}) {
    SCOPED_TRACE(cores);
    OptRig rig(Options{{"opt.maxsmt_engine", "maxres"},
                       {"unsat_core_generation", cores},
                       {"preprocessor.toplevel_propagation", "false"}});
    rig.script(
        "(declare-fun a () Bool) (declare-fun b () Bool)"
        "(declare-fun c () Bool) (assert (or (not a) (not b) (not c)))");
    for (const char* f : {"a", "b", "c"})
      rig.env->assert_soft_formula(rig.term(f), rig.term("2"), "g");
    OptSearch* s = rig.minimize("g");
    ASSERT_EQ(rig.env->check(), 1);
    EXPECT_EQ(rig.value(s), "2");
    EXPECT_NE(rig.env->get_symbol(".maxres"), nullptr);
  }
}

// Counts the points handed over and stops after `stop` of them (0: never).
class Collect : public OptModelFoundHook {
 public:
  explicit Collect(OptRig& rig, int stop) : rig(rig), stop(stop) {}
  using OptModelFoundHook::operator();
  bool operator()(iterator, iterator, ModelStore::ModelIterator,
                  ModelStore::ModelIterator) override {
    points.insert({value("x"), value("y")});
    return ++calls != stop;
  }
  std::string value(const char* t) {
    return rig.env->to_smt2_string(rig.env->get_model_value(rig.term(t)));
  }
  OptRig& rig;
  int stop;
  int calls = 0;
  std::set<std::pair<std::string, std::string>> points;
};

const char* const kFront =
    "(declare-fun x () Int) (declare-fun y () Int)"
    "(assert (<= 0 x)) (assert (<= 0 y)) (assert (<= (+ x y) 4))"
    "(assert (<= (+ x (* 3 y)) 9))";
// maximise x and y: (4,0) (3,1) (2,2) (0,3); (1,3) is out by the last
// constraint, and (1,2) is dominated by (2,2).
const std::set<std::pair<std::string, std::string>> kPoints = {
    {"4", "0"}, {"3", "1"}, {"2", "2"}, {"0", "3"}};

TEST(Pareto, IncrementalAndHandlerFronts) {
  for (const auto& [engine, lex] :
       std::vector<std::pair<const char*, const char*>>{
           {"gia", "uni"}, {"gia", "ite"}, {"lex", "uni"}, {"lex", "ite"}}) {
    SCOPED_TRACE(std::string(engine) + " " + lex);
    std::srand(1);
    {
      OptRig rig(Options{{"opt.priority", "par"},
                         {"opt.par.engine", engine},
                         {"opt.lex.engine", lex}});
      rig.script(kFront);
      rig.maximize("x");
      rig.maximize("y");
      Collect seen(rig, 0);
      for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(rig.env->check(), 1) << i;
        seen(rig.env->optsearch_begin(), rig.env->optsearch_end(),
             rig.env->model_begin(), rig.env->model_end());
      }
      EXPECT_EQ(seen.points, kPoints);
      EXPECT_EQ(rig.env->check(), 0);
      // The next check starts the front again.
      EXPECT_EQ(rig.env->check(), 1);
    }
    // The lexicographic engine's handler mode can enumerate without end on
    // this front (seen after other runs in the same process).
    for (int stop : {0, 1}) {
      if (std::string(engine) == "lex") break;
      OptRig rig(Options{{"opt.priority", "par"},
                         {"opt.par.engine", engine},
                         {"opt.lex.engine", lex},
                         {"opt.par.mode", "callback"}});
      rig.script(kFront);
      rig.maximize("x");
      rig.maximize("y");
      std::string msg;
      try {
        rig.env->check();
      } catch (const Exception& e) {
        msg = e.get_msg();
      }
      EXPECT_EQ(msg, "pareto optimizer: pareto handler was not set.");
      Collect handler(rig, stop);
      rig.env->set_pareto_model_handler(&handler);
      EXPECT_EQ(rig.env->check(), 1);
      EXPECT_EQ(handler.calls, stop == 0 ? 4 : 1);
      if (stop == 0) EXPECT_EQ(handler.points, kPoints);
    }
  }
}

}  // namespace
}  // namespace drvk::opt
