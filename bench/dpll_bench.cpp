// Runs the SAT engine's DIMACS tool, minisat and cadical on the same files,
// one benchmark per family. The generated families are written once per run
// from fixed seeds under /tmp/bench_dpll/, so every solver reads the same
// file. Counters give each solver's total time, the ratios (ours / peer),
// propagations per second, bytes per input clause (peak resident memory
// above the solver's own start-up figure, over the input clauses) and peak
// resident memory. A verdict that differs from a peer's fails the
// benchmark; a run over the CPU limit counts the limit and is reported.
// Rows with options run our engine with those settings (the peers as ever).
// With DPLL_BENCH_BEFORE naming another build of the DIMACS tool, that build
// runs too, as "before", so a change is measured against it in one run, and
// the files on which both builds finished with different conflict or
// decision counts are counted.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/dpll/cnf.h"

namespace {

constexpr int kCpuLimitSeconds = 120;
const std::string kDir = "/tmp/bench_dpll";

struct Run {
  int verdict = -1;    // exit code: 10 sat, 20 unsat
  double seconds = 0;  // CPU time, steadier than wall time on a busy host
  long peak_kib = 0;   // maximum resident set
  double propagations = 0;
  std::string search;  // our tool's conflict and decision counts
};

// The propagation count of a solver's statistics: the number after the
// word (ours, "c propagations N"), after a colon (minisat, "propagations
// : N") or after both (cadical, "c propagations: N").
double read_propagations(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    auto at = line.find("propagations");
    if (at == std::string::npos || at > 3) continue;
    std::string rest = line.substr(at + 12);
    for (char& ch : rest)
      if (ch == ':') ch = ' ';
    std::istringstream ls(rest);
    double n = 0;
    if (ls >> n) return n;
  }
  return 0;
}

// The lines "c conflicts N" and "c decisions N" of our tool's statistics,
// which are equal for two builds that make the same search.
std::string read_search(const std::string& path) {
  std::ifstream in(path);
  std::string line, out;
  while (std::getline(in, line))
    if (line.rfind("c conflicts ", 0) == 0 || line.rfind("c decisions ", 0) == 0)
      out += line + "\n";
  return out;
}

// Runs argv under the CPU limit with stdout sent to `out_path`.
Run run(const std::vector<std::string>& argv, const std::string& out_path) {
  Run r;
  pid_t pid = fork();
  if (pid == 0) {
    struct rlimit cpu {};
    cpu.rlim_cur = cpu.rlim_max = kCpuLimitSeconds;
    setrlimit(RLIMIT_CPU, &cpu);
    std::FILE* f = std::freopen(out_path.c_str(), "w", stdout);
    (void)f;
    f = std::freopen("/dev/null", "w", stderr);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  struct rusage ru {};
  wait4(pid, &status, 0, &ru);
  auto secs = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec);
  };
  r.seconds = secs(ru.ru_utime) + secs(ru.ru_stime);
  r.peak_kib = ru.ru_maxrss;
  if (WIFEXITED(status)) r.verdict = WEXITSTATUS(status);
  r.propagations = read_propagations(out_path);
  r.search = read_search(out_path);
  return r;
}

struct Solver {
  std::string name;
  std::vector<std::string> argv;  // the file is appended
};

std::vector<Solver> solvers(const std::vector<std::string>& options) {
  auto engine = [&](const std::string& name, const std::string& tool) {
    Solver s{name, {tool, "-n", "-s"}};
    for (const std::string& o : options) {
      s.argv.push_back("-o");
      s.argv.push_back(o);
    }
    return s;
  };
  std::vector<Solver> out{engine("ours", DPLL_DIMACS_TOOL)};
  if (const char* before = std::getenv("DPLL_BENCH_BEFORE"))
    out.push_back(engine("before", before));
  out.push_back({"minisat", {"minisat", "-verb=1"}});
  out.push_back({"cadical", {"cadical"}});
  return out;
}

std::string write_cnf(const std::string& name,
                      const drvk::dpll::testing::Cnf& cnf) {
  std::filesystem::create_directories(kDir);
  std::string path = kDir + "/" + name + ".cnf";
  std::ofstream(path) << drvk::dpll::testing::to_dimacs(cnf);
  return path;
}

// Seeded circuit families: factoring with both multiplier forms (products
// of two primes and primes, two seeds per width), and miters of the two
// forms.
std::vector<std::string> circuit_files(const std::string& family) {
  using namespace drvk::dpll::testing;
  std::vector<std::string> files;
  if (family == "miter") {
    for (int w : {8, 9, 10})
      files.push_back(
          write_cnf("miter" + std::to_string(w), multiplier_miter(w)));
    return files;
  }
  Multiplier form =
      family == "factor-array" ? Multiplier::array : Multiplier::shift_add;
  for (std::uint32_t seed : {1u, 2u}) {
    std::mt19937 rng(seed);
    for (int w : {14, 16, 18}) {
      std::uint64_t half = std::uint64_t{1} << (w - 1);
      std::uint64_t p = random_prime(half, 2 * half, rng);
      std::uint64_t q = random_prime(half, 2 * half, rng);
      std::uint64_t n = random_prime(half * half, 2 * half * half, rng);
      std::string tag =
          family + std::to_string(w) + "-" + std::to_string(seed);
      files.push_back(write_cnf(tag + "-sat", factoring(w, p * q, form)));
      files.push_back(write_cnf(tag + "-unsat", factoring(w, n, form)));
    }
  }
  return files;
}

std::vector<std::string> family_files(const std::string& family) {
  using namespace drvk::dpll::testing;
  std::vector<std::string> files;
  if (family == "php") {
    for (int holes : {8, 9})
      files.push_back(write_cnf("php" + std::to_string(holes),
                                pigeonhole(holes + 1, holes)));
    return files;
  }
  if (family == "parity") {
    for (int n : {26, 28, 30})
      for (std::uint32_t seed : {1u, 3u})
        files.push_back(write_cnf(
            "parity" + std::to_string(n) + "-" + std::to_string(seed),
            parity_clash(n, seed)));
    return files;
  }
  if (family == "miter" || family.rfind("factor", 0) == 0)
    return circuit_files(family);
  // "flat200" names the flat folder's 200-vertex files.
  std::string dir = family.rfind("flat", 0) == 0 ? "flat" : family;
  dir = std::string(VESKO_SHARED_DATA) + "/cnf/" + dir;
  for (auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".cnf" &&
        e.path().filename().string().rfind(family, 0) == 0)
      files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// The clause count of a DIMACS header.
double header_clauses(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("p ", 0) != 0) continue;
    std::istringstream ls(line);
    std::string p, fmt;
    double vars = 0, clauses = 0;
    ls >> p >> fmt >> vars >> clauses;
    return clauses;
  }
  return 0;
}

// Each solver's resident memory on a one-clause file, taken off its peaks:
// the median of several runs, since one run's figure varies by a few
// hundred KiB.
long startup_kib(const Solver& s) {
  static std::map<std::string, long> cache;
  auto it = cache.find(s.name);
  if (it != cache.end()) return it->second;
  drvk::dpll::testing::Cnf tiny;
  tiny.add({1});
  std::vector<std::string> argv = s.argv;
  argv.push_back(write_cnf("startup", tiny));
  std::vector<long> kib;
  for (int k = 0; k < 7; ++k)
    kib.push_back(run(argv, kDir + "/out.txt").peak_kib);
  std::nth_element(kib.begin(), kib.begin() + 3, kib.end());
  cache[s.name] = kib[3];
  return kib[3];
}

struct Totals {
  double seconds = 0;
  double propagations = 0;
  double extra_bytes = 0;
  long peak_kib = 0;
  int over_limit = 0;
};

void BM_VersusPeers(benchmark::State& state, const std::string& family,
                    const std::vector<std::string>& options) {
  std::vector<std::string> files = family_files(family);
  std::vector<Solver> ss = solvers(options);
  const std::string out = kDir + "/out.txt";
  for (auto _ : state) {
    std::vector<Totals> totals(ss.size());
    double clauses = 0;
    int search_differs = 0;  // files on which "before" searched otherwise
    for (const std::string& f : files) {
      clauses += header_clauses(f);
      int verdict = -1;
      std::string ours_search;
      for (std::size_t k = 0; k < ss.size(); ++k) {
        std::vector<std::string> argv = ss[k].argv;
        argv.push_back(f);
        Run r = run(argv, out);
        if (k == 0) ours_search = r.search;
        // A run stopped at the CPU limit prints no counts.
        if (ss[k].name == "before" && !r.search.empty() &&
            !ours_search.empty() && r.search != ours_search)
          ++search_differs;
        Totals& t = totals[k];
        if (r.verdict != 10 && r.verdict != 20) {
          ++t.over_limit;
        } else if (verdict < 0) {
          verdict = r.verdict;
        } else if (verdict != r.verdict) {
          state.SkipWithError(("verdicts differ on " + f).c_str());
          return;
        }
        t.seconds += r.seconds;
        t.propagations += r.propagations;
        t.extra_bytes += 1024.0 * static_cast<double>(std::max(
                                      0L, r.peak_kib - startup_kib(ss[k])));
        t.peak_kib = std::max(t.peak_kib, r.peak_kib);
      }
    }
    state.counters["files"] = static_cast<double>(files.size());
    if (ss.size() > 1 && ss[1].name == "before")
      state.counters["before_search_differs"] = search_differs;
    for (std::size_t k = 0; k < ss.size(); ++k) {
      const Totals& t = totals[k];
      const std::string& n = ss[k].name;
      state.counters[n + "_s"] = t.seconds;
      state.counters[n + "_Mprops_per_s"] = t.propagations / t.seconds / 1e6;
      state.counters[n + "_bytes_per_clause"] = t.extra_bytes / clauses;
      state.counters[n + "_peak_kib"] = static_cast<double>(t.peak_kib);
      if (t.over_limit > 0)
        state.counters[n + "_over_limit"] = static_cast<double>(t.over_limit);
      if (k > 0)
        state.counters["ratio_" + n] = totals[0].seconds / t.seconds;
    }
  }
}

#define DPLL_FAMILY(name, text, ...)                                       \
  BENCHMARK_CAPTURE(BM_VersusPeers, name, std::string(text),               \
                    std::vector<std::string>{__VA_ARGS__})                 \
      ->Iterations(1)                                                      \
      ->Unit(benchmark::kSecond)

DPLL_FAMILY(uf200, "uf200");
DPLL_FAMILY(uuf200, "uuf200");
DPLL_FAMILY(flat200, "flat200");
DPLL_FAMILY(php, "php");
DPLL_FAMILY(parity, "parity");
DPLL_FAMILY(factor_array, "factor-array");
DPLL_FAMILY(factor_shift_add, "factor-shift-add");
DPLL_FAMILY(miter, "miter");
// Settings that beat the defaults and cadical: on the circuits, SAT-level
// preprocessing once per check with variable elimination allowed to add up
// to 32 clauses per variable (glue-queue restarts, which beat the defaults
// on the array multipliers, lose to it on every circuit family); on parity,
// the extra activity bumps by glue.
#define DPLL_ELIMINATION "dpll.preprocessor.mode=1", \
    "dpll.preprocessor.elimination_grow_limit=32"
DPLL_FAMILY(factor_array_elimination, "factor-array", DPLL_ELIMINATION);
DPLL_FAMILY(factor_shift_add_elimination, "factor-shift-add",
            DPLL_ELIMINATION);
DPLL_FAMILY(miter_elimination, "miter", DPLL_ELIMINATION);
DPLL_FAMILY(parity_glue_activity, "parity", "dpll.glucose_var_activity=1");

}  // namespace
