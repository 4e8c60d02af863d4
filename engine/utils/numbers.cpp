// Exact rationals with a two-word fast path.
//
// Small-form arithmetic follows the classic cancellation scheme: sums divide
// by the gcd of the denominators before multiplying (a/b + c/d with
// g = gcd(b, d) is (a(d/g) + c(b/g)) / ((b/g)(d/g2)) with g2 = gcd of the
// numerator and g), products cross-cancel first. Every 64-bit product and sum
// is tested for overflow before it is stored, so a failed fast path leaves the
// operands intact and the GMP path starts from the original values. The GMP
// path keeps its intermediates in the four process-wide scratch integers.

#include "engine/utils/numbers.h"

#include <cstring>
#include <utility>
#include <limits>
#include <sstream>

#include "engine/utils/exception.h"

namespace drvk {

// Zero marks a pair that has not been computed yet. The table is consulted only with a non-zero b,
// so a real gcd stored here is at least 1.
long gcd_cache[1024][1024];

// The slots carry no value from one operation to the next. A function that calls another one using
// tmp() must treat its own slots as overwritten.
QNumber::GmpTemporaries QNumber::gmp_tmp;

QNumber::GmpTemporaries::GmpTemporaries() {
  for (auto& x : t) mpz_init(x);
}

QNumber::GmpTemporaries::~GmpTemporaries() {
  for (int i = 3; i >= 0; --i) mpz_clear(t[i]);
}

namespace {

mpz_ptr tmp(int i) { return QNumber::gmp_tmp.t[i]; }

// A product equal to the most negative long is refused too, because small forms never hold it: n_
// and d_ must stay negatable. So -2^62 times 2 gives false although the machine product fits. *r
// is written even when the answer is false.
bool mul_fits(long a, long b, long* r) {
  return !__builtin_mul_overflow(a, b, r) &&
         *r != std::numeric_limits<long>::min();
}

bool fits_word(mpz_srcptr z) { return mpz_fits_slong_p(z) != 0; }

bool is_one(mpz_srcptr z) { return mpz_cmp_ui(z, 1) == 0; }

// Recent gcds of multi-word pairs. The simplex meets the same pairs over
// and over (a step along a column it took before, a check repeated on the
// same tableau), and a gcd costs the square of the operands' size, so a
// hit pays for the hash and compare of every miss many times over.
class GcdMemo {
 public:
  // Pairs below this many words together are cheaper to recompute.
  static constexpr size_t kMinWords = 6;

  GcdMemo() {
    for (Entry& e : entries_) {
      mpz_init(e.a);
      mpz_init(e.b);
      mpz_init(e.g);
    }
  }
  ~GcdMemo() {
    for (Entry& e : entries_) {
      mpz_clear(e.a);
      mpz_clear(e.b);
      mpz_clear(e.g);
    }
  }

  // g = gcd(a, b) for non-zero a and b; g may be a or b.
  void gcd(mpz_ptr g, mpz_srcptr a, mpz_srcptr b) {
    // The multiplication binds before the xor, so the two operands enter the key differently.
    // Together with the ordered compare below, this makes gcd(b, a) a miss after gcd(a, b) unless
    // the magnitudes are equal.
    const uint64_t key = hash(a) * 0x9e3779b97f4a7c15ULL ^ hash(b);
    Entry& e = entries_[(key ^ (key >> 29)) & (kEntries - 1)];
    // Magnitudes are compared because a gcd ignores signs. An empty entry has key 0 and zero
    // operands, so a non-zero pair whose key happens to be 0 still fails the compare.
    if (e.key == key && mpz_cmpabs(e.a, a) == 0 && mpz_cmpabs(e.b, b) == 0) {
      mpz_set(g, e.g);
      return;
    }
    // The entry's words are counted as held; a pair that would take the
    // memo past its budget frees the entry instead of filling it.
    held_ -= words(e);
    const size_t na = mpz_size(a), nb = mpz_size(b);
    // The third term bounds the gcd, which is no longer than the smaller operand: a pair of 10 and
    // 4 words is budgeted at 10 + 4 + 4 = 18.
    if (held_ + na + nb + (na < nb ? na : nb) > kBudgetWords) {
      mpz_gcd(g, a, b);
      // Clearing and initializing again gives the limbs back. Assigning zero would keep them
      // allocated although held_ has already stopped counting them.
      for (mpz_ptr z : {e.a, e.b, e.g}) {
        mpz_clear(z);
        mpz_init(z);
      }
      e.key = 0;
      return;
    }
    e.key = key;
    mpz_set(e.a, a);
    mpz_set(e.b, b);
    // g may be a or b, so both are copied into the entry before g is written, and the gcd is taken
    // from the copies.
    mpz_gcd(g, e.a, e.b);
    mpz_set(e.g, g);
    held_ += words(e);
  }

 private:
  // Words the entries may hold together (8 MiB).
  static constexpr size_t kBudgetWords = size_t{1} << 20;
  // Has to stay a power of two, since the slot is picked by masking with kEntries - 1.
  static constexpr size_t kEntries = 1024;
  struct Entry {
    uint64_t key = 0;
    mpz_t a, b, g;
  };
  // Counts allocated limbs rather than used ones: an mpz keeps its allocation when a shorter value
  // is stored, and the budget is meant to follow the memory held.
  static size_t words(const Entry& e) {
    return static_cast<size_t>(e.a->_mp_alloc) +
           static_cast<size_t>(e.b->_mp_alloc) +
           static_cast<size_t>(e.g->_mp_alloc);
  }
  // The size and the two lowest and two highest words of |z|: the compare
  // settles the rest.
  static uint64_t hash(mpz_srcptr z) {
    // z must be non-zero. With n = 0 the read of w[n - 1] would fall outside the number.
    const size_t n = mpz_size(z);
    const mp_limb_t* w = mpz_limbs_read(z);
    uint64_t h = n * 0xff51afd7ed558ccdULL;
    h = (h ^ w[0]) * 0x100000001b3ULL;
    h = (h ^ w[n - 1]) * 0x100000001b3ULL;
    if (n >= 2) {
      h = (h ^ w[1]) * 0x100000001b3ULL;
      h = (h ^ w[n - 2]) * 0x100000001b3ULL;
    }
    return h ^ (h >> 32);
  }
  Entry entries_[kEntries];
  size_t held_ = 0;
};

// Made on first use, so that runs without multi-word numbers skip it.
GcdMemo& gcd_memo() {
  static GcdMemo memo;
  return memo;
}

// g = gcd(a, b) for non-zero a and b; two single words take the one-word
// gcd directly, and large pairs go through the memo.
void gcd_nonzero(mpz_ptr g, mpz_srcptr a, mpz_srcptr b) {
  const size_t na = mpz_size(a), nb = mpz_size(b);
  if (na == 1 && nb == 1) {
    // mpn_gcd_1 needs non-zero operands. Limbs hold magnitudes, so the signs drop out by
    // themselves.
    mpz_set_ui(g, mpn_gcd_1(mpz_limbs_read(a), 1, mpz_getlimbn(b, 0)));
    return;
  }
  if (na + nb >= GcdMemo::kMinWords) {
    gcd_memo().gcd(g, a, b);
    return;
  }
  mpz_gcd(g, a, b);
}

// gcd_nonzero for operands that may be zero.
void gcd_any(mpz_ptr g, mpz_srcptr a, mpz_srcptr b) {
  // mpz_gcd defines gcd(0, b) as |b|, while the one-word gcd and the memo's hash both need
  // non-zero operands.
  if (mpz_sgn(a) == 0 || mpz_sgn(b) == 0) {
    mpz_gcd(g, a, b);
    return;
  }
  gcd_nonzero(g, a, b);
}

// q = a / g, where g divides a.
void divexact(mpz_ptr q, mpz_srcptr a, mpz_srcptr g) {
  if (is_one(g)) {
    if (q != a) mpz_set(q, a);
    return;
  }
  mpz_divexact(q, a, g);
}

// n/d += x/y, both reduced with positive denominators; g and t are scratch.
void add_reduced(mpz_ptr n, mpz_ptr d, mpz_srcptr x, mpz_srcptr y, mpz_ptr g,
                 mpz_ptr t) {
  // x and y must not share storage with n, d, g or t, because both are read again after those have
  // been overwritten. add_sub_big and addmul_big therefore pass scratch values that are separate
  // from this number.
  const bool y_one = is_one(y);
  if (y_one && is_one(d)) {
    mpz_add(n, n, x);
    return;
  }
  if (y_one) {
    mpz_addmul(n, x, d);  // n/d + x is reduced as n/d is
    return;
  }
  gcd_nonzero(g, d, y);
  if (is_one(g)) {
    // Coprime denominators: (n*y + x*d) / (d*y) is reduced.
    mpz_mul(n, n, y);
    // The old d is still needed for x*d, so the numerator is finished before d is multiplied.
    mpz_addmul(n, x, d);
    if (mpz_sgn(n) == 0) {
      mpz_set_ui(d, 1);
    } else {
      mpz_mul(d, d, y);
    }
    return;
  }
  // The general case, traced for 1/6 + 1/3: g = 3, d becomes 2, t is 1 and n is 1*1 + 1*2 = 3. The
  // second gcd is gcd(3, 3) = 3, which leaves n = 1, t = 3/3 = 1 and d = 2, so the sum is 1/2.
  divexact(d, d, g);
  divexact(t, y, g);
  mpz_mul(n, n, t);
  mpz_addmul(n, x, d);
  if (mpz_sgn(n) == 0) {
    mpz_set_ui(d, 1);
    return;
  }
  // Only factors of the old g can still be common to both sides; n is coprime to d/g and y/g. A
  // gcd with the full denominator would cost more and find nothing else.
  gcd_nonzero(g, n, g);
  divexact(n, n, g);
  divexact(t, y, g);
  mpz_mul(d, d, t);
}

uint64_t small_hash(long n, long d) {
  uint64_t u = static_cast<uint64_t>(n);
  // Swapping the halves of n puts a small numerator into the high word half and leaves the low
  // half to the denominator: 3/4 hashes to 3 * 2^32 + 8.
  return ((u << 32) | (u >> 32)) + 2 * static_cast<uint64_t>(d);
}

}  // namespace

// Works on magnitudes, so neither argument may be the most negative long, whose negation
// overflows. The result is never negative, and it is 0 only for gcd(0, 0).
long gcd(long a, long b) {
  if (a < 0) a = -a;
  if (b < 0) b = -b;
  if (b == 0) return a;
  if (a == 1 || b == 1) return 1;
  for (;;) {
    // Larger pairs shrink by remainders until both values are below 1024: gcd(5000, 12) first
    // becomes the table pair (12, 8).
    if (a < 1024 && b < 1024) {
      long g = gcd_cache[a][b];
      if (g != 0) return g;
      long x = a, y = b;
      while (y != 0) {
        long r = x % y;
        x = y;
        y = r;
      }
      // Stored under both orders, because the arguments are not sorted before the lookup.
      gcd_cache[b][a] = x;
      gcd_cache[a][b] = x;
    }
    long r = a % b;
    a = b;
    if (r == 0) return a;
    b = r;
  }
}

// ----- form changes ---------------------------------------------------------

void QNumber::make_big() {
  // d_ = 0 is the mark of the big form, so both words are read into the new pair before p_ and d_
  // change. The number must be small on entry; an already owned pair would be lost.
  Big* b = new Big;
  mpz_init_set_si(b->num, n_);
  mpz_init_set_si(b->den, d_);
  p_ = b;
  d_ = 0;
}

// Leaves p_ dangling and d_ at 0, so the caller has to store a new form before the number is used
// or destroyed.
void QNumber::free_big() {
  mpz_clear(p_->num);
  mpz_clear(p_->den);
  delete p_;
}

// The target must not own a big pair, since p_ is replaced without being freed; other must be big.
void QNumber::copy_big(const QNumber& other) {
  Big* b = new Big;
  mpz_init_set(b->num, other.p_->num);
  mpz_init_set(b->den, other.p_->den);
  p_ = b;
  d_ = 0;
}

// A big target stays big even for a value that fits a word, which reuses its two integers. The
// same value can therefore exist in both forms, and equality, order and hash have to treat the
// forms alike.
void QNumber::set_big_from_small(long n, long d) {
  mpz_set_si(p_->num, n);
  mpz_set_si(p_->den, d);
}

QNumber::QNumber(const mpz_class& num, const mpz_class& den) {
  // The test is for int, not long, so a value such as 2^40 starts out big. Every value taken here
  // can be negated in a long, which normalize may need to do.
  if (num.fits_sint_p() && den.fits_sint_p()) {
    n_ = num.get_si();
    d_ = den.get_si();
  } else {
    Big* b = new Big;
    mpz_init_set(b->num, num.get_mpz_t());
    mpz_init_set(b->den, den.get_mpz_t());
    p_ = b;
    d_ = 0;
  }
  normalize();
}

// The result stays big whatever its size: normalize reduces a big pair but does not shrink it to
// words.
QNumber::QNumber(const __mpz_struct* num, const __mpz_struct* den, bool) {
  Big* b = new Big;
  mpz_init_set(b->num, num);
  mpz_init_set(b->den, den);
  p_ = b;
  d_ = 0;
  normalize();
}

QNumber& QNumber::assign_slow(const QNumber& o) {
  if (this == &o) return *this;
  if (o.d_ != 0) {
    if (d_ != 0) {
      n_ = o.n_;
      d_ = o.d_;
    } else {
      set_big_from_small(o.n_, o.d_);
    }
  } else if (d_ != 0) {
    copy_big(o);
  } else {
    mpz_set(p_->num, o.p_->num);
    mpz_set(p_->den, o.p_->den);
  }
  return *this;
}

QNumber& QNumber::move_slow(QNumber& o) noexcept {
  if (this == &o) return *this;
  if (o.d_ == 0) {
    if (d_ == 0) free_big();
    p_ = o.p_;
    d_ = 0;
    // The source gave its pair away and must become a small 0/1, or both numbers would free the
    // same memory.
    o.n_ = 0;
    o.d_ = 1;
  } else if (d_ != 0) {
    n_ = o.n_;
    d_ = o.d_;
  } else {
    set_big_from_small(o.n_, o.d_);
  }
  return *this;
}

QNumber& QNumber::assign_slow(long v) {
  if (d_ != 0) {
    n_ = v;
    d_ = 1;
    // The one word excluded from the small form. make_big reads n_ and d_, so both are set before
    // this test.
    if (v == kMin) make_big();
  } else {
    set_big_from_small(v, 1);
  }
  return *this;
}

void QNumber::normalize() {
  if (d_ != 0) {
    if (n_ == 0) {
      d_ = 1;
      return;
    }
    // The gcd is positive, so the sign is settled afterwards: 6/-4 becomes 3/-2 and then -3/2.
    long g = gcd(n_, d_);
    n_ /= g;
    d_ /= g;
    if (d_ < 0) {
      n_ = -n_;
      d_ = -d_;
    }
    return;
  }
  mpz_ptr n = p_->num, d = p_->den;
  if (mpz_sgn(n) == 0) {
    mpz_set_ui(d, 1);
    return;
  }
  // Comparing the magnitude lets a denominator of -1 skip the gcd as well; it needs only the sign
  // flip below.
  if (mpz_cmpabs_ui(d, 1) != 0) {
    mpz_gcd(tmp(0), n, d);
    mpz_divexact(n, n, tmp(0));
    mpz_divexact(d, d, tmp(0));
  }
  if (mpz_sgn(d) < 0) {
    mpz_neg(n, n);
    mpz_neg(d, d);
  }
}

// For results that may have become the most negative long. It has to run before other code negates
// n_ or d_, and it reports whether the form changed.
bool QNumber::fix_int_min() {
  if (d_ != 0 && (n_ == kMin || d_ == kMin)) {
    make_big();
    return true;
  }
  return false;
}

bool QNumber::is_integer() const {
  return d_ != 0 ? d_ == 1 : mpz_cmp_ui(p_->den, 1) == 0;
}

int QNumber::big_sign() const { return mpz_sgn(p_->num); }

bool QNumber::big_fits_long() const {
  return mpz_cmp_ui(p_->den, 1) == 0 && fits_word(p_->num);
}

// Meaningful only after big_fits_long has answered true. For a larger value mpz_get_si returns
// just low bits, and the denominator is not looked at.
long QNumber::big_get_long() const { return mpz_get_si(p_->num); }

uint64_t QNumber::hash() const {
  if (d_ != 0) return small_hash(n_, d_);
  mpz_srcptr n = p_->num, d = p_->den;
  // A big value that the small form could hold hashes like it.
  if (fits_word(n) && fits_word(d))
    return small_hash(mpz_get_si(n), mpz_get_si(d));
  // Limbs hold magnitudes, so a large value and its negation hash alike; telling them apart is
  // left to the equality test.
  uint64_t h = 0;
  for (size_t i = 0, e = mpz_size(n); i < e; ++i)
    h ^= (h << 6) + (h >> 2) + mpz_getlimbn(n, i);
  for (size_t i = 0, e = mpz_size(d); i < e; ++i)
    h ^= (h << 6) + (h >> 2) + mpz_getlimbn(d, i);
  return h;
}

// ----- comparison -----------------------------------------------------------

bool QNumber::equal_slow(const QNumber& a, const QNumber& b) {
  // Comparing part by part is enough because numbers are kept reduced with positive denominators.
  // An unreduced 2/4 would not equal 1/2 here.
  if (a.d_ != 0 && b.d_ != 0) return a.n_ == b.n_ && a.d_ == b.d_;
  if (a.d_ != 0)
    return mpz_cmp_si(b.p_->num, a.n_) == 0 && mpz_cmp_si(b.p_->den, a.d_) == 0;
  if (b.d_ != 0)
    return mpz_cmp_si(a.p_->num, b.n_) == 0 && mpz_cmp_si(a.p_->den, b.d_) == 0;
  return mpz_cmp(a.p_->num, b.p_->num) == 0 &&
         mpz_cmp(a.p_->den, b.p_->den) == 0;
}

namespace {

// Bits of |v| for a non-zero small word.
unsigned long word_bits(long v) {
  // The negation is done unsigned, so it is defined for the most negative long too. v must not be
  // 0, for which __builtin_clzl is undefined.
  const unsigned long u =
      v < 0 ? 0 - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
  return 64 - static_cast<unsigned long>(__builtin_clzl(u));
}

}  // namespace

bool QNumber::less_slow(const QNumber& a, const QNumber& b) {
  int sa = a.sign(), sb = b.sign();
  if (sa != sb) return sa < sb;
  if (sa == 0) return false;
  if (a.d_ != 0 && b.d_ != 0) {
    // Each factor has at most 63 bits of magnitude, so the products stay below 2^126 and cannot
    // overflow.
    return static_cast<__int128>(a.n_) * b.d_ <
           static_cast<__int128>(b.n_) * a.d_;
  }
  // an/ad < bn/bd  <=>  an*bd < bn*ad (denominators are positive). A
  // product of an x-bit and a y-bit number has x + y - 1 or x + y bits, so
  // bit lengths two apart decide the magnitudes without the products.
  const unsigned long an =
      a.d_ != 0 ? word_bits(a.n_) : mpz_sizeinbase(a.p_->num, 2);
  const unsigned long ad =
      a.d_ != 0 ? word_bits(a.d_) : mpz_sizeinbase(a.p_->den, 2);
  const unsigned long bn =
      b.d_ != 0 ? word_bits(b.n_) : mpz_sizeinbase(b.p_->num, 2);
  const unsigned long bd =
      b.d_ != 0 ? word_bits(b.d_) : mpz_sizeinbase(b.p_->den, 2);
  // Here an*bd < 2^left and bn*ad >= 2^(right - 2), so a gap of two settles the order. For 100
  // against 3, left is 7 + 1 and right is 2 + 1, hence |a| > |b|. Both signs are equal at this
  // point, and for negative numbers the order of the magnitudes is reversed.
  const unsigned long left = an + bd, right = bn + ad;
  if (left + 1 < right) return sa > 0;  // |a| < |b|
  if (right + 1 < left) return sa < 0;  // |a| > |b|
  // Two small numbers have returned already, so b is big in this branch. The numerators keep their
  // signs, which makes the final compare a signed one.
  if (a.d_ != 0) {
    mpz_mul_si(tmp(0), b.p_->den, a.n_);
    mpz_mul_si(tmp(1), b.p_->num, a.d_);
  } else if (b.d_ != 0) {
    mpz_mul_si(tmp(0), a.p_->num, b.d_);
    mpz_mul_si(tmp(1), a.p_->den, b.n_);
  } else if (mpz_cmp(a.p_->den, b.p_->den) == 0) {
    return mpz_cmp(a.p_->num, b.p_->num) < 0;
  } else {
    mpz_mul(tmp(0), a.p_->num, b.p_->den);
    mpz_mul(tmp(1), b.p_->num, a.p_->den);
  }
  return mpz_cmp(tmp(0), tmp(1)) < 0;
}

// ----- arithmetic -----------------------------------------------------------

void QNumber::add_sub_slow(const QNumber& o, bool subtract) {
  // Two small integers skip the word path and go to add_sub_big, so their sum ends up in the big
  // form.
  if (d_ != 0 && o.d_ != 0 && !(d_ == 1 && o.d_ == 1)) {
    long g = gcd(d_, o.d_);
    long t1, t2, t;
    if (g == 1) {  // coprime denominators: the result is already reduced
      long den;
      if (mul_fits(n_, o.d_, &t1) && mul_fits(o.n_, d_, &t2) &&
          !(subtract ? __builtin_sub_overflow(t1, t2, &t)
                     : __builtin_add_overflow(t1, t2, &t)) &&
          t != kMin && mul_fits(d_, o.d_, &den)) {
        n_ = t;
        d_ = den;
        return;
      }
      add_sub_big(o, subtract);
      return;
    }
    // For 1/6 + 1/10: g = 2, ad = 3, bd = 5 and t = 5 + 3 = 8. Then g2 = gcd(8, 2) = 2, the
    // denominator is 3 * (10/2) = 15 and the result is 4/15.
    long ad = d_ / g, bd = o.d_ / g;
    if (mul_fits(n_, bd, &t1) && mul_fits(o.n_, ad, &t2) &&
        !(subtract ? __builtin_sub_overflow(t1, t2, &t)
                   : __builtin_add_overflow(t1, t2, &t)) &&
        t != kMin) {
      if (t == 0) {
        n_ = 0;
        d_ = 1;
        return;
      }
      long g2 = gcd(t, g);
      long den;
      if (mul_fits(ad, o.d_ / g2, &den)) {
        n_ = t / g2;
        d_ = den;
        return;
      }
    }
  }
  add_sub_big(o, subtract);
}

void QNumber::add_sub_big(const QNumber& o, bool subtract) {
  // The operand is copied to scratch before this number changes, so x += x and x -= x work.
  // Without the copy, make_big or add_reduced would alter o while it is still being read.
  mpz_ptr bn = tmp(0), bd = tmp(1), g = tmp(2), t = tmp(3);
  if (o.d_ != 0) {
    mpz_set_si(bn, o.n_);
    mpz_set_si(bd, o.d_);
  } else {
    mpz_set(bn, o.p_->num);
    mpz_set(bd, o.p_->den);
  }
  if (d_ != 0) make_big();
  if (subtract) mpz_neg(bn, bn);
  add_reduced(p_->num, p_->den, bn, bd, g, t);
}

void QNumber::mul_slow(const QNumber& o) {
  if (d_ != 0 && o.d_ != 0) {
    if (n_ == 0 || o.n_ == 0) {
      n_ = 0;
      d_ = 1;
      return;
    }
    if (!(d_ == 1 && o.d_ == 1)) {
      // For 4/9 * 3/8: g1 = gcd(4, 8) = 4 and g2 = gcd(3, 9) = 3, so the numerator is 1*1 and the
      // denominator 3*2, giving 1/6 with no gcd afterwards.
      long g1 = gcd(n_, o.d_), g2 = gcd(o.n_, d_);
      long num, den;
      if (mul_fits(n_ / g1, o.n_ / g2, &num) &&
          mul_fits(d_ / g2, o.d_ / g1, &den)) {
        n_ = num;
        d_ = den;
        return;
      }
    }
  }
  // Small pairs with a zero factor have returned above, so this number must be big and free_big
  // applies to it.
  if (o.d_ != 0 && o.n_ == 0 && !is_integer()) {
    free_big();
    n_ = 0;
    d_ = 1;
    return;
  }
  mpz_ptr bn = tmp(0), bd = tmp(1), g1 = tmp(2), g2 = tmp(3);
  if (o.d_ != 0) {
    mpz_set_si(bn, o.n_);
    mpz_set_si(bd, o.d_);
  } else {
    mpz_set(bn, o.p_->num);
    mpz_set(bd, o.p_->den);
  }
  if (d_ != 0) make_big();
  mpz_ptr an = p_->num, ad = p_->den;
  if (mpz_cmp_ui(ad, 1) == 0 && mpz_cmp_ui(bd, 1) == 0) {
    mpz_mul(an, an, bn);
    return;
  }
  // A numerator may be zero here, which rules out gcd_nonzero. Its gcd with a denominator is that
  // denominator, so the exact divisions still hold.
  gcd_any(g1, an, bd);
  gcd_any(g2, bn, ad);
  mpz_divexact(an, an, g1);
  mpz_divexact(ad, ad, g2);
  mpz_divexact(bn, bn, g2);
  mpz_divexact(bd, bd, g1);
  mpz_mul(an, an, bn);
  mpz_mul(ad, ad, bd);
  if (mpz_sgn(an) == 0) mpz_set_ui(ad, 1);
}

QNumber& QNumber::operator/=(const QNumber& o) {
  // The inverse is a separate value, so x /= x reads o completely before this number changes. o
  // must not be zero.
  QNumber r = o.inv();
  return *this *= r;
}

namespace {

using u128 = unsigned __int128;

// x must be non-zero, since the builtin is undefined for 0.
unsigned ctz128(u128 x) {
  const auto lo = static_cast<uint64_t>(x);
  return lo != 0 ? static_cast<unsigned>(__builtin_ctzll(lo))
                 : 64 + static_cast<unsigned>(
                            __builtin_ctzll(static_cast<uint64_t>(x >> 64)));
}

unsigned bit_length(uint64_t x) {
  return x == 0 ? 0 : 64 - static_cast<unsigned>(__builtin_clzll(x));
}

// Binary gcd of two non-zero values, one word wide once both fit one,
// where one remainder first brings the larger down to the smaller's size.
u128 gcd_nonzero128(u128 a, u128 b) {
  if ((a >> 64) == 0 && (b >> 64) == 0) {
    auto x = static_cast<uint64_t>(a), y = static_cast<uint64_t>(b);
    if (x < y) std::swap(x, y);
    x %= y;
    if (x == 0) return y;
    return gcd_nonzero64(x, y);
  }
  // The power of two shared by both values: a | b ends in as many zeros as the value with fewer of
  // them. The loops work on odd parts, and the final shift puts this factor back.
  const unsigned k = ctz128(a | b);
  a >>= ctz128(a);
  while ((a >> 64) != 0 || (b >> 64) != 0) {
    b >>= ctz128(b);
    if (a > b) std::swap(a, b);
    // Both values are odd, so the difference is even and the next shift removes at least one bit.
    // A difference of 0 means the odd parts are equal and a is their gcd.
    b -= a;
    if (b == 0) return a << k;
  }
  // b is non-zero here whether or not the loop above ran, so the first __builtin_ctzll below is
  // defined.
  auto x = static_cast<uint64_t>(a), y = static_cast<uint64_t>(b);
  do {
    y >>= __builtin_ctzll(y);
    if (x > y) std::swap(x, y);
    y -= x;
  } while (y != 0);
  return static_cast<u128>(x) << k;
}

uint64_t magnitude(long v) {
  return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
}

}  // namespace

// p/q + (r/s)*(n/m) = (p*s*m + r*n*q) / (q*s*m), reduced by one gcd. When
// every product and the sum fit a word they are formed in one; the wide
// path takes the rest, and any result of the word path is one the wide path
// gives too, since its bit-length bounds hold whenever the words do not
// overflow.
inline bool QNumber::word_addmul(long r, long s, long n, long m) {
  long t1, t2, num, den;
  // num is also tested against kMin, which the small form excludes. den needs no such test: it is
  // a product of positive factors and cannot become negative without overflowing.
  if (__builtin_mul_overflow(n_, s, &t1) ||
      __builtin_mul_overflow(t1, m, &t1) || __builtin_mul_overflow(r, n, &t2) ||
      __builtin_mul_overflow(t2, d_, &t2) ||
      __builtin_add_overflow(t1, t2, &num) || num == kMin ||
      __builtin_mul_overflow(d_, s, &den) ||
      __builtin_mul_overflow(den, m, &den)) {
    return false;
  }
  // A zero sum has to leave here, because lo would be 0 and hi % lo would divide by zero.
  if (num == 0) {
    n_ = 0;
    d_ = 1;
    return true;
  }
  const uint64_t mag = magnitude(num), ud = static_cast<uint64_t>(den);
  // One remainder brings the larger down to the smaller's size; when it
  // leaves nothing, the smaller is the gcd and its quotient is 1.
  uint64_t hi = mag, lo = ud;
  if (hi < lo) std::swap(hi, lo);
  // For 1/2 + (1/3)*(1/2): t1 = 6, t2 = 2, num = 8 and den = 12. So hi = 12, lo = 8 and rem = 4;
  // gcd(4, 8) = 4 then reduces 8/12 to 2/3.
  const uint64_t rem = hi % lo;
  uint64_t qm, qd;
  if (rem == 0) {
    qm = mag == lo ? 1 : mag / lo;
    qd = ud == lo ? 1 : ud / lo;
  } else {
    const uint64_t g = gcd_nonzero64(rem, lo);
    qm = mag / g;
    qd = ud / g;
  }
  const auto w = static_cast<long>(qm);
  n_ = num < 0 ? -w : w;
  d_ = static_cast<long>(qd);
  return true;
}

bool QNumber::small_addmul(long r, long s, long n, long m) {
  // A zero product changes nothing, and true tells the caller that the work is done.
  if (r == 0 || n == 0) return true;
  return word_addmul(r, s, n, m) || small_addmul_wide(r, s, n, m);
}

// small_addmul in 128 bits, formed when the bit lengths show that no
// product or the sum can overflow.
[[gnu::noinline]] bool QNumber::small_addmul_wide(long r, long s, long n,
                                                  long m) {
  const uint64_t p = magnitude(n_), q = static_cast<uint64_t>(d_);
  const uint64_t ur = magnitude(r), us = static_cast<uint64_t>(s),
                 un = magnitude(n), um = static_cast<uint64_t>(m);
  const unsigned bq = bit_length(q), bsm = bit_length(us) + bit_length(um);
  // These limits keep both summands below 2^125 in magnitude, hence the sum below 2^126 and inside
  // a signed 128-bit word. The denominator is below 2^126 as well.
  if (bit_length(p) + bsm > 125 ||
      bit_length(ur) + bit_length(un) + bq > 125 || bq + bsm > 126) {
    return false;
  }
  const __int128 num = static_cast<__int128>(n_) * s * m +
                       static_cast<__int128>(r) * n * static_cast<long>(q);
  if (num == 0) {
    n_ = 0;
    d_ = 1;
    return true;
  }
  u128 mag = num < 0 ? -static_cast<u128>(num) : static_cast<u128>(num);
  u128 den = static_cast<u128>(q) * us * um;
  const u128 g = gcd_nonzero128(mag, den);
  if (g != 1) {
    if (((mag | den) >> 64) == 0) {  // word division, not the 128-bit call
      const auto w = static_cast<uint64_t>(g);
      mag = static_cast<uint64_t>(mag) / w;
      den = static_cast<uint64_t>(den) / w;
    } else {
      mag /= g;
      den /= g;
    }
  }
  constexpr u128 kLimit = static_cast<u128>(kMax);
  // Magnitudes are compared with kMax, so a result of exactly -2^63 is refused too. n_ and d_ have
  // not been written yet, and the caller can still take the GMP path.
  if (mag > kLimit || den > kLimit) return false;
  const auto w = static_cast<long>(mag);
  n_ = num < 0 ? -w : w;
  d_ = static_cast<long>(den);
  return true;
}

void QNumber::addmul_slow(const QNumber& a, const QNumber& b) {
  // If a or b is this number, updating in place would change an operand that is still being read.
  // Such calls form the product in a separate value at the end.
  const bool aliased = this == &a || this == &b;
  // addmul_big uses gcd_nonzero on both numerators, so zero factors must not reach it.
  if ((a.d_ == 0 || b.d_ == 0) && !aliased && a.sign() != 0 &&
      b.sign() != 0) {
    addmul_big(a, b);
    return;
  }
  if (!aliased && d_ != 0 && a.d_ != 0 && b.d_ != 0 &&
      small_addmul(a.n_, a.d_, b.n_, b.d_)) {
    return;
  }
  QNumber p(a);
  p *= b;
  *this += p;
}

void QNumber::self_addmul_ratio(const QNumber& a, const QNumber& n,
                                const QNumber& m, QNumber& ratio) {
  // Adds a * (n/m) from numerators alone, so n and m must be integers, and m positive because it
  // serves as a denominator. ratio is only scratch: the word paths return without writing it, so
  // callers cannot rely on its contents.
  if (d_ != 0 && a.d_ != 0 && n.d_ != 0 && m.d_ != 0 && this != &a &&
      (a.n_ == 0 || n.n_ == 0 || word_addmul(a.n_, a.d_, n.n_, m.n_))) {
    return;
  }
  addmul_ratio_slow(a, n, m, ratio);
}

// self_addmul_ratio past the word path.
[[gnu::noinline]] void QNumber::addmul_ratio_slow(const QNumber& a,
                                                  const QNumber& n,
                                                  const QNumber& m,
                                                  QNumber& ratio) {
  // The word path gives up either on the form of the operands or on overflow. The form tests are
  // repeated because only the overflow case can gain from 128 bits.
  if (d_ != 0 && a.d_ != 0 && n.d_ != 0 && m.d_ != 0 && this != &a &&
      small_addmul_wide(a.n_, a.d_, n.n_, m.n_)) {
    return;
  }
  ratio.set_int_ratio(n, m);
  self_addmul(a, ratio);
}

// The product goes to the scratch pair (x, y) cross-cancelled, as mul_slow
// reduces it, and is then added as add_sub_big adds; a big operand is read
// in place and a small one through a read-only view of its words. The
// result is big, as the product would be.
void QNumber::addmul_big(const QNumber& a, const QNumber& b) {
  // a uses slots 0 and 1, b uses 2 and 3, each as numerator and denominator. The views point into
  // words, so they are valid only during this call.
  mp_limb_t words[4];
  __mpz_struct views[4];
  auto view = [&](const QNumber& q, int i, mpz_srcptr* n, mpz_srcptr* d) {
    if (q.d_ == 0) {
      *n = q.p_->num;
      *d = q.p_->den;
      return;
    }
    // A small word is never the most negative one, so its magnitude fits.
    words[i] = static_cast<mp_limb_t>(q.n_ < 0 ? -q.n_ : q.n_);
    words[i + 1] = static_cast<mp_limb_t>(q.d_);
    *n = mpz_roinit_n(&views[i], &words[i], q.n_ < 0 ? -1 : q.n_ > 0);
    *d = mpz_roinit_n(&views[i + 1], &words[i + 1], 1);
  };
  mpz_srcptr an, ad, bn, bd;
  view(a, 0, &an, &ad);
  view(b, 2, &bn, &bd);
  mpz_ptr x = tmp(0), y = tmp(1), g = tmp(2), t = tmp(3);
  // This block leaves x/y as an/bd in lowest terms, and the next one multiplies in bn/ad, also in
  // lowest terms. Their product is then reduced, which add_reduced requires of its operand.
  if (is_one(bd)) {
    mpz_set(x, an);
    mpz_set_ui(y, 1);
  } else {
    gcd_nonzero(g, an, bd);
    divexact(x, an, g);
    divexact(y, bd, g);
  }
  if (is_one(ad)) {
    mpz_mul(x, x, bn);
  } else {
    gcd_nonzero(g, bn, ad);
    divexact(t, bn, g);
    mpz_mul(x, x, t);
    divexact(t, ad, g);
    mpz_mul(y, y, t);
  }
  if (d_ != 0) make_big();
  add_reduced(p_->num, p_->den, x, y, g, t);
}

void QNumber::self_neg() {
  if (d_ != 0) {
    // kMin has no positive counterpart in a long. That case turns big and falls through to
    // mpz_neg, while other small values return at once.
    if (n_ == kMin)
      make_big();
    else {
      n_ = -n_;
      return;
    }
  }
  mpz_neg(p_->num, p_->num);
}

QNumber QNumber::neg() const {
  QNumber r(*this);
  r.self_neg();
  return r;
}

QNumber abs(const QNumber& q) {
  QNumber r(q);
  if (r.d_ != 0) {
    if (r.n_ < 0) r.n_ = -r.n_;
  } else {
    mpz_abs(r.p_->num, r.p_->num);
  }
  return r;
}

// Swaps the parts and lets the numerator carry the sign: -2/3 becomes -3/2. The value must be
// non-zero, since a zero numerator would become d_ = 0, the mark of the big form.
QNumber QNumber::inv() const {
  QNumber r(*this);
  if (r.d_ != 0) {
    long n = r.n_, d = r.d_;
    if (n < 0) {
      n = -n;
      d = -d;
    }
    r.n_ = d;
    r.d_ = n;
    r.fix_int_min();
    return r;
  }
  mpz_swap(r.p_->num, r.p_->den);
  if (mpz_sgn(r.p_->den) < 0) {
    mpz_neg(r.p_->num, r.p_->num);
    mpz_neg(r.p_->den, r.p_->den);
  }
  return r;
}

QNumber QNumber::floor() const {
  if (is_integer()) return *this;
  if (d_ != 0) {
    // Division of longs truncates toward zero, so a negative fraction needs one less: -7/2 gives
    // -3 and then -4. Integers have already returned, so the decrement is never applied to an
    // exact quotient.
    long q = n_ / d_;
    if (n_ < 0) --q;
    return QNumber(q);
  }
  mpz_fdiv_q(tmp(0), p_->num, p_->den);
  mpz_set_ui(tmp(1), 1);
  return QNumber(tmp(0), tmp(1), true);
}

void QNumber::divmod(const QNumber& d, QNumber& q, QNumber& r) const {
  if (d_ != 0 && d.d_ != 0) {
    long a = n_, b = d.n_;
    long qq = a / b, rr = a % b;
    // Turns the truncated division into a floored one, in which the remainder takes the divisor's
    // sign: -7 by 2 gives -3 and -1, corrected to -4 and 1. Only numerators are read, so both
    // numbers must be integers, and d must not be zero.
    if (rr != 0 && ((rr < 0) != (b < 0))) {
      --qq;
      rr += b;
    }
    q = qq;
    r = rr;
    return;
  }
  mpz_srcptr a, b;
  if (d_ != 0) {
    mpz_set_si(tmp(0), n_);
    a = tmp(0);
  } else {
    a = p_->num;
  }
  if (d.d_ != 0) {
    mpz_set_si(tmp(1), d.n_);
    b = tmp(1);
  } else {
    b = d.p_->num;
  }
  // Results go to scratch first: q or r may alias this number or d.
  mpz_fdiv_qr(tmp(2), tmp(3), a, b);
  // Only provides an integer pair to swap into; the value it converts is discarded. By now a and b
  // have been used, so q or r may be one of the operands.
  if (q.d_ != 0) q.make_big();
  if (r.d_ != 0) r.make_big();
  mpz_swap(q.p_->num, tmp(2));
  mpz_set_ui(q.p_->den, 1);
  mpz_swap(r.p_->num, tmp(3));
  mpz_set_ui(r.p_->den, 1);
}

QNumber gcd(const QNumber& a, const QNumber& b) {
  if (a.d_ != 0 && b.d_ != 0) return QNumber(gcd(a.n_, b.n_));
  if (a.d_ != 0 || b.d_ != 0) {
    const QNumber& s = a.d_ != 0 ? a : b;
    const QNumber& l = a.d_ != 0 ? b : a;
    // gcd(0, l) is |l|, which may be longer than a word, so it cannot come from the return value
    // of mpz_gcd_ui.
    if (s.n_ == 0) return abs(l);
    unsigned long s_abs = s.n_ < 0 ? -static_cast<unsigned long>(s.n_)
                                   : static_cast<unsigned long>(s.n_);
    // The gcd divides s, so it is at most kMax and the cast keeps its value.
    return QNumber(static_cast<long>(mpz_gcd_ui(nullptr, l.p_->num, s_abs)));
  }
  mpz_gcd(tmp(0), a.p_->num, b.p_->num);
  mpz_set_ui(tmp(1), 1);
  return QNumber(tmp(0), tmp(1), true);
}

QNumber lcm(const QNumber& a, const QNumber& b) {
  if (a.d_ != 0)
    mpz_set_si(tmp(0), a.n_);
  else
    mpz_set(tmp(0), a.p_->num);
  if (b.d_ != 0)
    mpz_set_si(tmp(1), b.n_);
  else
    mpz_set(tmp(1), b.p_->num);
  mpz_lcm(tmp(2), tmp(0), tmp(1));
  // Only two small operands can give a small result here; with a big operand the result stays big.
  // mpz_lcm is never negative, so kMin cannot turn up.
  if (a.d_ != 0 && b.d_ != 0 && fits_word(tmp(2))) {
    return QNumber(mpz_get_si(tmp(2)));
  }
  mpz_set_ui(tmp(3), 1);
  return QNumber(tmp(2), tmp(3), true);
}

QNumber QNumber::get_num() const {
  if (d_ != 0) return QNumber(n_);
  return QNumber(mpz_class(p_->num), mpz_class(1));
}

QNumber QNumber::get_den() const {
  if (d_ != 0) return QNumber(d_);
  return QNumber(mpz_class(p_->den), mpz_class(1));
}

bool QNumber::fits(unsigned long w) const {
  if (d_ != 0) {
    if (n_ < 0) return false;
    // Widths from 64 up are answered first, because shifting a 64-bit word by 64 or more is
    // undefined. As an example, 8 fits 4 bits but not 3.
    return w >= 64 || (static_cast<unsigned long>(n_) >> w) == 0;
  }
  int sgn = mpz_sgn(p_->num);
  return sgn == 0 || (sgn > 0 && mpz_sizeinbase(p_->num, 2) <= w);
}

mpq_class QNumber::to_mpq() const {
  // The parts are copied without canonicalize, which relies on the number being reduced with a
  // positive denominator.
  mpq_class r;
  if (d_ != 0) {
    mpz_set_si(mpq_numref(r.get_mpq_t()), n_);
    mpz_set_si(mpq_denref(r.get_mpq_t()), d_);
  } else {
    mpz_set(mpq_numref(r.get_mpq_t()), p_->num);
    mpz_set(mpq_denref(r.get_mpq_t()), p_->den);
  }
  return r;
}

// ----- integer arithmetic ---------------------------------------------------

mpz_srcptr QNumber::int_view(__mpz_struct* view, mp_limb_t* word) const {
  // A big numerator is returned in place and the caller's buffers stay unused. For a small one the
  // result points into view and word, so both must outlive it. The denominator is ignored, as
  // these functions work on integers.
  if (d_ == 0) return p_->num;
  // A small word is never the most negative one, so its magnitude fits.
  *word = static_cast<mp_limb_t>(n_ < 0 ? -n_ : n_);
  return mpz_roinit_n(view, word, n_ < 0 ? -1 : n_ > 0);
}

void QNumber::set_int(mpz_srcptr z) {
  if (fits_word(z) && mpz_cmp_si(z, kMin) != 0) {
    // The value is read before free_big, because z may be this number's own numerator, as it is in
    // the calls that shrink a result in place.
    const long v = mpz_get_si(z);
    if (d_ == 0) free_big();
    n_ = v;
    d_ = 1;
    return;
  }
  if (d_ != 0) {
    Big* b = new Big;
    mpz_init_set(b->num, z);
    mpz_init_set_ui(b->den, 1);
    p_ = b;
    d_ = 0;
    return;
  }
  if (z != p_->num) mpz_set(p_->num, z);
}

void QNumber::int_addmul_slow(const QNumber& a, const QNumber& b) {
  int_scale_addmul(QNumber(1), a, b);
}

void QNumber::int_scale_addmul_slow(const QNumber& s, const QNumber& a,
                                    const QNumber& b) {
  __mpz_struct views[4];
  mp_limb_t words[4];
  mpz_srcptr sv = s.int_view(&views[1], &words[1]);
  mpz_srcptr av = a.int_view(&views[2], &words[2]);
  mpz_srcptr bv = b.int_view(&views[3], &words[3]);
  // The scaling changes p_->num before a*b is added. Unless s is a small 1, neither a nor b may
  // therefore be this number, or its view would show the scaled value.
  if (d_ == 0) {
    // In place; a result that fits a word stays big until set_int.
    if (s.d_ != 1 || s.n_ != 1) mpz_mul(p_->num, p_->num, sv);
    mpz_addmul(p_->num, av, bv);
    // The size is a cheap first test. A one-limb value such as 2^63 still does not fit a long, and
    // set_int then leaves it where it is.
    if (mpz_size(p_->num) <= 1) set_int(p_->num);
    return;
  }
  mpz_ptr t = tmp(0);
  mpz_mul(t, int_view(&views[0], &words[0]), sv);
  mpz_addmul(t, av, bv);
  set_int(t);
}

void QNumber::int_scale(const QNumber& s) {
  long r;
  if (d_ != 0 && s.d_ != 0 && mul_fits(n_, s.n_, &r)) {
    n_ = r;
    return;
  }
  __mpz_struct views[2];
  mp_limb_t words[2];
  mpz_srcptr sv = s.int_view(&views[1], &words[1]);
  if (d_ == 0) {
    // No attempt to shrink here: a big number stays big even when s is 0.
    mpz_mul(p_->num, p_->num, sv);
    return;
  }
  mpz_mul(tmp(0), int_view(&views[0], &words[0]), sv);
  set_int(tmp(0));
}

void QNumber::int_divexact_slow(const QNumber& d) {
  __mpz_struct views[2];
  mp_limb_t words[2];
  mpz_srcptr dv = d.int_view(&views[1], &words[1]);
  if (d_ == 0) {
    // mpz_divexact gives a correct quotient only when the division leaves no remainder, so the
    // caller must know that d divides this number. int_try_divexact tests that first.
    mpz_divexact(p_->num, p_->num, dv);
    if (mpz_size(p_->num) <= 1) set_int(p_->num);
    return;
  }
  mpz_divexact(tmp(0), int_view(&views[0], &words[0]), dv);
  set_int(tmp(0));
}

// Changes the number only on success: 12 by 4 becomes 3 and returns true, while 12 by 5 stays 12
// and returns false. d must not be zero.
bool QNumber::int_try_divexact(const QNumber& d) {
  if (d_ != 0 && d.d_ != 0) {
    if (n_ % d.n_ != 0) return false;
    n_ /= d.n_;
    return true;
  }
  __mpz_struct views[2];
  mp_limb_t words[2];
  mpz_ptr q = tmp(0), r = tmp(1);
  mpz_tdiv_qr(q, r, int_view(&views[0], &words[0]),
              d.int_view(&views[1], &words[1]));
  if (mpz_sgn(r) != 0) return false;
  if (d_ == 0) {
    mpz_swap(p_->num, q);
    if (mpz_size(p_->num) <= 1) set_int(p_->num);
    return true;
  }
  set_int(q);
  return true;
}

void QNumber::set_int_ratio(const QNumber& n, const QNumber& d) {
  if (n.d_ != 0 && d.d_ != 0) {
    // g is positive, so the sign of d goes straight into d_ and d has to be positive. 6 and 4 give
    // 3/2; for n = 0 the gcd is d itself, which gives 0/1.
    const long g = gcd(n.n_, d.n_);
    if (d_ == 0) free_big();
    n_ = n.n_ / g;
    d_ = d.n_ / g;
    return;
  }
  __mpz_struct views[2];
  mp_limb_t words[2];
  mpz_srcptr nv = n.int_view(&views[0], &words[0]);
  mpz_srcptr dv = d.int_view(&views[1], &words[1]);
  mpz_ptr g = tmp(0);
  gcd_any(g, nv, dv);
  if (d_ != 0) make_big();
  divexact(p_->num, nv, g);
  divexact(p_->den, dv, g);
}

bool QNumber::int_divides_slow(const QNumber& n) const {
  __mpz_struct views[2];
  mp_limb_t words[2];
  mpz_srcptr x = int_view(&views[0], &words[0]);
  // Zero is answered with false before the call, since GMP would report that 0 divides 0.
  return mpz_sgn(x) != 0 &&
         mpz_divisible_p(n.int_view(&views[1], &words[1]), x);
}

void QNumber::int_gcd_slow(const QNumber& o) {
  __mpz_struct views[2];
  mp_limb_t words[2];
  mpz_srcptr x = int_view(&views[0], &words[0]);
  mpz_srcptr y = o.int_view(&views[1], &words[1]);
  // gcd_nonzero cannot take a zero. gcd(0, y) is |y|, and two zeros give 0.
  if (mpz_sgn(x) == 0 || mpz_sgn(y) == 0) {
    mpz_abs(tmp(0), mpz_sgn(x) == 0 ? y : x);
  } else {
    gcd_nonzero(tmp(0), x, y);
  }
  set_int(tmp(0));
}

// ----- text -----------------------------------------------------------------

std::ostream& operator<<(std::ostream& os, const QNumber& q) {
  if (q.d_ != 0) {
    os << q.n_;
    if (q.d_ != 1) os << '/' << q.d_;
    return os;
  }
  char* s = mpz_get_str(nullptr, 10, q.p_->num);
  os << s;
  void (*freefunc)(void*, size_t);
  // GMP allocated the string with its own allocator, so it must be released through the matching
  // function, with a size that includes the terminator.
  mp_get_memory_functions(nullptr, nullptr, &freefunc);
  freefunc(s, std::strlen(s) + 1);
  if (mpz_cmp_ui(q.p_->den, 1) != 0) {
    s = mpz_get_str(nullptr, 10, q.p_->den);
    os << '/' << s;
    freefunc(s, std::strlen(s) + 1);
  }
  return os;
}

std::string QNumber::to_str() const {
  std::ostringstream os;
  os << *this;
  return os.str();
}

std::string QNumber::to_float_str(int precision) const {
  std::ostringstream os;
  os.precision(precision);
  mpf_class f(to_mpq());
  os << f;
  return os.str();
}

namespace {

[[noreturn]] void reject(const std::string& s) {
  Exception err("invalid argument to Number::from_str: ", true);
  err << s;
  throw err;
}

}  // namespace

QNumber QNumber::from_str(const std::string& s) {
  // Plain integers that fit a word skip GMP.
  {
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && s[i] == '-') {
      negative = true;
      ++i;
    }
    if (i == s.size()) return QNumber();
    unsigned long mag = 0;
    // Each step is tested before mag * 10 + digit is formed. kMax ends in 7 and the magnitude of
    // kMin in 8, so 9223372036854775808 passes only with a minus sign. Longer numbers leave the
    // loop with ok false and go to mpq_class.
    const unsigned long limit = kMax / 10;
    const unsigned long last = negative ? 8 : 7;
    bool ok = true;
    for (; i < s.size(); ++i) {
      char c = s[i];
      if (c < '0' || c > '9') {
        ok = false;
        break;
      }
      unsigned long digit = c - '0';
      if (mag > limit || (mag == limit && digit > last)) {
        ok = false;
        break;
      }
      mag = mag * 10 + digit;
    }
    if (ok) {
      if (!negative) return QNumber(static_cast<long>(mag));
      return QNumber(static_cast<long>(-mag));  // kMin goes big
    }
  }

  size_t point = s.find('.');
  // With a point present the search starts there. An e ahead of the point is not taken as a
  // marker; it stays among the digits, where mpq_class rejects it.
  size_t marker = point == std::string::npos ? s.find_first_of("eE")
                                             : s.find_first_of("eE", point);
  mpq_class q;
  try {
    if (point == std::string::npos && marker == std::string::npos) {
      q = mpq_class(s, 10);
    } else {
      long exponent = 0;
      if (marker != std::string::npos) {
        std::istringstream is(s.substr(marker + 1));
        if (!(is >> exponent)) reject(s);
        // 10^|exponent| must stay a sensible size.
        if (exponent > kMaxDecimalExponent || exponent < -kMaxDecimalExponent)
          reject(s);
      } else {
        marker = s.size();
      }
      std::string frac;
      if (point != std::string::npos && point < marker) {
        // The point becomes a power of ten in the denominator. For 1.25e3, k is 2 and the text is
        // 125/100; the exponent then multiplies it by 1000, giving 1250.
        size_t k = marker - point - 1;
        frac = s.substr(0, point) + s.substr(point + 1, k) + "/1" +
               std::string(k, '0');
      } else {
        frac = s.substr(0, marker) + "/1";
      }
      q = mpq_class(frac, 10);
      if (exponent != 0) {
        mpz_class p;
        mpz_ui_pow_ui(
            p.get_mpz_t(), 10,
            static_cast<unsigned long>(exponent < 0 ? -exponent : exponent));
        if (exponent > 0)
          q *= p;
        else
          q /= p;
      }
    }
  } catch (const std::invalid_argument&) {
    reject(s);
  }
  // Text such as 1/0 parses without an exception, and canonicalize would then divide by zero, so
  // the denominator is tested first.
  if (mpz_sgn(mpq_denref(q.get_mpq_t())) == 0) reject(s);
  q.canonicalize();
  return QNumber(q.get_num(), q.get_den());
}

// ----- bit-vector helpers ---------------------------------------------------

namespace {

const unsigned char kLeadingZeros8[256] = {
#define LZ4(x) x, x, x, x
#define LZ8(x) LZ4(x), LZ4(x)
#define LZ16(x) LZ8(x), LZ8(x)
#define LZ32(x) LZ16(x), LZ16(x)
#define LZ64(x) LZ32(x), LZ32(x)
    8,       7,       6,       6,       LZ4(5), LZ8(4),
    LZ16(3), LZ32(2), LZ64(1), LZ64(0), LZ64(0)
#undef LZ64
#undef LZ32
#undef LZ16
#undef LZ8
#undef LZ4
};

}  // namespace

void BVNumber::pow2(unsigned long n, QNumber* out) {
  // 2^62 is the largest power of two a positive long holds. From 2^63 on the bit is set in a GMP
  // integer.
  if (n <= 62) {
    *out = QNumber(1L << n);
    return;
  }
  mpz_set_ui(tmp(0), 0);
  mpz_setbit(tmp(0), n);
  *out = QNumber(mpz_class(tmp(0)), mpz_class(1));
}

QNumber BVNumber::pow2(unsigned long n) {
  QNumber r;
  pow2(n, &r);
  return r;
}

bool BVNumber::test_bit(const QNumber& x, unsigned long n) {
  if (x.d_ != 0) {
    // A small word is read as if its sign bit went on forever, which matches the two's complement
    // view mpz_tstbit has of negative numbers.
    if (n >= 64) return x.n_ < 0;
    return (static_cast<unsigned long>(x.n_) >> n) & 1;
  }
  return mpz_tstbit(x.p_->num, n) != 0;
}

void BVNumber::set_bit(QNumber& x, unsigned long n, bool value) {
  if (x.d_ != 0) {
    if (n <= 62) {
      unsigned long u = static_cast<unsigned long>(x.n_);
      u = value ? (u | (1UL << n)) : (u & ~(1UL << n));
      x.n_ = static_cast<long>(u);
      // Clearing a bit can produce the excluded word: -2^62 with bit 62 cleared becomes the most
      // negative long, which must be held in big form.
      x.fix_int_min();
      return;
    }
    // Bits from 63 up are the sign copies of a word: only a change of one
    // of them needs the big form.
    if (value == (x.n_ < 0)) return;
    x.make_big();
  }
  if (value)
    mpz_setbit(x.p_->num, n);
  else
    mpz_clrbit(x.p_->num, n);
}

void BVNumber::bit_op(const QNumber& a, const QNumber& b, WordOp f, GmpOp g,
                      QNumber* out) {
  // f and g have to be the same operation, one on words and one on GMP integers, with negatives in
  // two's complement. Denominators are ignored, so both operands must be integers.
  if (a.d_ != 0 && b.d_ != 0) {
    *out = QNumber(f(a.n_, b.n_));
    return;
  }
  if (a.d_ != 0)
    mpz_set_si(tmp(0), a.n_);
  else
    mpz_set(tmp(0), a.p_->num);
  if (b.d_ != 0) {
    mpz_set_si(tmp(1), b.n_);
    g(tmp(0), tmp(0), tmp(1));
  } else {
    g(tmp(0), tmp(0), b.p_->num);
  }
  mpz_set_ui(tmp(1), 1);
  *out = QNumber(tmp(0), tmp(1), true);
}

void BVNumber::bit_left_shift(const QNumber& x, unsigned long n, QNumber* out) {
  if (n == 0) {
    *out = x;
    return;
  }
  // The test keeps the result below 2^63: 3 << 61 passes since 3 >> 2 is 0, while 5 << 61 goes to
  // GMP since 5 >> 2 is 1. A negative x has its high bits set, so it fails the test too.
  if (x.d_ != 0 && n <= 61 &&
      (static_cast<unsigned long>(x.n_) >> (63 - n)) == 0) {
    *out = QNumber(x.n_ << n);
    return;
  }
  if (x.d_ != 0)
    mpz_set_si(tmp(0), x.n_);
  else
    mpz_set(tmp(0), x.p_->num);
  mpz_mul_2exp(tmp(0), tmp(0), n);
  if (fits_word(tmp(0))) {
    *out = QNumber(mpz_get_si(tmp(0)));
    return;
  }
  mpz_set_ui(tmp(1), 1);
  *out = QNumber(tmp(0), tmp(1), true);
}

void BVNumber::bit_right_shift(const QNumber& x, unsigned long n,
                               QNumber* out) {
  if (n == 0) {
    *out = x;
    return;
  }
  // Both forms round down: -5 shifted by 1 gives -3, as mpz_fdiv_q_2exp would. Amounts from 64 up
  // are answered from the sign, because such a shift is undefined on a word.
  if (x.d_ != 0) {
    if (n >= 64)
      *out = QNumber(x.n_ < 0 ? -1L : 0L);
    else
      *out = QNumber(x.n_ >> n);
    return;
  }
  mpz_fdiv_q_2exp(tmp(0), x.p_->num, n);
  mpz_set_ui(tmp(1), 1);
  *out = QNumber(tmp(0), tmp(1), true);
}

QNumber BVNumber::bit_right_shift(const QNumber& x, unsigned long n) {
  QNumber r;
  bit_right_shift(x, n, &r);
  return r;
}

unsigned long BVNumber::count_leading_zeros(const QNumber& x, unsigned long w) {
  if (x.d_ != 0) {
    unsigned long u = static_cast<unsigned long>(x.n_);
    unsigned long c = 0;
    // Shifts the top set bit up into the highest byte while c counts the zeros passed. For x = 5
    // and w = 8, c reaches 56, the last byte adds 5, and 61 - (64 - 8) gives 5, the leading zeros
    // of 00000101.
    if (u <= 0xffffffffUL) {
      c += 32;
      u <<= 32;
    }
    if (u <= 0xffffffffffffUL) {
      c += 16;
      u <<= 16;
    }
    if (u <= 0xffffffffffffffUL) {
      c += 8;
      u <<= 8;
    }
    c += kLeadingZeros8[u >> 56];
    if (w > 64) return c + (w - 64);
    if (w == 64) return c;
    return c >= 64 - w ? c - (64 - w) : 0;
  }
  if (mpz_sgn(x.p_->num) == 0) return w;
  unsigned long s = mpz_sizeinbase(x.p_->num, 2);
  return s <= w ? w - s : 0;
}

void BVNumber::trim(QNumber& x, unsigned long w) {
  // Values from 0 to 2^w - 1 are already trimmed. A negative one never fits, so it is masked as
  // two's complement: -1 with w = 4 becomes 15.
  if (x.fits(w)) return;
  QNumber mask;
  pow2(w, &mask);
  mask -= 1;
  bit_op(x, mask, bit_and_l, mpz_and, &x);
}

QNumber BVNumber::twos_complement(const QNumber& x, unsigned long w) {
  if (x.sign() >= 0) return x;
  // Adds 2^w just once, so a negative x must be at least -2^w to land in range: -3 with w = 4
  // becomes 13.
  return x + pow2(w);
}

// Measures |x| without a sign bit, so both 8 and -8 have length 4. Zero has length 0 and is tested
// apart in both forms, because clz is undefined for it and mpz_sizeinbase would return 1.
unsigned long BVNumber::bit_length(const QNumber& x) {
  if (x.d_ != 0) {
    unsigned long u = x.n_ < 0 ? -static_cast<unsigned long>(x.n_)
                               : static_cast<unsigned long>(x.n_);
    return u == 0 ? 0 : 64 - __builtin_clzl(u);
  }
  if (mpz_sgn(x.p_->num) == 0) return 0;
  return mpz_sizeinbase(x.p_->num, 2);
}

bool BVNumber::low_bits_zero(const QNumber& x, unsigned long n) {
  if (n == 0) return true;
  if (x.d_ != 0) {
    // Zero has no set bit to count up to, so it is answered before __builtin_ctzl, which is
    // undefined for 0. For 12, which has two trailing zeros, n = 2 gives true and n = 3 gives
    // false.
    if (x.n_ == 0) return true;
    return static_cast<unsigned long>(__builtin_ctzl(x.n_)) >= n;
  }
  if (mpz_sgn(x.p_->num) == 0) return true;
  return mpz_scan1(x.p_->num, 0) >= n;
}

QNumber BVNumber::neg(unsigned long w, const QNumber& x) {
  // Without this case the result for 0 would be 2^w, which does not fit w bits.
  if (x.sign() == 0) return QNumber();
  return pow2(w) - x;
}

void BVNumber::sdiv(unsigned long w, const QNumber& a, const QNumber& b,
                    QNumber* out) {
  // Divides magnitudes and puts the sign back, so the quotient truncates toward zero. With w = 4,
  // a = 9 stands for -7; by 2 this gives 7/2 = 3 and then neg(3) = 13, which is -3. w must be at
  // least 1 and b non-zero.
  bool na = test_bit(a, w - 1), nb = test_bit(b, w - 1);
  QNumber q, r;
  if (!na && !nb) {
    a.divmod(b, q, r);
    *out = q;
  } else if (na && !nb) {
    neg(w, a).divmod(b, q, r);
    *out = neg(w, q);
  } else if (!na && nb) {
    a.divmod(neg(w, b), q, r);
    *out = neg(w, q);
  } else {
    neg(w, a).divmod(neg(w, b), q, r);
    *out = q;
  }
}

namespace {

QNumber from_width(unsigned long w) {
  // A width above the largest long would turn negative in the cast, so it goes through GMP.
  if (w <= static_cast<unsigned long>(std::numeric_limits<long>::max()))
    return QNumber(static_cast<long>(w));
  return QNumber(mpz_class(w), mpz_class(1));
}

}  // namespace

void BVNumber::lshl(unsigned long w, QNumber a, QNumber b, QNumber* out) {
  // Amounts of w or more shift out every bit. Answering them here also keeps a huge b from asking
  // GMP for an enormous number.
  if (!(b < from_width(w))) {
    *out = QNumber();
    return;
  }
  // b < w, so the amount fits a word.
  long n = b.d_ != 0 ? b.n_ : mpz_get_si(b.p_->num);
  QNumber shifted;
  bit_left_shift(a, static_cast<unsigned long>(n), &shifted);
  QNumber q, r;
  // The remainder modulo 2^w drops the bits shifted past the width: with w = 4, 9 shifted by 1 is
  // 18, which leaves 2.
  shifted.divmod(pow2(w), q, r);
  *out = r;
}

void BVNumber::lshr(unsigned long w, QNumber a, QNumber b, QNumber* out) {
  if (!(b < from_width(w))) {
    *out = QNumber();
    return;
  }
  long n = b.d_ != 0 ? b.n_ : mpz_get_si(b.p_->num);
  // The shift brings in zeros only when a is a non-negative pattern; a negative a would bring in
  // copies of its sign.
  bit_right_shift(a, static_cast<unsigned long>(n), out);
}

}  // namespace drvk
