// Simplified term construction against z3's C API: 10^5 seeded bit-vector
// and integer terms of a DAG with sharing (SIMPL_BENCH_TERMS sets another
// count; z3's simplification of the shared DAG grows faster than linearly,
// so 10^6 takes very long on its side), and sums of 10^4 monomials, each
// built with the standard simplifier on and off; z3 builds the same terms
// and simplifies the roots with one Z3_simplify call. Prints terms per second,
// the on/off ratio, the normaliser's cache hit rate and the z3 ratio (z3 build
// + simplify time / simplified construction time).

#include <benchmark/benchmark.h>
#include <z3.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/preprocessing/stdtermsimplifier.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kLeaves = 200;
// Read once, during static initialisation. Text that does not start with a number gives 0, which
// leaves a DAG of leaves only.
const std::size_t kTerms =
    std::getenv("SIMPL_BENCH_TERMS") != nullptr
        ? std::strtoul(std::getenv("SIMPL_BENCH_TERMS"), nullptr, 10)
        : 100000;
constexpr std::size_t kMonomials = 10000;
constexpr int kSums = 4;

// One node of the recipe: an operator and two earlier nodes.
struct Node {
  // -1 marks a variable and -2 a numeral. Values from 0 up select the operator in the switches of
  // build_ours and build_z3, which have to stay in step for the two sides to be comparable.
  int op;
  // Indices into the recipe, for operators smaller than the node's own index; leaves hold 0 and do
  // not use them.
  std::uint32_t a, b;
  // 0 to 999 for leaves, 1 to 7 for operator nodes, where only op 1 reads it, as its coefficient.
  std::uint64_t value;  // numerals
};

// Nodes 0..kLeaves-1 are leaves: variables, and numerals every fifth.
// Integer nodes use ops 0..2, bit-vector nodes 3..10.
std::vector<Node> make_dag(bool bv) {
  // A fixed seed per sort: the simplifier-on, simplifier-off and z3 builds, and later runs, work
  // from the same recipe.
  std::mt19937_64 rng(bv ? 77 : 78);
  std::vector<Node> d;
  d.reserve(kLeaves + kTerms);
  for (std::size_t i = 0; i < kLeaves; ++i) {
    // Leaves 0, 5, 10 and so on are numerals, 40 of the 200. Variables draw a value too, but
    // nothing reads it.
    d.push_back({i % 5 == 0 ? -2 : -1, 0, 0, rng() % 1000});
  }
  for (std::size_t i = 0; i < kTerms; ++i) {
    const std::size_t n = d.size();
    // Recent nodes are likelier arguments, so the DAG grows deep.
    auto pick = [&] {
      // One pick in four is uniform over all nodes so far, the others fall on the last 64. With n
      // = 1000 and back = 10 the pick is node 989. The fallback to 0 guards against a back that
      // reaches past the start.
      const std::size_t back = rng() % 64;
      return static_cast<std::uint32_t>(
          rng() % 4 == 0 ? rng() % n : (back < n ? n - 1 - back : 0));
    };
    const int op =
        bv ? 3 + static_cast<int>(rng() % 8) : static_cast<int>(rng() % 3);
    // A braced list is evaluated from left to right, so the random draws for a, b and value have a
    // fixed order.
    d.push_back({op, pick(), pick(), rng() % 7 + 1});
  }
  return d;
}

// Marks the operator nodes that no later node names as an argument; leaves are never roots. The
// last node is always one, as nothing follows it. An empty recipe, which run passes for the sums,
// skips both loops, because kLeaves already exceeds its size.
std::vector<bool> roots_of(const std::vector<Node>& d) {
  std::vector<bool> used(d.size(), false);
  for (std::size_t i = kLeaves; i < d.size(); ++i) {
    used[d[i].a] = true;
    used[d[i].b] = true;
  }
  std::vector<bool> roots(d.size());
  for (std::size_t i = kLeaves; i < d.size(); ++i) roots[i] = !used[i];
  return roots;
}

// Builds the terms in index order, so the arguments n[x.a] and n[x.b] exist by the time a node
// needs them. Whether they get simplified depends on the manager passed in, which lets the same
// code time both modes. Only the last term is returned, yet all of them have been built. The
// recipe must not be empty.
const drvk::Term_* build_ours(drvk::TermManager& tm, const std::vector<Node>& d,
                              bool bv) {
  const drvk::Type* t = bv ? tm.get_bv_type(32) : tm.get_int_type();
  std::vector<const drvk::Term_*> n;
  n.reserve(d.size());
  for (std::size_t i = 0; i < d.size(); ++i) {
    const Node& x = d[i];
    const drvk::Term_* r;
    if (x.op == -1) {
      // Named by node index, so each variable leaf is a distinct symbol.
      r = tm.make_constant(tm.make_symbol("v" + std::to_string(i), t));
    } else if (x.op == -2) {
      r = bv ? tm.make_bv_number(static_cast<long>(x.value), 32)
             : tm.make_number(static_cast<long>(x.value));
    } else {
      const drvk::Term_ *a = n[x.a], *b = n[x.b];
      switch (x.op) {
        case 0:
          r = tm.make_plus(a, b);
          break;
        case 1:
          // The coefficient replaces the second argument; b is ignored here, as it is for op 9.
          r = tm.make_times(tm.make_number(static_cast<long>(x.value)), a);
          break;
        case 2:
          r = tm.make_times(a, b);
          break;
        case 3:
          r = tm.make_bv_add(a, b);
          break;
        case 4:
          r = tm.make_bv_mul(a, b);
          break;
        case 5:
          r = tm.make_bv_and(a, b);
          break;
        case 6:
          r = tm.make_bv_or(a, b);
          break;
        case 7:
          r = tm.make_bv_xor(a, b);
          break;
        case 8:
          r = tm.make_bv_sub(a, b);
          break;
        case 9:
          r = tm.make_bv_not(a);
          break;
        // Op 10: a if a < b unsigned, else b, that is the unsigned minimum.
        default:
          r = tm.make_term_ite(tm.make_bv_ult(a, b), a, b);
          break;
      }
    }
    n.push_back(r);
  }
  return n.back();
}

// Follows build_ours node by node, then simplifies, since z3's constructors do not run its
// simplifier. The terms need no reference counting, because a context from Z3_mk_context keeps
// them until it is deleted.
void build_z3(Z3_context c, const std::vector<Node>& d, bool bv,
              const std::vector<bool>& roots) {
  Z3_sort s = bv ? Z3_mk_bv_sort(c, 32) : Z3_mk_int_sort(c);
  std::vector<Z3_ast> n;
  n.reserve(d.size());
  for (std::size_t i = 0; i < d.size(); ++i) {
    const Node& x = d[i];
    Z3_ast r;
    if (x.op == -1) {
      r = Z3_mk_const(c, Z3_mk_int_symbol(c, static_cast<int>(i)), s);
    } else if (x.op == -2) {
      r = Z3_mk_unsigned_int64(c, x.value, s);
    } else {
      Z3_ast a = n[x.a], b = n[x.b];
      Z3_ast ab[2] = {a, b};
      switch (x.op) {
        case 0:
          r = Z3_mk_add(c, 2, ab);
          break;
        case 1: {
          Z3_ast k[2] = {Z3_mk_unsigned_int64(c, x.value, s), a};
          r = Z3_mk_mul(c, 2, k);
          break;
        }
        case 2:
          r = Z3_mk_mul(c, 2, ab);
          break;
        case 3:
          r = Z3_mk_bvadd(c, a, b);
          break;
        case 4:
          r = Z3_mk_bvmul(c, a, b);
          break;
        case 5:
          r = Z3_mk_bvand(c, a, b);
          break;
        case 6:
          r = Z3_mk_bvor(c, a, b);
          break;
        case 7:
          r = Z3_mk_bvxor(c, a, b);
          break;
        case 8:
          r = Z3_mk_bvsub(c, a, b);
          break;
        case 9:
          r = Z3_mk_bvnot(c, a);
          break;
        default:
          r = Z3_mk_ite(c, Z3_mk_bvult(c, a, b), a, b);
          break;
      }
    }
    n.push_back(r);
  }
  // One application over all roots, simplified in one call, so that z3
  // shares its cache across the roots as the simplifier does.
  std::vector<Z3_ast> rs;
  // All nodes have the one sort s, so the signature is s repeated once per root.
  std::vector<Z3_sort> sorts;
  for (std::size_t i = 0; i < d.size(); ++i) {
    if (roots[i]) {
      rs.push_back(n[i]);
      sorts.push_back(s);
    }
  }
  // An uninterpreted function, so simplifying the application comes down to simplifying its
  // arguments.
  Z3_func_decl f = Z3_mk_func_decl(c, Z3_mk_string_symbol(c, "roots"),
                                   static_cast<unsigned>(sorts.size()),
                                   sorts.data(), Z3_mk_bool_sort(c));
  // Without flattening: flattening the sums and products of a shared DAG
  // grows with the number of paths, not of nodes.
  Z3_params p = Z3_mk_params(c);
  // Unlike terms, parameter sets are reference counted by the caller even in this kind of context;
  // without this they could be freed before use.
  Z3_params_inc_ref(c, p);
  Z3_params_set_bool(c, p, Z3_mk_string_symbol(c, "flat"), false);
  benchmark::DoNotOptimize(Z3_simplify_ex(
      c, Z3_mk_app(c, f, static_cast<unsigned>(rs.size()), rs.data()), p));
  Z3_params_dec_ref(c, p);
}

// Sums of kMonomials monomials c*x, each closed by an atom sum <= 0.
void build_sums_ours(drvk::TermManager& tm) {
  // Reseeded on each call, so the runs with the simplifier on and off build the same sums.
  std::mt19937_64 rng(5);
  std::vector<const drvk::Term_*> xs;
  for (std::size_t i = 0; i < kMonomials; ++i) {
    xs.push_back(tm.make_constant(
        tm.make_symbol("m" + std::to_string(i), tm.get_int_type())));
  }
  for (int s = 0; s < kSums; ++s) {
    // The sum nests to the left: each step adds one monomial to all those before it, so with the
    // simplifier on every addition meets a longer sum. Variables are drawn with replacement, so
    // one can occur in several monomials. Coefficients run from 1 to 9.
    const drvk::Term_* sum = tm.make_number(0);
    for (std::size_t i = 0; i < kMonomials; ++i) {
      const drvk::Term_* m =
          tm.make_times(tm.make_number(static_cast<long>(rng() % 9) + 1),
                        xs[rng() % kMonomials]);
      sum = tm.make_plus(sum, m);
    }
    benchmark::DoNotOptimize(tm.make_leq(sum, tm.make_number(0)));
  }
}

void build_sums_z3(Z3_context c) {
  std::mt19937_64 rng(5);
  Z3_sort s = Z3_mk_int_sort(c);
  std::vector<Z3_ast> xs;
  for (std::size_t i = 0; i < kMonomials; ++i) {
    xs.push_back(Z3_mk_const(c, Z3_mk_int_symbol(c, static_cast<int>(i)), s));
  }
  for (int k = 0; k < kSums; ++k) {
    Z3_ast sum = Z3_mk_int(c, 0, s);
    for (std::size_t i = 0; i < kMonomials; ++i) {
      Z3_ast m[2] = {Z3_mk_int(c, static_cast<int>(rng() % 9) + 1, s),
                     xs[rng() % kMonomials]};
      Z3_ast p[2] = {sum, Z3_mk_mul(c, 2, m)};
      sum = Z3_mk_add(c, 2, p);
    }
    // Each sum gets a simplify call of its own, kSums in all, unlike the single call over all
    // roots in build_z3.
    benchmark::DoNotOptimize(
        Z3_simplify(c, Z3_mk_le(c, sum, Z3_mk_int(c, 0, s))));
  }
}

template <class F>
double seconds(F&& f) {
  const auto start = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// which selects the workload: 0 the integer DAG, 1 the bit-vector DAG, 2 the sums. The recipe and
// its roots are made once, outside the timed parts. Every iteration then builds the workload three
// times, each in a fresh manager or context so that no side finds terms left by another.
void run(benchmark::State& state, int which) {
  const bool bv = which == 1;
  const std::vector<Node> dag = which == 2 ? std::vector<Node>() : make_dag(bv);
  const std::vector<bool> roots = roots_of(dag);
  double on = 0, off = 0, z3 = 0, hit_rate = 0;
  for (auto _ : state) {
    {
      drvk::TermManager tm;
      // Declared after tm and so destroyed before it, as it holds a pointer to the manager. It has
      // to be attached before the build, because simplification happens while terms are made.
      drvk::StdTermSimplifier simp(&tm);
      tm.simplifier = &simp;
      tm.simplification_enabled = true;
      on += seconds([&] {
        if (which == 2) {
          build_sums_ours(tm);
        } else {
          benchmark::DoNotOptimize(build_ours(tm, dag, bv));
        }
      });
      const auto& n = simp.get_normalizer();
      // Overwritten in each iteration, so the last one is reported; 0 stands in when there were no
      // calls to divide by.
      hit_rate = n.get_single_calls() == 0
                     ? 0
                     : static_cast<double>(n.get_cache_hits()) /
                           static_cast<double>(n.get_single_calls());
    }
    {
      // No simplifier is attached, so this measures plain construction.
      drvk::TermManager tm;
      off += seconds([&] {
        if (which == 2) {
          build_sums_ours(tm);
        } else {
          benchmark::DoNotOptimize(build_ours(tm, dag, bv));
        }
      });
    }
    {
      Z3_config cfg = Z3_mk_config();
      Z3_context c = Z3_mk_context(cfg);
      Z3_del_config(cfg);
      z3 += seconds([&] {
        if (which == 2) {
          build_sums_z3(c);
        } else {
          build_z3(c, dag, bv, roots);
        }
      });
      // Outside the timed lambda, as is the teardown of the two managers above.
      Z3_del_context(c);
    }
  }
  // A monomial counts as two terms, its product and the addition: 4 * 10000 * 2 = 80000. For a DAG
  // the leaves are left out.
  const double terms =
      which == 2 ? double(kSums) * double(kMonomials) * 2 : double(kTerms);
  // The times are totals over all iterations, so the term count is scaled to match; in the plain
  // ratios below the factor cancels out.
  const double it = static_cast<double>(state.iterations());
  state.counters["on_terms_per_s"] = terms * it / on;
  state.counters["off_terms_per_s"] = terms * it / off;
  state.counters["on_over_off_time"] = on / off;
  state.counters["norm_single_hit_rate"] = hit_rate;
  state.counters["z3_over_on_time"] = z3 / on;
}

void BM_SimplifiedBvDag(benchmark::State& s) { run(s, 1); }
void BM_SimplifiedIntDag(benchmark::State& s) { run(s, 0); }
void BM_SimplifiedSums(benchmark::State& s) { run(s, 2); }
// One iteration already makes three full builds, so the count is fixed instead of left to the
// library.
BENCHMARK(BM_SimplifiedBvDag)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimplifiedIntDag)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimplifiedSums)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
