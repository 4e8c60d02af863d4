#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/terms/hashmap.h"
#include "engine/utils/numbers.h"

namespace drvk {

class Term_;
class TermManager;

namespace bv::lazy {

// Translates bit-vector formulas into linear integer arithmetic: a term of
// width w becomes an integer term whose value is the vector's unsigned
// value, in 0..2^w - 1. The main encoding carries the ranges of the fresh
// variables and the linear definitions of the cheap operators (sums,
// operations with a constant operand, extraction, extension); the deferred
// constraints hold the exact bit-level definitions of products, quotients,
// remainders, bitwise operations and shifts of non-constant operands.
// Rotations, bvcomp, if-then-else terms and applications are opaque leaves.
class BvLiaEncoder {
 public:
  // A run of equal bits of a number.
  struct BvChunk {
    std::uint64_t start;
    std::uint64_t length;
    bool value;
  };

  // Builds the integer terms in `target`, which may be `source` itself.
  BvLiaEncoder(TermManager* source, TermManager* target);
  BvLiaEncoder(const BvLiaEncoder&) = delete;
  BvLiaEncoder& operator=(const BvLiaEncoder&) = delete;

  // (main encoding with the main constraints, deferred conjunction); both
  // lists are emptied, the caches kept for later calls.
  std::pair<const Term_*, const Term_*> operator()(const Term_* phi);
  int visit(const Term_* t, bool pre);

  const Term_* get(const Term_* t) const;
  std::uint64_t get_width(const Term_* t) const;
  // The integer standing for bits hi..lo of `t`: one ranged variable per
  // slice, shared by every encoding that needs it.
  const Term_* lia_variable(const Term_* t, std::uint64_t hi, std::uint64_t lo);
  void bitblast(const Term_* t);
  const Term_* get_bit(const Term_* t, std::uint64_t i);
  const Term_* get_sign_bit(const Term_* t);
  void signed_magnitudes(const Term_* a, const Term_* b, std::uint64_t w,
                         const Term_** aa, const Term_** ba,
                         const Term_** sa, const Term_** sb);
  const Term_* get_fresh_var(bool sigma);
  const Term_* get_fresh_bool_var();
  const Term_* get_fresh_range_var(const QNumber& max);
  void push_constr(const Term_* c) { sink_->push_back(c); }
  void push_sigma_constr(const Term_* v, const QNumber& max);
  void add_ite_constr(const Term_* r, const Term_* c, const Term_* t,
                      const Term_* e);
  const Term_* extend(const Term_* t, std::uint64_t w, bool zero);
  // Keeps the encodings of constants and numbers only.
  void clear_nonconst_cache();

  // Leaves, atoms and structure.
  const Term_* encode_bv_number(const Term_* t);
  const Term_* encode_constant(const Term_* t);
  const Term_* encode_equal(const Term_* t);
  const Term_* encode_bv_leq(const Term_* t, bool strict, bool is_unsigned);
  const Term_* encode_bv_not(const Term_* t);
  const Term_* encode_bv_concat(const Term_* t);
  const Term_* encode_bv_extract(const Term_* t);
  const Term_* encode_bv_zext(const Term_* t);
  const Term_* encode_bv_sext(const Term_* t);
  // Arithmetic.
  const Term_* encode_bv_plus(const Term_* t);
  const Term_* encode_bv_times(const Term_* t, bool full);
  const Term_* encode_bv_div(const Term_* t, bool full);
  const Term_* encode_bv_rem(const Term_* t, bool full);
  const Term_* do_get_bv_neg(const Term_* x, std::uint64_t w);
  const Term_* do_encode_bv_times(const Term_* x, const Term_* y,
                                  std::uint64_t w);
  void do_encode_bv_udiv_rem(const Term_* a, const Term_* b, std::uint64_t w,
                             const Term_** q, const Term_** r);
  // Bitwise operations and shifts.
  bool get_bv_number_chunks(const Term_* t, std::vector<BvChunk>& chunks);
  const Term_* encode_bv_and(const Term_* t, bool full);
  const Term_* encode_bv_or(const Term_* t, bool full);
  const Term_* encode_bv_xor(const Term_* t, bool full);
  const Term_* encode_bv_shift(const Term_* t, bool full);

  // The bit-vector formula of an integer formula over the variables of the
  // variable map; null when some part has no translation.
  const Term_* make_bv(const Term_* f, bool unsigned_mode);

  hsh::HashMap<const Term_*, const Term_*>& get_var_map() { return var_map_; }
  const hsh::HashMap<const Term_*, const Term_*>& get_cache() const {
    return cache_;
  }

  friend const Term_* get_lia_encoding(
      TermManager* tm, const Term_* phi,
      hsh::HashMap<const Term_*, const Term_*>& cache,
      std::vector<const Term_*>& constraints);

 private:
  const Term_* num(const QNumber& q);
  const Term_* plus(const Term_* a, const Term_* b);
  const Term_* times(const QNumber& c, const Term_* x);
  const Term_* minus(const Term_* a, const Term_* b);
  const Term_* leq(const Term_* a, const Term_* b);
  const Term_* eq(const Term_* a, const Term_* b);
  const Term_* lnot(const Term_* a);
  const Term_* land(const Term_* a, const Term_* b);
  const Term_* lor(const Term_* a, const Term_* b);
  bool source_number(const Term_* t, QNumber* v) const;
  bool target_number(const Term_* t, QNumber* v) const;
  const Term_* store(const Term_* t, const Term_* e);
  // 2^w - x reduced modulo 2^w: a magnitude of 0 stays 0.
  const Term_* neg_mod(const Term_* x, std::uint64_t w);
  const Term_* encode_bitwise(const Term_* t, bool full, int op);
  // One step of make_bv: `width` is the width that numbers take; `floor_den`
  // receives the denominator of the first fraction under a floor.
  const Term_* back(const Term_* t, std::uint64_t width, bool unsigned_mode,
                    QNumber* floor_den,
                    hsh::HashMap<const Term_*, const Term_*>& done);
  // Runs `f` with the deferred list as the current sink.
  template <class F>
  void deferred(F f) {
    std::vector<const Term_*>* saved = sink_;
    sink_ = &deferred_;
    f();
    sink_ = saved;
  }

  TermManager* src_;
  TermManager* tgt_;
  hsh::HashMap<const Term_*, const Term_*> cache_;
  hsh::HashMap<const Term_*, const Term_*> var_map_;
  std::vector<const Term_*> main_;
  std::vector<const Term_*> deferred_;
  std::vector<const Term_*>* sink_;
  hsh::HashSet<const Term_*> blasted_;
};

// The encoding of `phi` with `tm` as source and target manager, the
// encodings of the uninterpreted constants taken from `cache` (the other
// entries are not used). `constraints` receives the main constraints, then
// the deferred ones; its previous contents are discarded.
const Term_* get_lia_encoding(TermManager* tm, const Term_* phi,
                              hsh::HashMap<const Term_*, const Term_*>& cache,
                              std::vector<const Term_*>& constraints);

}  // namespace bv::lazy
}  // namespace drvk
