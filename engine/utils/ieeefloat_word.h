#pragma once

#include <cstdint>

#include "engine/utils/ieeefloat.h"

// The generic floating-point path on machine words, for the formats whose
// patterns and intermediate results fit (see `WordFormat::fits`). Same
// results as the rational path of ieeefloat.cpp, without rationals.
namespace drvk::fpword {

class WordFormat {
 public:
  // Patterns of at most 64 bits and significands of at most 61 bits.
  static bool fits(const IEEEFloat::format& f) {
    // 2 <= e <= 32, 1 <= m <= 60 and e + m + 1 <= 64, in unsigned words.
    return f.exp_width - 2 <= 30 && f.mant_width - 1 <= 59 &&
           f.exp_width + f.mant_width <= 63;
  }
  // The operations on patterns a and b of a format f that fits, rounded
  // with mode rm.
  static uint64_t add(const IEEEFloat::format& f, unsigned rm, uint64_t a,
                      uint64_t b, bool subtract);
  static uint64_t mul(const IEEEFloat::format& f, unsigned rm, uint64_t a,
                      uint64_t b);
  static uint64_t div(const IEEEFloat::format& f, unsigned rm, uint64_t a,
                      uint64_t b);
  static uint64_t sqrt(const IEEEFloat::format& f, unsigned rm, uint64_t a);

 private:
  using u128 = unsigned __int128;

  explicit WordFormat(const IEEEFloat::format& f)
      : m_(static_cast<int>(f.mant_width)),
        bias_((int64_t{1} << (f.exp_width - 1)) - 1),
        sign_bit_(uint64_t{1} << (f.exp_width + f.mant_width)),
        exp_mask_(sign_bit_ - (uint64_t{1} << m_)),
        frac_mask_((uint64_t{1} << m_) - 1) {}

  uint64_t add_op(unsigned rm, uint64_t a, uint64_t b, bool subtract) const;
  uint64_t mul_op(unsigned rm, uint64_t a, uint64_t b) const;
  uint64_t div_op(unsigned rm, uint64_t a, uint64_t b) const;
  uint64_t sqrt_op(unsigned rm, uint64_t a) const;

  bool sign(uint64_t a) const { return (a & sign_bit_) != 0; }
  bool is_nan(uint64_t a) const {
    return (a & exp_mask_) == exp_mask_ && (a & frac_mask_) != 0;
  }
  bool is_inf(uint64_t a) const { return (a & ~sign_bit_) == exp_mask_; }
  bool is_zero(uint64_t a) const { return (a & ~sign_bit_) == 0; }
  // Neither a zero nor an infinity nor a NaN: one test for both classes.
  bool is_finite_nonzero(uint64_t a) const {
    return (a & ~sign_bit_) - 1 < exp_mask_ - 1;
  }
  uint64_t zero(bool s) const { return s ? sign_bit_ : 0; }
  uint64_t inf(bool s) const { return exp_mask_ | zero(s); }
  uint64_t nan() const { return sign_bit_ | exp_mask_ | 1; }
  uint64_t max_finite(bool s) const {
    return (exp_mask_ - (uint64_t{1} << m_)) | frac_mask_ | zero(s);
  }
  // Formats whose products, quotients and roots fit 64 bits.
  bool narrow() const { return m_ <= 28; }
  // Significand with the hidden bit of a finite non-zero pattern, and the
  // exponent of its lowest bit; `normalize` moves the top bit of a
  // subnormal significand up to bit m.
  void unpack(uint64_t a, uint64_t* sig, int64_t* lsb, bool normalize) const;
  uint64_t overflow(unsigned rm, bool s) const;
  // Rounds (-1)^s * sig * 2^lsb for sig != 0; lost bits are jammed into
  // bit 0 and at least two bits lie below the rounding position whenever
  // any was lost.
  template <class W>
  uint64_t round_pack(unsigned rm, bool s, int64_t lsb, W sig) const;
  template <class W>
  uint64_t round_pack_slow(unsigned rm, bool s, int64_t lsb, W sig) const;
  // The results of operands of which one is a zero, an infinity or a NaN.
  uint64_t add_special(unsigned rm, uint64_t a, uint64_t b,
                       bool subtract) const;
  uint64_t mul_special(uint64_t a, uint64_t b) const;
  uint64_t div_special(uint64_t a, uint64_t b) const;
  template <class W>
  uint64_t add_w(unsigned rm, uint64_t a, uint64_t b, bool subtract) const;
  // add_w in 128 bits, apart so that the common case stays lean.
  [[gnu::noinline]] uint64_t add_wide(unsigned rm, uint64_t a, uint64_t b,
                                      bool subtract) const;
  // The sum of finite operands with |a| >= |b| and sign s for a: their
  // significands with the hidden bit and the exponents of their lowest bits.
  template <class W>
  uint64_t add_sorted(unsigned rm, bool s, bool same_signs, uint64_t ma,
                      uint64_t mb, int64_t ea, int64_t eb) const;
  template <class W>
  uint64_t sqrt_w(unsigned rm, uint64_t a) const;

  // The unbiased exponents of normal values run from 1 - bias to bias.
  int m_;
  int64_t bias_;
  uint64_t sign_bit_, exp_mask_, frac_mask_;
};

}  // namespace drvk::fpword
