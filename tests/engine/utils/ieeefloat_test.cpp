/*
 * Tests floating-point values of arbitrary exponent and fraction width at the level of bit
 * patterns. Small helpers turn integers and rational text into values and back, and fixed cases
 * pin down encoding, zeros, NaNs, rounding, conversion and printing. The later tests draw random
 * patterns and compare results with MPFR, set up to imitate the same format. There a pattern is
 * decoded to an MPFR number, the operation runs on both sides in the same rounding mode, and the
 * MPFR result is encoded again for an exact comparison of bits. Seeds are fixed, so a failing
 * sample can be reproduced.
 */
#include "engine/utils/ieeefloat.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <bit>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/utils/softfloat.h"

namespace {

using drvk::BVNumber;
using drvk::IEEEFloat;
using drvk::QNumber;
using Fmt = IEEEFloat::format;

// A format is given as exponent width and stored fraction width. The sign and the hidden leading
// bit are not counted, so (8, 23) occupies 32 bits and has 24 bits of precision.
const Fmt kF32(8, 23), kF64(11, 52), kHalf(5, 10);
const IEEEFloat::rounding_mode kModes[4] = {
    IEEEFloat::ROUND_EVEN, IEEEFloat::ROUND_ZERO, IEEEFloat::ROUND_PLUS_INF,
    IEEEFloat::ROUND_MINUS_INF};

QNumber n(const char* s) { return QNumber::from_str(s); }
// A long cannot hold bit 63 as a positive value, so the low 63 bits go through the constructor and
// the top bit is set afterwards. For 0x8000000000000000 the constructor sees 0 and set_bit makes
// it 2^63, not a negative number.
QNumber hex(uint64_t x) {
  QNumber r(static_cast<long>(x & 0x7fffffffffffffffUL));
  if (x >> 63) BVNumber::set_bit(r, 63, true);
  return r;
}
IEEEFloat bits(uint64_t x, Fmt f,
               IEEEFloat::rounding_mode rm = IEEEFloat::ROUND_EVEN) {
  IEEEFloat v = IEEEFloat::from_bits(hex(x), f);
  v.rm = rm;
  return v;
}
IEEEFloat num(const char* q, Fmt f,
              IEEEFloat::rounding_mode rm = IEEEFloat::ROUND_EVEN) {
  return IEEEFloat::from_number(n(q), f, rm);
}
// The inverse of hex(): bit 63 is subtracted before get_long() so that the rest fits a signed
// long, then put back with a shift. Use it only for formats of at most 64 bits; wider ones are
// compared through get_bits().
uint64_t pattern(const IEEEFloat& v) {
  QNumber b = v.get_bits();
  uint64_t lo = static_cast<uint64_t>(
      (BVNumber::test_bit(b, 63) ? b - BVNumber::pow2(63) : b).get_long());
  return lo | (uint64_t{BVNumber::test_bit(b, 63)} << 63);
}
// ----- representation and classification ------------------------------------

TEST(IEEEFloat, RepresentationFollowsTheFormat) {
  EXPECT_EQ(IEEEFloat(kF32, IEEEFloat::ROUND_EVEN).get_repr(),
            IEEEFloat::REPR_FLOAT32);
  // One fraction bit more than binary32 must already select the generic representation, so both
  // widths have to match, not just the exponent width.
  EXPECT_EQ(IEEEFloat(Fmt(8, 24), IEEEFloat::ROUND_EVEN).get_repr(),
            IEEEFloat::REPR_GENERIC);
  EXPECT_EQ(IEEEFloat(kF64, IEEEFloat::ROUND_EVEN).get_repr(),
            IEEEFloat::REPR_FLOAT64);
  EXPECT_EQ(IEEEFloat(kHalf, IEEEFloat::ROUND_EVEN).get_repr(),
            IEEEFloat::REPR_GENERIC);
  IEEEFloat empty;
  EXPECT_EQ(empty.fmt.exp_width, 0u);
  EXPECT_EQ(empty.to_str(), "[0:0]+0{0}");
  EXPECT_EQ(empty.to_float_str(), "0");
  EXPECT_EQ(Fmt(5, 11).hash(), (5ULL << 32) + 11);
  EXPECT_EQ(kF32.bias(), 127);
  EXPECT_EQ(kF64.bias(), 1023);
}

TEST(IEEEFloat, NaNsAreCanonical) {
  for (Fmt f : {kF32, kHalf, Fmt(15, 112)}) {
    // All exponent bits set and a zero fraction, which is 0x7F800000 for binary32. Adding 5 makes
    // a positive NaN with fraction 5, and reading it must give the one canonical NaN: sign set and
    // fraction 1, here 0xFF800001. Negation must not clear that sign.
    QNumber inf_pattern =
        (BVNumber::pow2(f.exp_width) - 1) * BVNumber::pow2(f.mant_width);
    IEEEFloat v = IEEEFloat::from_bits(inf_pattern + 5, f);
    EXPECT_TRUE(v.is_nan());
    EXPECT_TRUE(v.get_sign());
    EXPECT_EQ(v.get_bits(),
              inf_pattern + 1 + BVNumber::pow2(f.exp_width + f.mant_width));
    v.self_neg();
    EXPECT_TRUE(v.get_sign());
  }
  EXPECT_EQ(pattern(bits(0x7FC00000, kF32)), 0xFF800001u);
  IEEEFloat z(kF32, IEEEFloat::ROUND_EVEN);
  z.self_zero(true);
  EXPECT_EQ(pattern(z), 0x80000000u);
  IEEEFloat z64(kF64, IEEEFloat::ROUND_EVEN);
  z64.self_zero(true);
  EXPECT_EQ(pattern(z64), 0x8000000000000000u);
  IEEEFloat zh(kHalf, IEEEFloat::ROUND_EVEN);
  zh.self_zero(true);
  EXPECT_EQ(zh.get_bits(), BVNumber::pow2(15));
}

TEST(IEEEFloat, ClassesAndComparisons) {
  for (Fmt f : {kF32, kF64, kHalf}) {
    IEEEFloat nan(f, IEEEFloat::ROUND_EVEN), pz(f, IEEEFloat::ROUND_EVEN);
    nan.self_nan();
    IEEEFloat mz = pz;
    mz.self_zero(true);
    IEEEFloat one =
        IEEEFloat::from_number(QNumber(1), f, IEEEFloat::ROUND_EVEN);
    // One step up from +0 gives the smallest subnormal in any format, without spelling out a
    // pattern for each width.
    IEEEFloat tiny = pz;
    tiny.next_representable(true);
    EXPECT_TRUE(tiny.is_subnormal());
    for (const IEEEFloat* v : {&nan, &pz, &mz, &tiny})
      EXPECT_FALSE(v->is_normal());
    EXPECT_TRUE(one.is_normal());
    // The result -2 stands for unordered and is distinct from -1, 0 and 1. A NaN is unordered even
    // against itself.
    for (const IEEEFloat* v : {&nan, &pz, &one})
      EXPECT_EQ(drvk::ieee_cmp(nan, *v), -2);
    EXPECT_EQ(drvk::ieee_cmp(mz, pz), 0);
    EXPECT_FALSE(mz < pz);
    EXPECT_TRUE(mz <= pz);
    EXPECT_TRUE(mz == pz);
    EXPECT_EQ(drvk::ieee_cmp(pz, one), -1);
    IEEEFloat mone = one;
    mone.self_neg();
    EXPECT_EQ(drvk::ieee_cmp(one, mone), 1);
    EXPECT_TRUE(mone < mz);
    EXPECT_FALSE(nan == nan);
  }
  // The flag word is global, so it is cleared before the comparisons. Comparing with a NaN has to
  // answer false without leaving a flag behind.
  drvk::swflt::float_exception_flags = 0;
  IEEEFloat a = bits(0xFF800001, kF32), b = bits(0x3F800000, kF32);
  EXPECT_FALSE(a < b);
  EXPECT_FALSE(a <= b);
  EXPECT_EQ(drvk::swflt::float_exception_flags, 0);
}

TEST(IEEEFloat, SteppingToNeighbours) {
  IEEEFloat v = bits(0x7F7FFFFF, kF32);
  v.next_representable(true);
  EXPECT_EQ(pattern(v), 0x7F800000u);
  v.next_representable(true);
  EXPECT_EQ(pattern(v), 0x7F800000u);
  // next_representable() treats the two zeros as one point: from +0 downwards it goes straight to
  // the smallest negative subnormal 0x80000001, and from there upwards it arrives at -0. At
  // +infinity a further step up changes nothing.
  v = bits(0, kF32);
  v.next_representable(false);
  EXPECT_EQ(pattern(v), 0x80000001u);
  v.next_representable(true);
  EXPECT_EQ(pattern(v), 0x80000000u);
  v = bits(0xFF800000, kF32, IEEEFloat::ROUND_ZERO);
  v.next_representable(true);
  EXPECT_EQ(pattern(v), 0xFF7FFFFFu);
  EXPECT_EQ(v.rm, IEEEFloat::ROUND_ZERO);

  // packed_next() counts -0 and +0 as two separate neighbours, so crossing zero takes one more
  // step than with next_representable().
  v = bits(0x80000000, kF32);
  v.packed_next(true);
  EXPECT_EQ(pattern(v), 0u);
  v.packed_next(false);
  EXPECT_EQ(pattern(v), 0x80000000u);
  v = bits(0, kF32);
  v.packed_next(true);
  EXPECT_EQ(pattern(v), 1u);
  v = bits(0x7F800000, kF32);
  v.packed_next(false);
  EXPECT_EQ(pattern(v), 0x7F7FFFFFu);
  // 65504 is (2 - 2^-10) * 2^15, the largest finite half value, so the next step up is infinity.
  IEEEFloat h = num("65504", kHalf);
  h.next_representable(true);
  EXPECT_TRUE(h.is_inf());
}

// ----- arithmetic: the documented cases -------------------------------------

TEST(IEEEFloat, GenericArithmeticCases) {
  // In half precision the spacing above 1 is 1/1024, so 1 + 1/2048 is an exact tie: nearest-even
  // gives 1 and rounding up gives 1025/1024. The sum 65504 + 65504 overflows, which becomes
  // infinity to nearest but stays at 65504 in the modes that round a positive value down. The mode
  // used is that of the left operand.
  struct {
    const char *a, *b;
    char op;
    IEEEFloat::rounding_mode rm;
    const char* want;  // rational text, "inf", "-inf", "nan", "-0"
  } cases[] = {
      {"1", "1/2048", '+', IEEEFloat::ROUND_EVEN, "1"},
      {"1", "1/2048", '+', IEEEFloat::ROUND_PLUS_INF, "1025/1024"},
      {"65504", "65504", '+', IEEEFloat::ROUND_EVEN, "inf"},
      {"65504", "65504", '+', IEEEFloat::ROUND_ZERO, "65504"},
      {"65504", "65504", '+', IEEEFloat::ROUND_MINUS_INF, "65504"},
      {"3", "3", '-', IEEEFloat::ROUND_EVEN, "0"},
      {"3", "3", '-', IEEEFloat::ROUND_MINUS_INF, "-0"},
      {"1", "0", '/', IEEEFloat::ROUND_EVEN, "inf"},
      {"0", "0", '/', IEEEFloat::ROUND_EVEN, "nan"},
      {"3", "7", '*', IEEEFloat::ROUND_EVEN, "21"},
  };
  for (const auto& c : cases) {
    for (Fmt f : {kHalf, kF32}) {
      IEEEFloat a = num(c.a, f, c.rm), b = num(c.b, f, c.rm);
      a.rm = c.rm;
      switch (c.op) {
        case '+':
          a += b;
          break;
        case '-':
          a -= b;
          break;
        case '*':
          a *= b;
          break;
        default:
          a /= b;
      }
      std::string w = c.want;
      // binary32 has more range and precision than these cases assume
      if (f == kF32 && std::string(c.a) == "65504") continue;
      if (f == kF32 && std::string(c.b) == "1/2048") continue;
      if (w == "inf")
        EXPECT_TRUE(a.is_inf() && !a.get_sign()) << c.a << c.op << c.b;
      else if (w == "nan")
        EXPECT_TRUE(a.is_nan());
      else if (w == "-0")
        EXPECT_TRUE(a.is_zero() && a.get_sign());
      else {
        EXPECT_EQ(a.to_number(), n(c.want)) << c.a << c.op << c.b;
        // A rational has no signed zero, so comparing to_number() alone would accept -0 where +0
        // is expected.
        if (a.is_zero()) {
          EXPECT_FALSE(a.get_sign());
        }
      }
    }
  }
  // Zeros of both signs.
  for (Fmt f : {kHalf, kF32, kF64}) {
    // Equal zeros keep their sign when added, while +0 + -0 is +0 except when rounding toward
    // minus infinity, where it is -0. Dividing by -0 flips the sign of the infinity, and the
    // square root of -0 is -0 although that of -1 is NaN.
    IEEEFloat pz(f, IEEEFloat::ROUND_EVEN), mz(f, IEEEFloat::ROUND_EVEN);
    mz.self_zero(true);
    IEEEFloat r = mz;
    r += mz;
    EXPECT_TRUE(r.is_zero() && r.get_sign());
    r = pz;
    r += mz;
    EXPECT_TRUE(r.is_zero() && !r.get_sign());
    r = pz;
    r.rm = IEEEFloat::ROUND_MINUS_INF;
    r += mz;
    EXPECT_TRUE(r.is_zero() && r.get_sign());
    IEEEFloat one =
        IEEEFloat::from_number(QNumber(1), f, IEEEFloat::ROUND_EVEN);
    r = one;
    r /= mz;
    EXPECT_TRUE(r.is_inf() && r.get_sign());
    r = mz;
    r.sqrt();
    EXPECT_TRUE(r.is_zero() && r.get_sign());
    r = one;
    r.self_neg();
    r.sqrt();
    EXPECT_TRUE(r.is_nan());
  }
  // sqrt(1/2) * 2048 is about 1448.15, which rounds to 1448 = 1024 + 424. With exponent field 14
  // and fraction 424 = 0x1A8 the pattern is 0x39A8.
  IEEEFloat h = num("1/2", kHalf);
  h.sqrt();
  EXPECT_EQ(h.get_bits(), 0x39A8);
  h = num("1/4", kHalf);
  h.sqrt();
  EXPECT_EQ(h.to_number(), n("1/2"));
  // A subnormal that rounds up to the smallest normal.
  IEEEFloat s = IEEEFloat::from_bits(QNumber(0x3FF), kHalf);
  IEEEFloat t = IEEEFloat::from_bits(QNumber(0x3C01), kHalf);  // 1 + 2^-10
  // In units of 2^-24 the product is 1023 * 1025 / 1024 = 1023.999, which rounds to 1024. That
  // carry moves out of the fraction into the exponent field and gives 0x400, the smallest normal.
  s *= t;
  EXPECT_EQ(s.get_bits(), 0x400);
}

// The alignment of a far smaller addend is bounded: with a 40-bit exponent
// the full shift would be hundreds of gigabits.
TEST(IEEEFloat, AdditionOfFarApartExponents) {
  Fmt f(40, 10);
  // The pattern just below infinity. Patterns of positive values are ordered like the values, so
  // subtracting 1 again gives the next smaller finite number.
  QNumber max_finite = (BVNumber::pow2(40) - 1) * BVNumber::pow2(10) - 1;
  for (auto rm : kModes) {
    IEEEFloat big = IEEEFloat::from_bits(max_finite, f);
    big.rm = rm;
    IEEEFloat tiny = IEEEFloat::from_bits(QNumber(1), f);
    IEEEFloat sum = big;
    sum += tiny;
    if (rm == IEEEFloat::ROUND_PLUS_INF)
      EXPECT_TRUE(sum.is_inf());
    else
      EXPECT_EQ(sum.get_bits(), max_finite);
    IEEEFloat diff = big;
    diff -= tiny;
    // The tiny operand is far below half a unit of the large one, so nearest and upward rounding
    // return the large value unchanged. The other two modes must still notice that something was
    // subtracted and go one step down.
    QNumber want =
        rm == IEEEFloat::ROUND_ZERO || rm == IEEEFloat::ROUND_MINUS_INF
            ? max_finite - 1
            : max_finite;
    EXPECT_EQ(diff.get_bits(), want) << rm;
  }
}

TEST(IEEEFloat, BadRoundingModeOnlyWhenRounding) {
  IEEEFloat a = num("1", kHalf), b = num("2", kHalf);
  a.rm = static_cast<IEEEFloat::rounding_mode>(4);
  // 1 + 2 = 3 is exact, so the invalid mode is never consulted and no error is raised. Adding
  // 1/2048 to 3 needs bits that half precision lacks, and only then is the mode looked at and
  // rejected.
  a += b;
  EXPECT_EQ(a.to_number(), 3);
  IEEEFloat c = num("1/2048", kHalf);
  try {
    a += c;
    FAIL() << "inexact addition with mode 4 did not throw";
  } catch (const IEEEFloat::error& e) {
    EXPECT_STREQ(e.what(), "bad rounding mode: 4");
  }
}

TEST(IEEEFloat, Conversions) {
  IEEEFloat big = num("1e300", kF64);
  IEEEFloat x = big;
  // set_format() rounds with the mode stored in the value. 1e300 is beyond binary32, so it turns
  // into infinity to nearest but into the largest finite value toward zero. The mode survives the
  // change while the representation is chosen anew for the target format.
  x.set_format(kF32);
  EXPECT_EQ(pattern(x), 0x7F800000u);
  x = big;
  x.rm = IEEEFloat::ROUND_ZERO;
  x.set_format(kF32);
  EXPECT_EQ(pattern(x), 0x7F7FFFFFu);
  EXPECT_EQ(x.rm, IEEEFloat::ROUND_ZERO);
  EXPECT_EQ(x.get_repr(), IEEEFloat::REPR_FLOAT32);
  IEEEFloat nan = bits(0xFF800001, kF32);
  nan.set_format(kHalf);
  EXPECT_EQ(nan.get_bits(), 0xFC01);
  IEEEFloat mz = bits(0x80000000, kF32);
  mz.set_format(kHalf);
  EXPECT_EQ(mz.get_bits(), 0x8000);

  IEEEFloat third = num("1/3", kF32, IEEEFloat::ROUND_PLUS_INF);
  EXPECT_TRUE(n("1/3") < third.to_number());
  // Rounding toward plus infinity moves a negative value toward zero, so the result lies above
  // -1/3. An implementation that rounded the magnitude up would end up below it.
  IEEEFloat mthird = num("-1/3", kF32, IEEEFloat::ROUND_PLUS_INF);
  EXPECT_TRUE(n("-1/3") < mthird.to_number());
  for (auto rm : kModes) {
    EXPECT_EQ(num("-5", kF32, rm).to_number(), -5);
    EXPECT_EQ(pattern(num("0", kF32, rm)), 0u);
  }
  // 134217728 is 2^27, and 2^27 / 10 = 13421772.8 rounds to 13421773, a 24-bit significand.
  EXPECT_EQ(num("1/10", kF32).to_number(), n("13421773/134217728"));
  EXPECT_EQ(bits(0x80000000, kF32).to_number(), 0);
  try {
    bits(0x7FC00000, kF32).to_number();
    FAIL();
  } catch (const IEEEFloat::error& e) {
    EXPECT_STREQ(e.what(), "can't convert NaN to a Number");
  }
  EXPECT_THROW(bits(0x7F800000, kF32).to_number(), IEEEFloat::error);
}

// N/D just above 1 + 2^-24 must round up: a two-step rounding lands on the
// tie and then rounds to even.
TEST(IEEEFloat, FromNumberRoundsOnce) {
  // 1 + 2^-24 is the midpoint between 1 and the next float. The extra 10^-30 is about 2^-100, so
  // it is lost if the quotient is first cut to a word or a double, yet it alone decides the
  // direction.
  QNumber q = n("1") + n("1/16777216") + n("1/1000000000000000000000000000000");
  EXPECT_EQ(pattern(IEEEFloat::from_number(q, kF32, IEEEFloat::ROUND_EVEN)),
            0x3F800001u);
  QNumber below =
      n("1") + n("1/16777216") - n("1/1000000000000000000000000000000");
  EXPECT_EQ(pattern(IEEEFloat::from_number(below, kF32, IEEEFloat::ROUND_EVEN)),
            0x3F800000u);
  // Against the hardware: every float nearest a random fraction.
  std::mt19937_64 rng(7);
  for (int i = 0; i < 2000; ++i) {
    long a = static_cast<long>(rng() >> 12) + 1,
         b = static_cast<long>(rng() >> 20) + 1;
    QNumber r = QNumber(a) / QNumber(b);
    mpfr_t t;
    // 24 bits is the precision of binary32. The quotients lie between 2^-44 and 2^52, well inside
    // the normal range, so mpfr_get_flt() is exact and the expected value is rounded just once.
    // Adding 1 to both draws keeps the denominator from being zero.
    mpfr_init2(t, 24);
    mpfr_set_q(t, r.to_mpq().get_mpq_t(), MPFR_RNDN);
    float want = mpfr_get_flt(t, MPFR_RNDN);
    mpfr_clear(t);
    EXPECT_EQ(pattern(IEEEFloat::from_number(r, kF32, IEEEFloat::ROUND_EVEN)),
              std::bit_cast<uint32_t>(want))
        << r.to_str();
  }
}

TEST(IEEEFloat, IntegerConversionsAndRound) {
  struct {
    const char* v;
    IEEEFloat::rounding_mode rm;
    long want;
  } ints[] = {{"5/2", IEEEFloat::ROUND_EVEN, 2},
              {"5/2", IEEEFloat::ROUND_PLUS_INF, 3},
              {"-5/2", IEEEFloat::ROUND_EVEN, -2},
              {"-5/2", IEEEFloat::ROUND_MINUS_INF, -3},
              {"7/2", IEEEFloat::ROUND_EVEN, 4},
              {"-7/2", IEEEFloat::ROUND_ZERO, -3}};
  for (const auto& c : ints) {
    for (Fmt f : {kF32, kHalf}) {
      IEEEFloat v = num(c.v, f);
      v.rm = c.rm;
      EXPECT_EQ(v.to_integer(0), c.want) << c.v;
    }
  }
  // A nonzero width wraps the rounded integer: 300 - 256 = 44. The value -3/2 is a tie that goes
  // to the even -2, which keeps its sign at width 8 and does not turn into 254.
  EXPECT_EQ(num("300", kF32).to_integer(8), 44);
  EXPECT_EQ(num("-3/2", kF32).to_integer(8), -2);
  IEEEFloat sub = bits(1, kF32, IEEEFloat::ROUND_PLUS_INF);
  EXPECT_EQ(sub.to_integer(8), 0);
  EXPECT_EQ(num("1000", kHalf).to_integer(16), 1000);

  // Rounding to an integral value keeps the sign even when the result is zero, so -2/5 becomes -0
  // and the tie 1/2 becomes +0.
  IEEEFloat r = drvk::round(num("-2/5", kF32));
  EXPECT_TRUE(r.is_zero() && r.get_sign());
  r = drvk::round(num("1/2", kF32));
  EXPECT_TRUE(r.is_zero() && !r.get_sign());
  EXPECT_EQ(drvk::round(num("3/2", kF32)).to_number(), 2);
  EXPECT_TRUE(drvk::round(bits(0x7F800000, kF32)).is_inf());
}

// ----- text
// -------------------------------------------------------------------

TEST(IEEEFloatText, ShortestDecimal) {
  // The text has just enough digits to identify the value in its own format, then plain zeros up
  // to the decimal point. 2^60 prints as 1152921504606847000 for binary64, and the float nearest
  // to 10^30 prints as 1 and thirty zeros although it is not exactly 10^30.
  struct {
    const char* v;
    Fmt f;
    const char* text;
  } cases[] = {
      {"1", kF32, "1"},
      {"1/10", kF32, "0.1"},
      {"3/10", kF32, "0.3"},
      {"100", kF32, "100"},
      {"1/1000", kF32, "0.001"},
      {"-5/2", kF32, "-2.5"},
      {"7", kF32, "7"},
      {"123.456", kF32, "123.456"},
      {"33554436", kF32, "33554436"},
      {"33554432", kF32, "33554432"},
      {"1e30", kF32, "1000000000000000000000000000000"},
      {"1/10", kF64, "0.1"},
      {"1/3", kF64, "0.3333333333333333"},
      {"1152921504606846976", kF64, "1152921504606847000"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(num(c.v, c.f).to_float_str(), c.text) << c.v;
  EXPECT_EQ(bits(0x7F7FFFFF, kF32).to_float_str(),
            "340282350000000000000000000000000000000");
  EXPECT_EQ(bits(1, kF32).to_float_str(), "0." + std::string(44, '0') + "1");
  EXPECT_EQ(bits(0x80000000, kF32).to_float_str(), "-0");
  EXPECT_EQ(bits(0, kF32).to_float_str(), "0");
  EXPECT_EQ(bits(0x3F800000, kF32).to_str(),
            "[8:23]1{0_01111111_00000000000000000000000}");
  EXPECT_EQ(bits(0xFF800001, kF32).to_str(),
            "[8:23]NaN{1_11111111_00000000000000000000001}");
  EXPECT_EQ(bits(0xFF800000, kF32).to_str(),
            "[8:23]-Inf{1_11111111_00000000000000000000000}");
  try {
    bits(0xFF800001, kF32).to_float_str();
    FAIL();
  } catch (const IEEEFloat::error& e) {
    EXPECT_STREQ(e.what(), "can't convert NaN to float str");
  }
  try {
    bits(0x7F800000, kF32).to_float_str();
    FAIL();
  } catch (const IEEEFloat::error& e) {
    EXPECT_STREQ(e.what(), "can't convert Infinity to float str");
  }
}

// Every printed value reads back to the same bits, powers of two included.
TEST(IEEEFloatText, PrintedValuesReadBack) {
  std::mt19937_64 rng(11);
  std::vector<uint32_t> f32;
  // At a power of two the neighbour below is only half as far away as the one above, so the digits
  // must be chosen from an asymmetric interval. Exponent fields 0 and 255 are left out because
  // they hold zero, subnormals and specials.
  for (uint32_t e = 1; e < 255; ++e) f32.push_back(e << 23);  // powers of two
  for (int i = 0; i < 3000; ++i) f32.push_back(static_cast<uint32_t>(rng()));
  f32.push_back(1);
  f32.push_back(0x007FFFFF);
  f32.push_back(0x00800000);
  for (uint32_t p : f32) {
    IEEEFloat v = bits(p, kF32);
    if (v.is_nan() || v.is_inf()) continue;
    std::string s = v.to_float_str();
    // strtof() reads straight to binary32. Going through a double would round twice and could hide
    // or invent a wrong last digit.
    float back = std::strtof(s.c_str(), nullptr);
    ASSERT_EQ(std::bit_cast<uint32_t>(back), p) << s;
  }
  std::vector<uint64_t> f64;
  for (uint64_t e = 1; e < 2047; e += 7) f64.push_back(e << 52);
  for (int i = 0; i < 3000; ++i) f64.push_back(rng());
  for (uint64_t p : f64) {
    IEEEFloat v = bits(p, kF64);
    if (v.is_nan() || v.is_inf()) continue;
    std::string s = v.to_float_str();
    double back = std::strtod(s.c_str(), nullptr);
    ASSERT_EQ(std::bit_cast<uint64_t>(back), p) << s;
  }
}

// ----- generic formats against MPFR ------------------------------------------

mpfr_rnd_t mpfr_mode(IEEEFloat::rounding_mode rm) {
  switch (rm) {
    case IEEEFloat::ROUND_EVEN:
      return MPFR_RNDN;
    case IEEEFloat::ROUND_ZERO:
      return MPFR_RNDZ;
    case IEEEFloat::ROUND_PLUS_INF:
      return MPFR_RNDU;
    default:
      return MPFR_RNDD;
  }
}

// MPFR emulation of format (e, m): precision m + 1, the exponent range of
// the format, and subnormalize after each operation.
class MpfrFormat {
 public:
  // MPFR's exponent range is library state, not part of a number, so the object must stay alive
  // while its format is in use, and two formats must not be active together. MPFR significands lie
  // in [1/2, 1), which makes its exponents one larger than the IEEE ones. For half, bias is 15 and
  // emin_ is -14, so the range is -23 to 16: the smallest subnormal 2^-24 is 1/2 * 2^-23. The old
  // limits are saved first for the destructor to restore.
  explicit MpfrFormat(Fmt f) : f_(f) {
    bias_ = (1L << (f.exp_width - 1)) - 1;
    emin_ = 1 - bias_;
    old_emin_ = mpfr_get_emin();
    old_emax_ = mpfr_get_emax();
    mpfr_set_emin(emin_ - static_cast<long>(f.mant_width) + 1);
    mpfr_set_emax(bias_ + 1);
  }
  ~MpfrFormat() {
    mpfr_set_emin(old_emin_);
    mpfr_set_emax(old_emax_);
  }
  long prec() const { return static_cast<long>(f_.mant_width) + 1; }

  // The exact value of a pattern, decoded here independently.
  void set(mpfr_t x, const IEEEFloat& v) const {
    unsigned long e = f_.exp_width, m = f_.mant_width;
    mpz_class p = v.get_bits().to_mpq().get_num();
    bool s = mpz_tstbit(p.get_mpz_t(), e + m);
    mpz_class field = (p >> m) & ((mpz_class(1) << e) - 1);
    mpz_class frac = p & ((mpz_class(1) << m) - 1);
    if (field == (mpz_class(1) << e) - 1) {
      if (frac != 0)
        mpfr_set_nan(x);
      else
        mpfr_set_inf(x, s ? -1 : 1);
      return;
    }
    if (field == 0 && frac == 0) {
      mpfr_set_zero(x, s ? -1 : 1);
      return;
    }
    // Subnormals use the exponent of the smallest normals but get no hidden bit. For half, 0x3C01
    // has field 15 and fraction 1, so the exponent is 0, the significand is 1025 and the value is
    // 1025 * 2^-10.
    long exp = field == 0 ? emin_ : field.get_si() - bias_;
    if (field != 0) frac += mpz_class(1) << m;
    mpfr_set_z_2exp(x, frac.get_mpz_t(), exp - static_cast<long>(m),
                    MPFR_RNDN);  // exact in precision m+1
    if (s) mpfr_neg(x, x, MPFR_RNDN);
  }

  // The pattern of an MPFR value that lies in the format.
  QNumber pattern(mpfr_t x) const {
    unsigned long e = f_.exp_width, m = f_.mant_width;
    QNumber sign = mpfr_signbit(x) ? BVNumber::pow2(e + m) : QNumber();
    QNumber inf = (BVNumber::pow2(e) - 1) * BVNumber::pow2(m);
    // MPFR keeps no usable NaN sign or payload, so the canonical pattern is returned without
    // looking at the sign.
    if (mpfr_nan_p(x)) return inf + 1 + BVNumber::pow2(e + m);
    if (mpfr_inf_p(x)) return inf + sign;
    if (mpfr_zero_p(x)) return sign;
    mpz_class mant;
    long k = mpfr_get_z_2exp(mant.get_mpz_t(), x);
    mant = abs(mant);
    long len = static_cast<long>(mpz_sizeinbase(mant.get_mpz_t(), 2));
    // The exponent of the leading bit, which decides between normal and subnormal. For 1.5 in
    // half, MPFR returns 1536 * 2^-10, so lead is 0 and the field is 15; removing the hidden 1024
    // leaves 512, and the pattern is 0x3E00.
    long lead = len - 1 + k;
    mpz_class field = 0, frac;
    // The weight of the last fraction bit, which stops shrinking once the value is subnormal. For
    // 2^-24 in half, mant is 1024 and k is -34, so the shift by 10 leaves fraction 1 with field 0.
    long lsb = lead >= emin_ ? lead - static_cast<long>(m)
                             : emin_ - static_cast<long>(m);
    if (k >= lsb)
      frac = mant << (k - lsb);
    else
      frac = mant >> (lsb - k);  // only trailing zeros go
    if (lead >= emin_) {
      field = lead + bias_;
      frac -= mpz_class(1) << m;
    }
    mpz_class p = (field << m) + frac;
    return QNumber(p, mpz_class(1)) + sign;
  }

 private:
  Fmt f_;
  long bias_, emin_;
  mpfr_exp_t old_emin_, old_emax_;
};

QNumber random_pattern(std::mt19937_64& rng, Fmt f) {
  unsigned long e = f.exp_width, m = f.mant_width, w = e + m + 1;
  QNumber inf = (BVNumber::pow2(e) - 1) * BVNumber::pow2(m);
  QNumber p;
  // Five of the eight cases aim at the edges where rounding and special handling change: zero and
  // the smallest subnormals, the largest subnormals, infinity and the largest finite value, NaNs,
  // and 1 with its next neighbours. The NaN case adds up to 2 to the infinity pattern, so the
  // fraction must be at least 2 bits wide.
  switch (rng() % 8) {
    case 0:
      p = QNumber(static_cast<long>(rng() % 3));
      break;  // 0 and tiny
    case 1:
      p = BVNumber::pow2(m) - static_cast<long>(1 + rng() % 2);
      break;
    case 2:
      p = inf - static_cast<long>(rng() % 2);
      break;  // inf, max finite
    case 3:
      p = inf + static_cast<long>(1 + rng() % 2);
      break;  // NaNs
    case 4:   // near one
      p = BVNumber::pow2(e - 1) * BVNumber::pow2(m) - BVNumber::pow2(m) +
          static_cast<long>(rng() % 4);
      break;
    default:
      // Builds the number from 60-bit pieces, because a single draw cannot fill formats such as
      // (15, 112). Shifting by 4 also keeps each piece nonnegative as a long.
      for (unsigned long i = 0; i < w; i += 60)
        p = p * BVNumber::pow2(60) + QNumber(static_cast<long>(rng() >> 4));
      BVNumber::trim(p, w - 1);
  }
  if (rng() & 1) p += BVNumber::pow2(e + m);
  return p;
}

// A failed ASSERT leaves only this helper, so a test that checks several formats goes on with the
// next one.
void check_against_mpfr(Fmt f, int samples) {
  MpfrFormat mf(f);
  std::mt19937_64 rng(f.exp_width * 1000 + f.mant_width);
  mpfr_t a, b, r;
  mpfr_inits2(mf.prec(), a, b, r, static_cast<mpfr_ptr>(nullptr));
  for (int i = 0; i < samples; ++i) {
    IEEEFloat x = IEEEFloat::from_bits(random_pattern(rng, f), f);
    IEEEFloat y = IEEEFloat::from_bits(random_pattern(rng, f), f);
    // binary32 and binary64 are held generically so that the generic path
    // is the one measured.
    x.self_specialize_repr(IEEEFloat::REPR_GENERIC);
    y.self_specialize_repr(IEEEFloat::REPR_GENERIC);
    for (auto rm : kModes) {
      mpfr_rnd_t rnd = mpfr_mode(rm);
      x.rm = rm;
      mf.set(a, x);
      mf.set(b, y);
      for (int op = 0; op < 6; ++op) {
        // The operators work in place, so each operation starts from a fresh copy of x, which also
        // brings along the rounding mode set above.
        IEEEFloat got = x;
        int inex;
        switch (op) {
          case 0:
            got += y;
            inex = mpfr_add(r, a, b, rnd);
            break;
          case 1:
            got -= y;
            inex = mpfr_sub(r, a, b, rnd);
            break;
          case 2:
            got *= y;
            inex = mpfr_mul(r, a, b, rnd);
            break;
          case 3:
            got /= y;
            inex = mpfr_div(r, a, b, rnd);
            break;
          case 4:
            got.sqrt();
            inex = mpfr_sqrt(r, a, rnd);
            break;
          default:
            got = drvk::round(x);
            inex = mpfr_rint(r, a, rnd);
        }
        // MPFR has rounded to full precision, but a subnormal result has fewer bits and needs
        // rounding again. The ternary value inex tells in which direction the first rounding went,
        // so the final result equals a single rounding. It must come from the operation just done,
        // with the same mode.
        mpfr_subnormalize(r, inex, rnd);
        QNumber want = mf.pattern(r);
        if (mpfr_nan_p(r)) {
          ASSERT_TRUE(got.is_nan()) << "op " << op << " " << x.to_str() << " "
                                    << y.to_str() << " got " << got.to_str();
          continue;
        }
        ASSERT_EQ(got.get_bits(), want)
            << "op " << op << " mode " << rm << " " << x.to_str() << " "
            << y.to_str() << " got " << got.to_str() << " want "
            << IEEEFloat::from_bits(want, f).to_str();
      }
      // Conversions from and to rationals.
      if (!x.is_nan() && !x.is_inf() && !y.is_nan() && !y.is_inf() &&
          !y.is_zero()) {
        // The quotient of two values of the format is rarely representable itself, so
        // from_number() really has to round, and it also reaches overflow and underflow. A zero y
        // is excluded because it is the divisor.
        QNumber q = x.to_number() / y.to_number();
        mpq_class mq = q.to_mpq();
        mpfr_t exact;
        mpfr_init2(exact, mf.prec());
        mpq_class exact_x = 0;
        if (!mpfr_zero_p(a)) mpfr_get_q(exact_x.get_mpq_t(), a);
        ASSERT_EQ(x.to_number().to_mpq(), exact_x) << x.to_str();
        int inex = mpfr_set_q(exact, mq.get_mpq_t(), rnd);
        mpfr_subnormalize(exact, inex, rnd);
        IEEEFloat got = IEEEFloat::from_number(q, f, rm);
        QNumber want = mf.pattern(exact);
        if (q.sign() == 0) want = QNumber();  // from_number gives +0
        ASSERT_EQ(got.get_bits(), want)
            << "from_number " << q.to_str() << " mode " << rm;
        mpfr_clear(exact);
      }
    }
  }
  mpfr_clears(a, b, r, static_cast<mpfr_ptr>(nullptr));
}

// set_format from `from` to `to`: the exact source value rounded once by
// MPFR in the target format.
void check_conversion(Fmt from, Fmt to, int samples) {
  std::mt19937_64 rng(from.mant_width * 31 + to.mant_width);
  // MPFR is set up for the target format only. The source value therefore comes in as a rational
  // through to_number(), which the random tests check separately against MPFR for several formats.
  MpfrFormat mf(to);
  mpfr_t r;
  mpfr_init2(r, mf.prec());
  for (int i = 0; i < samples; ++i) {
    IEEEFloat x = IEEEFloat::from_bits(random_pattern(rng, from), from);
    for (auto rm : kModes) {
      IEEEFloat got = x;
      got.rm = rm;
      got.set_format(to);
      ASSERT_EQ(got.get_repr(), IEEEFloat::get_best_repr(to));
      ASSERT_EQ(got.rm, rm);
      if (x.is_nan()) {
        ASSERT_TRUE(got.is_nan());
        continue;
      }
      QNumber want;
      // Rationals have neither infinity nor a negative zero, so these expected patterns are built
      // directly in the target format with the sign of the source.
      if (x.is_inf() || x.is_zero()) {
        IEEEFloat w(to, IEEEFloat::ROUND_EVEN);
        if (x.is_inf())
          w.self_inf(x.get_sign());
        else
          w.self_zero(x.get_sign());
        want = w.get_bits();
      } else {
        mpq_class q = x.to_number().to_mpq();
        int inex = mpfr_set_q(r, q.get_mpq_t(), mpfr_mode(rm));
        mpfr_subnormalize(r, inex, mpfr_mode(rm));
        want = mf.pattern(r);
      }
      ASSERT_EQ(got.get_bits(), want)
          << x.to_str() << " to [" << to.exp_width << ":" << to.mant_width
          << "] mode " << rm;
    }
  }
  mpfr_clear(r);
}

TEST(IEEEFloatMpfr, FormatConversions) {
  // The pairs cover narrowing, where overflow, subnormals and ties occur, and widening, which must
  // be exact. Going from (15, 112) to (3, 4) pushes most ordinary values out of range, and (4, 62)
  // has a source pattern of 67 bits.
  check_conversion(Fmt(11, 52), Fmt(5, 10), 2000);
  check_conversion(Fmt(11, 52), Fmt(8, 23), 2000);
  check_conversion(Fmt(8, 23), Fmt(11, 52), 1000);
  check_conversion(Fmt(5, 10), Fmt(15, 112), 1000);
  check_conversion(Fmt(15, 112), Fmt(11, 52), 1000);
  check_conversion(Fmt(15, 112), Fmt(3, 4), 1000);
  check_conversion(Fmt(4, 62), Fmt(8, 23), 1000);
}

// The printed text of generic formats, read by MPFR with one rounding to
// nearest in the same format, gives the same value; huge and tiny
// magnitudes print all their positional zeros.
void check_printing(Fmt f, int samples) {
  std::mt19937_64 rng(f.exp_width * 7 + f.mant_width);
  MpfrFormat mf(f);
  mpfr_t r;
  mpfr_init2(r, mf.prec());
  for (int i = 0; i < samples; ++i) {
    IEEEFloat x = IEEEFloat::from_bits(random_pattern(rng, f), f);
    if (x.is_nan() || x.is_inf()) continue;
    std::string text = x.to_float_str();
    ASSERT_EQ(text.find_first_of("eE"), std::string::npos);
    // The text is generally not the exact value, only close enough to round back to it. Subnormal
    // values again need the ternary result for a single rounding.
    int inex = mpfr_strtofr(r, text.c_str(), nullptr, 10, MPFR_RNDN);
    mpfr_subnormalize(r, inex, MPFR_RNDN);
    ASSERT_EQ(mf.pattern(r), x.get_bits()) << text;
  }
  mpfr_clear(r);
}

TEST(IEEEFloatMpfr, PrintedValuesReadBack) {
  check_printing(Fmt(3, 4), 500);
  check_printing(kHalf, 1000);
  check_printing(Fmt(15, 112), 200);
  Fmt quad(15, 112);
  QNumber max_finite = (BVNumber::pow2(15) - 1) * BVNumber::pow2(112) - 1;
  std::string big = IEEEFloat::from_bits(max_finite, quad).to_float_str();
  EXPECT_EQ(big.size(), 4933u);  // 1.18973...e4932
  // The smallest subnormal is about 6.475 * 10^-4966 and its neighbours are zero and twice that,
  // so one digit identifies it and 6 is the closest.
  std::string tiny = IEEEFloat::from_bits(QNumber(1), quad).to_float_str();
  EXPECT_EQ(tiny, "0." + std::string(4965, '0') + "6");  // 6.4751...e-4966
}

TEST(IEEEFloatMpfr, TinyFormats) {
  // Format (2, 2) has only 32 patterns and a largest finite value of 3.5, so overflow, subnormals
  // and ties turn up in ordinary operations.
  check_against_mpfr(Fmt(2, 2), 3000);
  check_against_mpfr(Fmt(3, 4), 3000);
}
TEST(IEEEFloatMpfr, HalfPrecision) { check_against_mpfr(kHalf, 3000); }
TEST(IEEEFloatMpfr, DoubleFormatOnTheGenericPath) {
  check_against_mpfr(Fmt(11, 52), 1500);
}
// Formats wider than a word take the rational path.
TEST(IEEEFloatMpfr, QuadPrecision) { check_against_mpfr(Fmt(15, 112), 600); }
TEST(IEEEFloatMpfr, WideFormatsWithSmallExponents) {
  check_against_mpfr(Fmt(4, 62), 1000);
}
// The word path changes its intermediate widths at these significand widths.
TEST(IEEEFloatMpfr, WordPathWidthBoundaries) {
  // With the hidden bit these significands have 29 to 32 and 59 to 61 bits. Two 32-bit
  // significands give a product of up to 64 bits, and (3, 60) with its sign fills exactly 64 bits.
  for (Fmt f : {Fmt(8, 28), Fmt(8, 29), Fmt(8, 30), Fmt(8, 31), Fmt(2, 58),
                Fmt(2, 59), Fmt(3, 60), Fmt(12, 31)})
    check_against_mpfr(f, 400);
}

}  // namespace
