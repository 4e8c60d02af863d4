#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/terms/termmanager.h"
#include "engine/theory/na/axioms.h"
#include "engine/theory/theorylit.h"
#include "engine/utils/numbers.h"

namespace drvk::na {

// Lemmas that refine the linear abstraction of a product t = x * y, where t
// is a variable of its own: clauses of arithmetic over t, x and y. A lemma
// is produced only when the current model may falsify it (every atom has its
// falsifying value, or one is unknown), so each one cuts the model away.
// Every generator appends to `lemmas`, with one proof node per kept clause
// in `proofs` when it is not null, and answers how many clauses it appended.
class MultAxioms : public AxiomsProvider {
 public:
  MultAxioms(TermManager* mgr, ModelEvaluator* evaluator)
      : AxiomsProvider(mgr, evaluator) {}

  // Sign, zero and neutral lemmas, then proportionality; without `all` only
  // the first of the first three kinds that gives a clause, and
  // proportionality only when none does.
  std::size_t make_initial_axioms(bool all, const Term_* t, Lemmas& lemmas,
                                  Proofs* proofs);
  // t = (-x)(-y), t = -((-x) y), t = -(x (-y)) where those terms differ.
  std::size_t make_sign_lemma(const Term_* t, Lemmas& lemmas, Proofs* proofs);
  // Zeros of the product and its sign from the factors' signs.
  std::size_t make_zero_lemma(const Term_* t, Lemmas& lemmas, Proofs* proofs);
  // A factor 1 (or the other 0) makes t the other factor, and back.
  std::size_t make_neutral_lemma(const Term_* t, Lemmas& lemmas,
                                 Proofs* proofs);
  // With x, y brought to the non-negative side: x >= 1 iff t >= y (or y = 0),
  // x <= 1 iff t <= y (or y = 0).
  std::size_t make_proportionality_lemma(const Term_* t, const Term_* x,
                                         const Term_* y, Lemmas& lemmas,
                                         Proofs* proofs);
  // |t1| against |t2| from their factors' absolute values; a shared factor
  // makes it a bound lemma.
  std::size_t make_monotonicity_lemma(const Term_* t1, const Term_* t2,
                                      Lemmas& lemmas, Proofs* proofs);
  // A factor at its coordinate makes t linear; the tangent plane at (a, b)
  // bounds t in each quadrant around the point, from
  // t - plane = (x - a) * (y - b). Without `check` every lemma is built.
  std::size_t make_tangent_lemma(const Term_* t, const QNumber& a,
                                 const QNumber& b, bool check, Lemmas& lemmas,
                                 Proofs* proofs);
  // (b x + a y) - a b.
  const Term_* make_tangent_plane(const Term_* t, const QNumber& a,
                                  const QNumber& b);
  // From `lit`, the literal of u op r (built here when undefined), for
  // p = m * u and q = m * r: while m has its model's sign S (m < 0 flips op
  // to op'), S and lit give p op' q, and p op' q gives lit unless m is 0 or
  // of the other sign. Only a lemma the model falsifies is built.
  std::size_t make_bound_lemma(const Term_* m, const Term_* u, const Term_* r,
                               TheoryLit lit, Op op, const Term_* p,
                               const Term_* q, Lemmas& lemmas, Proofs* proofs);
  // The product of t's factors with one occurrence of f left out.
  const Term_* remove_factor(const Term_* t, const Term_* f);
  // The lemma counters by kind, as (name, decimal value) pairs.
  std::vector<std::pair<std::string, std::string>> get_stats() const;

 private:
  using Lits = std::vector<TheoryLit>;
  // The clause `make_lits()` when the model may falsify it by `test`; with
  // `check` false, unconditionally. The literals are built only for a
  // clause that is kept.
  template <class T, class F>
  std::size_t lemma(std::initializer_list<std::pair<lbool, bool>> test,
                    F&& make_lits, std::size_t& counter, Lemmas& lemmas,
                    Proofs* proofs, bool check = true) {
    if (check && !may_conflict(test)) return 0;
    const std::size_t before = lemmas.size();
    begin_lemma(lemmas);
    for (TheoryLit l : make_lits()) lemma_add_lit(l);
    end_lemma<T>(counter, proofs);
    return lemmas.size() - before;
  }
  const Term_* zero() { return mgr_->make_number(0); }
  const Term_* one() { return mgr_->make_number(1); }
  // (-1) * t, as the term manager builds it.
  const Term_* minus(const Term_* t) {
    return mgr_->make_times(mgr_->make_number(-1), t);
  }

  // Per product t = x * y: (-x)(-y), -((-x) y) and -(x (-y)).
  hsh::HashMap<const Term_*, std::array<const Term_*, 3>> sign_terms_;
  std::size_t num_zero_lemmas_ = 0;
  std::size_t num_sign_lemmas_ = 0;
  std::size_t num_neutral_lemmas_ = 0;
  std::size_t num_proportionality_lemmas_ = 0;
  std::size_t num_tangent_lemmas_ = 0;
  std::size_t num_monotonicity_lemmas_ = 0;
  std::size_t num_bound_lemmas_ = 0;
};

}  // namespace drvk::na
