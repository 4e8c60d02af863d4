#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/terms/hashmap.h"
#include "engine/theory/fp/fpcircuits.h"
#include "engine/utils/exception.h"

namespace drvk {

class Term_;
class TermManager;

namespace fp {

// Words of the floating-point circuits as bit-vector terms of a term
// manager. Operations on constants of at most 128 bits fold at once, so a
// circuit over constants is a constant.
class TermWordBuilder {
 public:
  using W = const Term_*;
  explicit TermWordBuilder(TermManager* mgr) : mgr_(mgr) {}

  W num(std::uint64_t v, unsigned w);
  unsigned width(W x) const;
  W extract(W x, unsigned hi, unsigned lo);
  W concat(W h, W l);
  W zext(W x, unsigned n);
  W sext(W x, unsigned n);
  W bnot(W x);
  W band(W x, W y);
  W bor(W x, W y);
  W bxor(W x, W y);
  W add(W x, W y);
  W sub(W x, W y);
  W neg(W x);
  W mul(W x, W y);
  W udiv(W x, W y);
  W urem(W x, W y);
  W shl(W x, W y);
  W lshr(W x, W y);
  W ashr(W x, W y);
  W eq(W x, W y);
  W ult(W x, W y);
  W slt(W x, W y);

  // The value of a bit-vector number of at most 128 bits.
  bool const_value(W x, unsigned __int128* v) const;

 private:
  W make(unsigned __int128 v, unsigned w);

  TermManager* mgr_;
};

// Translates floating-point atoms and terms of a source term manager into
// bit-vector formulas of a target term manager with IEEE semantics. Each
// floating-point leaf becomes a fresh ".fp.fN" word constrained to be the
// canonical NaN when it is a NaN, each rounding-mode leaf a fresh 2-bit
// ".fp.rN" word, and each bit-vector leaf a fresh ".fp.bvN" word that the
// caller ties to the bit-vector solver's bits (get_new_bv_terms).
class FpBvEncoder {
 public:
  class error : public Exception {
   public:
    explicit error(const std::string& msg) : Exception(msg, true) {}
  };

  FpBvEncoder(TermManager* src, TermManager* tgt,
              const Configuration::Theory::Fp* config);

  // The encoding of `t`; `side` receives the side conditions made by this
  // call (Boolean terms of the target manager that must hold).
  const Term_* get_bv_encoding(const Term_* t, std::vector<const Term_*>* side);
  const Term_* get_cached(const Term_* t) const;
  // The source bit-vector terms replaced by fresh words since the last call.
  bool get_new_bv_terms(std::vector<const Term_*>& out);
  // Forgets the encodings made since `t` was encoded, `t`'s among them;
  // nothing when `t` was not encoded by a call of its own (a term encoded
  // inside another goes with that one).
  void retract_upto(const Term_* t);
  // The code of a rounding-mode constant of the source manager, or -1.
  int rounding_code(const Term_* t) const;
  const Term_* rounding_word(int code) const { return rm_codes_[code]; }

 private:
  using Circuits = FpCircuits<TermWordBuilder>;

  const Term_* encode(const Term_* t);
  const Term_* enc(const Term_* t) const;
  const Term_* fresh(const char* stem, unsigned width);
  const Term_* fresh_fp(FpFormat f);
  const Term_* to_bool(const Term_* bit);
  FpFormat format_of(const Term_* t) const;
  int rm_const(const Term_* word) const;
  [[noreturn]] void unsupported(const Term_* t) const;

  TermManager* src_;
  TermManager* tgt_;
  const Configuration::Theory::Fp* config_;
  TermWordBuilder b_;
  Circuits c_;
  const Term_* rm_codes_[4];
  hsh::HashMap<const Term_*, const Term_*> cache_;
  std::vector<const Term_*> side_;
  std::vector<const Term_*> stack_;
  std::vector<const Term_*> trail_;
  // The terms given to get_bv_encoding, by their position on the trail.
  hsh::HashMap<const Term_*, std::size_t> heads_;
  std::vector<const Term_*> new_bv_terms_;
  std::uint32_t rm_counter_ = 1;
  std::uint32_t const_counter_ = 1;
};

}  // namespace fp
}  // namespace drvk
