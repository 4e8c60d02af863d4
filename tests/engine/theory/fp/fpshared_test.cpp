// Floating-point and rounding-mode terms that are arguments of uninterpreted
// functions: equal values of different terms must make the applications
// equal, in every bit-blasting configuration. Answers against z3, every
// sat model checked against the assertions.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/env/environment.h"
#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/utils/exception.h"
#include "tests/engine/theory/shellout.h"

namespace drvk {
namespace {

// Runs the scripts of a table through z3 and through the solver in several setups, and demands
// equal answers. In the unsat scripts a function gets two differently written arguments that the
// other assertions force to one value, while the results are pinned to different words, so the
// conflict shows only when argument values are compared. Each run builds its own configuration and
// environment, splits the parsed script into conjuncts, asserts them one by one and, after a sat
// answer, evaluates each conjunct in the model.
struct SharedCase {
  const char* name;
  // Declarations and assertions only: z3 gets them with check-sat appended, the solver with a
  // set-logic in front as well. The text must contain no apostrophe, because z3_answer puts it
  // between single quotes in a shell command.
  const char* script;
  // Bit-vector terms under floating-point ones, which only the eager
  // solver shares with the bit-vector solver.
  bool bv_leaves = false;
};

// The arguments of f are the interface terms; in the unsat cases they are
// different terms of one value.
const SharedCase kCases[] = {
    {"rounding modes differ, fp.eq",
     "(declare-fun f ((_ FloatingPoint 5 11)) (_ BitVec 4))"
     "(declare-const x1 (_ FloatingPoint 8 24))"
     "(assert (fp.eq x1 ((_ to_fp 8 24) RNE 3.0)))"
     "(assert (= (f ((_ to_fp 5 11) RTN x1)) #x1))"
     "(assert (= (f ((_ to_fp 5 11) RTZ x1)) #x2))"},
    {"rounding modes differ, =",
     "(declare-fun f ((_ FloatingPoint 5 11)) (_ BitVec 4))"
     "(declare-const x1 (_ FloatingPoint 8 24))"
     "(declare-const y (_ FloatingPoint 8 24))"
     "(assert (fp.lt ((_ to_fp 8 24) RNE 2.0) y ((_ to_fp 8 24) RNE 4.0)))"
     "(assert (= x1 (fp.add RNE y y)))"
     "(assert (= (f ((_ to_fp 5 11) RTP x1)) #x1))"
     "(assert (= (f ((_ to_fp 5 11) RNE x1)) #x2))"
     "(assert (fp.eq y ((_ to_fp 8 24) RNE 3.0)))"},
    {"NaN from both roundings",
     "(declare-fun f ((_ FloatingPoint 5 11)) (_ BitVec 4))"
     "(declare-const x1 (_ FloatingPoint 8 24))"
     "(assert (fp.isNaN x1))"
     "(assert (= (f ((_ to_fp 5 11) RTN x1)) #x1))"
     "(assert (= (f ((_ to_fp 5 11) RTZ x1)) #x2))"},
    {"IEEE bits of a bit-vector",
     "(declare-fun f ((_ FloatingPoint 5 11)) (_ BitVec 4))"
     "(declare-const b (_ BitVec 16))"
     "(declare-const x1 (_ FloatingPoint 8 24))"
     "(assert (fp.eq ((_ to_fp 5 11) b) ((_ to_fp 5 11) RNE 3.0)))"
     "(assert (fp.eq x1 ((_ to_fp 8 24) RNE 3.0)))"
     "(assert (= (f ((_ to_fp 5 11) b)) #x1))"
     "(assert (= (f ((_ to_fp 5 11) RNE x1)) #x2))",
     true},
    {"unsigned bit-vector",
     "(declare-fun f ((_ FloatingPoint 5 11)) (_ BitVec 4))"
     "(declare-const b (_ BitVec 8))"
     "(declare-const x1 (_ FloatingPoint 8 24))"
     "(assert (bvult b #x04))"
     "(assert (bvugt b #x02))"
     "(assert (fp.eq x1 ((_ to_fp 8 24) RNE 3.0)))"
     "(assert (= (f ((_ to_fp_unsigned 5 11) RNE b)) #x1))"
     "(assert (= (f ((_ to_fp 5 11) RTZ x1)) #x2))",
     true},
    {"bit-vector arguments from fp.to_ubv",
     "(declare-fun f ((_ BitVec 8)) (_ BitVec 4))"
     "(declare-const x1 (_ FloatingPoint 8 24))"
     "(assert (fp.eq x1 ((_ to_fp 8 24) RNE 3.0)))"
     "(assert (= (f ((_ fp.to_ubv 8) RTN x1)) #x1))"
     "(assert (= (f ((_ fp.to_ubv 8) RTZ x1)) #x2))",
     true},
    {"two functions",
     "(declare-fun f ((_ FloatingPoint 5 11)) (_ FloatingPoint 5 11))"
     "(declare-fun g ((_ FloatingPoint 5 11)) (_ BitVec 4))"
     "(declare-const x1 (_ FloatingPoint 8 24))"
     "(assert (fp.eq x1 ((_ to_fp 8 24) RNE 3.0)))"
     "(assert (= (g (f ((_ to_fp 5 11) RTN x1))) #x1))"
     "(assert (= (g (f ((_ to_fp 5 11) RTZ x1))) #x2))"},
    {"rounding-mode arguments",
     "(declare-fun f (RoundingMode) (_ BitVec 4))"
     "(declare-const r RoundingMode)"
     "(declare-const s RoundingMode)"
     "(declare-const x (_ FloatingPoint 5 11))"
     "(declare-const y (_ FloatingPoint 5 11))"
     "(assert (fp.eq x ((_ to_fp 5 11) RNE 1.0)))"
     "(assert (fp.eq y ((_ to_fp 5 11) RNE 0.000732421875)))"
     "(assert (fp.lt (fp.add r x y) (fp.add RTP x y)))"
     "(assert (fp.gt (fp.add r (fp.neg x) (fp.neg y))"
     "               (fp.add RTN (fp.neg x) (fp.neg y))))"
     "(assert (fp.lt (fp.add s x y) (fp.add RTP x y)))"
     "(assert (fp.gt (fp.add s (fp.neg x) (fp.neg y))"
     "               (fp.add RTN (fp.neg x) (fp.neg y))))"
     "(assert (= (f r) #x1))"
     "(assert (= (f s) #x2))"},
    {"sat: the roundings of 3.1 differ",
     "(declare-fun f ((_ FloatingPoint 5 11)) (_ BitVec 4))"
     "(declare-const x1 (_ FloatingPoint 8 24))"
     "(assert (fp.eq x1 ((_ to_fp 8 24) RNE 3.1)))"
     "(assert (= (f ((_ to_fp 5 11) RTN x1)) #x1))"
     "(assert (= (f ((_ to_fp 5 11) RTP x1)) #x2))"},
    {"sat: zeros of both signs",
     "(declare-fun f ((_ FloatingPoint 5 11)) (_ BitVec 4))"
     "(declare-const x1 (_ FloatingPoint 8 24))"
     "(assert (fp.isZero x1))"
     "(assert (= (f ((_ to_fp 5 11) RTN x1)) #x1))"
     "(assert (= (f (fp.neg ((_ to_fp 5 11) RTZ x1))) #x2))"},
};

struct SolverSetup {
  const char* name;
  // 0 selects the lazy solver, 1 the eager one. 0 also turns the bit-vector combination off and
  // skips the cases marked bv_leaves.
  int fp_mode;
  // 0 is the word blaster, 1 the graph with Tseitin, 2 the graph with cuts.
  int bit_blast_mode;
};

const SolverSetup kSetups[] = {
    {"eager, word blaster", 1, 0},    {"eager, graph with Tseitin", 1, 1},
    {"eager, graph with cuts", 1, 2}, {"lazy, word blaster", 0, 0},
    {"lazy, graph with cuts", 0, 2},
};

// Flattens nested conjunctions, left child before right, and appends to out without clearing it.
// It reads two children per conjunction, so conjunctions have to be binary. A true conjunct is
// dropped: ((a and true) and b) gives a, b.
void split(const TermManager& mgr, const Term_* f,
           std::vector<const Term_*>& out) {
  if (f->get_symbol() == mgr.get_and_symbol()) {
    split(mgr, f->get_child(0), out);
    split(mgr, f->get_child(1), out);
  } else if (f != mgr.get_true_term()) {
    out.push_back(f);
  }
}

// The %s format keeps printf from interpreting percent signs or backslashes in the script. Errors
// are folded into the output and only the first line is returned, so a complaint from z3 comes
// back in place of an answer.
std::string z3_answer(const std::string& script) {
  const std::string out =
      test::run("printf '%s' '" + script + "(check-sat)' | z3 -in 2>&1");
  return test::first_line(out);
}

// 3.0 fits the 5 11 format exactly, so RTN and RTZ both give 3.0 and f cannot return both 1 and 2;
// 3.1 does not fit, so RTN and RTP give neighbours and the script is sat. In the rounding-mode
// script y is three quarters of the gap above 1.0: the strict comparisons rule out RTP and the
// nearest modes, which round the sum up, and RTN, which rounds the negated sum down, leaving RTZ
// for both r and s.
TEST(FpSharedTerms, EqualValuedArgumentsMakeEqualApplications) {
  if (test::run("z3 --version").empty()) GTEST_SKIP() << "z3 not installed";
  for (const SharedCase& k : kCases) {
    const std::string expected = z3_answer(k.script);
    // An error or unknown from z3 gives nothing to compare with, so it ends the whole test, not
    // just this case.
    ASSERT_TRUE(expected == "sat" || expected == "unsat")
        << k.name << ": z3 answers " << expected;
    for (const SolverSetup& s : kSetups) {
      if (k.bv_leaves && s.fp_mode == 0) continue;
      Configuration c;
      c.model_generation = true;
      c.theory.fp.mode = s.fp_mode;
      c.theory.fp.bv.bit_blast_mode = s.bit_blast_mode;
      // The lazy solver bit-blasts apart from the bit-vector solver.
      c.theory.fp.bv_combination_enabled = s.fp_mode != 0;
      Environment env(&c, false);
      TermManager& mgr = *env.get_term_manager();
      std::istringstream in("(set-logic QF_UFBVFP)" + std::string(k.script) +
                            "(check-sat)");
      std::vector<const Term_*> conjuncts;
      split(mgr, env.from_smt2_script(in), conjuncts);
      for (const Term_* t : conjuncts) env.assert_formula(t);
      const int res = env.check();
      // 1 is sat and a negative result unknown, which fails the comparison because expected is
      // only ever sat or unsat here.
      const char* answer = res == 1 ? "sat" : "unsat";
      if (res < 0) answer = "unknown";
      EXPECT_EQ(answer, expected) << k.name << ", " << s.name;
      if (res != 1) continue;
      // A conjunct that cannot be evaluated is recorded as a failure and the next setup still
      // runs. Exceptions from parsing or check are outside this block.
      try {
        for (const Term_* t : conjuncts)
          EXPECT_EQ(env.get_model_value(t), mgr.get_true_term())
              << k.name << ", " << s.name << ": model fails " << t->to_str();
      } catch (const Exception& e) {
        ADD_FAILURE() << k.name << ", " << s.name << ": " << e.get_msg();
      }
    }
  }
}

}  // namespace
}  // namespace drvk
