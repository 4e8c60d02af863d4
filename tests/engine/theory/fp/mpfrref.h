/*
 * Decodes IEEE words into exact MPFR values, performs one operation at the target precision and
 * packs the result back into a word. The rounding operations compute into r_ and hand it to finish
 * with the ternary value, the sign of the rounding error; finish applies the exponent range and
 * subnormal rounding, then encode builds the bits. The registers a_, b_ and r_ are shared between
 * calls, so an object serves one operation at a time.
 */
#pragma once

// Reference IEEE arithmetic in any small format through MPFR: the operation
// at precision m + 1 with an unbounded exponent, then the format's range and
// subnormals.

#include <mpfr.h>

#include <cstdint>

#include "engine/theory/fp/fpcircuits.h"

namespace drvk::fp::test {

class MpfrRef {
 public:
  using U = unsigned __int128;
  MpfrRef() {
    for (mpfr_t* v : {&a_, &b_, &r_}) mpfr_init2(*v, 256);
  }
  ~MpfrRef() {
    for (mpfr_t* v : {&a_, &b_, &r_}) mpfr_clear(*v);
  }

  // The code indexes the table directly and must be 0 to 3: nearest with ties to even, toward
  // zero, up, down.
  static mpfr_rnd_t rnd(unsigned code) {
    const mpfr_rnd_t r[4] = {MPFR_RNDN, MPFR_RNDZ, MPFR_RNDU, MPFR_RNDD};
    return r[code];
  }
  static std::int64_t emin(FpFormat f) {
    return 1 - static_cast<std::int64_t>(f.bias());
  }

  // Exact value of an IEEE word.
  static void decode(mpfr_t out, U bits, FpFormat f) {
    const U fr = bits & ((U{1} << f.m) - 1);
    const U E = (bits >> f.m) & ((U{1} << f.e) - 1);
    const bool s = ((bits >> (f.e + f.m)) & 1) != 0;
    const U maxE = (U{1} << f.e) - 1;
    if (E == maxE) {
      if (fr != 0)
        mpfr_set_nan(out);
      else
        mpfr_set_inf(out, s ? -1 : 1);
      return;
    }
    // Subnormals lack the hidden bit and use the exponent of the smallest normals: with m = 10 and
    // bias 15, the word 1 is 1 * 2^(-14 - 10) = 2^-24.
    const std::int64_t x = E == 0 ? emin(f)
                                  : static_cast<std::int64_t>(E) -
                                        static_cast<std::int64_t>(f.bias());
    const U sig = E == 0 ? fr : (fr | (U{1} << f.m));
    mpfr_set_ui_2exp(out, static_cast<unsigned long>(sig),
                     static_cast<long>(x - f.m), MPFR_RNDN);
    if (sig == 0)
      mpfr_set_zero(out, s ? -1 : 1);
    else if (s)
      mpfr_neg(out, out, MPFR_RNDN);
  }

  // The IEEE word of an in-range value; NaN as the canonical NaN.
  static U encode(const mpfr_t v, FpFormat f) {
    const U sbit = U{1} << (f.e + f.m);
    const U expmask = ((U{1} << f.e) - 1) << f.m;
    if (mpfr_nan_p(v)) return sbit | expmask | 1;
    const U s = mpfr_signbit(v) ? sbit : 0;
    if (mpfr_inf_p(v)) return s | expmask;
    if (mpfr_zero_p(v)) return s;
    mpfr_t t;
    mpfr_init2(t, 256);
    mpfr_abs(t, v, MPFR_RNDN);
    const std::int64_t x = mpfr_get_exp(t) - 1;
    U r;
    if (x >= emin(f)) {
      // Scaling makes an integer whose hidden bit sits at position m and is then subtracted. For
      // 1.5 with m = 10 and bias 15: x = 0, sig = 1536, and the word is 15 << 10 | 512 = 0x3E00.
      mpfr_mul_2si(t, t, static_cast<long>(f.m - x), MPFR_RNDN);
      const U sig = mpfr_get_ui(t, MPFR_RNDN);
      r = s | (static_cast<U>(x + static_cast<std::int64_t>(f.bias())) << f.m) |
          (sig - (U{1} << f.m));
    } else {
      mpfr_mul_2si(t, t, static_cast<long>(f.m - emin(f)), MPFR_RNDN);
      r = s | static_cast<U>(mpfr_get_ui(t, MPFR_RNDN));
    }
    mpfr_clear(t);
    return r;
  }

  // Rounds the result of an operation (ternary value t) into format f.
  U finish(int t, unsigned rm, FpFormat f) {
    const mpfr_exp_t old_min = mpfr_get_emin(), old_max = mpfr_get_emax();
    // MPFR significands lie in [1/2, 1), so its exponents are one above the IEEE ones; the
    // smallest subnormal 2^(emin - m) gets exponent emin - m + 1.
    mpfr_set_emin(static_cast<mpfr_exp_t>(emin(f) - f.m + 1));
    mpfr_set_emax(static_cast<mpfr_exp_t>(f.bias() + 1));
    t = mpfr_check_range(r_, t, rnd(rm));
    // The ternary value lets this second rounding, to fewer bits, agree with a single rounding of
    // the exact result.
    mpfr_subnormalize(r_, t, rnd(rm));
    // The exponent range is global to MPFR and has to be wide again before encode, whose scaling
    // could leave the narrow one.
    mpfr_set_emin(old_min);
    mpfr_set_emax(old_max);
    return encode(r_, f);
  }

  enum Op { kAdd, kSub, kMul, kDiv, kSqrt, kRint };

  U arith(Op op, unsigned rm, U x, U y, FpFormat f) {
    decode(a_, x, f);
    decode(b_, y, f);
    mpfr_set_prec(r_, f.m + 1);
    const mpfr_rnd_t r = rnd(rm);
    int t = 0;
    switch (op) {
      case kAdd:
        t = mpfr_add(r_, a_, b_, r);
        break;
      case kSub:
        t = mpfr_sub(r_, a_, b_, r);
        break;
      case kMul:
        t = mpfr_mul(r_, a_, b_, r);
        break;
      case kDiv:
        t = mpfr_div(r_, a_, b_, r);
        break;
      case kSqrt:
        t = mpfr_sqrt(r_, a_, r);
        break;
      case kRint:
        t = mpfr_rint(r_, a_, r);
        break;
    }
    const U out = finish(t, rm, f);
    // Changing the precision discards the value of r_, so this has to follow finish.
    mpfr_set_prec(r_, 256);
    return out;
  }

  U cast(unsigned rm, U x, FpFormat from, FpFormat to) {
    decode(a_, x, from);
    mpfr_set_prec(r_, to.m + 1);
    const int t = mpfr_set(r_, a_, rnd(rm));
    const U out = finish(t, rm, to);
    mpfr_set_prec(r_, 256);
    return out;
  }

  U from_int(unsigned rm, std::int64_t v, FpFormat f) {
    mpfr_set_prec(r_, f.m + 1);
    const int t = mpfr_set_si(r_, v, rnd(rm));
    const U out = finish(t, rm, f);
    mpfr_set_prec(r_, 256);
    return out;
  }

  // -1, 0, 1 for less, equal, greater; 2 when unordered.
  int compare(U x, U y, FpFormat f) {
    decode(a_, x, f);
    decode(b_, y, f);
    // NaN is caught first because mpfr_cmp returns 0 for it, which would read as equal.
    if (mpfr_unordered_p(a_, b_)) return 2;
    return mpfr_cmp(a_, b_) < 0 ? -1 : mpfr_cmp(a_, b_) > 0 ? 1 : 0;
  }

 private:
  mpfr_t a_, b_, r_;
};

}  // namespace drvk::fp::test
