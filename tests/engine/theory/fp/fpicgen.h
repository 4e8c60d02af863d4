// Helpers of the interval-mode tests.
#pragma once

#include <chrono>
#include <random>
#include <string>

#include "engine/dpll/terminationtest.h"

namespace drvk::fp {

// Stops the work once its time is up.
struct Deadline : TerminationTest {
  // The time runs from construction, not from the first poll. The cast is needed because a
  // duration in double does not convert implicitly to the clock's integer ticks.
  explicit Deadline(double seconds)
      : end(std::chrono::steady_clock::now() +
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(seconds))) {}
  void operator()() const override {
    // Work stops only when it polls this test, and every poll after the end throws again.
    if (std::chrono::steady_clock::now() > end) throw terminated("time out");
  }
  std::chrono::steady_clock::time_point end;
};

// Random conjunctions of comparisons and classifications over chains of
// arithmetic in (_ FloatingPoint 3 4).
class Generator {
 public:
  // One seed fixes the sequence of random numbers, and repeated calls of script() continue it,
  // giving further scripts.
  explicit Generator(unsigned seed) : rng_(seed) {}

  std::string script() {
    std::string s;
    const int nvars = 2;
    for (int i = 0; i < nvars; ++i)
      s += "(declare-fun v" + std::to_string(i) + " () (_ FloatingPoint 3 4))";
    // Set before the first atom, because term() takes a random number modulo this count.
    vars_ = nvars;
    const int n = 2 + static_cast<int>(rng_() % 2);
    for (int i = 0; i < n; ++i) {
      std::string a = atom();
      if (rng_() % 3 == 0) a = "(not " + a + ")";
      s += "(assert " + a + ")";
    }
    return s;
  }

 private:
  // The depth falls with each operator and 0 forces a leaf, so the recursion ends.
  std::string term(int depth) {
    if (depth == 0 || rng_() % 3 == 0) {
      if (rng_() % 5 == 0) {
        // The 4 in the format counts the hidden bit, so the literals have three fraction bits. The
        // first is 1, the second -2.5.
        const char* k[] = {"(fp #b0 #b011 #b000)", "(fp #b1 #b100 #b010)",
                           "(_ +zero 3 4)",        "(_ -zero 3 4)",
                           "(_ +oo 3 4)",          "(fp #b0 #b000 #b001)"};
        return k[rng_() % 6];
      }
      return "v" + std::to_string(rng_() % vars_);
    }
    const char* ops[] = {"fp.add", "fp.sub", "fp.mul", "fp.div"};
    const char* rms[] = {"RNE", "RTZ", "RTP", "RTN"};
    if (rng_() % 6 == 0) return "(fp.neg " + term(depth - 1) + ")";
    return std::string("(") + ops[rng_() % 4] + " " + rms[rng_() % 4] + " " +
           term(depth - 1) + " " + term(depth - 1) + ")";
  }
  std::string atom() {
    // fp.eq and = differ on purpose-built cases: only = holds between NaNs, and only fp.eq between
    // +0 and -0.
    const char* rel[] = {"fp.lt", "fp.leq", "fp.eq", "="};
    const char* cls[] = {"fp.isNaN", "fp.isInfinite", "fp.isZero",
                         "fp.isSubnormal", "fp.isNormal"};
    // A classification has one operand and gets depth 2; a relation has two of depth 1.
    if (rng_() % 4 == 0)
      return std::string("(") + cls[rng_() % 5] + " " + term(2) + ")";
    return std::string("(") + rel[rng_() % 4] + " " + term(1) + " " + term(1) +
           ")";
  }

  std::mt19937 rng_;
  int vars_ = 2;
};

}  // namespace drvk::fp
