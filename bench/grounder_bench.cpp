// Grounding of every shared PDDL instance (fluents and pruning both on, and
// both off) and of generated problems shaped like peg solitaire: n
// locations and one action jump(from, over, to) with three conditions and
// six effects, n^3 ground actions. Each benchmark reports the ground
// actions made and its own peak resident size (the problem is parsed or
// built before the peak is reset).

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "planner/compilers/grounder.h"
#include "planner/model/action.h"
#include "planner/model/environment.h"
#include "planner/model/expression_factory.h"
#include "planner/model/fluent.h"
#include "planner/model/instance.h"
#include "planner/model/model_factory.h"
#include "planner/model/parameter.h"
#include "planner/model/problem_instance.h"
#include "planner/model/types.h"
#include "planner/model/user_type.h"
#include "planner/parsers/pddlparser.h"

namespace {

using namespace vesko;
namespace fs = std::filesystem;

// Measures the time and peak memory of grounding planning problems, either parsed from the shared
// data directory or built in memory by pegs. Both kinds go through ground, which takes a finished
// problem, resets the peak, runs the Grounder and then reads the peak back. The order matters: the
// problem must exist before the reset, so that the memory spent on parsing or building it is not
// taken for the grounder's. The shared instances are found by listing directories during static
// initialization, so the set of benchmarks follows the files present.
void reset_peak_rss() {
  // The reset sets the peak to the current resident size, so free heap pages are handed back
  // first; otherwise they would stay in the new baseline.
  malloc_trim(0);
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
}

double peak_rss_mb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  // stod skips the blanks after the label and stops before the unit: "VmHWM: 20480 kB" gives 20480
  // / 1024 = 20.
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  // Reached when the status file has no such line. ru_maxrss is in kilobytes on Linux too, hence
  // the same division.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void ground(benchmark::State& state, Environment& env,
            const std::shared_ptr<model::ProblemInstanceImpl>& problem,
            bool flags) {
  reset_peak_rss();
  std::size_t actions = 0;
  for (auto _ : state) {
    // The one flag sets both grounder options, so the mixed settings are not measured.
    model::Grounder grounder(problem, flags, flags);
    actions = grounder.output_problem()->actions().size();
  }
  state.counters["ground_actions"] = static_cast<double>(actions);
  state.counters["peak_rss_MB"] = peak_rss_mb();
  (void)env;
}

// Pairs each instance file with the domain.pddl beside it. Each entry directly under pddl must be
// a directory, since directory_iterator throws on anything else.
std::vector<std::pair<fs::path, fs::path>> shared_instances() {
  std::vector<std::pair<fs::path, fs::path>> out;
  const fs::path root = fs::path(VESKO_SHARED_DATA) / "pddl";
  std::vector<fs::path> domains;
  for (const auto& d : fs::directory_iterator(root))
    domains.push_back(d.path());
  // Directory listing has no fixed order, so sorting keeps the registration order stable. It
  // compares text, which puts instance-10 before instance-2.
  std::sort(domains.begin(), domains.end());
  for (const auto& d : domains) {
    std::vector<fs::path> instances;
    for (const auto& f : fs::directory_iterator(d))
      if (f.path().filename().string().rfind("instance-", 0) == 0)
        instances.push_back(f.path());
    std::sort(instances.begin(), instances.end());
    for (const auto& i : instances) out.emplace_back(d / "domain.pddl", i);
  }
  return out;
}

void BM_GroundShared(benchmark::State& state, fs::path domain,
                     fs::path instance, bool flags) {
  Environment env;
  env.configuration().set_value("pddl", true);
  std::ifstream d(domain), i(instance);
  std::stringstream text;
  // Domain and instance are joined into one text, as the parser takes both from a single stream.
  text << d.rdbuf() << i.rdbuf();
  auto problem = PddlParser(env).parse(text);
  ground(state, env, problem, flags);
}

// n locations; jump(from, over, to) needs occupied(from), occupied(over),
// free(to) at the start and moves the pegs.
std::shared_ptr<model::ProblemInstanceImpl> pegs(Environment& env, long n) {
  model::ModelFactory& mf = *env.model_factory();
  model::ExpressionFactory& ef = env.expression_factory();
  auto location = mf.make_user_type("location");
  std::vector<std::shared_ptr<model::InstanceImpl>> instances;
  for (long k = 0; k < n; ++k)
    instances.push_back(mf.make_instance("l" + std::to_string(k), location));
  auto fluent = [&](const char* name) {
    return mf.make_fluent(
        name, mf.make_boolean_type(), {},
        {std::make_shared<model::ParameterImpl>("l", location)});
  };
  auto occupied = fluent("occupied");
  auto free = fluent("free");
  std::vector<std::shared_ptr<model::ParameterImpl>> params;
  for (const char* p : {"from", "over", "to"})
    params.push_back(std::make_shared<model::ParameterImpl>(p, location));
  // Applies a fluent to the jump parameter at index p: 0 is from, 1 is over and 2 is to.
  auto ref = [&](const std::shared_ptr<model::FluentImpl>& f, int p) {
    return ef.make_fluent_reference(f,
                                    {ef.make_parameter_reference(params[p])});
  };
  auto at = [&](Node* anchor, Node* e) {
    return ef.make_temporal_expression(ef.make_point_interval(anchor), e);
  };
  Node* start = ef.make_start_anchor();
  Node* end = ef.make_end_anchor();
  Node* yes = ef.make_boolean_constant(true);
  Node* no = ef.make_boolean_constant(false);
  // The duration is fixed to 1. After it, a bare fluent under at is a condition and an assignment
  // under at is an effect. The places to be filled or freed change only at the end, so while a
  // jump runs none of its three locations is marked free.
  std::vector<Node*> body{
      ef.make_assign(ef.make_duration_anchor(),
                     ef.make_integer_constant(integer(1))),
      at(start, ref(occupied, 0)),
      at(start, ref(occupied, 1)),
      at(start, ref(free, 2)),
      at(start, ef.make_assign(ref(occupied, 0), no)),
      at(start, ef.make_assign(ref(occupied, 1), no)),
      at(start, ef.make_assign(ref(free, 2), no)),
      at(end, ef.make_assign(ref(free, 0), yes)),
      at(end, ef.make_assign(ref(free, 1), yes)),
      at(end, ef.make_assign(ref(occupied, 2), yes)),
  };
  auto jump = mf.make_action("jump", {}, false, params, body, {});
  return mf.make_problem_instance({jump}, {free, occupied}, {}, instances,
                                  {location}, {}, {}, {});
}

void BM_GroundPegs(benchmark::State& state) {
  const long actions = state.range(0);
  // Rounding picks the nearest cube, so the count can differ from the argument: 10000 has a cube
  // root of about 21.5, which gives n = 22 and 22^3 = 10648 actions. Truncation could also turn an
  // inexact root just under 10 into 9.
  const long n = std::lround(std::cbrt(static_cast<double>(actions)));
  Environment env;
  auto problem = pegs(env, n);
  ground(state, env, problem, false);
  state.counters["locations"] = static_cast<double>(n);
}
BENCHMARK(BM_GroundPegs)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

const bool registered = [] {
  for (const auto& [domain, instance] : shared_instances())
    for (bool flags : {true, false}) {
      // The domain's name is that of its directory, as each domain file is called domain.pddl. A
      // full name reads BM_GroundShared/parking-temporal/instance-1/flags_on.
      std::string name =
          "BM_GroundShared/" + domain.parent_path().filename().string() + "/" +
          instance.stem().string() + (flags ? "/flags_on" : "/flags_off");
      benchmark::RegisterBenchmark(name.c_str(), BM_GroundShared, domain,
                                   instance, flags)
          ->Unit(benchmark::kMillisecond)
          ->Iterations(1);
    }
  return true;
}();

}  // namespace
