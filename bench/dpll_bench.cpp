// Runs the SAT engine's DIMACS tool and minisat on the same files, one
// benchmark per family: counters give both totals, the ratios of the total
// and the median solve times (ours / minisat), our propagations per second
// and the peak resident memory of both. A verdict that differs from
// minisat's fails the benchmark.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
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

std::vector<std::string> family_files(const std::string& family) {
  std::vector<std::string> files;
  if (family == "php98") {
    std::string path = "/tmp/bench_dpll_php98.cnf";
    std::ofstream(path) << drvk::dpll::testing::to_dimacs(
        drvk::dpll::testing::pigeonhole(9, 8));
    files.push_back(path);
    return files;
  }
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

void BM_VersusMinisat(benchmark::State& state, const std::string& family) {
  std::vector<std::string> files = family_files(family);
  const std::string out = "/tmp/bench_dpll_out.txt";
  for (auto _ : state) {
    double ours_total = 0, mini_total = 0, props = 0;
    long ours_peak = 0, mini_peak = 0;
    std::vector<double> ours_times, mini_times;
    for (const std::string& f : files) {
      Run a = run({DPLL_DIMACS_TOOL, "-n", "-s", f}, out);
      Run b = run({"minisat", "-verb=0", f}, out);
      if (a.verdict != b.verdict || (a.verdict != 10 && a.verdict != 20)) {
        state.SkipWithError(("verdicts differ on " + f).c_str());
        return;
      }
      ours_total += a.seconds;
      mini_total += b.seconds;
      ours_times.push_back(a.seconds);
      mini_times.push_back(b.seconds);
      props += a.propagations;
      ours_peak = std::max(ours_peak, a.peak_kib);
      mini_peak = std::max(mini_peak, b.peak_kib);
    }
    state.counters["files"] = static_cast<double>(files.size());
    state.counters["ours_s"] = ours_total;
    state.counters["minisat_s"] = mini_total;
    state.counters["total_ratio"] = ours_total / mini_total;
    state.counters["median_ratio"] = median(ours_times) / median(mini_times);
    state.counters["props_per_s"] = props / ours_total;
    state.counters["ours_peak_kib"] = static_cast<double>(ours_peak);
    state.counters["minisat_peak_kib"] = static_cast<double>(mini_peak);
  }
}

BENCHMARK_CAPTURE(BM_VersusMinisat, uf200, std::string("uf200"))
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_VersusMinisat, uuf200, std::string("uuf200"))
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_VersusMinisat, flat200, std::string("flat200"))
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_VersusMinisat, php98, std::string("php98"))
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
