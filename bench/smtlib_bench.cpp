// The SMT-LIB 2 reader and printer on the largest shared files: parse
// throughput and peak memory, print throughput, and, in the same run, the
// parse-only times of cvc5 and z3 on the same files with the ratios.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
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

#include "engine/smtlib/smtlib2parser.h"
#include "engine/smtlib/smtlibtermprinter.h"
#include "engine/terms/termmanager.h"

namespace {

namespace fs = std::filesystem;

// Sorting through reverse iterators puts the largest size first, with equal sizes ordered by
// descending path. Returns fewer than n paths when the corpus is smaller; a missing directory
// makes the iterator throw.
std::vector<std::string> largest_files(std::size_t n) {
  std::vector<std::pair<std::uintmax_t, std::string>> all;
  for (const auto& e :
       fs::recursive_directory_iterator(VESKO_SHARED_DATA "/smt2")) {
    if (e.path().extension() == ".smt2") {
      all.push_back({e.file_size(), e.path().string()});
    }
  }
  std::sort(all.rbegin(), all.rend());
  std::vector<std::string> out;
  for (std::size_t i = 0; i < all.size() && i < n; ++i) {
    out.push_back(all[i].second);
  }
  return out;
}

const std::vector<std::string>& files() {
  // The directory is walked on the first call only, so an index names the same file in every
  // benchmark and in the peer comparison. The benchmarks use indices 0 to 4 and therefore need at
  // least five files.
  static const std::vector<std::string> f = largest_files(5);
  return f;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Freed heap is handed back first, as it would otherwise still count as resident. Writing 5 to
// clear_refs then makes Linux lower the peak mark to the current resident size.
void reset_peak_rss() {
  malloc_trim(0);
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
}

// VmHWM is in kB, so 2048 becomes 2.0. If that line cannot be read, getrusage supplies the peak,
// also in kB on Linux.
double peak_rss_mb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The parser ends with this call; callers that go on to print the term keep mgr alive meanwhile.
const drvk::Term_* parse(drvk::TermManager& mgr, const std::string& text) {
  drvk::SmtLib2Parser p(&mgr);
  std::istringstream in(text);
  return p.parse(in);
}

void BM_Smtlib2Parse(benchmark::State& state) {
  const std::string text = read_file(files()[state.range(0)]);
  // Comes after the file is loaded, so the peak covers the text plus whatever parsing adds.
  reset_peak_rss();
  for (auto _ : state) {
    // A fresh manager makes every iteration build all terms again; tearing it down is timed too.
    drvk::TermManager mgr;
    mgr.bool_args_forbidden = false;
    benchmark::DoNotOptimize(parse(mgr, text));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
  state.counters["peak_rss_MB"] = peak_rss_mb();
  state.SetLabel(fs::path(files()[state.range(0)]).filename().string());
}
BENCHMARK(BM_Smtlib2Parse)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

void BM_Smtlib2Print(benchmark::State& state) {
  const std::string text = read_file(files()[state.range(0)]);
  // Parsed once outside the loop, so only printing is timed.
  drvk::TermManager mgr;
  mgr.bool_args_forbidden = false;
  const drvk::Term_* t = parse(mgr, text);
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::ostringstream out;
    drvk::SmtLib2TermPrinter(&mgr, nullptr).print_formula(out, t);
    // Throughput here is per byte of printed output, not of the input file.
    bytes += out.str().size();
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.SetLabel(fs::path(files()[state.range(0)]).filename().string());
}
BENCHMARK(BM_Smtlib2Print)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// Generated scripts: a chain of n negations, n nested lets and one let of n
// bindings; reading and printing must grow linearly in n.
std::string generated(int kind, long n) {
  std::string s;
  if (kind == 0) {
    // n = 2 gives (declare-fun p () Bool)(assert (not (not p))), the last parenthesis coming from
    // the return statement.
    s = "(declare-fun p () Bool)(assert ";
    for (long i = 0; i < n; ++i) s += "(not ";
    s += "p";
    s.append(n, ')');
  } else if (kind == 1) {
    // n = 2 gives (assert (= 0 (let ((v0 0)) (let ((v1 0)) v0)))). The body names the outermost
    // binding, so that one must stay visible through all n scopes. n must be at least 1 for v0 to
    // be bound.
    s = "(assert (= 0 ";
    for (long i = 0; i < n; ++i) s += "(let ((v" + std::to_string(i) + " 0)) ";
    s += "v0";
    s.append(n, ')');
    s += ")";
  } else {
    // n = 2 gives (assert (= 0 (let ((w0 0)(w1 1)) w0))), a single scope that is wide instead of
    // deep.
    s = "(assert (= 0 (let (";
    for (long i = 0; i < n; ++i) {
      s += "(w" + std::to_string(i) + " " + std::to_string(i) + ")";
    }
    s += ") w0))";
  }
  return s + ")";
}

void BM_GeneratedReadPrint(benchmark::State& state) {
  const std::string text =
      generated(static_cast<int>(state.range(0)), state.range(1));
  for (auto _ : state) {
    drvk::TermManager mgr;
    const drvk::Term_* t = parse(mgr, text);
    std::ostringstream out;
    drvk::SmtLib2TermPrinter p(&mgr, nullptr);
    p.print_formula(out, t);
    // Both printing entry points write to the same stream, so the timing covers reading once and
    // printing twice.
    p.print_atom(out, t, true);
    benchmark::DoNotOptimize(out.str().size());
  }
  // Gives the library the n against which it fits the times for the Complexity report.
  state.SetComplexityN(state.range(1));
}
// Each kind is registered separately, because the fit is made per registration and would otherwise
// mix three different curves.
BENCHMARK(BM_GeneratedReadPrint)
    ->ArgsProduct({{0}, {100, 1000, 10000, 100000}})
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_GeneratedReadPrint)
    ->ArgsProduct({{1}, {100, 1000, 10000, 100000}})
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_GeneratedReadPrint)
    ->ArgsProduct({{2}, {100, 1000, 10000, 100000}})
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// Wall seconds of the best of three runs of `argv`, output discarded.
double run_seconds(const std::vector<std::string>& argv) {
  double best = 1e9;
  for (int k = 0; k < 3; ++k) {
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      std::vector<char*> args;
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      // execvp needs a null pointer to mark the end of the arguments.
      args.push_back(nullptr);
      execvp(args[0], args.data());
      // Reached only when execvp fails. _exit skips the exit handlers and stdio buffers copied
      // from the parent, and 127 tells the parent that the program did not start.
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const std::chrono::duration<double> d =
        std::chrono::steady_clock::now() - start;
    // A failed start or death by a signal gives -1; any other exit code still counts as a timing.
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 127) return -1;
    best = std::min(best, d.count());
  }
  return best;
}

// Runs in this process on text already in memory, so neither start-up nor file reading is
// included. The clock stops before the manager is destroyed.
double own_seconds(const std::string& text) {
  double best = 1e9;
  for (int k = 0; k < 3; ++k) {
    const auto start = std::chrono::steady_clock::now();
    drvk::TermManager mgr;
    mgr.bool_args_forbidden = false;
    parse(mgr, text);
    const std::chrono::duration<double> d =
        std::chrono::steady_clock::now() - start;
    best = std::min(best, d.count());
  }
  return best;
}

// The same files through the peers, each started as its own process: the
// times include their start-up, measured alone on an empty script and
// shown apart.
void compare_with_peers() {
  // mkstemp overwrites the X characters, so this must be a writable array. It also creates the
  // file, which stays empty once the descriptor is closed.
  char empty[] = "/tmp/drvk_bench_empty_XXXXXX";
  close(mkstemp(empty));
  const double cvc5_start = run_seconds({"cvc5", "--parse-only", empty});
  const double z3_start = run_seconds({"z3", empty});
  std::printf("\npeer start-up: cvc5 %.3f s, z3 %.3f s\n", cvc5_start,
              z3_start);
  std::printf("%-45s %8s %8s %8s %8s %8s\n", "file", "MB", "ours_s", "cvc5_s",
              "z3_s", "cvc5/ours");
  double ours_total = 0, cvc5_total = 0, z3_total = 0;
  for (const auto& f : files()) {
    const std::string text = read_file(f);
    // z3 without check-sat: it reads the script and stops.
    char stripped[] = "/tmp/drvk_bench_z3_XXXXXX";
    close(mkstemp(stripped));
    {
      std::string s = text;
      // 11 is the length of "(check-sat)". The erasing is done on a copy, since the full text is
      // still needed below.
      for (std::size_t at; (at = s.find("(check-sat)")) != std::string::npos;)
        s.erase(at, 11);
      // The temporary stream closes at the end of the statement, so the file is complete before z3
      // opens it.
      std::ofstream(stripped) << s;
    }
    const double ours = own_seconds(text);
    // Subtracting the start-up leaves roughly the parsing time; for quick files, noise can bring
    // it close to zero or below.
    const double cvc5 = run_seconds({"cvc5", "--parse-only", f}) - cvc5_start;
    const double z3 = run_seconds({"z3", stripped}) - z3_start;
    std::remove(stripped);
    ours_total += ours;
    cvc5_total += cvc5;
    z3_total += z3;
    // A ratio above 1 means that the peer took longer.
    std::printf("%-45s %8.2f %8.3f %8.3f %8.3f %8.2f\n",
                fs::path(f).filename().string().substr(0, 45).c_str(),
                static_cast<double>(text.size()) / 1e6, ours, cvc5, z3,
                cvc5 / ours);
  }
  std::remove(empty);
  std::printf(
      "total: ours %.3f s, cvc5 %.3f s (ratio cvc5/ours %.2f), "
      "z3 %.3f s (ratio z3/ours %.2f)\n",
      ours_total, cvc5_total, cvc5_total / ours_total, z3_total,
      z3_total / ours_total);
}

}  // namespace

// A main of its own in place of BENCHMARK_MAIN, so that the peer table follows the benchmark
// results. It is printed whatever benchmark filter was given.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  compare_with_peers();
  return 0;
}
