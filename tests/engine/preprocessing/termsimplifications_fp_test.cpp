// Floating-point folding against z3, over the boundary values of several
// formats under all four rounding modes.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <random>
#include <string>
#include <vector>

#include "engine/preprocessing/stdtermsimplifier.h"
#include "tests/engine/preprocessing/smt2_oracle.h"

namespace drvk {
namespace {

// Tests constant folding of floating-point terms, which happens while a term is being made, once
// Env has installed the simplifier in its manager and switched it on. Operands are raw bit
// patterns that the first two tests draw from one generator function. The first test replays each
// operation in MPFR, through a class that narrows MPFR's exponent range for its lifetime, and
// compares patterns. The second builds each term twice, with the switch on and off, and lets z3
// compare the two. The last pins conversions at the edges of the target range and terms that must
// stay unfolded.
struct Env {
  TermManager tm;
  StdTermSimplifier simp{&tm};
  Env() {
    tm.simplifier = &simp;
    tm.simplification_enabled = true;
  }
};

// Boundary patterns of format (e, m): zeros, the smallest and largest
// subnormal, the minimum normal, one, the maximum finite value, infinities,
// NaN, and random patterns; each with both signs.
std::vector<QNumber> boundary_patterns(std::uint64_t e, std::uint64_t m,
                                       std::mt19937_64& rng) {
  // Magnitudes are the exponent field times 2^m plus the fraction, with the sign bit clear. For
  // (3,4) the bias is 3, so one is 3 * 16 = 48, the largest finite value is 6 * 16 + 15 = 111,
  // infinity is 112 and the NaN is 113.
  const QNumber one_exp = BVNumber::pow2(e - 1) - QNumber(1);  // the bias
  std::vector<QNumber> mags{
      QNumber(0),
      QNumber(1),
      BVNumber::pow2(m) - QNumber(1),
      BVNumber::pow2(m),
      one_exp * BVNumber::pow2(m),
      (BVNumber::pow2(e) - QNumber(2)) * BVNumber::pow2(m) + BVNumber::pow2(m) -
          QNumber(1),
      (BVNumber::pow2(e) - QNumber(1)) * BVNumber::pow2(m),
      (BVNumber::pow2(e) - QNumber(1)) * BVNumber::pow2(m) + QNumber(1)};
  for (int k = 0; k < 4; ++k) {
    // The shift keeps the draw non-negative when it is converted to a signed 64-bit long.
    QNumber q(static_cast<long>(rng() >> 2));
    BVNumber::trim(q, e + m);
    mags.push_back(q);
  }
  std::vector<QNumber> out;
  for (const QNumber& q : mags) {
    out.push_back(q);
    // Adding 2^(e + m) sets the sign bit because the magnitudes lie below it; for (3,4), 48
    // becomes 176, which is minus one.
    out.push_back(q + BVNumber::pow2(e + m));
  }
  return out;
}

// MPFR emulation of format (e, m): precision m + 1, the exponent range of
// the format, and subnormalisation after each operation.
class MpfrFormat {
 public:
  MpfrFormat(std::uint64_t e, std::uint64_t m) : e_(e), m_(m) {
    bias_ = (1L << (e - 1)) - 1;
    emin_ = 1 - bias_;
    // The exponent range is MPFR state outside this object, so the old limits are kept for the
    // destructor. Other MPFR calls made meanwhile work under the narrowed range too.
    old_emin_ = mpfr_get_emin();
    old_emax_ = mpfr_get_emax();
    // MPFR significands lie between 1/2 and 1, so its exponents are one above the IEEE ones. For
    // (3,4) the smallest subnormal, 2^-6, gives the lower limit -5, and the largest finite value,
    // 15.5, gives the upper limit 4.
    mpfr_set_emin(emin_ - static_cast<long>(m) + 1);
    mpfr_set_emax(bias_ + 1);
  }
  ~MpfrFormat() {
    mpfr_set_emin(old_emin_);
    mpfr_set_emax(old_emax_);
  }
  long prec() const { return static_cast<long>(m_) + 1; }

  // Expects x to have prec() bits already; the value then fits exactly and the rounding mode
  // passed below has no effect.
  void set(mpfr_t x, const QNumber& bits) const {
    mpz_class p = bits.to_mpq().get_num();
    const bool s = mpz_tstbit(p.get_mpz_t(), e_ + m_);
    mpz_class field = (p >> m_) & ((mpz_class(1) << e_) - 1);
    mpz_class frac = p & ((mpz_class(1) << m_) - 1);
    if (field == (mpz_class(1) << e_) - 1) {
      if (frac != 0) {
        mpfr_set_nan(x);
      } else {
        mpfr_set_inf(x, s ? -1 : 1);
      }
      return;
    }
    if (field == 0 && frac == 0) {
      mpfr_set_zero(x, s ? -1 : 1);
      return;
    }
    // A zero field means a subnormal, which shares the exponent of the smallest normal and has no
    // implicit one. In (3,4), pattern 1 gives 1 * 2^(-2 - 4) = 2^-6, and pattern 48 gives 16 *
    // 2^(0 - 4) = 1.
    const long exp = field == 0 ? emin_ : field.get_si() - bias_;
    if (field != 0) frac += mpz_class(1) << m_;
    mpfr_set_z_2exp(x, frac.get_mpz_t(), exp - static_cast<long>(m_),
                    MPFR_RNDN);
    if (s) mpfr_neg(x, x, MPFR_RNDN);
  }

  // The pattern of an MPFR value of the format; NaN gives -1.
  QNumber pattern(mpfr_t x) const {
    const QNumber sign = mpfr_signbit(x) ? BVNumber::pow2(e_ + m_) : QNumber();
    const QNumber inf = (BVNumber::pow2(e_) - 1) * BVNumber::pow2(m_);
    if (mpfr_nan_p(x)) return QNumber(-1);
    if (mpfr_inf_p(x)) return inf + sign;
    if (mpfr_zero_p(x)) return sign;
    mpz_class mant;
    // MPFR returns the significand as an integer of full precision with x = mant * 2^k, so lead is
    // the exponent of its top bit. For one in (3,4), mant is 16, k is -4 and lead is 0.
    const long k = mpfr_get_z_2exp(mant.get_mpz_t(), x);
    mant = abs(mant);
    const long len = static_cast<long>(mpz_sizeinbase(mant.get_mpz_t(), 2));
    const long lead = len - 1 + k;
    mpz_class field = 0, frac;
    // The weight of the last fraction bit follows the leading bit for normals and is fixed for
    // subnormals. The smallest subnormal of (3,4) arrives as 16 * 2^-10, so lead and lsb are both
    // -6 and the right shift by 4 leaves fraction 1.
    const long lsb = lead >= emin_ ? lead - static_cast<long>(m_)
                                   : emin_ - static_cast<long>(m_);
    frac =
        k >= lsb ? mpz_class(mant << (k - lsb)) : mpz_class(mant >> (lsb - k));
    if (lead >= emin_) {
      field = lead + bias_;
      frac -= mpz_class(1) << m_;
    }
    return QNumber(mpz_class((field << m_) + frac), mpz_class(1)) + sign;
  }

 private:
  std::uint64_t e_, m_;
  long bias_, emin_;
  mpfr_exp_t old_emin_, old_emax_;
};

// The order must match the array of rounding terms in the MPFR test, since one random index picks
// from both.
mpfr_rnd_t mpfr_mode(int k) {
  const mpfr_rnd_t modes[] = {MPFR_RNDN, MPFR_RNDZ, MPFR_RNDU, MPFR_RNDD};
  return modes[k];
}

// The MPFR pattern of op(x, y) in the format, -1 for NaN.
QNumber mpfr_fold(const MpfrFormat& f, int op, int mode, const QNumber& x,
                  const QNumber& y) {
  mpfr_t a, b, r;
  mpfr_inits2(f.prec(), a, b, r, static_cast<mpfr_ptr>(nullptr));
  f.set(a, x);
  f.set(b, y);
  const mpfr_rnd_t rnd = mpfr_mode(mode);
  int t = 0;
  switch (op) {
    case 0:
      t = mpfr_add(r, a, b, rnd);
      break;
    case 1:
      t = mpfr_sub(r, a, b, rnd);
      break;
    case 2:
      t = mpfr_mul(r, a, b, rnd);
      break;
    case 3:
      t = mpfr_div(r, a, b, rnd);
      break;
    default:
      t = mpfr_sqrt(r, a, rnd);
      break;
  }
  // The ternary value t tells which way the first rounding went. mpfr_subnormalize rounds again to
  // fewer bits and needs it, or a result near a tie could be rounded wrongly the second time.
  t = mpfr_check_range(r, t, rnd);
  mpfr_subnormalize(r, t, rnd);
  const QNumber p = f.pattern(r);
  mpfr_clears(a, b, r, static_cast<mpfr_ptr>(nullptr));
  return p;
}

TEST(FpSimplifications, ArithmeticAgreesWithMpfr) {
  Env env;
  TermManager& tm = env.tm;
  std::mt19937_64 rng(8);
  const Term_* modes[] = {tm.make_fprounding_even(), tm.make_fprounding_zero(),
                          tm.make_fprounding_plus_inf(),
                          tm.make_fprounding_minus_inf()};
  const std::uint64_t formats[][2] = {{3, 4}, {5, 10}, {8, 23}, {11, 52}};
  for (const auto& f : formats) {
    const std::uint64_t e = f[0], m = f[1];
    // Lives for one format only, so the exponent range is restored before the next format sets its
    // own.
    const MpfrFormat mf(e, m);
    const std::vector<QNumber> pats = boundary_patterns(e, m, rng);
    for (int k = 0; k < 3000; ++k) {
      const QNumber px = pats[rng() % pats.size()];
      const QNumber py = pats[rng() % pats.size()];
      const int op = static_cast<int>(rng() % 5),
                mode = static_cast<int>(rng() % 4);
      const Term_* x = tm.make_fp_bits_number(px, e, m);
      const Term_* y = tm.make_fp_bits_number(py, e, m);
      const Term_* rm = modes[mode];
      const Term_* got = op == 0   ? tm.make_fp_add(rm, x, y)
                         : op == 1 ? tm.make_fp_sub(rm, x, y)
                         : op == 2 ? tm.make_fp_mul(rm, x, y)
                         : op == 3 ? tm.make_fp_div(rm, x, y)
                                   : tm.make_fp_sqrt(rm, x);
      QNumber bits;
      // Operands and mode are constants, so the result must be a number. ASSERT ends the test here
      // because bits would hold no result to compare.
      ASSERT_TRUE(tm.is_number(got->get_symbol(), &bits)) << "not folded";
      QNumber want = mpfr_fold(mf, op, mode, px, py);
      const bool got_nan =
          IEEEFloat::from_bits(bits, IEEEFloat::format(e, m)).is_nan();
      // A NaN is compared by class only, as its pattern is not unique; other results must match to
      // the bit, including the sign of zero.
      if (want == QNumber(-1)) {
        EXPECT_TRUE(got_nan) << "op " << op << " mode " << mode;
      } else {
        EXPECT_EQ(bits, want)
            << "(" << e << "," << m << ") op " << op << " mode " << mode
            << " x " << px.to_str() << " y " << py.to_str();
      }
    }
  }
}

TEST(FpSimplifications, FoldingAgreesWithZ3) {
  Env env;
  TermManager& tm = env.tm;
  std::mt19937_64 rng(21);
  const Term_* modes[] = {tm.make_fprounding_even(), tm.make_fprounding_zero(),
                          tm.make_fprounding_plus_inf(),
                          tm.make_fprounding_minus_inf()};
  const std::uint64_t formats[][2] = {{3, 4}, {5, 10}, {8, 23}, {11, 52}};
  for (const auto& f : formats) {
    const std::uint64_t e = f[0], m = f[1];
    test_support::EquivalenceBatch batch(tm);
    const std::vector<QNumber> pats = boundary_patterns(e, m, rng);
    auto pick = [&] {
      return tm.make_fp_bits_number(pats[rng() % pats.size()], e, m);
    };
    const std::string fmt =
        "(" + std::to_string(e) + "," + std::to_string(m) + ")";
    for (int k = 0; k < 160; ++k) {
      const Term_* rm = modes[rng() % 4];
      const Term_* x = pick();
      const Term_* y = pick();
      // Each case is built folded and plain.
      std::vector<std::function<const Term_*()>> cases = {
          [&] { return tm.make_fp_add(rm, x, y); },
          [&] { return tm.make_fp_sub(rm, x, y); },
          [&] { return tm.make_fp_mul(rm, x, y); },
          [&] { return tm.make_fp_div(rm, x, y); },
          [&] { return tm.make_fp_sqrt(rm, x); },
          [&] { return tm.make_fp_round_to_int(rm, x); },
          [&] { return tm.make_fp_min(x, y); },
          [&] { return tm.make_fp_max(x, y); },
          [&] { return tm.make_fp_neg(x); },
          [&] { return tm.make_fp_abs(x); },
          [&] { return tm.make_fp_equal(x, y); },
          [&] { return tm.make_fp_lt(x, y); },
          [&] { return tm.make_fp_le(x, y); },
          [&] { return tm.make_fp_isnan(x); },
          [&] { return tm.make_fp_isinf(x); },
          [&] { return tm.make_fp_iszero(x); },
          [&] { return tm.make_fp_issubnormal(x); },
          [&] { return tm.make_fp_isnormal(x); },
          [&] { return tm.make_fp_isneg(x); },
          [&] { return tm.make_fp_ispos(x); },
          [&] { return tm.make_fp_cast(8, 23, rm, x); },
          [&] { return tm.make_fp_cast(3, 4, rm, x); },
          [&] { return tm.make_fp_to_sbv(8, rm, x); },
          [&] { return tm.make_fp_to_ubv(8, rm, x); },
          [&] { return tm.make_fp_to_sbv(16, rm, x); },
          [&] { return tm.make_fp_to_ubv(3, rm, x); },
      };
      // The index is the case number in the failure label, counted from 0 for fp.add, so a case
      // inserted in the middle renumbers those after it.
      for (std::size_t c = 0; c < cases.size(); ++c) {
        // The switch acts while a term is being made, so running the same closure twice gives both
        // forms. Were it left off, two plain terms would be compared and folding would go
        // untested.
        tm.simplification_enabled = true;
        const Term_* folded = cases[c]();
        tm.simplification_enabled = false;
        const Term_* plain = cases[c]();
        tm.simplification_enabled = true;
        batch.add(
            folded, plain,
            fmt + " case " + std::to_string(c) + " round " + std::to_string(k));
      }
    }
    // A 16-bit source can overflow (3,4), whose largest finite value is 15.5, while (11,52) holds
    // values of all three widths exactly.
    for (std::uint64_t w : {3, 8, 16}) {
      QNumber v(static_cast<long>(rng() >> 1));
      BVNumber::trim(v, w);
      const Term_* b = tm.make_bv_number(v, w);
      const Term_* rm = modes[rng() % 4];
      tm.simplification_enabled = true;
      const Term_* fs = tm.make_fp_from_sbv(e, m, rm, b);
      const Term_* fu = tm.make_fp_from_ubv(e, m, rm, b);
      tm.simplification_enabled = false;
      batch.add(fs, tm.make_fp_from_sbv(e, m, rm, b), fmt + " from_sbv");
      batch.add(fu, tm.make_fp_from_ubv(e, m, rm, b), fmt + " from_ubv");
      tm.simplification_enabled = true;
    }
    for (const std::string& fail : batch.run()) ADD_FAILURE() << fail;
  }
}

TEST(FpSimplifications, ConversionRangeEdges) {
  Env env;
  TermManager& tm = env.tm;
  auto f32 = [&](const char* text) {
    return tm.make_fp_rat_number(QNumber::from_str(text), 8, 23,
                                 tm.make_fprounding_even());
  };
  const Term_* rne = tm.make_fprounding_even();
  const Term_* rtz = tm.make_fprounding_zero();
  const Term_* rtp = tm.make_fprounding_plus_inf();
  // A rational has no negative zero, so it has to be made by negation.
  const Term_* neg_zero = tm.make_fp_neg(f32("0"));
  const struct {
    const Term_* got;
    long want;  // -1: stays plain
    const char* what;
  } cases[] = {
      {tm.make_fp_to_sbv(8, rtz, f32("127.9")), 127, "127.9 toward zero"},
      // Rounds up to 128, which does not fit: not the pattern of -128.
      {tm.make_fp_to_sbv(8, rne, f32("127.5")), -1, "127.5 nearest even"},
      {tm.make_fp_to_sbv(8, rne, f32("128")), -1, "128"},
      {tm.make_fp_to_sbv(8, rne, f32("-128")), 128, "-128"},
      {tm.make_fp_to_sbv(8, rne, f32("-128.5")), -1, "-128.5"},
      {tm.make_fp_to_ubv(8, rne, neg_zero), 0, "-0 unsigned"},
      {tm.make_fp_to_ubv(8, rtz, f32("-0.5")), -1, "-0.5 unsigned"},
      {tm.make_fp_to_ubv(8, rne, f32("255")), -1, "255 unsigned"},
      {tm.make_fp_to_ubv(8, rtp, f32("254.5")), 255, "254.5 upward"},
      {tm.make_fp_to_ubv(8, rne, tm.make_fp_nan(8, 23)), -1, "NaN"},
      {tm.make_fp_to_ubv(8, rne, tm.make_fp_plus_inf(8, 23)), -1, "+inf"},
  };
  for (const auto& c : cases) {
    // A numeral has no arguments, so a nonzero arity shows that the conversion was kept as an
    // application.
    if (c.want < 0) {
      EXPECT_NE(c.got->get_arity(), 0u) << c.what;
    } else {
      EXPECT_EQ(c.got, tm.make_bv_number(c.want, 8)) << c.what;
    }
  }
  // Unfolded fp.add and fp.eq take their operands in id order; a rounding
  // variable prevents folding.
  const Term_* a = tm.make_constant(tm.make_symbol("a", tm.get_fp_type(8, 23)));
  const Term_* b = tm.make_constant(tm.make_symbol("b", tm.get_fp_type(8, 23)));
  const Term_* r =
      tm.make_constant(tm.make_symbol("r", tm.get_fprounding_type()));
  EXPECT_EQ(tm.make_fp_add(rne, b, a), tm.make_fp_add(rne, a, b));
  EXPECT_EQ(tm.make_fp_equal(b, a), tm.make_fp_equal(a, b));
  EXPECT_NE(tm.make_fp_sub(rne, b, a), tm.make_fp_sub(rne, a, b));
  // 1 + 2 is exact in every mode, yet the sum must stay unfolded while the mode is unknown.
  EXPECT_NE(tm.make_fp_add(r, f32("1"), f32("2"))->get_arity(), 0u);
  // A cast to the same format rounds nothing, so it disappears even under a variable mode.
  EXPECT_EQ(tm.make_fp_cast(8, 23, r, a), a);
  // SMT-LIB allows either zero as the minimum of two zeros of opposite sign, so folding must not
  // pick one.
  EXPECT_EQ(tm.make_fp_min(f32("0"), neg_zero)->get_arity(), 2u);
}

}  // namespace
}  // namespace drvk
