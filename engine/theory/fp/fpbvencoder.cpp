/*
 * Translates floating-point atoms and terms of a source manager into bit-vector terms of a target
 * manager. The word builder supplies the operations the circuits are made of and computes them
 * directly when the operands are constants. The encoder walks a term bottom up without recursion,
 * caches one encoding per subterm and gathers two by-products: side conditions that the caller
 * must assert, and bit-vector subterms whose fresh constants still need bits. A trail of encoded
 * terms lets the caller retract an encoding together with what was encoded after it.
 */
#include "engine/theory/fp/fpbvencoder.h"

#include <cassert>
#include <sstream>

#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/fp/fpconstword.h"
#include "engine/utils/numbers.h"

namespace drvk::fp {

namespace {

using U = unsigned __int128;

// QNumber is built from a long, so the value is cut into pieces of 62 bits, which stay
// non-negative. For 2^62 + 5, `lo` is 5 and `hi` is 1, giving 1 * 2^62 + 5. A 128-bit value takes
// at most three pieces.
QNumber to_qnumber(U v) {
  const long lo = static_cast<long>(v & ((U{1} << 62) - 1));
  const U hi = v >> 62;
  if (hi == 0) return QNumber(lo);
  return to_qnumber(hi) * BVNumber::pow2(62) + QNumber(lo);
}

}  // namespace

// ---- Words as terms ----

TermWordBuilder::W TermWordBuilder::make(U v, unsigned w) {
  // The mask drops bits above the width, which callers such as `extract` rely on after shifting.
  return mgr_->make_bv_number(to_qnumber(v & ConstWordBuilder::mask(w)), w);
}

TermWordBuilder::W TermWordBuilder::num(std::uint64_t v, unsigned w) {
  // Shifting a 64-bit value by 64 or more is undefined, so from width 64 on `v` is taken whole.
  if (w < 64) v &= (std::uint64_t{1} << w) - 1;
  return mgr_->make_bv_number(to_qnumber(v), w);
}

unsigned TermWordBuilder::width(W x) const {
  std::uint64_t w = 0;
  mgr_->is_bv_type(x->get_type(), &w);
  return static_cast<unsigned>(w);
}

bool TermWordBuilder::const_value(W x, U* v) const {
  QNumber q;
  if (!mgr_->is_number(x->get_symbol(), &q)) return false;
  const unsigned w = width(x);
  // Wider numerals count as not constant; the callers then build an ordinary term.
  if (w > ConstWordBuilder::kMaxWidth) return false;
  if (q.fits_long()) {
    *v = static_cast<U>(static_cast<std::uint64_t>(q.get_long()));
    return true;
  }
  U r = 0;
  // Values too large for a long are read bit by bit.
  for (unsigned i = 0; i < w; ++i)
    if (BVNumber::test_bit(q, i)) r |= U{1} << i;
  *v = r;
  return true;
}

// Folds an operation over constants through the constant builder.
#define DRVK_FOLD1(op)                                          \
  do {                                                          \
    U vx;                                                       \
    if (const_value(x, &vx)) {                                  \
      const ConstWordBuilder cb;                                \
      const auto r = cb.op(ConstWordBuilder::mk(vx, width(x))); \
      return make(r.v, r.w);                                    \
    }                                                           \
  } while (false)
// A successful fold returns from the enclosing method, so the code after the macro sees at least
// one operand that is not a foldable constant. The operands must be named x and y.
#define DRVK_FOLD2(op)                                          \
  do {                                                          \
    U vx, vy;                                                   \
    if (const_value(x, &vx) && const_value(y, &vy)) {           \
      const ConstWordBuilder cb;                                \
      const auto r = cb.op(ConstWordBuilder::mk(vx, width(x)),  \
                           ConstWordBuilder::mk(vy, width(y))); \
      return make(r.v, r.w);                                    \
    }                                                           \
  } while (false)

TermWordBuilder::W TermWordBuilder::extract(W x, unsigned hi, unsigned lo) {
  if (lo == 0 && hi + 1 == width(x)) return x;
  U vx;
  // Bits 2 to 1 of 1101 (13): 13 >> 1 is 6, and the mask to two bits leaves 10 (2).
  if (const_value(x, &vx)) return make(vx >> lo, hi - lo + 1);
  return mgr_->make_bv_extract(hi, lo, x);
}
TermWordBuilder::W TermWordBuilder::concat(W x, W y) {
  // Each operand may fit the constant words while their concatenation does not, so the sum of
  // widths is tested before folding.
  if (width(x) + width(y) <= ConstWordBuilder::kMaxWidth) DRVK_FOLD2(concat);
  return mgr_->make_bv_concat(x, y);
}
TermWordBuilder::W TermWordBuilder::zext(W x, unsigned n) {
  if (n == 0) return x;
  U vx;
  if (const_value(x, &vx) && width(x) + n <= ConstWordBuilder::kMaxWidth)
    return make(vx, width(x) + n);
  // Also reached by constants whose extended width is too large to fold.
  return concat(num(0, n), x);
}
TermWordBuilder::W TermWordBuilder::sext(W x, unsigned n) {
  if (n == 0) return x;
  U vx;
  if (const_value(x, &vx) && width(x) + n <= ConstWordBuilder::kMaxWidth) {
    const auto r =
        ConstWordBuilder().sext(ConstWordBuilder::mk(vx, width(x)), n);
    return make(r.v, r.w);
  }
  return mgr_->make_bv_sign_extend(n, x);
}
TermWordBuilder::W TermWordBuilder::bnot(W x) {
  DRVK_FOLD1(bnot);
  return mgr_->make_bv_not(x);
}
TermWordBuilder::W TermWordBuilder::band(W x, W y) {
  DRVK_FOLD2(band);
  U v;
  const U all = ConstWordBuilder::mask(width(x));
  // Tries each operand as the constant: zero absorbs the other, all ones gives the other back. So
  // x & 1111 is x at width 4.
  for (int k = 0; k < 2; ++k) {
    W c = k == 0 ? x : y, o = k == 0 ? y : x;
    if (const_value(c, &v)) {
      if (v == 0) return c;
      if (v == all && width(x) <= 128) return o;
    }
  }
  if (x == y) return x;
  return mgr_->make_bv_and(x, y);
}
TermWordBuilder::W TermWordBuilder::bor(W x, W y) {
  DRVK_FOLD2(bor);
  U v;
  const U all = ConstWordBuilder::mask(width(x));
  // The dual of `band`: zero gives the other operand, all ones absorbs it.
  for (int k = 0; k < 2; ++k) {
    W c = k == 0 ? x : y, o = k == 0 ? y : x;
    if (const_value(c, &v)) {
      if (v == 0) return o;
      if (v == all && width(x) <= 128) return c;
    }
  }
  if (x == y) return x;
  return mgr_->make_bv_or(x, y);
}
TermWordBuilder::W TermWordBuilder::bxor(W x, W y) {
  DRVK_FOLD2(bxor);
  return mgr_->make_bv_xor(x, y);
}
TermWordBuilder::W TermWordBuilder::add(W x, W y) {
  DRVK_FOLD2(add);
  U v;
  if (const_value(y, &v) && v == 0) return x;
  if (const_value(x, &v) && v == 0) return y;
  return mgr_->make_bv_add(x, y);
}
TermWordBuilder::W TermWordBuilder::sub(W x, W y) {
  DRVK_FOLD2(sub);
  U v;
  if (const_value(y, &v) && v == 0) return x;
  return mgr_->make_bv_sub(x, y);
}
TermWordBuilder::W TermWordBuilder::neg(W x) {
  DRVK_FOLD1(neg);
  return mgr_->make_bv_neg(x);
}
TermWordBuilder::W TermWordBuilder::mul(W x, W y) {
  DRVK_FOLD2(mul);
  return mgr_->make_bv_mul(x, y);
}
TermWordBuilder::W TermWordBuilder::udiv(W x, W y) {
  DRVK_FOLD2(udiv);
  return mgr_->make_bv_udiv(x, y);
}
TermWordBuilder::W TermWordBuilder::urem(W x, W y) {
  DRVK_FOLD2(urem);
  return mgr_->make_bv_urem(x, y);
}
TermWordBuilder::W TermWordBuilder::shl(W x, W y) {
  DRVK_FOLD2(shl);
  return mgr_->make_bv_lshl(x, y);
}
TermWordBuilder::W TermWordBuilder::lshr(W x, W y) {
  DRVK_FOLD2(lshr);
  return mgr_->make_bv_lshr(x, y);
}
TermWordBuilder::W TermWordBuilder::ashr(W x, W y) {
  DRVK_FOLD2(ashr);
  return mgr_->make_bv_ashr(x, y);
}
TermWordBuilder::W TermWordBuilder::eq(W x, W y) {
  DRVK_FOLD2(eq);
  // The same term is equal to itself whatever its value; the answer is a one-bit word, not a
  // Boolean.
  if (x == y) return num(1, 1);
  return mgr_->make_bv_comp(x, y);
}
// Comparisons as words: the borrow of the subtraction, so that no Boolean
// enters the circuits.
TermWordBuilder::W TermWordBuilder::ult(W x, W y) {
  DRVK_FOLD2(ult);
  const unsigned w = width(x);
  // One extra bit catches the borrow. At width 3, 3 - 5 over four bits is 1110, whose top bit 1
  // means less; 5 - 3 is 0010, whose top bit is 0.
  return extract(sub(zext(x, 1), zext(y, 1)), w, w);
}
TermWordBuilder::W TermWordBuilder::slt(W x, W y) {
  DRVK_FOLD2(slt);
  const unsigned w = width(x);
  // Inverting the sign bit turns signed order into unsigned order: at width 3, -1 (111) becomes
  // 011 and 0 (000) becomes 100, so -1 stays below 0. A one-bit word has no lower part, and `w -
  // 2` would wrap around.
  auto flip = [&](W t) {
    const W top = bnot(extract(t, w - 1, w - 1));
    return w == 1 ? top : concat(top, extract(t, w - 2, 0));
  };
  return ult(flip(x), flip(y));
}

#undef DRVK_FOLD1
#undef DRVK_FOLD2

// ---- The encoder ----

FpBvEncoder::FpBvEncoder(TermManager* src, TermManager* tgt,
                         const Configuration::Theory::Fp* config)
    : src_(src), tgt_(tgt), config_(config), b_(tgt), c_(b_) {
  // The rounding-mode constants of the source are recognised by their
  // symbols, so that encoding makes no term of the source manager.
  for (int k = 0; k < 4; ++k)
    rm_codes_[k] = b_.num(static_cast<unsigned>(k), 2);
}

// A mode that is not one of the four constants, such as a variable, gives -1.
int FpBvEncoder::rounding_code(const Term_* t) const {
  const Symbol* s = t->get_symbol();
  if (src_->is_fprounding_even(s)) return kRNE;
  if (src_->is_fprounding_zero(s)) return kRTZ;
  if (src_->is_fprounding_plus_inf(s)) return kRTP;
  if (src_->is_fprounding_minus_inf(s)) return kRTN;
  return -1;
}

const Term_* FpBvEncoder::get_cached(const Term_* t) const {
  auto it = cache_.find(t);
  return it == cache_.end() ? nullptr : it->second;
}

const Term_* FpBvEncoder::enc(const Term_* t) const {
  const Term_* r = get_cached(t);
  assert(r != nullptr);
  return r;
}

bool FpBvEncoder::get_new_bv_terms(std::vector<const Term_*>& out) {
  if (new_bv_terms_.empty()) return false;
  out.swap(new_bv_terms_);
  // After the swap this list holds what the caller's vector had before, which must not be reported
  // as new.
  new_bv_terms_.clear();
  return true;
}

// Drops everything from the trail position where the encoding of `t` began. With trail a, x, b, y
// and b starting at 2, retracting b removes y and b. A term first met inside another has no start
// position, so retracting it does nothing and it lives as long as its root.
void FpBvEncoder::retract_upto(const Term_* t) {
  auto it = heads_.find(t);
  if (it == heads_.end()) return;
  const std::size_t at = it->second;
  while (trail_.size() > at) {
    const Term_* u = trail_.back();
    trail_.pop_back();
    cache_.erase(u);
    heads_.erase(u);
  }
}

void FpBvEncoder::unsupported(const Term_* t) const {
  std::ostringstream out;
  out << "unsupported: " << outterm{src_, t};
  throw error(out.str());
}

const Term_* FpBvEncoder::fresh(const char* stem, unsigned width) {
  // The fourth character picks the counter: "fp.r" has its own, while "fp.f" and "fp.bv" share
  // one, giving for example .fp.f0 and then .fp.bv1.
  std::uint32_t& counter = stem[3] == 'r' ? rm_counter_ : const_counter_;
  const std::string name = std::string(".") + stem + std::to_string(counter++);
  return tgt_->make_constant(
      tgt_->make_unique_symbol(name, tgt_->get_bv_type(width)));
}

const Term_* FpBvEncoder::to_bool(const Term_* bit) {
  return tgt_->make_equal(bit, b_.num(1, 1));
}

const Term_* FpBvEncoder::fresh_fp(FpFormat f) {
  const Term_* x = fresh("fp.f", f.width());
  // Many bit patterns mean NaN. This condition lets a fresh value be NaN only as the one chosen
  // word, so that equality of words agrees with equality of values.
  side_.push_back(tgt_->make_or(tgt_->make_equal(c_.is_nan(x, f), b_.num(0, 1)),
                                tgt_->make_equal(x, c_.nan_word(f))));
  return x;
}

FpFormat FpBvEncoder::format_of(const Term_* t) const {
  std::uint64_t e = 0, m = 0;
  const bool ok = src_->is_fp_type(t->get_type(), &e, &m);
  assert(ok);
  (void)ok;
  // `m` leaves out the hidden bit, hence the `m + 1` in the message: single precision has e = 8
  // and m = 23 and prints as 8 24.
  if (e < 2 || m < 2 || e > 30 || m > 1 << 20) {
    std::ostringstream out;
    out << "unsupported floating-point format (_ FloatingPoint " << e << " "
        << m + 1 << ") in " << outterm{src_, t};
    throw error(out.str());
  }
  return {static_cast<unsigned>(e), static_cast<unsigned>(m)};
}

// The circuits receive the mode both as a word and as this code, where -1 means that the mode is
// not known while encoding.
int FpBvEncoder::rm_const(const Term_* word) const {
  U v;
  return b_.const_value(word, &v) ? static_cast<int>(v) : -1;
}

const Term_* FpBvEncoder::get_bv_encoding(const Term_* t,
                                          std::vector<const Term_*>* side) {
  side_.clear();
  if (const Term_* r = get_cached(t)) {
    // The side conditions were handed over when the term was first encoded, so a repeated request
    // returns none.
    side->clear();
    return r;
  }
  stack_.clear();
  stack_.push_back(t);
  // The root goes on the trail before its subterms although it is encoded last. Otherwise
  // `retract_upto` on it would leave those subterms cached.
  heads_[t] = trail_.size();
  trail_.push_back(t);
  while (!stack_.empty()) {
    const Term_* u = stack_.back();
    // A shared argument can be stacked more than once; for a sum of `a` and `a`, the second copy
    // is found cached and popped.
    if (get_cached(u) != nullptr) {
      stack_.pop_back();
      continue;
    }
    const SymbolTag::tag tag = src_->get_tag(u->get_symbol());
    // The walk does not enter these terms: their arguments get no encoding, and the term itself is
    // treated as a unit by `encode`.
    const bool leaf = u->get_arity() == 0 || tag == SymbolTag::UNKNOWN ||
                      tag == SymbolTag::ITE || tag == SymbolTag::ARRAY_READ ||
                      src_->is_bv_type(u->get_type());
    bool ready = true;
    if (!leaf)
      for (const Term_* a : *u)
        if (get_cached(a) == nullptr) {
          stack_.push_back(a);
          ready = false;
        }
    // The term stays on the stack below its arguments and is visited again once they are cached.
    if (!ready) continue;
    stack_.pop_back();
    const Term_* r = encode(u);
    cache_[u] = r;
    if (u != t) trail_.push_back(u);
  }
  side->swap(side_);
  side_.clear();
  return enc(t);
}

const Term_* FpBvEncoder::encode(const Term_* t) {
  const Symbol* s = t->get_symbol();
  const SymbolTag::tag tag = src_->get_tag(s);
  const Type* ty = t->get_type();
  auto arg = [&](std::size_t i) { return enc(t->get_child(i)); };
  auto argf = [&](std::size_t i) { return format_of(t->get_child(i)); };
  // Leaves.
  std::uint64_t bw = 0;
  if (src_->is_bv_type(ty, &bw)) {
    QNumber q;
    // A numeral already has its bits. Other bit-vector terms, whatever their operator, become
    // constants queued for `get_new_bv_terms`.
    if (src_->is_number(s, &q)) return tgt_->make_bv_number(q, bw);
    const Term_* x = fresh("fp.bv", static_cast<unsigned>(bw));
    new_bv_terms_.push_back(t);
    return x;
  }
  if (ty == src_->get_fprounding_type()) {
    const int code = rounding_code(t);
    if (code >= 0) return rm_codes_[code];
    return fresh("fp.r", 2);
  }
  switch (tag) {
    case SymbolTag::EQ: {
      const Type* at = t->get_child(0)->get_type();
      if (!src_->is_fp_type(at) && at != src_->get_fprounding_type() &&
          !src_->is_bv_type(at))
        unsupported(t->get_child(1));
      // Equality of words: NaN equals itself and +0 differs from -0. FP_EQ below goes through a
      // circuit because IEEE equality decides both the other way.
      return tgt_->make_equal(arg(0), arg(1));
    }
    case SymbolTag::FP_EQ:
      return to_bool(c_.fp_eq(arg(0), arg(1), argf(0)));
    case SymbolTag::FP_LT:
      return to_bool(c_.fp_lt(arg(0), arg(1), argf(0)));
    case SymbolTag::FP_LE:
      return to_bool(c_.fp_le(arg(0), arg(1), argf(0)));
    case SymbolTag::FP_ISNAN:
      return to_bool(c_.is_nan(arg(0), argf(0)));
    case SymbolTag::FP_ISINF:
      return to_bool(c_.is_inf(arg(0), argf(0)));
    case SymbolTag::FP_ISZERO:
      return to_bool(c_.is_zero(arg(0), argf(0)));
    case SymbolTag::FP_ISSUBNORMAL:
      return to_bool(c_.is_subnormal(arg(0), argf(0)));
    case SymbolTag::FP_ISNORMAL:
      return to_bool(c_.is_normal(arg(0), argf(0)));
    case SymbolTag::FP_ISNEG:
      return to_bool(c_.is_neg(arg(0), argf(0)));
    case SymbolTag::FP_ISPOS:
      return to_bool(c_.is_pos(arg(0), argf(0)));
    case SymbolTag::FP_NEG:
      return c_.neg(arg(0), argf(0));
    case SymbolTag::FP_ABS:
      return c_.abs(arg(0), argf(0));
    case SymbolTag::FP_MIN:
    case SymbolTag::FP_MAX: {
      const FpFormat f = argf(0);
      const bool is_max = tag == SymbolTag::FP_MAX;
      // Without a configuration mode 0 applies. In mode 4 the zero case is a fresh value, so the
      // formula does not fix it.
      const int mode = config_ == nullptr ? 0 : config_->minmax_zero_mode;
      if (mode < 0 || mode > 4)
        throw error("unknown semantics for fp.min/fp.max");
      const Term_* zc = mode == 4
                            ? fresh_fp(f)
                            : c_.zero_case(arg(0), arg(1), f, is_max, mode);
      return c_.min_max(arg(0), arg(1), f, is_max, zc);
    }
    case SymbolTag::FP_ADD:
    case SymbolTag::FP_SUB:
      // Argument 0 of a rounded operation is the rounding mode, so operands, and the format read
      // from them, start at 1.
      return c_.add(arg(0), rm_const(arg(0)), arg(1), arg(2), argf(1),
                    tag == SymbolTag::FP_SUB);
    case SymbolTag::FP_MUL:
      return c_.mul(arg(0), rm_const(arg(0)), arg(1), arg(2), argf(1));
    case SymbolTag::FP_DIV:
      return c_.div(arg(0), rm_const(arg(0)), arg(1), arg(2), argf(1));
    case SymbolTag::FP_SQRT:
      return c_.sqrt(arg(0), rm_const(arg(0)), arg(1), argf(1));
    case SymbolTag::FP_ROUND_TO_INT:
      return c_.round_to_integral(arg(0), rm_const(arg(0)), arg(1), argf(1));
    case SymbolTag::FP_CAST: {
      const FpFormat from = argf(1), to = format_of(t);
      // Nothing is rounded between equal formats, so the mode is ignored.
      if (from.e == to.e && from.m == to.m) return arg(1);
      return c_.cast(arg(0), rm_const(arg(0)), arg(1), from, to);
    }
    case SymbolTag::FP_FROM_UBV:
    case SymbolTag::FP_FROM_SBV:
      // The operand is a plain bit-vector, so the format comes from the result type.
      return c_.from_bv(arg(0), rm_const(arg(0)), arg(1), format_of(t),
                        tag == SymbolTag::FP_FROM_SBV);
    case SymbolTag::FP_FROM_IEEEBV:
      return c_.from_ieee(arg(0), format_of(t));
    default:
      break;
  }
  if (src_->is_fp_type(ty)) {
    const FpFormat f = format_of(t);
    QNumber q;
    // The number of a floating-point constant is its bit pattern, which becomes the word
    // unchanged.
    if (src_->is_number(s, &q)) return tgt_->make_bv_number(q, f.width());
    return fresh_fp(f);
  }
  unsupported(t);
}

}  // namespace drvk::fp
