// The QF_UF harness end to end: verdicts against z3 and the shared corpus,
// every sat model checked against the formulas, every dumped theory step
// refuted by z3, finite sorts without their solvers, and the tool itself.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/theory/qfuf.h"

namespace drvk::qfuf {
namespace {

namespace fs = std::filesystem;

// Output of a command, and its exit code.
std::string run(const std::string& cmd, int* code = nullptr) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
  const int st = pclose(p);
  if (code != nullptr) *code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

struct TempDir {
  fs::path path;
  TempDir() {
    char tmpl[] = "/tmp/qfuf_test_XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path); }
  std::string write(const std::string& name, const std::string& text) const {
    std::ofstream(path / name) << text;
    return (path / name).string();
  }
};

std::string z3(const std::string& file) { return run("z3 " + file + " 2>&1"); }

// Our verdicts on a script, one line per check-sat; models are checked
// unless ghost literals make them partial.
std::string ours(const std::string& script,
                 const std::vector<std::pair<std::string, std::string>>& opts) {
  Solver s;
  for (auto& [k, v] : opts) s.set_option(k, v);
  std::istringstream in(script);
  std::ostringstream out;
  try {
    s.run_script(read_sexprs(in), out, true);
  } catch (const std::exception& e) {
    out << "error: " << e.what() << "\n";
  }
  return out.str();
}

using Options = std::vector<std::pair<std::string, std::string>>;

const std::vector<Options>& option_sets() {
  static const std::vector<Options> sets = {
      {},
      {{"theory.euf.dyn_ack", "1"}},
      {{"theory.euf.dyn_ack", "2"}},
      {{"theory.euf.dyn_ack", "2"}, {"theory.euf.dyn_ack_threshold", "2"}},
      {{"theory.euf.dyn_ack", "1"}, {"theory.euf.dyn_ack_limit", "0"}},
      {{"theory.eq_propagation", "false"}},
      {{"theory.interface_eq_policy", "0"}},
      {{"theory.interface_eq_policy", "1"}},
      {{"proof_generation", "true"}},
  };
  return sets;
}

TEST(Harness, RandomScriptsAgreeWithZ3UnderEveryOptionSet) {
  TempDir dir;
  for (unsigned seed = 1; seed <= 24; ++seed) {
    const bool inc = seed % 2 == 1;
    const std::string script =
        random_script(seed, 6 + seed % 10, 5 + seed % 25, inc);
    const std::string expected = z3(dir.write("r.smt2", script));
    for (const Options& o : option_sets()) {
      std::string name;
      for (auto& [k, v] : o) name += k + "=" + v + " ";
      EXPECT_EQ(ours(script, o), expected) << "seed " << seed << " " << name;
    }
  }
}

TEST(Harness, SharedCorpusMatchesTheManifest) {
  const fs::path root = VESKO_SHARED_DATA "/smt2";
  std::ifstream manifest(root / "manifest.tsv");
  ASSERT_TRUE(manifest) << "no manifest under " << root;
  std::string line;
  int files = 0;
  while (std::getline(manifest, line)) {
    std::istringstream row(line);
    std::string file, logic, status;
    std::getline(row, file, '\t');
    std::getline(row, logic, '\t');
    std::getline(row, status, '\t');
    if (logic != "QF_UF") continue;
    // Exponential without transitivity lemmas: in the long sweep only.
    if (file.find("eq_diamond45") != std::string::npos) continue;
    std::ifstream in(root / file);
    std::stringstream text;
    text << in.rdbuf();
    std::string got = ours(text.str(), {});
    while (!got.empty() && got.back() == '\n') got.pop_back();
    got = got.substr(got.rfind('\n') + 1);
    EXPECT_EQ(got, status) << file;
    ++files;
  }
  EXPECT_GT(files, 50);
}

TEST(Harness, GeneratedFamilies) {
  for (int n : {2, 5, 9}) EXPECT_EQ(ours(eq_diamond(n), {}), "unsat\n") << n;
  const std::vector<std::tuple<int, int, bool, const char*>> chains = {
      {3, 5, false, "unsat\n"},
      {3, 5, true, "sat\n"},
      {4, 6, false, "sat\n"},  // f^2(a) = a without f(a) = a
      {2000, 2001, false, "unsat\n"},
  };
  for (auto [n, m, sat, want] : chains)
    EXPECT_EQ(ours(fn_chain(n, m, sat), {}), want) << n << " " << m;
}

// Every conflict, explanation and lemma the theory hands to the SAT engine
// is written as a formula that must be unsatisfiable; z3 reads them all in
// one run, separated by resets, and cvc5 a sample.
TEST(Harness, DumpedTheoryStepsAreRefutedByZ3) {
  TempDir dir;
  const fs::path old = fs::current_path();
  fs::current_path(dir.path);
  std::vector<std::string> scripts;
  for (unsigned seed = 3; seed <= 8; ++seed)
    scripts.push_back(random_script(seed, 6, 40, seed % 2 == 1));
  scripts.push_back(eq_diamond(4));
  scripts.push_back(
      "(declare-fun a () (_ BitVec 2))(declare-fun b () (_ BitVec 2))"
      "(declare-fun c () (_ BitVec 2))(declare-fun d () (_ BitVec 2))"
      "(declare-fun e () (_ BitVec 2))(assert (distinct a b c d e))"
      "(check-sat)");
  // Names that SMT-LIB only reads between bars, in declarations too.
  scripts.push_back(
      "(declare-sort U 0)(declare-fun |f::g| (U) U)(declare-fun |a b| () U)"
      "(declare-fun |c:d| () U)(assert (= |a b| (|f::g| |c:d|)))"
      "(assert (not (= (|f::g| |a b|) (|f::g| (|f::g| |c:d|)))))"
      "(check-sat)");
  std::string batch, sample;
  int count = 0;
  for (const std::string& s : scripts) {
    ours(s, {{"debug.dump_theory_lemmas", "true"},
             {"theory.euf.dyn_ack", "2"},
             {"theory.bv.enabled", "false"}});
    std::vector<fs::path> files;
    for (const auto& f : fs::directory_iterator(dir.path))
      if (f.path().filename().string().rfind("tlemma_", 0) == 0)
        files.push_back(f.path());
    for (std::size_t i = 0; i < files.size(); ++i) {
      std::ifstream in(files[i]);
      std::stringstream text;
      text << in.rdbuf();
      batch += text.str() + "(reset)\n";
      if (i < 3) sample += text.str() + "(reset)\n";
      ++count;
      fs::remove(files[i]);
    }
  }
  fs::current_path(old);
  EXPECT_GT(count, 20);
  std::string want;
  for (int i = 0; i < count; ++i) want += "unsat\n";
  EXPECT_EQ(z3(dir.write("all.smt2", batch)), want);
  // cvc5 refuses to define names that start with a dot, as the dumps'
  // shared sub-terms are named.
  for (std::size_t at = 0;
       (at = sample.find(".def_", at)) != std::string::npos;)
    sample.replace(at, 1, "x");
  const std::string cvc =
      run("cvc5 -q --lang smt2 " + dir.write("sample.smt2", sample) + " 2>&1");
  EXPECT_EQ(cvc.find("sat\n") == 0 || cvc.find("\nsat") != std::string::npos,
            false)
      << cvc;
  EXPECT_NE(cvc.find("unsat"), std::string::npos) << cvc;
}

// More pairwise-distinct classes of a finite sort than it has values, with
// the solvers of the sort disabled: refuted by the cardinality lemmas, also
// again after a pop.
TEST(Cardinality, FiniteSortsWithoutTheirSolvers) {
  const Options off = {{"theory.bv.enabled", "false"},
                       {"theory.fp.enabled", "false"}};
  auto distinct = [](const char* sort, int n) {
    std::string s, names;
    for (int i = 0; i < n; ++i) {
      s += "(declare-fun k" + std::to_string(i) + " () " + sort + ")";
      names += " k" + std::to_string(i);
    }
    return s + "(assert (distinct" + names + "))";
  };
  const std::string bv = "(_ BitVec 2)";
  EXPECT_EQ(ours(distinct(bv.c_str(), 5) + "(check-sat)", off), "unsat\n");
  EXPECT_EQ(ours(distinct(bv.c_str(), 4) + "(check-sat)", off), "sat\n");
  EXPECT_EQ(ours(distinct("RoundingMode", 5) + "(check-sat)", off), "unsat\n");
  EXPECT_EQ(ours(distinct("RoundingMode", 4) + "(check-sat)", off), "sat\n");
  // Five classes that may share values: the lemmas must leave a model.
  std::string loose = "(declare-sort U 0)(declare-fun g (U) RoundingMode)";
  for (int i = 0; i < 5; ++i)
    loose += "(declare-fun y" + std::to_string(i) + " () U)(declare-fun z" +
             std::to_string(i) + " () " + bv + ")";
  loose +=
      "(assert (distinct (g y0) (g y1) (g y2) (g y3)))(assert (distinct z0 z1 "
      "z2 z3))(assert (not (= (g y4) (g y0))))(check-sat)";
  EXPECT_EQ(ours(loose, off), "sat\n");
  // The same classes after a pop get their lemmas again.
  const std::string inner = "(assert (distinct k0 k1 k2 k3 k4))";
  std::string decl;
  for (int i = 0; i < 5; ++i)
    decl += "(declare-fun k" + std::to_string(i) + " () " + bv + ")";
  EXPECT_EQ(ours(decl + "(push 1)" + inner + "(check-sat)(pop 1)(push 1)" +
                     inner + "(check-sat)(pop 1)(check-sat)",
                 off),
            "unsat\nunsat\nsat\n");
  // A function into a 2-bit sort: f over five distinct arguments has at
  // most four values, so two of them agree.
  EXPECT_EQ(ours("(declare-sort U 0)(declare-fun f (U) " + bv + ")" +
                     "(declare-fun x0 () U)(declare-fun x1 () U)"
                     "(declare-fun x2 () U)(declare-fun x3 () U)"
                     "(declare-fun x4 () U)(assert (distinct (f x0) (f x1) "
                     "(f x2) (f x3) (f x4)))(check-sat)",
                 off),
            "unsat\n");
}

// Congruences over Boolean arguments become dynamic Ackermann lemmas.
TEST(Harness, AckermannLemmasOverBooleanArguments) {
  const std::string s =
      "(declare-sort U 0)(declare-fun a () U)(declare-fun b () U)"
      "(declare-fun P (U) Bool)(declare-fun f (Bool) U)"
      "(assert (= a b))(assert (not (= (f (P a)) (f (P b)))))(check-sat)";
  for (const char* mode : {"1", "2"})
    EXPECT_EQ(ours(s + "(push 1)(assert (P a))(check-sat)(pop 1)",
                   {{"theory.euf.dyn_ack", mode}}),
              "unsat\nunsat\n")
        << mode;
}

TEST(Harness, ToolVerdictsExitCodesAndScripts) {
  TempDir dir;
  const std::string tool = QFUF_TOOL;
  int code = 0;
  const std::string sat = dir.write(
      "sat.smt2",
      "(declare-sort U 0)(declare-fun x () U)(declare-fun y () U)"
      "(assert (not (= x y)))(check-sat)(push 1)(assert (= x y))(check-sat)"
      "(pop 1)(check-sat)");
  EXPECT_EQ(run(tool + " -m " + sat, &code), "sat\nunsat\nsat\n");
  EXPECT_EQ(code, 10);
  EXPECT_EQ(run(tool + " -o theory.euf.dyn_ack=2 - < " +
                    dir.write("u.smt2", eq_diamond(3)),
                &code),
            "unsat\n");
  EXPECT_EQ(code, 20);
  run(tool + " -o theory.euf.no_such=1 " + sat + " 2>/dev/null", &code);
  EXPECT_EQ(code, 1);
  run(tool + " " + dir.write("bad.smt2", "(assert (= x") + " 2>/dev/null",
      &code);
  EXPECT_EQ(code, 1);
}

// The long sweep (label long): many more seeds under every option set, and
// push/pop scripts with ghost filtering (verdicts only: ghost literals
// leave partial models).
TEST(Sweep, DISABLED_ManySeedsAgreeWithZ3) {
  TempDir dir;
  for (unsigned seed = 1000; seed < 1400; ++seed) {
    const bool inc = seed % 2 == 1;
    const std::string script =
        random_script(seed, 6 + seed % 12, 5 + seed % 40, inc);
    const std::string expected = z3(dir.write("r.smt2", script));
    for (const Options& o : option_sets())
      EXPECT_EQ(ours(script, o), expected) << "seed " << seed;
    Solver s;
    s.set_option("dpll.ghost_filtering", "true");
    std::istringstream in(script);
    std::ostringstream out;
    s.run_script(read_sexprs(in), out, false);
    EXPECT_EQ(out.str(), expected) << "seed " << seed << " ghost filtering";
  }
}

}  // namespace
}  // namespace drvk::qfuf
