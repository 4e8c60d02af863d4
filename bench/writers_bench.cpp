// Plan validation against plan length, and the two problem writers on
// shared PDDL instances.
//
// The chain problem: step k of the plan is advance(k), which needs the
// count left at k by the previous step's end effect, holds `ok` over all
// of its run and sets the count to k + 1 at its end; the goal is the count
// at n. Each step gives three events (the start condition, the over-all
// condition and the end effect), so time per event should stay flat as
// the plan grows.

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "planner/model/environment.h"
#include "planner/model/problem_instance.h"
#include "planner/parsers/anmlparser.h"
#include "planner/parsers/pddlparser.h"
#include "planner/plans/time_triggered_plan.h"
#include "planner/plans/ttp_parser.h"
#include "planner/writers/ltl_encoder.h"
#include "planner/writers/pddl21.h"
#include "planner/writers/tt_validation.h"

namespace {

using namespace vesko;

std::shared_ptr<model::ProblemInstanceImpl> chain_problem(Environment& env,
                                                          int n) {
  std::ostringstream text;
  text << "fluent integer [0, " << n << "] count := 0;\n"
       << "fluent boolean ok := true;\n"
       << "action advance(integer [0, " << n << "] k) {\n"
       << "  duration := 1; [start] count == k; [all] ok;\n"
       << "  [end] count := k + 1; };\n"
       << "[end] count == " << n << ";\n";
  std::istringstream in(text.str());
  return AnmlParser(env).parse(in);
}

std::shared_ptr<TimeTriggeredPlan> chain_plan(
    Environment& env, std::shared_ptr<model::ProblemInstanceImpl>& p, int n) {
  std::ostringstream text;
  for (int k = 0; k < n; ++k) text << 2 * k << ": advance(" << k << ") [1]\n";
  std::istringstream in(text.str());
  return TTPParser(env, p).parse(in);
}

void BM_ValidateChain(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Environment env;
  auto problem = chain_problem(env, n);
  auto plan = chain_plan(env, problem, n);
  TTValidator validator(env, problem);
  for (auto _ : state) {
    if (!validator.check_validity(plan)) state.SkipWithError("plan refused");
  }
  const double events = 3.0 * n + 1;
  state.counters["events"] = events;
  state.counters["per_event"] =
      benchmark::Counter(events, benchmark::Counter::kIsIterationInvariantRate |
                                     benchmark::Counter::kInvert);
}
BENCHMARK(BM_ValidateChain)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);

// The largest shared instance, and the largest whose SMV model fits in
// memory: the frame formula excludes every pair of causes of a fluent, and
// the ground jumps of the peg board give each board fluent thousands of
// causes, so that model needs tens of gigabytes. The floor-tile model is
// about 100 MB of text.
const char* const kLargest = "peg-solitaire-temporal/instance-4.pddl";
const char* const kLargestSmv = "floor-tile-temporal/instance-1.pddl";

std::shared_ptr<model::ProblemInstanceImpl> shared_problem(Environment& env,
                                                           const char* name) {
  const std::string path = std::string(VESKO_SHARED_DATA) + "/pddl/" + name;
  std::ifstream domain(path.substr(0, path.rfind('/')) + "/domain.pddl");
  std::ifstream problem(path);
  std::stringstream text;
  text << domain.rdbuf() << "\n" << problem.rdbuf();
  text.unsetf(std::ios::skipws);
  return PddlParser(env).parse(text);
}

void BM_WritePddl(benchmark::State& state, const char* name) {
  Environment env;
  auto problem = shared_problem(env, name);
  std::size_t bytes = 0;
  for (auto _ : state) {
    PddlPrinter printer(problem, "pddldomain", "pddlproblem");
    std::ostringstream out;
    printer.print_domain(out);
    printer.print_problem(out);
    bytes = out.str().size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK_CAPTURE(BM_WritePddl, peg_solitaire_4, kLargest)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WritePddl, floor_tile_1, kLargestSmv)
    ->Unit(benchmark::kMillisecond);

void BM_WriteSmv(benchmark::State& state, const char* name) {
  Environment env;
  auto problem = shared_problem(env, name);
  std::size_t bytes = 0;
  for (auto _ : state) {
    ltl::LtlEncoder encoder(env, problem);
    std::ostringstream out;
    encoder.print_smv_planning_model(out);
    bytes = out.str().size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK_CAPTURE(BM_WriteSmv, floor_tile_1, kLargestSmv)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
