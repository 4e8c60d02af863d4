// QNumber's small form against GMP's rationals on the same operands; the
// "allocs" counter is heap allocations per operation (operator new and GMP).

#include <benchmark/benchmark.h>
#include <gmpxx.h>

#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "engine/utils/numbers.h"

namespace {

// Raised by the allocation and reallocation hooks below. It is never reset; run takes the
// difference between two readings.
long allocations = 0;

void* counting_alloc(size_t n) {
  ++allocations;
  return std::malloc(n);
}
// GMP passes the old size as well, which realloc does not need. A resize counts as one allocation
// even if the block stays where it is.
void* counting_realloc(void* p, size_t, size_t n) {
  ++allocations;
  return std::realloc(p, n);
}
void counting_free(void* p, size_t) { std::free(p); }

// The constructor of the global object installs the hooks during static initialization, before any
// benchmark runs. All three hooks use the malloc family, so a block obtained through one can be
// resized or freed through the others.
struct GmpCounting {
  GmpCounting() {
    mp_set_memory_functions(counting_alloc, counting_realloc, counting_free);
  }
} gmp_counting;

constexpr int kN = 1024;

// Builds the same random fractions in both representations: q[i] and g[i] are equal in value.
struct Operands {
  Operands() {
    std::mt19937_64 rng(42);
    for (int i = 0; i < kN; ++i) {
      // Numerators range from -1,000,000 to 1,000,000 and denominators from 1 to 1000, so zero can
      // occur as a value but not as a divisor.
      long n = static_cast<long>(rng() % 2000001) - 1000000;
      long d = static_cast<long>(rng() % 1000) + 1;
      q.push_back(drvk::QNumber(n) / drvk::QNumber(d));
      mpq_class m(n, d);
      // GMP's rational functions expect reduced operands, and constructing from a pair does not
      // reduce: 6/4 has to become 3/2 here.
      m.canonicalize();
      g.push_back(m);
    }
  }
  std::vector<drvk::QNumber> q;
  std::vector<mpq_class> g;
};

// The operands are built on the first call and then shared. Benchmarks call this before run takes
// its first reading, so the allocations made here are not counted.
const Operands& operands() {
  static const Operands ops;
  return ops;
}

// Calls f on every index that has a right-hand neighbour, because the callbacks read v[i] and v[i
// + 1]. With kN at 1024, that is 1023 calls per iteration.
template <class F>
void run(benchmark::State& state, F f) {
  long before = allocations;
  long ops = 0;
  for (auto _ : state) {
    for (int i = 0; i + 1 < kN; ++i) f(i);
    ops += kN - 1;
  }
  state.SetItemsProcessed(ops);
  // Already an average per call: 2046 allocations in one iteration give 2.
  state.counters["allocs"] = benchmark::Counter(
      static_cast<double>(allocations - before) / static_cast<double>(ops));
}

void BM_QNumberAdd(benchmark::State& state) {
  const auto& v = operands().q;
  // Declared outside the callback, so storage held by r can be reused from call to call.
  drvk::QNumber r;
  run(state, [&](int i) {
    r = v[i];
    r += v[i + 1];
    benchmark::DoNotOptimize(r);
  });
}
BENCHMARK(BM_QNumberAdd);

void BM_MpqAdd(benchmark::State& state) {
  const auto& v = operands().g;
  mpq_class r;
  run(state, [&](int i) {
    // The three-operand form writes straight into r, with no prior copy of the first operand as in
    // BM_QNumberAdd.
    mpq_add(r.get_mpq_t(), v[i].get_mpq_t(), v[i + 1].get_mpq_t());
    benchmark::DoNotOptimize(r);
  });
}
BENCHMARK(BM_MpqAdd);

void BM_QNumberMul(benchmark::State& state) {
  const auto& v = operands().q;
  drvk::QNumber r;
  run(state, [&](int i) {
    r = v[i];
    r *= v[i + 1];
    benchmark::DoNotOptimize(r);
  });
}
BENCHMARK(BM_QNumberMul);

void BM_MpqMul(benchmark::State& state) {
  const auto& v = operands().g;
  mpq_class r;
  run(state, [&](int i) {
    mpq_mul(r.get_mpq_t(), v[i].get_mpq_t(), v[i + 1].get_mpq_t());
    benchmark::DoNotOptimize(r);
  });
}
BENCHMARK(BM_MpqMul);

void BM_QNumberLess(benchmark::State& state) {
  const auto& v = operands().q;
  run(state, [&](int i) { benchmark::DoNotOptimize(v[i] < v[i + 1]); });
}
BENCHMARK(BM_QNumberLess);

void BM_MpqLess(benchmark::State& state) {
  const auto& v = operands().g;
  run(state, [&](int i) {
    benchmark::DoNotOptimize(mpq_cmp(v[i].get_mpq_t(), v[i + 1].get_mpq_t()) <
                             0);
  });
}
BENCHMARK(BM_MpqLess);

// Multi-word operands, as the simplex meets on non-linear problems: copies
// and comparisons of values of four to eight words.
struct BigOperands {
  BigOperands() {
    std::mt19937_64 rng(7);
    for (int i = 0; i < kN; ++i) {
      mpz_class n = 1, d = 1;
      // The target length is 4 to 8 words, drawn once per value and used for both numerator and
      // denominator.
      const int words = 4 + static_cast<int>(rng() % 5);
      // Multiplies by random one-word factors until the target length is reached. Setting the
      // lowest bit rules out a zero factor, which would hold n at zero and keep the loop from
      // ending.
      while (static_cast<int>(mpz_size(n.get_mpz_t())) < words)
        n = n * (rng() | 1);
      while (static_cast<int>(mpz_size(d.get_mpz_t())) < words)
        d = d * (rng() | 1);
      // Values at odd indices are negative, so adjacent operands have opposite signs. The sign
      // goes on the numerator, as the canonical form requires a positive denominator.
      mpq_class m(i % 2 ? mpz_class(-n) : n, d);
      // Removing common factors can leave the numbers shorter than the target length.
      m.canonicalize();
      g.push_back(m);
      q.push_back(drvk::QNumber(m.get_num_mpz_t(), m.get_den_mpz_t(), true));
    }
  }
  std::vector<drvk::QNumber> q;
  std::vector<mpq_class> g;
};

const BigOperands& big_operands() {
  static const BigOperands ops;
  return ops;
}

void BM_QNumberBigCopy(benchmark::State& state) {
  const auto& v = big_operands().q;
  run(state, [&](int i) {
    // A new object is built and destroyed on each call, so the time covers both, as it does in
    // BM_MpqBigCopy.
    drvk::QNumber r(v[i]);
    benchmark::DoNotOptimize(r);
  });
}
BENCHMARK(BM_QNumberBigCopy);

void BM_MpqBigCopy(benchmark::State& state) {
  const auto& v = big_operands().g;
  run(state, [&](int i) {
    mpq_class r(v[i]);
    benchmark::DoNotOptimize(r);
  });
}
BENCHMARK(BM_MpqBigCopy);

void BM_QNumberBigLess(benchmark::State& state) {
  const auto& v = big_operands().q;
  run(state, [&](int i) { benchmark::DoNotOptimize(v[i] < v[i + 1]); });
}
BENCHMARK(BM_QNumberBigLess);

void BM_MpqBigLess(benchmark::State& state) {
  const auto& v = big_operands().g;
  run(state, [&](int i) {
    benchmark::DoNotOptimize(mpq_cmp(v[i].get_mpq_t(), v[i + 1].get_mpq_t()) <
                             0);
  });
}
BENCHMARK(BM_MpqBigLess);

}  // namespace
