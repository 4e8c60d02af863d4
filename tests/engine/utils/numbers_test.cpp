/*
 * Checks exact rational numbers and their bit-vector helpers, mainly by running each operation
 * next to its GMP counterpart. A number can be held in a small form made of machine words or in a
 * big form, and the same value may occur in either. The differential tests therefore build
 * operands with make() and big(), combine the forms through the bits of a loop counter, and pass
 * results to expect_value(), which compares value, hash and equality. Tables of fixed cases then
 * pin down overflow, parsing, printing, shifts and fixed-width arithmetic. The random inputs come
 * from fixed seeds, so a failure can be repeated.
 */
#include "engine/utils/numbers.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/utils/exception.h"

namespace {

using drvk::BVNumber;
using drvk::QNumber;

// The largest signed 64-bit value, 2^63 - 1. The small range is symmetric, from -kMax to kMax, so
// -2^63 needs the big form although a long can hold it.
const long kMax = 0x7fffffffffffffffL;

// Builds the number from its GMP parts, so that even a value such as 5 comes out in the big form
// and the mixed-form code paths can be reached.
QNumber big(const mpq_class& q) {
  return QNumber(q.get_num_mpz_t(), q.get_den_mpz_t(), true);
}
// The two-argument mpq_class constructor does not reduce, so n and d are handed on as given.
QNumber big(long n, long d = 1) { return big(mpq_class(n, d)); }

// Small when both parts fit a word.
QNumber make(const mpq_class& q) {
  if (q.get_num().fits_slong_p() && q.get_den().fits_slong_p()) {
    // Goes through integer construction and division, so the number under test chooses its own
    // form. fits_slong_p() also accepts -2^63, which is why tests that demand a small result
    // exclude that value themselves.
    QNumber r(q.get_num().get_si());
    r /= QNumber(q.get_den().get_si());
    return r;
  }
  return big(q);
}

QNumber q(const char* s) { return QNumber::from_str(s); }

// GMP expects canonical operands for rational arithmetic and comparison, and the constructor does
// not reduce; without canonicalize(), 2/4 would not compare equal to 1/2.
mpq_class mq(long n, long d = 1) {
  mpq_class r{mpz_class(n), mpz_class(d)};
  r.canonicalize();
  return r;
}

// ----- differential tests against GMP near the small/big boundary ----------

std::vector<mpq_class> boundary_values() {
  // The values sit around the points where a word operation changes its outcome. 3037000499
  // squared is still below 2^63 while 3037000500 squared is above it, and the values near 2^31 and
  // 2^32 do the same for half words. Zero is pushed twice, as n and as -n, which is harmless.
  const long ints[] = {0,
                       1,
                       2,
                       3,
                       7,
                       1023,
                       1024,
                       (1L << 31) - 1,
                       1L << 31,
                       (1L << 31) + 1,
                       1L << 32,
                       (1L << 32) + 1,
                       1L << 62,
                       (1L << 62) + 1,
                       (1L << 62) - 1,
                       kMax,
                       kMax - 1,
                       3037000499L,  // floor(sqrt(2^63))
                       3037000500L};
  std::vector<mpq_class> v;
  for (long n : ints) {
    v.push_back(mq(n));
    v.push_back(mq(-n));
  }
  // 2^63 is the first positive integer that does not fit a long; its negative is the one that fits
  // a long but lies outside the small range.
  v.push_back(mpq_class(mpz_class(kMax) + 1));
  v.push_back(-mpq_class(mpz_class(kMax) + 1));
  v.push_back(mq(1, 2));
  v.push_back(mq(-1, 3));
  v.push_back(mq(kMax, 2));
  v.push_back(mq(-kMax, 3));
  v.push_back(mq(1, kMax));
  v.push_back(mq(1L << 31, (1L << 31) - 1));
  v.push_back(mq(-(1L << 62) - 1, 1L << 62));
  v.push_back(mq(3037000499L, 3037000500L));
  std::mt19937_64 rng(12345);
  for (int i = 0; i < 40; ++i) {
    // The random shift spreads the bit lengths, as unshifted draws would nearly all fill the word.
    // For d the shift is at least 1, which keeps it from turning negative, and setting the lowest
    // bit keeps it from being zero.
    long n = static_cast<long>(rng() >> (rng() % 64));
    long d = static_cast<long>(rng() >> (1 + rng() % 63)) | 1;
    if (i % 2) n = -n;
    v.push_back(mq(n, d));
  }
  return v;
}

// The common check for a result: r must equal want, and must hash and compare like want built in
// both forms. A failing ASSERT leaves only this helper, so the calling loop goes on with its next
// check. want has to be in lowest terms.
void expect_value(const QNumber& r, const mpq_class& want, const char* op,
                  const mpq_class& a, const mpq_class& b) {
  ASSERT_EQ(r.to_mpq(), want) << a << " " << op << " " << b;
  // Equal values hash and compare alike, whatever the forms.
  ASSERT_EQ(r.hash(), make(want).hash()) << a << " " << op << " " << b;
  ASSERT_EQ(r.hash(), big(want).hash()) << a << " " << op << " " << b;
  ASSERT_TRUE(r == big(want));
  ASSERT_TRUE(r == make(want));
}

TEST(QNumberGmp, ArithmeticAndComparisonMatchGmpInEveryForm) {
  auto values = boundary_values();
  for (const auto& a : values) {
    for (const auto& b : values) {
      // Bit 0 selects the form of the first operand and bit 1 that of the second, so the four
      // rounds cover small-small, big-small, small-big and big-big.
      for (int forms = 0; forms < 4; ++forms) {
        QNumber qa = forms & 1 ? big(a) : make(a);
        QNumber qb = forms & 2 ? big(b) : make(b);
        expect_value(qa + qb, a + b, "+", a, b);
        expect_value(qa - qb, a - b, "-", a, b);
        expect_value(qa * qb, a * b, "*", a, b);
        if (b != 0) expect_value(qa / qb, a / b, "/", a, b);
        ASSERT_EQ(qa < qb, a < b) << a << " < " << b;
        ASSERT_EQ(qa <= qb, a <= b) << a << " <= " << b;
        ASSERT_EQ(qa == qb, a == b) << a << " == " << b;
        QNumber acc = qa;
        // The same object serves as both factors; b * b must come out right without a second copy.
        acc.self_addmul(qb, qb);
        expect_value(acc, a + b * b, "+=sq", a, b);
        for (int target = 0; target < 2; ++target) {
          // The accumulator has a form of its own, separate from those of the factors, which gives
          // eight combinations for each pair.
          QNumber sum = target ? big(b) : make(b);
          sum.self_addmul(qa, qb);
          expect_value(sum, b + a * b, "+=*", a, b);
          // A big factor makes a big product, and the sum stays big.
          if ((target || forms != 0) && a != 0 && b != 0) {
            ASSERT_FALSE(sum.is_small()) << a << " +=* " << b;
          }
        }
        // divmod, gcd and lcm are compared for integers only, and a zero divisor is left out.
        // mpz_fdiv_qr rounds the quotient down, so the remainder takes the sign of the divisor.
        if (a.get_den() == 1 && b.get_den() == 1 && b != 0) {
          QNumber quo, rem;
          qa.divmod(qb, quo, rem);
          mpz_class fq, fr;
          mpz_fdiv_qr(fq.get_mpz_t(), fr.get_mpz_t(), a.get_num_mpz_t(),
                      b.get_num_mpz_t());
          expect_value(quo, mpq_class(fq), "div", a, b);
          expect_value(rem, mpq_class(fr), "mod", a, b);
          expect_value(gcd(qa, qb), mpq_class(gcd(a.get_num(), b.get_num())),
                       "gcd", a, b);
          expect_value(lcm(qa, qb), mpq_class(lcm(a.get_num(), b.get_num())),
                       "lcm", a, b);
        }
      }
    }
  }
}

TEST(QNumberGmp, AddMulRatioMatchesGmp) {
  const auto values = boundary_values();
  // The multipliers mix zero, a negative, half-word and full-word values with ones of several
  // words. 1024 is in both lists, so n / m can cancel to 1.
  const mpz_class nums[] = {0, 1, -7, 1024, mpz_class(1L << 62) + 1, -kMax,
                            mpz_class(1) << 200};
  const mpz_class dens[] = {1, 6, 1024, mpz_class(1L << 32) + 1, kMax,
                            mpz_class(3) << 130};
  // Both parts stay below 2^31 in magnitude, so the product of any two of them is below 2^62 and
  // fits a word.
  auto narrow = [](const mpq_class& v) {
    return abs(v.get_num()) < (1L << 31) && v.get_den() < (1L << 31);
  };
  for (const auto& t : values) {
    for (const auto& a : values) {
      for (const auto& n : nums) {
        for (const auto& m : dens) {
          const mpq_class qn(n), qm(m);
          // ratio is handed in freshly constructed, and its content afterwards is not checked;
          // only the accumulator counts.
          QNumber acc = make(t), ratio;
          acc.self_addmul_ratio(make(a), make(qn), make(qm), ratio);
          const mpq_class want = t + a * qn / qm;
          expect_value(acc, want, "+=*/", t, a);
          // Operands of one half word keep the small form when the result
          // fits.
          if (narrow(t) && narrow(a) && narrow(qn) && narrow(qm) &&
              make(want).is_small()) {
            ASSERT_TRUE(acc.is_small()) << t << " +=*/ " << a;
          }
        }
      }
    }
  }
}

// Add-multiplies of word-sized fractions with shared factors, whose
// products lie on either side of the word overflow: the sum must be the
// reduced value, and small whenever that value fits.
TEST(QNumberGmp, WordAddMulMatchesGmp) {
  // A row stands for p/q + r/s * n/m. The denominators q, s and m are positive, and signs are
  // carried by p, r and n.
  struct Case {
    long p, q, r, s, n, m;
  };
  // In the fourth row, -2^61 + (-1/2) * 2^62, the numerator over the common denominator 2 is -2^62
  // - 2^62 = -2^63. That is outside the small range, yet the reduced value -2^62 fits, so the
  // result must be small.
  const Case cases[] = {
      {1, 4, 1, 4, 1, 1},                    // 1/2: the numerator is the gcd
      {1, 2, 1, 2, 1, 1},                    // 1: both are
      {5, 6, 1, 3, 1, 2},                    // 1
      {-(1L << 61), 1, -1, 2, 1L << 62, 1},  // the word sum is -2^63
      {-(1L << 62), 1, -1, 1, 1L << 62, 1},  // -2^63: big
      {1L << 61, 1, 1, 2, 1L << 62, 1},      // 2^62, no overflow
      {kMax, 1, -1, 1, 1, 1},
      {-kMax, 1, 1, 1, 1, 1},
      {3037000499L, 3037000500L, 1, 3037000500L, 3037000499L, 3037000500L},
      {1, 3037000499L, -1, 3037000500L, 2, 3},
  };
  // Runs one row through both add-multiply methods. Besides the value it compares the form with
  // that of make(want), so a result left big although it fits is a failure too.
  auto check = [](const Case& c) {
    const mpq_class t = mq(c.p, c.q), a = mq(c.r, c.s);
    const mpq_class want = t + a * mq(c.n, c.m);
    QNumber acc = make(t), ratio;
    acc.self_addmul_ratio(make(a), QNumber(c.n), QNumber(c.m), ratio);
    expect_value(acc, want, "+=*/", t, a);
    ASSERT_EQ(acc.is_small(), make(want).is_small()) << t << " +=*/ " << a;
    QNumber sum = make(t);
    // Here n/m is reduced into one factor first, while the call above receives n and m as separate
    // integers.
    sum.self_addmul(make(a), make(mq(c.n, c.m)));
    expect_value(sum, want, "+=*", t, a);
    ASSERT_EQ(sum.is_small(), make(want).is_small()) << t << " +=* " << a;
  };
  for (const Case& c : cases) check(c);
  std::mt19937_64 rng(2024);
  const long factors[] = {2, 3, 4, 5, 6, 7, 12, 1024, 999983, 65536};
  // Returns a positive number of about the given size with up to two extra factors from the list,
  // so that separate draws often share divisors. bits is at most 4 + 19 * 3 = 61, so the shift is
  // at least 3 and the sign bit stays clear. A factor is applied only if v <= kMax / f, which
  // rules out overflow.
  auto word = [&](int bits) {
    long v = static_cast<long>(rng() >> (64 - bits)) | 1;
    for (int k = static_cast<int>(rng() % 3); k > 0; --k) {
      const long f = factors[rng() % 10];
      if (v <= kMax / f) v *= f;
    }
    return v;
  };
  for (int i = 0; i < 20000; ++i) {
    // Sizes from a few bits to past a third of a word.
    const int bits = 4 + static_cast<int>(rng() % 20) * (1 + (i % 3));
    // Braced initializers are evaluated from left to right, so the seed fixes which draw goes to
    // which field.
    Case c{word(bits), word(bits), word(bits),
           word(bits), word(bits), word(bits)};
    if (rng() & 1) c.p = -c.p;
    if (rng() & 1) c.r = -c.r;
    if (rng() & 1) c.n = -c.n;
    // Adding to zero is covered on purpose, as random draws are never zero.
    if (i % 7 == 0) c.p = 0;
    check(c);
  }
}

TEST(QNumberGmp, IntegerOperationsMatchGmpInEveryForm) {
  std::vector<mpz_class> ints;
  for (const auto& v : boundary_values()) {
    if (v.get_den() == 1) ints.push_back(v.get_num());
  }
  // Two integers of several words join the list, because the boundary values reach no further than
  // 2^63.
  ints.push_back(mpz_class(1) << 200);
  ints.push_back(-(mpz_class(3) << 130) + 7);
  for (const auto& a : ints) {
    for (const auto& b : ints) {
      for (int forms = 0; forms < 4; ++forms) {
        const mpq_class qa(a), qb(b);
        // f is the masked bit itself, so for the second operand it is 0 or 2; any nonzero value
        // selects the big form.
        auto form = [&](const mpq_class& v, int f) {
          return f ? big(v) : make(v);
        };
        QNumber x = form(qa, forms & 1), y = form(qb, forms & 2);
        QNumber r = x;
        r.int_scale(y);
        expect_value(r, qa * qb, "scale", qa, qb);
        r = x;
        r.int_addmul(y, y);
        expect_value(r, qa + qb * qb, "int+=sq", qa, qb);
        r = x;
        // Computes r * y + (-x) * y with r equal to x, so the two products cancel and the result
        // must be a proper zero.
        r.int_scale_addmul(y, x.neg(), y);
        expect_value(r, qa * qb - qa * qb, "scale+=*", qa, qb);
        r = x;
        r.int_gcd(y);
        expect_value(r, mpq_class(gcd(a, b)), "int_gcd", qa, qb);
        // set_int_ratio is exercised with positive denominators only. r still holds the gcd from
        // above, which the call must replace completely.
        if (b > 0) {
          r.set_int_ratio(x, y);
          mpq_class ratio(a, b);
          ratio.canonicalize();
          expect_value(r, ratio, "ratio", qa, qb);
        }
        if (b != 0) {
          // The argument is the dividend: y.int_divides(x) asks whether x is a multiple of y.
          ASSERT_EQ(y.int_divides(x), a % b == 0) << b << " | " << a;
          r = x;
          ASSERT_EQ(r.int_try_divexact(y), a % b == 0) << b << " | " << a;
          // A failed attempt must leave r as it was: 7 tried by 2 stays 7, while 1024 tried by 2
          // becomes 512.
          expect_value(r, a % b == 0 ? mpq_class(a / b) : qa, "try_divexact",
                       qa, qb);
          // a * b is a multiple of b, so the division must succeed and give back a, even where the
          // product takes several words.
          r = form(mpq_class(a * b), forms & 1);
          ASSERT_TRUE(r.int_try_divexact(y)) << b << " | " << a * b;
          expect_value(r, qa, "try_divexact", qa, qb);
          if (a.fits_slong_p() && a != mpz_class(-kMax - 1)) {
            ASSERT_TRUE(r.is_small()) << a << " * " << b << " / " << b;
          }
          r = form(mpq_class(a * b), forms & 1);
          r.int_divexact(y);
          expect_value(r, qa, "divexact", qa, qb);
          // A result that fits a word takes the small form.
          if (a.fits_slong_p() && a != mpz_class(-kMax - 1)) {
            ASSERT_TRUE(r.is_small()) << a << " * " << b << " / " << b;
          }
        }
      }
    }
  }
}

// Multi-word rationals built from a few shared primes, so that gcds and
// cross cancellations are not trivial; each pair is met twice, the second
// time through the memo of recent gcds. The "twins" share their size and
// their two lowest and two highest words, and differ in a middle one.
std::vector<mpq_class> multiword_values() {
  std::mt19937_64 rng(777);
  // Multiplies factors together until the number has at least the wanted count of limbs. For words
  // = 1 the loop does not run, as 1 already occupies one limb, and the result is 1.
  auto random_int = [&](int words) {
    mpz_class z = 1;
    const unsigned long primes[] = {2, 3, 5, 7, 11, 13, 1000003, 4294967311UL};
    while (static_cast<int>(mpz_size(z.get_mpz_t())) < words) {
      z *= primes[rng() % 8];
      if (rng() % 3 == 0) z *= static_cast<unsigned long>(rng() | 1);
    }
    return z;
  };
  std::vector<mpq_class> v;
  for (int i = 0; i < 24; ++i) {
    mpq_class x(random_int(1 + static_cast<int>(rng() % 8)),
                random_int(1 + static_cast<int>(rng() % 8)));
    x.canonicalize();
    v.push_back(i % 2 ? mpq_class(-x) : x);
  }
  // With 64-bit limbs, twin holds 11 in limb 0 and 5 in limb 7, and 2^200 falls into limb 3. A
  // lookup that compared only the size and the outer limbs would take other for twin and return a
  // wrong gcd.
  mpz_class twin = (mpz_class(5) << 448) + 11;
  mpz_class other = twin + (mpz_class(1) << 200);
  v.push_back(mpq_class(twin * 3, other));
  v.push_back(mpq_class(other * 3, twin));
  v.push_back(mpq_class(twin, 7));
  v.push_back(mpq_class(other, 7));
  // The last four values were built without reduction, so they are brought to lowest terms here
  // before use.
  for (auto& x : v) x.canonicalize();
  return v;
}

TEST(QNumberGmp, MultiWordArithmeticAndComparisonMatchGmp) {
  const auto values = multiword_values();
  // The second round must give the same answers as the first, when gcds may come from remembered
  // results.
  for (int round = 0; round < 2; ++round) {
    for (const auto& a : values) {
      for (const auto& b : values) {
        for (int forms = 0; forms < 4; ++forms) {
          auto form = [](const mpq_class& x, bool f) {
            return f ? big(x) : make(x);
          };
          const QNumber qa = form(a, forms & 1), qb = form(b, forms & 2);
          expect_value(qa + qb, a + b, "+", a, b);
          expect_value(qa - qb, a - b, "-", a, b);
          expect_value(qa * qb, a * b, "*", a, b);
          expect_value(qa / qb, a / b, "/", a, b);
          ASSERT_EQ(qa < qb, a < b) << a << " < " << b;
          ASSERT_EQ(qb < qa, b < a) << b << " < " << a;
          ASSERT_EQ(qa == qb, a == b) << a << " == " << b;
          QNumber acc = qa;
          acc.self_addmul(qb, qb);
          expect_value(acc, a + b * b, "+=sq", a, b);
          acc = qb;
          QNumber ratio;
          // b.get_num() as multiplier and a.get_den() as divisor give the ratio factors in common
          // with both operands.
          acc.self_addmul_ratio(qa, form(mpq_class(b.get_num()), forms & 1),
                                form(mpq_class(a.get_den()), forms & 2), ratio);
          expect_value(acc, b + a * b.get_num() / a.get_den(), "+=*/", a, b);
          QNumber g = form(mpq_class(a.get_num()), forms & 1);
          g.int_gcd(form(mpq_class(b.get_den()), forms & 2));
          expect_value(g, mpq_class(gcd(a.get_num(), b.get_den())), "int_gcd",
                       a, b);
        }
      }
    }
  }
  // Comparisons that the bit lengths cannot settle: values one part apart.
  for (const auto& a : values) {
    // The neighbours lie 1/(2d) above and 1/(3d) below a value with denominator d, so only an
    // exact comparison can order them. The third entry is a itself, for which both less-than tests
    // must be false.
    const mpq_class near[] = {a + mpq_class(1, a.get_den() * 2),
                              a - mpq_class(1, a.get_den() * 3), a};
    for (const auto& b : near) {
      ASSERT_EQ(big(a) < big(b), a < b) << a << " < " << b;
      ASSERT_EQ(big(b) < big(a), b < a) << b << " < " << a;
      ASSERT_EQ(big(a) < make(b), a < b) << a << " < " << b;
    }
  }
}

TEST(QNumberGmp, UnaryOperationsMatchGmp) {
  for (const auto& a : boundary_values()) {
    for (int form = 0; form < 2; ++form) {
      QNumber qa = form ? big(a) : make(a);
      expect_value(qa.neg(), -a, "neg", a, a);
      expect_value(abs(qa), abs(a), "abs", a, a);
      // The inverse of a negative fraction has to move the sign to the numerator: -1/3 becomes -3.
      if (a != 0) expect_value(qa.inv(), 1 / a, "inv", a, a);
      mpz_class fl;
      mpz_fdiv_q(fl.get_mpz_t(), a.get_num_mpz_t(), a.get_den_mpz_t());
      expect_value(qa.floor(), mpq_class(fl), "floor", a, a);
      expect_value(qa.get_num(), mpq_class(a.get_num()), "num", a, a);
      expect_value(qa.get_den(), mpq_class(a.get_den()), "den", a, a);
      QNumber self = qa;
      // The operand is also the target, so an implementation that overwrites one part before it
      // has read the other would fail here.
      self += self;
      expect_value(self, a + a, "self+", a, a);
      self = qa;
      self *= self;
      expect_value(self, a * a, "self*", a, a);
      EXPECT_EQ(QNumber::from_str(qa.to_str()), qa) << a;
      std::ostringstream os;
      os << qa;
      EXPECT_EQ(os.str(), a.get_str()) << a;
    }
  }
}

// ----- the documented behaviour ---------------------------------------------

TEST(QNumber, OverflowMovesToTheBigForm) {
  QNumber a(kMax);
  a += 1;
  EXPECT_FALSE(a.is_small());
  EXPECT_EQ(a.to_mpq(), mpq_class(mpz_class(kMax) + 1));
  QNumber b(kMax);
  b -= -1;
  EXPECT_EQ(a, b);
  // -kMax - 1 is -2^63, which a long could hold, yet the result must be big.
  QNumber c(-kMax);
  c -= 1;
  EXPECT_FALSE(c.is_small());
  EXPECT_EQ(c.to_str(), "-9223372036854775808");

  QNumber half = QNumber(1) / QNumber(2);
  EXPECT_TRUE((half + half).is_small());
  EXPECT_EQ(half + half, 1);
  QNumber sixth = QNumber(1) / QNumber(6);
  // A zero left by cancellation is stored as 0/1, not 0/6; otherwise it would not match other
  // zeros.
  QNumber zero = sixth - sixth;
  EXPECT_EQ(zero.get_den(), 1);
  EXPECT_EQ(zero, 0);
}

TEST(QNumber, FormsOfSpecialResults) {
  EXPECT_EQ(big(5), QNumber(5));
  EXPECT_FALSE(big(5) < QNumber(5));
  // The form depends on history as well as value: a big fraction times zero becomes small, a big
  // integer times zero stays big. is_small() therefore says nothing certain about the value, and
  // equality and hash must look past the form.
  QNumber x = big(1, 3);
  x *= QNumber(0);
  EXPECT_TRUE(x.is_small());
  EXPECT_EQ(x, 0);
  QNumber y = big(7);
  y *= QNumber(0);
  EXPECT_FALSE(y.is_small());
  EXPECT_EQ(y, QNumber(0));
  EXPECT_EQ(y.hash(), QNumber(0).hash());

  QNumber z = big(123456);
  // Assigning a small number to a big one keeps the target in its big form.
  z = QNumber(7);
  EXPECT_FALSE(z.is_small());
  EXPECT_EQ(z, 7);
  EXPECT_EQ(z.hash(), QNumber(7).hash());
}

TEST(QNumber, DivmodFloorGcdFits) {
  // Each row satisfies a = d * q + r with q rounded down: -7 = 2 * (-4) + 1, and 7 = (-2) * (-4) -
  // 1.
  struct {
    long a, d, q, r;
  } cases[] = {{-7, 2, -4, 1}, {7, -2, -4, -1}, {7, 2, 3, 1}, {-7, -2, 3, -1}};
  for (const auto& c : cases) {
    for (int forms = 0; forms < 4; ++forms) {
      QNumber a = forms & 1 ? big(c.a) : QNumber(c.a);
      QNumber d = forms & 2 ? big(c.d) : QNumber(c.d);
      QNumber qq, rr;
      a.divmod(d, qq, rr);
      EXPECT_EQ(qq, c.q) << c.a << " " << c.d;
      EXPECT_EQ(rr, c.r) << c.a << " " << c.d;
    }
  }
  EXPECT_EQ(q("-1/2").floor(), -1);
  EXPECT_EQ(QNumber(5).floor(), 5);
  EXPECT_EQ(gcd(QNumber(0), QNumber(0)), 0);
  EXPECT_EQ(gcd(QNumber(0), QNumber(-6)), 6);
  // gcd(2^70, 12) is 4, and the result returns to the small form although one operand needs
  // several words.
  QNumber g = gcd(BVNumber::pow2(70), QNumber(12));
  EXPECT_TRUE(g.is_small());
  EXPECT_EQ(g, 4);
  EXPECT_EQ(drvk::gcd(12L, -18L), 6);
}

TEST(QNumber, HashFollowsTheValue) {
  // These literals pin the hash formula itself, so changing the formula means changing them too.
  EXPECT_EQ(q("3/4").hash(), (3ULL << 32) + 8);
  EXPECT_EQ(q("-1/3").hash(), 5u);
  // Parts beyond 32 bits but within a word: both forms hash alike.
  const long parts[] = {1L << 40, -(1L << 40) - 3, kMax, -kMax};
  for (long n : parts) {
    EXPECT_EQ(QNumber(n).hash(), big(n).hash()) << n;
    // 2^63 - 1 is a multiple of 7. For kMax and -kMax, mq() reduces the fraction to an integer
    // while big(n, 7) passes both parts on unreduced, and the hashes must still agree.
    EXPECT_EQ(make(mq(n, 7)).hash(), big(n, 7).hash()) << n;
  }
}

TEST(QNumber, FitsDependsOnTheValueOnly) {
  // In these rows x fits w when 0 <= x < 2^w, so a negative number fits no width, not even 64 or
  // 100. Widths of 64 and more matter because C++ does not define shifting a 64-bit word that far.
  struct {
    long x;
    unsigned long w;
    bool fits;
  } cases[] = {{-1, 5, false},   {-1, 64, false},  {-1, 100, false},
               {0, 0, true},     {255, 8, true},   {256, 8, false},
               {kMax, 63, true}, {kMax, 62, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(QNumber(c.x).fits(c.w), c.fits) << c.x << " " << c.w;
    EXPECT_EQ(big(c.x).fits(c.w), c.fits) << c.x << " " << c.w;
  }
}

// ----- text -----------------------------------------------------------------

TEST(QNumberText, ReadsTheAcceptedForms) {
  // A sign in the denominator moves to the numerator, so 6/-4 reads as -3/2. Text after the
  // exponent digits is ignored in 2e3x, though 1e5.0 is rejected below, and a plus sign is
  // accepted in an exponent but not in front of the number.
  struct {
    const char* in;
    const char* value;
  } cases[] = {
      {"", "0"},
      {"-", "0"},
      {"-0", "0"},
      {"007", "7"},
      {"1.5", "3/2"},
      {"-.5", "-1/2"},
      {"5.", "5"},
      {"1.50e1", "15"},
      {"1.5E-1", "3/20"},
      {"12e3", "12000"},
      {"1e+2", "100"},
      {"2e3x", "2000"},
      {"6/-4", "-3/2"},
      {"3/4", "3/4"},
      {"-12/8", "-3/2"},
      {"9223372036854775807", "9223372036854775807"},
      {"9223372036854775808", "9223372036854775808"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"0.000001e6", "1"},
  };
  for (const auto& c : cases) EXPECT_EQ(q(c.in).to_str(), c.value) << c.in;
}

TEST(QNumberText, FormOfReadNumbers) {
  EXPECT_TRUE(q("9223372036854775807").is_small());
  EXPECT_FALSE(q("9223372036854775808").is_small());
  EXPECT_FALSE(q("-9223372036854775808").is_small());
  // The form follows the way the number is written: 2^32 is small as a plain integer but big as a
  // numerator or with a decimal point, even though its parts fit a word.
  EXPECT_FALSE(q("4294967296/3").is_small());
  EXPECT_TRUE(q("4294967296").is_small());
  EXPECT_FALSE(q("4294967296.0").is_small());
  EXPECT_EQ(q("4294967296.0"), q("4294967296"));
}

TEST(QNumberText, RejectsMalformedText) {
  // The exponent limit is 100000 in magnitude. The last entry has an exponent of twenty digits,
  // which does not fit 64 bits, so the reader must refuse it instead of letting it wrap to a small
  // one.
  const char* bad[] = {".",
                       "1/0",
                       "1e",
                       "1e5.0",
                       "+5",
                       "0x10",
                       "abc",
                       "1.2.3",
                       "1e-",
                       "--1",
                       "1e999999999999",
                       "1e-100001",
                       "1e99999999999999999999"};
  for (const char* s : bad) {
    try {
      QNumber::from_str(s);
      // Reached only if from_str returned without throwing.
      ADD_FAILURE() << "accepted " << s;
    } catch (const drvk::Exception& e) {
      EXPECT_EQ(std::string(e.what()),
                std::string("invalid argument to Number::from_str: ") + s);
    }
  }
  // The largest allowed exponent still reads.
  EXPECT_EQ(q("1e-100000") * q("1e100000"), 1);
}

TEST(QNumberText, WritesDecimalAndApproximations) {
  EXPECT_EQ(QNumber(7).to_str(), "7");
  EXPECT_EQ(q("-3/4").to_str(), "-3/4");
  EXPECT_EQ(big(-3, 4).to_str(), "-3/4");
  EXPECT_EQ(q("1/3").to_float_str(5), "0.33333");
  std::ostringstream hex;
  // The base set on the stream applies to these numbers as it does to built-in integers.
  hex << std::hex << QNumber(255);
  EXPECT_EQ(hex.str(), "ff");
}

// ----- bit-vector helpers ---------------------------------------------------

TEST(BVNumber, PowersAndBits) {
  EXPECT_TRUE(BVNumber::pow2(61).is_small());
  EXPECT_TRUE(BVNumber::pow2(62).is_small());
  EXPECT_FALSE(BVNumber::pow2(63).is_small());
  EXPECT_EQ(BVNumber::pow2(100).to_str(), "1267650600228229401496703205376");

  // Negative numbers act as two's complement with endless sign bits, so -1 has bit 1000 set and 5
  // has no bit 64. From bit 64 on, the answer must come from the sign, as a word cannot be shifted
  // that far.
  for (int form = 0; form < 2; ++form) {
    QNumber m1 = form ? big(-1) : QNumber(-1);
    EXPECT_TRUE(BVNumber::test_bit(m1, 63));
    EXPECT_TRUE(BVNumber::test_bit(m1, 64));
    EXPECT_TRUE(BVNumber::test_bit(m1, 1000));
    QNumber five = form ? big(5) : QNumber(5);
    EXPECT_TRUE(BVNumber::test_bit(five, 2));
    EXPECT_FALSE(BVNumber::test_bit(five, 1));
    EXPECT_FALSE(BVNumber::test_bit(five, 64));
  }

  QNumber x;
  // Bit 63 is the sign bit of a word; set in a plain long it would give -2^63 instead of 2^63.
  BVNumber::set_bit(x, 63, true);
  EXPECT_FALSE(x.is_small());
  EXPECT_EQ(x, BVNumber::pow2(63));
  QNumber y(12);
  BVNumber::set_bit(y, 63, false);
  EXPECT_TRUE(y.is_small());
  EXPECT_EQ(y, 12);
  BVNumber::set_bit(y, 0, true);
  EXPECT_EQ(y, 13);
  // Clearing a sign copy of a negative word changes the value.
  QNumber m(-1), mb = big(-1);
  BVNumber::set_bit(m, 70, false);
  BVNumber::set_bit(mb, 70, false);
  EXPECT_EQ(m, mb);
  EXPECT_EQ(m, QNumber(-1) - BVNumber::pow2(70));
}

TEST(BVNumber, ShiftsAgreeAcrossForms) {
  QNumber out;
  BVNumber::bit_left_shift(QNumber(1), 61, &out);
  EXPECT_TRUE(out.is_small());
  BVNumber::bit_left_shift(QNumber(1), 62, &out);
  EXPECT_TRUE(out.is_small());
  EXPECT_EQ(out, BVNumber::pow2(62));
  BVNumber::bit_left_shift(QNumber(1), 63, &out);
  EXPECT_FALSE(out.is_small());
  // out still holds the big 2^63 from the call before, which the new result must replace.
  BVNumber::bit_left_shift(QNumber(-1), 1, &out);
  EXPECT_EQ(out, -2);

  // Right shifts round down: -7 >> 1 is -4, not -3. Once all bits are shifted out, a negative
  // number gives -1 and a non-negative one 0.
  const struct {
    long x;
    unsigned long n;
    long want;
  } rs[] = {{-8, 1, -4}, {-8, 64, -1}, {-8, 200, -1}, {8, 64, 0},
            {8, 2, 2},   {-7, 1, -4},  {kMax, 62, 1}};
  for (const auto& c : rs) {
    EXPECT_EQ(BVNumber::bit_right_shift(QNumber(c.x), c.n), c.want)
        << c.x << " >> " << c.n;
    EXPECT_EQ(BVNumber::bit_right_shift(big(c.x), c.n), c.want)
        << c.x << " >> " << c.n << " (big)";
  }
}

TEST(BVNumber, WidthOperations) {
  EXPECT_EQ(BVNumber::count_leading_zeros(QNumber(0), 8), 8u);
  EXPECT_EQ(BVNumber::count_leading_zeros(QNumber(1), 8), 7u);
  EXPECT_EQ(BVNumber::count_leading_zeros(QNumber(1), 70), 69u);
  // 512 needs ten bits, more than the width of 8, and the count stops at 0 rather than going
  // negative.
  EXPECT_EQ(BVNumber::count_leading_zeros(QNumber(512), 8), 0u);
  EXPECT_EQ(BVNumber::count_leading_zeros(BVNumber::pow2(70), 100), 29u);
  EXPECT_EQ(BVNumber::count_leading_zeros(big(0), 9), 9u);

  // trim reduces modulo 2^w, in place, to a non-negative value: 300 - 256 = 44, and -2 at width 70
  // becomes 2^70 - 2. Width 0 leaves only 0.
  struct {
    long x;
    unsigned long w;
    const char* want;
  } trims[] = {{300, 8, "44"},
               {255, 8, "255"},
               {-1, 8, "255"},
               {-1, 64, "18446744073709551615"},
               {-2, 70, "1180591620717411303422"},
               {5, 0, "0"}};
  for (const auto& c : trims) {
    for (int form = 0; form < 2; ++form) {
      QNumber x = form ? big(c.x) : QNumber(c.x);
      BVNumber::trim(x, c.w);
      EXPECT_EQ(x.to_str(), c.want) << c.x << " to " << c.w << " form " << form;
    }
  }

  // The negation of 0 must be 0 and not 2^8, which would not fit the width.
  EXPECT_EQ(BVNumber::neg(8, QNumber(0)), 0);
  EXPECT_EQ(BVNumber::neg(8, QNumber(1)), 255);
  EXPECT_EQ(BVNumber::twos_complement(QNumber(-1), 8), 255);
  EXPECT_EQ(BVNumber::twos_complement(QNumber(5), 8), 5);

  // Operands and results are unsigned 8-bit patterns read as signed. 251 is -5, and -5 / 2 is cut
  // toward zero to -2, pattern 254, where divmod would round down to -3. In the last row -128 / -1
  // = 128 wraps to the same pattern, 128.
  struct {
    unsigned long w;
    long a, b, want;
  } sdivs[] = {{8, 251, 2, 254},
               {8, 251, 254, 2},
               {8, 5, 254, 254},
               {8, 7, 2, 3},
               {8, 128, 255, 128}};
  for (const auto& c : sdivs) {
    QNumber out;
    BVNumber::sdiv(c.w, QNumber(c.a), QNumber(c.b), &out);
    EXPECT_EQ(out, c.want) << c.a << " sdiv " << c.b;
  }

  // Left shifts drop bits beyond the width: 255 << 4 = 4080, and 4080 mod 256 = 240. Right shifts
  // fill with zeros, so 240 >> 4 is 15 although its top bit is set. Shifting by the width or more
  // gives 0.
  struct {
    long a, b, shl, shr;
  } shifts[] = {{255, 4, 240, 15},
                {1, 8, 0, 0},
                {240, 4, 0, 15},
                {1, 9, 0, 0},
                {1, 7, 128, 0}};
  for (const auto& c : shifts) {
    QNumber out;
    BVNumber::lshl(8, QNumber(c.a), QNumber(c.b), &out);
    EXPECT_EQ(out, c.shl) << c.a << " << " << c.b;
    BVNumber::lshr(8, QNumber(c.a), QNumber(c.b), &out);
    EXPECT_EQ(out, c.shr) << c.a << " >> " << c.b;
  }
  QNumber out;
  BVNumber::lshl(100, QNumber(3), QNumber(98), &out);
  EXPECT_EQ(out, BVNumber::pow2(98) + BVNumber::pow2(99));
  // 3 << 99 is 2^99 + 2^100; bit 100 lies outside the width, so only 2^99 remains.
  BVNumber::lshl(100, QNumber(3), QNumber(99), &out);
  EXPECT_EQ(out, BVNumber::pow2(99));
}

TEST(BVNumber, BitwiseOperationsMatchGmp) {
  const long words[] = {0, 1, -1, 12, -12, kMax, -kMax, 1L << 40};
  for (long a : words) {
    for (long b : words) {
      for (int forms = 0; forms < 4; ++forms) {
        QNumber qa = forms & 1 ? big(a) : QNumber(a);
        QNumber qb = forms & 2 ? big(b) : QNumber(b);
        QNumber r;
        // bit_op receives the operation twice, as a word function and as a GMP function. Both must
        // agree for negatives, which holds because GMP also treats them as two's complement: -1 &
        // 12 is 12.
        BVNumber::bit_op(qa, qb, BVNumber::bit_and_l, mpz_and, &r);
        EXPECT_EQ(r, a & b);
        BVNumber::bit_op(qa, qb, BVNumber::bit_or_l, mpz_ior, &r);
        EXPECT_EQ(r, a | b);
        // Small operands can leave the small range here: kMax ^ -1 is -2^63.
        BVNumber::bit_op(qa, qb, BVNumber::bit_xor_l, mpz_xor, &r);
        EXPECT_EQ(r, a ^ b);
      }
    }
  }
}

}  // namespace
