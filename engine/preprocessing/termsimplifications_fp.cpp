// Floating-point functors: folding with the engine's exact IEEE 754
// arithmetic in any format, operand order for the commutative fp.add,
// fp.mul and fp.eq, and a cast to the operand's own format. The cases whose
// meaning an option selects (min/max of zeros of opposite sign, conversions
// of NaN, infinities and out-of-range values to bit-vectors) stay plain.
#include "engine/preprocessing/termsimplifications.h"

namespace drvk::termsimpl {

namespace {

using Format = IEEEFloat::format;

// Decodes the bit pattern of numeral t in format f. On false, out is left untouched, so callers
// must test the result before they use it.
bool fp_get_number(const TermManager* mgr, const Term_* t, Format f,
                   IEEEFloat& out) {
  QNumber bits;
  if (!mgr->is_number(t->get_symbol(), &bits)) return false;
  out = IEEEFloat::from_bits(bits, f);
  return true;
}

// Maps a rounding-mode term to the engine's enum. A variable, or a mode without a branch here,
// gives false with *mode unset, and the callers then build the plain term.
bool rounding_of(const TermManager* mgr, const Term_* r,
                 IEEEFloat::rounding_mode* mode) {
  const Symbol* s = r->get_symbol();
  if (mgr->is_fprounding_even(s)) {
    *mode = IEEEFloat::ROUND_EVEN;
  } else if (mgr->is_fprounding_zero(s)) {
    *mode = IEEEFloat::ROUND_ZERO;
  } else if (mgr->is_fprounding_plus_inf(s)) {
    *mode = IEEEFloat::ROUND_PLUS_INF;
  } else if (mgr->is_fprounding_minus_inf(s)) {
    *mode = IEEEFloat::ROUND_MINUS_INF;
  } else {
    return false;
  }
  return true;
}

// The bits come from v and the type from f, so v must already be in format f. The two widths leave
// out the sign bit: 8 and 23 describe a 32-bit pattern.
const Term_* numeral(TermManager* mgr, const IEEEFloat& v, Format f) {
  return mgr->make_fp_bits_number(v.get_bits(), f.exp_width, f.mant_width);
}

const Term_* boolean(TermManager* mgr, bool b) {
  return b ? mgr->get_true_term() : mgr->get_false_term();
}

// The folded rounded operation, or null.
const Term_* fp_eval_bin_op(SymbolTag::tag tag, TermManager* mgr, Format f,
                            const Term_* r, const Term_* x, const Term_* y) {
  IEEEFloat::rounding_mode mode;
  if (!rounding_of(mgr, r, &mode)) return nullptr;
  IEEEFloat a, b;
  if (!fp_get_number(mgr, x, f, a)) return nullptr;
  // A null y marks a unary operation. b then keeps its default value, which the square root and
  // round-to-integer cases do not read.
  if (y != nullptr && !fp_get_number(mgr, y, f, b)) return nullptr;
  // The mode is set on the left operand, and only after decoding, because fp_get_number assigns
  // the whole of a and would overwrite it.
  a.rm = mode;
  switch (tag) {
    case SymbolTag::FP_ADD:
      a += b;
      break;
    case SymbolTag::FP_SUB:
      a -= b;
      break;
    case SymbolTag::FP_MUL:
      a *= b;
      break;
    case SymbolTag::FP_DIV:
      a /= b;
      break;
    case SymbolTag::FP_SQRT:
      a.sqrt();
      break;
    case SymbolTag::FP_ROUND_TO_INT:
      a = round(a);
      break;
    default:
      return nullptr;
  }
  return numeral(mgr, a, f);
}

// t must have a floating-point type, as the answer of is_fp_type is not looked at. Callers
// therefore pass an operand, not the rounding mode.
Format format_of(const TermManager* mgr, const Term_* t) {
  std::uint64_t e = 0, m = 0;
  mgr->is_fp_type(t->get_type(), &e, &m);
  return Format(e, m);
}

// Puts the arguments at i and i + 1 in ascending id order, so that both ways of writing a
// commutative operation reach the same term. With i = 1, the ids (r, 9, 4) become (r, 4, 9). The
// swap happens in the caller's vector, whose order may differ afterwards.
const Term_* ordered(TermManager* mgr, const Symbol* s,
                     const std::vector<const Term_*>& args, std::size_t i) {
  auto& v = const_cast<std::vector<const Term_*>&>(args);
  if (v[i]->get_id() > v[i + 1]->get_id()) std::swap(v[i], v[i + 1]);
  return mgr->do_make_term(s, v);
}

}  // namespace

// The rounding mode is args[0], so the operands start at index 1 and the reordering leaves the
// mode in place. args[2] is read only if binary is true, since the unary operators have just two
// arguments.
#define DRVK_FP_ARITH(Name, tag, binary, commutative)                         \
  const Term_* Name::operator()(TermManager* mgr, const Symbol* s,            \
                                const std::vector<const Term_*>& args) {      \
    const Format f = format_of(mgr, args[1]);                                 \
    if (const Term_* r = fp_eval_bin_op(SymbolTag::tag, mgr, f, args[0],      \
                                        args[1], binary ? args[2] : nullptr)) \
      return r;                                                               \
    return commutative ? ordered(mgr, s, args, 1)                             \
                       : mgr->do_make_term(s, args);                          \
  }
// Addition and multiplication give the same result with their operands exchanged. Subtraction and
// division do not, so they must keep the given order.
DRVK_FP_ARITH(FpAddSimpl, FP_ADD, true, true)
DRVK_FP_ARITH(FpSubSimpl, FP_SUB, true, false)
DRVK_FP_ARITH(FpMulSimpl, FP_MUL, true, true)
DRVK_FP_ARITH(FpDivSimpl, FP_DIV, true, false)
DRVK_FP_ARITH(FpSqrtSimpl, FP_SQRT, false, false)
DRVK_FP_ARITH(FpRoundToIntSimpl, FP_ROUND_TO_INT, false, false)
#undef DRVK_FP_ARITH

const Term_* FpNegSimpl::operator()(TermManager* mgr, const Symbol* s,
                                    const std::vector<const Term_*>& args) {
  // Negation and absolute value are exact and take no rounding mode, so the operand is args[0]
  // here, not args[1] as in the arithmetic above.
  const Format f = format_of(mgr, args[0]);
  IEEEFloat x;
  if (!fp_get_number(mgr, args[0], f, x)) return mgr->do_make_term(s, args);
  // NaN has no sign in SMT-LIB, so the numeral is returned as it is, instead of being rebuilt with
  // its sign bit flipped.
  if (x.is_nan()) return args[0];
  x.self_neg();
  return numeral(mgr, x, f);
}

const Term_* FpAbsSimpl::operator()(TermManager* mgr, const Symbol* s,
                                    const std::vector<const Term_*>& args) {
  const Format f = format_of(mgr, args[0]);
  IEEEFloat x;
  if (!fp_get_number(mgr, args[0], f, x)) return mgr->do_make_term(s, args);
  if (x.is_nan()) return args[0];
  // Clearing the sign also covers the special values: -0 becomes +0 and minus infinity becomes
  // plus infinity.
  x.set_sign(false);
  return numeral(mgr, x, f);
}

namespace {

// min (or max) of two numerals; null for zeros of opposite sign.
const Term_* min_max(TermManager* mgr, const std::vector<const Term_*>& args,
                     bool is_max) {
  const Format f = format_of(mgr, args[0]);
  IEEEFloat x, y;
  if (!fp_get_number(mgr, args[0], f, x) ||
      !fp_get_number(mgr, args[1], f, y)) {
    return nullptr;
  }
  // Equal operands must be settled first. For two zeros of the same sign, or 1.5 and 1.5, neither
  // value is less than the other, and the strict tests below would end in null.
  if (x.get_bits() == y.get_bits()) return args[0];
  // A NaN operand loses to the other one. For min(NaN, 2.0), x_wins is false because comparisons
  // with NaN are false and y is a number; y_wins then holds through x.is_nan(), which gives 2.0.
  const bool x_wins = is_max ? (y < x || y.is_nan()) : (x < y || y.is_nan());
  if (x_wins) return args[0];
  const bool y_wins = is_max ? (x < y || x.is_nan()) : (y < x || x.is_nan());
  if (y_wins) return args[1];
  // Zeros of opposite sign end here: their bits differ, yet neither is less than the other.
  return nullptr;
}

}  // namespace

const Term_* FpMinSimpl::operator()(TermManager* mgr, const Symbol* s,
                                    const std::vector<const Term_*>& args) {
  const Term_* r = min_max(mgr, args, false);
  return r != nullptr ? r : mgr->do_make_term(s, args);
}

const Term_* FpMaxSimpl::operator()(TermManager* mgr, const Symbol* s,
                                    const std::vector<const Term_*>& args) {
  const Term_* r = min_max(mgr, args, true);
  return r != nullptr ? r : mgr->do_make_term(s, args);
}

const Term_* FpCastSimpl::operator()(TermManager* mgr, const Symbol* s,
                                     const std::vector<const Term_*>& args) {
  std::uint64_t e1, m1, e2, m2;
  mgr->is_fp_cast(s, &e1, &m1, &e2, &m2);
  // An unchanged format needs no rounding. Testing this before the arguments are read lets the
  // cast vanish for symbolic operands and symbolic rounding modes too.
  if (e1 == e2 && m1 == m2) return args[1];
  IEEEFloat::rounding_mode mode;
  IEEEFloat x;
  if (!rounding_of(mgr, args[0], &mode) ||
      !fp_get_number(mgr, args[1], Format(e1, m1), x)) {
    return mgr->do_make_term(s, args);
  }
  // The mode has to be in place before set_format, which is the step that may have to round. From
  // then on x is in the target format, so the numeral must be built with e2 and m2.
  x.rm = mode;
  x.set_format(Format(e2, m2));
  return numeral(mgr, x, Format(e2, m2));
}

// Comparisons have no rounding mode, so the operands are args[0] and args[1] and the reordering
// starts at 0. expr is expanded where the decoded x and y are in scope.
#define DRVK_FP_COMPARE(Name, expr, commutative)                         \
  const Term_* Name::operator()(TermManager* mgr, const Symbol* s,       \
                                const std::vector<const Term_*>& args) { \
    const Format f = format_of(mgr, args[0]);                            \
    IEEEFloat x, y;                                                      \
    if (fp_get_number(mgr, args[0], f, x) &&                             \
        fp_get_number(mgr, args[1], f, y)) {                             \
      return boolean(mgr, expr);                                         \
    }                                                                    \
    return commutative ? ordered(mgr, s, args, 0)                        \
                       : mgr->do_make_term(s, args);                     \
  }
// Equality is symmetric and may be reordered; exchanging the operands of the two order relations
// would change their meaning.
DRVK_FP_COMPARE(FpEqSimpl, x == y, true)
DRVK_FP_COMPARE(FpLtSimpl, x < y, false)
DRVK_FP_COMPARE(FpLeSimpl, x <= y, false)
#undef DRVK_FP_COMPARE

#define DRVK_FP_CLASS(Name, expr)                                        \
  const Term_* Name::operator()(TermManager* mgr, const Symbol* s,       \
                                const std::vector<const Term_*>& args) { \
    IEEEFloat x;                                                         \
    if (!fp_get_number(mgr, args[0], format_of(mgr, args[0]), x)) {      \
      return mgr->do_make_term(s, args);                                 \
    }                                                                    \
    return boolean(mgr, expr);                                           \
  }
DRVK_FP_CLASS(FpIsNaNSimpl, x.is_nan())
DRVK_FP_CLASS(FpIsInfSimpl, x.is_inf())
DRVK_FP_CLASS(FpIsZeroSimpl, x.is_zero())
DRVK_FP_CLASS(FpIsSubnormalSimpl, x.is_subnormal())
DRVK_FP_CLASS(FpIsNormalSimpl, x.is_normal())
DRVK_FP_CLASS(FpIsNegSimpl, !x.is_nan() && x.get_sign())
DRVK_FP_CLASS(FpIsPosSimpl, !x.is_nan() && !x.get_sign())
#undef DRVK_FP_CLASS

// The conversions to bit-vectors fold a value inside the format's nearest
// bounds of the target range, and only when the rounded integer fits the
// target too: the range test alone would fold 127.5 under nearest-even at
// width 8 to the pattern of -128, while the unfolded term follows the
// configured overflow semantics.
const Term_* FpToSBvSimpl::operator()(TermManager* mgr, const Symbol* s,
                                      const std::vector<const Term_*>& args) {
  std::uint64_t e, m, w;
  mgr->is_fp_to_sbv(s, &e, &m, &w);
  IEEEFloat::rounding_mode mode;
  IEEEFloat x;
  if (!rounding_of(mgr, args[0], &mode) ||
      !fp_get_number(mgr, args[1], Format(e, m), x) || x.is_nan() ||
      x.is_inf()) {
    return mgr->do_make_term(s, args);
  }
  // A signed width w covers the integers from -half up to half - 1: at width 8, half is 128 and
  // the range is -128 to 127.
  const QNumber half = BVNumber::pow2(w - 1);
  const Format f(e, m);
  // The bounds are rounded into the operand's format so that they can be compared with x. With 5
  // exponent and 10 mantissa bits, 2^31 overflows to infinity, so at width 32 each finite x passes
  // the range test.
  const IEEEFloat lo =
      IEEEFloat::from_number(half.neg(), f, IEEEFloat::ROUND_EVEN);
  const IEEEFloat hi = IEEEFloat::from_number(half, f, IEEEFloat::ROUND_EVEN);
  // The test looks at x before rounding. At width 8, -128.5 stays plain here, although
  // nearest-even would round it to -128.
  if (!(lo <= x) || !(x < hi)) return mgr->do_make_term(s, args);
  // The mode decides the integer: 2.5 gives 2 under nearest-even and 3 towards plus infinity. It
  // must be set before the conversion.
  x.rm = mode;
  QNumber n = x.to_integer(0);
  if (n < half.neg() || !(n < half)) return mgr->do_make_term(s, args);
  // Turns a negative integer into its two's complement pattern: at width 8, -1 becomes -1 + 256 =
  // 255.
  if (n.sign() < 0) n += BVNumber::pow2(w);
  return mgr->make_bv_number(n, w);
}

const Term_* FpToUBvSimpl::operator()(TermManager* mgr, const Symbol* s,
                                      const std::vector<const Term_*>& args) {
  std::uint64_t e, m, w;
  mgr->is_fp_to_ubv(s, &e, &m, &w);
  IEEEFloat::rounding_mode mode;
  IEEEFloat x;
  if (!rounding_of(mgr, args[0], &mode) ||
      !fp_get_number(mgr, args[1], Format(e, m), x) || x.is_nan() ||
      x.is_inf()) {
    return mgr->do_make_term(s, args);
  }
  // Every negative non-zero value stays plain, also one that rounds to 0.
  if (x.get_sign() && !x.is_zero()) return mgr->do_make_term(s, args);
  // The bound is rounded into the operand's format: at width 32 with 23 mantissa bits, 4294967295
  // becomes 2^32. The comparison is strict, so a value equal to the bound stays plain.
  const IEEEFloat hi = IEEEFloat::from_number(
      BVNumber::pow2(w) - QNumber(1), Format(e, m), IEEEFloat::ROUND_EVEN);
  if (!(x < hi)) return mgr->do_make_term(s, args);
  x.rm = mode;
  const QNumber n = x.to_integer(0);
  if (!(n < BVNumber::pow2(w))) return mgr->do_make_term(s, args);
  // n is not negative here, since a set sign bit passes the earlier test only on a zero. It can
  // serve as the bit pattern without the two's complement step of the signed case.
  return mgr->make_bv_number(n, w);
}

namespace {

// Shared by the signed and unsigned conversions; w is the width of the source bit-vector and f the
// target format.
const Term_* from_bv(TermManager* mgr, const Symbol* s,
                     const std::vector<const Term_*>& args, std::uint64_t w,
                     Format f, bool is_signed) {
  IEEEFloat::rounding_mode mode;
  QNumber v;
  if (!rounding_of(mgr, args[0], &mode) ||
      !mgr->is_number(args[1]->get_symbol(), &v)) {
    return mgr->do_make_term(s, args);
  }
  // Bit w - 1 is the sign in two's complement. At width 8, the pattern 200 has bit 7 set and is
  // read as 200 - 256 = -56; the unsigned conversion keeps 200.
  if (is_signed && BVNumber::test_bit(v, w - 1)) v -= BVNumber::pow2(w);
  // The integer may need more digits than f holds, hence the mode: with 23 mantissa bits, 16777217
  // becomes 16777216 under nearest-even.
  return numeral(mgr, IEEEFloat::from_number(v, f, mode), f);
}

}  // namespace

const Term_* FpFromSBvSimpl::operator()(TermManager* mgr, const Symbol* s,
                                        const std::vector<const Term_*>& args) {
  std::uint64_t w, e, m;
  // The source width comes first here, whereas is_fp_to_sbv delivers it last.
  mgr->is_fp_from_sbv(s, &w, &e, &m);
  return from_bv(mgr, s, args, w, Format(e, m), true);
}

const Term_* FpFromUBvSimpl::operator()(TermManager* mgr, const Symbol* s,
                                        const std::vector<const Term_*>& args) {
  std::uint64_t w, e, m;
  mgr->is_fp_from_ubv(s, &w, &e, &m);
  return from_bv(mgr, s, args, w, Format(e, m), false);
}

const Term_* FpAsIEEEBvSimpl::operator()(
    TermManager* mgr, const Symbol* s, const std::vector<const Term_*>& args) {
  std::uint64_t e, m;
  QNumber bits;
  if (!mgr->is_fp_as_ieeebv(s, &e, &m) ||
      !mgr->is_number(args[0]->get_symbol(), &bits)) {
    return mgr->do_make_term(s, args);
  }
  // A floating-point numeral is already stored as its bit pattern, so only the type changes. The
  // width is one sign bit plus e plus m, for example 1 + 8 + 23 = 32.
  return mgr->make_bv_number(bits, 1 + e + m);
}

const Term_* FpFromIEEEBvSimpl::operator()(
    TermManager* mgr, const Symbol* s, const std::vector<const Term_*>& args) {
  std::uint64_t e, m;
  QNumber bits;
  if (!mgr->is_fp_from_ieeebv(s, &e, &m) ||
      !mgr->is_number(args[0]->get_symbol(), &bits)) {
    return mgr->do_make_term(s, args);
  }
  // The reverse step: the same bits are put under a floating-point type, without decoding or
  // rounding.
  return mgr->make_fp_bits_number(bits, e, m);
}

}  // namespace drvk::termsimpl
