#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/terms/hashmap.h"
#include "engine/utils/numbers.h"

namespace drvk::na {

// Simpler rationals near a given one: convergents of its continued
// fraction, optionally forced below or above it.
class RationalApproximator {
 public:
  struct ContinuedFraction {
    QNumber value;
    std::vector<QNumber> terms;
    // The complete quotient not yet expanded; 0 once the expansion ended.
    QNumber rest;
  };

  struct pair_hash_eq {
    std::uint64_t operator()(const std::pair<QNumber, std::uint32_t>& k) const {
      return (k.first.hash() << 32) | k.second;
    }
  };
  struct qnumber_hash {
    std::uint64_t operator()(const QNumber& q) const { return q.hash(); }
  };

  // The n-term convergent of x; dir > 0 raises n until the result is not
  // below x, dir < 0 until it is not above x.
  QNumber approx(const QNumber& x, std::uint32_t n, int dir);
  // The value of the convergent of x with at most n terms.
  QNumber do_approx(const QNumber& x, std::uint32_t n);
  // The expansion of x carried to at least n terms where it has them.
  ContinuedFraction get_cf(const QNumber& x, std::uint32_t n);

 private:
  hsh::HashMap<std::pair<QNumber, std::uint32_t>, QNumber, pair_hash_eq>
      approx_cache_;
  hsh::HashMap<QNumber, ContinuedFraction, qnumber_hash> cf_cache_;
};

// Rational bounds of exp, sin, their derivatives and pi to 10^-n, by
// Maclaurin series with remainder bounds and by Machin's formula.
class PowerSeriesApproximator {
 public:
  using Bounds = std::pair<QNumber, QNumber>;
  struct ApproxData {
    Bounds bounds;
    Bounds der_bounds;
  };

  explicit PowerSeriesApproximator(RationalApproximator& ra)
      : rational_approximator_(ra) {}

  Bounds maclaurin_exp_bounds(const QNumber& x, std::uint32_t n);
  Bounds maclaurin_exp_der_bounds(const QNumber& x, std::uint32_t n);
  // Both require |x| < pi.
  Bounds maclaurin_sin_bounds(const QNumber& x, std::uint32_t n);
  Bounds maclaurin_sin_der_bounds(const QNumber& x, std::uint32_t n);
  Bounds machin_pi_bounds(std::uint32_t n);

 private:
  using Cache = hsh::HashMap<std::pair<QNumber, std::uint32_t>, ApproxData,
                             RationalApproximator::pair_hash_eq>;
  struct uint_hash {
    std::uint64_t operator()(std::uint32_t n) const { return n; }
  };

  const ApproxData& exp_data(const QNumber& x, std::uint32_t n);
  const ApproxData& sin_data(const QNumber& x, std::uint32_t n);
  ApproxData maclaurin_exp_compute(const QNumber& x, std::uint32_t n);
  ApproxData maclaurin_sin_compute(const QNumber& x, std::uint32_t n);
  Bounds machin_pi_compute(std::uint32_t n);

  Cache exp_cache_;
  Cache sin_cache_;
  hsh::HashMap<std::uint32_t, Bounds, uint_hash> pi_cache_;
  RationalApproximator& rational_approximator_;
};

}  // namespace drvk::na
