#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

namespace vesko {

class rational;

// Exact signed integer of unbounded size. A value type: copies are deep, and
// the compound operators change the held value in place.
class integer {
 public:
  struct integer_impl;

  integer();
  integer(int v);
  integer(long v);
  integer(unsigned long v);
  integer(unsigned v);
  integer(long long v);
  integer(unsigned long long v);
  // Reads an optional "-" and digits: decimal, or hexadecimal after a "0x"
  // or "0X", or octal after any other leading "0"; the empty text is 0.
  // Raises std::runtime_error on any other character.
  explicit integer(const std::string& text);
  integer(const integer& other);
  // Adopts `impl`, which the caller has just made.
  explicit integer(integer_impl* impl);
  ~integer();

  integer& operator=(const integer& other);

  integer& operator+=(const integer& o);
  integer& operator-=(const integer& o);
  integer& operator*=(const integer& o);
  // Quotient truncated toward zero; a zero divisor raises
  // std::overflow_error.
  integer& operator/=(const integer& o);
  integer& operator++();
  integer& operator--();
  integer operator++(int);
  integer operator--(int);
  integer operator-() const;

  friend integer operator+(const integer& a, const integer& b);
  friend integer operator-(const integer& a, const integer& b);
  friend integer operator*(const integer& a, const integer& b);
  friend integer operator/(const integer& a, const integer& b);

  friend bool operator==(const integer& a, const integer& b);
  friend bool operator!=(const integer& a, const integer& b);
  friend bool operator<(const integer& a, const integer& b);
  friend bool operator>(const integer& a, const integer& b);
  friend bool operator<=(const integer& a, const integer& b);
  friend bool operator>=(const integer& a, const integer& b);

  // This value raised to `e`; `e` must be below 2^32 unless the base is
  // 0, 1 or -1 (std::overflow_error otherwise).
  integer pow(unsigned long e) const;

  // Saturating conversions.
  explicit operator int() const;
  explicit operator long() const;
  // The low 64 bits; a negative value raises std::range_error.
  explicit operator unsigned long() const;
  // Nearest representable value, ties to even.
  explicit operator double() const;
  explicit operator float() const;

  // Decimal text with a leading "-" for negative values.
  std::string str() const;
  // -1, 0 or 1.
  int sign() const;
  // A hash over every digit of the value, for interning tables (the
  // std::hash specialisation keeps only the low 64 bits).
  std::size_t value_hash() const;

  const integer_impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<integer_impl> impl_;

  friend class rational;
  friend std::ostream& operator<<(std::ostream& os, const integer& v);
  friend std::istream& operator>>(std::istream& is, integer& v);
};

// Exact rational number, always in lowest terms with a positive
// denominator.
class rational {
 public:
  struct rational_impl;

  rational();
  rational(int v);
  rational(long v);
  rational(unsigned long v);
  rational(unsigned v);
  rational(long long v);
  rational(unsigned long long v);
  rational(const integer& v);
  // n/d normalised; d = 0 raises boost::bad_rational (a
  // std::domain_error).
  rational(const integer& n, const integer& d);
  // The exact binary value of `x`; a non-finite `x` raises
  // std::runtime_error.
  explicit rational(double x);
  // "n" or "n/d", each part read as by integer(std::string); anything left
  // over raises std::runtime_error.
  explicit rational(const std::string& text);
  explicit rational(const char* text);
  rational(const rational& other);
  // Adopts `impl`, which the caller has just made.
  explicit rational(rational_impl* impl);
  ~rational();

  rational& operator=(const rational& other);
  // Exchanges the two values without copying either.
  void swap(rational& other) noexcept { impl_.swap(other.impl_); }

  rational& operator+=(const rational& o);
  rational& operator-=(const rational& o);
  rational& operator*=(const rational& o);
  // Exact quotient; a zero divisor raises std::overflow_error.
  rational& operator/=(const rational& o);
  rational& operator++();
  rational& operator--();
  rational operator++(int);
  rational operator--(int);
  rational operator-() const;

  friend rational operator+(const rational& a, const rational& b);
  friend rational operator-(const rational& a, const rational& b);
  friend rational operator*(const rational& a, const rational& b);
  friend rational operator/(const rational& a, const rational& b);

  friend bool operator==(const rational& a, const rational& b);
  friend bool operator!=(const rational& a, const rational& b);
  friend bool operator<(const rational& a, const rational& b);
  friend bool operator>(const rational& a, const rational& b);
  friend bool operator<=(const rational& a, const rational& b);
  friend bool operator>=(const rational& a, const rational& b);

  integer numerator() const;
  integer denominator() const;
  bool is_integer() const;

  // The quotient truncated toward zero, then as for integer.
  explicit operator int() const;
  explicit operator long() const;
  explicit operator unsigned long() const;
  // Nearest representable value, ties to even.
  explicit operator double() const;
  explicit operator float() const;

  // The numerator's text, then "/" and the denominator's text unless the
  // denominator is 1.
  std::string str() const;
  int sign() const;
  // A hash over every digit of numerator and denominator, for interning
  // tables.
  std::size_t value_hash() const;

  const rational_impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<rational_impl> impl_;

  friend std::ostream& operator<<(std::ostream& os, const rational& v);
  friend std::istream& operator>>(std::istream& is, rational& v);
};

std::ostream& operator<<(std::ostream& os, const integer& v);
std::istream& operator>>(std::istream& is, integer& v);
std::ostream& operator<<(std::ostream& os, const rational& v);
std::istream& operator>>(std::istream& is, rational& v);

// Reads a decimal number such as "2.50", ".5" or "-3/4" exactly. Every
// integer part is read in base 10; a leading "-" negates the whole value.
// No exponent form exists.
rational rational_from_string(const std::string& text);

// `x` rounded to `n` decimal places, a value halfway between going to the
// greater neighbour.
rational round(const rational& x, unsigned long n);

// Hash functors that spread over the whole value; interning tables use them
// so that values in (-1, 1) do not all share one bucket.
struct IntegerValueHash {
  std::size_t operator()(const integer& v) const { return v.value_hash(); }
};
struct RationalValueHash {
  std::size_t operator()(const rational& v) const { return v.value_hash(); }
};

}  // namespace vesko

template <>
struct std::hash<vesko::integer> {
  // The low 64 bits of the absolute value.
  std::size_t operator()(const vesko::integer& v) const;
};

template <>
struct std::hash<vesko::rational> {
  // The low 64 bits of the absolute value truncated to an integer.
  std::size_t operator()(const vesko::rational& v) const;
};
