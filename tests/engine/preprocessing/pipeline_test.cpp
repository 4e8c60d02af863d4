#include "tests/engine/preprocessing/pipeline.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/engine/preprocessing/fixture.h"

namespace drvk {
namespace {

using testing::Terms;

// Random assert/push/pop scripts through every stage: at each check the
// preprocessed assertions, with the substitutions in force, get z3's
// verdict of the original assertions.
TEST(Pipeline, RandomIncrementalScriptsAgreeWithZ3) {
  std::mt19937 rng(23);
  for (int script = 0; script < 4; ++script) {
    Terms T;
    TermManager& tm = T.tm;
    StdTermSimplifier simp(&tm);
    tm.simplifier = &simp;
    tm.simplification_enabled = true;
    Configuration config;
    config.preprocessor.free_input_propagation = true;
    config.preprocessor.partial_nnf_conversion = true;
    config.preprocessor.simplification = 63;
    config.model_generation = true;
    testing::Pipeline pipe(&tm, config);
    std::vector<const Term_*> bvs, ints;
    for (int i = 0; i < 5; ++i) bvs.push_back(T.bv("v" + std::to_string(i), 3));
    for (int i = 0; i < 4; ++i) ints.push_back(T.ivar("i" + std::to_string(i)));
    const Term_* p = T.bvar("p");
    auto pick = [&](const std::vector<const Term_*>& v) {
      return v[rng() % v.size()];
    };
    std::function<const Term_*(int)> bvt = [&](int d) -> const Term_* {
      if (d == 0)
        return rng() % 3 == 0 ? T.bvnum(static_cast<long>(rng() % 8), 3)
                              : pick(bvs);
      switch (rng() % 5) {
        case 0:
          return tm.make_bv_add(bvt(d - 1), bvt(d - 1));
        case 1:
          return tm.make_bv_mul(bvt(d - 1), T.bvnum(3, 3));
        case 2:
          return tm.make_bv_udiv(bvt(d - 1), bvt(d - 1));
        case 3:
          return tm.make_bv_extract(2, 0,
                                    tm.make_bv_concat(bvt(d - 1), bvt(d - 1)));
        default:
          return tm.make_term_ite(p, bvt(d - 1), bvt(d - 1));
      }
    };
    auto atom = [&]() -> const Term_* {
      switch (rng() % 6) {
        case 0:
          return tm.make_bv_ult(bvt(2), bvt(1));
        case 1:
          return tm.make_equal(pick(bvs), bvt(2));
        case 2:
          return tm.make_equal(pick(ints), tm.make_plus(pick(ints), T.num(1)));
        case 3:
          return tm.make_leq(pick(ints), T.num(static_cast<long>(rng() % 5)));
        case 4:
          return tm.make_iff(p, tm.make_bv_ule(bvt(1), bvt(1)));
        default:
          return tm.make_not(tm.make_equal(bvt(1), bvt(1)));
      }
    };
    std::vector<std::vector<const Term_*>> ins{{}}, outs{{}};
    testing::Z3Batch z3(&tm);
    for (int step = 0; step < 12; ++step) {
      const unsigned r = rng() % 6;
      if (r == 0) {
        pipe.push();
        ins.push_back({});
        outs.push_back({});
      } else if (r == 1 && ins.size() > 1) {
        pipe.pop();
        ins.pop_back();
        outs.pop_back();
      } else {
        const Term_* f =
            rng() % 2 ? atom() : tm.make_or(atom(), tm.make_not(atom()));
        ins.back().push_back(f);
        outs.back().push_back(pipe.assert_formula(f, nullptr));
        std::vector<const Term_*> in, out;
        for (auto& l : ins) in.insert(in.end(), l.begin(), l.end());
        for (auto& l : outs) out.insert(out.end(), l.begin(), l.end());
        ToplevelPropagator::TermSet consts;
        for (const Term_* g : in) pipe.get_propagator()->find_consts(g, consts);
        for (const Term_* v : consts) {
          if (const Term_* val = pipe.get_propagator()->get_substitution(v)) {
            out.push_back(T.eq(v, val));
          }
        }
        const std::string label = "script " + std::to_string(script) +
                                  " step " + std::to_string(step);
        z3.add(in, label);
        z3.add(out, label);
      }
    }
    auto v = z3.run();
    for (std::size_t i = 0; i + 1 < v.size(); i += 2) {
      EXPECT_EQ(v[i], v[i + 1]) << z3.label(i);
      EXPECT_TRUE(v[i] == "sat" || v[i] == "unsat") << v[i];
    }
    tm.simplification_enabled = false;
    tm.simplifier = nullptr;
  }
}

// Chains of and/or/not, bvadd, if-then-else, store and linear definitions
// pass every stage at the default stack size.
TEST(Deep, ChainsThroughEveryStage) {
  const long n =
      std::getenv("CHAIN_N") ? std::atol(std::getenv("CHAIN_N")) : 30000;
  Terms T;
  TermManager& tm = T.tm;
  Configuration config;
  config.preprocessor.free_input_propagation = true;
  config.preprocessor.partial_nnf_conversion = true;
  config.preprocessor.simplification = 63;
  config.model_generation = true;
  testing::Pipeline pipe(&tm, config);
  const Term_* p = T.bvar("p");
  const Term_* b = p;
  for (long i = 0; i < n; ++i) {
    b = i % 3 == 0 ? tm.make_not(b)
                   : (i % 3 == 1 ? tm.make_and(b, T.bvar("q"))
                                 : tm.make_or(T.bvar("r"), b));
  }
  const Term_* x = T.bv("x", 16);
  const Term_* s = x;
  for (long i = 0; i < n; ++i) s = tm.make_bv_add(s, T.bvnum(i % 7 + 1, 16));
  const Term_* ite = T.num(0);
  for (long i = 1; i <= n; ++i) {
    ite = tm.make_term_ite(T.bvar("c" + std::to_string(i % 50)), T.num(i % 9),
                           ite);
  }
  const Type* I = tm.get_int_type();
  const Term_* arr = T.var("a", tm.get_array_type(I, I));
  for (long i = 0; i < n; ++i)
    arr = tm.make_array_write(arr, T.num(i % 100), T.num(i));
  const Term_* lin = tm.make_equal(T.ivar("y0"), T.num(0));
  for (long i = 1; i <= n / 10; ++i) {
    lin = tm.make_and(
        lin, tm.make_equal(
                 T.ivar("y" + std::to_string(i)),
                 tm.make_plus(T.ivar("y" + std::to_string(i - 1)), T.num(1))));
  }
  for (const Term_* f :
       {b, tm.make_bv_ult(s, T.bv("z", 16)), tm.make_leq(ite, T.ivar("k")),
        tm.make_equal(tm.make_array_read(arr, T.ivar("j")), T.num(3)), lin}) {
    pipe.push();
    EXPECT_NE(pipe.assert_formula(f, nullptr), nullptr);
    pipe.pop();
  }
}

}  // namespace
}  // namespace drvk
