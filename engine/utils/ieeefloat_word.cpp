// Word-sized generic formats: the significands are widened with at least
// three bits below the final precision, and whatever an operation shifts out
// or leaves as a remainder is folded into the lowest bit. One rounding then
// follows the rules of the rational path exactly, including its treatment of
// NaN operands (passed through) and of rounding modes outside 0 to 3 (an
// error only when a result must be rounded).
//
// Each operation tests its operands once for the special classes (zeros,
// infinities, NaNs); subnormal operands take the same path as normal ones,
// except in additions, where two normal operands skip their unpacking.
// Results in the normal range are rounded without branching on the lost bits
// and packed by adding the significand, hidden bit included, to the exponent
// field less one, so that a carry out of the significand steps the exponent.
// Everything else goes to the general rounding of round_pack_slow.
//
// The rare paths are called on copies of the format, so that the object of
// the common path never has its address taken and keeps its fields in
// registers.
//
// Significands stay in 64 bits wherever they fit: a wide product is cut to
// its top 63 bits plus a sticky bit, a wide quotient is one division of 128
// by 64 bits, and a square root is a floating estimate corrected exactly.

#include "engine/utils/ieeefloat_word.h"

#include <cmath>

namespace drvk::fpword {

namespace {

using u128 = unsigned __int128;

int top_bit(uint64_t x) { return 63 - __builtin_clzl(x); }
int top_bit(u128 x) {
  uint64_t hi = static_cast<uint64_t>(x >> 64);
  if (hi != 0) return 127 - __builtin_clzl(hi);
  return 63 - __builtin_clzl(static_cast<uint64_t>(x));
}

[[noreturn, gnu::noinline]] void bad_rounding_mode(unsigned rm) {
  IEEEFloat::error err("bad rounding mode: ");
  err << rm;
  throw err;
}

}  // namespace

[[gnu::always_inline]] inline void WordFormat::unpack(uint64_t a, uint64_t* sig,
                                                      int64_t* lsb,
                                                      bool normalize) const {
  int64_t field = static_cast<int64_t>((a & exp_mask_) >> m_);
  bool normal = field != 0;
  *sig = (a & frac_mask_) | (uint64_t{normal} << m_);
  *lsb = field + !normal - bias_ - m_;
  if (normalize && !normal) {
    int shift = m_ - top_bit(*sig);
    *sig <<= shift;
    *lsb -= shift;
  }
}

uint64_t WordFormat::overflow(unsigned rm, bool s) const {
  switch (rm) {
    case IEEEFloat::ROUND_ZERO:
      return max_finite(s);
    case IEEEFloat::ROUND_PLUS_INF:
      return s ? max_finite(true) : inf(false);
    case IEEEFloat::ROUND_MINUS_INF:
      return s ? inf(true) : max_finite(false);
    default:
      return inf(s);
  }
}

template <class W>
[[gnu::always_inline]] inline uint64_t WordFormat::round_pack(unsigned rm,
                                                              bool s,
                                                              int64_t lsb,
                                                              W sig) const {
  int top = top_bit(sig);
  int64_t lead = top + lsb;
  int shift = top - m_;
  // In the normal range: 1 - bias <= lead <= bias.
  uint64_t biased = static_cast<uint64_t>(lead + bias_ - 1);
  if (biased >= static_cast<uint64_t>(2 * bias_) || shift <= 0)
    return WordFormat(*this).round_pack_slow(rm, s, lsb, sig);
  W t = sig >> shift;
  W rest = sig & ((W{1} << shift) - 1);
  W half = W{1} << (shift - 1);
  bool up;
  if (rm == IEEEFloat::ROUND_EVEN) {  // by far the most common mode
    up = (rest > half) | ((rest == half) & static_cast<bool>(t & 1));
  } else if (rm == IEEEFloat::ROUND_ZERO) {
    up = false;
  } else if (rm == IEEEFloat::ROUND_PLUS_INF) {
    up = !s & (rest != 0);
  } else if (rm == IEEEFloat::ROUND_MINUS_INF) {
    up = s & (rest != 0);
  } else {
    if (rest != 0) bad_rounding_mode(rm);
    up = false;
  }
  uint64_t r = (biased << m_) + static_cast<uint64_t>(t) + up;
  if (r >= exp_mask_) return WordFormat(*this).overflow(rm, s);
  return r | zero(s);
}

template <class W>
[[gnu::noinline]] uint64_t WordFormat::round_pack_slow(unsigned rm, bool s,
                                                       int64_t lsb,
                                                       W sig) const {
  constexpr int kBits = sizeof(W) * 8;
  const int64_t emin = 1 - bias_, emax = bias_;
  int64_t lead = top_bit(sig) + lsb;
  bool over = lead > emax;
  int64_t target = (lead < emin ? emin : lead) - m_;
  int64_t shift = target - lsb;
  W t;
  if (shift <= 0) {
    t = sig << -shift;
  } else {
    bool half, rest;
    if (shift >= kBits) {
      t = 0;
      half = shift == kBits && (sig >> (kBits - 1));
      rest = shift > kBits ? sig != 0 : (sig << 1) != 0;
    } else {
      t = sig >> shift;
      half = (sig >> (shift - 1)) & 1;
      rest = shift > 1 && (sig & ((W{1} << (shift - 1)) - 1)) != 0;
    }
    if (half || rest) {
      bool up;
      switch (rm) {
        case IEEEFloat::ROUND_EVEN:
          up = half && (rest || (t & 1));
          break;
        case IEEEFloat::ROUND_ZERO:
          up = false;
          break;
        case IEEEFloat::ROUND_PLUS_INF:
          up = !s;
          break;
        case IEEEFloat::ROUND_MINUS_INF:
          up = s;
          break;
        default:
          bad_rounding_mode(rm);
      }
      if (up) {
        ++t;
        if (t >> (m_ + 1)) {
          t >>= 1;
          ++target;
          if (target + m_ > emax) over = true;
        }
      }
    }
  }
  if (over) return overflow(rm, s);
  uint64_t w = static_cast<uint64_t>(t);
  uint64_t field = (w >> m_) ? static_cast<uint64_t>(target + m_ + bias_) : 0;
  return zero(s) | (field << m_) | (w & frac_mask_);
}

// ----- addition and subtraction ----------------------------------------------

uint64_t WordFormat::add_special(unsigned rm, uint64_t a, uint64_t b,
                                 bool subtract) const {
  bool sa = sign(a), sb = sign(b) != subtract;
  if (is_nan(a)) return a;
  if (is_nan(b)) return b;
  if (is_inf(a)) return is_inf(b) && sa != sb ? nan() : a;
  if (is_inf(b)) return inf(sb);
  bool za = is_zero(a), zb = is_zero(b);
  if (za && zb) return sa == sb ? a : zero(rm == IEEEFloat::ROUND_MINUS_INF);
  if (zb) return a;
  return (b & ~sign_bit_) | zero(sb);  // a is the zero
}

template <class W>
[[gnu::always_inline]] inline uint64_t WordFormat::add_sorted(
    unsigned rm, bool s, bool same_signs, uint64_t ma, uint64_t mb, int64_t ea,
    int64_t eb) const {
  constexpr int kBits = sizeof(W) * 8;
  const int K = kBits - 3 - m_;
  W wa = W{ma} << K, wb = W{mb} << K;
  // Shifted by kBits - 1 or more, all of b is below the sticky bit.
  int64_t d = ea - eb < kBits - 1 ? ea - eb : kBits - 1;
  W kept = wb >> d;
  wb = kept | W{(kept << d) != wb};
  W sum = same_signs ? wa + wb : wa - wb;
  if (sum == 0) return zero(rm == IEEEFloat::ROUND_MINUS_INF);
  return round_pack(rm, s, ea - K, sum);
}

template <class W>
[[gnu::always_inline]] inline uint64_t WordFormat::add_w(unsigned rm,
                                                         uint64_t a, uint64_t b,
                                                         bool subtract) const {
  if (!is_finite_nonzero(a) || !is_finite_nonzero(b))
    return WordFormat(*this).add_special(rm, a, b, subtract);
  uint64_t bs = subtract ? b ^ sign_bit_ : b;  // b with the sign it adds with
  bool same = ((a ^ bs) & sign_bit_) == 0;
  // Ordered by magnitude, the first operand has the larger exponent and, for
  // equal exponents, the larger significand: a difference is never negative
  // and takes the first operand's sign. The order of the operands is
  // unpredictable, so they are swapped without a branch.
  bool swap = (a & ~sign_bit_) < (bs & ~sign_bit_);
  uint64_t flip = (a ^ bs) & (uint64_t{0} - swap);
  uint64_t big = a ^ flip, small = bs ^ flip;
  bool s = sign(big);
  uint64_t ua = big & ~sign_bit_, ub = small & ~sign_bit_;
  // Both operands normal: the smaller is at least the smallest normal.
  const uint64_t hidden = uint64_t{1} << m_;
  if (ub >= hidden) {
    int64_t fa = static_cast<int64_t>(ua >> m_);
    int64_t fb = static_cast<int64_t>(ub >> m_);
    return add_sorted<W>(rm, s, same, (ua & frac_mask_) | hidden,
                         (ub & frac_mask_) | hidden, fa - bias_ - m_,
                         fb - bias_ - m_);
  }
  uint64_t ma, mb;
  int64_t ea, eb;
  unpack(ua, &ma, &ea, false);
  unpack(ub, &mb, &eb, false);
  return add_sorted<W>(rm, s, same, ma, mb, ea, eb);
}

[[gnu::always_inline]] inline uint64_t WordFormat::add_op(unsigned rm,
                                                          uint64_t a,
                                                          uint64_t b,
                                                          bool subtract) const {
  // A sum needs only three bits below the precision: 64 bits do up to m = 58.
  if (m_ <= 58) return add_w<uint64_t>(rm, a, b, subtract);
  return WordFormat(*this).add_wide(rm, a, b, subtract);
}

uint64_t WordFormat::add_wide(unsigned rm, uint64_t a, uint64_t b,
                              bool subtract) const {
  return add_w<u128>(rm, a, b, subtract);
}

// ----- multiplication --------------------------------------------------------

uint64_t WordFormat::mul_special(uint64_t a, uint64_t b) const {
  bool s = sign(a) != sign(b);
  if (is_nan(a)) return a;
  if (is_nan(b)) return b;
  bool za = is_zero(a), zb = is_zero(b);
  if (is_inf(a) || is_inf(b)) return za || zb ? nan() : inf(s);
  return zero(s);
}

[[gnu::always_inline]] inline uint64_t WordFormat::mul_op(unsigned rm,
                                                          uint64_t a,
                                                          uint64_t b) const {
  if (!is_finite_nonzero(a) || !is_finite_nonzero(b))
    return WordFormat(*this).mul_special(a, b);
  bool s = sign(a) != sign(b);
  uint64_t ma, mb;
  int64_t ea, eb;
  unpack(a, &ma, &ea, true);
  unpack(b, &mb, &eb, true);
  // Both significands lie in [2^m, 2^(m+1)): up to m = 30 the product is
  // below 2^62 and exact; beyond, its top 62 or 63 bits are kept.
  if (m_ <= 30) return round_pack(rm, s, ea + eb, ma * mb);
  u128 p = u128{ma} * mb;
  const int drop = 2 * m_ - 62;
  bool lost = (static_cast<uint64_t>(p) & ((uint64_t{1} << drop) - 1)) != 0;
  return round_pack(rm, s, ea + eb + drop,
                    static_cast<uint64_t>(p >> drop) | lost);
}

// ----- division --------------------------------------------------------------

uint64_t WordFormat::div_special(uint64_t a, uint64_t b) const {
  bool s = sign(a) != sign(b);
  if (is_nan(a)) return a;
  if (is_nan(b)) return b;
  bool za = is_zero(a), zb = is_zero(b);
  if (zb) return za ? nan() : inf(s);
  if (is_inf(a)) return is_inf(b) ? nan() : inf(s);
  if (za) return (a & ~sign_bit_) | zero(s);
  return zero(s);  // b is an infinity
}

[[gnu::always_inline]] inline uint64_t WordFormat::div_op(unsigned rm,
                                                          uint64_t a,
                                                          uint64_t b) const {
  if (!is_finite_nonzero(a) || !is_finite_nonzero(b))
    return WordFormat(*this).div_special(a, b);
  bool s = sign(a) != sign(b);
  uint64_t ma, mb;
  int64_t ea, eb;
  unpack(a, &ma, &ea, true);
  unpack(b, &mb, &eb, true);
  // Both significands have their top bit at m, so the quotient of
  // ma * 2^S by mb lies in (2^(S-1), 2^(S+1)).
  if (narrow()) {
    const int S = 62 - m_;
    uint64_t n = ma << S;
    uint64_t q = n / mb, r = n - q * mb;
    return round_pack(rm, s, ea - eb - S, q | (r != 0));
  }
  // With S = 63 the high word of the dividend is below the divisor and the
  // quotient fits a word.
  const int S = 63;
  u128 n = u128{ma} << S;
  uint64_t q = static_cast<uint64_t>(n / mb);
  uint64_t r = static_cast<uint64_t>(n) - q * mb;  // below mb: exact mod 2^64
  return round_pack(rm, s, ea - eb - S, q | (r != 0));
}

// ----- square root -----------------------------------------------------------

template <class W>
[[gnu::always_inline]] inline uint64_t WordFormat::sqrt_w(unsigned rm,
                                                          uint64_t a) const {
  if (!is_finite_nonzero(a) || sign(a)) {
    if (is_nan(a) || is_zero(a)) return a;
    return sign(a) ? nan() : a;  // +inf stays
  }
  uint64_t m;
  int64_t e;
  unpack(a, &m, &e, true);
  int odd = e & 1;  // value m * 2^e with e made even
  m <<= odd;
  e -= odd;
  // x = m * 2^(2S) < 2^(2m+7) has a root of at least m + 3 bits.
  const int S = (m_ + 5) / 2;
  W x = W{m} << (2 * S);
  // Integer square root: sqrt(m) * 2^S in floating point, then exact
  // correction. m converts exactly; the estimate is off by at most one or
  // two, and the root stays below 2^64.
  // Signed conversions are the cheap ones; values below 2^63 use them.
  uint64_t root;
  const int64_t sm = static_cast<int64_t>(m), scale = int64_t{1} << S;
  if constexpr (sizeof(W) == 8) {
    root = static_cast<uint64_t>(static_cast<int64_t>(
        std::sqrt(static_cast<double>(sm)) * static_cast<double>(scale)));
  } else if (m_ <= 52) {
    // A double estimate below 2^56 is off by less than 2^3; lowered by 2^4
    // it gives r0 below the root, and one Newton step k >= 0 on the exact
    // remainder, below 2^61, brings r0 within one of it. The remainder
    // follows in a word: (r0 + k)^2 = r0^2 + k * (2 * r0 + k). The
    // reciprocal is formed while the remainder is.
    double est =
        std::sqrt(static_cast<double>(sm)) * static_cast<double>(scale);
    double half_inverse = 0.5 / est;
    int64_t r0 = static_cast<int64_t>(est) - 16;
    uint64_t u0 = static_cast<uint64_t>(r0);
    // x - r0^2 is small: its low word, in 64-bit arithmetic, is all of it.
    int64_t rem = static_cast<int64_t>((m << (2 * S)) - u0 * u0);
    int64_t k = static_cast<int64_t>(static_cast<double>(rem) * half_inverse);
    int64_t r = r0 + k;
    rem -= k * (2 * r0 + k);
    while (rem < 0) {
      rem += 2 * r - 1;
      --r;
    }
    while (rem > 2 * r) {
      rem -= 2 * r + 1;
      ++r;
    }
    return round_pack(rm, false, e / 2 - S,
                      static_cast<uint64_t>(r) | (rem != 0));
  } else {
    // The 64-bit estimate leaves long double as a double and a small
    // remainder, as the direct conversion would switch the rounding of the
    // x87 unit. The remainder, below 2^11 in magnitude, is truncated after
    // an offset that makes it positive: its floor.
    long double est = std::sqrt(static_cast<long double>(sm)) *
                      static_cast<long double>(scale);
    // The double may round up to 2^63: it converts unsigned.
    double high = static_cast<double>(est);
    double low = static_cast<double>(est - high) + 4096.0;
    root = static_cast<uint64_t>(high) +
           static_cast<uint64_t>(static_cast<int64_t>(low)) - 4096;
  }
  // One product; the neighbouring squares differ by 2 * root -+ 1.
  W square = W{root} * root;
  while (square > x) {
    square -= 2 * W{root} - 1;
    --root;
  }
  W rem = x - square;
  while (rem > 2 * W{root}) {  // (root + 1)^2 <= x
    rem -= 2 * W{root} + 1;
    ++root;
  }
  return round_pack(rm, false, e / 2 - S, root | (rem != 0));
}

[[gnu::always_inline]] inline uint64_t WordFormat::sqrt_op(unsigned rm,
                                                           uint64_t a) const {
  return narrow() ? sqrt_w<uint64_t>(rm, a) : sqrt_w<u128>(rm, a);
}

// ----- entry points ----------------------------------------------------------

// The format is taken apart here, next to the operation, so that its masks
// stay in registers.
uint64_t WordFormat::add(const IEEEFloat::format& f, unsigned rm, uint64_t a,
                         uint64_t b, bool subtract) {
  return WordFormat(f).add_op(rm, a, b, subtract);
}
uint64_t WordFormat::mul(const IEEEFloat::format& f, unsigned rm, uint64_t a,
                         uint64_t b) {
  return WordFormat(f).mul_op(rm, a, b);
}
uint64_t WordFormat::div(const IEEEFloat::format& f, unsigned rm, uint64_t a,
                         uint64_t b) {
  return WordFormat(f).div_op(rm, a, b);
}
uint64_t WordFormat::sqrt(const IEEEFloat::format& f, unsigned rm, uint64_t a) {
  return WordFormat(f).sqrt_op(rm, a);
}

}  // namespace drvk::fpword
