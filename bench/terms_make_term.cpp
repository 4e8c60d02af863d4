// Term creation against z3's C API building the same random DAG of 10^6
// applications of a binary uninterpreted function over Int: the miss run
// creates every term, the hit run asks for all of them again. Both are timed
// in the same run; "speedup" is z3 time / engine time.

#include <benchmark/benchmark.h>
#include <z3.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/terms/termmanager.h"

namespace {

using Clock = std::chrono::steady_clock;

// Nodes are numbered with the leaves first: indices 0 to 999 are constants, and index 1000 + i is
// the i-th application.
constexpr std::size_t kLeaves = 1000;
constexpr std::size_t kTerms = 1000000;

// Holds the two argument node indices of each application, in creation order, so that both
// libraries can replay the same graph with their own node pointers.
struct Dag {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> args;
};

Dag make_dag() {
  std::mt19937_64 rng(2024);
  Dag d;
  d.args.reserve(kTerms);
  for (std::size_t i = 0; i < kTerms; ++i) {
    // n is the number of nodes that exist before application i, so arguments can only refer to
    // earlier nodes and the graph has no cycles. Application 0 draws from 0 to 999, application 5
    // from 0 to 1004.
    const std::size_t n = kLeaves + i;
    // Inside braces the two draws are evaluated left to right, which fixes which one becomes the
    // first argument.
    d.args.push_back({static_cast<std::uint32_t>(rng() % n),
                      static_cast<std::uint32_t>(rng() % n)});
  }
  return d;
}

template <class F>
double seconds(F&& f) {
  const auto start = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The graph is generated once, but each iteration starts with a new term manager and a new z3
// context. Otherwise the miss run of the second iteration would find the terms of the first.
void BM_MakeTermDag(benchmark::State& state) {
  const Dag dag = make_dag();
  double ours_miss = 0, ours_hit = 0, z3_miss = 0, z3_hit = 0;
  for (auto _ : state) {
    {
      drvk::TermManager tm;
      const drvk::Type* in = tm.get_int_type();
      const drvk::Symbol* f =
          tm.make_symbol("f", tm.get_function_type({in, in}, in));
      std::vector<const drvk::Term_*> nodes;
      // Reserving room for every node keeps vector reallocation out of the timed loop.
      nodes.reserve(kLeaves + kTerms);
      for (std::size_t i = 0; i < kLeaves; ++i) {
        nodes.push_back(
            tm.make_constant(tm.make_symbol("c" + std::to_string(i), in)));
      }
      // One argument vector is reused for all calls, so filling it costs no allocation per term.
      std::vector<const drvk::Term_*> args(2);
      // Each new term is appended at once, because later applications look up their arguments by
      // index in nodes.
      ours_miss += seconds([&] {
        for (const auto& a : dag.args) {
          args[0] = nodes[a.first];
          args[1] = nodes[a.second];
          nodes.push_back(tm.make_uninterpreted_function(f, args));
        }
      });
      // Replays the same pairs while the manager still holds the terms. The results are not
      // appended, since nodes is already complete.
      ours_hit += seconds([&] {
        for (const auto& a : dag.args) {
          args[0] = nodes[a.first];
          args[1] = nodes[a.second];
          benchmark::DoNotOptimize(tm.make_uninterpreted_function(f, args));
        }
      });
    }
    {
      Z3_config cfg = Z3_mk_config();
      // A context made with Z3_mk_context manages the lifetime of its terms itself, so the handles
      // in nodes need no reference counting and stay valid until Z3_del_context.
      Z3_context ctx = Z3_mk_context(cfg);
      Z3_del_config(cfg);
      Z3_sort in = Z3_mk_int_sort(ctx);
      Z3_sort dom[2] = {in, in};
      Z3_func_decl f =
          Z3_mk_func_decl(ctx, Z3_mk_string_symbol(ctx, "f"), 2, dom, in);
      std::vector<Z3_ast> nodes;
      nodes.reserve(kLeaves + kTerms);
      for (std::size_t i = 0; i < kLeaves; ++i) {
        nodes.push_back(Z3_mk_const(
            ctx, Z3_mk_string_symbol(ctx, ("c" + std::to_string(i)).c_str()),
            in));
      }
      Z3_ast args[2];
      z3_miss += seconds([&] {
        for (const auto& a : dag.args) {
          args[0] = nodes[a.first];
          args[1] = nodes[a.second];
          nodes.push_back(Z3_mk_app(ctx, f, 2, args));
        }
      });
      z3_hit += seconds([&] {
        for (const auto& a : dag.args) {
          args[0] = nodes[a.first];
          args[1] = nodes[a.second];
          benchmark::DoNotOptimize(Z3_mk_app(ctx, f, 2, args));
        }
      });
      // Like the destruction of the term manager above, this teardown falls outside the timed
      // sections.
      Z3_del_context(ctx);
    }
  }
  // Applications per run summed over the iterations: two iterations give 2,000,000, so one second
  // of total time is 500 ns per term.
  const double n = static_cast<double>(kTerms * state.iterations());
  state.counters["engine_miss_ns"] = ours_miss * 1e9 / n;
  state.counters["z3_miss_ns"] = z3_miss * 1e9 / n;
  state.counters["miss_speedup"] = z3_miss / ours_miss;
  state.counters["engine_hit_ns"] = ours_hit * 1e9 / n;
  state.counters["z3_hit_ns"] = z3_hit * 1e9 / n;
  state.counters["hit_speedup"] = z3_hit / ours_hit;
}

BENCHMARK(BM_MakeTermDag)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
