// Floating point: the generic path of IEEEFloat against MPFR emulating the
// same format, and the software binary32/binary64 core against the FPU.

#include <benchmark/benchmark.h>
#include <mpfr.h>

#include <bit>
#include <cmath>
#include <random>
#include <vector>

#include "engine/utils/ieeefloat.h"
#include "engine/utils/softfloat.h"

namespace {

using drvk::IEEEFloat;

constexpr int kN = 512;

// Finite normal operands of moderate exponent in format f, as values of
// the generic representation.
std::vector<IEEEFloat> generic_operands(IEEEFloat::format f, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::vector<IEEEFloat> v;
  for (int i = 0; i < kN; ++i) {
    // Numerator and denominator both lie in 1 to 1000, so operands are positive and between 0.001
    // and 1000: no division by zero and no square root of a negative number. All of them are
    // normal even with 5 exponent bits, but their products can reach 10^6, past that format's
    // largest finite value of 65504.
    long num = static_cast<long>(rng() % 1000) + 1;
    long den = static_cast<long>(rng() % 1000) + 1;
    IEEEFloat x = IEEEFloat::from_number(
        drvk::QNumber(num) / drvk::QNumber(den), f, IEEEFloat::ROUND_EVEN);
    // Forces the generic representation, whatever from_number chose, since that is the code path
    // to be measured.
    x.self_specialize_repr(IEEEFloat::REPR_GENERIC);
    v.push_back(x);
  }
  return v;
}

// Narrows MPFR's exponent range to that of format f for as long as the object lives. The range is
// MPFR's own state, not a property of each number, so the object has to outlive the arithmetic.
// The destructor sets the widest range MPFR allows; it does not restore the earlier one.
struct MpfrSetup {
  explicit MpfrSetup(IEEEFloat::format f) {
    long bias = (1L << (f.exp_width - 1)) - 1;
    // MPFR puts significands in [1/2, 1), so its exponents are one higher than in IEEE notation.
    // For widths 5 and 10 the bias is 15 and emin is 2 - 15 - 10 = -23, which makes the smallest
    // positive value 2^-24, the smallest subnormal. emax is 16, so finite values stay below 2^16.
    mpfr_set_emin(2 - bias - static_cast<long>(f.mant_width));
    mpfr_set_emax(bias + 1);
    // Adds the leading bit that the format does not store: 10 mantissa bits give a precision of
    // 11.
    prec = static_cast<long>(f.mant_width) + 1;
  }
  ~MpfrSetup() {
    mpfr_set_emin(mpfr_get_emin_min());
    mpfr_set_emax(mpfr_get_emax_max());
  }
  long prec;
};

// op selects the operation: 0 adds, 1 multiplies, 2 divides and anything else takes the square
// root of a. BM_Mpfr uses the same codes and also tests them inside its loop.
void BM_Generic(benchmark::State& state, IEEEFloat::format f, int op) {
  auto a = generic_operands(f, 1), b = generic_operands(f, 2);
  IEEEFloat r;
  for (auto _ : state) {
    for (int i = 0; i < kN; ++i) {
      // The operators work in place, so the operand is first copied into r to leave a[i] intact
      // for the next pass. That copy is part of the measured time.
      r = a[i];
      if (op == 0)
        r += b[i];
      else if (op == 1)
        r *= b[i];
      else if (op == 2)
        r /= b[i];
      else
        r.sqrt();
      benchmark::DoNotOptimize(r);
    }
  }
  state.SetItemsProcessed(state.iterations() * kN);
}

void BM_Mpfr(benchmark::State& state, IEEEFloat::format f, int op) {
  // The seeds match those in BM_Generic, so both benchmarks compute on the same values.
  auto a = generic_operands(f, 1), b = generic_operands(f, 2);
  MpfrSetup setup(f);
  std::vector<mpfr_t> x(kN), y(kN);
  for (int i = 0; i < kN; ++i) {
    mpfr_init2(x[i], setup.prec);
    mpfr_init2(y[i], setup.prec);
    // The operands were already rounded to format f, so passing them through an exact rational and
    // setting them at the same precision changes nothing.
    mpq_class qa = a[i].to_number().to_mpq(), qb = b[i].to_number().to_mpq();
    mpfr_set_q(x[i], qa.get_mpq_t(), MPFR_RNDN);
    mpfr_set_q(y[i], qb.get_mpq_t(), MPFR_RNDN);
  }
  mpfr_t r;
  mpfr_init2(r, setup.prec);
  for (auto _ : state) {
    for (int i = 0; i < kN; ++i) {
      int inex;
      if (op == 0)
        inex = mpfr_add(r, x[i], y[i], MPFR_RNDN);
      else if (op == 1)
        inex = mpfr_mul(r, x[i], y[i], MPFR_RNDN);
      else if (op == 2)
        inex = mpfr_div(r, x[i], y[i], MPFR_RNDN);
      else
        inex = mpfr_sqrt(r, x[i], MPFR_RNDN);
      // MPFR has no subnormals of its own and keeps full precision down to emin. This call rounds
      // small results again to the bits a subnormal has, and needs inex, the direction of the
      // first rounding, to avoid an error from rounding twice.
      mpfr_subnormalize(r, inex, MPFR_RNDN);
      benchmark::DoNotOptimize(r);
    }
  }
  state.SetItemsProcessed(state.iterations() * kN);
  mpfr_clear(r);
  for (int i = 0; i < kN; ++i) {
    mpfr_clear(x[i]);
    mpfr_clear(y[i]);
  }
}

const IEEEFloat::format kHalf(5, 10), kDouble(11, 52);

BENCHMARK_CAPTURE(BM_Generic, add_5_10, kHalf, 0);
BENCHMARK_CAPTURE(BM_Mpfr, add_5_10, kHalf, 0);
BENCHMARK_CAPTURE(BM_Generic, mul_5_10, kHalf, 1);
BENCHMARK_CAPTURE(BM_Mpfr, mul_5_10, kHalf, 1);
BENCHMARK_CAPTURE(BM_Generic, div_5_10, kHalf, 2);
BENCHMARK_CAPTURE(BM_Mpfr, div_5_10, kHalf, 2);
BENCHMARK_CAPTURE(BM_Generic, sqrt_5_10, kHalf, 3);
BENCHMARK_CAPTURE(BM_Mpfr, sqrt_5_10, kHalf, 3);
BENCHMARK_CAPTURE(BM_Generic, add_11_52, kDouble, 0);
BENCHMARK_CAPTURE(BM_Mpfr, add_11_52, kDouble, 0);
BENCHMARK_CAPTURE(BM_Generic, mul_11_52, kDouble, 1);
BENCHMARK_CAPTURE(BM_Mpfr, mul_11_52, kDouble, 1);
BENCHMARK_CAPTURE(BM_Generic, div_11_52, kDouble, 2);
BENCHMARK_CAPTURE(BM_Mpfr, div_11_52, kDouble, 2);
BENCHMARK_CAPTURE(BM_Generic, sqrt_11_52, kDouble, 3);
BENCHMARK_CAPTURE(BM_Mpfr, sqrt_11_52, kDouble, 3);

// ----- the software core against the FPU ------------------------------------

template <class U>
std::vector<U> words(unsigned seed) {
  std::mt19937_64 rng(seed);
  std::vector<U> v;
  for (int i = 0; i < kN; ++i) {
    // The quotient lies between 0.001 and 1,000,000, so no operand is zero, negative, infinite or
    // NaN.
    double d = static_cast<double>(rng() % 1000000 + 1) / (rng() % 1000 + 1);
    // For a 4-byte U the value is rounded to float before its bits are taken. bit_cast requires
    // equal sizes, so U has to be 4 or 8 bytes wide.
    if constexpr (sizeof(U) == 4)
      v.push_back(std::bit_cast<U>(static_cast<float>(d)));
    else
      v.push_back(std::bit_cast<U>(d));
  }
  return v;
}

// Op is a template argument, so the choice of operation is settled at compile time and adds no
// branch to the loop. The codes are 0 add, 1 multiply, 2 divide and 3 square root.
template <int Op>
void BM_Soft32(benchmark::State& state) {
  auto a = words<uint32_t>(1), b = words<uint32_t>(2);
  for (auto _ : state) {
    for (int i = 0; i < kN; ++i) {
      uint32_t r = Op == 0   ? drvk::swflt::float32_add(a[i], b[i], 0)
                   : Op == 1 ? drvk::swflt::float32_mul(a[i], b[i], 0)
                   : Op == 2 ? drvk::swflt::float32_div(a[i], b[i], 0)
                             : drvk::swflt::float32_sqrt(a[i], 0);
      benchmark::DoNotOptimize(r);
    }
  }
  // The flags are a variable outside this function, so they are reset for the next user. This is
  // done after the loop to keep it out of the timing.
  drvk::swflt::float_exception_flags = 0;
  state.SetItemsProcessed(state.iterations() * kN);
}

template <int Op>
void BM_Hard32(benchmark::State& state) {
  // The same seeds as in BM_Soft32 give the same bit patterns, here reinterpreted as float.
  auto a = words<uint32_t>(1), b = words<uint32_t>(2);
  for (auto _ : state) {
    for (int i = 0; i < kN; ++i) {
      float x = std::bit_cast<float>(a[i]), y = std::bit_cast<float>(b[i]);
      // Makes the operands opaque to the optimizer, which could otherwise combine several
      // iterations into vector instructions and no longer time single operations.
      benchmark::DoNotOptimize(x);
      benchmark::DoNotOptimize(y);
      float r = Op == 0   ? x + y
                : Op == 1 ? x * y
                : Op == 2 ? x / y
                          : __builtin_sqrtf(x);
      benchmark::DoNotOptimize(r);
    }
  }
  state.SetItemsProcessed(state.iterations() * kN);
}

template <int Op>
void BM_Soft64(benchmark::State& state) {
  auto a = words<uint64_t>(1), b = words<uint64_t>(2);
  for (auto _ : state) {
    for (int i = 0; i < kN; ++i) {
      uint64_t r = Op == 0   ? drvk::swflt::float64_add(a[i], b[i], 0)
                   : Op == 1 ? drvk::swflt::float64_mul(a[i], b[i], 0)
                   : Op == 2 ? drvk::swflt::float64_div(a[i], b[i], 0)
                             : drvk::swflt::float64_sqrt(a[i], 0);
      benchmark::DoNotOptimize(r);
    }
  }
  // Resets the same flags that BM_Soft32 clears.
  drvk::swflt::float_exception_flags = 0;
  state.SetItemsProcessed(state.iterations() * kN);
}

template <int Op>
void BM_Hard64(benchmark::State& state) {
  // Operands match those of BM_Soft64, so the two rows for one operation can be compared directly.
  auto a = words<uint64_t>(1), b = words<uint64_t>(2);
  for (auto _ : state) {
    for (int i = 0; i < kN; ++i) {
      double x = std::bit_cast<double>(a[i]), y = std::bit_cast<double>(b[i]);
      benchmark::DoNotOptimize(x);
      benchmark::DoNotOptimize(y);
      double r = Op == 0   ? x + y
                 : Op == 1 ? x * y
                 : Op == 2 ? x / y
                           : __builtin_sqrt(x);
      benchmark::DoNotOptimize(r);
    }
  }
  state.SetItemsProcessed(state.iterations() * kN);
}

// Explicit names replace the numeric template argument in the report, so each one must agree with
// the Op code beside it.
BENCHMARK(BM_Soft32<0>)->Name("BM_Soft32/add");
BENCHMARK(BM_Hard32<0>)->Name("BM_Hard32/add");
BENCHMARK(BM_Soft32<1>)->Name("BM_Soft32/mul");
BENCHMARK(BM_Hard32<1>)->Name("BM_Hard32/mul");
BENCHMARK(BM_Soft32<2>)->Name("BM_Soft32/div");
BENCHMARK(BM_Hard32<2>)->Name("BM_Hard32/div");
BENCHMARK(BM_Soft32<3>)->Name("BM_Soft32/sqrt");
BENCHMARK(BM_Hard32<3>)->Name("BM_Hard32/sqrt");
BENCHMARK(BM_Soft64<0>)->Name("BM_Soft64/add");
BENCHMARK(BM_Hard64<0>)->Name("BM_Hard64/add");
BENCHMARK(BM_Soft64<1>)->Name("BM_Soft64/mul");
BENCHMARK(BM_Hard64<1>)->Name("BM_Hard64/mul");
BENCHMARK(BM_Soft64<2>)->Name("BM_Soft64/div");
BENCHMARK(BM_Hard64<2>)->Name("BM_Hard64/div");
BENCHMARK(BM_Soft64<3>)->Name("BM_Soft64/sqrt");
BENCHMARK(BM_Hard64<3>)->Name("BM_Hard64/sqrt");

}  // namespace
