#pragma once

#include <cstdint>
#include <string>

#include "engine/utils/exception.h"
#include "engine/utils/numbers.h"

namespace drvk {

// A value of any binary floating-point format in the IEEE 754 layout, with
// the rounding mode that its own operations apply.
//
// binary32 and binary64 keep their pattern in a machine word and compute with
// the software core; every other format keeps its pattern as a non-negative
// integer QNumber and computes exactly, followed by one rounding. Every NaN
// produced has the canonical pattern: sign 1, exponent all ones,
// significand 1.
class IEEEFloat {
 public:
  struct format {
    format() = default;
    format(unsigned long e, unsigned long m) : exp_width(e), mant_width(m) {}

    QNumber bias() const;          // 2^(e-1) - 1
    QNumber max_exponent() const;  // 2^e - 1
    QNumber max_mantissa() const;  // 2^m - 1
    // Distinct values: every bit pattern but the NaNs, which are one value.
    QNumber value_count() const;
    uint64_t hash() const { return (exp_width << 32) | mant_width; }
    bool operator==(const format& o) const {
      return exp_width == o.exp_width && mant_width == o.mant_width;
    }

    unsigned long exp_width = 0;
    unsigned long mant_width = 0;
  };

  enum rounding_mode : unsigned {
    ROUND_EVEN = 0,
    ROUND_ZERO = 1,
    ROUND_PLUS_INF = 2,
    ROUND_MINUS_INF = 3,
  };

  enum Repr : unsigned {
    REPR_FLOAT32 = 0,
    REPR_FLOAT64 = 1,
    REPR_GENERIC = 2,
  };

  class error : public Exception {
   public:
    explicit error(const std::string& msg) : Exception(msg, true) {}
  };

  // The empty value: format (0, 0).
  IEEEFloat() : rm(ROUND_EVEN), repr_(REPR_FLOAT32) { word_.f64 = 0; }
  // +0 of format f.
  IEEEFloat(format f, rounding_mode mode);
  // +0 of format f held in representation r; for intermediates only.
  IEEEFloat(format f, Repr r, rounding_mode mode);
  IEEEFloat(const IEEEFloat& other);
  IEEEFloat(IEEEFloat&& other) noexcept;
  IEEEFloat& operator=(const IEEEFloat& other) {
    if (repr_ == REPR_GENERIC && other.repr_ == REPR_GENERIC) {
      // The tags already agree. Patterns are integers: one that fits a
      // word is stored word by word, so that the next operation can read
      // it straight from the stores.
      const QNumber& bits = *other.word_.bits;
      if (bits.is_small())
        *word_.bits = bits.get_long();
      else
        *word_.bits = bits;
    } else if (repr_ != REPR_GENERIC && other.repr_ != REPR_GENERIC) {
      word_.f64 = other.word_.f64;
      repr_ = other.repr_;
    } else {
      return assign_slow(other);
    }
    // Mostly unchanged: stored only when they differ, so that a following
    // operation reads them without waiting on the store.
    if (!(fmt == other.fmt)) fmt = other.fmt;
    if (rm != other.rm) rm = other.rm;
    return *this;
  }
  IEEEFloat& operator=(IEEEFloat&& other) noexcept;
  ~IEEEFloat();

  static Repr get_best_repr(format f);
  Repr get_repr() const { return static_cast<Repr>(repr_); }
  // Moves a generic value to representation r (a native one).
  void self_specialize_repr(Repr r);

  // The value with bit pattern `bits` (0 <= bits < 2^(e+m+1)); any NaN
  // pattern becomes the canonical NaN. Rounding mode ROUND_EVEN.
  static IEEEFloat from_bits(const QNumber& bits, format f);
  QNumber get_bits() const;

  bool get_sign() const;
  void set_sign(bool negative);
  // Flips the sign of everything but a NaN.
  void self_neg();

  bool is_nan() const;
  bool is_inf() const;
  bool is_zero() const;
  bool is_subnormal() const;
  bool is_normal() const;

  void self_nan();
  void self_zero(bool negative);
  void self_inf(bool negative);

  // The adjacent representable value toward +inf (up) or -inf.
  void next_representable(bool up);
  // One step in the order of patterns in which -0 and +0 are adjacent.
  // For finite values and infinities stepped inward only.
  void packed_next(bool up);

  // Arithmetic rounded with this value's mode; the operand has the same
  // format.
  IEEEFloat& operator+=(const IEEEFloat& o);
  IEEEFloat& operator-=(const IEEEFloat& o);
  IEEEFloat& operator*=(const IEEEFloat& o);
  IEEEFloat& operator/=(const IEEEFloat& o);
  IEEEFloat& sqrt();

  // Converts to format f with this value's rounding mode.
  void set_format(format f);
  // The value of f nearest q in the direction of mode, rounded once.
  static IEEEFloat from_number(const QNumber& q, format f, rounding_mode mode);
  // The exact value; throws error for NaNs and infinities.
  QNumber to_number() const;
  // width 0: rounded to an integer with this value's mode; width w: the
  // modular integer that a conversion to a w-bit bit-vector folds to.
  QNumber to_integer(unsigned long width) const;

  // Shortest decimal that reads back as this value; throws for NaN and
  // infinities.
  std::string to_float_str() const;
  // Diagnostic text: "[e:m]" value "{" sign "_" exponent "_" significand "}".
  std::string to_str() const;

  format fmt;
  rounding_mode rm : 30;

 private:
  friend bool operator<(const IEEEFloat& a, const IEEEFloat& b);
  friend bool operator<=(const IEEEFloat& a, const IEEEFloat& b);
  friend bool operator==(const IEEEFloat& a, const IEEEFloat& b);

  IEEEFloat& assign_slow(const IEEEFloat& other);
  void release();
  void set_generic_bits(const QNumber& bits);
  // The pattern of a generic value.
  const QNumber& generic_bits() const { return *word_.bits; }
  QNumber& generic_bits() { return *word_.bits; }
  // A generic copy of this value in its own format.
  IEEEFloat to_generic() const;
  int native_code() const;
  void arith(int op, const IEEEFloat& o);

  unsigned repr_ : 2;
  union {
    uint32_t f32;
    uint64_t f64;
    QNumber* bits;
  } word_;
};

bool operator<(const IEEEFloat& a, const IEEEFloat& b);
bool operator<=(const IEEEFloat& a, const IEEEFloat& b);
bool operator==(const IEEEFloat& a, const IEEEFloat& b);
// -1, 0, 1 by order; -2 when a NaN is involved.
int ieee_cmp(const IEEEFloat& a, const IEEEFloat& b);
// Rounded to an integral value of its own format with its own mode.
IEEEFloat round(const IEEEFloat& x);

}  // namespace drvk
