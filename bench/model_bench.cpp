// Cost of making expression nodes through the factory, and of interning
// many distinct rational constants (whose truncating std::hash would put
// every value in (-1, 1) into one bucket).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <array>
#include <random>
#include <vector>

#include "planner/model/environment.h"
#include "planner/model/expression_factory.h"

namespace {

using namespace vesko;

// Times the expression factory on two loads: a random mix of node-making calls with repeats, and a
// run of distinct rational constants. Each pass works on a new Environment, because nodes left
// from an earlier pass would turn new calls into lookups. Creating and destroying that environment
// happens while the timer is paused, so the figures cover the factory calls and the small loop
// around them.
std::size_t heap_in_use() { return mallinfo2().uordblks; }

// 10^6 make_* calls over a growing pool of operands; 30% of the calls
// repeat an earlier call and so find an existing node.
void BM_MakeNodes(benchmark::State& state) {
  const int calls = 1000000;
  double bytes_per_node = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto env = std::make_unique<Environment>();
    model::ExpressionFactory& f = env->expression_factory();
    std::mt19937 rng(3);
    std::vector<Node*> pool;
    for (int k = 0; k < 1000; ++k)
      pool.push_back(f.make_integer_constant(integer(k)));
    std::vector<std::array<Node*, 3>> history;
    // Reserving room for all calls keeps reallocation of history out of the timed loop.
    history.reserve(calls);
    const std::size_t nodes_before = f.node_count();
    const std::size_t heap_before = heap_in_use();
    state.ResumeTiming();
    for (int k = 0; k < calls; ++k) {
      Node* a;
      Node* b;
      Node* op;
      // The empty check guards the modulo below, as the first call has nothing to repeat. Repeats
      // are not recorded again.
      if (rng() % 10 < 3 && !history.empty()) {
        const auto& h = history[rng() % history.size()];
        op = h[0];
        a = h[1];
        b = h[2];
      } else {
        // The operation code, 0 to 3, is stored as a pointer so that it fits the array beside the
        // operands. It is only converted back in the switch and must not be dereferenced.
        op = reinterpret_cast<Node*>(static_cast<uintptr_t>(rng() % 4));
        a = pool[rng() % pool.size()];
        b = pool[rng() % pool.size()];
        history.push_back({op, a, b});
      }
      Node* n;
      switch (reinterpret_cast<uintptr_t>(op)) {
        case 0:
          n = f.make_plus(a, b);
          break;
        case 1:
          n = f.make_times(a, b);
          break;
        case 2:
          n = f.make_and(std::vector<Node*>{a, b, a});
          break;
        default:
          n = f.make_lt(a, b);
          break;
      }
      // Results become operands for later calls, also when the node already existed, so the pool
      // grows by one per call and expressions nest ever deeper.
      pool.push_back(n);
    }
    state.PauseTiming();
    const std::size_t made = f.node_count() - nodes_before;
    bytes_per_node =
        static_cast<double>(heap_in_use() - heap_before -
                            history.capacity() * sizeof(history[0]) -
                            pool.capacity() * sizeof(Node*)) /
        static_cast<double>(made);
    env.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * calls);
  // A rate is calls per second; inverting it gives seconds per call, so 250 ns is printed as 250n.
  state.counters["ns_per_call"] = benchmark::Counter(
      static_cast<double>(state.iterations() * calls),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["bytes_per_node"] = bytes_per_node;
}
BENCHMARK(BM_MakeNodes)->Unit(benchmark::kMillisecond)->Iterations(3);

// Interning n distinct rationals in (-1, 1): the cost must grow linearly
// with n.
void BM_InternRationals(benchmark::State& state) {
  const long n = state.range(0);
  for (auto _ : state) {
    state.PauseTiming();
    auto env = std::make_unique<Environment>();
    model::ExpressionFactory& f = env->expression_factory();
    state.ResumeTiming();
    // The shared denominator n + 1 keeps the values distinct and below 1: for n = 1000 they run
    // from 0/1001 to 999/1001, and each truncates to 0.
    for (long k = 0; k < n; ++k)
      benchmark::DoNotOptimize(
          f.make_rational_constant(rational(integer(k), integer(n + 1))));
    state.PauseTiming();
    env.reset();
    state.ResumeTiming();
  }
  state.SetComplexityN(n);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_InternRationals)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
