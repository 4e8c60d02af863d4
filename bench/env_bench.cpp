// One small environment per iteration, as the planner makes one per
// horizon: create, read a random 3-SAT script over 40 constants, assert,
// check, destroy. bench/smt_peers.py runs the same script (written to
// /tmp/bench_env_cycle.smt2) through python3-z3 and prints the ratio.

#include <benchmark/benchmark.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "engine/config/configuration.h"
#include "engine/env/environment.h"

namespace {

std::string cycle_script() {
  std::mt19937 rng(1);
  std::ostringstream s;
  const int vars = 40, clauses = 150;
  for (int i = 0; i < vars; ++i) s << "(declare-fun p" << i << " () Bool)\n";
  for (int c = 0; c < clauses; ++c) {
    s << "(assert (or";
    for (int k = 0; k < 3; ++k) {
      const unsigned v = rng() % vars;
      if (rng() % 2 != 0)
        s << " (not p" << v << ")";
      else
        s << " p" << v;
    }
    s << "))\n";
  }
  s << "(check-sat)\n";
  return s.str();
}

void BM_EnvCycle(benchmark::State& state) {
  const std::string text = cycle_script();
  // The peer script reads the same problem.
  std::ofstream("/tmp/bench_env_cycle.smt2") << text;
  drvk::Configuration config;
  for (auto _ : state) {
    drvk::Environment env(&config, false);
    std::istringstream in(text);
    env.assert_formula(env.from_smt2_script(in));
    benchmark::DoNotOptimize(env.check());
  }
}
BENCHMARK(BM_EnvCycle)->Unit(benchmark::kMicrosecond);

}  // namespace
