#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/terms/termmanager.h"
#include "engine/theory/na/axioms.h"
#include "engine/theory/theorylit.h"
#include "engine/utils/numbers.h"

namespace drvk::na {

// Lemmas over a product p = x * y whose value in the linear model disagrees
// with the product of its factors' values a and b. Every lemma is a valid
// clause of arithmetic: the sign rules of a product, x = a implies
// p = a * y (and the same for y), and the tangent planes at (a, b), from
// p - (b*x + a*y - a*b) = (x - a) * (y - b).
class MultAxioms {
 public:
  using Clause = std::vector<TheoryLit>;

  explicit MultAxioms(TermManager* mgr) : mgr_(mgr) {}

  // Appends the lemmas for p at the point (a, b) where p has value v.
  // The sign lemmas and the tangent lemmas at once. With `proofs`, each kept
  // lemma gets its proof node there.
  void make_lemmas(const Term_* p, const QNumber& a, const QNumber& b,
                   const QNumber& v, std::vector<Clause>& out,
                   na::Proofs* proofs = nullptr);
  // The signs of the factors fix the sign of the product.
  void make_sign_lemmas(const Term_* p, const QNumber& a, const QNumber& b,
                        const QNumber& v, std::vector<Clause>& out,
                        na::Proofs* proofs = nullptr);
  // A factor at its value makes the product linear; the planes through
  // (a, b) bound it in each quadrant.
  void make_tangent_lemmas(const Term_* p, const QNumber& a, const QNumber& b,
                           std::vector<Clause>& out,
                           na::Proofs* proofs = nullptr);
  // Lemmas from `lit`, the literal of u op r, for p = m * u and q = m * r:
  // while m > 0 (m < 0 flips op) lit implies p op q, and p op q implies lit.
  // Only clauses that the model violates are appended; answers how many.
  std::size_t make_bound_lemma(const Term_* m, const Term_* u, const Term_* r,
                               TheoryLit lit, na::Op op, const Term_* p,
                               const Term_* q, na::ModelEvaluator& ev,
                               std::vector<Clause>& out,
                               na::Proofs* proofs = nullptr);
  // The lemma counters by kind, as (name, decimal value) pairs.
  std::vector<std::pair<std::string, std::string>> get_stats() const;

 private:
  // Literals: t <= u, t < u, t = u; positive unless `negated`.
  TheoryLit leq(const Term_* t, const Term_* u, bool negated = false);
  TheoryLit lt(const Term_* t, const Term_* u, bool negated = false);
  TheoryLit eq(const Term_* t, const Term_* u, bool negated = false);
  // t compared with 0: sign -1 is t < 0, 0 is t = 0, 1 is t > 0.
  TheoryLit sign_lit(const Term_* t, int sign, bool negated = false);
  // Drops false literals; drops the clause when a literal is true, and
  // answers whether the clause was kept.
  bool add(Clause c, std::vector<Clause>& out) const;
  // add(), with the proof node of a kept clause.
  template <class T>
  bool add(Clause c, std::vector<Clause>& out, na::Proofs* proofs) const {
    if (!add(std::move(c), out)) return false;
    if (proofs != nullptr) proofs->push_back(new T(out.back()));
    return true;
  }

  TermManager* mgr_;
  std::uint64_t num_zero_lemmas_ = 0;
  std::uint64_t num_sign_lemmas_ = 0;
  std::uint64_t num_neutral_lemmas_ = 0;
  std::uint64_t num_proportionality_lemmas_ = 0;
  std::uint64_t num_tangent_lemmas_ = 0;
  std::uint64_t num_monotonicity_lemmas_ = 0;
  std::uint64_t num_bound_lemmas_ = 0;
};

}  // namespace drvk::na
