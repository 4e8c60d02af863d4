// The engine's hash map against std::unordered_map on the same keys:
// insertion into a fresh table, lookup of present keys, and erase followed
// by reinsertion of present keys. Each benchmark times both containers in
// the same run and reports their ratio ("speedup" = std time / engine time).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include "engine/terms/hashmap.h"

namespace {

using Clock = std::chrono::steady_clock;
using EngineMap = drvk::hsh::HashMap<std::uint64_t, std::uint64_t>;
using StdMap = std::unordered_map<std::uint64_t, std::uint64_t>;

// The generator is seeded with a constant, so the same n yields the same keys on every call. The
// two containers therefore work on one sequence, and repeated runs can be compared.
std::vector<std::uint64_t> keys_for(std::size_t n) {
  std::mt19937_64 rng(12345);
  std::vector<std::uint64_t> keys(n);
  // Drops the low 16 bits, which leaves keys below 2^48. Repeats are not filtered out, but among a
  // million draws from that range one is unlikely.
  for (auto& k : keys) k = rng() >> 16;
  return keys;
}

// Calls f once and returns the elapsed time. Whatever f constructs locally is also destroyed
// inside the measured interval.
template <class F>
double seconds(F&& f) {
  const auto start = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The two times are sums over all iterations, so ops must be the total over all iterations too.
// For example, 0.5 s for 10 iterations of 1,000,000 keys gives 50 ns per operation.
void report(benchmark::State& state, double engine, double stdmap,
            std::size_t ops) {
  state.counters["engine_ns_per_op"] = engine * 1e9 / ops;
  state.counters["std_ns_per_op"] = stdmap * 1e9 / ops;
  state.counters["speedup"] = stdmap / engine;
}

void BM_Insert(benchmark::State& state) {
  const auto keys = keys_for(static_cast<std::size_t>(state.range(0)));
  double te = 0, ts = 0;
  for (auto _ : state) {
    // The map lives inside the lambda, so growth from empty and the final destruction count
    // towards the time, for both containers alike.
    te += seconds([&] {
      EngineMap m;
      for (auto k : keys) m.insert({k, k});
      benchmark::DoNotOptimize(m.size());
    });
    ts += seconds([&] {
      StdMap m;
      for (auto k : keys) m.insert({k, k});
      benchmark::DoNotOptimize(m.size());
    });
  }
  report(state, te, ts, keys.size() * state.iterations());
}

void BM_Lookup(benchmark::State& state) {
  const auto keys = keys_for(static_cast<std::size_t>(state.range(0)));
  EngineMap em;
  StdMap sm;
  // Filling happens before any timing. Every probe below is one of these keys, which is why the
  // result of find is dereferenced without comparing it to end().
  for (auto k : keys) {
    em.insert({k, k});
    sm.insert({k, k});
  }
  std::vector<std::uint64_t> probe = keys;
  // Probing in insertion order could let a map that allocates a node per key walk its memory in
  // sequence, so the order is shuffled.
  std::shuffle(probe.begin(), probe.end(), std::mt19937_64(7));
  double te = 0, ts = 0;
  for (auto _ : state) {
    te += seconds([&] {
      std::uint64_t sum = 0;
      for (auto k : probe) sum += em.find(k)->second;
      // The sum depends on every value found, so the compiler cannot drop the lookups.
      benchmark::DoNotOptimize(sum);
    });
    ts += seconds([&] {
      std::uint64_t sum = 0;
      for (auto k : probe) sum += sm.find(k)->second;
      benchmark::DoNotOptimize(sum);
    });
  }
  report(state, te, ts, probe.size() * state.iterations());
}

void BM_EraseReinsert(benchmark::State& state) {
  const auto keys = keys_for(static_cast<std::size_t>(state.range(0)));
  EngineMap em;
  StdMap sm;
  for (auto k : keys) {
    em.insert({k, k});
    sm.insert({k, k});
  }
  std::vector<std::uint64_t> probe = keys;
  std::shuffle(probe.begin(), probe.end(), std::mt19937_64(9));
  double te = 0, ts = 0;
  for (auto _ : state) {
    te += seconds([&] {
      // Each key goes back in before the next one is erased. The contents are thus the same after
      // every pass, and the maps can be carried from one iteration to the next without refilling.
      for (auto k : probe) {
        em.erase(k);
        em.insert({k, k});
      }
    });
    ts += seconds([&] {
      for (auto k : probe) {
        sm.erase(k);
        sm.insert({k, k});
      }
    });
  }
  report(state, te, ts, probe.size() * state.iterations());
}

BENCHMARK(BM_Insert)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_Lookup)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_EraseReinsert)
    ->Arg(1000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
