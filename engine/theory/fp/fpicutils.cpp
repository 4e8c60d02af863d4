/*
 * Does arithmetic on floating-point values through their bit patterns, as exact numbers that
 * cannot overflow: extreme values, single steps and midpoints for splitting an interval. Within
 * one sign, neighbouring values have neighbouring patterns, so distances are plain differences of
 * magnitudes. The averaging midpoint works on the values themselves and falls back on the pattern
 * midpoint when an operand is NaN.
 */
#include "engine/theory/fp/fpicutils.h"

#include "engine/theory/fp/fpicdomain.h"

namespace drvk::fp::utils {

namespace {

QNumber pow2(unsigned long k) {
  QNumber r(1);
  const QNumber two(2);
  for (unsigned long i = 0; i < k; ++i) r *= two;
  return r;
}

QNumber sign_bit(IEEEFloat::format f) {
  return pow2(f.exp_width + f.mant_width);
}

// Clearing the sign bit leaves the number of steps from the zero of the same sign: 0 for -0, 1 for
// the smallest subnormal.
QNumber magnitude(const IEEEFloat& v) {
  QNumber b = v.get_bits();
  if (v.get_sign()) b -= sign_bit(v.fmt);
  return b;
}

}  // namespace

IEEEFloat from_pattern(IEEEFloat::format f, const QNumber& bits) {
  return IEEEFloat::from_bits(bits, f);
}

IEEEFloat max_value(IEEEFloat::format f) {
  QNumber p = pow2(f.exp_width + f.mant_width);
  // With 3 exponent and 4 mantissa bits this is 128 - 16 - 1 = 111, binary 110 1111: the largest
  // exponent below the one for infinities, and a full mantissa.
  p -= pow2(f.mant_width);
  p -= 1;
  return IEEEFloat::from_bits(p, f);
}

IEEEFloat max_subnormal_value(IEEEFloat::format f) {
  QNumber p = pow2(f.mant_width);
  p -= 1;
  return IEEEFloat::from_bits(p, f);
}

void increment(IEEEFloat& v, bool signed_zeros) {
  if (signed_zeros && v.is_zero() && v.get_sign())
    v.self_zero(false);
  else
    v.next_representable(true);
}

void decrement(IEEEFloat& v, bool signed_zeros) {
  if (signed_zeros && v.is_zero() && !v.get_sign())
    v.self_zero(true);
  else
    v.next_representable(false);
}

IEEEFloat pick_mid_avg(IEEEFloat a, IEEEFloat b) {
  if (a.is_nan() || b.is_nan()) return pick_mid_packed(a, b);
  if (a < b) std::swap(a, b);
  if (a.is_inf() && b.is_inf()) return IEEEFloat(a.fmt, IEEEFloat::ROUND_EVEN);
  if (a.is_inf()) a = max_value(a.fmt);
  // Set after the replacement above, which would otherwise overwrite the mode.
  a.rm = IEEEFloat::ROUND_MINUS_INF;
  // After the swap and the test for two infinities, an infinite b can only be -inf.
  if (b.is_inf()) {
    b = max_value(a.fmt);
    b.self_neg();
  }
  a -= b;
  if (a.is_inf()) return IEEEFloat(a.fmt, IEEEFloat::ROUND_EVEN);
  const IEEEFloat two =
      IEEEFloat::from_number(QNumber(2), a.fmt, IEEEFloat::ROUND_MINUS_INF);
  // For a = 6 and b = 2: the difference is 4, half of it 2, the result 4.
  a /= two;
  a += b;
  return a;
}

IEEEFloat pick_mid_packed(const IEEEFloat& a, const IEEEFloat& b) {
  const bool lt = packed_lt(b, a);
  const bool sa = a.get_sign();
  const bool sb = b.get_sign();
  const QNumber ma = magnitude(a);
  const QNumber mb = magnitude(b);
  if (sa == sb) {
    QNumber z = mb;
    z -= ma;
    z = abs(z);
    z /= QNumber(2);
    z = z.floor();
    const IEEEFloat& start = lt ? b : a;
    if (!lt && z < QNumber(1)) z = 1;
    QNumber p = start.get_bits();
    // A larger magnitude is a lower value when the sign is set, so moving up subtracts.
    if (sa)
      p -= z;
    else
      p += z;
    return IEEEFloat::from_bits(p, a.fmt);
  }
  if (ma == mb) return IEEEFloat(a.fmt, IEEEFloat::ROUND_EVEN);
  // Different signs: count the steps from the negative operand through
  // -0 and +0 to the positive one, and take the half way (at least one
  // step from `a` when `a` is the negative operand).
  const IEEEFloat& neg = sa ? a : b;
  const QNumber mneg = sa ? ma : mb;
  const QNumber mpos = sa ? mb : ma;
  QNumber total = mneg;
  total += mpos;
  total += 1;  // -0 to +0
  QNumber z = total;
  z /= QNumber(2);
  z = z.floor();
  if (sa && z < QNumber(1)) z = 1;
  (void)neg;
  // With magnitudes 1 below zero and 4 above, total is 6 and z is 3. The steps lead to -0, +0 and
  // then magnitude 3 - 1 - 1 = 1 on the positive side.
  if (z <= mneg) {
    // Still on the negative side: magnitude mneg - z.
    QNumber p = sign_bit(a.fmt);
    QNumber m = mneg;
    m -= z;
    p += m;
    return IEEEFloat::from_bits(p, a.fmt);
  }
  QNumber m = z;
  m -= mneg;
  m -= 1;
  return IEEEFloat::from_bits(m, a.fmt);
}

}  // namespace drvk::fp::utils
