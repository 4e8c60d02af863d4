// The floating-point operators of SMT-LIB 2. Formats follow SMT-LIB's
// indices (the significand width counts the hidden bit); the term manager
// takes the stored width, one less.
#include <cstring>

#include "engine/smtlib/smtlibhandlers.h"
#include "engine/terms/termmanager.h"
#include "engine/utils/ieeefloat.h"

namespace drvk {

namespace {

using Handler = SmtLibTermParser::SymbolHandler;
using TermList = SmtLibTermParser::TermList;
using IndexList = SmtLibTermParser::IndexList;

// The two format indices (e, s) as (e, s - 1); both must be at least 1 so
// that s - 1 cannot wrap.
TermManager::FPFormat read_format(const Handler& h, const char* op,
                                  const IndexList& idx) {
  // The count is checked first, so that the two reads below find their indices.
  h.check_idx_arity(op, 2, idx);
  const int e = h.check_idx_int(op, idx, 0);
  const int s = h.check_idx_int(op, idx, 1);
  if (e < 1) raise_positive_index(op, idx, 0);
  if (s < 1) raise_positive_index(op, idx, 1);
  // Both values are at least 1 here, so neither cast can turn a negative number into a huge width.
  // Indices 8 and 24 give exponent width 8 and stored width 23.
  return {static_cast<unsigned long>(e), static_cast<unsigned long>(s - 1)};
}

// Defines a handler for an operator with a fixed number of arguments and no indices. `body` is an
// expression over `mgr` and `a`, and it is evaluated after the arity check, so it may use a[0] to
// a[n - 1]. The count `n` must cover every argument that the body reads.
#define DRVK_FP_N(Class, op, n, body)                                          \
  class Class : public Handler {                                               \
   public:                                                                     \
    const Term_* operator()(TermManager& mgr, const std::string&, const Type*, \
                            const TermList& a) const override {                \
      check_arity(op, n, a, true);                                             \
      return body;                                                             \
    }                                                                          \
  };
// For the arithmetic operators, the square root and the rounding to an integral value, SMT-LIB
// puts the rounding mode first, so fp.add takes three arguments for two operands. The minimum,
// maximum, sign operations and classification tests do not round and count only their operands.
DRVK_FP_N(FpAddHandler, "fp.add", 3, mgr.make_fp_add(a[0], a[1], a[2]))
DRVK_FP_N(FpSubHandler, "fp.sub", 3, mgr.make_fp_sub(a[0], a[1], a[2]))
DRVK_FP_N(FpMulHandler, "fp.mul", 3, mgr.make_fp_mul(a[0], a[1], a[2]))
DRVK_FP_N(FpDivHandler, "fp.div", 3, mgr.make_fp_div(a[0], a[1], a[2]))
DRVK_FP_N(FpSqrtHandler, "fp.sqrt", 2, mgr.make_fp_sqrt(a[0], a[1]))
DRVK_FP_N(FpRoundToIntHandler, "fp.roundToIntegral", 2,
          mgr.make_fp_round_to_int(a[0], a[1]))
DRVK_FP_N(FpMinHandler, "fp.min", 2, mgr.make_fp_min(a[0], a[1]))
DRVK_FP_N(FpMaxHandler, "fp.max", 2, mgr.make_fp_max(a[0], a[1]))
DRVK_FP_N(FpNegHandler, "fp.neg", 1, mgr.make_fp_neg(a[0]))
DRVK_FP_N(FpAbsHandler, "fp.abs", 1, mgr.make_fp_abs(a[0]))
DRVK_FP_N(FpAsIEEEBvHandler, "fp.as_ieee_bv", 1, mgr.make_fp_as_ieeebv(a[0]))
DRVK_FP_N(FpIsNaNHandler, "fp.isNaN", 1, mgr.make_fp_isnan(a[0]))
DRVK_FP_N(FpIsInfHandler, "fp.isInfinite", 1, mgr.make_fp_isinf(a[0]))
DRVK_FP_N(FpIsZeroHandler, "fp.isZero", 1, mgr.make_fp_iszero(a[0]))
DRVK_FP_N(FpIsSubnormalHandler, "fp.isSubnormal", 1,
          mgr.make_fp_issubnormal(a[0]))
DRVK_FP_N(FpIsNormalHandler, "fp.isNormal", 1, mgr.make_fp_isnormal(a[0]))
DRVK_FP_N(FpIsPositiveHandler, "fp.isPositive", 1, mgr.make_fp_ispos(a[0]))
DRVK_FP_N(FpIsNegativeHandler, "fp.isNegative", 1, mgr.make_fp_isneg(a[0]))
#undef DRVK_FP_N

#define DRVK_FP_CHAIN(Class, op, rel)                                          \
  class Class : public Handler {                                               \
   public:                                                                     \
    const Term_* operator()(TermManager& mgr, const std::string&, const Type*, \
                            const TermList& a) const override {                \
      check_arity(op, 2, a, false);                                            \
      const Term_* r = nullptr;                                                \
      for (std::size_t i = 1; i < a.size(); ++i) {                             \
        const Term_* x = a[i - 1];                                             \
        const Term_* y = a[i];                                                 \
        const Term_* c = rel;                                                  \
        r = r == nullptr ? c : mgr.make_and(r, c);                             \
      }                                                                        \
      return r;                                                                \
    }                                                                          \
  };
DRVK_FP_CHAIN(FpEqHandler, "fp.eq", mgr.make_fp_equal(x, y))
DRVK_FP_CHAIN(FpLtHandler, "fp.lt", mgr.make_fp_lt(x, y))
DRVK_FP_CHAIN(FpLeHandler, "fp.leq", mgr.make_fp_le(x, y))
DRVK_FP_CHAIN(FpGtHandler, "fp.gt", mgr.make_fp_lt(y, x))
DRVK_FP_CHAIN(FpGeHandler, "fp.geq", mgr.make_fp_le(y, x))
#undef DRVK_FP_CHAIN

// Special constants: no arguments, two format indices.
enum class Special { nan, pinf, minf, pzero, mzero };

// One handler class serves the five constants; `K` selects the value at compile time. The format
// comes from the indices alone, as in (_ NaN 8 24), so any argument is an error.
template <Special K>
class FpSpecialHandler : public Handler {
 public:
  // Keeps the pointer without copying the text, so the name must live as long as the handler.
  // make_fp_handler passes string literals, which do.
  explicit FpSpecialHandler(const char* op) : op_(op) {}
  const Term_* operator()(TermManager& mgr, const std::string&, const Type*,
                          const IndexList& idx,
                          const TermList& a) const override {
    check_arity(op_, 0, a, true);
    const auto f = read_format(*this, op_, idx);
    // The manager has its own constructors for NaN and the infinities. The two zeros leave the
    // switch and are built from their bits below.
    switch (K) {
      case Special::nan:
        return mgr.make_fp_nan(f.exp_width, f.mant_width);
      case Special::pinf:
        return mgr.make_fp_plus_inf(f.exp_width, f.mant_width);
      case Special::minf:
        return mgr.make_fp_minus_inf(f.exp_width, f.mant_width);
      default:
        break;
    }
    // Checks the format before the value is made.
    mgr.get_fp_type(f.exp_width, f.mant_width);
    // Zero is exact in every format, so the rounding mode given here has no influence on the
    // result.
    IEEEFloat z(f, IEEEFloat::ROUND_EVEN);
    // The argument selects the negative zero. In a format with widths 5 and 10, +zero has the bits
    // 0, while -zero has only the sign bit set, which is 32768.
    z.self_zero(K == Special::mzero);
    return mgr.make_fp_bits_number(z.get_bits(), f.exp_width, f.mant_width);
  }

 private:
  // Used only for the messages of the arity and index checks.
  const char* op_;
};
using FpNaNHandler = FpSpecialHandler<Special::nan>;
using FpPInfHandler = FpSpecialHandler<Special::pinf>;
using FpMInfHandler = FpSpecialHandler<Special::minf>;
using FpPZeroHandler = FpSpecialHandler<Special::pzero>;
using FpMZeroHandler = FpSpecialHandler<Special::mzero>;

// Both conversions to bit-vectors share this class. `Signed` selects the name shown in errors and
// the constructor; the checks are the same.
template <bool Signed>
class FpToBvHandler : public Handler {
 public:
  const Term_* operator()(TermManager& mgr, const std::string&, const Type*,
                          const IndexList& idx,
                          const TermList& a) const override {
    const char* op = Signed ? "fp.to_sbv" : "fp.to_ubv";
    check_arity(op, 2, a, true);
    check_idx_arity(op, 1, idx);
    const int w = check_idx_int(op, idx, 0);
    // The single index is the width of the resulting bit-vector, and a vector of width 0 does not
    // exist.
    if (w < 1) raise_positive_index(op, idx, 0);
    return Signed ? mgr.make_fp_to_sbv(w, a[0], a[1])
                  : mgr.make_fp_to_ubv(w, a[0], a[1]);
  }
};
using FpToSBvHandler = FpToBvHandler<true>;
using FpToUBvHandler = FpToBvHandler<false>;

// Converts a bit-vector read as an unsigned number, with the rounding mode as the first argument.
// It differs from to_fp with the same arguments in the reading of the top bit: #xff stands for 255
// here and for -1 there.
class ToFpUnsignedHandler : public Handler {
 public:
  const Term_* operator()(TermManager& mgr, const std::string&, const Type*,
                          const IndexList& idx,
                          const TermList& a) const override {
    const auto f = read_format(*this, "to_fp_unsigned", idx);
    check_arity("to_fp_unsigned", 2, a, true);
    return mgr.make_fp_from_ubv(f.exp_width, f.mant_width, a[0], a[1]);
  }
};

// SMT-LIB overloads to_fp, so the conversion is chosen by the number and the types of the
// arguments. One bit-vector is taken as the bits of a float; a rounding mode followed by a float,
// a number or a bit-vector is a conversion by value. Any other combination is an error.
class ToFpHandler : public Handler {
 public:
  const Term_* operator()(TermManager& mgr, const std::string&, const Type*,
                          const IndexList& idx,
                          const TermList& a) const override {
    const auto f = read_format(*this, "to_fp", idx);
    const std::uint64_t e = f.exp_width;
    const std::uint64_t m = f.mant_width;
    // This form reinterprets bits and therefore takes no rounding mode.
    if (a.size() == 1 && mgr.is_bv_type(a[0]->get_type())) {
      return mgr.make_fp_from_ieeebv(e, m, a[0]);
    }
    if (a.size() == 2 && a[0]->get_type() == mgr.get_fprounding_type()) {
      const Term_* rm = a[0];
      const Term_* x = a[1];
      if (mgr.is_fp_type(x->get_type())) return mgr.make_fp_cast(e, m, rm, x);
      // A number has to be a literal, because its value is rounded while the term is being built.
      // is_number stores that value in `v`.
      if (mgr.is_subtype(x->get_type(), mgr.get_real_type())) {
        QNumber v;
        if (!mgr.is_number(x->get_symbol(), &v)) {
          SmtLibTermParser::raise_error(
              "ERROR: fprat argument 2 must be a positive rational literal (" +
              x->to_shallow_str() + " given)");
        }
        // The order of this table matters: the equalities and the rounded values below refer to
        // the modes by position.
        const Term_* r[4] = {
            mgr.make_fprounding_even(), mgr.make_fprounding_zero(),
            mgr.make_fprounding_plus_inf(), mgr.make_fprounding_minus_inf()};
        // If the mode is one of these constants, a single rounding is enough. The comparison is by
        // pointer, as the manager shares equal terms.
        for (const Term_* c : r) {
          if (rm == c) return mgr.make_fp_rat_number(v, e, m, rm);
        }
        // The mode is not a known constant, so the literal is rounded once for each entry and the
        // mode picks the result at solving time. For 1/3, rounding to zero and to minus infinity
        // give the neighbour below, and rounding to plus infinity gives the one above.
        const Term_* q1 = mgr.make_equal(rm, r[0]);
        const Term_* q2 = mgr.make_equal(rm, r[1]);
        const Term_* q3 = mgr.make_equal(rm, r[2]);
        const Term_* f1 = mgr.make_fp_rat_number(v, e, m, r[0]);
        const Term_* f2 = mgr.make_fp_rat_number(v, e, m, r[1]);
        const Term_* f3 = mgr.make_fp_rat_number(v, e, m, r[2]);
        const Term_* f4 = mgr.make_fp_rat_number(v, e, m, r[3]);
        // The last entry has no equality of its own; its value is the final else branch.
        return mgr.make_term_ite(
            q1, f1, mgr.make_term_ite(q2, f2, mgr.make_term_ite(q3, f3, f4)));
      }
      // With a rounding mode, the bit-vector is read as a signed number in two's complement.
      if (mgr.is_bv_type(x->get_type())) {
        return mgr.make_fp_from_sbv(e, m, rm, x);
      }
    }
    // Must not return, as no value follows it. It is reached, for example, when the first of two
    // arguments is not a rounding mode.
    SmtLibTermParser::raise_error("wrong arguments for to_fp");
  }
};

// Builds a float from its three fields: sign, exponent and significand. There are no indices; the
// format follows from the widths of the arguments.
class FpNumHandler : public Handler {
 public:
  const Term_* operator()(TermManager& mgr, const std::string&, const Type*,
                          const TermList& a) const override {
    check_arity("fp", 3, a, true);
    // Filled by the type checks in the loop. Each argument has to be a bit-vector before its width
    // can be used, and errors count the arguments from 1.
    std::uint64_t w[3];
    for (int i = 0; i < 3; ++i) {
      if (!mgr.is_bv_type(a[i]->get_type(), &w[i])) {
        throw Exception("ERROR: fp argument " + std::to_string(i + 1) +
                            " must be a bit-vector term (" +
                            a[i]->to_shallow_str() + " given)",
                        true);
      }
    }
    if (w[0] != 1) {
      SmtLibTermParser::raise_error("ERROR: fp argument 1 must have width 1");
    }
    const std::uint64_t e = w[1];
    // The third field already lacks the hidden bit, so its width is used without subtracting one.
    // Fields of 1, 8 and 23 bits make a Float32.
    const std::uint64_t m = w[2];
    QNumber s, x, y;
    // When the three fields are literals, the value is computed at once and becomes a constant
    // instead of a conversion term.
    if (mgr.is_number(a[0]->get_symbol(), &s) &&
        mgr.is_number(a[1]->get_symbol(), &x) &&
        mgr.is_number(a[2]->get_symbol(), &y)) {
      // Joins the fields as sign, exponent, significand from the top bit down. Each sum relies on
      // the field being smaller than the power of two just shifted in, so that nothing carries
      // into the field above. With widths 5 and 10 and fields 1, 16 and 0, the steps give 1, 32,
      // 48 and 49152, which is -2.0 in Float16.
      mpz_class bits = s.to_mpq().get_num();
      bits <<= static_cast<mp_bitcnt_t>(e);
      bits += x.to_mpq().get_num();
      bits <<= static_cast<mp_bitcnt_t>(m);
      bits += y.to_mpq().get_num();
      return mgr.make_fp_bits_number(QNumber(bits, mpz_class(1)), e, m);
    }
    // The same layout for fields that are not literals: the concatenation has 1 + e + m bits with
    // the sign on top.
    return mgr.make_fp_from_ieeebv(
        e, m, mgr.make_bv_concat(a[0], mgr.make_bv_concat(a[1], a[2])));
  }
};

// The names that make_fp_handler understands, ended by a null pointer so that a caller can walk
// the list without a length. A name added here needs a matching branch there, or it would receive
// the handler at the end of that function.
const char* const kNames[] = {"fp.add",
                              "fp.sub",
                              "fp.mul",
                              "fp.div",
                              "fp.sqrt",
                              "fp.neg",
                              "fp.eq",
                              "fp.lt",
                              "fp.leq",
                              "fp.gt",
                              "fp.geq",
                              "fp",
                              "NaN",
                              "+oo",
                              "-oo",
                              "+zero",
                              "-zero",
                              "to_fp",
                              "to_fp_unsigned",
                              "fp.to_sbv",
                              "fp.to_ubv",
                              "fp.as_ieee_bv",
                              "fp.isNaN",
                              "fp.isInfinite",
                              "fp.isZero",
                              "fp.isSubnormal",
                              "fp.isNormal",
                              "fp.roundToIntegral",
                              "fp.abs",
                              "fp.min",
                              "fp.max",
                              "fp.isPositive",
                              "fp.isNegative",
                              nullptr};

}  // namespace

// Returns the static table itself, so the caller must not free it.
const char* const* fp_handler_names() { return kNames; }

// Creates a new handler on each call, and the caller takes ownership. The name must not be null
// and is expected to come from the list above, since an unknown name is not reported.
SmtLibTermParser::SymbolHandler* make_fp_handler(const char* n) {
  // Compares the text and not the pointers, so a name that was read from a script matches as well.
  auto is = [n](const char* s) { return std::strcmp(n, s) == 0; };
  if (is("fp.add")) return new FpAddHandler;
  if (is("fp.sub")) return new FpSubHandler;
  if (is("fp.mul")) return new FpMulHandler;
  if (is("fp.div")) return new FpDivHandler;
  if (is("fp.sqrt")) return new FpSqrtHandler;
  if (is("fp.neg")) return new FpNegHandler;
  // The five comparisons accept two or more arguments and join the neighbouring pairs: (fp.lt a b
  // c) means a < b and b < c. With two arguments the result is the bare comparison.
  if (is("fp.eq")) return new FpEqHandler;
  if (is("fp.lt")) return new FpLtHandler;
  if (is("fp.leq")) return new FpLeHandler;
  // Greater-than is built as less-than with the operands exchanged, not as a negated comparison.
  // If an operand is NaN, fp.gt must be false, while the negation of fp.leq would be true.
  if (is("fp.gt")) return new FpGtHandler;
  if (is("fp.geq")) return new FpGeHandler;
  if (is("fp")) return new FpNumHandler;
  // The constants receive their own name because one class serves several of them and has to name
  // the right one in errors.
  if (is("NaN")) return new FpNaNHandler("NaN");
  if (is("+oo")) return new FpPInfHandler("+oo");
  if (is("-oo")) return new FpMInfHandler("-oo");
  if (is("+zero")) return new FpPZeroHandler("+zero");
  if (is("-zero")) return new FpMZeroHandler("-zero");
  if (is("to_fp")) return new ToFpHandler;
  if (is("to_fp_unsigned")) return new ToFpUnsignedHandler;
  if (is("fp.to_sbv")) return new FpToSBvHandler;
  if (is("fp.to_ubv")) return new FpToUBvHandler;
  if (is("fp.as_ieee_bv")) return new FpAsIEEEBvHandler;
  if (is("fp.isNaN")) return new FpIsNaNHandler;
  if (is("fp.isInfinite")) return new FpIsInfHandler;
  if (is("fp.isZero")) return new FpIsZeroHandler;
  if (is("fp.isSubnormal")) return new FpIsSubnormalHandler;
  if (is("fp.isNormal")) return new FpIsNormalHandler;
  if (is("fp.roundToIntegral")) return new FpRoundToIntHandler;
  if (is("fp.abs")) return new FpAbsHandler;
  if (is("fp.min")) return new FpMinHandler;
  if (is("fp.max")) return new FpMaxHandler;
  if (is("fp.isPositive")) return new FpIsPositiveHandler;
  // fp.isNegative is the one listed name without a test of its own; it is what remains after the
  // others.
  return new FpIsNegativeHandler;
}

}  // namespace drvk
