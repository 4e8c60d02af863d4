// Assertion preprocessing throughput against z3.
//
// Corpus: every file of the listed logics in the shared SMT-LIB corpus is
// read and run through the preprocessing stages (default options, top-level
// and free-input propagation on); z3 applies its simplify tactic to the
// same file. Each tool's parse-only time is subtracted (ours: reading the
// file; z3: (apply skip)), and the remaining time per MB of input is
// printed for both, with the ratio.
//
// Scaling: x0 = 0 and x_i = x_(i-1) + 1 for 10^4, 10^5, 10^6 links, through
// top-level propagation; the peer is z3's solve-eqs tactic minus z3's time
// to read the script.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/smtlib/smtlib2parser.h"
#include "engine/terms/termmanager.h"
#include "tests/engine/preprocessing/pipeline.h"

namespace {

using namespace drvk;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// Wall time of z3 on `script` (written to a file), or a negative value when
// z3 failed.
double time_z3(const std::string& script) {
  const std::string path =
      "/tmp/bench_preprocessing_" + std::to_string(getpid()) + ".smt2";
  {
    std::ofstream f(path);
    f << script;
  }
  const auto t0 = Clock::now();
  FILE* p = popen(("z3 -T:120 " + path + " 2>&1").c_str(), "r");
  if (p == nullptr) return -1;
  char buf[4096];
  bool error = false;
  while (fgets(buf, sizeof buf, p) != nullptr) {
    if (std::string(buf).find("(error") != std::string::npos) error = true;
  }
  const int rc = pclose(p);
  const double s = seconds_since(t0);
  return (rc != 0 || error) ? -1 : s;
}

// The script with every (check-sat) replaced by (apply <tactic>).
std::string with_tactic(const std::string& text, const std::string& tactic) {
  std::string out;
  std::size_t pos = 0;
  const std::string key = "(check-sat)";
  for (;;) {
    const std::size_t k = text.find(key, pos);
    if (k == std::string::npos) break;
    out += text.substr(pos, k - pos) + "(apply " + tactic + ")";
    pos = k + key.size();
  }
  out += text.substr(pos);
  return out;
}

struct Times {
  double parse = 0, pipeline = 0;
};

// Our time on one file: reading only, and reading plus preprocessing.
bool time_ours(const std::string& text, Times& t) {
  Configuration config;
  config.preprocessor.free_input_propagation = true;
  config.model_generation = true;
  for (int pass = 0; pass < 2; ++pass) {
    TermManager tm;
    StdTermSimplifier simp(&tm);
    tm.simplifier = &simp;
    tm.simplification_enabled = true;
    SmtLib2Parser parser(&tm);
    testing::Pipeline pipeline(&tm, config);
    const auto t0 = Clock::now();
    try {
      std::istringstream in(text);
      const auto& fs = parser.parse_list(in);
      if (pass == 1) {
        for (const Term_* f : std::vector<const Term_*>(fs.begin(), fs.end())) {
          pipeline.assert_formula(f, nullptr);
        }
      }
    } catch (const Exception&) {
      return false;
    }
    (pass == 0 ? t.parse : t.pipeline) = seconds_since(t0);
  }
  return true;
}

// Best of three runs, to keep process start-up noise out of the figures.
double best_z3(const std::string& script) {
  double best = -1;
  for (int k = 0; k < 3; ++k) {
    const double t = time_z3(script);
    if (t < 0) return -1;
    if (best < 0 || t < best) best = t;
  }
  return best;
}

void run_corpus();
void run_scaling();

}  // namespace

// With an argument "corpus" or "scaling", runs only that part.
int main(int argc, char** argv) {
  const std::string part = argc > 1 ? argv[1] : "";
  if (part.empty() || part == "corpus") run_corpus();
  if (part.empty() || part == "scaling") run_scaling();
  return 0;
}

namespace {

void run_corpus() {
  const std::string data = VESKO_SHARED_DATA "/smt2/";
  std::ifstream manifest(data + "manifest.tsv");
  const std::vector<std::string> logics = {
      "QF_UF",     "QF_BV",  "QF_ABV",   "QF_LIA", "QF_LRA",
      "QF_AUFLIA", "QF_IDL", "QF_UFLIA", "QF_NRA", "QF_FP"};
  std::string line;
  std::getline(manifest, line);
  double bytes = 0, ours = 0, z3 = 0;
  int files = 0, skipped = 0;
  std::cout << "file\tbytes\tours_s\tz3_s\n";
  while (std::getline(manifest, line)) {
    std::istringstream fields(line);
    std::string file, logic;
    std::getline(fields, file, '\t');
    std::getline(fields, logic, '\t');
    bool wanted = false;
    for (const auto& l : logics) wanted = wanted || l == logic;
    if (!wanted) continue;
    std::ifstream f(data + file);
    std::stringstream text;
    text << f.rdbuf();
    // Push and pop are outside the reader; incremental files are skipped.
    if (text.str().find("(push") != std::string::npos) {
      ++skipped;
      continue;
    }
    Times t;
    std::cerr << file << "\r" << std::flush;
    if (!time_ours(text.str(), t)) {
      ++skipped;
      continue;
    }
    const double skip = best_z3(with_tactic(text.str(), "skip"));
    const double simp = best_z3(with_tactic(text.str(), "simplify"));
    if (skip < 0 || simp < 0) {
      ++skipped;
      continue;
    }
    const double o = std::max(0.0, t.pipeline - t.parse);
    const double z = std::max(0.0, simp - skip);
    bytes += static_cast<double>(text.str().size());
    ours += o;
    z3 += z;
    ++files;
    std::cout << file << '\t' << text.str().size() << '\t' << o << '\t' << z
              << '\n';
  }
  const double mb = bytes / 1e6;
  std::cout << "\ncorpus: " << files << " files (" << skipped << " skipped), "
            << mb << " MB\n"
            << "  preprocessing: " << ours / mb << " s/MB\n"
            << "  z3 simplify:   " << z3 / mb << " s/MB\n"
            << "  ratio (z3 / ours): " << (ours > 0 ? z3 / ours : 0) << "\n\n";
}

void run_scaling() {
  std::cout << "chained definitions x_i = x_(i-1) + 1\n"
            << "links\tours_s\tz3_solve_eqs_s\tratio\n";
  for (long n : {10000L, 100000L, 1000000L}) {
    std::ostringstream script;
    script << "(set-logic QF_LIA)\n";
    for (long i = 0; i <= n; ++i)
      script << "(declare-fun x" << i << " () Int)\n";
    script << "(assert (= x0 0))\n";
    for (long i = 1; i <= n; ++i) {
      script << "(assert (= x" << i << " (+ x" << i - 1 << " 1)))\n";
    }
    script << "(assert (<= x" << n << " 5))\n(check-sat)\n";
    // Best of three runs, each on a fresh term manager.
    double o = -1;
    for (int rep = 0; rep < 3; ++rep) {
      TermManager tm;
      std::vector<const Term_*> xs;
      for (long i = 0; i <= n; ++i) {
        xs.push_back(tm.make_constant(
            tm.make_symbol("x" + std::to_string(i), tm.get_int_type())));
      }
      const Term_* f = tm.make_equal(xs[0], tm.make_number(0));
      for (long i = 1; i <= n; ++i) {
        f = tm.make_and(
            f,
            tm.make_equal(xs[i], tm.make_plus(xs[i - 1], tm.make_number(1))));
      }
      f = tm.make_and(f, tm.make_leq(xs[n], tm.make_number(5)));
      RewriteStack stack;
      ToplevelPropagator tp(&tm, &stack, true, true, false);
      const auto t0 = Clock::now();
      tp(f, 0);
      const double s1 = seconds_since(t0);
      if (o < 0 || s1 < o) o = s1;
    }
    // (apply skip) would print the whole goal, which solve-eqs shrinks, so
    // z3's reading is timed on the script without any command.
    std::string read_only = script.str();
    read_only.erase(read_only.rfind("(check-sat)"));
    const double read = best_z3(read_only);
    const double solve = best_z3(with_tactic(script.str(), "solve-eqs"));
    const double z = solve - read;
    std::cout << n << '\t' << o << '\t' << z << '\t' << (o > 0 ? z / o : 0)
              << std::endl;
  }
}
}  // namespace
