// Parsing and resolving synthetic problems with many initial facts: the
// throughput in bytes per second and the peak memory of the process. The
// cost must grow linearly with the number of facts.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <fstream>
#include <sstream>
#include <string>

#include "planner/model/environment.h"
#include "planner/model/problem_instance.h"
#include "planner/parsers/anmlparser.h"
#include "planner/parsers/pddlparser.h"

namespace {

// A domain with one predicate and one function over `objects` objects, and
// two initial facts per object: 10^4 and 10^5 facts in the runs below.
std::string pddl_problem(long objects) {
  std::ostringstream out;
  out << "(define (domain bench) (:requirements :typing :fluents)\n"
         " (:types obj) (:predicates (p ?x - obj)) (:functions (f ?x - obj)))\n"
         "(define (problem bench-1) (:domain bench) (:objects";
  for (long i = 0; i < objects; ++i) out << " o" << i;
  out << " - obj)\n (:init\n";
  for (long i = 0; i < objects; ++i)
    out << "  (p o" << i << ") (= (f o" << i << ") " << i << ")\n";
  out << " )\n (:goal (p o0)))\n";
  return out.str();
}

std::string anml_problem(long objects) {
  std::ostringstream out;
  out << "type obj;\nfluent boolean p(obj x);\nfluent integer f(obj x);\n"
         "instance obj";
  for (long i = 0; i < objects; ++i) out << (i ? ", o" : " o") << i;
  out << ";\n";
  for (long i = 0; i < objects; ++i)
    out << "[start] p(o" << i << ") := true; [start] f(o" << i << ") := " << i
        << ";\n";
  return out.str();
}

// Returns the free heap to the system and restarts the peak resident size
// of the process (where the kernel offers it), so that each benchmark
// reports its own peak rather than the largest one run before it.
void reset_peak_rss() {
  malloc_trim(0);
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
}

double peak_rss_mb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

template <class Parser>
void run(benchmark::State& state, const std::string& text) {
  reset_peak_rss();
  for (auto _ : state) {
    vesko::Environment env;
    std::istringstream in(text);
    auto problem = Parser(env).parse(in);
    benchmark::DoNotOptimize(problem.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
  state.SetComplexityN(state.range(0));
  state.counters["facts"] = static_cast<double>(2 * state.range(0));
  state.counters["peak_rss_MB"] = peak_rss_mb();
}

void BM_ParsePddlInit(benchmark::State& state) {
  run<vesko::PddlParser>(state, pddl_problem(state.range(0)));
}
BENCHMARK(BM_ParsePddlInit)
    ->Arg(5000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_ParseAnmlInit(benchmark::State& state) {
  run<vesko::AnmlParser>(state, anml_problem(state.range(0)));
}
BENCHMARK(BM_ParseAnmlInit)
    ->Arg(5000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
