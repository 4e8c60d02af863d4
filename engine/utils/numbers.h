#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <iosfwd>
#include <string>

namespace drvk {

// Process-wide memo of small gcds: entry [a][b] holds gcd(a, b) once it has
// been computed, 0 before. Filled by gcd(long, long) for arguments below 1024.
extern long gcd_cache[1024][1024];

// Greatest common divisor of two 64-bit integers, non-negative; gcd(0, 0) is
// 0. Neither argument may be the most negative 64-bit value.
long gcd(long a, long b);

// Binary gcd of two non-zero words; the smaller of the pair is picked by
// conditional moves, as the order of the two is a coin toss at each step.
inline uint64_t gcd_nonzero64(uint64_t x, uint64_t y) {
  const unsigned k = static_cast<unsigned>(__builtin_ctzll(x | y));
  x >>= __builtin_ctzll(x);
  do {
    y >>= __builtin_ctzll(y);
    const uint64_t lo = x < y ? x : y, hi = x < y ? y : x;
    x = lo;
    y = hi - lo;
  } while (y != 0);
  return x << k;
}

// Exact rational of unbounded size.
//
// A value is held in one of two forms. The small form keeps numerator and
// denominator in two signed 64-bit words; the big form keeps a pointer to a
// heap pair of GMP integers and marks itself with a denominator word of 0.
// Arithmetic stays in the small form while exact 64-bit results exist and
// moves to the big form on overflow; it never moves back. Every value is
// normalised (coprime, positive denominator, zero is 0/1), and a small value
// never holds the most negative 64-bit word, so equal values compare equal
// and hash alike whatever their forms.
//
// Big arithmetic works in four process-wide GMP scratch integers, so number
// operations are not reentrant.
class QNumber {
 public:
  struct GmpTemporaries {
    GmpTemporaries();
    ~GmpTemporaries();
    mpz_t t[4];
  };
  static GmpTemporaries gmp_tmp;

  QNumber() : n_(0), d_(1) {}
  QNumber(long v) : n_(v), d_(1) {  // NOLINT: numbers convert implicitly
    if (v == kMin) make_big();
  }
  // num / den, small when both fit a signed 32-bit integer; den != 0.
  QNumber(const mpz_class& num, const mpz_class& den);
  // num / den, always in the big form; den != 0. The flag has no effect.
  QNumber(const __mpz_struct* num, const __mpz_struct* den, bool flag);
  QNumber(const QNumber& other) : n_(other.n_), d_(other.d_) {
    if (d_ == 0) copy_big(other);
  }
  QNumber(QNumber&& other) noexcept : n_(other.n_), d_(other.d_) {
    other.n_ = 0;
    other.d_ = 1;
  }
  ~QNumber() {
    if (d_ == 0) free_big();
  }

  QNumber& operator=(const QNumber& other) {
    if (d_ != 0 && other.d_ != 0) {
      n_ = other.n_;
      d_ = other.d_;
      return *this;
    }
    return assign_slow(other);
  }
  QNumber& operator=(QNumber&& other) noexcept {
    if (d_ != 0 && other.d_ != 0) {
      n_ = other.n_;
      d_ = other.d_;
      return *this;
    }
    return move_slow(other);
  }
  QNumber& operator=(long v) {
    if (d_ != 0 && v != kMin) {
      n_ = v;
      d_ = 1;
      return *this;
    }
    return assign_slow(v);
  }

  // Brings the stored pair to lowest terms with a positive denominator;
  // never changes the form.
  void normalize();
  // Moves a small value holding the most negative 64-bit word in either
  // word to the big form; answers whether it did.
  bool fix_int_min();

  bool is_small() const { return d_ != 0; }
  bool is_integer() const;
  // -1, 0 or 1.
  int sign() const {
    if (d_ != 0) return (n_ > 0) - (n_ < 0);
    return big_sign();
  }
  // Whether this is an integer that fits a signed 64-bit word, and its value.
  bool fits_long() const { return d_ != 0 ? d_ == 1 : big_fits_long(); }
  long get_long() const {  // requires fits_long()
    return d_ != 0 ? n_ : big_get_long();
  }

  // Hash by value: equal numbers hash alike in either form.
  uint64_t hash() const;

  QNumber& operator+=(const QNumber& o);
  QNumber& operator-=(const QNumber& o);
  QNumber& operator*=(const QNumber& o);
  QNumber& operator/=(const QNumber& o);
  QNumber& operator+=(long v) { return *this += QNumber(v); }
  QNumber& operator-=(long v) { return *this -= QNumber(v); }

  // this += a * b
  void self_addmul(const QNumber& a, const QNumber& b) {
    long p, r;
    if (d_ == 1 && a.d_ == 1 && b.d_ == 1 &&
        !__builtin_mul_overflow(a.n_, b.n_, &p) && p != kMin &&
        !__builtin_add_overflow(n_, p, &r) && r != kMin) {
      n_ = r;
      return;
    }
    addmul_slow(a, b);
  }
  // this += a * n / m for integers n and m > 0, neither of them this;
  // `ratio`, not this, may be left holding n / m.
  void self_addmul_ratio(const QNumber& a, const QNumber& n, const QNumber& m,
                         QNumber& ratio);
  // Integer arithmetic: every operand is an integer, and so is the
  // result, which takes the small form whenever it fits one word.
  // this = this * s + a * b; neither a nor b is this.
  void int_scale_addmul(const QNumber& s, const QNumber& a, const QNumber& b) {
    if (d_ != 0 && s.d_ != 0 && a.d_ != 0 && b.d_ != 0) {
      // Each product is below 2^126 in magnitude, so the sum fits.
      const __int128 r = static_cast<__int128>(n_) * s.n_ +
                         static_cast<__int128>(a.n_) * b.n_;
      if (r > kMin && r <= kMax) {
        n_ = static_cast<long>(r);
        return;
      }
    }
    int_scale_addmul_slow(s, a, b);
  }
  // this += a * b; neither a nor b is this.
  void int_addmul(const QNumber& a, const QNumber& b) {
    long p, r;
    if (d_ == 1 && a.d_ == 1 && b.d_ == 1 &&
        !__builtin_mul_overflow(a.n_, b.n_, &p) &&
        !__builtin_add_overflow(n_, p, &r) && r != kMin) {
      n_ = r;
      return;
    }
    int_addmul_slow(a, b);
  }
  // this = this * s
  void int_scale(const QNumber& s);
  // this = this / d, where d divides this.
  void int_divexact(const QNumber& d) {
    if (d_ != 0 && d.d_ != 0) {
      n_ /= d.n_;
      return;
    }
    int_divexact_slow(d);
  }
  // this = this / d when d, non-zero, divides this, in one division;
  // answers whether it does, leaving this as it is otherwise.
  bool int_try_divexact(const QNumber& d);
  // this = gcd(this, o), non-negative.
  void int_gcd(const QNumber& o) {
    if (d_ != 0 && o.d_ != 0) {
      n_ = gcd(n_, o.n_);
      return;
    }
    int_gcd_slow(o);
  }
  // this = n / d in lowest terms for integers n and d > 0, neither of them
  // this, reusing this's big storage.
  void set_int_ratio(const QNumber& n, const QNumber& d);
  // Whether this, non-zero, divides n.
  bool int_divides(const QNumber& n) const {
    if (d_ != 0 && n.d_ != 0) return n_ != 0 && n.n_ % n_ == 0;
    return int_divides_slow(n);
  }

  void self_neg();
  QNumber neg() const;
  QNumber inv() const;  // requires a non-zero number
  QNumber floor() const;
  // Floor division of two integers: q = floor(this / d), r = this - q*d,
  // so r has the sign of d. Requires d != 0.
  void divmod(const QNumber& d, QNumber& q, QNumber& r) const;

  QNumber get_num() const;
  QNumber get_den() const;

  // Whether this integer is non-negative and fits in w bits as an unsigned
  // value.
  bool fits(unsigned long w) const;

  mpq_class to_mpq() const;

  // Decimal numerator, then "/" and the denominator for a non-integer.
  std::string to_str() const;
  // Approximate decimal text with `precision` significant digits.
  std::string to_float_str(int precision) const;
  // Reads an integer, fraction (n/d), decimal or decimal with a power-of-ten
  // exponent; throws Exception "invalid argument to Number::from_str: "
  // followed by the text on malformed input or an exponent beyond
  // kMaxDecimalExponent in magnitude.
  static QNumber from_str(const std::string& s);
  static constexpr long kMaxDecimalExponent = 100000;

  friend bool operator==(const QNumber& a, const QNumber& b);
  friend bool operator<(const QNumber& a, const QNumber& b);
  friend std::ostream& operator<<(std::ostream& os, const QNumber& q);
  friend class BVNumber;
  friend QNumber abs(const QNumber& q);
  friend QNumber gcd(const QNumber& a, const QNumber& b);
  friend QNumber lcm(const QNumber& a, const QNumber& b);

 private:
  struct Big {
    mpz_t num;
    mpz_t den;
  };
  static constexpr long kMax = 0x7fffffffffffffffL;
  static constexpr long kMin = -kMax - 1;

  QNumber& assign_slow(const QNumber& other);
  QNumber& move_slow(QNumber& other) noexcept;
  QNumber& assign_slow(long v);
  bool big_fits_long() const;
  int big_sign() const;
  long big_get_long() const;
  void make_big();
  void free_big();
  void copy_big(const QNumber& other);
  // Sets the big pair from a small source without changing the form.
  void set_big_from_small(long n, long d);
  void add_sub_slow(const QNumber& o, bool subtract);
  // The integer operations above with an operand in the big form.
  void int_scale_addmul_slow(const QNumber& s, const QNumber& a,
                             const QNumber& b);
  void int_addmul_slow(const QNumber& a, const QNumber& b);
  void int_divexact_slow(const QNumber& d);
  void int_gcd_slow(const QNumber& o);
  bool int_divides_slow(const QNumber& n) const;
  void addmul_slow(const QNumber& a, const QNumber& b);
  // this += (r/s) * (n/m) for a small this, s > 0 and m > 0, the fraction
  // n/m not necessarily reduced; false, leaving this as it is, when the
  // reduced result does not fit the small form.
  bool small_addmul(long r, long s, long n, long m);
  // small_addmul for non-zero r and n when every product and the sum fit
  // a word; false, leaving this as it is, otherwise.
  bool word_addmul(long r, long s, long n, long m);
  // small_addmul for non-zero r and n in 128 bits.
  bool small_addmul_wide(long r, long s, long n, long m);
  void addmul_ratio_slow(const QNumber& a, const QNumber& n, const QNumber& m,
                         QNumber& ratio);
  // this += a * b for non-zero a and b, one of them big, neither this.
  void addmul_big(const QNumber& a, const QNumber& b);
  void add_sub_big(const QNumber& o, bool subtract);
  void mul_slow(const QNumber& o);
  // A read-only view of this integer's numerator; `word` holds the
  // magnitude of a small one.
  mpz_srcptr int_view(__mpz_struct* view, mp_limb_t* word) const;
  // Takes the integer z as the value.
  void set_int(mpz_srcptr z);
  static bool less_slow(const QNumber& a, const QNumber& b);
  static bool equal_slow(const QNumber& a, const QNumber& b);
  mpz_ptr big_num() const { return p_->num; }
  mpz_ptr big_den() const { return p_->den; }

  union {
    long n_;
    Big* p_;
  };
  long d_;
};

inline bool operator==(const QNumber& a, const QNumber& b) {
  if (a.d_ != 0 && b.d_ != 0) return a.n_ == b.n_ && a.d_ == b.d_;
  return QNumber::equal_slow(a, b);
}
inline bool operator==(const QNumber& a, long b) { return a == QNumber(b); }
inline bool operator==(const QNumber& a, int b) { return a == QNumber(b); }

inline bool operator<(const QNumber& a, const QNumber& b) {
  if (a.d_ == 1 && b.d_ == 1) return a.n_ < b.n_;
  if (a.d_ != 0 && b.d_ != 0) {
    return static_cast<__int128>(a.n_) * b.d_ <
           static_cast<__int128>(b.n_) * a.d_;
  }
  return QNumber::less_slow(a, b);
}
inline bool operator<(long a, const QNumber& b) { return QNumber(a) < b; }
inline bool operator<=(const QNumber& a, const QNumber& b) {
  return a == b || a < b;
}
inline bool operator>=(const QNumber& a, const QNumber& b) {
  return a == b || b < a;
}
inline bool operator>(const QNumber& a, const QNumber& b) { return b < a; }

inline QNumber& QNumber::operator+=(const QNumber& o) {
  if (d_ == 1 && o.d_ == 1) {
    long r;
    if (!__builtin_add_overflow(n_, o.n_, &r) && r != kMin) {
      n_ = r;
      return *this;
    }
  }
  add_sub_slow(o, false);
  return *this;
}

inline QNumber& QNumber::operator-=(const QNumber& o) {
  if (d_ == 1 && o.d_ == 1) {
    long r;
    if (!__builtin_sub_overflow(n_, o.n_, &r) && r != kMin) {
      n_ = r;
      return *this;
    }
  }
  add_sub_slow(o, true);
  return *this;
}

inline QNumber& QNumber::operator*=(const QNumber& o) {
  if (d_ == 1 && o.d_ == 1) {
    long r;
    if (!__builtin_mul_overflow(n_, o.n_, &r) && r != kMin) {
      n_ = r;
      return *this;
    }
  }
  mul_slow(o);
  return *this;
}

inline QNumber operator+(const QNumber& a, const QNumber& b) {
  QNumber r(a);
  r += b;
  return r;
}
inline QNumber operator-(const QNumber& a, const QNumber& b) {
  QNumber r(a);
  r -= b;
  return r;
}
inline QNumber operator*(const QNumber& a, const QNumber& b) {
  QNumber r(a);
  r *= b;
  return r;
}
inline QNumber operator/(const QNumber& a, const QNumber& b) {
  QNumber r(a);
  r /= b;
  return r;
}
inline QNumber operator+(const QNumber& a, long b) { return a + QNumber(b); }
inline QNumber operator-(const QNumber& a, long b) { return a - QNumber(b); }
inline QNumber operator*(const QNumber& a, long b) { return a * QNumber(b); }
inline QNumber operator/(const QNumber& a, long b) { return a / QNumber(b); }
inline QNumber operator/(long a, const QNumber& b) { return QNumber(a) / b; }

QNumber abs(const QNumber& q);
// gcd and lcm of two integers, both non-negative.
QNumber gcd(const QNumber& a, const QNumber& b);
QNumber lcm(const QNumber& a, const QNumber& b);

std::ostream& operator<<(std::ostream& os, const QNumber& q);

// Bit-level operations on non-negative integer QNumbers that hold bit-vector
// values (and on any integer, read as an unbounded two's complement
// pattern, where stated). Results are assigned to `out`.
class BVNumber {
 public:
  using WordOp = long (*)(long, long);
  using GmpOp = void (*)(mpz_ptr, mpz_srcptr, mpz_srcptr);

  static void pow2(unsigned long n, QNumber* out);
  static QNumber pow2(unsigned long n);
  // Bit n of x in two's complement (all high bits of a negative x are 1).
  static bool test_bit(const QNumber& x, unsigned long n);
  static void set_bit(QNumber& x, unsigned long n, bool value);
  // f on two small operands, g on GMP integers otherwise.
  static void bit_op(const QNumber& a, const QNumber& b, WordOp f, GmpOp g,
                     QNumber* out);
  static long bit_and_l(long a, long b) { return a & b; }
  static long bit_or_l(long a, long b) { return a | b; }
  static long bit_xor_l(long a, long b) { return a ^ b; }
  // out = x * 2^n
  static void bit_left_shift(const QNumber& x, unsigned long n, QNumber* out);
  // out = floor(x / 2^n)
  static void bit_right_shift(const QNumber& x, unsigned long n, QNumber* out);
  static QNumber bit_right_shift(const QNumber& x, unsigned long n);
  // Leading zero bits of a non-negative x seen as a w-bit vector.
  static unsigned long count_leading_zeros(const QNumber& x, unsigned long w);
  // x := x mod 2^w (its low w bits, also for a negative x).
  static void trim(QNumber& x, unsigned long w);
  static QNumber twos_complement(const QNumber& x, unsigned long w);
  // Number of binary digits of |x|; 0 for 0.
  static unsigned long bit_length(const QNumber& x);
  // Whether bits 0 to n - 1 of x are all clear.
  static bool low_bits_zero(const QNumber& x, unsigned long n);
  static QNumber neg(unsigned long w, const QNumber& x);
  // Signed w-bit quotient truncated toward zero; b must not be zero.
  static void sdiv(unsigned long w, const QNumber& a, const QNumber& b,
                   QNumber* out);
  static void lshl(unsigned long w, QNumber a, QNumber b, QNumber* out);
  static void lshr(unsigned long w, QNumber a, QNumber b, QNumber* out);
};

}  // namespace drvk
