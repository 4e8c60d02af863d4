// Software binary32/binary64 arithmetic.
//
// One template serves both widths. Every operation forms its result exactly,
// or exactly enough: the significands are widened into a word with at least
// three bits below the final precision (double width for products, quotients
// and roots, 64 bits for sums), and whatever is shifted out or left as a
// remainder is folded into the lowest bit ("jamming"), which is all that
// round-to-nearest and the directed roundings need to see. One
// routine then normalises, rounds and packs, raising the flags of IEEE 754:
// overflow, underflow (tiny after rounding, and inexact) and inexact.

#include "engine/utils/softfloat.h"

#include <cstdint>
#include <utility>

namespace drvk::swflt {

// Plain globals shared by both widths and all callers. To learn the flags of a single operation,
// clear float_exception_flags before it, since float_raise only ORs bits in.
signed char float_exception_flags = 0;
signed char float_detect_tininess = 0;

void float_raise(signed char flags) { float_exception_flags |= flags; }

namespace {

using u128 = unsigned __int128;

// x must not be 0, for which the builtin is undefined. This is why zeros are filtered out before
// unpack_normalized and round_pack are called.
int top_bit(uint64_t x) { return 63 - __builtin_clzl(x); }
int top_bit(u128 x) {
  uint64_t hi = static_cast<uint64_t>(x >> 64);
  return hi != 0 ? 64 + top_bit(hi) : top_bit(static_cast<uint64_t>(x));
}

// U holds the packed bits and W is a word of twice that width for intermediate results; E and M
// are the exponent and fraction widths. Inside the operations a finite value is an integer
// significand times 2^lsb. With E = 8 and M = 23, kBias is 127 and kEmin is -126.
template <class U, class W, int E, int M>
struct Format {
  static constexpr int kBits = 1 + E + M;
  static constexpr int kWideBits = sizeof(W) * 8;
  static constexpr int64_t kBias = (int64_t{1} << (E - 1)) - 1;
  static constexpr int64_t kEmin = 1 - kBias;  // exponent of the leading bit
  static constexpr int64_t kEmax = kBias;
  static constexpr U kSignBit = U{1} << (E + M);
  static constexpr U kFracMask = (U{1} << M) - 1;
  static constexpr U kExpMask = ((U{1} << E) - 1) << M;
  static constexpr U kQuietBit = U{1} << (M - 1);
  static constexpr U kInf = kExpMask;
  static constexpr U kDefaultNaN = kSignBit | kExpMask | 1;
  static constexpr U kMaxFinite = kExpMask - 1;

  static bool sign(U a) { return (a & kSignBit) != 0; }
  static int64_t exp_field(U a) { return (a & kExpMask) >> M; }
  static U frac(U a) { return a & kFracMask; }
  static bool is_nan(U a) { return (a & kExpMask) == kExpMask && frac(a); }
  static bool is_snan(U a) { return is_nan(a) && !(a & kQuietBit); }
  static bool is_inf(U a) { return (a & ~kSignBit) == kInf; }
  static bool is_zero(U a) { return (a & ~kSignBit) == 0; }

  // Significand with the hidden bit and the exponent of its lowest bit.
  static void unpack(U a, W* sig, int64_t* lsb) {
    // A binary32 1.0 has exponent field 127 and unpacks to 2^23 with lsb -23. Field 0 has no
    // hidden bit but uses the exponent of field 1, so subnormals and the smallest normals lie on
    // the same grid.
    int64_t ef = exp_field(a);
    if (ef == 0) {
      *sig = frac(a);
      *lsb = kEmin - M;
    } else {
      *sig = W(frac(a)) | (W{1} << M);
      *lsb = ef - kBias - M;
    }
  }
  // As unpack, with a subnormal's leading bit moved up to bit M.
  static void unpack_normalized(U a, W* sig, int64_t* lsb) {
    // The value must not be zero. The smallest binary32 subnormal unpacks to 1 with lsb -149 and
    // leaves here as 2^23 with lsb -172, the same value with a full-width significand.
    unpack(a, sig, lsb);
    int shift = M - top_bit(*sig);
    *sig <<= shift;
    *lsb -= shift;
  }

  // NaN result of a two-operand operation.
  static U propagate_nan(U a, U b) {
    // A signaling NaN paired with a quiet one yields the quiet one; two of the same kind yield the
    // one with the larger significand, and on a tie the smaller pattern, which is the positive
    // one. Invalid is raised only for signaling inputs, and the result has its quiet bit set.
    bool a_snan = is_snan(a), b_snan = is_snan(b);
    bool a_nan = is_nan(a), b_nan = is_nan(b);
    U qa = a | kQuietBit, qb = b | kQuietBit;
    if (a_snan || b_snan) float_raise(float_flag_invalid);
    auto larger = [&] {
      U ma = qa & ~kSignBit, mb = qb & ~kSignBit;
      if (ma < mb) return qb;
      if (mb < ma) return qa;
      return qa < qb ? qa : qb;
    };
    if (a_snan) return b_snan ? larger() : (b_nan ? qb : qa);
    if (a_nan) return (b_snan || !b_nan) ? qa : larger();
    return qb;
  }
  static U propagate_nan(U a) {
    if (is_snan(a)) float_raise(float_flag_invalid);
    return a | kQuietBit;
  }

  static U invalid() {
    float_raise(float_flag_invalid);
    return kDefaultNaN;
  }

  // Whether a value with `half` (the bit just below the kept ones) and
  // `rest` (any lower bit) is incremented after truncation to t.
  static bool round_up(bool s, W t, bool half, bool rest, int rm) {
    if (!half && !rest) return false;
    switch (rm) {
      case 0:
        // A tie goes to the even neighbour: 2.5 has t = 2 and half set with no rest, so it stays
        // 2, while 3.5 has the odd t = 3 and becomes 4.
        return half && (rest || (t & 1));
      case 1:
        return s;
      case 2:
        return !s;
      case 3:
        return false;
      default:
        return true;
    }
  }

  // sig >> shift rounded by rm; shift >= 1. Sets *inexact.
  template <class S>
  static S shift_round(bool s, S sig, int64_t shift, int rm, bool* inexact) {
    constexpr int kSigBits = sizeof(S) * 8;
    S t;
    bool half, rest;
    // Shifting by the full word width or more is undefined in C++, so these cases are computed
    // separately. Beyond the width even the top bit of sig lies below the half position, so only
    // rest can be set.
    if (shift > kSigBits) {
      t = 0;
      half = false;
      rest = sig != 0;
    } else if (shift == kSigBits) {
      t = 0;
      half = (sig >> (kSigBits - 1)) & 1;
      rest = (sig << 1) != 0;
    } else {
      t = sig >> shift;
      half = (sig >> (shift - 1)) & 1;
      rest = shift > 1 && (sig & ((S{1} << (shift - 1)) - 1)) != 0;
    }
    *inexact = half || rest;
    if (round_up(s, t, half, rest, rm)) ++t;
    return t;
  }

  static U overflow(bool s, int rm) {
    float_raise(float_flag_overflow | float_flag_inexact);
    // Infinity is given only when the mode rounds away from zero on this side. Rounding down, a
    // positive overflow stops at the largest finite value while a negative one becomes minus
    // infinity.
    bool to_inf =
        rm == 0 || (rm == 1 && s) || (rm == 2 && !s) || rm < 0 || rm > 3;
    return (s ? kSignBit : 0) | (to_inf ? kInf : kMaxFinite);
  }

  // Rounds (-1)^s * sig * 2^lsb into the format. sig != 0; any bits lost
  // before the call must have been jammed into its lowest bit, with at
  // least two bits kept below the final precision.
  template <class S>
  static U round_pack(bool s, int64_t lsb, S sig, int rm) {
    int64_t lead = top_bit(sig) + lsb;
    if (lead > kEmax) return overflow(s, rm);
    // The lowest kept bit sits M places below the leading one, but not below the subnormal grid,
    // so tiny values keep fewer bits. For 1.0 * 1.0 in binary32, sig is 2^46 and lsb is -46: lead
    // is 0, target -23, shift 23 and t is 2^23.
    int64_t target = (lead < kEmin ? kEmin : lead) - M;
    int64_t shift = target - lsb;
    S t;
    bool inexact = false;
    if (shift <= 0) {
      t = sig << -shift;
    } else {
      t = shift_round(s, sig, shift, rm, &inexact);
    }
    // Rounding can carry only to exactly 2^(M+1), so this shift drops a zero bit. The exponent
    // grows by one and may now pass kEmax, hence the second overflow test.
    if (t >> (M + 1)) {  // carried into a new bit
      t >>= 1;
      ++target;
      if (target + M > kEmax) return overflow(s, rm);
    }
    if (inexact) {
      bool tiny = false;
      if (lead < kEmin) {
        tiny = true;
        // Only a value in the binade just below the smallest normal can round up to it. The test
        // repeats the rounding with one more bit, as if the exponent had no lower limit; if that
        // carries, the result does not count as tiny.
        if (float_detect_tininess != 1 && lead == kEmin - 1) {
          // Rounded at full precision, would it reach the smallest normal?
          bool ignored;
          S full = shift - 1 > 0 ? shift_round(s, sig, shift - 1, rm, &ignored)
                                 : sig << (1 - shift);
          if (full >> (M + 1)) tiny = false;
        }
      }
      float_raise(tiny ? float_flag_underflow | float_flag_inexact
                       : float_flag_inexact);
    }
    // Without bit M the result is subnormal or zero and gets field 0. A subnormal that rounded up
    // to 2^M gets field 1 here and so becomes the smallest normal without a special case.
    U field = (t >> M) ? static_cast<U>(target + M + kBias) : 0;
    return (s ? kSignBit : 0) | (field << M) | (static_cast<U>(t) & kFracMask);
  }

  // Exact (or jammed) sum of the finite values. A 64-bit word leaves at
  // least three bits below the precision of binary64, enough for jamming.
  static U add(U a, U b, bool subtract, int rm) {
    // Subtraction flips only the sign used for b. The NaN path below still receives the unchanged
    // b, so a NaN operand keeps its own sign.
    bool sa = sign(a), sb = sign(b) != subtract;
    if (is_nan(a) || is_nan(b)) return propagate_nan(a, b);
    if (is_inf(a)) {
      if (is_inf(b) && sa != sb) return invalid();
      return a;
    }
    if (is_inf(b)) return sb ? (b | kSignBit) : (b & ~kSignBit);
    if (is_zero(a) && is_zero(b)) {
      if (sa == sb) return a;
      // Zeros of opposite sign, like an exact cancellation further down, give +0 except when
      // rounding down, where the result is -0.
      return rm == 1 ? kSignBit : 0;
    }
    if (is_zero(b)) return a;
    if (is_zero(a)) return sb ? (b | kSignBit) : (b & ~kSignBit);
    W wa, wb;
    int64_t ea, eb;
    unpack(a, &wa, &ea);
    unpack(b, &wb, &eb);
    uint64_t ma = static_cast<uint64_t>(wa), mb = static_cast<uint64_t>(wb);
    if (ea < eb) {
      std::swap(ma, mb);
      std::swap(ea, eb);
      std::swap(sa, sb);
    }
    // Moves the leading bit of a normal operand to bit 61, so the sum of two reaches bit 62 at
    // most and fits. The K bits below, 9 for binary64 and 38 for binary32, catch what alignment
    // shifts out.
    constexpr int K = 61 - M;
    ma <<= K;
    mb <<= K;
    int64_t d = ea - eb;
    if (d >= 64) {
      // mb is nonzero but lies wholly below the lowest bit of ma, so a single jammed bit stands
      // for it. This also avoids an undefined shift by 64 or more.
      mb = 1;
    } else if (d > 0) {
      bool lost = (mb & ((uint64_t{1} << d) - 1)) != 0;
      mb = (mb >> d) | uint64_t(lost);
    }
    uint64_t sum;
    bool s = sa;
    if (sa == sb) {
      sum = ma + mb;
    } else if (ma >= mb) {
      sum = ma - mb;
    } else {
      // Reached only with equal exponents: if ea is larger, a is normal and its aligned
      // significand exceeds the shifted mb.
      sum = mb - ma;
      s = sb;
    }
    if (sum == 0) return rm == 1 ? kSignBit : 0;
    return round_pack(s, ea - K, sum, rm);
  }

  static U mul(U a, U b, int rm) {
    bool s = sign(a) != sign(b);
    if (is_nan(a) || is_nan(b)) return propagate_nan(a, b);
    if (is_inf(a) || is_inf(b)) {
      if (is_zero(a) || is_zero(b)) return invalid();
      return (s ? kSignBit : 0) | kInf;
    }
    if (is_zero(a) || is_zero(b)) return s ? kSignBit : 0;
    W ma, mb;
    int64_t ea, eb;
    unpack(a, &ma, &ea);
    unpack(b, &mb, &eb);
    // The product is exact, at most 48 bits in a 64-bit word or 106 in 128. Subnormals need no
    // normalising, since round_pack finds the leading bit itself.
    return round_pack(s, ea + eb, ma * mb, rm);
  }

  static U div(U a, U b, int rm) {
    bool s = sign(a) != sign(b);
    U signed_zero = s ? kSignBit : 0;
    if (is_nan(a) || is_nan(b)) return propagate_nan(a, b);
    if (is_inf(a)) return is_inf(b) ? invalid() : (signed_zero | kInf);
    if (is_inf(b)) return signed_zero;
    if (is_zero(b)) {
      if (is_zero(a)) return invalid();
      float_raise(float_flag_divbyzero);
      return signed_zero | kInf;
    }
    if (is_zero(a)) return signed_zero;
    W ma, mb;
    int64_t ea, eb;
    unpack_normalized(a, &ma, &ea);
    unpack_normalized(b, &mb, &eb);
    // With both operands normalised the quotient has at least 39 bits for binary32 and 74 for
    // binary64, well past the final precision. A nonzero remainder is then jammed into its lowest
    // bit. Unnormalised operands could leave too few quotient bits to round correctly.
    constexpr int S = kWideBits - 2 - M;  // keeps ma << S in the word
    W n = ma << S;
    W q = n / mb;
    W r = n - q * mb;
    return round_pack(s, ea - eb - S, q | W(r != 0), rm);
  }

  static W isqrt(W x, W* rem) {
    // Finds the root one binary digit at a time, with bit stepping through powers of four, so that
    // root * root + *rem equals the original x. For x = 10, bit starts at 4: x becomes 6 and root
    // 4; then bit is 1, x becomes 1 and root 3.
    W root = 0, bit = W{1} << (kWideBits - 2);
    while (bit > x) bit >>= 2;
    while (bit != 0) {
      if (x >= root + bit) {
        x -= root + bit;
        root = (root >> 1) + bit;
      } else {
        root >>= 1;
      }
      bit >>= 2;
    }
    *rem = x;
    return root;
  }

  static U sqrt(U a, int rm) {
    if (is_nan(a)) return propagate_nan(a);
    // Must come before the sign test, because the square root of -0 is -0 and not an invalid
    // operation.
    if (is_zero(a)) return a;
    if (sign(a)) return invalid();
    if (is_inf(a)) return a;
    W m;
    int64_t e;
    unpack_normalized(a, &m, &e);
    // The exponent must be even to be halved exactly. For 4.0 in binary32, m = 2^23 and e = -21
    // become 2^24 and -22; shifted by 38 the root is 2^31, and its exponent -11 - 19 = -30 gives
    // 2.
    if (e & 1) {
      m <<= 1;
      --e;
    }
    constexpr int S = (kWideBits - M - 2) / 2;
    W rem;
    W root = isqrt(m << (2 * S), &rem);
    return round_pack(false, e / 2 - S, root | W(rem != 0), rm);
  }

  static U rem(U a, U b, int rm) {
    if (is_nan(a) || is_nan(b)) return propagate_nan(a, b);
    if (is_inf(a) || is_zero(b)) return invalid();
    if (is_inf(b) || is_zero(a)) return a;
    bool s = sign(a);
    W ma, mb;
    int64_t ea, eb;
    unpack_normalized(a, &ma, &ea);
    unpack_normalized(b, &mb, &eb);
    int64_t d = ea - eb;
    if (d < -1) return a;  // |a| < |b| / 2
    W r;
    int64_t unit;
    bool q_odd = false;
    if (d == -1) {
      // In units of 2^ea, b is 2*mb and the quotient is 0.
      r = ma;
      unit = ea;
      mb <<= 1;
    } else {
      // r = ma * 2^d mod mb, one bit at a time, keeping the quotient's
      // lowest bit.
      r = ma % mb;
      q_odd = (ma / mb) & 1;
      // Long division that discards all quotient bits but the last, which is needed for ties. It
      // takes d steps, which can be about 2100 for binary64 operands at opposite ends of the
      // range.
      for (int64_t i = 0; i < d; ++i) {
        r <<= 1;
        q_odd = r >= mb;
        if (q_odd) r -= mb;
      }
      unit = eb;
    }
    if (r == 0) return s ? kSignBit : 0;
    // Turns the truncated remainder into the nearest one. For 5 and 3 the truncated quotient 1
    // leaves 2; as 2 * 2 > 3, r becomes 3 - 2 = 1 and the sign flips, giving -1 = 5 - 2 * 3.
    if (2 * r > mb || (2 * r == mb && q_odd)) {
      r = mb - r;
      s = !s;
    }
    return round_pack(s, unit, r, rm);
  }

  static U round_to_int(U a, int rm) {
    int64_t ef = exp_field(a);
    // From this exponent on the lowest significand bit is worth at least 1, so a finite value is
    // already an integer. Infinities and NaNs also have such fields.
    if (ef >= kBias + M) return is_nan(a) ? propagate_nan(a) : a;
    if (is_zero(a)) return a;
    bool s = sign(a);
    U one = static_cast<U>(kBias) << M;
    if (ef < kBias) {
      float_raise(float_flag_inexact);
      bool to_one;
      switch (rm) {
        case 0:
          // True for magnitudes strictly between 0.5 and 1. Exactly 0.5 has a zero fraction and
          // ties to the even 0, which keeps the sign of a.
          to_one = ef == kBias - 1 && frac(a) != 0;
          break;
        case 1:
          to_one = s;
          break;
        case 2:
          to_one = !s;
          break;
        case 3:
          to_one = false;
          break;
        default:
          to_one = true;
      }
      return (s ? kSignBit : 0) | (to_one ? one : 0);
    }
    W m;
    int64_t e;
    unpack(a, &m, &e);
    bool inexact;
    W t = shift_round(s, m, -e, rm, &inexact);
    if (inexact) float_raise(float_flag_inexact);
    // t is a nonzero integer of at most M + 1 bits, so this call only packs it and raises no flag.
    return round_pack(s, 0, t, rm);
  }

  static bool eq(U a, U b, bool signaling) {
    if (is_nan(a) || is_nan(b)) {
      if (signaling || is_snan(a) || is_snan(b))
        float_raise(float_flag_invalid);
      return false;
    }
    return a == b || (is_zero(a) && is_zero(b));
  }
  static bool lt(U a, U b, bool quiet, bool or_equal) {
    if (is_nan(a) || is_nan(b)) {
      if (!quiet || is_snan(a) || is_snan(b)) float_raise(float_flag_invalid);
      return false;
    }
    if (is_zero(a) && is_zero(b)) return or_equal;
    bool sa = sign(a), sb = sign(b);
    if (sa != sb) return sa;
    if (a == b) return or_equal;
    // With equal signs the patterns order like the magnitudes, so negative numbers compare
    // reversed: -2.0 is 0xC0000000, above the 0xBF800000 of -1.0.
    return sa ? a > b : a < b;
  }
};

using F32 = Format<uint32_t, uint64_t, 8, 23>;
using F64 = Format<uint64_t, u128, 11, 52>;

}  // namespace

unsigned int float32_add(unsigned int a, unsigned int b, int rm) {
  return F32::add(a, b, false, rm);
}
unsigned int float32_sub(unsigned int a, unsigned int b, int rm) {
  return F32::add(a, b, true, rm);
}
unsigned int float32_mul(unsigned int a, unsigned int b, int rm) {
  return F32::mul(a, b, rm);
}
unsigned int float32_div(unsigned int a, unsigned int b, int rm) {
  return F32::div(a, b, rm);
}
unsigned int float32_rem(unsigned int a, unsigned int b, int rm) {
  return F32::rem(a, b, rm);
}
unsigned int float32_sqrt(unsigned int a, int rm) { return F32::sqrt(a, rm); }
unsigned int float32_round_to_int(unsigned int a, signed char rm) {
  return F32::round_to_int(a, rm);
}

unsigned long float32_to_float64(unsigned int a) {
  bool s = F32::sign(a);
  unsigned long sign = s ? F64::kSignBit : 0;
  if (F32::is_nan(a)) {
    if (F32::is_snan(a)) float_raise(float_flag_invalid);
    // The fraction moves up by 52 - 23 = 29 bits, so the payload keeps its place below the quiet
    // bit, which is set in any case.
    return sign | F64::kExpMask | F64::kQuietBit |
           (static_cast<unsigned long>(F32::frac(a)) << 29);
  }
  if (F32::is_inf(a)) return sign | F64::kInf;
  if (F32::is_zero(a)) return sign;
  uint64_t m;
  int64_t e;
  F32::unpack_normalized(a, &m, &e);
  // Each finite binary32 value, subnormals included, is a normal binary64 value, so nothing is
  // rounded and the mode passed has no effect.
  return F64::round_pack(s, e, m, 0);
}

unsigned int float64_to_float32(unsigned long a, int rm) {
  bool s = F64::sign(a);
  unsigned int sign = s ? F32::kSignBit : 0;
  if (F64::is_nan(a)) {
    if (F64::is_snan(a)) float_raise(float_flag_invalid);
    return sign | F32::kExpMask | F32::kQuietBit |
           (static_cast<unsigned int>(F64::frac(a) >> 29) & 0x3fffff);
  }
  if (F64::is_inf(a)) return sign | F32::kInf;
  if (F64::is_zero(a)) return sign;
  u128 m;
  int64_t e;
  F64::unpack(a, &m, &e);
  // The significand has at most 53 bits, so the narrowing cast loses none. Binary64 values below
  // the binary32 range end in the large-shift case of shift_round.
  return F32::round_pack(s, e, static_cast<uint64_t>(m), rm);
}

// Plain equality raises invalid only for signaling NaNs, whereas the plain le and lt below raise
// it for quiet NaNs too; their _quiet forms do not.
bool float32_eq(unsigned int a, unsigned int b) { return F32::eq(a, b, false); }
bool float32_eq_signaling(unsigned int a, unsigned int b) {
  return F32::eq(a, b, true);
}
bool float32_le(unsigned int a, unsigned int b) {
  return F32::lt(a, b, false, true);
}
bool float32_lt(unsigned int a, unsigned int b) {
  return F32::lt(a, b, false, false);
}
bool float32_le_quiet(unsigned int a, unsigned int b) {
  return F32::lt(a, b, true, true);
}
bool float32_lt_quiet(unsigned int a, unsigned int b) {
  return F32::lt(a, b, true, false);
}
// The shift drops the sign; infinity becomes exactly 0xff000000, so only a nonzero fraction under
// a full exponent field lies above it.
bool float32_is_nan(unsigned int a) { return (a << 1) > 0xff000000u; }
bool float32_is_signaling_nan(unsigned int a) { return F32::is_snan(a); }
bool float32_is_inf(unsigned int a) { return F32::is_inf(a); }
bool float32_is_zero(unsigned int a) { return F32::is_zero(a); }
bool float32_is_subnormal(unsigned int a) {
  return F32::exp_field(a) == 0 && F32::frac(a) != 0;
}
unsigned int float32_make_nan() { return F32::kDefaultNaN; }
unsigned int float32_make_inf() { return F32::kInf; }
// Sign changes are pure bit operations: they apply to NaNs and zeros as well and raise no flags.
unsigned int float32_negate(unsigned int a) { return a ^ F32::kSignBit; }
bool float32_sign(unsigned int a) { return F32::sign(a); }
unsigned int float32_set_sign(unsigned int a, char sign) {
  return sign ? (a | F32::kSignBit) : (a & ~F32::kSignBit);
}

unsigned long float64_add(unsigned long a, unsigned long b, int rm) {
  return F64::add(a, b, false, rm);
}
unsigned long float64_sub(unsigned long a, unsigned long b, int rm) {
  return F64::add(a, b, true, rm);
}
unsigned long float64_mul(unsigned long a, unsigned long b, int rm) {
  return F64::mul(a, b, rm);
}
unsigned long float64_div(unsigned long a, unsigned long b, int rm) {
  return F64::div(a, b, rm);
}
unsigned long float64_rem(unsigned long a, unsigned long b, int rm) {
  return F64::rem(a, b, rm);
}
unsigned long float64_sqrt(unsigned long a, int rm) { return F64::sqrt(a, rm); }
unsigned long float64_round_to_int(unsigned long a, signed char rm) {
  return F64::round_to_int(a, rm);
}
bool float64_eq(unsigned long a, unsigned long b) {
  return F64::eq(a, b, false);
}
bool float64_eq_signaling(unsigned long a, unsigned long b) {
  return F64::eq(a, b, true);
}
bool float64_le(unsigned long a, unsigned long b) {
  return F64::lt(a, b, false, true);
}
bool float64_lt(unsigned long a, unsigned long b) {
  return F64::lt(a, b, false, false);
}
bool float64_le_quiet(unsigned long a, unsigned long b) {
  return F64::lt(a, b, true, true);
}
bool float64_lt_quiet(unsigned long a, unsigned long b) {
  return F64::lt(a, b, true, false);
}
bool float64_is_nan(unsigned long a) { return (a << 1) > 0xffe0000000000000ul; }
bool float64_is_signaling_nan(unsigned long a) { return F64::is_snan(a); }
bool float64_is_inf(unsigned long a) { return F64::is_inf(a); }
bool float64_is_zero(unsigned long a) { return F64::is_zero(a); }
bool float64_is_subnormal(unsigned long a) {
  return F64::exp_field(a) == 0 && F64::frac(a) != 0;
}
unsigned long float64_make_nan() { return F64::kDefaultNaN; }
unsigned long float64_make_inf() { return F64::kInf; }
unsigned long float64_negate(unsigned long a) { return a ^ F64::kSignBit; }
bool float64_sign(unsigned long a) { return F64::sign(a); }
unsigned long float64_set_sign(unsigned long a, char sign) {
  return sign ? (a | F64::kSignBit) : (a & ~F64::kSignBit);
}

}  // namespace drvk::swflt
