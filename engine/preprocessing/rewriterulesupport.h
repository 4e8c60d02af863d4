#pragma once

// Helpers of the generated rewrite rules: numeral tests and construction
// on bit-vector terms.

#include <cstdint>
#include <string>

#include "engine/preprocessing/termnormalizer.h"
#include "engine/terms/termmanager.h"
#include "engine/utils/numbers.h"

namespace drvk::rewriterules {

inline bool is_num(const TermManager* mgr, const Term_* t) {
  return mgr->is_number(t->get_symbol());
}

// Whether `t` has a bit-vector type; its width in `*w`.
inline bool bv_width(const TermManager* mgr, const Term_* t, std::uint64_t* w) {
  return mgr->is_bv_type(t->get_type(), w);
}

inline std::uint64_t width_of(const TermManager* mgr, const Term_* t) {
  std::uint64_t w = 0;
  mgr->is_bv_type(t->get_type(), &w);
  return w;
}

// Whether `t` is a numeral of value `k`; -1 means all bits set.
inline bool num_is(const TermManager* mgr, const Term_* t, int k) {
  QNumber q;
  if (!mgr->is_number(t->get_symbol(), &q)) return false;
  if (k >= 0) return q == QNumber(k);
  std::uint64_t w;
  if (!bv_width(mgr, t, &w)) return false;
  return q == BVNumber::pow2(w) - QNumber(1);
}

// Whether `t` is a numeral 2^k; k in `*n`.
inline bool is_pow2(const TermManager* mgr, const Term_* t, std::uint64_t* n) {
  QNumber q;
  if (!mgr->is_number(t->get_symbol(), &q) || q.sign() <= 0) return false;
  const unsigned long bits = BVNumber::bit_length(q);
  if (q != BVNumber::pow2(bits - 1)) return false;
  *n = bits - 1;
  return true;
}

// The numeral `k` of width `w`; -1 gives all bits set.
inline const Term_* make_num(TermManager* mgr, int k, std::uint64_t w) {
  if (k >= 0) {
    QNumber q(k);
    BVNumber::trim(q, w);
    return mgr->make_bv_number(q, w);
  }
  return mgr->make_bv_number(BVNumber::pow2(w) - QNumber(1), w);
}

}  // namespace drvk::rewriterules

namespace drvk {
void register_bv_rewrite_rules(TermNormalizer& norm);
}  // namespace drvk
