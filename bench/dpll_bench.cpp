// Runs the SAT engine's DIMACS tool, minisat and cadical on the same files,
// one benchmark per family: counters give the totals, the ratios of the
// total and the median solve times (ours / peer), our propagations per
// second and the peak resident memory of each. A verdict that differs from
// a peer's fails the benchmark.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/engine/dpll/cnf.h"

namespace {

struct Run {
  int verdict = -1;    // exit code: 10 sat, 20 unsat
  double seconds = 0;  // wall time
  long peak_kib = 0;   // maximum resident set
  double propagations = 0;
};

// Runs argv with stdout sent to `out_path`.
Run run(const std::vector<std::string>& argv, const std::string& out_path) {
  Run r;
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    std::FILE* f = std::freopen(out_path.c_str(), "w", stdout);
    (void)f;
    std::freopen("/dev/null", "w", stderr);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  struct rusage ru {};
  wait4(pid, &status, 0, &ru);
  r.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0)
          .count();
  r.peak_kib = ru.ru_maxrss;
  if (WIFEXITED(status)) r.verdict = WEXITSTATUS(status);
  std::ifstream in(out_path);
  std::string word;
  while (in >> word)
    if (word == "propagations") in >> r.propagations;
  return r;
}

std::string write_cnf(const std::string& name,
                      const drvk::dpll::testing::Cnf& cnf) {
  std::string path = "/tmp/bench_dpll_" + name + ".cnf";
  std::ofstream(path) << drvk::dpll::testing::to_dimacs(cnf);
  return path;
}

// Seeded circuit families: factoring with both multiplier forms (a product
// of two primes and a prime per width), and miters of the two forms.
std::vector<std::string> circuit_files(const std::string& family) {
  using namespace drvk::dpll::testing;
  std::vector<std::string> files;
  std::mt19937 rng(1);
  if (family == "miter") {
    for (int w : {6, 7, 8})
      files.push_back(
          write_cnf("miter" + std::to_string(w), multiplier_miter(w)));
    return files;
  }
  Multiplier form =
      family == "factor-array" ? Multiplier::array : Multiplier::shift_add;
  for (int w : {14, 16, 18}) {
    std::uint64_t half = std::uint64_t{1} << (w - 1);
    std::uint64_t p = random_prime(half, 2 * half, rng);
    std::uint64_t q = random_prime(half, 2 * half, rng);
    std::uint64_t n = random_prime(half * half, 2 * half * half, rng);
    std::string tag = family + std::to_string(w);
    files.push_back(write_cnf(tag + "-sat", factoring(w, p * q, form)));
    files.push_back(write_cnf(tag + "-unsat", factoring(w, n, form)));
  }
  return files;
}

std::vector<std::string> family_files(const std::string& family) {
  std::vector<std::string> files;
  if (family == "php98") {
    files.push_back(write_cnf("php98", drvk::dpll::testing::pigeonhole(9, 8)));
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

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  if (v.empty()) return 0;
  std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Totals {
  double seconds = 0;
  long peak_kib = 0;
  std::vector<double> times;
  void add(const Run& r) {
    seconds += r.seconds;
    times.push_back(r.seconds);
    peak_kib = std::max(peak_kib, r.peak_kib);
  }
};

void BM_VersusPeers(benchmark::State& state, const std::string& family) {
  std::vector<std::string> files = family_files(family);
  const std::string out = "/tmp/bench_dpll_out.txt";
  for (auto _ : state) {
    Totals ours, mini, cad;
    double props = 0;
    for (const std::string& f : files) {
      Run a = run({DPLL_DIMACS_TOOL, "-n", "-s", f}, out);
      Run b = run({"minisat", "-verb=0", f}, out);
      Run c = run({"cadical", "-q", f}, out);
      if (a.verdict != b.verdict || a.verdict != c.verdict ||
          (a.verdict != 10 && a.verdict != 20)) {
        state.SkipWithError(("verdicts differ on " + f).c_str());
        return;
      }
      ours.add(a);
      mini.add(b);
      cad.add(c);
      props += a.propagations;
    }
    state.counters["files"] = static_cast<double>(files.size());
    state.counters["ours_s"] = ours.seconds;
    state.counters["minisat_s"] = mini.seconds;
    state.counters["cadical_s"] = cad.seconds;
    state.counters["ratio_minisat"] = ours.seconds / mini.seconds;
    state.counters["ratio_cadical"] = ours.seconds / cad.seconds;
    state.counters["median_ratio_cadical"] =
        median(ours.times) / median(cad.times);
    state.counters["props_per_s"] = props / ours.seconds;
    state.counters["ours_peak_kib"] = static_cast<double>(ours.peak_kib);
    state.counters["minisat_peak_kib"] = static_cast<double>(mini.peak_kib);
    state.counters["cadical_peak_kib"] = static_cast<double>(cad.peak_kib);
  }
}

#define DPLL_FAMILY(name, text)                              \
  BENCHMARK_CAPTURE(BM_VersusPeers, name, std::string(text)) \
      ->Iterations(1)                                        \
      ->Unit(benchmark::kSecond)

DPLL_FAMILY(uf200, "uf200");
DPLL_FAMILY(uuf200, "uuf200");
DPLL_FAMILY(flat200, "flat200");
DPLL_FAMILY(php98, "php98");
DPLL_FAMILY(factor_array, "factor-array");
DPLL_FAMILY(factor_shift_add, "factor-shift-add");
DPLL_FAMILY(miter, "miter");

}  // namespace
