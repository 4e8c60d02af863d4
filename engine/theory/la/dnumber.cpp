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

void DNumber::add_mul(const DNumber& b, const QNumber& q) {
  if (is_inf()) return;
  if (b.is_inf()) {
    *this = b;
    return;
  }
  if (b.r_.sign() != 0) r_.self_addmul(b.r_, q);
  if (b.d_.sign() != 0) d_.self_addmul(b.d_, q);
}

QNumber DNumber::floor() const {
  if (!r_.is_integer()) return r_.floor();
  return d_.sign() < 0 ? r_ - 1 : r_;
}

std::string DNumber::to_str() const {
  if (is_plus_inf()) return "+INF";
  if (is_minus_inf()) return "-INF";
  return "<" + r_.to_str() + "," + d_.to_str() + ">";
}

int cmp(const DNumber& a, const DNumber& b) {
  if (a.is_inf() || b.is_inf()) {
    int ia = a.is_plus_inf() ? 1 : a.is_minus_inf() ? -1 : 0;
    int ib = b.is_plus_inf() ? 1 : b.is_minus_inf() ? -1 : 0;
    return ia < ib ? -1 : ia > ib ? 1 : 0;
  }
  if (a.real() < b.real()) return -1;
  if (b.real() < a.real()) return 1;
  if (a.delta() < b.delta()) return -1;
  if (b.delta() < a.delta()) return 1;
  return 0;
}

std::ostream& operator<<(std::ostream& os, const DNumber& n) {
  return os << n.to_str();
}

}  // namespace drvk::la
