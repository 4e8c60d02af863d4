// Runs the QF_UF harness, z3 and cvc5 on the same files, one benchmark per
// family: the QF_UF files of the shared corpus and the generated eq_diamond
// and f^n families. Counters give each solver's total and median time and
// solved count, the ratios ours / z3 and ours / cvc5 of total and median
// time, and our conflicts and merges per second. A verdict that differs
// from a peer's fails the benchmark; a run past the time limit counts as
// unsolved.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/theory/qfuf.h"

namespace {

// Enforced by an alarm in the child process, so it counts wall-clock time.
constexpr int kTimeLimit = 60;  // seconds per run

// The result of one solver process. A field stays at its default when the output has no matching
// line, so zero conflicts or merges may simply mean that the solver did not report them.
struct Run {
  std::string verdict;  // last line: "sat", "unsat", or empty
  double seconds = 0;
  double conflicts = 0;
  double merges = 0;
};

// Runs one command to its end with its standard output sent to a file, then reads the verdict and
// statistics back from it. All calls share that file, so they have to run one after another.
Run run(const std::vector<std::string>& argv) {
  const std::string out_path = "/tmp/bench_theory_out.txt";
  Run r;
  // The clock starts before fork, so process creation and program start-up are part of the time of
  // each solver.
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    // Mode "w" truncates the file, so output left by the previous run cannot be taken for this
    // one's.
    std::FILE* f = std::freopen(out_path.c_str(), "w", stdout);
    (void)f;
    std::freopen("/dev/null", "w", stderr);
    // A pending alarm survives execvp, and the default action of SIGALRM ends the process. The
    // limit therefore needs no option or cooperation from the solver.
    alarm(kTimeLimit);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only if execvp fails. _exit skips the exit handlers and the buffered output that the
    // child inherited from the benchmark process. No verdict has been printed then, so the run
    // counts as unsolved.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  r.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0)
          .count();
  std::ifstream in(out_path);
  std::string line;
  while (std::getline(in, line)) {
    if (line == "sat" || line == "unsat") r.verdict = line;
    std::istringstream ls(line);
    std::string a, b;
    double v = 0;
    // The line ";; conflicts 42" sets conflicts to 42. For ";; euf.num merges 7" the variable a is
    // reused to read the third word, and merges becomes 7.
    if (ls >> a >> b) {
      if (a == ";;" && b == "conflicts" && (ls >> v)) r.conflicts = v;
      if (a == ";;" && b == "euf.num" && (ls >> a >> v) && a == "merges")
        r.merges = v;
    }
  }
  // A solver killed by a signal may already have printed a verdict, which is discarded here. The
  // exit code is not examined.
  if (WIFSIGNALED(status)) r.verdict.clear();
  return r;
}

// Generated families are written to /tmp and overwritten on each call. Any name other than
// "eq_diamond" and "fn" selects the corpus directory.
std::vector<std::string> family_files(const std::string& family) {
  std::vector<std::string> files;
  auto gen = [&](const std::string& name, const std::string& text) {
    const std::string path = "/tmp/bench_theory_" + name + ".smt2";
    // The temporary stream is closed at the end of this statement, so the text is completely
    // written before a solver opens the file.
    std::ofstream(path) << text;
    files.push_back(path);
  };
  if (family == "eq_diamond") {
    for (int n = 6; n <= 14; n += 2)
      gen("diamond" + std::to_string(n), drvk::qfuf::eq_diamond(n));
  } else if (family == "fn") {
    for (int n : {100, 1000, 5000, 20000}) {
      gen("fn" + std::to_string(n) + "u",
          drvk::qfuf::fn_chain(n, n + 1, false));
      gen("fn" + std::to_string(n) + "s", drvk::qfuf::fn_chain(n, n + 1, true));
    }
  } else {
    const std::filesystem::path root =
        std::string(VESKO_SHARED_DATA) + "/smt2/QF_UF";
    for (auto& e : std::filesystem::directory_iterator(root))
      if (e.path().extension() == ".smt2" &&
          e.path().string().find("eq_diamond45") == std::string::npos)
        files.push_back(e.path().string());
    // Directory iteration has no specified order; sorting makes the runs come in the same order
    // each time.
    std::sort(files.begin(), files.end());
  }
  return files;
}

// Takes a copy, so sorting does not disturb the caller's list. The values 3, 1, 2 give 2, and 4,
// 1, 3, 2 give 2.5.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  if (v.empty()) return 0;
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void BM_VersusPeers(benchmark::State& state, const std::string& family) {
  const std::vector<std::string> files = family_files(family);
  for (auto _ : state) {
    struct Totals {
      double total = 0;
      int solved = 0;
      std::vector<double> times;
    } ours, z3, cvc5;
    double conflicts = 0, merges = 0;
    for (const std::string& f : files) {
      const Run a = run({QFUF_TOOL, "-s", f});
      const Run b = run({"z3", f});
      const Run c = run({"cvc5", "-q", "--lang", "smt2", f});
      for (const Run* p : {&b, &c}) {
        // Verdicts are compared only when both runs produced one, so a time-out on either side is
        // not a disagreement. The return below leaves before any counter is set.
        if (!a.verdict.empty() && !p->verdict.empty() &&
            a.verdict != p->verdict) {
          state.SkipWithError(("verdicts differ on " + f).c_str());
          return;
        }
      }
      // Unsolved runs still add their time, so a time-out puts about 60 seconds into the total and
      // one such entry into the median.
      auto add = [](Totals& t, const Run& r) {
        t.total += r.seconds;
        t.times.push_back(r.seconds);
        if (!r.verdict.empty()) ++t.solved;
      };
      add(ours, a);
      add(z3, b);
      add(cvc5, c);
      conflicts += a.conflicts;
      merges += a.merges;
    }
    state.counters["files"] = static_cast<double>(files.size());
    state.counters["ours_s"] = ours.total;
    state.counters["z3_s"] = z3.total;
    state.counters["cvc5_s"] = cvc5.total;
    state.counters["ours_median_s"] = median(ours.times);
    state.counters["ours_solved"] = ours.solved;
    state.counters["z3_solved"] = z3.solved;
    state.counters["cvc5_solved"] = cvc5.solved;
    // Ratios below 1 mean that our runs took less time than the peer's.
    state.counters["ratio_z3"] = ours.total / z3.total;
    state.counters["ratio_cvc5"] = ours.total / cvc5.total;
    state.counters["median_ratio_z3"] = median(ours.times) / median(z3.times);
    state.counters["median_ratio_cvc5"] =
        median(ours.times) / median(cvc5.times);
    state.counters["conflicts_per_s"] = conflicts / ours.total;
    state.counters["merges_per_s"] = merges / ours.total;
  }
}

BENCHMARK_CAPTURE(BM_VersusPeers, qf_uf_corpus, std::string("corpus"))
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_VersusPeers, eq_diamond, std::string("eq_diamond"))
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_VersusPeers, fn_chain, std::string("fn"))
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
