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
  // Everything in integer units of 2^t with t = k - 2, scaled by 10^i at
  // digit i: r is what remains of v below the digits so far, s the value
  // of one unit of the current digit, mp and mm the distances from v to
  // the upper and lower ends of the interval.
  bool narrow_low = F.sign() == 0 && E > QNumber(1);
  mpz_class r = M.to_mpq().get_num() * 4, mp = 2, mm = narrow_low ? 1 : 2;
  mpz_class scale = 1;
  long t = k - 2;
  if (t >= 0) {
    r <<= t;
    mp <<= t;
    mm <<= t;
  } else {
    scale <<= -t;
  }
  // n: the smallest n >= 0 with 10^n >= v + u/2, from a low estimate.
  mpz_class hi = r + mp;
  long excess = static_cast<long>(mpz_sizeinbase(hi.get_mpz_t(), 2)) -
                static_cast<long>(mpz_sizeinbase(scale.get_mpz_t(), 2)) - 2;
  long n = excess > 0 ? static_cast<long>(excess * 0.30102999566398114) - 1 : 0;
  if (n < 0) n = 0;
  mpz_class s10;
  mpz_ui_pow_ui(s10.get_mpz_t(), 10, static_cast<unsigned long>(n));
  mpz_class sc = s10 * scale;
  while (sc < hi) {
    sc *= 10;
    ++n;
  }
  std::vector<char> digits;
  mpz_class d;
  for (;;) {
    r *= 10;
    mp *= 10;
    mm *= 10;
    mpz_tdiv_qr(d.get_mpz_t(), r.get_mpz_t(), r.get_mpz_t(), sc.get_mpz_t());
    digits.push_back(static_cast<char>('0' + d.get_si()));
    bool low_ok = r < mm;        // lo < L
    bool high_ok = sc - r < mp;  // L + unit < hi
    if (!low_ok && !high_ok) continue;
    bool up = high_ok && (!low_ok || 2 * r > sc);  // H nearer to v than L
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
