// Constant folding of the bit-vector operators and of the conversions
// between integers and bit-vectors. Identities on non-numeral operands are
// the generated rewrite rules' business; division and remainder by zero
// stay unevaluated, so the configured semantics decides them later.
#include "engine/preprocessing/termsimplifications.h"

namespace drvk::termsimpl {

namespace {

// Looks only at the head symbol. A bit-vector numeral is read below as its unsigned value in [0,
// 2^w); the signed operators recover the sign from its top bit.
bool num(const TermManager* mgr, const Term_* t, QNumber* v) {
  return mgr->is_number(t->get_symbol(), v);
}

// Needs w >= 1, as w - 1 on an unsigned 0 would wrap. At w = 4 the value 9 (1001) has bit 3 set
// and reads as -7.
bool sign_bit(const QNumber& v, std::uint64_t w) {
  return BVNumber::test_bit(v, w - 1);
}

// |x| in the signed reading of a w-bit value.
QNumber magnitude(const QNumber& x, std::uint64_t w) {
  // At w = 4, 9 gives 16 - 9 = 7. The most negative value 8 gives 8, which has no signed 4-bit
  // counterpart but is fine in an unbounded QNumber.
  return sign_bit(x, w) ? BVNumber::pow2(w) - x : x;
}

// Works on a copy because trim changes its argument in place. Callers also pass negative values,
// so the result has to be the true modulus and not a signed remainder: at w = 4, 3 - 5 = -2 has to
// become 14.
QNumber mod_pow2(const QNumber& v, std::uint64_t w) {
  QNumber r(v);
  BVNumber::trim(r, w);
  return r;
}

// Two numeral operands of a binary operator, or false.
bool two_nums(const TermManager* mgr, const std::vector<const Term_*>& args,
              QNumber* a, QNumber* b) {
  // When the first operand is no numeral the second is not looked at, so a and b may be used only
  // after a true result.
  return num(mgr, args[0], a) && num(mgr, args[1], b);
}

// For the signed comparisons, which take the width from an operand; the other width-dependent
// functors get it from their own symbol through a recogniser.
std::uint64_t width_of_arg(const TermManager* mgr, const Term_* t) {
  std::uint64_t w = 0;
  mgr->is_bv_type(t->get_type(), &w);
  return w;
}

const Term_* boolean(TermManager* mgr, bool b) {
  return b ? mgr->get_true_term() : mgr->get_false_term();
}

// a rotated left by j < w positions.
QNumber rotl(const QNumber& a, std::uint64_t j, std::uint64_t w) {
  if (j == 0) return a;
  QNumber hi, lo;
  // The bits pushed past position w are cut from hi and come back as lo. hi has its low j bits
  // clear and lo is below 2^j, so the sum acts as a bitwise or. With w = 4, a = 9 (1001) and j =
  // 1: 18 is trimmed to 2, lo is 9 >> 3 = 1, and the result is 3 (0011).
  BVNumber::bit_left_shift(a, j, &hi);
  BVNumber::trim(hi, w);
  BVNumber::bit_right_shift(a, w - j, &lo);
  return hi + lo;
}

}  // namespace

const Term_* BVConcatSimpl::operator()(TermManager* mgr, const Symbol* s,
                                       const std::vector<const Term_*>& args) {
  std::uint64_t w1, w2;
  QNumber a, b;
  // The recogniser both checks the head and fills in the widths, so it has to run before they are
  // used. The folding functors share this shape: if an operand is not a numeral, the application
  // is built with its arguments as they are.
  if (!mgr->is_bv_concat(s, &w1, &w2) || !two_nums(mgr, args, &a, &b)) {
    return mgr->do_make_term(s, args);
  }
  QNumber r;
  // The first argument supplies the high bits. With a = 2 on two bits and b = 1 on three: 2 << 3 =
  // 16, plus 1 is 17 (10001) on five bits. b is below 2^w2, so the addition cannot carry into a.
  BVNumber::bit_left_shift(a, w2, &r);
  return mgr->make_bv_number(r + b, w1 + w2);
}

const Term_* BVSelectSimpl::operator()(TermManager* mgr, const Symbol* s,
                                       const std::vector<const Term_*>& args) {
  std::uint64_t msb, lsb;
  QNumber a;
  if (!mgr->is_bv_extract(s, &msb, &lsb) || !num(mgr, args[0], &a)) {
    return mgr->do_make_term(s, args);
  }
  QNumber r;
  // Both bounds are inclusive, hence the + 1 in the width. Bits 3 to 1 of 13 (1101): 13 >> 1 = 6,
  // kept on three bits as 110.
  BVNumber::bit_right_shift(a, lsb, &r);
  BVNumber::trim(r, msb - lsb + 1);
  return mgr->make_bv_number(r, msb - lsb + 1);
}

const Term_* BVNotSimpl::operator()(TermManager* mgr, const Symbol* s,
                                    const std::vector<const Term_*>& args) {
  std::uint64_t w;
  QNumber a;
  if (!mgr->is_bv_not(s, &w) || !num(mgr, args[0], &a)) {
    return mgr->do_make_term(s, args);
  }
  // Subtracting from all ones never borrows, so each bit is flipped: at w = 4, 5 (0101) becomes 15
  // - 5 = 10 (1010).
  return mgr->make_bv_number(BVNumber::pow2(w) - QNumber(1) - a, w);
}

// With both operands below 2^w, and, or and xor cannot set a bit at w or above, so the result is
// not reduced, unlike in the arithmetic macro further down.
#define DRVK_BV_BITWISE(Name, recogniser, word_op, gmp_op)               \
  const Term_* Name::operator()(TermManager* mgr, const Symbol* s,       \
                                const std::vector<const Term_*>& args) { \
    std::uint64_t w;                                                     \
    QNumber a, b;                                                        \
    if (!mgr->recogniser(s, &w) || !two_nums(mgr, args, &a, &b)) {       \
      return mgr->do_make_term(s, args);                                 \
    }                                                                    \
    QNumber r;                                                           \
    BVNumber::bit_op(a, b, BVNumber::word_op, gmp_op, &r);               \
    return mgr->make_bv_number(r, w);                                    \
  }
DRVK_BV_BITWISE(BVAndSimpl, is_bv_and, bit_and_l, mpz_and)
DRVK_BV_BITWISE(BVOrSimpl, is_bv_or, bit_or_l, mpz_ior)
DRVK_BV_BITWISE(BVXorSimpl, is_bv_xor, bit_xor_l, mpz_xor)
#undef DRVK_BV_BITWISE

const Term_* BVUltSimpl::operator()(TermManager* mgr, const Symbol* s,
                                    const std::vector<const Term_*>& args) {
  QNumber a, b;
  if (!two_nums(mgr, args, &a, &b)) return mgr->do_make_term(s, args);
  // Numerals hold their unsigned value, so the numeric order is already the unsigned one and no
  // width is needed.
  return boolean(mgr, a < b);
}

const Term_* BVUleSimpl::operator()(TermManager* mgr, const Symbol* s,
                                    const std::vector<const Term_*>& args) {
  QNumber a, b;
  if (!two_nums(mgr, args, &a, &b)) return mgr->do_make_term(s, args);
  return boolean(mgr, a <= b);
}

namespace {

// Signed comparison by the sign bits first, then the raw values.
bool signed_less(const QNumber& a, const QNumber& b, std::uint64_t w,
                 bool or_equal) {
  if (or_equal && a == b) return true;
  const bool na = sign_bit(a, w), nb = sign_bit(b, w);
  // With different signs the negative side is the smaller: at w = 4, 15 (-1) is less than 1. With
  // equal signs the raw order agrees with the signed one, since two negatives are both offset by
  // 2^w: 9 (-7) is less than 14 (-2).
  if (na != nb) return na;
  return a < b;
}

}  // namespace

const Term_* BVSltSimpl::operator()(TermManager* mgr, const Symbol* s,
                                    const std::vector<const Term_*>& args) {
  QNumber a, b;
  if (!two_nums(mgr, args, &a, &b)) return mgr->do_make_term(s, args);
  return boolean(mgr, signed_less(a, b, width_of_arg(mgr, args[0]), false));
}

const Term_* BVSleSimpl::operator()(TermManager* mgr, const Symbol* s,
                                    const std::vector<const Term_*>& args) {
  QNumber a, b;
  if (!two_nums(mgr, args, &a, &b)) return mgr->do_make_term(s, args);
  return boolean(mgr, signed_less(a, b, width_of_arg(mgr, args[0]), true));
}

const Term_* BVCompSimpl::operator()(TermManager* mgr, const Symbol* s,
                                     const std::vector<const Term_*>& args) {
  QNumber a, b;
  if (!two_nums(mgr, args, &a, &b)) return mgr->do_make_term(s, args);
  // The result is a one-bit vector and not a truth value, unlike the order comparisons above.
  return mgr->make_bv_number(a == b ? 1 : 0, 1);
}

const Term_* BVNegSimpl::operator()(TermManager* mgr, const Symbol* s,
                                    const std::vector<const Term_*>& args) {
  std::uint64_t w;
  QNumber a;
  if (!mgr->is_bv_neg(s, &w) || !num(mgr, args[0], &a)) {
    return mgr->do_make_term(s, args);
  }
  // Nothing reduces the result here or in BVSremSimpl, so neg itself has to return a value in [0,
  // 2^w), with 0 mapped to 0.
  return mgr->make_bv_number(BVNumber::neg(w, a), w);
}

// The expression is computed exactly and reduced once at the end, so a sum may carry, a difference
// may be negative and a product may take up to 2w bits. At w = 4: 9 + 9 = 18 gives 2, and 7 * 7 =
// 49 gives 1.
#define DRVK_BV_ARITH(Name, recogniser, expr)                            \
  const Term_* Name::operator()(TermManager* mgr, const Symbol* s,       \
                                const std::vector<const Term_*>& args) { \
    std::uint64_t w;                                                     \
    QNumber a, b;                                                        \
    if (!mgr->recogniser(s, &w) || !two_nums(mgr, args, &a, &b)) {       \
      return mgr->do_make_term(s, args);                                 \
    }                                                                    \
    return mgr->make_bv_number(mod_pow2(expr, w), w);                    \
  }
DRVK_BV_ARITH(BVAddSimpl, is_bv_add, a + b)
DRVK_BV_ARITH(BVSubSimpl, is_bv_sub, a - b)
DRVK_BV_ARITH(BVMulSimpl, is_bv_mul, a* b)
#undef DRVK_BV_ARITH

namespace {

// The two operands of a division with a non-zero numeral divisor.
bool division(const TermManager* mgr, const std::vector<const Term_*>& args,
              QNumber* a, QNumber* b) {
  // The sign of b is read only once both operands are known to be numerals. A false result sends
  // the four division and remainder functors to the unevaluated term, so divmod never gets a zero
  // divisor.
  return two_nums(mgr, args, a, b) && b->sign() != 0;
}

}  // namespace

const Term_* BVUdivSimpl::operator()(TermManager* mgr, const Symbol* s,
                                     const std::vector<const Term_*>& args) {
  std::uint64_t w;
  QNumber a, b, q, r;
  if (!mgr->is_bv_udiv(s, &w) || !division(mgr, args, &a, &b)) {
    return mgr->do_make_term(s, args);
  }
  // The quotient is at most a and the remainder below b, so both fit in w bits without reduction.
  a.divmod(b, q, r);
  return mgr->make_bv_number(q, w);
}

const Term_* BVUremSimpl::operator()(TermManager* mgr, const Symbol* s,
                                     const std::vector<const Term_*>& args) {
  std::uint64_t w;
  QNumber a, b, q, r;
  if (!mgr->is_bv_urem(s, &w) || !division(mgr, args, &a, &b)) {
    return mgr->do_make_term(s, args);
  }
  a.divmod(b, q, r);
  return mgr->make_bv_number(r, w);
}

const Term_* BVSdivSimpl::operator()(TermManager* mgr, const Symbol* s,
                                     const std::vector<const Term_*>& args) {
  std::uint64_t w;
  QNumber a, b, q, r;
  if (!mgr->is_bv_sdiv(s, &w) || !division(mgr, args, &a, &b)) {
    return mgr->do_make_term(s, args);
  }
  // Dividing magnitudes and fixing the sign afterwards rounds towards zero. At w = 4, 9 / 2 is -7
  // / 2: 7 / 2 = 3, the signs differ, and neg gives 13 (-3). For -8 / -1 the signs agree and q =
  // 8, the pattern of -8 again.
  magnitude(a, w).divmod(magnitude(b, w), q, r);
  if (sign_bit(a, w) != sign_bit(b, w)) q = BVNumber::neg(w, q);
  return mgr->make_bv_number(mod_pow2(q, w), w);
}

const Term_* BVSremSimpl::operator()(TermManager* mgr, const Symbol* s,
                                     const std::vector<const Term_*>& args) {
  std::uint64_t w;
  QNumber a, b, q, r;
  if (!mgr->is_bv_srem(s, &w) || !division(mgr, args, &a, &b)) {
    return mgr->do_make_term(s, args);
  }
  magnitude(a, w).divmod(magnitude(b, w), q, r);
  // The remainder takes the sign of the dividend, whatever the divisor's sign, which matches the
  // quotient of BVSdivSimpl: -7 rem 2 gives r = 1, then 15 (-1), and -3 * 2 - 1 = -7.
  if (sign_bit(a, w)) r = BVNumber::neg(w, r);
  return mgr->make_bv_number(r, w);
}

const Term_* BVLslSimpl::operator()(TermManager* mgr, const Symbol* s,
                                    const std::vector<const Term_*>& args) {
  std::uint64_t w;
  QNumber a, b, r;
  if (!mgr->is_bv_lshl(s, &w) || !two_nums(mgr, args, &a, &b)) {
    return mgr->do_make_term(s, args);
  }
  // The shift amount is passed as a whole numeral, since it can be w or more and need not fit a
  // machine word.
  BVNumber::lshl(w, a, b, &r);
  return mgr->make_bv_number(r, w);
}

const Term_* BVLsrSimpl::operator()(TermManager* mgr, const Symbol* s,
                                    const std::vector<const Term_*>& args) {
  std::uint64_t w;
  QNumber a, b, r;
  if (!mgr->is_bv_lshr(s, &w) || !two_nums(mgr, args, &a, &b)) {
    return mgr->do_make_term(s, args);
  }
  BVNumber::lshr(w, a, b, &r);
  return mgr->make_bv_number(r, w);
}

const Term_* BVAsrSimpl::operator()(TermManager* mgr, const Symbol* s,
                                    const std::vector<const Term_*>& args) {
  std::uint64_t w;
  QNumber a, b, r;
  if (!mgr->is_bv_ashr(s, &w) || !two_nums(mgr, args, &a, &b)) {
    return mgr->do_make_term(s, args);
  }
  // With a clear sign bit the arithmetic shift fills with zeros, just as the logical one does.
  if (!sign_bit(a, w)) {
    BVNumber::lshr(w, a, b, &r);
  } else if (!(b < QNumber(static_cast<long>(w)))) {
    // A negative value shifted by w or more leaves only copies of the sign bit, all ones. The
    // comparison is made on QNumbers before get_long, as a wide b may not fit a long.
    r = BVNumber::pow2(w) - QNumber(1);
  } else {
    const std::uint64_t n = static_cast<std::uint64_t>(b.get_long());
    BVNumber::bit_right_shift(a, n, &r);
    // Adds ones in the n vacated top positions. At w = 4, a = 9 (-7) and n = 2: 9 >> 2 = 2, plus
    // 16 - 4 = 12, is 14 (-2). For n = 0 it adds nothing.
    r += BVNumber::pow2(w) - BVNumber::pow2(w - n);
  }
  return mgr->make_bv_number(r, w);
}

const Term_* BVRolSimpl::operator()(TermManager* mgr, const Symbol* s,
                                    const std::vector<const Term_*>& args) {
  std::uint64_t k, w;
  QNumber a;
  if (!mgr->is_bv_rotate_left(s, &k, &w) || !num(mgr, args[0], &a)) {
    return mgr->do_make_term(s, args);
  }
  // The count in the symbol may reach or exceed w, while rotl needs it below w.
  return mgr->make_bv_number(rotl(a, k % w, w), w);
}

const Term_* BVRorSimpl::operator()(TermManager* mgr, const Symbol* s,
                                    const std::vector<const Term_*>& args) {
  std::uint64_t k, w;
  QNumber a;
  if (!mgr->is_bv_rotate_right(s, &k, &w) || !num(mgr, args[0], &a)) {
    return mgr->do_make_term(s, args);
  }
  const std::uint64_t j = k % w;
  // Right by j is left by w - j: with w = 4 and k = 5, j is 1 and the value goes left by 3. For j
  // = 0 the difference would be w, outside the range of rotl.
  return mgr->make_bv_number(rotl(a, j == 0 ? 0 : w - j, w), w);
}

const Term_* BVZextSimpl::operator()(TermManager* mgr, const Symbol* s,
                                     const std::vector<const Term_*>& args) {
  std::uint64_t n, w;
  QNumber a;
  if (!mgr->is_bv_zero_extend(s, &n, &w) || !num(mgr, args[0], &a)) {
    return mgr->do_make_term(s, args);
  }
  // w is the operand's width and n the number of bits added; the value stays the same.
  return mgr->make_bv_number(a, w + n);
}

const Term_* BVSextSimpl::operator()(TermManager* mgr, const Symbol* s,
                                     const std::vector<const Term_*>& args) {
  std::uint64_t n, w;
  QNumber a;
  if (!mgr->is_bv_sign_extend(s, &n, &w) || !num(mgr, args[0], &a)) {
    return mgr->do_make_term(s, args);
  }
  // Returning here keeps a prefix of width 0 from being built.
  if (n == 0) return args[0];
  const QNumber prefix =
      sign_bit(a, w) ? BVNumber::pow2(n) - QNumber(1) : QNumber(0);
  const std::vector<const Term_*> parts{mgr->make_bv_number(prefix, n),
                                        args[0]};
  // Both parts are numerals, so the concatenation folds at once. With w = 4, n = 2 and a = 9 (-7),
  // the prefix is 3 and the result 3 * 16 + 9 = 57, which is -7 on six bits.
  return BVConcatSimpl()(mgr, mgr->make_bv_concat_symbol(n, w), parts);
}

// ---- Conversions between integers and bit-vectors ----

const Term_* IntFromUBvSimpl::operator()(
    TermManager* mgr, const Symbol* s, const std::vector<const Term_*>& args) {
  QNumber a;
  if (!num(mgr, args[0], &a)) return mgr->do_make_term(s, args);
  return mgr->make_number(a);
}

const Term_* IntFromSBvSimpl::operator()(
    TermManager* mgr, const Symbol* s, const std::vector<const Term_*>& args) {
  std::uint64_t w;
  QNumber a;
  if (!mgr->is_int_from_sbv(s, &w) || !num(mgr, args[0], &a)) {
    return mgr->do_make_term(s, args);
  }
  // A set top bit weighs -2^(w-1) instead of 2^(w-1), a difference of 2^w: at w = 4, 9 becomes 9 -
  // 16 = -7.
  return mgr->make_number(sign_bit(a, w) ? a - BVNumber::pow2(w) : a);
}

const Term_* IntToBvSimpl::operator()(TermManager* mgr, const Symbol* s,
                                      const std::vector<const Term_*>& args) {
  std::uint64_t w;
  if (!mgr->is_int_to_bv(s, &w)) return mgr->do_make_term(s, args);
  QNumber v;
  if (num(mgr, args[0], &v)) {
    // A fractional numeral has no residue modulo 2^w, so it is left unevaluated.
    if (!v.is_integer()) return mgr->do_make_term(s, args);
    return mgr->make_bv_number(mod_pow2(v, w), w);
  }
  const Term_* t = args[0];
  std::uint64_t ws;
  // Going to an integer and back loses nothing when the target is at least as wide: a 4-bit 9 is
  // -7, and -7 modulo 64 is 57, its sign extension to six bits. A wider source would have to be
  // cut down, and that case stays as it is.
  if (mgr->is_int_from_sbv(t->get_symbol(), &ws) && ws <= w) {
    const Term_* u = t->get_child(0);
    return ws == w ? u : mgr->make_bv_sign_extend(w - ws, u);
  }
  // The same for the unsigned reading, where the added high bits are zeros.
  if (mgr->is_int_from_ubv(t->get_symbol(), &ws) && ws <= w) {
    const Term_* u = t->get_child(0);
    return ws == w ? u : mgr->make_bv_zero_extend(w - ws, u);
  }
  return mgr->do_make_term(s, args);
}

}  // namespace drvk::termsimpl
