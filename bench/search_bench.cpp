// The tsimple and IW planners on generated ground problems: expansions per
// second, time to the first plan, bytes per node and peak resident size.
//
// "switches n": n lights, each switched on or off by its own actions; the
// goal is every light on, so the blind search sees up to 2^n states.
// "counters n": n bounded counters raised one step at a time.

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "planner/model/environment.h"
#include "planner/parsers/anmlparser.h"
#include "planner/plans/partial_order_temporal_plan.h"
#include "planner/search/iw.h"
#include "planner/search/tsimple.h"

namespace {

using namespace vesko;

// For n = 2 the goal line is "[end] on0 and on1;". A down action needs its light on at the start,
// and no down action is needed to reach the goal: they only widen the search.
std::string switches(int n) {
  std::ostringstream s;
  for (int i = 0; i < n; ++i)
    s << "fluent boolean on" << i << " := false;\n"
      << "action up" << i << "() { duration := 1; [end] on" << i
      << " := true; };\n"
      << "action down" << i << "() { duration := 1; [start] on" << i
      << "; [end] on" << i << " := false; };\n";
  s << "[end] ";
  for (int i = 0; i < n; ++i) s << (i ? " and " : "") << "on" << i;
  s << ";\n";
  return s.str();
}

// The start condition c < 3 keeps each increment inside the declared range [0, 3]. The goal asks
// for 3 everywhere, so a plan takes three increments per counter, 15 for n = 5.
std::string counters(int n) {
  std::ostringstream s;
  for (int i = 0; i < n; ++i)
    s << "fluent integer [0, 3] c" << i << " := 0;\n"
      << "action inc" << i << "() { duration := 1; [start] c" << i
      << " < 3; [end] c" << i << " := c" << i << " + 1; };\n";
  s << "[end] ";
  for (int i = 0; i < n; ++i) s << (i ? " and " : "") << "c" << i << " == 3";
  s << ";\n";
  return s.str();
}

// Takes the number after the six characters of "VmHWM:"; stol skips the blanks and stops at the
// unit. The mark covers the whole process and is not reset here, so a later benchmark reports at
// least the peak of the earlier ones. Gives 0 when the line is absent.
long peak_rss_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

void run(benchmark::State& state, const std::string& text,
         const char* heuristic, bool iw) {
  Environment env;
  // Set before the planner is constructed; the IW runs pass "blind" here too.
  env.configuration().set_value("tsimple-heuristic", heuristic);
  std::istringstream in(text);
  auto problem = AnmlParser(env).parse(in);
  // expansions adds up over all iterations, while slots keeps the last value, as the problem does
  // not change between them.
  unsigned long expansions = 0, slots = 0;
  for (auto _ : state) {
    if (iw) {
      benchmark::DoNotOptimize(iw::IWPlanner(env, problem).solve());
    } else {
      // A new planner per iteration, so no search starts from the results of an earlier one. Its
      // construction is timed along with solve().
      tsimple::TSimplePlanner planner(env, problem, 0, nullptr);
      benchmark::DoNotOptimize(planner.solve());
      expansions += planner.expansions();
      slots = planner.interpretation().size();
    }
  }
  if (!iw) {
    // kIsRate makes the library divide the total by the measured time; the next counter is the
    // mean per solve instead.
    state.counters["expansions/s"] = benchmark::Counter(
        static_cast<double>(expansions), benchmark::Counter::kIsRate);
    state.counters["expansions"] = static_cast<double>(expansions) /
                                   static_cast<double>(state.iterations());
    // Computed from type sizes, not measured: one state, one pointer per interpretation slot and
    // one double.
    state.counters["bytes/node"] = static_cast<double>(
        sizeof(tsimple::SearchState) + slots * sizeof(Node*) + sizeof(double));
  }
  state.counters["peak_rss_kb"] = static_cast<double>(peak_rss_kb());
}

void BM_Switches(benchmark::State& state, const char* heuristic) {
  run(state, switches(static_cast<int>(state.range(0))), heuristic, false);
}
void BM_Counters(benchmark::State& state, const char* heuristic) {
  run(state, counters(static_cast<int>(state.range(0))), heuristic, false);
}
void BM_SwitchesIW(benchmark::State& state) {
  run(state, switches(static_cast<int>(state.range(0))), "blind", true);
}

}  // namespace

// 8, 10 and 12 lights, thus up to 2^12 = 4096 light settings at the top end.
BENCHMARK_CAPTURE(BM_Switches, blind, "blind")
    ->DenseRange(8, 12, 2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Counters, blind, "blind")
    ->DenseRange(3, 6, 1)
    ->Unit(benchmark::kMillisecond);
// The heuristics run at 12 lights only, the largest size of the blind runs, so the figures can be
// set side by side.
BENCHMARK_CAPTURE(BM_Switches, hadd, "hadd")
    ->Arg(12)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Switches, hff, "hff")
    ->Arg(12)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Switches, hmax, "hmax")
    ->Arg(12)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Switches, hlandmarks, "hlandmarks")
    ->Arg(12)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Counters, hmax, "hmax")
    ->Arg(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwitchesIW)->Arg(6)->Unit(benchmark::kMillisecond);
