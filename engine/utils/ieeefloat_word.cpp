// Word-sized generic formats: the significands are widened into 128 bits
// with at least three bits below the final precision, and whatever an
// operation shifts out or leaves as a remainder is folded into the lowest
// bit. One rounding then follows the rules of the rational path exactly,
// including its treatment of NaN operands (passed through) and of rounding
// modes outside 0 to 3 (an error only when a result must be rounded).

#include "engine/utils/ieeefloat_word.h"

#include <utility>

namespace drvk::fpword {

namespace {

using u128 = unsigned __int128;

int top_bit(uint64_t x) { return 63 - __builtin_clzl(x); }
int top_bit(u128 x) {
  uint64_t hi = static_cast<uint64_t>(x >> 64);
  if (hi != 0) return 127 - __builtin_clzl(hi);
  return 63 - __builtin_clzl(static_cast<uint64_t>(x));
}

}  // namespace

template <class W>
[[gnu::always_inline]] inline void WordFormat::unpack(uint64_t a, W* sig,
                                                      int64_t* lsb,
                                                      bool normalize) const {
  int64_t field = static_cast<int64_t>((a & exp_mask_) >> m_);
  uint64_t frac = a & frac_mask_;
  if (field == 0) {
    *sig = frac;
    *lsb = emin_ - m_;
    if (normalize) {
      int shift = m_ - top_bit(*sig);
      *sig <<= shift;
      *lsb -= shift;
    }
  } else {
    *sig = frac | (uint64_t{1} << m_);
    *lsb = field - bias_ - m_;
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
  constexpr int kBits = sizeof(W) * 8;
  int64_t lead = top_bit(sig) + lsb;
  bool over = lead > emax_;
  int64_t target = (lead < emin_ ? emin_ : lead) - m_;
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
        default: {
          IEEEFloat::error err("bad rounding mode: ");
          err << rm;
          throw err;
        }
      }
      if (up) {
        ++t;
        if (t >> (m_ + 1)) {
          t >>= 1;
          ++target;
          if (target + m_ > emax_) over = true;
        }
      }
    }
  }
  if (over) return overflow(rm, s);
  uint64_t w = static_cast<uint64_t>(t);
  uint64_t field = (w >> m_) ? static_cast<uint64_t>(target + m_ + bias_) : 0;
  return zero(s) | (field << m_) | (w & frac_mask_);
}

uint64_t WordFormat::add(unsigned rm, uint64_t a, uint64_t b,
                         bool subtract) const {
  // A sum needs only three bits below the precision: 64 bits do up to m = 58.
  return m_ <= 58 ? add_w<uint64_t>(rm, a, b, subtract)
                  : add_w<u128>(rm, a, b, subtract);
}

uint64_t WordFormat::mul(unsigned rm, uint64_t a, uint64_t b) const {
  return narrow() ? mul_w<uint64_t>(rm, a, b) : mul_w<u128>(rm, a, b);
}

uint64_t WordFormat::div(unsigned rm, uint64_t a, uint64_t b) const {
  return narrow() ? div_w<uint64_t>(rm, a, b) : div_w<u128>(rm, a, b);
}

uint64_t WordFormat::sqrt(unsigned rm, uint64_t a) const {
  return narrow() ? sqrt_w<uint64_t>(rm, a) : sqrt_w<u128>(rm, a);
}

template <class W>
uint64_t WordFormat::add_w(unsigned rm, uint64_t a, uint64_t b,
                           bool subtract) const {
  constexpr int kBits = sizeof(W) * 8;
  bool sa = sign(a), sb = sign(b) != subtract;
  if (is_nan(a)) return a;
  if (is_nan(b)) return b;
  if (is_inf(a)) return is_inf(b) && sa != sb ? nan() : a;
  if (is_inf(b)) return inf(sb);
  bool za = is_zero(a), zb = is_zero(b);
  if (za && zb) return sa == sb ? a : zero(rm == IEEEFloat::ROUND_MINUS_INF);
  if (zb) return a;
  if (za) return (b & ~sign_bit_) | zero(sb);
  W ma, mb;
  int64_t ea, eb;
  unpack(a, &ma, &ea, false);
  unpack(b, &mb, &eb, false);
  if (ea < eb) {
    std::swap(ma, mb);
    std::swap(ea, eb);
    std::swap(sa, sb);
  }
  const int K = kBits - 3 - m_;
  ma <<= K;
  mb <<= K;
  int64_t d = ea - eb;
  if (d >= kBits) {
    mb = 1;
  } else if (d > 0) {
    bool lost = (mb & ((W{1} << d) - 1)) != 0;
    mb = (mb >> d) | W(lost);
  }
  W sum;
  bool s = sa;
  if (sa == sb) {
    sum = ma + mb;
  } else if (ma >= mb) {
    sum = ma - mb;
  } else {
    sum = mb - ma;
    s = sb;
  }
  if (sum == 0) return zero(rm == IEEEFloat::ROUND_MINUS_INF);
  return round_pack(rm, s, ea - K, sum);
}

template <class W>
uint64_t WordFormat::mul_w(unsigned rm, uint64_t a, uint64_t b) const {
  bool s = sign(a) != sign(b);
  if (is_nan(a)) return a;
  if (is_nan(b)) return b;
  bool za = is_zero(a), zb = is_zero(b);
  if (is_inf(a) || is_inf(b)) return za || zb ? nan() : inf(s);
  if (za || zb) return zero(s);
  W ma, mb;
  int64_t ea, eb;
  unpack(a, &ma, &ea, false);
  unpack(b, &mb, &eb, false);
  return round_pack(rm, s, ea + eb, ma * mb);
}

template <class W>
uint64_t WordFormat::div_w(unsigned rm, uint64_t a, uint64_t b) const {
  constexpr int kBits = sizeof(W) * 8;
  bool s = sign(a) != sign(b);
  if (is_nan(a)) return a;
  if (is_nan(b)) return b;
  bool za = is_zero(a), zb = is_zero(b);
  if (zb) return za ? nan() : inf(s);
  if (is_inf(a)) return is_inf(b) ? nan() : inf(s);
  if (za) return (a & ~sign_bit_) | zero(s);
  if (is_inf(b)) return zero(s);
  W ma, mb;
  int64_t ea, eb;
  unpack(a, &ma, &ea, true);
  unpack(b, &mb, &eb, true);
  if constexpr (sizeof(W) == 8) {
    const int S = kBits - 2 - m_;
    W n = ma << S;
    W q = n / mb, r = n - q * mb;
    return round_pack(rm, s, ea - eb - S, q | W(r != 0));
  } else {
    // Both significands have their top bit at m, so with S = 63 the
    // quotient lies in [2^62, 2^64) and the high word of the dividend is
    // below the divisor: one 128-by-64-bit division.
    const int S = 63;
    u128 n = ma << S;
    uint64_t d = static_cast<uint64_t>(mb);
    uint64_t q, r;
#if defined(__x86_64__)
    asm("divq %4"
        : "=a"(q), "=d"(r)
        : "a"(static_cast<uint64_t>(n)), "d"(static_cast<uint64_t>(n >> 64)),
          "rm"(d));
#else
    q = static_cast<uint64_t>(n / d);
    r = static_cast<uint64_t>(n % d);
#endif
    return round_pack(rm, s, ea - eb - S, u128(q | uint64_t(r != 0)));
  }
}

template <class W>
uint64_t WordFormat::sqrt_w(unsigned rm, uint64_t a) const {
  constexpr int kBits = sizeof(W) * 8;
  if (is_nan(a) || is_zero(a)) return a;
  if (sign(a)) return nan();
  if (is_inf(a)) return a;
  W m;
  int64_t e;
  unpack(a, &m, &e, true);
  if (e & 1) {
    m <<= 1;
    --e;
  }
  const int S = (kBits - 2 - m_) / 2;
  W x = m << (2 * S);
  // Integer square root: a floating estimate, then exact correction.
  long double xl;
  if constexpr (sizeof(W) == 8) {
    xl = static_cast<long double>(x);
  } else {  // two word conversions are far cheaper than one of 128 bits
    xl = static_cast<long double>(static_cast<uint64_t>(x >> 64)) *
             18446744073709551616.0L +
         static_cast<long double>(static_cast<uint64_t>(x));
  }
  long double est = __builtin_sqrtl(xl);
  const W max_root = (W{1} << (kBits / 2)) - 1;
  W root = est >= static_cast<long double>(max_root)
               ? max_root
               : static_cast<W>(static_cast<uint64_t>(est));
  while (root * root > x) --root;
  while (root < max_root && (root + 1) * (root + 1) <= x) ++root;
  W rem = x - root * root;
  return round_pack(rm, false, e / 2 - S, root | W(rem != 0));
}

}  // namespace drvk::fpword
