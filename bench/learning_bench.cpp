// The simulator on the first instance of the shared PDDL domains: steps per
// second of a seeded random walk (a move is tried until one has a
// successor; every try is a step), and state vectors encoded per second.
// The learned heuristic's own cost, one encoding and one forward pass, is
// the encoding figure plus the network's; this build reads no model files.

#include <benchmark/benchmark.h>

#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "planner/learning/rl_simulator.h"
#include "planner/model/configuration.h"
#include "planner/model/environment.h"
#include "planner/parsers/pddlparser.h"

namespace {

using namespace vesko;
using tp::ftp::RLSimulator;

const char* kDomains[] = {"crew-planning-temporal", "floor-tile-temporal",
                          "match-cellar-temporal", "parking-temporal",
                          "peg-solitaire-temporal", "satellite-time-simple"};

std::string read(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Loaded {
  std::unique_ptr<Environment> env;
  std::unique_ptr<RLSimulator> sim;
  std::string error;
};

// One simulator per domain, built once for all benchmarks.
Loaded& load(int i) {
  static std::map<int, Loaded> cache;
  auto it = cache.find(i);
  if (it != cache.end()) return it->second;
  Loaded& l = cache[i];
  l.env = std::make_unique<Environment>();
  l.env->configuration().set_value("ftp-heuristic",
                                   std::vector<std::string>{"blind"});
  std::string dir = std::string(VESKO_SHARED_DATA) + "/pddl/" + kDomains[i];
  std::istringstream in(read(dir + "/domain.pddl") + "\n" +
                        read(dir + "/instance-1.pddl"));
  in.unsetf(std::ios::skipws);
  try {
    PddlParser parser(*l.env);
    auto p = parser.parse(in);
    l.sim = std::make_unique<RLSimulator>(*l.env, p, 1200, true, true, false,
                                          false, false, true, true, true,
                                          false, false, 0);
  } catch (const std::exception& e) {
    l.error = e.what();
  }
  return l;
}

void BM_RandomWalkSteps(benchmark::State& state) {
  Loaded& l = load(static_cast<int>(state.range(0)));
  state.SetLabel(kDomains[state.range(0)]);
  if (!l.sim) {
    state.SkipWithError(l.error.c_str());
    return;
  }
  std::mt19937 rng(5);
  unsigned long n = l.sim->action_list().size();
  auto s = l.sim->initial_state();
  std::int64_t steps = 0;
  for (auto _ : state) {
    unsigned long moves = n + s->todo_.size();
    auto t = l.sim->step(s, rng() % moves, false);
    ++steps;
    if (t) s = l.sim->done(t) ? l.sim->initial_state() : t;
  }
  state.counters["steps/s"] =
      benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
}

void BM_EncodeState(benchmark::State& state) {
  Loaded& l = load(static_cast<int>(state.range(0)));
  state.SetLabel(kDomains[state.range(0)]);
  if (!l.sim) {
    state.SkipWithError(l.error.c_str());
    return;
  }
  auto s = l.sim->initial_state();
  state.counters["size"] = static_cast<double>(l.sim->get_state_size());
  for (auto _ : state)
    benchmark::DoNotOptimize(l.sim->get_state_as_float_vec(s));
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_RandomWalkSteps)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EncodeState)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

}  // namespace
