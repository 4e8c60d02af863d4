/*
 * Does arithmetic, ordering, flooring and printing of delta-rationals on the two parts separately;
 * the arithmetic operators settle infinite operands before they read the parts.
 */
#include "engine/theory/la/dnumber.h"

namespace drvk::la {

DNumber DNumber::operator+(const DNumber& b) const {
  if (is_inf()) return *this;
  if (b.is_inf()) return b;
  return DNumber(r_ + b.r_, d_ + b.d_);
}

DNumber DNumber::operator-(const DNumber& b) const {
  if (is_inf()) return *this;
  if (b.is_inf()) return b;
  return DNumber(r_ - b.r_, d_ - b.d_);
}

DNumber DNumber::operator-() const {
  if (is_inf()) return *this;
  return DNumber(r_.neg(), d_.neg());
}

DNumber DNumber::operator*(const QNumber& q) const {
  if (is_inf()) return *this;
  return DNumber(r_ * q, d_ * q);
}

DNumber& DNumber::operator+=(const DNumber& b) {
  if (is_inf()) return *this;
  if (b.is_inf()) return *this = b;
  r_ += b.r_;
  d_ += b.d_;
  return *this;
}

int cmp_general(const DNumber& a, const DNumber& b) {
  if (!(a.real() == b.real())) return a.real() < b.real() ? -1 : 1;
  if (a.delta() == b.delta()) return 0;
  return a.delta() < b.delta() ? -1 : 1;
}

QNumber DNumber::floor() const {
  // A fractional part outweighs the delta, so 5/2 - delta floors to 2. At an integer the sign of
  // the delta decides: 3 - delta gives 2, 3 + delta gives 3.
  if (!r_.is_integer()) return r_.floor();
  return d_.sign() < 0 ? r_ - 1 : r_;
}

std::string DNumber::to_str() const {
  if (is_plus_inf()) return "+INF";
  if (is_minus_inf()) return "-INF";
  return "<" + r_.to_str() + "," + d_.to_str() + ">";
}

std::ostream& operator<<(std::ostream& os, const DNumber& n) {
  return os << n.to_str();
}

}  // namespace drvk::la
