#pragma once

// Software IEEE 754 binary32 and binary64 arithmetic on raw bit patterns,
// independent of the host's floating-point unit and its rounding mode.
//
// Rounding codes: 0 nearest (ties to even), 1 down, 2 up, 3 toward zero; any
// other code rounds every inexact result away from zero. Tininess is detected
// after rounding. Invalid operations give the default NaN (sign set,
// exponent all ones, significand 1).

namespace drvk::swflt {

// Exception flags raised so far, OR-ed together; never cleared here.
enum : signed char {
  float_flag_invalid = 1,
  float_flag_divbyzero = 4,
  float_flag_overflow = 8,
  float_flag_underflow = 16,
  float_flag_inexact = 32,
};
extern signed char float_exception_flags;
// 1: tiny before rounding; anything else: tiny after rounding.
extern signed char float_detect_tininess;

void float_raise(signed char flags);

unsigned int float32_add(unsigned int a, unsigned int b, int rm);
unsigned int float32_sub(unsigned int a, unsigned int b, int rm);
unsigned int float32_mul(unsigned int a, unsigned int b, int rm);
unsigned int float32_div(unsigned int a, unsigned int b, int rm);
// IEEE remainder a - n*b, n the integer nearest a/b (ties to even); exact.
unsigned int float32_rem(unsigned int a, unsigned int b, int rm);
unsigned int float32_sqrt(unsigned int a, int rm);
unsigned int float32_round_to_int(unsigned int a, signed char rm);
unsigned long float32_to_float64(unsigned int a);
bool float32_eq(unsigned int a, unsigned int b);
bool float32_le(unsigned int a, unsigned int b);
bool float32_lt(unsigned int a, unsigned int b);
bool float32_eq_signaling(unsigned int a, unsigned int b);
bool float32_le_quiet(unsigned int a, unsigned int b);
bool float32_lt_quiet(unsigned int a, unsigned int b);
bool float32_is_nan(unsigned int a);
bool float32_is_signaling_nan(unsigned int a);
bool float32_is_inf(unsigned int a);
bool float32_is_zero(unsigned int a);
bool float32_is_subnormal(unsigned int a);
unsigned int float32_make_nan();
unsigned int float32_make_inf();
unsigned int float32_negate(unsigned int a);
bool float32_sign(unsigned int a);
unsigned int float32_set_sign(unsigned int a, char sign);

unsigned long float64_add(unsigned long a, unsigned long b, int rm);
unsigned long float64_sub(unsigned long a, unsigned long b, int rm);
unsigned long float64_mul(unsigned long a, unsigned long b, int rm);
unsigned long float64_div(unsigned long a, unsigned long b, int rm);
unsigned long float64_rem(unsigned long a, unsigned long b, int rm);
unsigned long float64_sqrt(unsigned long a, int rm);
unsigned long float64_round_to_int(unsigned long a, signed char rm);
unsigned int float64_to_float32(unsigned long a, int rm);
bool float64_eq(unsigned long a, unsigned long b);
bool float64_le(unsigned long a, unsigned long b);
bool float64_lt(unsigned long a, unsigned long b);
bool float64_eq_signaling(unsigned long a, unsigned long b);
bool float64_le_quiet(unsigned long a, unsigned long b);
bool float64_lt_quiet(unsigned long a, unsigned long b);
bool float64_is_nan(unsigned long a);
bool float64_is_signaling_nan(unsigned long a);
bool float64_is_inf(unsigned long a);
bool float64_is_zero(unsigned long a);
bool float64_is_subnormal(unsigned long a);
unsigned long float64_make_nan();
unsigned long float64_make_inf();
unsigned long float64_negate(unsigned long a);
bool float64_sign(unsigned long a);
unsigned long float64_set_sign(unsigned long a, char sign);

}  // namespace drvk::swflt
