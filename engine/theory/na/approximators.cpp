/*
 * Computes exact rational enclosures of exp, sin, their derivatives and pi, and rounds rationals
 * to convergents of their continued fractions. The bounds methods look up a cache by argument and
 * precision and, on a miss, sum a series until its remainder meets the tolerance 10^-n. One run of
 * a series yields the bounds of a function and of its derivative together. The enclosure of pi
 * also passes through the rational approximator, which looks for simpler end points.
 */
#include "engine/theory/na/approximators.h"

namespace drvk::na {

namespace {

QNumber tolerance(std::uint32_t n) {
  QNumber eps(1);
  for (std::uint32_t i = 0; i < n; ++i) eps /= QNumber(10);
  return eps;
}

}  // namespace

RationalApproximator::ContinuedFraction RationalApproximator::get_cf(
    const QNumber& x, std::uint32_t n) {
  ContinuedFraction cf{x, {}, x};
  auto it = cf_cache_.find(x);
  const bool cached = it != cf_cache_.end();
  // A cached expansion may be shorter than n, and the copy then resumes from its rest, or longer,
  // so callers must cut the terms themselves.
  if (cached) cf = it->second;
  while (cf.terms.size() < n && cf.rest.sign() != 0) {
    const QNumber p = cf.rest.get_num();
    const QNumber q = cf.rest.get_den();
    // The quotient rounds toward zero in the small form, toward minus
    // infinity in the big one.
    QNumber a = cf.rest.floor();
    // For -7/2 the floor -4 becomes -3; the rest -1/2 inverts to -2, giving -3 + 1/(-2).
    if (cf.rest.is_small() && p.sign() < 0 && !(a * q == p)) a += 1;
    cf.rest = (p - a * q) / q;
    cf.terms.push_back(a);
    if (cf.rest.sign() != 0) cf.rest = cf.rest.inv();
  }
  if (!cached) cf_cache_.insert({x, cf});
  return cf;
}

QNumber RationalApproximator::do_approx(const QNumber& x, std::uint32_t n) {
  if (x.is_integer()) return x;
  if (n == 0) n = 1;
  const std::pair<QNumber, std::uint32_t> key(x, n);
  auto it = approx_cache_.find(key);
  if (it != approx_cache_.end()) return it->second;
  const ContinuedFraction cf = get_cf(x, n);
  const std::size_t k = std::min<std::size_t>(cf.terms.size(), n);
  QNumber r = cf.terms[k - 1];
  // Folds from the last kept term back to the first: 355/113 has the terms 3, 7, 16, so n = 2
  // gives 3 + 1/7 = 22/7.
  for (std::size_t i = k - 1; i-- > 0;) r = cf.terms[i] + r.inv();
  approx_cache_[key] = r;
  return r;
}

QNumber RationalApproximator::approx(const QNumber& x, std::uint32_t n,
                                     int dir) {
  QNumber r = do_approx(x, n);
  // Ends at the latest when n covers the whole expansion, where the convergent equals x.
  if (dir > 0) {
    while (r < x) r = do_approx(x, ++n);
  } else if (dir < 0) {
    while (x < r) r = do_approx(x, ++n);
  }
  return r;
}

PowerSeriesApproximator::ApproxData
PowerSeriesApproximator::maclaurin_exp_compute(const QNumber& x,
                                               std::uint32_t n) {
  if (x.sign() == 0) return {{1, 1}, {1, 1}};
  const QNumber eps = tolerance(n);
  // s[d] is the partial sum of degree d; term is x^m/m!.
  std::vector<QNumber> s{QNumber(1)};
  QNumber term(1);
  auto sum = [&](long d) { return d < 0 ? QNumber(0) : s[d]; };
  for (long m = 1;; ++m) {
    term = term * x / QNumber(m);
    s.push_back(s.back() + term);
    const QNumber t = term * x / QNumber(m + 1);
    const QNumber& sm = s[m];
    if (x.sign() > 0) {
      if (m >= 2 && t < QNumber(1)) {
        // The remainder is at most e^x * t, so e^x * (1 - t) <= sm, which needs t < 1. For x = 1,
        // n = 1 this stops at m = 4 with 65/24 and 325/119.
        const QNumber up = sm / (QNumber(1) - t);
        if (up - sm < eps) {
          return {{sm, up}, {sum(m - 1), sum(m - 1) / (QNumber(1) - term)}};
        }
      }
    } else if (m % 2 == 1) {
      // For negative x, sums of odd degree lie below e^x and sums of even degree above it, so two
      // neighbours enclose it. x = -1, n = 1 stops at m = 4 with 11/30 and 3/8.
      if (sum(m - 2).sign() > 0 && abs(t) < eps) {
        return {{sm, sm + t}, {sum(m - 1), sm}};
      }
    } else if (sum(m - 1).sign() > 0 && abs(t) < eps) {
      return {{sm + t, sm}, {sm, sum(m - 1)}};
    }
  }
}

PowerSeriesApproximator::ApproxData
PowerSeriesApproximator::maclaurin_sin_compute(const QNumber& x,
                                               std::uint32_t n) {
  // At 0 the sign test in the loop could never pass, so this case must return first.
  if (x.sign() == 0) return {{0, 0}, {1, 1}};
  const QNumber eps = tolerance(n);
  QNumber a, b, c;
  QNumber t = x, u(1), v(0);
  int s = 1;
  for (long m = 1;; m += 2) {
    // a, b and c are partial sums of sin x, cos x and -sin x; ea, eb and ec bound their
    // remainders.
    a += t * s;
    b += u * s;
    c += v * s;
    const QNumber ea = abs(t * x / QNumber(m + 1));
    const QNumber eb = abs(t);
    const QNumber ec = abs(u);
    // The sign of the second derivative, -sin x, must be certain too. It is the opposite one for
    // |x| between pi and 2 pi, where the loop would not end.
    const bool sign_ok =
        x.sign() > 0 ? (c + ec).sign() < 0 : (c - ec).sign() > 0;
    // Only ea is held to eps, so the cosine pair can be wider: x = 1, n = 1 gives 19/24 to 7/8 and
    // 1/3 to 2/3.
    if (ea < eps && sign_ok) return {{a - ea, a + ea}, {b - eb, b + eb}};
    v = t;
    u = t * x / QNumber(m + 1);
    t = u * x / QNumber(m + 2);
    s = -s;
  }
}

PowerSeriesApproximator::Bounds PowerSeriesApproximator::machin_pi_compute(
    std::uint32_t n) {
  const QNumber eps = tolerance(n);
  QNumber p5(QNumber(16) / QNumber(5));
  QNumber p239(QNumber(4) / QNumber(239));
  const QNumber f5 = QNumber(1) / QNumber(25);
  const QNumber f239 = QNumber(1) / QNumber(239 * 239);
  QNumber sum, lower, upper;
  for (long j = 0;; ++j) {
    // Merges the two series of 16 atan(1/5) - 4 atan(1/239) = pi. The terms alternate in sign and
    // shrink, so neighbouring partial sums enclose pi.
    const QNumber t = (p5 - p239) / QNumber(2 * j + 1);
    if (j % 2 == 0) {
      sum += t;
    } else {
      sum -= t;
    }
    if (t <= eps) {
      lower = j % 2 == 0 ? sum - t : sum;
      upper = j % 2 == 0 ? sum : sum + t;
      break;
    }
    p5 *= f5;
    p239 *= f239;
  }
  for (std::uint32_t p = 1;; ++p) {
    // A convergent may fall on either side, hence the tests below. Once p covers both expansions,
    // a and b equal lower and upper, at most eps apart.
    const QNumber a = rational_approximator_.approx(lower, p, 0);
    const QNumber b = rational_approximator_.approx(upper, p, 0);
    if (a <= lower && upper <= b && b - a <= eps) return {a, b};
  }
}

const PowerSeriesApproximator::ApproxData& PowerSeriesApproximator::exp_data(
    const QNumber& x, std::uint32_t n) {
  const std::pair<QNumber, std::uint32_t> key(x, n);
  auto it = exp_cache_.find(key);
  if (it == exp_cache_.end()) {
    it = exp_cache_.insert({key, maclaurin_exp_compute(x, n)}).first;
  }
  return it->second;
}

const PowerSeriesApproximator::ApproxData& PowerSeriesApproximator::sin_data(
    const QNumber& x, std::uint32_t n) {
  const std::pair<QNumber, std::uint32_t> key(x, n);
  auto it = sin_cache_.find(key);
  if (it == sin_cache_.end()) {
    it = sin_cache_.insert({key, maclaurin_sin_compute(x, n)}).first;
  }
  return it->second;
}

PowerSeriesApproximator::Bounds PowerSeriesApproximator::maclaurin_exp_bounds(
    const QNumber& x, std::uint32_t n) {
  return exp_data(x, n).bounds;
}

PowerSeriesApproximator::Bounds
PowerSeriesApproximator::maclaurin_exp_der_bounds(const QNumber& x,
                                                  std::uint32_t n) {
  return exp_data(x, n).der_bounds;
}

PowerSeriesApproximator::Bounds PowerSeriesApproximator::maclaurin_sin_bounds(
    const QNumber& x, std::uint32_t n) {
  return sin_data(x, n).bounds;
}

PowerSeriesApproximator::Bounds
PowerSeriesApproximator::maclaurin_sin_der_bounds(const QNumber& x,
                                                  std::uint32_t n) {
  return sin_data(x, n).der_bounds;
}

PowerSeriesApproximator::Bounds PowerSeriesApproximator::machin_pi_bounds(
    std::uint32_t n) {
  auto it = pi_cache_.find(n);
  if (it == pi_cache_.end())
    it = pi_cache_.insert({n, machin_pi_compute(n)}).first;
  return it->second;
}

}  // namespace drvk::na
