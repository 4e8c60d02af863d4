#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "engine/theory/na/approximators.h"
#include "engine/theory/na/axioms.h"

namespace drvk::na {

using Bounds = std::pair<QNumber, QNumber>;
using Stats = std::vector<std::pair<std::string, std::string>>;

// Lemmas that tie exp(x) to x: positivity, the value at 0, exp(x) >= x + 1,
// monotonicity, tangents from below and secants from above.
class ExpAxioms : public AxiomsProvider {
 public:
  ExpAxioms(TermManager* mgr, ModelEvaluator* evaluator,
            RationalApproximator* approximator)
      : AxiomsProvider(mgr, evaluator), approximator_(approximator) {}

  std::size_t make_initial_lemma(const Term_* t, Lemmas& lemmas,
                                 Proofs* proofs);
  std::size_t make_monotonicity_lemma(const Term_* t1, const Term_* t2,
                                      Lemmas& lemmas, Proofs* proofs);
  // `fc` bounds exp(c), `dc` the derivative at c; n simplifies the
  // coefficients (0: exact).
  std::size_t make_tangent_lemma(const Term_* t, const QNumber& c,
                                 const Bounds& fc, const Bounds& dc, int n,
                                 Lemmas& lemmas, Proofs* proofs);
  std::size_t make_secant_lemma(const Term_* t, const QNumber& a,
                                const Bounds& fa, const QNumber& b,
                                const Bounds& fb, int n, Lemmas& lemmas,
                                Proofs* proofs);
  // Whether m * x + q stays below exp.
  bool no_exp_intersection(const QNumber& m, const QNumber& q);
  Stats get_stats() const;

 private:
  RationalApproximator* approximator_;
  std::size_t num_initial_ = 0;
  std::size_t num_tangent_ = 0;
  std::size_t num_secant_ = 0;
  std::size_t num_monotonicity_ = 0;
};

// Lemmas that tie sin(x) to x through the reduced argument s(x) in
// [-pi, pi): the shift, invariance, facts and exact values on the reduced
// interval, monotonicity, tangents and secants.
class SinAxioms : public AxiomsProvider {
 public:
  SinAxioms(TermManager* mgr, ModelEvaluator* evaluator,
            RationalApproximator* approximator, const Symbol* shift_symbol,
            const Symbol* pi_symbol)
      : AxiomsProvider(mgr, evaluator),
        approximator_(approximator),
        shift_symbol_(shift_symbol),
        pi_symbol_(pi_symbol) {}

  std::size_t make_initial_lemma(const Term_* t, Lemmas& lemmas,
                                 Proofs* proofs);
  // For t = sin(s) with s an application of the shift symbol only.
  std::size_t make_shift_initial_lemma(const Term_* t, Lemmas& lemmas,
                                       Proofs* proofs);
  // t1 = sin(x), t2 = sin(s(x)).
  std::size_t make_shift_invariant_lemma(const Term_* t1, const Term_* t2,
                                         Lemmas& lemmas, Proofs* proofs);
  std::size_t make_shift_lemma(const Term_* t1, const Term_* t2,
                               const QNumber& q, Lemmas& lemmas,
                               Proofs* proofs);
  std::size_t make_monotonicity_lemma(const Term_* t1, const Term_* t2,
                                      Lemmas& lemmas, Proofs* proofs);
  std::size_t make_tangent_lemma(const Term_* t, const QNumber& c,
                                 const Bounds& fc, const Bounds& dc, int n,
                                 Lemmas& lemmas, Proofs* proofs);
  std::size_t make_secant_lemma(const Term_* t, const QNumber& a,
                                const Bounds& fa, const QNumber& b,
                                const Bounds& fb, int n, Lemmas& lemmas,
                                Proofs* proofs);
  Stats get_stats() const;

 private:
  const Term_* pi() { return mgr_->make_constant(pi_symbol_); }
  // pi * c, the number second.
  const Term_* pi_times(const QNumber& c) {
    return mgr_->make_times(pi(), num(c));
  }
  const Term_* neg(const Term_* t) { return mgr_->make_times(num(-1), t); }

  RationalApproximator* approximator_;
  const Symbol* shift_symbol_;
  const Symbol* pi_symbol_;
  std::size_t num_initial_ = 0;
  std::size_t num_shift_initial_ = 0;
  std::size_t num_shift_invariant_ = 0;
  std::size_t num_shift_ = 0;
  std::size_t num_monotonicity_ = 0;
  std::size_t num_tangent_ = 0;
  std::size_t num_secant_ = 0;
};

// Strict rational bounds of pi.
class PiAxioms : public AxiomsProvider {
 public:
  using AxiomsProvider::AxiomsProvider;

  std::size_t make_bounds(const Term_* t, const Bounds& bounds, Lemmas& lemmas,
                          Proofs* proofs);
  Stats get_stats() const;

 private:
  std::size_t num_bounds_ = 0;
};

}  // namespace drvk::na
