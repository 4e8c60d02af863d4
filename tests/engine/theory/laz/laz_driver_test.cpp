// Random integer and mixed integer/real conjunctions through the SMT-LIB
// driver, against z3; the dumped lemmas are valid and the same seed gives
// the same lemmas.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/theory/shellout.h"

namespace {

using drvk::test::first_line;
using drvk::test::run;

std::string num(int v) {
  return v < 0 ? "(- " + std::to_string(-v) + ")" : std::to_string(v);
}

// Equalities, disequalities and inequalities over unbounded variables; with
// `mixed` one variable is real.
std::string random_problem(unsigned seed, bool mixed) {
  std::mt19937 rng(seed);
  // A seed fixes the problem for one standard library; another may map the same random bits to
  // other numbers, so the counts required by the tests depend on it.
  auto pick = [&](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
  };
  const int nvars = pick(2, 4);
  std::ostringstream o;
  o << "(set-logic " << (mixed ? "QF_LIRA" : "QF_LIA") << ")\n";
  for (int v = 0; v < nvars; ++v) {
    o << "(declare-fun x" << v << " () " << (mixed && v == 0 ? "Real" : "Int")
      << ")\n";
  }
  // Real constants are written with a decimal part, so -3 becomes (- 3.0); in mixed problems the
  // sums and right sides are of sort Real.
  auto real_num = [](int v) {
    return v < 0 ? "(- " + std::to_string(-v) + ".0)"
                 : std::to_string(v) + ".0";
  };
  auto lin = [&] {
    std::string s = "(+";
    for (int v = 0; v < nvars; ++v) {
      const int c = pick(-5, 5);
      // Terms with coefficient 0 are left out. The constant added at the end keeps the sum from
      // being empty if that happens to all of them.
      if (c == 0) continue;
      const std::string x = "x" + std::to_string(v);
      if (!mixed) {
        s += " (* " + num(c) + " " + x + ")";
      } else {
        // Only x0 is real in mixed problems; the integer variables are converted so that each
        // product has two real factors.
        s += " (* " + real_num(c) + " " + (v == 0 ? x : "(to_real " + x + ")") +
             ")";
      }
    }
    return s + " " + (mixed ? real_num(pick(-3, 3)) : num(0)) + ")";
  };
  const int nlits = pick(2, 5);
  const char* ops[] = {"<=", ">=", "<", ">", "=", "distinct"};
  for (int k = 0; k < nlits; ++k) {
    const std::string rhs =
        mixed ? real_num(pick(-10, 10)) : num(pick(-10, 10));
    o << "(assert (" << ops[pick(0, 5)] << " " << lin() << " " << rhs << "))\n";
  }
  o << "(check-sat)\n";
  return o.str();
}

std::string temp_dir() {
  char dir[] = "/tmp/laz_test_XXXXXX";
  return mkdtemp(dir) != nullptr ? std::string(dir) : std::string("/tmp");
}

// The names come in directory order, which is not sorted. That is enough for deleting; the seed
// test opens lemmas by number because it compares their order.
std::vector<std::string> lemma_files(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (std::string(e->d_name).rfind("tlemma_", 0) == 0) {
        names.push_back(dir + "/" + e->d_name);
      }
    }
    closedir(d);
  }
  return names;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void remove_dir(const std::string& dir) {
  // The files go first, since rmdir removes only an empty directory.
  for (const std::string& f : lemma_files(dir)) unlink(f.c_str());
  unlink((dir + "/f.smt2").c_str());
  rmdir(dir.c_str());
}

TEST(IntegerLayer, RandomConjunctionsAgreeWithZ3) {
  if (system("z3 -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no z3";
  const std::string dir = temp_dir();
  const std::string file = dir + "/f.smt2";
  std::map<std::string, int> seen;
  for (bool mixed : {false, true}) {
    for (unsigned seed = 1; seed <= (mixed ? 12u : 30u); ++seed) {
      const std::string text = random_problem(seed, mixed);
      std::ofstream(file) << text;
      const std::string want = first_line(run("z3 -T:10 " + file));
      // A timeout or an unknown answer from z3 gives nothing to compare with, so the problem is
      // skipped and not counted.
      if (want != "sat" && want != "unsat") continue;
      ++seen[want];
      const std::string got =
          first_line(run(std::string("timeout 60 ") + SMT_DRIVER +
                         " --check-model " + file + " 2>&1"));
      EXPECT_EQ(got, want) << "seed " << seed << "\n" << text;
    }
  }
  // These minimums make the test fail if too many problems were skipped or one verdict hardly
  // occurred.
  EXPECT_GT(seen["sat"], 8);
  EXPECT_GT(seen["unsat"], 2);
  remove_dir(dir);
}

// Unbounded problems whose pinned equalities have no integer solution:
// branching alone would not end, the equation system refutes them.
TEST(IntegerLayer, UnboundedEqualitiesWithoutIntegerSolution) {
  // Each case fails on divisibility. In the first, y is both 2*x and 2*z + 1, so even and odd. In
  // the second, 3 divides the left side but not 4. In the third, replacing z by 2*w makes the left
  // side even while the right side is 1, which shows only when both equalities are combined.
  const char* cases[] = {
      "(assert (and (<= y (* 2 x)) (>= y (* 2 x))))\n"
      "(assert (and (<= y (+ 1 (* 2 z))) (>= y (+ 1 (* 2 z)))))",
      "(assert (= (+ (* 3 x) (* 6 y)) 4))",
      "(assert (= (+ (* 4 x) (* 6 y) z) 1))\n(assert (= z (* 2 w)))",
  };
  const std::string dir = temp_dir();
  const std::string file = dir + "/f.smt2";
  for (const char* c : cases) {
    std::ofstream(file) << "(set-logic QF_LIA)\n"
                        << "(declare-fun x () Int)\n(declare-fun y () Int)\n"
                        << "(declare-fun z () Int)\n(declare-fun w () Int)\n"
                        << c << "\n(check-sat)\n";
    // A search that never ends is killed after 60 seconds and then fails the comparison, so the
    // test also checks termination.
    EXPECT_EQ(first_line(run(std::string("timeout 60 ") + SMT_DRIVER + " " +
                             file + " 2>&1")),
              "unsat")
        << c;
  }
  remove_dir(dir);
}

// Every dumped lemma, branches included, is valid over the integers, and
// two runs with one "random_seed" dump the same lemmas.
TEST(IntegerLayer, LemmasAreValidAndFollowTheSeed) {
  if (system("z3 -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no z3";
  int checked = 0, repeated = 0;
  for (unsigned seed = 1; seed <= 20 && checked < 40; ++seed) {
    std::vector<std::string> runs;
    for (int r = 0; r < 2; ++r) {
      // Each run gets a directory of its own and is started inside it, so the lemma files of the
      // two runs cannot mix.
      const std::string dir = temp_dir();
      std::ofstream(dir + "/f.smt2") << random_problem(seed, false);
      run("cd " + dir + " && timeout 10 " + SMT_DRIVER +
          " -o random_seed=7 -o debug.dump_theory_lemmas=true f.smt2");
      std::string all;
      for (int k = 1;; ++k) {
        const std::string path = dir + "/tlemma_" + std::to_string(k) + ".smt2";
        // Lemmas are numbered from 1 without gaps, so the first missing file ends the list.
        // Reading them by number makes the joined text depend on their order as well as their
        // content.
        if (access(path.c_str(), R_OK) != 0) break;
        const std::string text = read_file(path);
        all += text;
        // Only lemmas of the first run go to z3, at most 40 in all; the comparison of both runs
        // below covers the second.
        if (r == 0 && checked < 40) {
          ++checked;
          EXPECT_EQ(first_line(run("z3 -T:10 " + path)), "unsat")
              << "seed " << seed << "\n"
              << text;
        }
      }
      runs.push_back(all);
      remove_dir(dir);
    }
    // Two runs without lemmas are trivially equal, so only seeds that produced some count towards
    // the minimum at the end.
    if (!runs[0].empty()) ++repeated;
    EXPECT_EQ(runs[0], runs[1]) << "seed " << seed;
  }
  EXPECT_GT(checked, 10);
  EXPECT_GT(repeated, 3);
}

}  // namespace
