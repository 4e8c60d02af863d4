// IEEE floating-point values of any format.
//
// binary32 and binary64 call the software core and hide its flags and NaN
// propagation: every NaN result becomes the canonical NaN. Every other format
// takes the pattern apart into a sign, an unbiased exponent x and an integer
// significand M (value M * 2^(x - m)), forms the exact result with rationals,
// and rounds it once in round_and_pack. Where an exact result would be huge
// (a far smaller addend, the quotient of a division) only enough bits are
// kept, with a sticky bit below the rounding position standing for the rest,
// which is all one correct rounding needs. Formats whose patterns fit a
// machine word run the same steps on words (ieeefloat_word.cpp).
//
// Exponents are kept in 64-bit words; a format or a value whose exponents do
// not fit raises "reached limit on float precision".

#include "engine/utils/ieeefloat.h"

#include <gmpxx.h>

#include <limits>
#include <utility>

#include "engine/utils/ieeefloat_word.h"
#include "engine/utils/softfloat.h"

namespace drvk {

namespace {

using swflt::float_exception_flags;

// get_best_repr() and set_format() compare a format with these two to choose the native 32-bit and
// 64-bit words; a format equal to neither stays generic.
const IEEEFloat::format kBinary32(8, 23);
const IEEEFloat::format kBinary64(11, 52);

[[noreturn]] void limit_reached() {
  throw IEEEFloat::error("reached limit on float precision");
}

// Signed overflow is undefined in C++, so exponent sums that might leave the range of a long use
// the builtin, and an overflow ends in the precision error instead of a wrong exponent.
long add_checked(long a, long b) {
  long r;
  if (__builtin_add_overflow(a, b, &r)) limit_reached();
  return r;
}
long sub_checked(long a, long b) {
  long r;
  if (__builtin_sub_overflow(a, b, &r)) limit_reached();
  return r;
}
long to_long_checked(const QNumber& q) {
  if (!q.fits_long()) limit_reached();
  return q.get_long();
}
// A quarter of the long range leaves room for terms such as 2 * m + 5, which the callers compute
// without a check.
long width_checked(unsigned long w) {
  if (w > static_cast<unsigned long>(std::numeric_limits<long>::max() / 4))
    limit_reached();
  return static_cast<long>(w);
}

// The count must not be negative, here and in shr(): the cast to unsigned would turn it into a
// huge shift.
QNumber shl(const QNumber& x, long n) {
  QNumber r;
  BVNumber::bit_left_shift(x, static_cast<unsigned long>(n), &r);
  return r;
}
QNumber shr(const QNumber& x, long n) {
  return BVNumber::bit_right_shift(x, static_cast<unsigned long>(n));
}
// Works on a copy because BVNumber::trim changes its argument in place.
QNumber low_bits(const QNumber& x, unsigned long n) {
  QNumber r(x);
  BVNumber::trim(r, n);
  return r;
}

// Runtime description of a format.
struct Fmt {
  // Width 0 skips bias(), whose pow2(exp_width - 1) makes no sense there. For widths 8 and 23 the
  // bias is 127, so emax is 127 and emin is 1 - 127 = -126.
  explicit Fmt(const IEEEFloat::format& f)
      : e(f.exp_width),
        m(f.mant_width),
        bias(f.exp_width == 0 ? QNumber() : f.bias()) {
    // Called for its range check alone; the result is dropped.
    width_checked(m);
    if (bias.fits_long()) {
      emax = bias.get_long();
      emin = 1 - emax;
    } else {  // every exponent a word can hold lies in range
      emax = std::numeric_limits<long>::max();
      emin = std::numeric_limits<long>::min();
    }
  }
  unsigned long e, m;
  // Kept as a QNumber because it outgrows a long for wide exponents; round_and_pack() adds it
  // without a range check for that reason.
  QNumber bias;
  // emin is the exponent of the smallest normal value and also of the subnormals.
  long emin, emax;

  QNumber sign_bit() const { return BVNumber::pow2(e + m); }
  QNumber zero(bool s) const { return s ? sign_bit() : QNumber(); }
  // An exponent field of all ones over a zero fraction: for widths 8 and 23, 0xFF shifted left by
  // 23, which is 0x7F800000.
  QNumber inf(bool s) const {
    QNumber p = shl(BVNumber::pow2(e) - 1, static_cast<long>(m));
    return s ? p + sign_bit() : p;
  }
  // The canonical NaN has the sign bit set and fraction 1, so widths 8 and 23 give 0xFF800001.
  // from_bits() maps any NaN pattern to this one.
  QNumber nan() const { return inf(true) + 1; }
  // The exponent field is one below all ones and the fraction is full, so adding 1 to this pattern
  // carries into infinity. For widths 8 and 23 it is 0x7F7FFFFF.
  QNumber max_finite(bool s) const {
    QNumber p = shl(BVNumber::pow2(e) - 2, static_cast<long>(m)) +
                (BVNumber::pow2(m) - 1);
    return s ? p + sign_bit() : p;
  }
};

// A pattern taken apart.
struct Parts {
  Parts(const Fmt& f, const QNumber& p) {
    // The limit of 62 keeps the shifts and masks below inside a positive long. Wider formats are
    // split into the same fields with big-number operations.
    if (p.fits_long() && f.e + f.m < 62) {
      long w = p.get_long();
      s = (w >> (f.e + f.m)) & 1;
      E = (w >> f.m) & ((1L << f.e) - 1);
      F = w & ((1L << f.m) - 1);
      all_ones = E == (1L << f.e) - 1;
    } else {
      s = BVNumber::test_bit(p, f.e + f.m);
      E = low_bits(shr(p, static_cast<long>(f.m)), f.e);
      F = low_bits(p, f.m);
      all_ones = E == BVNumber::pow2(f.e) - 1;
    }
    // With exponent width 0 the all-ones value is itself 0, so all_ones holds for any pattern.
    // is_nan() and is_inf() test the width first for that reason.
    nan = all_ones && F.sign() != 0;
    inf = all_ones && F.sign() == 0;
    zero = E.sign() == 0 && F.sign() == 0;
  }
  // Unbiased exponent and significand with the hidden bit.
  void finite(const Fmt& f, long* x, QNumber* M) const {
    // A zero exponent field has no hidden bit and uses emin rather than 0 - bias, so subnormals
    // share the spacing of the smallest normal values.
    if (E.sign() == 0) {
      *x = f.emin;
      *M = F;
    } else {
      *x = E.fits_long() && f.bias.fits_long()
               ? E.get_long() - f.bias.get_long()
               : to_long_checked(E - f.bias);
      *M = F + BVNumber::pow2(f.m);
    }
  }
  // As finite(), with a subnormal significand shifted up to bit m.
  void normalized(const Fmt& f, long* x, QNumber* M) const {
    // Needs a nonzero significand; div_generic() and sqrt_generic() return on zeros before they
    // call this. With m = 2 and M = 1 the shift is 3 - 1 = 2, which gives M = 4 and x lowered by
    // 2, the same value.
    finite(f, x, M);
    long shift = static_cast<long>(f.m + 1) -
                 static_cast<long>(BVNumber::bit_length(*M));
    if (shift > 0) {
      *M = shl(*M, shift);
      *x = sub_checked(*x, shift);
    }
  }
  bool s, nan, inf, zero, all_ones;
  QNumber E, F;
};

// Tells whether the magnitude grows by one unit. round_and_pack() asks only when bits were lost,
// so the directed modes need just the sign. A tie has guard set and sticky clear, and then
// ROUND_EVEN goes up only if the last kept bit is 1.
bool round_up(unsigned rm, bool s, bool guard, bool sticky, bool low) {
  switch (rm) {
    case IEEEFloat::ROUND_EVEN:
      return guard && (sticky || low);
    case IEEEFloat::ROUND_ZERO:
      return false;
    case IEEEFloat::ROUND_PLUS_INF:
      return !s;
    case IEEEFloat::ROUND_MINUS_INF:
      return s;
    default: {
      IEEEFloat::error err("bad rounding mode: ");
      err << rm;
      throw err;
    }
  }
}

// A mode that rounds toward zero on the side of the overflow stops at the largest finite value.
// Under ROUND_PLUS_INF a negative overflow gives max_finite(true), a positive one infinity.
QNumber overflow_value(const Fmt& f, unsigned rm, bool s) {
  switch (rm) {
    case IEEEFloat::ROUND_ZERO:
      return f.max_finite(s);
    case IEEEFloat::ROUND_PLUS_INF:
      return s ? f.max_finite(true) : f.inf(false);
    case IEEEFloat::ROUND_MINUS_INF:
      return s ? f.inf(true) : f.max_finite(false);
    default:
      return f.inf(s);
  }
}

// Rounds (-1)^s * M * 2^(x - m) into a pattern of f.
QNumber round_and_pack(const Fmt& f, unsigned rm, bool s, long x, QNumber M) {
  // A negative M flips the sign, so add_sub_generic() and from_number() can pass a signed sum or
  // integer with s false.
  if (M.sign() < 0) {
    M.self_neg();
    s = !s;
  }
  if (M.sign() == 0) return f.zero(s);
  const long m = static_cast<long>(f.m);
  // d counts the bits of M beyond the m + 1 that fit, and lead is the exponent of its top bit. For
  // m = 2, x = 0 and M = 13 (binary 1101, value 3.25), d = 4 - 1 - 2 = 1 and lead = 1.
  long d = static_cast<long>(BVNumber::bit_length(M)) - 1 - m;
  long lead = add_checked(x, d);
  bool overflow = lead > f.emax;
  // Below emin the number of dropped bits follows from emin instead of the top bit. The subnormal
  // is thus rounded directly at its final position and not a second time.
  long k = lead >= f.emin ? d : sub_checked(f.emin, x);
  if (k <= 0) {
    M = shl(M, -k);
    x += k;
  } else {
    // With M = 13 and k = 1 the guard bit is 1 and nothing lies below it, a tie. The shifted M is
    // 6, which is even, so ROUND_EVEN keeps it and the result is 3.0.
    bool guard = BVNumber::test_bit(M, k - 1);
    bool sticky = k >= 2 && !BVNumber::low_bits_zero(M, k - 1);
    M = shr(M, k);
    x = add_checked(x, k);
    if ((guard || sticky) &&
        round_up(rm, s, guard, sticky, BVNumber::test_bit(M, 0))) {
      M += 1;
      // Rounding 111 up gives 1000, one bit too many, so M is halved and the exponent grows, which
      // can itself cause the overflow.
      if (BVNumber::test_bit(M, f.m + 1)) {
        if (++lead > f.emax) overflow = true;
        x = add_checked(x, 1);
        M = shr(M, 1);
      }
    }
  }
  if (overflow) return overflow_value(f, rm, s);
  QNumber field;
  // Bit m is the hidden bit. If it is set, it is removed and the biased exponent stored; if clear,
  // the field stays 0 and marks a subnormal. A subnormal that rounded up into bit m gets field
  // emin + bias = 1, the smallest normal value.
  if (BVNumber::test_bit(M, f.m)) {
    BVNumber::set_bit(M, f.m, false);
    field = QNumber(x) + f.bias;
  }
  QNumber p = shl(field, m) + M;
  return s ? p + f.sign_bit() : p;
}

QNumber with_sign(const Fmt& f, const QNumber& p, bool s) {
  QNumber r(p);
  BVNumber::set_bit(r, f.e + f.m, s);
  return r;
}

QNumber add_sub_generic(const Fmt& f, unsigned rm, const QNumber& a,
                        const QNumber& b, bool subtract) {
  Parts pa(f, a), pb(f, b);
  // Subtraction is addition with the sign of b flipped, so from here on sb is the effective sign,
  // while pb.s is still the stored one.
  bool sa = pa.s, sb = pb.s != subtract;
  if (pa.nan) return a;
  if (pb.nan) return b;
  // Infinities of opposite effective sign have no sum and give NaN. If just one operand is
  // infinite, it decides the result.
  if (pa.inf) return pb.inf && sa != sb ? f.nan() : a;
  if (pb.inf) return f.inf(sb);
  // Zeros of equal effective sign keep it. Opposite ones give +0, or -0 when rounding toward minus
  // infinity, and the exact cancellation further down follows the same rule.
  if (pa.zero && pb.zero) {
    if (sa == sb) return a;
    return f.zero(rm == IEEEFloat::ROUND_MINUS_INF);
  }
  if (pb.zero) return a;
  if (pa.zero) return with_sign(f, b, sb);
  long xa, xb;
  QNumber ma, mb;
  pa.finite(f, &xa, &ma);
  pb.finite(f, &xb, &mb);
  // Afterwards xa is the larger exponent and diff is not negative. The signs must move together
  // with their significands.
  if (xa < xb) {
    std::swap(xa, xb);
    std::swap(ma, mb);
    std::swap(sa, sb);
  }
  // Align on the smaller exponent; an addend below a quarter unit of the
  // rounding position of the larger only counts as a sticky bit.
  const long m = static_cast<long>(f.m);
  long diff = sub_checked(xa, xb);
  long x;
  // Here the larger operand is normal, since its exponent is above emin. The smaller one is below
  // 2^(xb + 1), which at this distance is at most 2^(xa - 2m - 4), one unit of the shifted ma. A 1
  // in its place still tells that something was added or taken away, and saves a shift by diff
  // bits, which could be enormous.
  if (diff >= 2 * m + 5) {
    ma = shl(ma, m + 4);
    x = xa - (m + 4);
    mb = 1;
  } else {
    ma = shl(ma, diff);
    x = xb;
  }
  if (sa) ma.self_neg();
  if (sb) mb.self_neg();
  ma += mb;
  if (ma.sign() == 0) return f.zero(rm == IEEEFloat::ROUND_MINUS_INF);
  return round_and_pack(f, rm, false, x, ma);
}

QNumber mul_generic(const Fmt& f, unsigned rm, const QNumber& a,
                    const QNumber& b) {
  Parts pa(f, a), pb(f, b);
  bool s = pa.s != pb.s;
  if (pa.nan) return a;
  if (pb.nan) return b;
  // Infinity times zero is NaN. Zero operands need no other test, because their product is 0 and
  // leaves below with sign s.
  if (pa.inf || pb.inf) return pa.zero || pb.zero ? f.nan() : f.inf(s);
  long xa, xb;
  QNumber ma, mb;
  pa.finite(f, &xa, &ma);
  pb.finite(f, &xb, &mb);
  ma *= mb;
  if (ma.sign() == 0) return f.zero(s);
  // The product is exact and stands for ma * mb * 2^(xa + xb - 2m). round_and_pack() reads M *
  // 2^(x - m), hence x = xa + xb - m.
  return round_and_pack(
      f, rm, s, sub_checked(add_checked(xa, xb), static_cast<long>(f.m)), ma);
}

QNumber div_generic(const Fmt& f, unsigned rm, const QNumber& a,
                    const QNumber& b) {
  Parts pa(f, a), pb(f, b);
  bool s = pa.s != pb.s;
  if (pa.nan) return a;
  if (pb.nan) return b;
  // The order matters: 0 / 0 is NaN and any other non-NaN value over zero is infinity. After these
  // tests both operands are finite and nonzero, so divmod never sees a zero divisor.
  if (pb.zero) return pa.zero ? f.nan() : f.inf(s);
  if (pa.inf) return pb.inf ? f.nan() : f.inf(s);
  if (pa.zero) return with_sign(f, a, s);
  if (pb.inf) return f.zero(s);
  long xa, xb;
  QNumber ma, mb;
  pa.normalized(f, &xa, &ma);
  pb.normalized(f, &xb, &mb);
  const long m = static_cast<long>(f.m);
  // ma is shifted by 2m before the division, so q carries the scale 2^(xa - xb - 2m), which as
  // 2^(x - m) makes x = xa - xb - m.
  long x = sub_checked(sub_checked(xa, xb), m);
  QNumber q, r;
  shl(ma, 2 * m).divmod(mb, q, r);
  // A remainder is recorded as an extra 1 bit at the bottom, so the quotient is not taken for
  // exact. Doubling q costs one in the exponent.
  if (r.sign() != 0) {
    q = shl(q, 1) + 1;
    x = sub_checked(x, 1);
  }
  return round_and_pack(f, rm, s, x, q);
}

QNumber sqrt_generic(const Fmt& f, unsigned rm, const QNumber& a) {
  Parts pa(f, a);
  // Zeros return before the sign test, so the root of -0 is -0 and not NaN.
  if (pa.nan || pa.zero) return a;
  if (pa.s) return f.nan();
  if (pa.inf) return a;
  long x;
  QNumber M;
  pa.normalized(f, &x, &M);
  // x = 2q + r with r in {0, 1}, also for a negative x.
  long q = x >= 0 ? x / 2 : -((-x + 1) / 2);
  // Halving the exponent needs an even one, so an odd unit moves into M. For x = -3, q is -2 and
  // the rest is 1, so M is doubled.
  if (x - 2 * q == 1) M = shl(M, 1);
  // R = floor(sqrt(M * 2^(m+4))), then R * 2^(q - 2 - m) is the root.
  mpz_class n = shl(M, static_cast<long>(f.m) + 4).to_mpq().get_num();
  mpz_class root, rem;
  // M has at least m + 1 bits, so n has at least 2m + 5 and the root at least m + 3: the m + 1 to
  // keep, the guard bit and one more. A nonzero remainder is then appended as a low 1 bit.
  mpz_sqrtrem(root.get_mpz_t(), rem.get_mpz_t(), n.get_mpz_t());
  QNumber R(root, mpz_class(1));
  long xr = sub_checked(q, 2);
  if (rem != 0) {
    R = shl(R, 1) + 1;
    xr = sub_checked(xr, 1);
  }
  return round_and_pack(f, rm, false, xr, R);
}

// Translates a rounding mode into the code passed to the software core; a value outside the four
// modes becomes -1.
int core_code(unsigned rm) {
  switch (rm) {
    case IEEEFloat::ROUND_EVEN:
      return 0;
    case IEEEFloat::ROUND_ZERO:
      return 3;
    case IEEEFloat::ROUND_PLUS_INF:
      return 2;
    case IEEEFloat::ROUND_MINUS_INF:
      return 1;
    default:
      return -1;
  }
}

// Patterns of word-sized formats: small numbers are read and written
// directly, anything else takes the slow paths.
[[gnu::noinline]] uint64_t to_word_big(const QNumber& q) {
  // A pattern with bit 63 set is too large for a signed long, so that bit is cleared in a copy,
  // the rest read, and the bit put back in the word.
  if (q.fits_long()) return static_cast<uint64_t>(q.get_long());
  QNumber low(q);
  BVNumber::set_bit(low, 63, false);
  return static_cast<uint64_t>(low.get_long()) | (uint64_t{1} << 63);
}
uint64_t to_word(const QNumber& q) {
  if (q.is_small()) return static_cast<uint64_t>(q.get_long());
  return to_word_big(q);
}

// Assigning the word as a long would make the number negative, so the low 63 bits go in first and
// bit 63 is set afterwards.
[[gnu::noinline]] void set_word_big(QNumber& q, uint64_t w) {
  q = static_cast<long>(w & ~(uint64_t{1} << 63));
  BVNumber::set_bit(q, 63, true);
}
void set_word(QNumber& q, uint64_t w) {
  if (w >> 63)
    set_word_big(q, w);
  else
    q = static_cast<long>(w);
}

// The rational path of the four operations.
[[gnu::noinline]] QNumber arith_generic(const IEEEFloat::format& fmt,
                                        unsigned rm, int op, const QNumber& a,
                                        const QNumber& b) {
  // The op codes are those of arith(): 0 adds, 1 subtracts, 2 multiplies and 3 divides.
  Fmt f(fmt);
  return op == 0   ? add_sub_generic(f, rm, a, b, false)
         : op == 1 ? add_sub_generic(f, rm, a, b, true)
         : op == 2 ? mul_generic(f, rm, a, b)
                   : div_generic(f, rm, a, b);
}

// The core's flags are shared state, so they are cleared after the operation whose result is
// passed in here.
uint32_t canonical32(uint32_t w) {
  float_exception_flags = 0;
  return swflt::float32_is_nan(w) ? swflt::float32_make_nan() : w;
}
uint64_t canonical64(uint64_t w) {
  float_exception_flags = 0;
  return swflt::float64_is_nan(w) ? swflt::float64_make_nan() : w;
}

}  // namespace

// ----- formats
// ----------------------------------------------------------------

QNumber IEEEFloat::format::bias() const {
  // For an exponent width of 8 this is 2^7 - 1 = 127.
  return BVNumber::pow2(exp_width - 1) - 1;
}
QNumber IEEEFloat::format::max_exponent() const {
  return BVNumber::pow2(exp_width) - 1;
}
QNumber IEEEFloat::format::max_mantissa() const {
  return BVNumber::pow2(mant_width) - 1;
}
// Counts the NaNs as a single value but +0 and -0 as two. Of all patterns 2 * (2^m - 1) are NaNs,
// and 1 is added back for the canonical one: widths 2 and 1 give 16 - 2 + 1 = 15.
QNumber IEEEFloat::format::value_count() const {
  return BVNumber::pow2(1 + exp_width + mant_width) -
         QNumber(2) * max_mantissa() + QNumber(1);
}

// ----- construction
// -----------------------------------------------------------

IEEEFloat::IEEEFloat(format f, rounding_mode mode)
    : IEEEFloat(f, get_best_repr(f), mode) {}

// A generic value owns the QNumber allocated here, and release() frees it. The tag must say
// generic exactly while word_ holds that pointer.
IEEEFloat::IEEEFloat(format f, Repr r, rounding_mode mode)
    : fmt(f), rm(mode), repr_(r & 3) {
  word_.f64 = 0;
  if (repr_ == REPR_GENERIC) word_.bits = new QNumber();
}

IEEEFloat::IEEEFloat(const IEEEFloat& o)
    : fmt(o.fmt), rm(o.rm), repr_(o.repr_) {
  if (repr_ == REPR_GENERIC)
    word_.bits = new QNumber(*o.word_.bits);
  else
    word_.f64 = o.word_.f64;
}

// Takes over the word, pointer included, and leaves o native with a zero word, so its destructor
// has nothing to free.
IEEEFloat::IEEEFloat(IEEEFloat&& o) noexcept
    : fmt(o.fmt), rm(o.rm), repr_(o.repr_) {
  word_ = o.word_;
  o.repr_ = REPR_FLOAT32;
  o.word_.f64 = 0;
}

// Assignment between a generic and a native value.
IEEEFloat& IEEEFloat::assign_slow(const IEEEFloat& o) {
  // o must not be *this, because its value would be wiped here before it is read.
  release();
  if (o.repr_ == REPR_GENERIC)
    word_.bits = new QNumber(*o.word_.bits);
  else
    word_.f64 = o.word_.f64;
  fmt = o.fmt;
  rm = o.rm;
  repr_ = o.repr_;
  return *this;
}

IEEEFloat& IEEEFloat::operator=(IEEEFloat&& o) noexcept {
  // Without this test a self-move would release the value and then copy the cleared word.
  if (this == &o) return *this;
  release();
  fmt = o.fmt;
  rm = o.rm;
  repr_ = o.repr_;
  word_ = o.word_;
  o.repr_ = REPR_FLOAT32;
  o.word_.f64 = 0;
  return *this;
}

IEEEFloat::~IEEEFloat() { release(); }

// Resets the tag as well as deleting, so a later call, such as the one from the destructor, does
// not free the same QNumber again.
void IEEEFloat::release() {
  if (repr_ == REPR_GENERIC) delete word_.bits;
  repr_ = REPR_FLOAT32;
  word_.f64 = 0;
}

IEEEFloat::Repr IEEEFloat::get_best_repr(format f) {
  if (f == kBinary32) return REPR_FLOAT32;
  if (f == kBinary64) return REPR_FLOAT64;
  return REPR_GENERIC;
}

// Changes how the pattern is stored and leaves fmt alone. It does not convert the number to
// another format; that is the work of set_format().
void IEEEFloat::self_specialize_repr(Repr r) {
  if (repr_ == r) return;
  if (repr_ == REPR_GENERIC && r != REPR_GENERIC) {
    // The low bits are copied out first, since the QNumber is then deleted and the word overwrites
    // its pointer.
    QNumber low = low_bits(*word_.bits, r == REPR_FLOAT32 ? 32 : 64);
    uint64_t w;
    if (low.fits_long()) {
      w = static_cast<uint64_t>(low.get_long());
    } else {  // bit 63 set
      BVNumber::set_bit(low, 63, false);
      w = static_cast<uint64_t>(low.get_long()) | (uint64_t{1} << 63);
    }
    delete word_.bits;
    word_.f64 = 0;
    if (r == REPR_FLOAT32)
      word_.f32 = static_cast<uint32_t>(w);
    else
      word_.f64 = w;
    repr_ = r;
    return;
  }
  // Native to generic (or a relabelling between native tags): carry the
  // pattern over instead of reinterpreting the word.
  QNumber bits = get_bits();
  if (r == REPR_GENERIC) {
    word_.bits = new QNumber(bits);
  } else {
    QNumber low = low_bits(bits, r == REPR_FLOAT32 ? 32 : 64);
    word_.f64 = 0;
    if (r == REPR_FLOAT32)
      word_.f32 = static_cast<uint32_t>(low.get_long());
    else
      word_.f64 = static_cast<uint64_t>(low.get_long());
  }
  repr_ = r & 3;
}

// The value must already be generic, since this writes through the owned pointer. The pattern goes
// in as given, without the NaN mapping of from_bits().
void IEEEFloat::set_generic_bits(const QNumber& bits) { *word_.bits = bits; }

IEEEFloat IEEEFloat::to_generic() const {
  IEEEFloat g(fmt, REPR_GENERIC, rm);
  *g.word_.bits = get_bits();
  return g;
}

IEEEFloat IEEEFloat::from_bits(const QNumber& bits, format f) {
  // Built in generic form so that Parts can look for a NaN, then stored in the format's best
  // representation. The result always has mode ROUND_EVEN, so a caller that needs another must set
  // it.
  IEEEFloat r(f, REPR_GENERIC, ROUND_EVEN);
  Fmt ff(f);
  if (Parts(ff, bits).nan)
    *r.word_.bits = ff.nan();
  else
    *r.word_.bits = bits;
  r.self_specialize_repr(get_best_repr(f));
  return r;
}

QNumber IEEEFloat::get_bits() const {
  switch (repr_) {
    case REPR_FLOAT32:
      return QNumber(static_cast<long>(word_.f32));
    case REPR_FLOAT64: {
      // The low 63 bits fit a long; the sign bit is added as a big number, so the pattern never
      // turns negative.
      QNumber r(static_cast<long>(word_.f64 & ~(uint64_t{1} << 63)));
      if (word_.f64 >> 63) BVNumber::set_bit(r, 63, true);
      return r;
    }
    default:
      return *word_.bits;
  }
}

// ----- sign and classes
// -------------------------------------------------------

bool IEEEFloat::get_sign() const {
  switch (repr_) {
    case REPR_FLOAT32:
      return word_.f32 >> 31;
    case REPR_FLOAT64:
      return word_.f64 >> 63;
    default:
      return BVNumber::test_bit(*word_.bits, fmt.exp_width + fmt.mant_width);
  }
}

void IEEEFloat::set_sign(bool negative) {
  switch (repr_) {
    case REPR_FLOAT32:
      word_.f32 = swflt::float32_set_sign(word_.f32, negative);
      break;
    case REPR_FLOAT64:
      word_.f64 = swflt::float64_set_sign(word_.f64, negative);
      break;
    default:
      BVNumber::set_bit(*word_.bits, fmt.exp_width + fmt.mant_width, negative);
  }
}

void IEEEFloat::self_neg() {
  // A NaN is left as it is, which keeps a canonical NaN canonical.
  if (!is_nan()) set_sign(!get_sign());
}

bool IEEEFloat::is_nan() const {
  switch (repr_) {
    case REPR_FLOAT32:
      return swflt::float32_is_nan(word_.f32);
    case REPR_FLOAT64:
      return swflt::float64_is_nan(word_.f64);
    default:
      return fmt.exp_width != 0 && Parts(Fmt(fmt), *word_.bits).nan;
  }
}

bool IEEEFloat::is_inf() const {
  switch (repr_) {
    case REPR_FLOAT32:
      return swflt::float32_is_inf(word_.f32);
    case REPR_FLOAT64:
      return swflt::float64_is_inf(word_.f64);
    default:
      return fmt.exp_width != 0 && Parts(Fmt(fmt), *word_.bits).inf;
  }
}

bool IEEEFloat::is_zero() const {
  switch (repr_) {
    case REPR_FLOAT32:
      // A value tagged float32 whose exponent width is 0 counts as zero whatever its word holds,
      // and is_subnormal() excludes it to match.
      return fmt.exp_width == 0 || swflt::float32_is_zero(word_.f32);
    case REPR_FLOAT64:
      return swflt::float64_is_zero(word_.f64);
    default:
      return Parts(Fmt(fmt), *word_.bits).zero;
  }
}

bool IEEEFloat::is_subnormal() const {
  switch (repr_) {
    case REPR_FLOAT32:
      return fmt.exp_width != 0 && swflt::float32_is_subnormal(word_.f32);
    case REPR_FLOAT64:
      return swflt::float64_is_subnormal(word_.f64);
    default: {
      Parts p(Fmt(fmt), *word_.bits);
      // A zero exponent field with a nonzero fraction; the fraction test separates subnormals from
      // the two zeros.
      return p.E.sign() == 0 && p.F.sign() != 0;
    }
  }
}

bool IEEEFloat::is_normal() const {
  return !is_nan() && !is_inf() && !is_zero() && !is_subnormal();
}

void IEEEFloat::self_nan() {
  switch (repr_) {
    case REPR_FLOAT32:
      word_.f32 = swflt::float32_make_nan();
      break;
    case REPR_FLOAT64:
      word_.f64 = swflt::float64_make_nan();
      break;
    default:
      *word_.bits = Fmt(fmt).nan();
  }
}

void IEEEFloat::self_zero(bool negative) {
  switch (repr_) {
    case REPR_FLOAT32:
      word_.f32 = negative ? 0x80000000u : 0;
      break;
    case REPR_FLOAT64:
      word_.f64 = negative ? uint64_t{1} << 63 : 0;
      break;
    default:
      *word_.bits = Fmt(fmt).zero(negative);
  }
}

void IEEEFloat::self_inf(bool negative) {
  switch (repr_) {
    case REPR_FLOAT32:
      word_.f32 = swflt::float32_set_sign(swflt::float32_make_inf(), negative);
      break;
    case REPR_FLOAT64:
      word_.f64 = swflt::float64_set_sign(swflt::float64_make_inf(), negative);
      break;
    default:
      *word_.bits = Fmt(fmt).inf(negative);
  }
}

// ----- neighbours
// -------------------------------------------------------------

namespace {

// The pattern of a value as an integer, and back, for the stepping code.
QNumber magnitude(const Fmt& f, const QNumber& p) {
  return low_bits(p, f.e + f.m);
}

}  // namespace

void IEEEFloat::next_representable(bool up) {
  if (is_nan()) return;
  Fmt f(fmt);
  bool s = get_sign();
  QNumber p = get_bits();
  // Both zeros are treated as one value, so a step from either goes straight to the smallest
  // subnormal, pattern 1 with the sign of the direction.
  if (is_zero()) {
    p = up ? QNumber(1) : f.sign_bit() + 1;
  } else if (is_inf()) {
    // An infinity cannot move further outward; inward it steps to the largest finite value of its
    // sign.
    if (s != up) return;  // outward
    p = f.max_finite(s);
  } else {
    QNumber mag = magnitude(f, p);
    // Within one sign the patterns rise with the magnitude, so adding 1 carries from the fraction
    // into the exponent, and from the largest finite value into infinity. Going up from a negative
    // value lowers the magnitude; from the smallest negative subnormal this gives -0.
    if (up != s)
      mag += 1;
    else
      mag -= 1;
    p = s ? mag + f.sign_bit() : mag;
  }
  // from_bits() returns a value with ROUND_EVEN, so the mode is set aside and restored after the
  // assignment.
  rounding_mode mode = rm;
  *this = from_bits(p, fmt);
  rm = mode;
}

// Steps through the patterns themselves, unlike next_representable(): -0 and +0 are separate
// stops, and infinities get no special case, so a step up from +infinity gives a NaN pattern.
void IEEEFloat::packed_next(bool up) {
  Fmt f(fmt);
  bool s = get_sign();
  QNumber p = get_bits();
  if (magnitude(f, p).sign() == 0) {
    // Up from -0 gives +0 and down from +0 gives -0. In the other two cases the step leaves zero
    // for the smallest subnormal of the same sign.
    if (s == up)
      p = s ? QNumber() : f.sign_bit();
    else
      p = s ? f.sign_bit() + 1 : QNumber(1);
  } else if (s == up) {
    // A larger pattern means a smaller value when the sign bit is set, so going up subtracts for
    // negative values, as going down does for positive ones.
    p -= 1;
  } else {
    p += 1;
  }
  // Written directly: the step may leave a NaN pattern that is not canonical.
  if (repr_ == REPR_GENERIC) {
    *word_.bits = p;
  } else {
    IEEEFloat g(fmt, REPR_GENERIC, rm);
    *g.word_.bits = p;
    g.self_specialize_repr(static_cast<Repr>(repr_));
    word_ = g.word_;
    g.word_.f64 = 0;
    g.repr_ = REPR_FLOAT32;
  }
}

// ----- comparisons
// ------------------------------------------------------------

namespace {

// Generic order of two non-NaN patterns: -1, 0, 1.
int generic_order(const Fmt& f, const QNumber& a, const QNumber& b) {
  Parts pa(f, a), pb(f, b);
  // Zeros are settled first, since +0 and -0 are equal but differ in pattern and sign.
  if (pa.zero && pb.zero) return 0;
  if (pa.s != pb.s) return pa.s ? -1 : 1;
  // The exponent field lies above the fraction, so patterns of one sign compare as plain integers,
  // and the order is reversed for negative ones.
  int c = a == b ? 0 : (a < b ? -1 : 1);
  return pa.s ? -c : c;
}

}  // namespace

// The tag of a also selects how b's word is read, here and in the next two operators, so both
// operands must have the same format and representation. Any comparison with a NaN is false.
bool operator<(const IEEEFloat& a, const IEEEFloat& b) {
  bool r;
  switch (a.repr_) {
    case IEEEFloat::REPR_FLOAT32:
      r = swflt::float32_lt(a.word_.f32, b.word_.f32);
      break;
    case IEEEFloat::REPR_FLOAT64:
      r = swflt::float64_lt(a.word_.f64, b.word_.f64);
      break;
    default:
      if (a.is_nan() || b.is_nan()) return false;
      return generic_order(Fmt(a.fmt), *a.word_.bits, *b.word_.bits) < 0;
  }
  float_exception_flags = 0;
  return r;
}

bool operator<=(const IEEEFloat& a, const IEEEFloat& b) {
  bool r;
  switch (a.repr_) {
    case IEEEFloat::REPR_FLOAT32:
      r = swflt::float32_le(a.word_.f32, b.word_.f32);
      break;
    case IEEEFloat::REPR_FLOAT64:
      r = swflt::float64_le(a.word_.f64, b.word_.f64);
      break;
    default:
      if (a.is_nan() || b.is_nan()) return false;
      return generic_order(Fmt(a.fmt), *a.word_.bits, *b.word_.bits) <= 0;
  }
  float_exception_flags = 0;
  return r;
}

bool operator==(const IEEEFloat& a, const IEEEFloat& b) {
  bool r;
  switch (a.repr_) {
    case IEEEFloat::REPR_FLOAT32:
      r = swflt::float32_eq_signaling(a.word_.f32, b.word_.f32);
      break;
    case IEEEFloat::REPR_FLOAT64:
      r = swflt::float64_eq_signaling(a.word_.f64, b.word_.f64);
      break;
    default:
      if (a.is_nan() || b.is_nan()) return false;
      return generic_order(Fmt(a.fmt), *a.word_.bits, *b.word_.bits) == 0;
  }
  float_exception_flags = 0;
  return r;
}

// With a NaN on either side all three tests fail, which leaves -2 for an unordered pair.
int ieee_cmp(const IEEEFloat& a, const IEEEFloat& b) {
  if (a < b) return -1;
  if (b < a) return 1;
  if (a == b) return 0;
  return -2;
}

// ----- arithmetic
// -------------------------------------------------------------

int IEEEFloat::native_code() const { return core_code(rm); }

// Inlined into each operator, so that `op` is a constant there.
[[gnu::always_inline]] inline void IEEEFloat::arith(int op,
                                                    const IEEEFloat& o) {
  // The mode of the left operand rounds the result, and o must have the same format and
  // representation, since its word is read according to this tag.
  if (repr_ == REPR_FLOAT32) {
    uint32_t a = word_.f32, b = o.word_.f32;
    int c = native_code();
    uint32_t r = op == 0   ? swflt::float32_add(a, b, c)
                 : op == 1 ? swflt::float32_sub(a, b, c)
                 : op == 2 ? swflt::float32_mul(a, b, c)
                           : swflt::float32_div(a, b, c);
    word_.f32 = canonical32(r);
    return;
  }
  if (repr_ == REPR_FLOAT64) {
    uint64_t a = word_.f64, b = o.word_.f64;
    int c = native_code();
    uint64_t r = op == 0   ? swflt::float64_add(a, b, c)
                 : op == 1 ? swflt::float64_sub(a, b, c)
                 : op == 2 ? swflt::float64_mul(a, b, c)
                           : swflt::float64_div(a, b, c);
    word_.f64 = canonical64(r);
    return;
  }
  QNumber& a = *word_.bits;
  const QNumber& b = *o.word_.bits;
  if (!fpword::WordFormat::fits(fmt)) {
    // The result is complete before it is assigned, so this also works when a and b are the same
    // object, as in x += x.
    a = arith_generic(fmt, rm, op, a, b);
    return;
  }
  using fpword::WordFormat;
  // Both operands are copied into words before set_word() changes a, for the same reason.
  uint64_t x = to_word(a), y = to_word(b);
  uint64_t r = op == 0   ? WordFormat::add(fmt, rm, x, y, false)
               : op == 1 ? WordFormat::add(fmt, rm, x, y, true)
               : op == 2 ? WordFormat::mul(fmt, rm, x, y)
                         : WordFormat::div(fmt, rm, x, y);
  set_word(a, r);
}

IEEEFloat& IEEEFloat::operator+=(const IEEEFloat& o) {
  arith(0, o);
  return *this;
}
IEEEFloat& IEEEFloat::operator-=(const IEEEFloat& o) {
  arith(1, o);
  return *this;
}
IEEEFloat& IEEEFloat::operator*=(const IEEEFloat& o) {
  arith(2, o);
  return *this;
}
IEEEFloat& IEEEFloat::operator/=(const IEEEFloat& o) {
  arith(3, o);
  return *this;
}

IEEEFloat& IEEEFloat::sqrt() {
  if (repr_ == REPR_FLOAT32) {
    word_.f32 = canonical32(swflt::float32_sqrt(word_.f32, native_code()));
  } else if (repr_ == REPR_FLOAT64) {
    word_.f64 = canonical64(swflt::float64_sqrt(word_.f64, native_code()));
  } else if (fpword::WordFormat::fits(fmt)) {
    // Like arith(), this prefers the word routines and falls back on rationals only for formats
    // too wide for them.
    uint64_t r = fpword::WordFormat::sqrt(fmt, rm, to_word(*word_.bits));
    set_word(*word_.bits, r);
  } else {
    *word_.bits = sqrt_generic(Fmt(fmt), rm, *word_.bits);
  }
  return *this;
}

void IEEEFloat::set_format(format f) {
  if (f == fmt) return;
  // Widening from binary32 to binary64 is exact and takes no rounding code; the narrowing below
  // rounds by rm.
  if (repr_ == REPR_FLOAT32 && f == kBinary64) {
    uint64_t w = canonical64(swflt::float32_to_float64(word_.f32));
    fmt = f;
    repr_ = REPR_FLOAT64;
    word_.f64 = w;
    return;
  }
  if (repr_ == REPR_FLOAT64 && f == kBinary32) {
    uint32_t w =
        canonical32(swflt::float64_to_float32(word_.f64, native_code()));
    fmt = f;
    repr_ = REPR_FLOAT32;
    word_.f64 = 0;
    word_.f32 = w;
    return;
  }
  QNumber src = get_bits();
  Fmt from(fmt), to(f);
  Parts p(from, src);
  QNumber r;
  if (p.nan) {
    r = to.nan();
  } else if (p.inf) {
    r = to.inf(p.s);
  } else if (p.zero) {
    r = to.zero(p.s);
  } else {
    long x;
    QNumber M;
    p.finite(from, &x, &M);
    // Rescales x because M * 2^(x - m) is now read with the target's m. For 1.0 with m = 10, M is
    // 1024 and x is 0; a target m of 23 gives x = 0 - 10 + 23 = 13, and 1024 * 2^(13 - 23) is
    // still 1.
    x = add_checked(sub_checked(x, static_cast<long>(from.m)),
                    width_checked(to.m));
    r = round_and_pack(to, rm, p.s, x, M);
  }
  // r no longer depends on the old storage, so that can go. The result is stored as generic first
  // and then made native if f has a native form.
  release();
  fmt = f;
  repr_ = REPR_GENERIC;
  word_.bits = new QNumber(r);
  self_specialize_repr(get_best_repr(f));
}

IEEEFloat IEEEFloat::from_number(const QNumber& q, format f,
                                 rounding_mode mode) {
  Fmt ff(f);
  IEEEFloat r(f, REPR_GENERIC, mode);
  const long m = static_cast<long>(ff.m);
  // With x equal to m the scale is 2^0, so the integer is passed unchanged, and round_and_pack()
  // takes the sign from it.
  if (q.is_integer()) {
    *r.word_.bits = round_and_pack(ff, mode, false, m, q);
  } else {
    // Enough quotient bits for one correct rounding, the rest as a sticky
    // bit: |q| ~ Q * 2^-sh.
    QNumber n = abs(q.get_num()), d = q.get_den();
    // The shift leaves m + 3 or m + 4 quotient bits. For 1/10 and m = 23 it is 23 + 3 + 4 - 1 =
    // 29, and 2^29 / 10 is 53687091, which has 26 bits, with remainder 2. The sticky bit then
    // makes it 107374183 with sh = 30.
    long sh = m + 3 + static_cast<long>(BVNumber::bit_length(d)) -
              static_cast<long>(BVNumber::bit_length(n));
    // A long numerator already gives enough quotient bits without a shift.
    if (sh < 0) sh = 0;
    QNumber quo, rem;
    shl(n, sh).divmod(d, quo, rem);
    if (rem.sign() != 0) {
      quo = shl(quo, 1) + 1;
      sh = add_checked(sh, 1);
    }
    *r.word_.bits = round_and_pack(ff, mode, q.sign() < 0, m - sh, quo);
  }
  r.self_specialize_repr(get_best_repr(f));
  return r;
}

QNumber IEEEFloat::to_number() const {
  Fmt f(fmt);
  Parts p(f, get_bits());
  // Both zeros give plain 0, so the sign of -0 is lost; round() restores it for its own result.
  if (p.zero) return QNumber();
  if (p.nan) throw error("can't convert NaN to a Number");
  if (p.inf) throw error("can't convert infinity to a Number");
  long x;
  QNumber M;
  p.finite(f, &x, &M);
  // The value is exactly M * 2^k, so the result is never rounded.
  long k = sub_checked(x, static_cast<long>(f.m));
  QNumber r =
      k >= 0 ? shl(M, k) : M / BVNumber::pow2(static_cast<unsigned long>(-k));
  if (p.s) r.self_neg();
  return r;
}

QNumber IEEEFloat::to_integer(unsigned long width) const {
  // Width 0 asks for an integer of unbounded size, rounded by rm from the exact rational. Any
  // other width takes the modular path below.
  if (width == 0) {
    if (is_zero() || is_nan() || is_inf()) return QNumber();
    QNumber q = to_number();
    bool negative = q.sign() < 0;
    QNumber a = abs(q);
    QNumber num = a.get_num(), den = a.get_den();
    QNumber Q, R;
    // Q is the magnitude rounded down, so inc moves away from zero and the sign is put back at the
    // end. That is why the directed modes test the sign.
    num.divmod(den, Q, R);
    if (R.sign() != 0) {
      bool inc = false;
      switch (rm) {
        case ROUND_PLUS_INF:
          inc = !negative;
          break;
        case ROUND_MINUS_INF:
          inc = negative;
          break;
        case ROUND_EVEN: {
          // Comparing R with den - R compares the fraction with one half. For 2.5, Q is 2 and both
          // are 1, a tie, and the even Q stays; 3.5 has the odd Q = 3 and becomes 4.
          QNumber rest = den - R;
          inc = rest < R || (rest == R && BVNumber::test_bit(Q, 0));
          break;
        }
        // ROUND_ZERO ends up here and truncates.
        default:
          break;
      }
      if (inc) Q += 1;
    }
    if (negative) Q.self_neg();
    return Q;
  }
  // Modular conversion, with the exponent arithmetic modulo 2^W.
  Fmt f(fmt);
  Parts p(f, get_bits());
  // Zeros and subnormals have a zero exponent field and give 0 in every rounding mode.
  if (p.E.sign() == 0) return QNumber();
  // W must hold the width m as well as an exponent. For widths 8 and 23, m needs 5 bits, so W
  // stays 8 and the modulus is 256.
  unsigned long W = f.e;
  unsigned long mbits = BVNumber::bit_length(QNumber(width_checked(f.m)));
  if (mbits > W) W = mbits;
  QNumber modulus = BVNumber::pow2(W);
  QNumber q, r;
  (p.E - f.bias).divmod(modulus, q, r);
  QNumber x = r;
  QNumber M = p.F + BVNumber::pow2(f.m);
  (QNumber(width_checked(f.m)) - x).divmod(modulus, q, r);
  QNumber sh = r;
  // sh is m - x read as a two's complement number of W bits, so a set top bit means a shift to the
  // left. For widths 8 and 23 the value 2^24 has x = 24 and sh = 255, so M = 2^23 moves left by
  // 256 - 255 = 1.
  if (BVNumber::test_bit(sh, W - 1)) {
    QNumber amount = modulus - sh;
    if (!amount.fits_long()) return QNumber();
    M = shl(M, amount.get_long());
  } else {
    if (!sh.fits_long()) return QNumber();
    long n = sh.get_long();
    // These are the fraction bits that the right shift drops. For 2.5 with m = 23, n is 22,
    // discarded is 2^21 and unit is 2^22: a tie, and ROUND_EVEN keeps the 2.
    QNumber discarded = low_bits(M, static_cast<unsigned long>(n));
    QNumber unit = BVNumber::pow2(static_cast<unsigned long>(n));
    M = shr(M, n);
    bool inc = false;
    bool some = discarded.sign() != 0;
    switch (rm) {
      case ROUND_PLUS_INF:
        inc = some && !p.s;
        break;
      case ROUND_MINUS_INF:
        inc = some && p.s;
        break;
      case ROUND_EVEN: {
        QNumber twice = discarded * QNumber(2);
        inc = unit < twice || (twice == unit && BVNumber::test_bit(M, 0));
        break;
      }
      default:
        break;
    }
    if (inc) M += 1;
  }
  // The magnitude is reduced before the sign is applied, so a negative input gives a negative
  // result: -300 with width 8 becomes -(300 mod 256) = -44.
  BVNumber::trim(M, width);
  if (p.s) M.self_neg();
  return M;
}

IEEEFloat round(const IEEEFloat& x) {
  if (x.is_zero() || x.is_nan() || x.is_inf()) return x;
  IEEEFloat r = IEEEFloat::from_number(x.to_integer(0), x.fmt, x.rm);
  // The integer 0 carries no sign, so it is taken from x: -0.25 rounded to even gives -0.
  if (r.is_zero()) r.set_sign(x.get_sign());
  return r;
}

}  // namespace drvk
