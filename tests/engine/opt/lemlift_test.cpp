// Lemma lifting with the tests' own MaxSAT engine over cadical: the optima
// of random soft problems against the pseudo-Boolean encoding's, the
// literals and weights sent, checks in a row and after a pop, the errors,
// and the C interface's engine record.

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/api/sorvane"
#include "engine/opt/optsearch.h"
#include "tests/engine/opt/cadicalmaxsat.h"
#include "tests/engine/opt/optrig.h"

namespace drvk::opt {
namespace {

using testing::CadicalMaxSat;
using testing::Options;
using testing::OptRig;

struct LemLiftRig : OptRig {
  CadicalMaxSat maxsat;
  explicit LemLiftRig(Options options = {})
      : OptRig([&] {
          options.emplace_back("opt.maxsmt_engine", "ext");
          return options;
        }()) {
    env->set_maxsat_interface(&maxsat);
  }
};

std::string error_of(OptRig& rig) {
  try {
    rig.env->check();
  } catch (const Exception& e) {
    return e.get_msg();
  }
  return "";
}

// A random problem: declarations, hard assertions, and soft formulas with
// their weights, over Booleans and either integers or bit-vectors.
struct Problem {
  std::string decls, hard;
  std::vector<std::pair<std::string, std::string>> soft;
};

Problem random_problem(unsigned seed, const std::string& logic) {
  std::srand(seed);
  auto pick = [](int n) { return std::rand() % n; };
  Problem p;
  std::ostringstream d;
  for (int i = 0; i < 4; ++i) d << "(declare-fun b" << i << " () Bool)";
  const bool bv = logic == "QF_BV";
  const bool uf = logic == "QF_UF";
  for (int i = 0; i < 3; ++i) {
    if (uf)
      d << "(declare-fun u" << i << " () U)";
    else
      d << "(declare-fun x" << i << (bv ? " () (_ BitVec 4))" : " () Int)");
  }
  if (uf) d << "(declare-fun f (U) U)";
  p.decls = (uf ? "(declare-sort U 0)" : "") + d.str();
  auto atom = [&]() -> std::string {
    const int k = pick(4);
    const std::string a = std::to_string(pick(3)), b = std::to_string(pick(3));
    if (k == 0) return "b" + std::to_string(pick(4));
    if (uf)
      return k == 1 ? "(= u" + a + " u" + b + ")"
                    : "(= (f u" + a + ") u" + b + ")";
    if (bv)
      return "(bvule (bvadd x" + a + " x" + b + ") #x" +
             "0123456789abcdef"[pick(16)] + ")";
    if (k == 1) return "(= x" + a + " x" + b + ")";
    const int c = pick(9) - 2;
    return "(<= (+ x" + a + " x" + b + ") " +
           (c < 0 ? "(- " + std::to_string(-c) + ")" : std::to_string(c)) + ")";
  };
  auto lit = [&] {
    const std::string a = atom();
    return pick(2) ? a : "(not " + a + ")";
  };
  std::ostringstream h;
  if (!uf && !bv)
    for (int i = 0; i < 3; ++i)
      h << "(assert (and (<= 0 x" << i << ") (<= x" << i << " 4)))";
  for (int i = 0; i < 4; ++i)
    h << "(assert (or " << lit() << " " << lit() << "))";
  p.hard = h.str();
  const int n = 5 + pick(8);
  for (int i = 0; i < n; ++i) {
    const std::string f = pick(3) ? lit() : "(or " + lit() + " " + lit() + ")";
    const int w = pick(9) - 2;
    p.soft.emplace_back(f, w < 0 ? "(- " + std::to_string(-w) + ")"
                                 : std::to_string(w));
  }
  return p;
}

// The optimum of the group "g", minimised or maximised, or "unsat".
std::string optimum(OptRig& rig, const Problem& p, bool maximise) {
  rig.script(p.decls + p.hard);
  for (const auto& [f, w] : p.soft)
    rig.env->assert_soft_formula(rig.term(f), rig.term(w), "g");
  OptSearch* s = maximise ? rig.maximize("g") : rig.minimize("g");
  const int r = rig.env->check();
  if (r == 0) return "unsat";
  EXPECT_EQ(r, 1);
  return rig.value(s);
}

TEST(LemLift, AgreesWithThePseudoBooleanEncoding) {
  for (const char* logic : {"QF_UF", "QF_LIA", "QF_BV"})
    for (unsigned seed = 1; seed <= 12; ++seed) {
      const Problem p = random_problem(seed, logic);
      const bool maximise = seed % 3 == 0;
      SCOPED_TRACE(std::string(logic) + " seed " + std::to_string(seed));
      OptRig plain;
      // "dpll.store_tlemmas" stays false: the engine stores lemmas anyway.
      LemLiftRig lift;
      EXPECT_EQ(optimum(lift, p, maximise), optimum(plain, p, maximise));
    }
}

// Unit weights over three atoms of which at most one may be true.
const char* const kThree =
    "(declare-fun a () Bool) (declare-fun b () Bool) (declare-fun c () Bool)"
    "(declare-fun x () Int)"
    "(assert (and (=> a (< x 0)) (=> b (= x 0)) (=> c (> x 0))))";

TEST(LemLift, NeedsTheTheoryAndBlocksWhatFailed) {
  for (const char* store : {"false", "true"}) {
    SCOPED_TRACE(store);
    LemLiftRig rig(Options{{"dpll.store_tlemmas", store}});
    rig.script(kThree);
    for (const char* f : {"a", "b", "c"})
      rig.env->assert_soft_formula(rig.term(f), rig.term("3"), "g");
    OptSearch* s = rig.minimize("g");
    ASSERT_EQ(rig.env->check(), 1);
    EXPECT_EQ(rig.value(s), "6");
    EXPECT_GE(rig.maxsat.solves, 1);
    EXPECT_EQ(rig.maxsat.softs.size(), 3u);
  }
}

// The engine stores theory lemmas while it is set, and gives the caller's
// setting back when it is removed.
TEST(LemLift, RestoresTheLemmaStoreSetting) {
  for (bool store : {false, true}) {
    SCOPED_TRACE(store);
    LemLiftRig rig(Options{{"dpll.store_tlemmas", store ? "true" : "false"}});
    EXPECT_TRUE(rig.env->get_config()->dpll.store_tlemmas);
    rig.env->set_maxsat_interface(nullptr);
    EXPECT_EQ(rig.env->get_config()->dpll.store_tlemmas, store);
    rig.env->set_maxsat_interface(&rig.maxsat);
    rig.env->set_maxsat_interface(&rig.maxsat);
    rig.env->set_maxsat_interface(nullptr);
    EXPECT_EQ(rig.env->get_config()->dpll.store_tlemmas, store);
  }
}

TEST(LemLift, AllSoftFormulasTrueNeedNoMaxSatCall) {
  LemLiftRig rig;
  rig.script(kThree);
  rig.env->assert_soft_formula(rig.term("a"), rig.term("4"), "g");
  rig.env->assert_soft_formula(rig.term("(not b)"), rig.term("2"), "g");
  OptSearch* s = rig.minimize("g");
  ASSERT_EQ(rig.env->check(), 1);
  EXPECT_EQ(rig.value(s), "0");
  EXPECT_EQ(rig.maxsat.solves, 0);
  EXPECT_TRUE(rig.maxsat.softs.empty());
}

// Weight -4 on a: minimising a's cost prefers a false; the soft clause is
// not a, weight 4, and the optimum -4 + 0 when a can be false. Maximising
// 2 on a and 3 on b, which exclude each other, gives 5 - 2.
TEST(LemLift, NegativeWeightsAndMaximisation) {
  {
    LemLiftRig rig;
    rig.script(kThree + std::string("(assert (and (or a b) (=> b a)))"));
    rig.env->assert_soft_formula(rig.term("a"), rig.term("(- 4)"), "g");
    rig.env->assert_soft_formula(rig.term("b"), rig.term("1"), "g");
    OptSearch* s = rig.minimize("g");
    ASSERT_EQ(rig.env->check(), 1);
    EXPECT_EQ(rig.value(s), "1");
    ASSERT_EQ(rig.maxsat.softs.size(), 2u);
    EXPECT_LT(rig.maxsat.softs[0].first.at(0), 0);
    EXPECT_EQ(rig.maxsat.softs[0].second, 4);
  }
  {
    LemLiftRig rig;
    rig.script(kThree);
    rig.env->assert_soft_formula(rig.term("a"), rig.term("2"), "g");
    rig.env->assert_soft_formula(rig.term("b"), rig.term("3"), "g");
    OptSearch* s = rig.maximize("g");
    ASSERT_EQ(rig.env->check(), 1);
    EXPECT_EQ(rig.value(s), "5");
  }
}

// Two checks in a row, and a check under a cut that is popped before the
// next: every check answers as a fresh environment would.
// Backtrack points as the C interface opens them, with a level of the
// objective stack.
void push(OptRig& rig) {
  rig.env->push_obj_backtrack_point();
  rig.env->push_backtrack_point();
}
void pop(OptRig& rig) {
  rig.env->pop_obj_backtrack_point();
  rig.env->pop_backtrack_point();
}

TEST(LemLift, ChecksInARowAndAfterAPop) {
  for (const char* engine : {"omt", "ext"}) {
  SCOPED_TRACE(engine);
  LemLiftRig rig(Options{{"opt.maxsmt_engine", engine}});
  rig.script(kThree);
  for (const char* f : {"a", "b", "c"})
    rig.env->assert_soft_formula(rig.term(f), rig.term("3"), "g");
  rig.env->assert_soft_formula(rig.term("(< x (- 5))"), rig.term("1"), "g");
  OptSearch* s = rig.minimize("g");
  ASSERT_EQ(rig.env->check(), 1);
  EXPECT_EQ(rig.value(s), "6");
  ASSERT_EQ(rig.env->check(), 1);
  EXPECT_EQ(rig.value(s), "6");
  push(rig);
  rig.env->assert_formula(rig.term("(and (not a) (not c))"));
  ASSERT_EQ(rig.env->check(), 1);
  EXPECT_EQ(rig.value(s), "7");
  pop(rig);
  ASSERT_EQ(rig.env->check(), 1);
  EXPECT_EQ(rig.value(s), "6");
  // Unsatisfiable under a point, and the same again after it.
  push(rig);
  rig.env->assert_formula(rig.term("(and a b)"));
  EXPECT_EQ(rig.env->check(), 0);
  pop(rig);
  ASSERT_EQ(rig.env->check(), 1);
  EXPECT_EQ(rig.value(s), "6");
  }
}

TEST(LemLift, Errors) {
  {
    OptRig rig(Options{{"opt.maxsmt_engine", "ext"}});
    rig.script("(declare-fun a () Bool)");
    rig.env->assert_soft_formula(rig.term("a"), rig.term("1"), "g");
    rig.minimize("g");
    EXPECT_EQ(error_of(rig), "external maxsat engine not set");
    CadicalMaxSat m;
    std::string msg;
    try {
      rig.env->set_maxsat_interface(&m);
    } catch (const Exception& e) {
      msg = e.get_msg();
    }
    EXPECT_EQ(msg, "can't set maxsat assistent, assertion stack is not empty");
  }
  const char* const long_text =
      "external maxsat engine requires weights that can be represented with "
      "a long variable.";
  for (const auto& [w, msg] : std::vector<std::pair<std::string, std::string>>{
           {"(/ 5 2)", long_text},
           {"9223372036854775807", ""},
           {"9223372036854775808", long_text}}) {
    SCOPED_TRACE(w);
    LemLiftRig rig;
    rig.script("(declare-fun a () Bool)");
    rig.env->assert_soft_formula(rig.term("a"), rig.term(w), "g");
    rig.minimize("g");
    EXPECT_EQ(error_of(rig), msg);
  }
}

// A MaxSAT engine that finds no assignment: the check answers 0.
class NoModel : public CadicalMaxSat {
 public:
  long solve() override { return -1; }
};

TEST(LemLift, NoMaxSatAssignmentIsUnsatisfiable) {
  OptRig rig(Options{{"opt.maxsmt_engine", "ext"}});
  NoModel m;
  rig.env->set_maxsat_interface(&m);
  rig.script(kThree);
  for (const char* f : {"a", "b"})
    rig.env->assert_soft_formula(rig.term(f), rig.term("1"), "g");
  rig.minimize("g");
  EXPECT_EQ(rig.env->check(), 0);
}

// The C interface's record: four functions, called with the record first.
struct CEngine {
  drvk_maxsat_functions f;
  CadicalMaxSat* m;
};
CadicalMaxSat* of(drvk_maxsat_functions* f) {
  return reinterpret_cast<CEngine*>(f)->m;
}

TEST(LemLift, ThroughTheCInterface) {
  CadicalMaxSat m;
  CEngine rec{{[](drvk_maxsat_functions* f, int* l, long w) {
                 return of(f)->add_soft_clause(l, w);
               },
               [](drvk_maxsat_functions* f, int* l, int flag) {
                 return of(f)->add_hard_clause(l, flag);
               },
               [](drvk_maxsat_functions* f) { return of(f)->solve(); },
               [](drvk_maxsat_functions* f, int v) {
                 return of(f)->get_model_value(v);
               }},
              &m};
  drvk_config cfg = drvk_create_config();
  drvk_set_option(cfg, "model_generation", "true");
  drvk_set_option(cfg, "opt.maxsmt_engine", "ext");
  drvk_env env = drvk_create_opt_env(cfg);
  drvk_ext_maxsat_engine e = drvk_create_ext_maxsat_engine(&rec.f);
  ASSERT_EQ(drvk_set_ext_maxsat_engine(env, e), 0);
  drvk_term t = drvk_from_smtlib2(env, kThree);
  ASSERT_EQ(drvk_assert_formula(env, t), 0);
  drvk_term three = drvk_make_number(env, "3");
  for (const char* n : {"a", "b", "c"})
    ASSERT_EQ(drvk_assert_soft_formula(
                  env, drvk_make_constant(env, drvk_find_decl(env, n)), three,
                  "g"),
              0);
  EXPECT_EQ(drvk_unset_ext_maxsat_engine(env), -1);
  EXPECT_EQ(std::string(drvk_last_error_message(env)),
            "can't set maxsat assistent, assertion stack is not empty");
  drvk_objective o = drvk_make_minimize(
      env, drvk_make_constant(env, drvk_find_decl(env, "g")));
  ASSERT_EQ(drvk_assert_objective(env, o), 0);
  ASSERT_EQ(drvk_solve(env), DRVK_SAT);
  drvk_term v = drvk_objective_value_term(env, o, DRVK_OPTIMUM,
                                          drvk_term{nullptr}, drvk_term{nullptr});
  EXPECT_EQ(v.repr, drvk_make_number(env, "6").repr);
  EXPECT_GE(m.solves, 1);
  drvk_destroy_objective(env, o);
  drvk_destroy_env(env);
  drvk_destroy_ext_maxsat_engine(e);
  drvk_destroy_config(cfg);
}

}  // namespace
}  // namespace drvk::opt
