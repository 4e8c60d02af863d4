// Decimal text of floating-point values.
//
// to_float_str prints the shortest decimal inside the rounding interval of
// the value: the open interval of numbers nearer to it than to either
// neighbour, which is exactly what a round-to-nearest reader maps back to
// it. Digits are generated one by one from the exact rational value and the
// generation stops at the first digit whose truncated or incremented
// candidate lies inside the interval.

#include <gmpxx.h>

#include <sstream>
#include <vector>

#include "engine/utils/ieeefloat.h"

namespace drvk {

namespace {

mpq_class pow_q(long base, long n) {  // base^n, n >= 0
  mpz_class p;
  mpz_ui_pow_ui(p.get_mpz_t(), static_cast<unsigned long>(base),
                static_cast<unsigned long>(n));
  return mpq_class(p);
}

}  // namespace

std::string IEEEFloat::to_float_str() const {
  if (fmt.exp_width == 0) return "0";
  if (is_nan()) throw error("can't convert NaN to float str");
  if (is_zero()) return get_sign() ? "-0" : "0";
  if (is_inf()) throw error("can't convert Infinity to float str");
  // Sign s, fields E and F, significand M with the hidden bit, and the
  // exponent k of its lowest bit: v = M * 2^k.
  const unsigned long e = fmt.exp_width, m = fmt.mant_width;
  QNumber bits = get_bits();
  bool s = BVNumber::test_bit(bits, e + m);
  QNumber E = BVNumber::bit_right_shift(bits, m), F = bits;
  BVNumber::trim(E, e);
  BVNumber::trim(F, m);
  QNumber x = E.sign() == 0 ? QNumber(1) - fmt.bias() : E - fmt.bias();
  QNumber M = E.sign() == 0 ? F : F + BVNumber::pow2(m);
  QNumber kq = x - QNumber(static_cast<long>(m));
  if (!kq.fits_long()) throw error("reached limit on float precision");
  long k = kq.get_long();
  // v = M * 2^k; readers round to nearest, so every number nearer to v than
  // to its neighbours reads back as v. Below a power-of-two significand
  // (above the lowest binade) the neighbour is only half a unit away.
  mpq_class u = k >= 0 ? pow_q(2, k) : 1 / pow_q(2, -k);
  mpq_class v = M.to_mpq() * u;
  mpq_class hi = v + u / 2;
  bool narrow_low = F.sign() == 0 && E > QNumber(1);
  mpq_class lo = v - (narrow_low ? u / 4 : u / 2);

  long n = 0;
  mpq_class ten_n = 1;
  while (ten_n < hi) {
    ++n;
    ten_n *= 10;
  }
  mpq_class frac = v / ten_n;
  std::vector<char> digits;
  mpq_class L = 0;
  mpq_class unit = ten_n;  // 10^(n - i)
  for (;;) {
    frac *= 10;
    mpz_class d = frac.get_num() / frac.get_den();
    frac -= d;
    unit /= 10;
    L += d * unit;
    digits.push_back(static_cast<char>('0' + d.get_si()));
    mpq_class H = L + unit;
    bool low_ok = lo < L, high_ok = H < hi;
    if (!low_ok && !high_ok) continue;
    bool up = high_ok && (!low_ok || v - L > H - v);
    if (up) {
      size_t i = digits.size();
      while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
      if (i == 0) {
        digits.insert(digits.begin(), '1');
        ++n;
      } else {
        ++digits[i - 1];
      }
    }
    break;
  }
  std::ostringstream os;
  if (s) os << '-';
  if (n == 0) {
    os << "0.";
    os.write(digits.data(), static_cast<std::streamsize>(digits.size()));
  } else {
    size_t un = static_cast<size_t>(n);
    for (size_t i = 0; i < un; ++i) os << (i < digits.size() ? digits[i] : '0');
    if (digits.size() > un) {
      os << '.';
      os.write(digits.data() + un,
               static_cast<std::streamsize>(digits.size() - un));
    }
  }
  return os.str();
}

std::string IEEEFloat::to_str() const {
  std::ostringstream os;
  os << '[' << fmt.exp_width << ':' << fmt.mant_width << ']';
  if (fmt.exp_width == 0) {
    os << "+0{0}";
    return os.str();
  }
  if (is_nan())
    os << "NaN";
  else if (is_inf())
    os << (get_sign() ? "-Inf" : "+Inf");
  else
    os << to_float_str();
  QNumber bits = get_bits();
  os << '{' << BVNumber::test_bit(bits, fmt.exp_width + fmt.mant_width) << '_';
  for (unsigned long i = fmt.exp_width; i-- > 0;)
    os << BVNumber::test_bit(bits, fmt.mant_width + i);
  os << '_';
  for (unsigned long i = fmt.mant_width; i-- > 0;)
    os << BVNumber::test_bit(bits, i);
  os << '}';
  return os.str();
}

}  // namespace drvk
