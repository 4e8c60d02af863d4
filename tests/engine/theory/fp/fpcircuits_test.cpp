// The floating-point circuits evaluated on constants, exhaustively over
// small formats, against MPFR.

#include "engine/theory/fp/fpcircuits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/theory/fp/fpconstword.h"
#include "tests/engine/theory/fp/mpfrref.h"

namespace drvk::fp {
namespace {

using test::MpfrRef;
using U = MpfrRef::U;
using CW = ConstWordBuilder::W;

// Each pair gives exponent bits, then stored fraction bits; with the sign, that makes words of 6
// to 8 bits. The largest value list, for (4,3), has 256 - 14 + 1 = 243 entries, so trying all
// pairs stays affordable.
const FpFormat kSmall[] = {{3, 2}, {2, 3}, {3, 3}, {4, 3}, {3, 4}, {2, 4}};

// Prints the low 64 bits, which is enough for the widest format used here, the 64-bit double.
std::string hex(U v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%#llx", static_cast<unsigned long long>(v));
  return buf;
}

// An exponent field of all ones with a zero fraction is an infinity, hence the second condition.
// In (3,2), 0x1c is +oo and 0x1d is a NaN. The sign bit plays no part.
bool is_nan(U v, FpFormat f) {
  const U E = (v >> f.m) & ((U{1} << f.e) - 1);
  return E == (U{1} << f.e) - 1 && (v & ((U{1} << f.m) - 1)) != 0;
}

// Every value of the format, with the canonical NaN as its only NaN.
std::vector<U> values(FpFormat f) {
  std::vector<U> out;
  for (U v = 0; v < (U{1} << f.width()); ++v)
    if (!is_nan(v, f)) out.push_back(v);
  // The canonical NaN has the sign set, an all-ones exponent and fraction 1, which is 32 + 28 + 1
  // = 0x3d in (3,2). It must stay last, because the comparison test fetches it with back().
  out.push_back((U{1} << (f.e + f.m)) | (((U{1} << f.e) - 1) << f.m) | 1);
  return out;
}

// The circuits are constructed from `b`, so `b` has to be declared before `c`.
struct Fixture {
  ConstWordBuilder b;
  FpCircuits<ConstWordBuilder> c{b};
  MpfrRef ref;
  CW w(U v, unsigned n) { return ConstWordBuilder::mk(v, n); }
};

// The circuit's result equals the reference's: NaN by class, all else bit
// for bit.
::testing::AssertionResult same(U got, U want, FpFormat f) {
  // Outside the NaN class the bits decide, so a zero of the wrong sign is a failure although the
  // two zeros compare equal as numbers.
  if (is_nan(got, f) && is_nan(want, f)) return ::testing::AssertionSuccess();
  if (got == want) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "got " << hex(got) << " want " << hex(want);
}

TEST(FpCircuits, ArithmeticEqualsMpfrOnSmallFormats) {
  Fixture x;
  // The order here, in `names` and in the switch below must agree, since `k` selects from all
  // three.
  const MpfrRef::Op ops[] = {MpfrRef::kAdd, MpfrRef::kSub, MpfrRef::kMul,
                             MpfrRef::kDiv};
  const char* names[] = {"add", "sub", "mul", "div"};
  for (FpFormat f : kSmall) {
    const std::vector<U> vals = values(f);
    for (unsigned rm = 0; rm < 4; ++rm)
      for (int k = 0; k < 4; ++k) {
        // Limits the output to three reports per format, rounding mode and operation. Later
        // mismatches are silent, but the test has failed by then.
        int failures = 0;
        for (U a : vals)
          for (U bb : vals) {
            const CW A = x.w(a, f.width()), B = x.w(bb, f.width());
            const CW R = x.w(rm, 2);
            for (int sym = 0; sym < 2; ++sym) {
              // Runs each case twice: once with the mode also passed as a plain number, once with
              // -1, where the word R alone carries it. Both must give the reference's result.
              const int rc = sym == 0 ? static_cast<int>(rm) : -1;
              CW r;
              switch (k) {
                case 0:
                  r = x.c.add(R, rc, A, B, f, false);
                  break;
                case 1:
                  // Subtraction is the adder with its last argument set, not a circuit of its own.
                  r = x.c.add(R, rc, A, B, f, true);
                  break;
                case 2:
                  r = x.c.mul(R, rc, A, B, f);
                  break;
                default:
                  r = x.c.div(R, rc, A, B, f);
                  break;
              }
              const U want = x.ref.arith(ops[k], rm, a, bb, f);
              const auto ok = same(r.v, want, f);
              if (!ok && ++failures <= 3)
                ADD_FAILURE()
                    << names[k] << " (" << f.e << "," << f.m << ") rm " << rm
                    << (sym ? " symbolic " : " ") << hex(a) << " " << hex(bb)
                    << ": " << ok.message();
            }
          }
      }
  }
}

TEST(FpCircuits, UnaryOperationsEqualMpfrOnSmallFormats) {
  Fixture x;
  for (FpFormat f : kSmall)
    for (unsigned rm = 0; rm < 4; ++rm)
      for (U a : values(f)) {
        const CW A = x.w(a, f.width()), R = x.w(rm, 2);
        for (int rc : {static_cast<int>(rm), -1}) {
          // The reference's arith takes two operands, so unary operations pass `a` twice.
          EXPECT_TRUE(same(x.c.sqrt(R, rc, A, f).v,
                           x.ref.arith(MpfrRef::kSqrt, rm, a, a, f), f))
              << "sqrt (" << f.e << "," << f.m << ") rm " << rm << " "
              << hex(a);
          EXPECT_TRUE(same(x.c.round_to_integral(R, rc, A, f).v,
                           x.ref.arith(MpfrRef::kRint, rm, a, a, f), f))
              << "rti (" << f.e << "," << f.m << ") rm " << rm << " " << hex(a);
          for (FpFormat g : kSmall) {
            if (g.e == f.e && g.m == f.m) continue;
            // The result is a word of the target format, so it is the target `g` that decides what
            // counts as a NaN here.
            EXPECT_TRUE(
                same(x.c.cast(R, rc, A, f, g).v, x.ref.cast(rm, a, f, g), g))
                << "cast (" << f.e << "," << f.m << ")->(" << g.e << "," << g.m
                << ") rm " << rm << " " << hex(a);
          }
        }
      }
}

TEST(FpCircuits, FromBitVectorsEqualMpfr) {
  Fixture x;
  for (FpFormat f : kSmall)
    for (unsigned w : {1u, 2u, 3u, 5u, 8u})
      for (unsigned rm = 0; rm < 4; ++rm)
        for (U v = 0; v < (U{1} << w); ++v)
          for (bool sgn : {false, true}) {
            if (sgn && w == 1) continue;
            // Reads the word as two's complement when signed: for w = 3 and v = 5 the top bit is
            // set, so the value is 5 - 8 = -3, while the unsigned reading stays 5. Width one is
            // tested as unsigned only.
            const std::int64_t val =
                sgn && ((v >> (w - 1)) & 1)
                    ? static_cast<std::int64_t>(v) - (1ll << w)
                    : static_cast<std::int64_t>(v);
            const CW r = x.c.from_bv(x.w(rm, 2), -1, x.w(v, w), f, sgn);
            EXPECT_TRUE(same(r.v, x.ref.from_int(rm, val, f), f))
                << (sgn ? "sbv" : "ubv") << w << " (" << f.e << "," << f.m
                << ") rm " << rm << " " << val;
          }
}

TEST(FpCircuits, ComparisonsClassesAndSignsEqualMpfr) {
  Fixture x;
  for (FpFormat f : kSmall) {
    const std::vector<U> vals = values(f);
    // As the list holds a single NaN pattern, comparing words with it is a full NaN test in this
    // function.
    const U nan = vals.back();
    for (U a : vals) {
      const CW A = x.w(a, f.width());
      // The comparison code is read as -1 for less and 0 for equal. Comparing with the word 0
      // gives 0 for both zeros, which is why the zero and subnormal checks use it instead of the
      // bits.
      const int cz = x.ref.compare(a, 0, f);
      const bool anan = a == nan;
      const bool sneg = ((a >> (f.e + f.m)) & 1) != 0;
      const U E = (a >> f.m) & ((U{1} << f.e) - 1);
      EXPECT_EQ(x.c.is_nan(A, f).v, anan);
      EXPECT_EQ(x.c.is_zero(A, f).v, cz == 0);
      EXPECT_EQ(x.c.is_inf(A, f).v, !anan && E == (U{1} << f.e) - 1);
      // A zero exponent field covers zeros and subnormals alike, so zeros are excluded by the
      // comparison. In (3,2), 0x01 is subnormal and 0x04 is the smallest normal.
      EXPECT_EQ(x.c.is_subnormal(A, f).v, cz != 0 && E == 0);
      EXPECT_EQ(x.c.is_normal(A, f).v, E != 0 && E != (U{1} << f.e) - 1);
      // The canonical NaN has its sign bit set, yet it must count as neither negative nor
      // positive.
      EXPECT_EQ(x.c.is_neg(A, f).v, !anan && sneg);
      EXPECT_EQ(x.c.is_pos(A, f).v, !anan && !sneg);
      const U flip = U{1} << (f.e + f.m);
      // Compared bit for bit, not through same(): negation and absolute value must return the
      // canonical NaN unchanged, whereas flipping or clearing its sign would give another NaN
      // pattern.
      EXPECT_EQ(x.c.neg(A, f).v, anan ? nan : a ^ flip);
      EXPECT_EQ(x.c.abs(A, f).v, anan ? nan : a & ~flip);
      for (U bb : vals) {
        const CW B = x.w(bb, f.width());
        const int c = x.ref.compare(a, bb, f);
        EXPECT_EQ(x.c.fp_lt(A, B, f).v, c == -1) << hex(a) << " " << hex(bb);
        EXPECT_EQ(x.c.fp_le(A, B, f).v, c == -1 || c == 0);
        EXPECT_EQ(x.c.fp_eq(A, B, f).v, c == 0);
        for (int mode = 0; mode < 4; ++mode)
          for (bool is_max : {false, true}) {
            // Zeros of opposite sign compare equal, so the choice between them is computed apart
            // and handed to min_max. Mode 0 expects +0 for max and -0 for min, mode 1 expects +0,
            // mode 2 the first operand and mode 3 the second.
            const CW zc = x.c.zero_case(A, B, f, is_max, mode);
            // With one NaN operand the expected result is the other operand; with two it is the
            // NaN.
            const U got = x.c.min_max(A, B, f, is_max, zc).v;
            U want;
            if (anan)
              want = bb;
            else if (bb == nan)
              want = a;
            else if (c == 0 && a != bb) {  // opposite zeros
              // Other equal values share one bit pattern, so equal operands with different words
              // must be the two zeros. The sign bit of `a` then tells which is which.
              const U pos = a & flip ? bb : a, negz = a & flip ? a : bb;
              const U modes[4] = {is_max ? pos : negz, pos, a, bb};
              want = modes[mode];
            } else
              want = (c == -1) == is_max ? bb : a;
            EXPECT_EQ(got, want) << (is_max ? "max " : "min ") << mode << " "
                                 << hex(a) << " " << hex(bb);
          }
      }
    }
  }
}

TEST(FpCircuits, FromIeeeBitsReadsEveryNanAsTheCanonicalOne) {
  Fixture x;
  const FpFormat f{3, 2};
  // Covers all 64 words of the format. Six are NaNs, 0x1d to 0x1f and 0x3d to 0x3f, and must
  // become 0x3d; the rest, infinities included, must pass through unchanged.
  for (U v = 0; v < 64; ++v) {
    const U got = x.c.from_ieee(x.w(v, 6), f).v;
    EXPECT_EQ(got, is_nan(v, f) ? U{0x3d} : v);
  }
}

}  // namespace
}  // namespace drvk::fp

namespace drvk::fp {
namespace {

// The four fraction widths differ, so later code tells these formats apart by `m` alone. Half and
// bfloat have the same total width, so that would not separate them.
const FpFormat kHalf{5, 10}, kBfloat{8, 7}, kSingle{8, 23}, kDouble{11, 52};

// Edge values of a format: zeros, the extreme subnormals and normals, one
// and its neighbours, infinities, the canonical NaN; then random words.
std::vector<U> samples(FpFormat f, unsigned count, std::uint64_t seed) {
  const U sgn = U{1} << (f.e + f.m), fr = (U{1} << f.m) - 1;
  // `expone` is the pattern of 1.0, the bias in the exponent field over a zero fraction: 0x3c00
  // for half, where `inf` is 0x7c00.
  const U expone = U{f.bias()} << f.m, inf = ((U{1} << f.e) - 1) << f.m;
  // Adjacent words are adjacent values, so fr is the largest subnormal, fr + 1 the smallest normal
  // and inf - 1 the largest finite value. The last entry has exponent field 2 and a full fraction,
  // 0x0bff in half.
  std::vector<U> base = {0,
                         1,
                         2,
                         fr,
                         fr + 1,
                         fr + 2,
                         expone,
                         expone + 1,
                         expone - 1,
                         inf - 1,
                         inf - 2,
                         inf,
                         inf | 1,
                         expone + (fr >> 1),
                         (U{1} << f.m) * 3 - 1};
  std::vector<U> out;
  for (U v : base) {
    out.push_back(v);
    out.push_back(v | sgn);
  }
  std::uint64_t s = seed;
  // Every third word gets the bias with its low three bits randomly toggled as exponent field. For
  // half that is 15 ^ 0..7, so fields 8 to 15 and magnitudes from 2^-7 up to just below 2.
  // Operands this close overlap in additions instead of one vanishing against the other.
  for (unsigned i = 0; i < count; ++i) {
    // A linear congruential step that wraps modulo 2^64, so a given seed yields the same samples
    // in each run.
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    U v = s ^ (static_cast<U>(s >> 17) << 64);
    // For double this shifts by 64, which works because U is wider than 64 bits.
    v &= (U{1} << f.width()) - 1;
    // Keep some results near each other's exponents.
    if (i % 3 == 0)
      v = (v & ~(((U{1} << f.e) - 1) << f.m)) |
          (expone ^ ((s >> 40) & 7) << f.m);
    out.push_back(is_nan(v, f) ? (sgn | inf | 1) : v);
  }
  return out;
}

TEST(FpCircuits, SampledStandardFormatsEqualMpfr) {
  Fixture x;
  const MpfrRef::Op ops[] = {MpfrRef::kAdd, MpfrRef::kSub, MpfrRef::kMul,
                             MpfrRef::kDiv};
  for (FpFormat f : {kHalf, kBfloat, kSingle, kDouble}) {
    // Gives 30 edge values, 15 patterns in both signs, plus 60 random words: 90 values and 8100
    // operand pairs per format and mode. Seeding with `m` gives each format its own sequence.
    const std::vector<U> vals = samples(f, 60, f.m);
    for (unsigned rm = 0; rm < 4; ++rm) {
      const CW R = x.w(rm, 2);
      for (U a : vals) {
        const CW A = x.w(a, f.width());
        EXPECT_TRUE(same(x.c.sqrt(R, -1, A, f).v,
                         x.ref.arith(MpfrRef::kSqrt, rm, a, a, f), f))
            << "sqrt " << f.m << " " << hex(a);
        EXPECT_TRUE(same(x.c.round_to_integral(R, -1, A, f).v,
                         x.ref.arith(MpfrRef::kRint, rm, a, a, f), f))
            << "rti " << f.m << " " << hex(a);
        for (FpFormat g : {kHalf, kBfloat, kSingle, kDouble}) {
          if (g.m == f.m) continue;
          EXPECT_TRUE(
              same(x.c.cast(R, -1, A, f, g).v, x.ref.cast(rm, a, f, g), g))
              << "cast " << f.m << "->" << g.m << " rm " << rm << " " << hex(a);
        }
        for (U bb : vals) {
          const CW B = x.w(bb, f.width());
          // Listed in the order of `ops`, since `k` indexes both.
          const CW got[4] = {x.c.add(R, -1, A, B, f, false),
                             x.c.add(R, -1, A, B, f, true),
                             x.c.mul(R, -1, A, B, f), x.c.div(R, -1, A, B, f)};
          for (int k = 0; k < 4; ++k)
            EXPECT_TRUE(same(got[k].v, x.ref.arith(ops[k], rm, a, bb, f), f))
                << "op " << k << " m " << f.m << " rm " << rm << " " << hex(a)
                << " " << hex(bb);
        }
      }
    }
  }
}

// Results that narrow exponent words or a late padding of the significand
// get wrong.
TEST(FpCircuits, WideSignificandsAndNarrowExponents) {
  Fixture x;
  // The word `bits` is a pattern of `from`. The first case has exponent field 107 and fraction 5,
  // so 2^-20 * 133/128; in steps of 2^-24, half's smallest subnormal, that is 16.625, which rounds
  // to 17 at nearest and 16 toward zero. The third case lies just above half a step, so losing its
  // lowest fraction bit would turn it into a tie.
  struct Case {
    const char* what;
    FpFormat from, to;
    U bits;
  };
  // bfloat16 values that are binary16 subnormals, and the largest bfloat16
  // below 65520 (65504 in RTZ, +oo in RNE).
  const Case casts[] = {
      {"2^-20 * (1 + 5/128)", kBfloat, kHalf, (U{127 - 20} << 7) | 5},
      {"2^-24 * 1.5", kBfloat, kHalf, (U{127 - 24} << 7) | 64},
      {"2^-25 * 1.0078125", kBfloat, kHalf, (U{127 - 25} << 7) | 1},
      {"65280", kBfloat, kHalf, (U{127 + 15} << 7) | 0x7f},
      {"2^-130", kBfloat, kBfloat, 0},
  };
  for (const Case& c : casts)
    for (unsigned rm = 0; rm < 4; ++rm)
      EXPECT_TRUE(same(
          x.c.cast(x.w(rm, 2), -1, x.w(c.bits, c.from.width()), c.from, c.to).v,
          x.ref.cast(rm, c.bits, c.from, c.to), c.to))
          << c.what << " rm " << rm;
  // The full 32-bit word overflows binary16.
  for (unsigned rm = 0; rm < 4; ++rm)
    EXPECT_TRUE(
        same(x.c.from_bv(x.w(rm, 2), -1, x.w(0xFFFFFFFFu, 32), kHalf, false).v,
             x.ref.from_int(rm, 0xFFFFFFFFll, kHalf), kHalf))
        << "to_fp_unsigned rm " << rm;
  // Tiny bfloat16 values round to zero or one.
  for (unsigned rm = 0; rm < 4; ++rm)
    for (U v : {U{1}, U{0x7f}, U{0x8001}, U{(127 - 3) << 7}})
      EXPECT_TRUE(
          same(x.c.round_to_integral(x.w(rm, 2), rm, x.w(v, 16), kBfloat).v,
               x.ref.arith(MpfrRef::kRint, rm, v, v, kBfloat), kBfloat))
          << "rti " << hex(v) << " rm " << rm;
  // (4,11): the difference of the two smallest normals; (3,7), (3,10),
  // (4,11): subnormal times subnormal.
  for (FpFormat f : {FpFormat{4, 11}, FpFormat{3, 7}, FpFormat{3, 10}})
    for (unsigned rm = 0; rm < 4; ++rm) {
      // n2 - n1 is exactly one subnormal step, the word 1, after all leading bits cancel. `sub` is
      // three steps: in (3,7) a step is 2^-9, so its square is 9 * 2^-18, about 0.018 of a step,
      // and the rounding mode alone decides between zero and one step.
      const U n1 = U{1} << f.m, n2 = n1 + 1, sub = 3;
      const CW R = x.w(rm, 2);
      EXPECT_TRUE(same(
          x.c.add(R, -1, x.w(n2, f.width()), x.w(n1, f.width()), f, true).v,
          x.ref.arith(MpfrRef::kSub, rm, n2, n1, f), f));
      EXPECT_TRUE(
          same(x.c.mul(R, -1, x.w(sub, f.width()), x.w(sub, f.width()), f).v,
               x.ref.arith(MpfrRef::kMul, rm, sub, sub, f), f))
          << f.e << "," << f.m << " rm " << rm;
    }
}

}  // namespace
}  // namespace drvk::fp
