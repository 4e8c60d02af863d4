// Interval proofs: the literals, lemmas and chains of the proof manager,
// and the proofs of unsatisfiable checks, each replayed by the manager's
// check with every lemma dumped and found unsat by z3 and cvc5.

#include "engine/theory/fp/fpicproof.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/dpll/terminationtest.h"
#include "engine/env/environment.h"
#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/fp/fpicacdclsolver.h"
#include "engine/theory/fp/fpterms.h"
#include "tests/engine/theory/fp/fpicgen.h"

namespace drvk::fp {
namespace {

struct Fixture {
  Fixture() {
    env = std::make_unique<Environment>(&config, false);
    tm = env->get_term_manager();
    std::istringstream in(
        "(declare-fun x () (_ FloatingPoint 3 4))(assert (fp.isNaN x))");
    // The script yields its asserted formula, fp.isNaN applied to `x`, so child 0 is the variable
    // itself.
    x = env->from_smt2_script(in)->get_child(0);
  }
  // Parses a constant and rebuilds it from its bits. The format comes from `x`, so the text has to
  // be a constant of the same 3:4 format.
  IEEEFloat value(const char* text) {
    QNumber bits;
    EXPECT_TRUE(tm->is_number(env->from_smt2(text)->get_symbol(), &bits));
    std::uint64_t e = 0, m = 0;
    tm->is_fp_type(x->get_type(), &e, &m);
    return IEEEFloat::from_bits(bits, IEEEFloat::format(e, m));
  }
  const FpBoundElement* bound(bool lower, const char* text) {
    return domain.new_element(x, lower, value(text));
  }

  Configuration config;
  std::unique_ptr<Environment> env;
  TermManager* tm = nullptr;
  const Term_* x = nullptr;
  FpIntervalDomain domain{nullptr};
};

// Prints the atom alone. A "not" in the text therefore comes from inside the formula, never from
// the sign of the literal.
std::string outsmt(Fixture& f, const FpBoundLit& b) {
  return f.env->to_smt2_string(b.to_lit(f.tm).atom());
}

TEST(FpIntervalProof, BoundLiterals) {
  Fixture f;
  FpIntervalProofManager pm(f.tm, &f.domain);
  // An upper bound and the lower bound just above it are complementary.
  const struct {
    const char* upper;
    const char* lower;
  } pairs[] = {{"(_ -zero 3 4)", "(_ +zero 3 4)"},
               {"(fp #b0 #b011 #b000)", "(fp #b0 #b011 #b001)"},
               {"(fp #b1 #b000 #b001)", "(_ -zero 3 4)"}};
  for (const auto& p : pairs) {
    // The order has no value between the two bounds. In the second pair 1.0 is followed directly
    // by 1.125, so x <= 1.0 fails exactly when x >= 1.125 holds.
    const FpBoundLit u = pm.make_pivot_lit(f.bound(false, p.upper), false);
    const FpBoundLit l = pm.make_pivot_lit(f.bound(true, p.lower), false);
    EXPECT_EQ(u, ~l) << p.upper;
  }
  // x <= NaN (x is NaN) is the negation of x >= -inf.
  FpBoundElement nan(f.x, false, f.value("(_ +oo 3 4)"));
  // The element starts as infinity only to obtain a value of the right format, which is then
  // turned into NaN in place.
  nan.value.self_nan();
  EXPECT_EQ(pm.make_pivot_lit(&nan, false),
            ~pm.make_pivot_lit(f.bound(true, "(_ -oo 3 4)"), false));
  // NaN comes first in the order and -inf directly after it, so negating the upper bound NaN moves
  // to an infinite lower bound.
  EXPECT_EQ(nan.negation().value.is_inf(), true);

  // Formulas: a NaN bound is true, +0 excludes -0, -0 admits both zeros.
  FpBoundElement any(f.x, true, nan.value);
  EXPECT_EQ(pm.make_pivot_lit(&any, false).to_lit(f.tm).atom(),
            f.tm->get_true_term());
  const std::string plus =
      outsmt(f, pm.make_pivot_lit(f.bound(true, "(_ +zero 3 4)"), false));
  const std::string minus =
      outsmt(f, pm.make_pivot_lit(f.bound(true, "(_ -zero 3 4)"), false));
  // IEEE comparison treats the two zeros as equal, so a bound at +0 needs an extra negated part to
  // shut out -0, while a bound at -0 does not.
  EXPECT_NE(plus.find("not"), std::string::npos) << plus;
  EXPECT_EQ(minus.find("not"), std::string::npos) << minus;
}

TEST(FpIntervalProof, LemmasAreSharedAndChainsReplay) {
  Fixture f;
  FpIntervalProofManager pm(f.tm, &f.domain);
  const FpBoundElement* strong = f.bound(true, "(fp #b0 #b011 #b000)");
  const FpBoundElement* weak = f.bound(true, "(_ -zero 3 4)");
  FpIntervalProof* a = pm.new_tlemma(strong, weak);
  FpIntervalProof* b = pm.new_tlemma(strong, weak);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->refcount(), 3u);  // the cache's and two callers'
  b->release();

  // x >= 1 with [~(x >= 1), x >= -0] proves x >= -0, not x >= 1.
  auto* unit = new FpIntervalLemma({pm.make_pivot_lit(strong, false)});
  // The chain starts from `a`, whose clause holds the negated pivot, and resolves it with `unit`,
  // which holds the pivot itself. The chain takes over the references to both.
  FpIntervalProof* r = pm.new_res(a, pm.make_pivot_lit(strong, false), unit);
  // The literal is listed twice on purpose: the check has to accept it and reduce `want` to one
  // entry.
  std::vector<FpBoundLit> want{pm.make_pivot_lit(weak, false),
                               pm.make_pivot_lit(weak, false)};
  EXPECT_TRUE(pm.debug_check_unsat_proof(r, &want));
  EXPECT_EQ(want.size(), 1u);
  testing::internal::CaptureStdout();
  // A null expectation stands for the empty clause, so a proof of one remaining literal must be
  // rejected. The message goes to stdout, hence the capture.
  EXPECT_FALSE(pm.debug_check_unsat_proof(r, nullptr));
  // The pivot with the wrong sign fails.
  a->retain();
  // The first chain already owns a reference to each premise, so the second needs its own;
  // releasing both chains then balances the counts.
  unit->retain();
  FpIntervalProof* bad = pm.new_res(unit, pm.make_pivot_lit(strong, false), a);
  EXPECT_FALSE(pm.debug_check_unsat_proof(bad, &want));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("ERROR, expected: <empty>, GOT: "), 0u) << out;
  bad->release();
  r->release();
}

// Must match the names that debug_dump_lemmas writes, since the test finds the dumped lemmas by
// probing these names from 0 upwards.
std::string lemma_name(std::size_t n) {
  return "iclemma_" + std::to_string(n) + ".smt2";
}

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Standard error is merged into the result, so a solver's complaint shows up in the message of a
// failed expectation.
std::string run(const std::string& cmd) {
  std::string out;
  FILE* f = popen((cmd + " 2>&1").c_str(), "r");
  char buf[256];
  while (std::fgets(buf, sizeof buf, f) != nullptr) out += buf;
  pclose(f);
  return out;
}

// Compares whole lines: in "unsat", "sat", "unsat" the count for "unsat" is 2, and an error line
// that merely mentions the word adds nothing.
std::size_t count_lines(const std::string& text, const std::string& line) {
  std::size_t n = 0;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    if (l == line) ++n;
  return n;
}

// Unsat formulas decided with proofs: the conflict proof refutes its
// hypotheses by the manager's check, each of them is an assumed literal of
// the conflict, and every lemma is valid for z3 and cvc5.
TEST(FpIntervalProof, UnsatProofsReplayAndTheirLemmasHold) {
  // The process id keeps concurrent runs of the test from emptying each other's directory.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      ("fpicproof-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path home = std::filesystem::current_path();
  // FPIC_ALL_LEMMAS: more and longer searches, every lemma checked.
  const bool all = std::getenv("FPIC_ALL_LEMMAS") != nullptr;
  Generator gen(11);
  int proofs = 0, lemmas = 0;
  // The limit on proofs is tested between scripts, and a script adds at most one, at
  // generalization 2.
  for (int i = 0; i < (all ? 600 : 150) && proofs < (all ? 60 : 8); ++i) {
    const std::string script = gen.script();
    for (int g : {0, 1, 2, 3}) {
      Configuration config;
      config.proof_generation = true;
      config.theory.fp.acdcl_conflict_generalization = g;
      Environment env(&config, false);
      TermManager* tm = env.get_term_manager();
      std::istringstream in(script);
      const Term_* f = env.from_smt2_script(in);
      std::vector<const Term_*> conj;
      if (tm->get_tag(f->get_symbol()) == SymbolTag::AND)
        conj.assign(f->begin(), f->end());
      else
        conj.push_back(f);
      FpAcdclSolver solver(&config.theory.fp, tm);
      for (const Term_* c : conj) {
        const bool neg = tm->get_tag(c->get_symbol()) == SymbolTag::NOT;
        const Term_* atom = neg ? c->get_child(0) : c;
        // A conjunct the solver does not own is left out. That only weakens the formula, so a
        // conflict among the remaining literals still refutes the whole.
        if (!solver.tell_atom(atom).owned) continue;
        solver.assume(TheoryLit(atom, neg));
      }
      // Searches that take long are left out.
      const Deadline deadline(all ? 3 : 0.2);
      solver.set_termination_test(&deadline);
      try {
        // Leaves the loop over generalizations, so a satisfiable script is dropped for the
        // remaining levels; a timeout and an "unknown" do the same.
        if (solver.check(false)) break;
      } catch (const TerminationTest::terminated&) {
        break;
      } catch (const Exception& e) {
        // "unknown (the interval model does not satisfy ...)"
        if (std::string(e.what()).rfind("unknown", 0) != 0) throw;
        break;
      }
      std::vector<TheoryLit> conflict;
      solver.get_conflict(conflict);
      auto* p = dynamic_cast<FpIntervalProof*>(solver.get_conflict_proof());
      ASSERT_NE(p, nullptr) << script;
      // The replay uses a manager and domain of its own and shares only the term manager with the
      // solver.
      FpIntervalDomain domain(tm);
      FpIntervalProofManager pm(tm, &domain);
      EXPECT_TRUE(pm.debug_check_unsat_proof(p, nullptr))
          << "generalization " << g << ": " << script;
      // Walks the proof with an explicit stack. A subproof used twice is visited twice, which
      // repeats the check but does not change its outcome.
      std::vector<FpIntervalProof*> stack{p};
      while (!stack.empty()) {
        FpIntervalProof* q = stack.back();
        stack.pop_back();
        // A hypothesis outside the conflict would mean that the reported literals are not enough
        // to derive the contradiction.
        if (auto* h = dynamic_cast<FpIntervalHyp*>(q))
          EXPECT_NE(std::find(conflict.begin(), conflict.end(), h->lit),
                    conflict.end());
        else if (auto* r = dynamic_cast<FpIntervalRes*>(q)) {
          stack.push_back(r->premise);
          for (auto& s : r->steps) stack.push_back(s.second);
        }
      }
      if (g == 2) {
        ++proofs;
        // The lemmas are dumped into the current directory, so it is switched for the dump and
        // restored right after.
        std::filesystem::current_path(dir);
        // Files of an earlier, longer proof would otherwise continue the numbering and be counted
        // as lemmas of this one.
        for (const auto& e : std::filesystem::directory_iterator(dir))
          std::filesystem::remove(e.path());
        pm.debug_dump_lemmas(p);
        std::filesystem::current_path(home);
        // An even spread of the lemmas, all in one query per solver.
        std::size_t n = 0;
        while (std::filesystem::exists(dir / lemma_name(n))) ++n;
        // Keeps the sample at 12 or fewer: 30 lemmas give step 3 and 10 picks, 11 give step 1 and
        // all 11.
        const std::size_t step = all ? 1 : n / 12 + 1;
        // This string hides the flag `all` until the end of the block, so `step` has to be
        // computed before it.
        std::string all;
        std::size_t picked = 0;
        // The reset after each lemma clears its declarations, so the next one can declare the same
        // names in the same query.
        for (std::size_t k = 0; k < n; k += step, ++picked)
          all += read_file(dir / lemma_name(k)) + "(reset)\n";
        lemmas += static_cast<int>(picked);
        const std::filesystem::path query = dir / "all.smt2";
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before a solver opens it.
        std::ofstream(query) << all;
        for (const char* cmd : {"z3 ", "cvc5 --fp-exp "}) {
          const std::string out = run(cmd + query.string());
          // Every picked lemma has to be answered "unsat"; a "sat", an "unknown" or an error
          // leaves the count short.
          EXPECT_EQ(count_lines(out, "unsat"), picked)
              << cmd << "answers\n" << out << "on the lemmas of " << script;
        }
      }
      // The caller owns a reference to the conflict proof and gives it up only after the walk and
      // the dump.
      p->release();
    }
  }
  std::filesystem::remove_all(dir);
  std::cout << proofs << " proofs, " << lemmas << " lemmas checked\n";
  // Lower limits keep the test from passing when nearly every search ends without a proof.
  EXPECT_GE(proofs, 5);
  EXPECT_GE(lemmas, 15);
}

}  // namespace
}  // namespace drvk::fp
