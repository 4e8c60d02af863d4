// The software core against the host's floating-point unit. This file is
// built with -frounding-math, so the compiler keeps the hardware operations in
// the dynamic rounding mode that fesetround selects.

#include "engine/utils/softfloat.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using namespace drvk::swflt;

// The index is the core's rounding-mode number: 0 to nearest even, 1 down, 2 up, 3 toward zero.
// The loops below give the same index to fesetround and to the core, so reordering the entries
// would compare unlike modes.
const int kModes[4] = {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO};

// Translates the host's sticky exception flags into the core's bits, so that both sides compare as
// one number. The result covers whatever was raised since the last feclearexcept, so callers clear
// just before the operation and read just after it.
signed char hw_flags() {
  int f = fetestexcept(FE_ALL_EXCEPT);
  signed char r = 0;
  if (f & FE_INVALID) r |= float_flag_invalid;
  if (f & FE_DIVBYZERO) r |= float_flag_divbyzero;
  if (f & FE_OVERFLOW) r |= float_flag_overflow;
  if (f & FE_UNDERFLOW) r |= float_flag_underflow;
  if (f & FE_INEXACT) r |= float_flag_inexact;
  return r;
}

// Draws on raw generator output rather than a standard distribution, so a given n and seed yield
// the same operands with any standard library.
template <class U>
std::vector<U> operands(int n, uint64_t seed) {
  std::vector<U> special;
  if constexpr (sizeof(U) == 4) {
    // Patterns at the edges of the format: zero, subnormals, the smallest and largest normals,
    // infinity, quiet and signaling NaNs. 0x33800000 is 2^-24, half a unit in the last place of
    // 1.0; 0x4b000000 is 2^23, from which on finite values are integers.
    special = {0x00000000, 0x00000001, 0x007fffff, 0x00800000, 0x00800001,
               0x3f800000, 0x3f800001, 0x3fffffff, 0x7f7fffff, 0x7f800000,
               0x7fc00000, 0x7f800001, 0x7fa00000, 0x33800000, 0x4b000000,
               0x3f000000, 0x00400000, 0x0c800000, 0x5f800000, 0x1f800000};
  } else {
    special = {0x0000000000000000, 0x0000000000000001, 0x000fffffffffffff,
               0x0010000000000000, 0x0010000000000001, 0x3ff0000000000000,
               0x3ff0000000000001, 0x3fffffffffffffff, 0x7fefffffffffffff,
               0x7ff0000000000000, 0x7ff8000000000000, 0x7ff0000000000001,
               0x7ff4000000000000, 0x3ca0000000000000, 0x4330000000000000,
               0x3fe0000000000000, 0x0008000000000000, 0x2000000000000000,
               0x5ff0000000000000, 0x1ff0000000000000};
  }
  std::mt19937_64 rng(seed);
  std::vector<U> v;
  const U sign = U{1} << (sizeof(U) * 8 - 1);
  for (int i = 0; i < n; ++i) {
    U x;
    switch (rng() % 4) {
      case 0:  // a boundary class
        x = special[rng() % special.size()];
        // A step of -1, 0 or +1 on the pattern can cross a class border: 0x7f800000 becomes the
        // largest finite number or a signaling NaN, and 0 minus 1 wraps to all ones, a NaN.
        if (rng() & 1) x += static_cast<U>(rng() % 3) - 1;
        break;
      case 1:  // near the previous operand: cancellations and ties
        x = v.empty() ? U{0} : v.back() + static_cast<U>(rng() % 5) - 2;
        break;
      case 2: {  // a random value of moderate exponent
        U bits = static_cast<U>(rng());
        int shift = sizeof(U) == 4 ? 3 : 5;
        // The shift clears the sign bit and bounds the exponent. Binary32 patterns run from
        // 0x30000000 to 0x4fffffff, magnitudes from 2^-31 to just under 2^33, so two such operands
        // can neither overflow nor underflow when multiplied or divided.
        x = (bits >> shift) + static_cast<U>(sizeof(U) == 4
                                                 ? 0x30000000ul
                                                 : 0x3000000000000000ul);
        break;
      }
      default:
        x = static_cast<U>(rng());
    }
    // Toggles the sign instead of setting it, since some of the cases above can already yield a
    // negative pattern.
    if (rng() & 1) x ^= sign;
    v.push_back(x);
  }
  return v;
}

bool is_zero(uint32_t a) { return float32_is_zero(a); }
bool is_zero(uint64_t a) { return float64_is_zero(a); }

// NaNs match whatever their sign and payload, because the core has its own rules for these, pinned
// in the fixed cases. Anything else must agree bit for bit, so +0 and -0 count as different.
bool same_result(uint32_t a, uint32_t b) {
  if (float32_is_nan(a) || float32_is_nan(b))
    return float32_is_nan(a) && float32_is_nan(b);
  return a == b;
}
bool same_result(uint64_t a, uint64_t b) {
  if (float64_is_nan(a) || float64_is_nan(b))
    return float64_is_nan(a) && float64_is_nan(b);
  return a == b;
}

// `libm_reference`: the reference is the C library's remainder, whose flags
// are not specified and whose exact zeros may carry either sign.
template <class U, class H, class Soft, class Hard>
void check_binary(const char* name, Soft soft, Hard hard, bool libm_reference,
                  bool unary = false) {
  // The fixed seeds give every operation of one width the same 60000 pairs, each tried in all four
  // modes, so a failure repeats on the next run.
  auto xs = operands<U>(60000, 1);
  auto ys = operands<U>(60000, 2);
  for (int mode = 0; mode < 4; ++mode) {
    for (size_t i = 0; i < xs.size(); ++i) {
      // Volatile forces the operands to be loaded at run time, so the hardware operation cannot be
      // folded to a constant and lose its rounding mode and flags.
      volatile H a = std::bit_cast<H>(xs[i]);
      volatile H b = std::bit_cast<H>(ys[i]);
      std::fesetround(kModes[mode]);
      std::feclearexcept(FE_ALL_EXCEPT);
      H r = unary ? hard(a, a) : hard(a, b);
      signed char want_flags = hw_flags();
      // The host goes back to nearest before the core and the assertions run. As this precedes the
      // first ASSERT, a failure cannot leak a directed mode into later tests.
      std::fesetround(FE_TONEAREST);
      float_exception_flags = 0;
      U got = soft(xs[i], unary ? xs[i] : ys[i], mode);
      U want = std::bit_cast<U>(r);
      // r == 0 holds for both zeros, so this accepts a zero of either sign. A nonzero remainder
      // must still match exactly.
      if (libm_reference && r == 0 && is_zero(got)) continue;
      // A failed ASSERT returns from this helper only; the calling test goes on to its next
      // operation.
      ASSERT_TRUE(same_result(got, want))
          << name << " mode " << mode << std::hex << " a=" << xs[i]
          << " b=" << ys[i] << " got " << got << " want " << want;
      if (!libm_reference) {
        // The casts make a failure print the flags as numbers, not as characters.
        ASSERT_EQ(int(float_exception_flags), int(want_flags))
            << name << " mode " << mode << std::hex << " a=" << xs[i]
            << " b=" << ys[i];
      }
    }
  }
  float_exception_flags = 0;
}

TEST(SoftFloatHardware, Binary32Arithmetic) {
  check_binary<uint32_t, float>(
      "add", [](uint32_t a, uint32_t b, int m) { return float32_add(a, b, m); },
      [](float a, float b) { return a + b; }, false);
  check_binary<uint32_t, float>(
      "sub", [](uint32_t a, uint32_t b, int m) { return float32_sub(a, b, m); },
      [](float a, float b) { return a - b; }, false);
  check_binary<uint32_t, float>(
      "mul", [](uint32_t a, uint32_t b, int m) { return float32_mul(a, b, m); },
      [](float a, float b) { return a * b; }, false);
  check_binary<uint32_t, float>(
      "div", [](uint32_t a, uint32_t b, int m) { return float32_div(a, b, m); },
      [](float a, float b) { return a / b; }, false);
  // With `unary` set both sides get the first operand twice and ignore the second, so the b in a
  // failure message plays no part.
  check_binary<uint32_t, float>(
      "sqrt", [](uint32_t a, uint32_t, int m) { return float32_sqrt(a, m); },
      [](float a, float) { return __builtin_sqrtf(a); }, false, true);
  // rintf follows the current rounding mode and raises inexact when the value changes, which
  // nearbyintf would not, so the flags can be compared too.
  check_binary<uint32_t, float>(
      "rint",
      [](uint32_t a, uint32_t, int m) {
        return float32_round_to_int(a, static_cast<signed char>(m));
      },
      [](float a, float) { return rintf(a); }, false, true);
  check_binary<uint32_t, float>(
      "rem", [](uint32_t a, uint32_t b, int m) { return float32_rem(a, b, m); },
      [](float a, float b) { return remainderf(a, b); }, true);
}

TEST(SoftFloatHardware, Binary64Arithmetic) {
  check_binary<uint64_t, double>(
      "add", [](uint64_t a, uint64_t b, int m) { return float64_add(a, b, m); },
      [](double a, double b) { return a + b; }, false);
  check_binary<uint64_t, double>(
      "sub", [](uint64_t a, uint64_t b, int m) { return float64_sub(a, b, m); },
      [](double a, double b) { return a - b; }, false);
  check_binary<uint64_t, double>(
      "mul", [](uint64_t a, uint64_t b, int m) { return float64_mul(a, b, m); },
      [](double a, double b) { return a * b; }, false);
  check_binary<uint64_t, double>(
      "div", [](uint64_t a, uint64_t b, int m) { return float64_div(a, b, m); },
      [](double a, double b) { return a / b; }, false);
  check_binary<uint64_t, double>(
      "sqrt", [](uint64_t a, uint64_t, int m) { return float64_sqrt(a, m); },
      [](double a, double) { return __builtin_sqrt(a); }, false, true);
  check_binary<uint64_t, double>(
      "rint",
      [](uint64_t a, uint64_t, int m) {
        return float64_round_to_int(a, static_cast<signed char>(m));
      },
      [](double a, double) { return rint(a); }, false, true);
  check_binary<uint64_t, double>(
      "rem", [](uint64_t a, uint64_t b, int m) { return float64_rem(a, b, m); },
      [](double a, double b) { return remainder(a, b); }, true);
}

TEST(SoftFloatHardware, ConversionsAndComparisons) {
  // Narrowing has to round and is therefore run in all four modes. Widening is exact, as every
  // binary32 value fits in binary64, so the second loop has no mode.
  auto xs = operands<uint64_t>(60000, 3);
  auto ys = operands<uint32_t>(60000, 4);
  auto zs = operands<uint32_t>(60000, 5);
  for (int mode = 0; mode < 4; ++mode) {
    for (size_t i = 0; i < xs.size(); ++i) {
      volatile double d = std::bit_cast<double>(xs[i]);
      std::fesetround(kModes[mode]);
      std::feclearexcept(FE_ALL_EXCEPT);
      float f = d;
      signed char want = hw_flags();
      std::fesetround(FE_TONEAREST);
      float_exception_flags = 0;
      uint32_t got = float64_to_float32(xs[i], mode);
      ASSERT_TRUE(same_result(got, std::bit_cast<uint32_t>(f)))
          << std::hex << xs[i] << " mode " << mode;
      ASSERT_EQ(int(float_exception_flags), int(want)) << std::hex << xs[i];
    }
  }
  for (size_t i = 0; i < ys.size(); ++i) {
    volatile float a = std::bit_cast<float>(ys[i]);
    volatile float b = std::bit_cast<float>(zs[i]);
    std::feclearexcept(FE_ALL_EXCEPT);
    double wide = a;
    signed char want = hw_flags();
    float_exception_flags = 0;
    uint64_t got = float32_to_float64(ys[i]);
    ASSERT_TRUE(same_result(got, std::bit_cast<uint64_t>(wide)))
        << std::hex << ys[i];
    ASSERT_EQ(int(float_exception_flags), int(want)) << std::hex << ys[i];

    // Only the truth values are compared here, not the flags. The host's quiet forms come from
    // builtins, because plain < and <= signal on quiet NaNs.
    const struct {
      bool soft, hard;
    } cmp[] = {
        {float32_eq(ys[i], zs[i]), a == b},
        {float32_lt(ys[i], zs[i]), a < b},
        {float32_le(ys[i], zs[i]), a <= b},
        {float32_lt_quiet(ys[i], zs[i]), bool(__builtin_isless(a, b))},
        {float32_le_quiet(ys[i], zs[i]), bool(__builtin_islessequal(a, b))},
        {float32_eq_signaling(ys[i], zs[i]), a == b},
    };
    for (const auto& c : cmp)
      ASSERT_EQ(c.soft, c.hard) << std::hex << ys[i] << " " << zs[i];
  }
  float_exception_flags = 0;
}

// ----- fixed cases: the core's own conventions ------------------------------

TEST(SoftFloat, RoundingAndFlags) {
  // Flags add up from 1 invalid, 4 division by zero, 8 overflow, 16 underflow and 32 inexact, so
  // 40 is overflow with inexact. The first rows add 2^-24 to 1.0, an exact tie: nearest keeps the
  // even 0x3F800000, upward takes the next value. A mode outside 0 to 3 rounds away from zero. Of
  // two quiet NaNs the one with the larger payload is returned.
  struct {
    unsigned a, b;
    int rm;
    unsigned want;
    int flags;
  } adds[] = {
      {0x3F800000, 0x33800000, 0, 0x3F800000, 32},
      {0x3F800000, 0x33800000, 2, 0x3F800001, 32},
      {0x7F7FFFFF, 0x7F7FFFFF, 0, 0x7F800000, 40},
      {0x7F7FFFFF, 0x7F7FFFFF, 2, 0x7F800000, 40},
      {0x7F7FFFFF, 0x7F7FFFFF, 1, 0x7F7FFFFF, 40},
      {0x7F7FFFFF, 0x7F7FFFFF, 3, 0x7F7FFFFF, 40},
      {0x3F800000, 0x33800000, -1, 0x3F800001, 32},  // away from zero
      {0xBF800000, 0xB3800000, 7, 0xBF800001, 32},
      {0xFF800001, 0x3F800000, 0, 0xFFC00001, 1},  // default NaN signals
      {0x7FC00001, 0xFFC00002, 0, 0xFFC00002, 0},
      {0x7FC00001, 0xFFC00001, 0, 0x7FC00001, 0},
      {0x7F800000, 0xFF800000, 0, 0xFF800001, 1},
  };
  for (const auto& c : adds) {
    float_exception_flags = 0;
    EXPECT_EQ(float32_add(c.a, c.b, c.rm), c.want) << std::hex << c.a;
    EXPECT_EQ(float_exception_flags, c.flags) << std::hex << c.a;
  }
  // An exact difference of zero is -0 when rounding down and +0 in the other modes, whatever the
  // operand's sign or size.
  for (unsigned a : {0x3F800000u, 0xC2F60000u, 0x00000001u}) {
    EXPECT_EQ(float32_sub(a, a, 1), 0x80000000u);
    for (int rm : {0, 2, 3}) EXPECT_EQ(float32_sub(a, a, rm), 0u);
  }
  float_exception_flags = 0;
  EXPECT_EQ(float32_div(0x3F800000, 0, 0), 0x7F800000u);
  EXPECT_EQ(float_exception_flags, 4);
  float_exception_flags = 0;
  EXPECT_EQ(float32_div(0, 0, 0), 0xFF800001u);
  EXPECT_EQ(float32_sqrt(0xBF800000, 0), 0xFF800001u);
  EXPECT_EQ(float_exception_flags, 1);
  // Negative zero is the one negative number with a valid square root: itself.
  EXPECT_EQ(float32_sqrt(0x80000000, 0), 0x80000000u);
  float_exception_flags = 0;
  // The payload moves up by the 29 extra fraction bits, 1 becoming 0x20000000, and the quiet bit
  // is set. Quieting a signaling NaN raises invalid.
  EXPECT_EQ(float32_to_float64(0x7F800001), 0x7FF8000020000000ul);
  EXPECT_EQ(float_exception_flags, 1);
  float_exception_flags = 0;
}

TEST(SoftFloat, TininessAfterRounding) {
  // (2^-126 - 2^-150) * (1 + 2^-23): just below the smallest normal, and
  // at 24 bits of precision it rounds up to it.
  float_exception_flags = 0;
  // The product is (1 - 2^-46) * 2^-126. Tininess is judged after rounding to 24 bits, which gives
  // 2^-126, a normal number, so only inexact (32) is raised.
  unsigned r = float32_mul(0x007FFFFF, 0x3F800001, 0);
  EXPECT_EQ(r, 0x00800000u);
  EXPECT_EQ(float_exception_flags, 32);
  float_exception_flags = 0;
  // Halving 0x00400001 leaves half a unit over in the subnormal range, so underflow joins inexact:
  // 16 + 32 = 48.
  r = float32_mul(0x00400001, 0x3F000000, 0);  // stays subnormal, inexact
  EXPECT_EQ(float_exception_flags, 48);
  // With 1, tininess is judged before rounding, and the same product now counts as tiny and
  // reports underflow.
  float_detect_tininess = 1;
  float_exception_flags = 0;
  float32_mul(0x007FFFFF, 0x3F800001, 0);
  EXPECT_EQ(float_exception_flags, 48);
  // This setting is global to the core. The hardware comparisons need it at 0 on a host that
  // detects tininess after rounding, and the EXPECTs above let a failing test still reach this
  // reset.
  float_detect_tininess = 0;
  float_exception_flags = 0;
}

TEST(SoftFloat, ComparisonsAndPatterns) {
  // The ordered comparisons raise invalid even for a quiet NaN, while equality stays silent. In
  // both cases the answer is false.
  float_exception_flags = 0;
  EXPECT_FALSE(float32_lt(0x7FC00000, 0x3F800000));
  EXPECT_EQ(float_exception_flags, 1);
  float_exception_flags = 0;
  EXPECT_FALSE(float32_le(0x3F800000, 0x7FC00000));
  EXPECT_EQ(float_exception_flags, 1);
  float_exception_flags = 0;
  EXPECT_FALSE(float32_eq(0x7FC00000, 0x7FC00000));
  EXPECT_EQ(float_exception_flags, 0);
  EXPECT_TRUE(float32_eq(0x80000000, 0));
  EXPECT_FALSE(float32_lt(0x80000000, 0));
  EXPECT_TRUE(float32_le(0x80000000, 0));

  // In decimal: 0.5, 1.5 and 2.5 are ties and go to the even 0, 2 and 2. Rounding up takes 0.25 to
  // 1 but -0.25 to -0, which keeps its sign; rounding down takes -0.25 to -1. 0.75 gives 1 to
  // nearest and 0 toward zero.
  struct {
    unsigned a;
    signed char rm;
    unsigned want;
  } rints[] = {{0x3F000000, 0, 0x00000000}, {0x3FC00000, 0, 0x40000000},
               {0x40200000, 0, 0x40000000}, {0x3E800000, 2, 0x3F800000},
               {0xBE800000, 2, 0x80000000}, {0xBE800000, 1, 0xBF800000},
               {0x3F400000, 0, 0x3F800000}, {0x3F400000, 3, 0x00000000}};
  for (const auto& c : rints)
    EXPECT_EQ(float32_round_to_int(c.a, c.rm), c.want) << std::hex << c.a;

  // Negation flips just the sign bit, so a signaling NaN stays signaling.
  EXPECT_EQ(float32_negate(0xFF800001), 0x7F800001u);
  EXPECT_TRUE(float32_is_zero(0x80000000));
  EXPECT_TRUE(float32_is_subnormal(1));
  EXPECT_TRUE(float32_is_signaling_nan(0xFF800001));
  EXPECT_FALSE(float32_is_signaling_nan(0xFFC00001));
  // The default NaN has its quiet bit clear, so it is itself a signaling NaN, in both widths.
  EXPECT_EQ(float32_make_nan(), 0xFF800001u);
  EXPECT_EQ(float64_make_nan(), 0xFFF0000000000001ul);
  EXPECT_EQ(float32_set_sign(0x3F800000, 1), 0xBF800000u);
  EXPECT_TRUE(float64_is_inf(float64_make_inf()));
  float_exception_flags = 0;
}

}  // namespace
