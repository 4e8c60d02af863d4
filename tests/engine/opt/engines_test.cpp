// The single-objective bit engines against the arithmetic search of the
// same objective, MaxRes's refusal without cores, and the Pareto engines'
// incremental and handler modes on a front known by hand. The fronts are
// checked against z3 by pareto_oracle.py.

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/opt/objective.h"
#include "engine/opt/ofpblsengine.h"
#include "engine/opt/ofpbsengine.h"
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
          if (std::string(engine) == "obvbs") {
            EXPECT_LE(checks(rig) - before, std::uint64_t(w + 1));
          }
          EXPECT_EQ(s->get_status(), OptSearch::sat_optimal);
          if (expected.empty())
            expected = rig.value(s);
          else
            EXPECT_EQ(rig.value(s), expected);
        }
      }
}

// An objective that no assertion names reaches its ideal value under every
// engine: the weak-assumptions engine steers it by its bits' phases alone.
TEST(BitEngines, AnObjectiveNoAssertionNames) {
  for (bool is_signed : {false, true})
    for (bool maximise : {false, true}) {
      std::string expected;
      for (const char* engine : {"omt", "obvbs", "obvwa"}) {
        SCOPED_TRACE(std::string(engine) + (is_signed ? " signed " : " ") +
                     (maximise ? "max" : "min"));
        OptRig rig(Options{{"opt.theory.bv.engine", engine}});
        rig.script(
            "(declare-fun x () (_ BitVec 8)) (declare-fun y () (_ BitVec 8))"
            "(assert (bvult y #x05))");
        OptSearch* s = rig.add(
            maximise ? rig.env->make_maximize(rig.term("x"), "", is_signed)
                     : rig.env->make_minimize(rig.term("x"), "", is_signed));
        ASSERT_EQ(rig.env->check(), 1);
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

// The cost definitions stay out of the rounds; the model still gives the
// cost term its optimum, and an arithmetic objective over it in the same
// box, optimised after MaxRes, sees the definition.
TEST(MaxRes, CostTermKeepsItsDefinition) {
  for (const char* encoding : {"la", "seq", "car"}) {
    SCOPED_TRACE(encoding);
    OptRig rig(Options{{"opt.maxsmt_engine", "maxres"},
                       {"opt.asoft.encoding", encoding},
                       {"opt.box.shuffle", "false"},
                       {"unsat_core_generation", "3"},
                       {"preprocessor.toplevel_propagation", "false"}});
    rig.script(
        "(declare-fun a () Bool) (declare-fun b () Bool)"
        "(declare-fun c () Bool) (assert (or (not a) (not b)))"
        "(assert (or (not b) (not c)))");
    const char* weights[] = {"2", "5", "3"};
    const char* names[] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i)
      rig.env->assert_soft_formula(rig.term(names[i]), rig.term(weights[i]),
                                   "g");
    OptSearch* s = rig.minimize("g");
    OptSearch* t = rig.minimize("(+ g 1)");
    ASSERT_EQ(rig.env->check(), 1);
    EXPECT_EQ(rig.value(s), "5");
    EXPECT_EQ(rig.value(t), "6");
    EXPECT_EQ(rig.env->to_smt2_string(rig.env->get_model_value(rig.term("g"))),
              "5");
    ASSERT_EQ(rig.env->check(), 1);
    EXPECT_EQ(rig.value(s), "5");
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
    for (int stop : {0, 1}) {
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
      if (stop == 0) { EXPECT_EQ(handler.points, kPoints); }
    }
  }
}


// A seeded random bounded LIA instance with its Pareto front found by
// evaluating every point of the box.
struct ParetoInstance {
  // a*x[i] + b*x[j] <= c, or != c, or x[i] <= c || x[j] >= d.
  struct Constraint {
    int kind, i, j, a, b, c, d;
  };
  // k*x[i] + m*x[j], maximised or minimised.
  struct Objective {
    int i, j, k, m;
    bool maximize;
  };
  int lo[3], hi[3];
  std::vector<Constraint> cons;
  std::vector<Objective> objs;

  explicit ParetoInstance(unsigned seed) {
    std::mt19937 rng(seed);
    auto pick = [&](int a, int b) {
      return std::uniform_int_distribution<int>(a, b)(rng);
    };
    auto coef = [&] {
      const int c = pick(1, 3);
      return pick(0, 1) ? c : -c;
    };
    for (int i = 0; i < 3; ++i) {
      lo[i] = pick(-3, 0);
      hi[i] = pick(1, 4);
    }
    for (int n = pick(1, 4); n > 0; --n) {
      const int i = pick(0, 2), j = (i + pick(1, 2)) % 3;
      cons.push_back({pick(0, 2), i, j, coef(), coef(), pick(-2, 6), pick(0, 3)});
    }
    for (int n = pick(2, 3); n > 0; --n) {
      const int i = pick(0, 2), j = (i + pick(1, 2)) % 3;
      const int shape = pick(0, 2);
      objs.push_back({i, j, shape == 2 ? pick(2, 3) : 1, shape == 0 ? 0 : shape == 1 ? 1 : -1,
                      pick(0, 1) == 1});
    }
  }
  static std::string num(long k) {
    return k < 0 ? "(- " + std::to_string(-k) + ")" : std::to_string(k);
  }
  static std::string x(int i) { return "x" + std::to_string(i); }
  static std::string lin(int a, int i, int b, int j) {
    return "(+ (* " + num(a) + " " + x(i) + ") (* " + num(b) + " " + x(j) + "))";
  }
  std::string script() const {
    std::string out;
    for (int i = 0; i < 3; ++i)
      out += "(declare-fun " + x(i) + " () Int) (assert (<= " + num(lo[i]) +
             " " + x(i) + ")) (assert (<= " + x(i) + " " + num(hi[i]) + "))";
    for (const Constraint& c : cons) {
      const std::string l = lin(c.a, c.i, c.b, c.j);
      if (c.kind == 0) out += "(assert (<= " + l + " " + num(c.c) + "))";
      if (c.kind == 1) out += "(assert (distinct " + l + " " + num(c.c) + "))";
      if (c.kind == 2)
        out += "(assert (or (<= " + x(c.i) + " " + num(c.c) + ") (>= " +
               x(c.j) + " " + num(c.d) + ")))";
    }
    return out;
  }
  std::string term(const Objective& o) const { return lin(o.k, o.i, o.m, o.j); }
  std::set<std::vector<long>> front() const {
    std::set<std::vector<long>> values;
    int v[3];
    for (v[0] = lo[0]; v[0] <= hi[0]; ++v[0])
      for (v[1] = lo[1]; v[1] <= hi[1]; ++v[1])
        for (v[2] = lo[2]; v[2] <= hi[2]; ++v[2]) {
          bool ok = true;
          for (const Constraint& c : cons) {
            const long l = c.a * v[c.i] + c.b * v[c.j];
            if (c.kind == 0) ok &= l <= c.c;
            if (c.kind == 1) ok &= l != c.c;
            if (c.kind == 2) ok &= v[c.i] <= c.c || v[c.j] >= c.d;
          }
          if (!ok) continue;
          std::vector<long> p;
          for (const Objective& o : objs) p.push_back(o.k * v[o.i] + o.m * v[o.j]);
          values.insert(p);
        }
    // p is dominated when some q is no worse everywhere and differs.
    auto no_worse = [&](const std::vector<long>& q, const std::vector<long>& p) {
      for (std::size_t k = 0; k < p.size(); ++k)
        if (objs[k].maximize ? q[k] < p[k] : q[k] > p[k]) return false;
      return true;
    };
    std::set<std::vector<long>> out;
    for (const auto& p : values) {
      bool dominated = false;
      for (const auto& q : values) dominated |= q != p && no_worse(q, p);
      if (!dominated) out.insert(p);
    }
    return out;
  }
};

// Collects the objective values of every point handed over.
class CollectValues : public OptModelFoundHook {
 public:
  CollectValues(OptRig& rig, std::vector<const Term_*> terms)
      : rig(rig), terms(std::move(terms)) {}
  using OptModelFoundHook::operator();
  bool operator()(iterator, iterator, ModelStore::ModelIterator,
                  ModelStore::ModelIterator) override {
    record();
    return points.size() < 1000;
  }
  void record() {
    std::vector<long> p;
    for (const Term_* t : terms) {
      const std::string s = rig.env->to_smt2_string(rig.env->get_model_value(t));
      p.push_back(s.rfind("(- ", 0) == 0 ? -std::stol(s.substr(3)) : std::stol(s));
    }
    points.push_back(p);
  }
  OptRig& rig;
  std::vector<const Term_*> terms;
  std::vector<std::vector<long>> points;
};

// Both engines, one point per check and all points through a handler, on
// fronts found by brute force. A theory reason tied to the wrong polarity
// of its backtrack point's literal once made a fact of a popped cut survive.
TEST(Pareto, RandomFrontsMatchBruteForce) {
  for (unsigned seed = 0; seed < 30; ++seed) {
    const ParetoInstance inst(seed);
    const std::set<std::vector<long>> want = inst.front();
    for (const char* engine : {"gia", "lex"})
      for (const char* mode : {"incremental", "callback"}) {
        SCOPED_TRACE(std::to_string(seed) + " " + engine + " " + mode);
        std::srand(seed);
        OptRig rig(Options{{"opt.priority", "par"},
                           {"opt.par.engine", engine},
                           {"opt.par.mode", mode}});
        rig.script(inst.script());
        std::vector<const Term_*> terms;
        for (const auto& o : inst.objs) {
          terms.push_back(rig.term(inst.term(o)));
          if (o.maximize)
            rig.maximize(inst.term(o));
          else
            rig.minimize(inst.term(o));
        }
        CollectValues seen(rig, terms);
        if (std::string(mode) == "callback") {
          rig.env->set_pareto_model_handler(&seen);
          EXPECT_EQ(rig.env->check(), want.empty() ? 0 : 1);
        } else {
          int r = 1;
          for (std::size_t i = 0; i <= want.size() && r == 1; ++i)
            if ((r = rig.env->check()) == 1) seen.record();
          EXPECT_EQ(r, 0);
        }
        EXPECT_EQ(seen.points.size(), want.size());
        EXPECT_EQ(std::set<std::vector<long>>(seen.points.begin(),
                                              seen.points.end()),
                  want);
      }
  }
}

// The floating-point solver each engine needs, checked before the search.
TEST(FpEngines, ConfigurationTexts) {
  const char* const lazy =
      " with lazy FP engine is supported only when bv combination disabled "
      "(-theory.fp.bv_combination_enabled=False)";
  struct Row {
    const char* engine;
    const char* mode;
    const char* combination;
    std::string msg;
  };
  for (const Row& row : std::vector<Row>{
           {"ofpbs", "0", "false",
            "OFPBS requires eager FP engine (-theory.fp.mode=1)"},
           {"ofpbs", "2", "true",
            "OFPBS requires eager FP engine (-theory.fp.mode=1)"},
           {"ofpbls", "0", "true", std::string("OFPBLS") + lazy},
           {"ofpbls", "2", "true",
            "OFPBLS is not supported with the ACDCL FP T-Solver."},
           {"omt", "0", "true", std::string("OMT-based optimization") + lazy},
           {"omt", "2", "false",
            "OMT-based optimization is not supported with the ACDCL FP "
            "T-Solver."},
           {"ofpbls", "0", "false", ""},
           {"omt", "1", "true", ""}}) {
    SCOPED_TRACE(std::string(row.engine) + " " + row.mode + " " +
                 row.combination);
    // A refused configuration is set after the solver was made: the lazy
    // solver with the combination refuses to be made at all.
    const bool refused = !row.msg.empty();
    OptRig rig(refused ? Options{{"opt.theory.fp.engine", row.engine}}
                       : Options{{"opt.theory.fp.engine", row.engine},
                                 {"theory.fp.mode", row.mode},
                                 {"theory.fp.bv_combination_enabled",
                                  row.combination}});
    rig.script("(declare-fun x () Float16) (assert (not (fp.isNaN x)))");
    if (refused) {
      rig.env->get_config()->theory.fp.mode = std::atoi(row.mode);
      rig.env->get_config()->theory.fp.bv_combination_enabled =
          std::string(row.combination) == "true";
    }
    OptSearch* s = rig.minimize("x");
    std::string msg;
    try {
      EXPECT_EQ(rig.env->check(), 1);
      EXPECT_EQ(rig.value(s), "(_ -oo 5 11)");
    } catch (const Exception& e) {
      msg = e.get_msg();
    }
    EXPECT_EQ(msg, row.msg);
  }
}

// The attractor's moves on binary16 (e 5, m 10): each row decides one bit
// against its aim and says where the attractor goes and what the other
// bits aim at then.
TEST(FpEngines, AttractorMoves) {
  using A = OFPBSEngine::attractor;
  struct Row {
    int goal;
    unsigned bit;
    bool value;
    A after;
    bool exponent_aim, significand_aim;
  };
  for (const Row& row : std::vector<Row>{
           {Objective::minimize, 0, false, A::plus_zero, false, false},
           {Objective::maximize, 0, true, A::minus_zero, false, false},
           {Objective::minimize, 3, false, A::minus_max, true, true},
           {Objective::maximize, 1, false, A::plus_max, true, true},
           {Objective::minimize, 7, true, A::none, true, false},
           {Objective::maximize, 15, true, A::none, true, false}}) {
    SCOPED_TRACE(row.bit);
    std::vector<bool> expected;
    A a = OFPBSEngine::init_expected_values(expected, row.goal, 5, 10);
    EXPECT_EQ(a, row.goal == Objective::minimize ? A::minus_inf : A::plus_inf);
    ASSERT_EQ(expected.size(), 16u);
    EXPECT_EQ(expected[0], row.goal == Objective::minimize);
    OFPBSEngine::update_expected_values(expected, a, row.value, row.bit, 5,
                                        10);
    EXPECT_EQ(a, row.after);
    EXPECT_EQ(expected[row.bit], row.value);
    for (unsigned k = 1; k < 16; ++k)
      if (k != row.bit) {
        EXPECT_EQ(expected[k], k <= 5 ? row.exponent_aim : row.significand_aim)
            << k;
      }
    // From a finite target nothing moves the attractor.
    const A still = a;
    OFPBSEngine::update_expected_values(expected, a, !expected[2], 2, 5, 10);
    if (still != A::minus_inf && still != A::plus_inf) { EXPECT_EQ(a, still); }
  }
}

// The pivots of binary16 minimisation: -0, then the exponent's top bit
// tried at 1 (-2.0), turned back after an unsatisfiable step, and an
// exponent of ones giving an infinity rather than a NaN.
TEST(FpEngines, PivotSteps) {
  const Objective min(Objective::minimize, nullptr, nullptr, nullptr);
  const Objective max(Objective::maximize, nullptr, nullptr, nullptr);
  auto bits = [](const QNumber& q) { return q.get_long(); };
  QNumber p(0);
  OFPBLSEngine::update_fp_piv(&min, p, 5, 10, 0, false);
  EXPECT_EQ(bits(p), 0x8000);
  OFPBLSEngine::update_fp_piv(&min, p, 5, 10, 1, false);
  EXPECT_EQ(bits(p), 0xC000);
  OFPBLSEngine::update_fp_piv(&min, p, 5, 10, 2, true);
  EXPECT_EQ(bits(p), 0xA000);
  // Unsatisfiable at -0: the sign turns positive, whose best is small.
  p = QNumber(0);
  OFPBLSEngine::update_fp_piv(&min, p, 5, 10, 0, false);
  OFPBLSEngine::update_fp_piv(&min, p, 5, 10, 1, true);
  EXPECT_EQ(bits(p), 0x3FFF);
  // Maximising: +0, then the exponent's top bit at 1, and with the whole
  // exponent at 1 the pivot is +oo.
  p = QNumber(0);
  OFPBLSEngine::update_fp_piv(&max, p, 5, 10, 0, false);
  EXPECT_EQ(bits(p), 0x0000);
  for (unsigned step = 1; step <= 5; ++step)
    OFPBLSEngine::update_fp_piv(&max, p, 5, 10, step, false);
  EXPECT_EQ(bits(p), 0x7C00);
}

// A binary32 objective: 32 bit variables for the bit search, and a
// pivot search within 33 checks.
TEST(FpEngines, Binary32Sizes) {
  for (const char* engine : {"ofpbs", "ofpbls"}) {
    SCOPED_TRACE(engine);
    OptRig rig(Options{{"opt.theory.fp.engine", engine}});
    rig.script(
        "(declare-fun x () Float32)"
        "(assert (fp.leq ((_ to_fp 8 24) RNE 1.5) x))"
        "(assert (fp.lt x ((_ to_fp 8 24) RNE 100.0)))");
    OptSearch* s = rig.minimize("x");
    ASSERT_EQ(rig.env->check(), 1);
    EXPECT_EQ(rig.value(s), "(fp #b0 #b01111111 #b10000000000000000000000)");
    EXPECT_LE(checks(rig), 34u);
    const bool bits = std::string(engine) == "ofpbs";
    EXPECT_EQ(rig.env->get_symbol(".ofpbs_dynattr_31") != nullptr, bits);
    EXPECT_EQ(rig.env->get_symbol(".ofpbs_dynattr_0") != nullptr, bits);
    EXPECT_EQ(rig.env->get_symbol(".ofpbs_dynattr_32"), nullptr);
  }
}

}  // namespace
}  // namespace drvk::opt

namespace drvk::opt {
namespace {

// The first auxiliary names of a process (the pseudo-Boolean counter is
// process-wide, so this suite runs in a process of its own).
TEST(FreshNames, FirstOfTheProcess) {
  OptRig rig(Options{{"opt.asoft.reduce_vars", "false"},
                     {"opt.priority", "lex"},
                     {"opt.lex.engine", "uni"}});
  rig.script(
      "(declare-fun a () Bool) (declare-fun b () Bool)"
      "(declare-fun x () Int) (assert (and (<= 0 x) (<= x 3)))");
  rig.env->assert_soft_formula(rig.term("(or a b)"), rig.term("1"), "g");
  rig.minimize("g");
  rig.maximize("x");
  ASSERT_EQ(rig.env->check(), 1);
  for (const char* name : {".pb_w_0", ".pb_b_1", ".unilex_0"})
    EXPECT_NE(rig.env->get_symbol(name), nullptr) << name;
}

}  // namespace
}  // namespace drvk::opt

namespace drvk::opt {
namespace {

// The Pareto engine over the lexicographic one takes only proven optima.
TEST(Pareto, RefusesApproximateOptima) {
  {
    OptRig rig(Options{{"opt.priority", "par"},
                       {"opt.par.engine", "lex"},
                       {"opt.abort_interval", "100"}});
    rig.script(
        "(declare-fun x () Real) (declare-fun y () Real)"
        "(assert (and (<= 0 x) (<= x 10) (<= 0 y) (<= y 10)))");
    rig.maximize("x");
    rig.maximize("y");
    std::string msg;
    try {
      rig.env->check();
    } catch (const Exception& e) {
      msg = e.get_msg();
    }
    EXPECT_EQ(msg,
              "pareto optimization: partial/incomplete optimization "
              "unsupported.");
  }
}

}  // namespace
}  // namespace drvk::opt
