#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/terms/hashmap.h"

namespace drvk {

class Term_;
class TermManager;

namespace bv {

// Normal forms of the bit-vector ring terms (numerals, bvadd, bvsub, bvneg,
// bvnot, bvmul and bvshl by a numeral, of at most 64 bits) as polynomials
// with coefficients modulo 2^w over the other sub-terms, so that a
// bit-blaster can give a term the bits of an earlier term that equals it
// in every model, whatever its bracketing and order of operands.
class WordPolynomials {
 public:
  explicit WordPolynomials(TermManager* mgr) : mgr_(mgr) {}
  WordPolynomials(const WordPolynomials&) = delete;
  WordPolynomials& operator=(const WordPolynomials&) = delete;

  // Whether `t` is a ring term that find_equal() may answer.
  bool is_ring_term(const Term_* t) const;

  // Computes the normal form of the ring term `t` from those of its
  // children (a child without a noted form counts as a variable). Answers
  // the term noted earlier with the same form, or null after noting `t`
  // as the term of its form. Forms too large to be worth a key are not
  // noted, and `t` counts as a variable above it.
  const Term_* find_equal(const Term_* t);

  // Drops what is noted for `t`; the bit-blaster calls it when `t` leaves
  // its cache, so that a noted term always has bits.
  void forget(const Term_* t);

 private:
  struct Monomial {
    std::uint64_t coef;
    std::vector<std::uint64_t> vars;  // term ids, sorted, with repetition
  };
  using Poly = std::vector<Monomial>;  // sorted by vars, no zero coefficient
  using Key = std::vector<std::uint64_t>;
  struct KeyHash {
    std::uint64_t operator()(const Key& k) const;
  };

  void form_of(const Term_* c, std::uint64_t mask, Poly& out) const;
  static void add(const Poly& a, const Poly& b, std::uint64_t scale,
                  std::uint64_t mask, Poly& out);
  static bool multiply(const Poly& a, const Poly& b, std::uint64_t mask,
                       Poly& out);
  static void scale(Poly& p, std::uint64_t k, std::uint64_t mask);
  static Key key_of(std::uint64_t width, const Poly& p);

  TermManager* mgr_;
  hsh::HashMap<const Term_*, Poly> forms_;
  hsh::HashMap<Key, const Term_*, KeyHash> terms_;
};

}  // namespace bv
}  // namespace drvk
