/*
 * Computes the value of a term by recursion over its children: listed variables are looked up
 * first, then numerals and the two Boolean constants, and the remaining terms are dispatched on
 * their symbol tag. With inputs that fit their widths, results carry no bits above the term's
 * width, and the unsigned comparisons, divisions and right shifts depend on that. Nothing is
 * cached, so a shared subterm is evaluated again at each occurrence.
 */
#pragma once

// An evaluator of bit-vector terms independent of the engine's folding, for
// tests: widths up to 64, Booleans as 0 and 1, division by zero as the
// solvers define it (all ones for the quotient, the dividend for the
// remainder, signed cases through the magnitudes).

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/utils/numbers.h"

namespace drvk::bv::testing {

inline std::uint64_t bv_width(const TermManager& m, const Term_* t) {
  std::uint64_t w = 0;
  m.is_bv_type(t->get_type(), &w);
  return w;
}

// The value of `t` with vars[i] standing for vals[i].
inline std::uint64_t bv_value(const TermManager& mgr, const Term_* t,
                              const std::vector<const Term_*>& vars,
                              const std::vector<std::uint64_t>& vals) {
  // Terms match by pointer and before any decomposition, so a listed compound term also takes its
  // given value. `vals` must be at least as long as `vars`.
  for (std::size_t i = 0; i < vars.size(); ++i)
    if (t == vars[i]) return vals[i];
  QNumber q;
  if (mgr.is_number(t->get_symbol(), &q)) return q.get_long();
  if (t == mgr.get_true_term()) return 1;
  if (t == mgr.get_false_term()) return 0;
  const std::uint64_t w = bv_width(mgr, t);
  // Shifting a 64-bit one by 64 is undefined, hence the separate case; width 4 gives 15.
  const std::uint64_t mask = w >= 64 ? ~0ull : (1ull << w) - 1;
  auto arg = [&](std::size_t i) {
    return bv_value(mgr, t->get_child(i), vars, vals);
  };
  auto aw = [&](std::size_t i) { return bv_width(mgr, t->get_child(i)); };
  auto sgn = [](std::uint64_t x, std::uint64_t n) {
    return n > 0 && ((x >> (n - 1)) & 1) != 0;
  };
  auto sx = [&](std::uint64_t x, std::uint64_t n) {
    return sgn(x, n) ? static_cast<std::int64_t>(x) -
                           static_cast<std::int64_t>(1ull << n)
                     : static_cast<std::int64_t>(x);
  };
  std::uint64_t hi = 0, lo = 0, n = 0;
  const SymbolTag::tag tag = mgr.get_tag(t->get_symbol());
  switch (tag) {
    case SymbolTag::AND: return arg(0) & arg(1);
    case SymbolTag::OR: return arg(0) | arg(1);
    // Subtraction keeps the result at 0 or 1, where ~ would set the upper bits.
    case SymbolTag::NOT: return 1 - arg(0);
    case SymbolTag::IFF:
    case SymbolTag::EQ:
    case SymbolTag::BV_COMP: return arg(0) == arg(1);
    case SymbolTag::BV_ULT: return arg(0) < arg(1);
    case SymbolTag::BV_ULE: return arg(0) <= arg(1);
    case SymbolTag::BV_SLT: return sx(arg(0), aw(0)) < sx(arg(1), aw(1));
    case SymbolTag::BV_SLE: return sx(arg(0), aw(0)) <= sx(arg(1), aw(1));
    case SymbolTag::BV_NOT: return ~arg(0) & mask;
    case SymbolTag::BV_NEG: return (0 - arg(0)) & mask;
    case SymbolTag::BV_AND: return arg(0) & arg(1);
    case SymbolTag::BV_OR: return arg(0) | arg(1);
    case SymbolTag::BV_XOR: return arg(0) ^ arg(1);
    case SymbolTag::BV_ADD: return (arg(0) + arg(1)) & mask;
    case SymbolTag::BV_SUB: return (arg(0) - arg(1)) & mask;
    case SymbolTag::BV_MUL: return (arg(0) * arg(1)) & mask;
    case SymbolTag::BV_UDIV: return arg(1) == 0 ? mask : arg(0) / arg(1);
    case SymbolTag::BV_UREM: return arg(1) == 0 ? arg(0) : arg(0) % arg(1);
    // At width 4, 9 is -7, so 9 / 2 works on magnitudes 7 and 2: the quotient 3 is negated to 13
    // (-3), and the remainder 1 takes the dividend's sign and becomes 15 (-1).
    case SymbolTag::BV_SDIV:
    case SymbolTag::BV_SREM: {
      const std::uint64_t a = arg(0), b = arg(1);
      const bool na = sgn(a, w), nb = sgn(b, w);
      const std::uint64_t ua = na ? (0 - a) & mask : a;
      const std::uint64_t ub = nb ? (0 - b) & mask : b;
      if (tag == SymbolTag::BV_SREM) {
        const std::uint64_t r = ub == 0 ? ua : ua % ub;
        return na ? (0 - r) & mask : r;
      }
      const std::uint64_t r = ub == 0 ? mask : ua / ub;
      return na != nb ? (0 - r) & mask : r;
    }
    case SymbolTag::BV_LSHL: return arg(1) >= w ? 0 : (arg(0) << arg(1)) & mask;
    case SymbolTag::BV_LSHR: return arg(1) >= w ? 0 : arg(0) >> arg(1);
    case SymbolTag::BV_ASHR: {
      const std::uint64_t a = arg(0), b = arg(1);
      if (b >= w) return sgn(a, w) ? mask : 0;
      std::uint64_t r = a >> b;
      // Fills the vacated top bits with the sign: at width 4, 9 >> 1 gives 4, the fill is 8, and
      // the result is 12.
      if (sgn(a, w)) r |= mask & ~(mask >> b);
      return r;
    }
    case SymbolTag::BV_ROL:
    case SymbolTag::BV_ROR: {
      if (tag == SymbolTag::BV_ROL)
        mgr.is_bv_rotate_left(t->get_symbol(), &n);
      else
        mgr.is_bv_rotate_right(t->get_symbol(), &n);
      n %= w;
      // A right rotation becomes a left one: by 3 at width 8 is left by 5. The second modulo maps
      // a full turn back to 0, which must skip the shift by w - n below.
      if (tag == SymbolTag::BV_ROR) n = (w - n) % w;
      const std::uint64_t a = arg(0);
      return n == 0 ? a : ((a << n) | (a >> (w - n))) & mask;
    }
    case SymbolTag::BV_EXTRACT:
      mgr.is_bv_extract(t->get_symbol(), &hi, &lo);
      // `hi` is not needed because the mask comes from the width of the extract term itself.
      return (arg(0) >> lo) & mask;
    case SymbolTag::BV_CONCAT: return (arg(0) << aw(1)) | arg(1);
    case SymbolTag::BV_ZEXT: return arg(0);
    case SymbolTag::BV_SEXT:
      return static_cast<std::uint64_t>(sx(arg(0), aw(0))) & mask;
    default:
      // The failure is non-fatal, so evaluation goes on with 0 in place of the term.
      ADD_FAILURE() << "no value for " << t->to_str();
      return 0;
  }
}

}  // namespace drvk::bv::testing
