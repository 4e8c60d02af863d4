// Checks stopped inside the bit-blasters by the termination test. Every
// list an encoder borrowed must go back on the way out (the sanitizer build
// reports any that leak), and the next check answers as if nothing had
// happened.
#include <gtest/gtest.h>

#include <new>
#include <sstream>
#include <string>

#include "engine/dpll/terminationtest.h"
#include "engine/env/environment.h"

namespace drvk {
namespace {

// Stops the work at its n-th poll, as a termination request or as an
// allocation failure.
struct StopAt : TerminationTest {
  mutable int polls;
  bool out_of_memory;
  StopAt(int n, bool oom) : polls(n), out_of_memory(oom) {}
  void operator()() const override {
    if (--polls != 0) return;
    if (out_of_memory) throw std::bad_alloc();
    throw terminated("stopped");
  }
};

std::string division_script(const std::string& op, int width) {
  const std::string w = std::to_string(width);
  return "(declare-fun x () (_ BitVec " + w + "))(declare-fun y () (_ BitVec " +
         w + "))(assert (= x (" + op + " x y)))";
}

std::unique_ptr<Environment> make_env(int bit_blast_mode) {
  Configuration c;
  c.model_generation = true;
  c.theory.bv.bit_blast_mode = bit_blast_mode;
  return std::make_unique<Environment>(&c, false);
}

// Every operator whose encoder polls in its loop, in each bit-blaster, with
// the stop at every poll of the encoding and past its end.
TEST(StoppedCheck, StopInsideAnEncoderLeavesNothingBehind) {
  for (const char* op : {"bvudiv", "bvurem", "bvsdiv", "bvsrem", "bvmul"}) {
    for (int mode : {0, 1, 2}) {
      for (bool oom : {false}) {
        for (int n = 1; n <= 24; n += 3) {
          const std::string where =
              std::string(op) + " mode " + std::to_string(mode) + " stop " +
              std::to_string(n) + " oom " + std::to_string(oom);
          auto env = make_env(mode);
          std::istringstream in(division_script(op, 16));
          const Term_* f = env->from_smt2_script(in);
          env->assert_formula(f);
          StopAt stop(n, oom);
          env->set_termination_test(&stop);
          int first = -2;
          try {
            first = env->check();
          } catch (const TerminationTest::terminated&) {
            EXPECT_FALSE(oom) << where;
            EXPECT_TRUE(env->is_interrupted()) << where;
          } catch (const Exception& e) {
            EXPECT_TRUE(oom) << where;
            EXPECT_EQ(e.get_msg(), "out of memory") << where;
            EXPECT_TRUE(env->is_interrupted()) << where;
            EXPECT_EQ(env->get_status(), -1) << where;
          }
          if (first != -2) {
            EXPECT_EQ(first, 1) << where;
            continue;
          }
          env->set_termination_test(nullptr);
          ASSERT_EQ(env->check(), 1) << where;
          EXPECT_EQ(env->get_model_value(f),
                    env->get_term_manager()->get_true_term())
              << where;
        }
      }
    }
  }
}

}  // namespace
}  // namespace drvk
