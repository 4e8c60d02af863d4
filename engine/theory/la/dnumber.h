#pragma once

#include <ostream>
#include <string>

#include "engine/utils/numbers.h"

namespace drvk::la {

// A delta-rational r + d*delta, with delta a symbolic positive infinitesimal,
// or one of the two infinities that stand for an absent bound. A strict
// bound x < c is held as x <= c - delta.
class DNumber {
 public:
  DNumber() = default;
  DNumber(const QNumber& r) : r_(r) {}  // NOLINT: rationals convert
  DNumber(const QNumber& r, const QNumber& d) : r_(r), d_(d) {}

  static DNumber minus_inf() { return DNumber(-1); }
  static DNumber plus_inf() { return DNumber(1); }

  bool is_inf() const { return inf_ != 0; }
  bool is_plus_inf() const { return inf_ > 0; }
  bool is_minus_inf() const { return inf_ < 0; }
  const QNumber& real() const { return r_; }
  const QNumber& delta() const { return d_; }

  // Arithmetic leaves an infinite left operand as it is; a finite left
  // operand with an infinite right one gives the right operand unchanged.
  DNumber operator+(const DNumber& b) const;
  DNumber operator-(const DNumber& b) const;
  DNumber operator-() const;
  DNumber operator*(const QNumber& q) const;
  DNumber& operator+=(const DNumber& b);
  // this += b * q, without a temporary; same infinity rules as above.
  [[gnu::always_inline]] void add_mul(const DNumber& b, const QNumber& q) {
    if (is_inf()) return;
    if (b.is_inf()) {
      *this = b;
      return;
    }
    if (b.r_.sign() != 0) r_.self_addmul(b.r_, q);
    if (b.d_.sign() != 0) d_.self_addmul(b.d_, q);
  }

  // add_mul for a finite b whose non-zero parts the caller has read once
  // for a run of calls: r_nz and d_nz say whether b's rational and delta
  // parts are non-zero.
  [[gnu::always_inline]] void add_mul_finite(const DNumber& b, const QNumber& q,
                                             bool r_nz, bool d_nz) {
    if (is_inf()) return;
    if (r_nz) r_.self_addmul(b.r_, q);
    if (d_nz) d_.self_addmul(b.d_, q);
  }

  // this += b * n / m for integers n and m > 0, `ratio` as scratch; same
  // infinity rules as above.
  void add_mul_ratio(const DNumber& b, const QNumber& n, const QNumber& m,
                     QNumber& ratio) {
    if (is_inf()) return;
    if (b.is_inf()) {
      *this = b;
      return;
    }
    if (b.r_.sign() != 0) r_.self_addmul_ratio(b.r_, n, m, ratio);
    if (b.d_.sign() != 0) d_.self_addmul_ratio(b.d_, n, m, ratio);
  }

  // The greatest integer not above the value; finite values only.
  QNumber floor() const;

  // "<r,d>", "+INF" or "-INF".
  std::string to_str() const;

 private:
  explicit DNumber(int inf) : inf_(inf) {}

  // cmp reads the infinity flag and the rational part, and the delta only
  // when the rational parts tie, so those two come first.
  int inf_ = 0;  // -1 minus infinity, 1 plus infinity
  QNumber r_;
  QNumber d_;
};

// cmp for finite values with a part that is not a word-sized integer.
int cmp_general(const DNumber& a, const DNumber& b);

// -1, 0 or 1, in the order of r + d*delta for small enough delta, with the
// infinities below and above every finite value.
inline int cmp(const DNumber& a, const DNumber& b) {
  const auto word = [](const QNumber& v) {
    return v.is_small() && v.fits_long();
  };
  if (a.is_inf() || b.is_inf()) {
    const int ia = a.is_plus_inf() - a.is_minus_inf();
    const int ib = b.is_plus_inf() - b.is_minus_inf();
    return (ia > ib) - (ia < ib);
  }
  if (!word(a.real()) || !word(b.real())) return cmp_general(a, b);
  const long ar = a.real().get_long(), br = b.real().get_long();
  if (ar != br) return ar < br ? -1 : 1;
  if (!word(a.delta()) || !word(b.delta())) return cmp_general(a, b);
  const long ad = a.delta().get_long(), bd = b.delta().get_long();
  return (ad > bd) - (ad < bd);
}

inline bool operator<(const DNumber& a, const DNumber& b) {
  return cmp(a, b) < 0;
}
inline bool operator==(const DNumber& a, const DNumber& b) {
  return cmp(a, b) == 0;
}

std::ostream& operator<<(std::ostream& os, const DNumber& n);

}  // namespace drvk::la
