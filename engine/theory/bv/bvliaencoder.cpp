// The encoding of bit-vectors into linear integer arithmetic. A term of
// width w is its unsigned value v, 0 <= v <= 2^w - 1. Modular reduction is
// an explicit count of wrap-arounds: (bvadd x y) is vx + vy - 2^w*s with
// 0 <= s <= 1. Operations with a constant operand stay linear (a product
// by c, a floor of a quotient by c, a congruence modulo c, slices along the
// runs of equal bits of a constant); operations of two non-constant
// operands get a ranged result variable in the main encoding and their
// exact definition, over the operands' bits, in the deferred list.
//
// The encoding is exact apart from its opaque leaves and constant zero
// divisors: sums and products by constants are ranged, so the count of
// wrap-arounds is the modular one; a negative sign given to a magnitude of
// 0 yields 0 (the negation is reduced modulo 2^w); and a divisor of 0 in
// the deferred division gives the hardware results (all ones for the
// quotient, the dividend for the remainder).

#include "engine/theory/bv/bvliaencoder.h"

#include <string>

#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/terms/termvisitor.h"

namespace drvk::bv::lazy {

namespace {

QNumber pow2(std::uint64_t w) { return BVNumber::pow2(w); }

}  // namespace

// Constraints go to the main list until a deferred block redirects them. get_lia_encoding passes
// one manager as both source and target, so nothing here may rely on the two being different.
BvLiaEncoder::BvLiaEncoder(TermManager* source, TermManager* target)
    : src_(source), tgt_(target), sink_(&main_) {}

// ---- Target builders ----

const Term_* BvLiaEncoder::num(const QNumber& q) { return tgt_->make_number(q); }
const Term_* BvLiaEncoder::plus(const Term_* a, const Term_* b) {
  return tgt_->make_plus(a, b);
}
const Term_* BvLiaEncoder::times(const QNumber& c, const Term_* x) {
  return tgt_->make_times(num(c), x);
}
const Term_* BvLiaEncoder::minus(const Term_* a, const Term_* b) {
  return plus(a, times(QNumber(-1), b));
}
const Term_* BvLiaEncoder::leq(const Term_* a, const Term_* b) {
  return tgt_->make_leq(a, b);
}
const Term_* BvLiaEncoder::eq(const Term_* a, const Term_* b) {
  return tgt_->make_equal(a, b);
}
const Term_* BvLiaEncoder::lnot(const Term_* a) { return tgt_->make_not(a); }
const Term_* BvLiaEncoder::land(const Term_* a, const Term_* b) {
  return tgt_->make_and(a, b);
}
const Term_* BvLiaEncoder::lor(const Term_* a, const Term_* b) {
  return tgt_->make_or(a, b);
}

// v may be null when only the test is wanted, as in visit.
bool BvLiaEncoder::source_number(const Term_* t, QNumber* v) const {
  return src_->is_number(t->get_symbol(), v);
}

bool BvLiaEncoder::target_number(const Term_* t, QNumber* v) const {
  return tgt_->is_number(t->get_symbol(), v);
}

// Overwrites an earlier entry for t, and returns e so that an encoder can store and return in one
// step.
const Term_* BvLiaEncoder::store(const Term_* t, const Term_* e) {
  cache_[t] = e;
  return e;
}

// ---- Core ----

std::pair<const Term_*, const Term_*> BvLiaEncoder::operator()(
    const Term_* phi) {
  // The constant true needs no walk and no constraints. Otherwise the first result is the encoding
  // of phi joined with the main constraints, and the second is the conjunction of the deferred
  // ones, or true if there are none.
  if (phi->get_symbol() == src_->get_true_symbol())
    return {tgt_->get_true_term(), tgt_->get_true_term()};
  TermVisitor<BvLiaEncoder> walk(this, true);
  walk.visit(phi, true);
  const Term_* m = get(phi);
  for (const Term_* c : main_) m = land(m, c);
  const Term_* d = tgt_->get_true_term();
  for (const Term_* c : deferred_) d = land(d, c);
  // Constraints are handed out once while the cache lives on. A later call that meets a cached
  // term reuses its encoding without repeating its ranges and definitions, so formulas from
  // earlier calls must stay in force beside the new one.
  main_.clear();
  deferred_.clear();
  return {m, d};
}

// Null means that t has not been encoded yet. encode_bv_plus relies on this to find leaves that it
// still has to walk.
const Term_* BvLiaEncoder::get(const Term_* t) const {
  auto it = const_cast<hsh::HashMap<const Term_*, const Term_*>&>(cache_).find(t);
  return it == cache_.end() ? nullptr : it->second;
}

// Gives 0 for a term that is not a bit-vector. The back-translation uses that 0 to tell Boolean
// operands from vectors.
std::uint64_t BvLiaEncoder::get_width(const Term_* t) const {
  std::uint64_t w = 0;
  return src_->is_bv_type(t->get_type(), &w) ? w : 0;
}

// Called twice for a term with operands. The first call (pre) returns 2 so that the children are
// encoded first, and the second builds the encoding from their cache entries. Leaves are encoded
// in the first call, which then returns 1, as it does for a cached term.
int BvLiaEncoder::visit(const Term_* t, bool pre) {
  // A shared subterm is encoded once, so its fresh variables and side constraints are not
  // duplicated.
  if (cache_.find(t) != cache_.end()) return 1;
  const SymbolTag::tag tag = src_->get_tag(t->get_symbol());
  if (pre) {
    switch (tag) {
      case SymbolTag::AND: case SymbolTag::OR: case SymbolTag::NOT:
      case SymbolTag::IFF: case SymbolTag::EQ: case SymbolTag::BV_CONCAT:
      case SymbolTag::BV_EXTRACT: case SymbolTag::BV_NOT:
      case SymbolTag::BV_AND: case SymbolTag::BV_OR: case SymbolTag::BV_XOR:
      case SymbolTag::BV_ULT: case SymbolTag::BV_SLT: case SymbolTag::BV_ULE:
      case SymbolTag::BV_SLE: case SymbolTag::BV_NEG: case SymbolTag::BV_ADD:
      case SymbolTag::BV_SUB: case SymbolTag::BV_MUL: case SymbolTag::BV_UDIV:
      case SymbolTag::BV_SDIV: case SymbolTag::BV_UREM:
      case SymbolTag::BV_SREM: case SymbolTag::BV_LSHL:
      case SymbolTag::BV_LSHR: case SymbolTag::BV_ASHR:
      case SymbolTag::BV_ZEXT: case SymbolTag::BV_SEXT:
        return 2;
      default:
        break;
    }
    if (source_number(t, nullptr))
      encode_bv_number(t);
    else
      encode_constant(t);
    return 1;
  }
  switch (tag) {
    case SymbolTag::AND:
      store(t, land(get(t->get_child(0)), get(t->get_child(1))));
      break;
    case SymbolTag::OR:
      store(t, lor(get(t->get_child(0)), get(t->get_child(1))));
      break;
    case SymbolTag::IFF:
      store(t, tgt_->make_iff(get(t->get_child(0)), get(t->get_child(1))));
      break;
    case SymbolTag::NOT: store(t, lnot(get(t->get_child(0)))); break;
    case SymbolTag::EQ: encode_equal(t); break;
    case SymbolTag::BV_ULT: encode_bv_leq(t, true, true); break;
    case SymbolTag::BV_SLT: encode_bv_leq(t, true, false); break;
    case SymbolTag::BV_ULE: encode_bv_leq(t, false, true); break;
    case SymbolTag::BV_SLE: encode_bv_leq(t, false, false); break;
    case SymbolTag::BV_CONCAT: encode_bv_concat(t); break;
    case SymbolTag::BV_EXTRACT: encode_bv_extract(t); break;
    case SymbolTag::BV_ZEXT: encode_bv_zext(t); break;
    case SymbolTag::BV_SEXT: encode_bv_sext(t); break;
    case SymbolTag::BV_NOT: encode_bv_not(t); break;
    case SymbolTag::BV_ADD: case SymbolTag::BV_SUB: encode_bv_plus(t); break;
    // Negation is encoded as 0 - x through the code for sums, which also reduces the case x = 0.
    // For w = 4, x = 3 gives 0 + (16 - 3) - 16*0 = 13, and x = 0 gives 0 + 16 - 16*1 = 0.
    case SymbolTag::BV_NEG: {
      const std::uint64_t w = get_width(t);
      const Term_* zero = src_->make_bv_number(0, w);
      const bool saved = src_->simplification_enabled;
      // Simplification is off while s is built, so that it stays a difference that encode_bv_plus
      // can take apart and is not rewritten into another form. The saved setting is put back right
      // after.
      src_->simplification_enabled = false;
      const Term_* s = src_->make_bv_sub(zero, t->get_child(0));
      src_->simplification_enabled = saved;
      // This zero is not a child of t, so the walk has not encoded it.
      encode_bv_number(zero);
      store(t, encode_bv_plus(s));
      break;
    }
    case SymbolTag::BV_MUL: encode_bv_times(t, true); break;
    case SymbolTag::BV_UDIV: case SymbolTag::BV_SDIV: encode_bv_div(t, true); break;
    case SymbolTag::BV_UREM: case SymbolTag::BV_SREM: encode_bv_rem(t, true); break;
    case SymbolTag::BV_AND: encode_bv_and(t, true); break;
    case SymbolTag::BV_OR: encode_bv_or(t, true); break;
    case SymbolTag::BV_XOR: encode_bv_xor(t, true); break;
    // Only the three shifts get here, since the first phase returns 2 for no other tag that lacks
    // a case above.
    default: encode_bv_shift(t, true); break;
  }
  return 2;
}

// Returns an integer term for bits hi..lo of t, both ends included. Despite its name it may return
// a number or the cached linear expression of t. A fresh variable is made only for a slice not
// seen before, and its range is pushed along with it.
const Term_* BvLiaEncoder::lia_variable(const Term_* t, std::uint64_t hi,
                                        std::uint64_t lo) {
  const std::uint64_t w = get_width(t);
  QNumber v;
  if (source_number(t, &v)) {
    // A slice of a number is the number of its bits.
    QNumber s(0);
    // Builds the value from the highest bit down. The decrement sits inside the test so that the
    // unsigned index can end at lo = 0. For v = 180 and bits 5..2 the bits are 1, 1, 0, 1 and the
    // result is 13.
    for (std::uint64_t i = hi + 1; i-- > lo;) {
      s += s;
      if (BVNumber::test_bit(v, i)) s += 1L;
    }
    return num(s);
  }
  // The whole of t is keyed by t itself, so that it shares the cache entry of the term. A proper
  // slice is keyed by its extract term, so a later visit to that extract finds the same variable.
  // The source manager may simplify the extract to a number, which is handled below.
  const Term_* key = lo == 0 && hi + 1 == w ? t : src_->make_bv_extract(hi, lo, t);
  if (const Term_* e = get(key)) return e;
  if (source_number(key, &v)) return num(v);
  const Term_* var = get_fresh_var(false);
  cache_[key] = var;
  push_sigma_constr(var, pow2(get_width(key)) - 1);
  // Remembers which source term the variable stands for. make_bv can translate a variable only if
  // it is recorded here.
  var_map_[var] = key;
  return var;
}

// Ties the value of t to its single-bit slices through v = sum of 2^i * bit i. Since the slices
// range over 0..1, the bits are determined by the value. A repeated call does nothing, so the
// equation is pushed once until blasted_ is cleared.
void BvLiaEncoder::bitblast(const Term_* t) {
  if (!blasted_.insert(t).second) return;
  const std::uint64_t w = get_width(t);
  const Term_* v = lia_variable(t, w - 1, 0);
  const Term_* sum = num(0);
  for (std::uint64_t i = 0; i < w; ++i)
    sum = plus(sum, times(pow2(i), lia_variable(t, i, i)));
  push_constr(eq(v, sum));
}

// The result is a Boolean term, true when bit i is 1, not the 0/1 integer itself.
const Term_* BvLiaEncoder::get_bit(const Term_* t, std::uint64_t i) {
  bitblast(t);
  return eq(num(1), lia_variable(t, i, i));
}

// The top bit is set exactly when the value is at least 2^(w-1), so no bit-blasting is needed. For
// w = 8 the test is 128 <= v.
const Term_* BvLiaEncoder::get_sign_bit(const Term_* t) {
  const std::uint64_t w = get_width(t);
  return leq(num(pow2(w - 1)), lia_variable(t, w - 1, 0));
}

// Fresh magnitudes of two signed operands, pinned by their sign bits.
void BvLiaEncoder::signed_magnitudes(const Term_* a, const Term_* b,
                                     std::uint64_t w, const Term_** aa,
                                     const Term_** ba, const Term_** sa,
                                     const Term_** sb) {
  *aa = get_fresh_range_var(pow2(w) - 1);
  *ba = get_fresh_range_var(pow2(w) - 1);
  *sa = get_sign_bit(a);
  *sb = get_sign_bit(b);
  // The operands must already be encoded, as get reads the cache. A set sign bit means the value
  // is at least 2^(w-1) and so not 0, which is why the unreduced negation stays within range here.
  // For w = 8, 200 (that is, -56) gives the magnitude 56, and 128 gives 128.
  push_constr(lor(lnot(*sa), eq(*aa, do_get_bv_neg(get(a), w))));
  push_constr(lor(*sa, eq(*aa, get(a))));
  push_constr(lor(lnot(*sb), eq(*ba, do_get_bv_neg(get(b), w))));
  push_constr(lor(*sb, eq(*ba, get(b))));
}

// The variable comes without a range; the caller has to bound it. The flag changes only the name
// prefix.
const Term_* BvLiaEncoder::get_fresh_var(bool sigma) {
  return tgt_->make_constant(tgt_->make_unique_symbol(
      sigma ? ".sigma" : ".bv", tgt_->get_int_type()));
}

const Term_* BvLiaEncoder::get_fresh_bool_var() {
  return tgt_->make_constant(
      tgt_->make_unique_symbol(".B", tgt_->get_bool_type()));
}

const Term_* BvLiaEncoder::get_fresh_range_var(const QNumber& max) {
  const Term_* v = get_fresh_var(true);
  push_constr(leq(num(0), v));
  push_constr(leq(v, num(max)));
  return v;
}

// Pushes both bounds as one conjunction, for a variable that already exists.
void BvLiaEncoder::push_sigma_constr(const Term_* v, const QNumber& max) {
  push_constr(land(leq(num(0), v), leq(v, num(max))));
}

// States r <-> (c ? t : e) for Boolean terms as four clauses, two for each value of c.
void BvLiaEncoder::add_ite_constr(const Term_* r, const Term_* c,
                                  const Term_* t, const Term_* e) {
  push_constr(lor(lor(lnot(c), lnot(t)), r));
  push_constr(lor(lor(lnot(c), t), lnot(r)));
  push_constr(lor(lor(c, lnot(e)), r));
  push_constr(lor(lor(c, e), lnot(r)));
}

// Only widens: a term of width w or more is returned unchanged, never cut down.
const Term_* BvLiaEncoder::extend(const Term_* t, std::uint64_t w, bool zero) {
  const std::uint64_t v = get_width(t);
  if (v >= w) return t;
  return zero ? src_->make_bv_zero_extend(w - v, t)
              : src_->make_bv_sign_extend(w - v, t);
}

// One-shot form of the encoder, with source and target in the same manager. Of the given cache
// only entries for constants are taken over, and nothing is written back to it. The constraints
// vector is overwritten with the main list followed by the deferred one, and the encoding of phi
// is returned separately.
const Term_* get_lia_encoding(TermManager* tm, const Term_* phi,
                              hsh::HashMap<const Term_*, const Term_*>& cache,
                              std::vector<const Term_*>& constraints) {
  BvLiaEncoder enc(tm, tm);
  for (auto& e : cache) {
    if (tm->is_constant(e.first->get_symbol())) enc.cache_[e.first] = e.second;
  }
  TermVisitor<BvLiaEncoder> walk(&enc, true);
  walk.visit(phi, true);
  constraints = enc.main_;
  constraints.insert(constraints.end(), enc.deferred_.begin(),
                     enc.deferred_.end());
  return enc.get(phi);
}

// Keeps the variables of constants, so that later encodings speak about the same integers, and
// drops compound terms and slices. A kept constant is not encoded again, so its range is not
// pushed a second time.
void BvLiaEncoder::clear_nonconst_cache() {
  hsh::HashMap<const Term_*, const Term_*> kept;
  for (auto& e : cache_) {
    const Symbol* s = e.first->get_symbol();
    if (src_->is_constant(s) || src_->is_number(s)) kept[e.first] = e.second;
  }
  cache_ = kept;
  // The bit slices have just left the cache and will get new variables, so the equations that tie
  // them to their terms must be pushed anew.
  blasted_.clear();
}

// ---- Leaves, atoms and structure ----

const Term_* BvLiaEncoder::encode_bv_number(const Term_* t) {
  QNumber v;
  source_number(t, &v);
  return store(t, num(v));
}

const Term_* BvLiaEncoder::encode_constant(const Term_* t) {
  if (t->get_type() == src_->get_bool_type())
    return store(t, get_fresh_bool_var());
  // lia_variable also caches and bounds the new variable, so no store is needed.
  return lia_variable(t, get_width(t) - 1, 0);
}

// Comparing integers decides equality of vectors only because encodings are kept within 0..2^w -
// 1; an unreduced 2^w would differ from 0.
const Term_* BvLiaEncoder::encode_equal(const Term_* t) {
  return store(t, eq(get(t->get_child(0)), get(t->get_child(1))));
}

// The strict form a < b is written as a + 1 <= b, which is exact over the integers.
const Term_* BvLiaEncoder::encode_bv_leq(const Term_* t, bool strict,
                                         bool is_unsigned) {
  const Term_* ea = get(t->get_child(0));
  const Term_* eb = get(t->get_child(1));
  const Term_* lhs = strict ? plus(ea, num(1)) : ea;
  if (is_unsigned) return store(t, leq(lhs, eb));
  const std::uint64_t w = get_width(t->get_child(0));
  const Term_* h = num(pow2(w - 1));
  const Term_* m = num(pow2(w - 1) - 1);
  const Term_* neg_a = leq(h, ea);
  // Within one half of the range, signed order and unsigned order agree, so equal signs allow a
  // plain comparison. With different signs the answer is just whether a is negative. For w = 8, a
  // = 200 (-56) and b = 3 have different signs, so a < b holds although 201 <= 3 does not.
  const Term_* same =
      lor(land(leq(h, ea), leq(h, eb)), land(leq(ea, m), leq(eb, m)));
  return store(t, land(lor(lnot(same), leq(lhs, eb)), lor(same, neg_a)));
}

// The complement is (2^w - 1) - x, which cannot leave the range, so no wrap-around count is
// needed.
const Term_* BvLiaEncoder::encode_bv_not(const Term_* t) {
  const std::uint64_t w = get_width(t);
  return store(t, plus(num(pow2(w) - 1), times(QNumber(-1), get(t->get_child(0)))));
}

// The first child holds the high bits and is scaled by the width v of the second. With v = 4, the
// parts 13 and 2 give 13*16 + 2 = 210.
const Term_* BvLiaEncoder::encode_bv_concat(const Term_* t) {
  const std::uint64_t v = get_width(t->get_child(1));
  return store(t, plus(times(pow2(v), get(t->get_child(0))),
                       get(t->get_child(1))));
}

// Splits x into the wanted slice and what lies below and above it, and ties their weighted sum to
// x. The ranges of the slices make the split unique. For w = 8, x = 180 and bits 5..2 the parts
// are 0, 13 and 2, and 0 + 4*13 + 64*2 = 180.
const Term_* BvLiaEncoder::encode_bv_extract(const Term_* t) {
  std::uint64_t h = 0, l = 0;
  src_->is_bv_extract(t->get_symbol(), &h, &l);
  const Term_* x = t->get_child(0);
  const std::uint64_t w = get_width(x);
  const Term_* ex = get(x);
  // The cases with no bits below or above are taken out first, since l - 1 or h + 1 would
  // otherwise name a slice that does not exist.
  if (l == 0 && h + 1 == w) return store(t, ex);
  if (l == 0) {
    const Term_* a = lia_variable(x, h, 0);
    const Term_* b = lia_variable(x, w - 1, h + 1);
    push_constr(eq(ex, plus(a, times(pow2(h + 1), b))));
    return store(t, a);
  }
  if (h + 1 == w) {
    const Term_* a = lia_variable(x, l - 1, 0);
    const Term_* b = lia_variable(x, w - 1, l);
    push_constr(eq(ex, plus(a, times(pow2(l), b))));
    return store(t, b);
  }
  const Term_* a = lia_variable(x, l - 1, 0);
  const Term_* b = lia_variable(x, h, l);
  const Term_* c = lia_variable(x, w - 1, h + 1);
  push_constr(eq(ex, plus(a, plus(times(pow2(l), b), times(pow2(h + 1), c)))));
  return store(t, b);
}

const Term_* BvLiaEncoder::encode_bv_zext(const Term_* t) {
  return store(t, get(t->get_child(0)));
}

const Term_* BvLiaEncoder::encode_bv_sext(const Term_* t) {
  const Term_* x = t->get_child(0);
  const std::uint64_t w = get_width(x);
  const std::uint64_t w2 = get_width(t);
  const Term_* ex = get(x);
  const Term_* s = get_sign_bit(x);
  const Term_* r = lia_variable(t, w2 - 1, 0);
  // Weight of the added high bits when the sign is set. From 4 to 8 bits it is 256 - 16 = 240, so
  // 13 (-3) becomes 253 (-3).
  const QNumber k = pow2(w2) - pow2(w);
  push_constr(lor(lnot(s), eq(r, plus(ex, num(k)))));
  push_constr(lor(s, eq(r, ex)));
  return store(t, r);
}

// ---- Arithmetic ----

const Term_* BvLiaEncoder::do_get_bv_neg(const Term_* x, std::uint64_t w) {
  return plus(times(QNumber(-1), x), num(pow2(w)));
}

// Negation that stays within 0..2^w - 1, for x in that range. A number is folded directly;
// otherwise a fresh variable is set by two cases, with 0 mapped to 0.
const Term_* BvLiaEncoder::neg_mod(const Term_* x, std::uint64_t w) {
  QNumber v;
  if (target_number(x, &v)) return v.sign() == 0 ? num(0) : num(pow2(w) - v);
  const Term_* n = get_fresh_var(true);
  const Term_* zero = eq(x, num(0));
  push_constr(lor(lnot(zero), eq(n, num(0))));
  push_constr(lor(zero, eq(n, do_get_bv_neg(x, w))));
  return n;
}

// Flattens nested sums and differences into signed leaves, so that one wrap-around count serves
// the whole sum. Subtraction flips the sign of its second operand only.
const Term_* BvLiaEncoder::encode_bv_plus(const Term_* t) {
  const std::uint64_t w = get_width(t);
  std::vector<std::pair<const Term_*, bool>> stack{{t, true}}, leaves;
  while (!stack.empty()) {
    auto [u, pos] = stack.back();
    stack.pop_back();
    const SymbolTag::tag tag = src_->get_tag(u->get_symbol());
    if (tag == SymbolTag::BV_ADD) {
      stack.push_back({u->get_child(0), pos});
      stack.push_back({u->get_child(1), pos});
    } else if (tag == SymbolTag::BV_SUB) {
      stack.push_back({u->get_child(0), pos});
      stack.push_back({u->get_child(1), !pos});
    } else {
      leaves.push_back({u, pos});
    }
  }
  // For n leaves the count is at most n - 1. The leftmost leaf is positive and below 2^w, and
  // another leaf adds at most 2^w (a negated 0), so the sum stays below n*2^w. For w = 4, 9 + 12 =
  // 21 needs sigma = 1 and gives 5.
  const Term_* sigma = get_fresh_var(true);
  push_sigma_constr(sigma, QNumber(static_cast<long>(leaves.size()) - 1));
  const Term_* sum = num(0);
  for (auto [u, pos] : leaves) {
    const Term_* e = get(u);
    if (e == nullptr) {
      // A leaf reached only through a flattened sum of a negation.
      TermVisitor<BvLiaEncoder> walk(this, true);
      walk.visit(u, true);
      e = get(u);
    }
    sum = plus(sum, pos ? e : do_get_bv_neg(e, w));
  }
  const Term_* r = plus(sum, times(pow2(w).neg(), sigma));
  // Without its range the count of wrap-arounds is free.
  push_constr(land(leq(num(0), r), leq(r, num(pow2(w) - 1))));
  return store(t, r);
}

// With full false a product of two non-constant operands gets just its ranged variable, without
// the definition that links it to the operands.
const Term_* BvLiaEncoder::encode_bv_times(const Term_* t, bool full) {
  const std::uint64_t w = get_width(t);
  const Term_* a = t->get_child(0);
  const Term_* b = t->get_child(1);
  const Term_* ea = get(a);
  const Term_* eb = get(b);
  QNumber q;
  const Term_* o = nullptr;
  if (target_number(ea, &q)) o = eb;
  else if (target_number(eb, &q)) o = ea;
  if (o != nullptr) {
    // This must come before the general case: the bound q - 1 would be -1 and leave sigma no
    // value.
    if (q.sign() == 0) return store(t, num(0));
    if (q == QNumber(1)) return store(t, o);
    const Term_* sigma = get_fresh_var(true);
    // q*o is below q*2^w, so at most q - 1 wrap-arounds can occur. For w = 4, 5*7 = 35 gives sigma
    // = 2 and r = 3.
    push_sigma_constr(sigma, q - 1);
    const Term_* r = plus(times(q, o), times(pow2(w).neg(), sigma));
    push_constr(land(leq(num(0), r), leq(r, num(pow2(w) - 1))));
    return store(t, r);
  }
  const Term_* r = lia_variable(t, w - 1, 0);
  store(t, r);
  if (!full) return r;
  // Schoolbook multiplication: y is eb where bit i of a is set and 0 elsewhere, which keeps the
  // constraints linear. The block captures locals by reference, so deferred has to run it before
  // this method returns.
  deferred([&] {
    const Term_* acc = num(0);
    for (std::uint64_t i = 0; i < w; ++i) {
      const Term_* y = get_fresh_var(true);
      const Term_* bi = get_bit(a, i);
      push_constr(lor(lnot(bi), eq(y, eb)));
      push_constr(lor(bi, eq(y, num(0))));
      acc = plus(acc, times(pow2(i), y));
    }
    const Term_* sigma = get_fresh_var(true);
    // The full product is at most (2^w - 1)^2, so the count of wrap-arounds stays below 2^w.
    push_sigma_constr(sigma, pow2(w) - 1);
    push_constr(eq(r, plus(acc, times(pow2(w).neg(), sigma))));
  });
  return r;
}

// Returns the exact integer product x*y, not reduced modulo 2^w. x must lie in 0..2^w - 1, as it
// is equated with the sum of w fresh bits. The bits are fresh because x is a target term, for
// instance a magnitude, and need not belong to a source term. y needs no bound.
const Term_* BvLiaEncoder::do_encode_bv_times(const Term_* x, const Term_* y,
                                              std::uint64_t w) {
  std::vector<const Term_*> bits;
  const Term_* s = num(0);
  for (std::uint64_t i = 0; i < w; ++i) {
    bits.push_back(get_fresh_range_var(QNumber(1)));
    s = plus(s, times(pow2(i), bits.back()));
  }
  push_constr(eq(x, s));
  const Term_* p = num(0);
  for (std::uint64_t i = 0; i < w; ++i) {
    const Term_* yi = get_fresh_var(true);
    const Term_* one = eq(bits[i], num(1));
    push_constr(lor(lnot(one), eq(yi, y)));
    push_constr(lor(one, eq(yi, num(0))));
    p = plus(p, times(pow2(i), yi));
  }
  return p;
}

// Defines quotient and remainder by a = b*q + r with 0 <= r < b. Since the product is exact, just
// one pair fits: a = 13 and b = 4 force q = 3 and r = 1. With a wrapping product, other pairs
// could satisfy it too. Either output pointer may be null.
void BvLiaEncoder::do_encode_bv_udiv_rem(const Term_* a, const Term_* b,
                                         std::uint64_t w, const Term_** q,
                                         const Term_** r) {
  const Term_* qv = get_fresh_var(true);
  const Term_* p = do_encode_bv_times(b, qv, w);
  const Term_* rv = get_fresh_var(true);
  // A divisor of 0 gives all ones and the dividend.
  const Term_* zero = eq(b, num(0));
  // The usual definition is guarded by b != 0, because r <= b - 1 together with r >= 0 has no
  // solution for b = 0.
  push_constr(lor(zero, leq(qv, a)));
  push_constr(lor(zero, eq(a, plus(p, rv))));
  push_constr(lor(zero, land(leq(num(0), rv), leq(rv, plus(b, num(-1))))));
  push_constr(lor(lnot(zero), eq(qv, num(pow2(w) - 1))));
  push_constr(lor(lnot(zero), eq(rv, a)));
  if (q != nullptr) *q = qv;
  if (r != nullptr) *r = rv;
}

const Term_* BvLiaEncoder::encode_bv_div(const Term_* t, bool full) {
  const std::uint64_t w = get_width(t);
  const Term_* a = t->get_child(0);
  const Term_* b = t->get_child(1);
  const bool is_signed = src_->get_tag(t->get_symbol()) == SymbolTag::BV_SDIV;
  QNumber c;
  const bool constant = source_number(b, &c);
  if (!is_signed) {
    if (constant) {
      if (c.sign() == 0) return store(t, lia_variable(t, w - 1, 0));
      // Dividing by a number stays linear as the floor of (1/c)*a; for c = 4 and a = 13 that is
      // floor(3.25) = 3. The result lies between 0 and a, so no range is pushed.
      return store(t, tgt_->make_floor(times(QNumber(1) / c, get(a))));
    }
    const Term_* q = lia_variable(t, w - 1, 0);
    store(t, q);
    if (full)
      deferred([&] {
        const Term_* q2 = nullptr;
        do_encode_bv_udiv_rem(get(a), get(b), w, &q2, nullptr);
        push_constr(eq(q, q2));
      });
    return q;
  }
  const Term_* q = lia_variable(t, w - 1, 0);
  store(t, q);
  if (constant) {
    // The reciprocal needs a nonzero divisor. For 0 the result remains a ranged variable with no
    // further constraint.
    if (c.sign() == 0) return q;
    const bool neg_c = BVNumber::test_bit(c, w - 1);
    // Magnitude of the signed constant. For w = 8, 253 (-3) gives 3, and 128 (-128) gives 128.
    const QNumber mag = neg_c ? pow2(w) - c : c;
    const Term_* aa = get_fresh_var(true);
    push_constr(leq(num(0), aa));
    push_constr(leq(aa, num(pow2(w) - 1)));
    const Term_* fq = tgt_->make_floor(times(QNumber(1) / mag, aa));
    const Term_* sa = get_sign_bit(a);
    push_constr(lor(lnot(sa), eq(aa, do_get_bv_neg(get(a), w))));
    push_constr(lor(sa, eq(aa, get(a))));
    // The quotient of the magnitudes is negated when exactly one operand is negative, which rounds
    // toward zero. For w = 8, a = 249 (-7) and c = 2 give fq = 3 and q = 253 (-3). neg_mod is
    // needed because fq can be 0, as for -1 / 2, and an unreduced 256 would contradict the range
    // of q.
    if (neg_c) {
      push_constr(lor(lnot(sa), eq(q, fq)));
      push_constr(lor(sa, eq(q, neg_mod(fq, w))));
    } else {
      push_constr(lor(lnot(sa), eq(q, neg_mod(fq, w))));
      push_constr(lor(sa, eq(q, fq)));
    }
    return q;
  }
  if (!full) return q;
  deferred([&] {
    const Term_ *aa, *ba, *sa, *sb;
    signed_magnitudes(a, b, w, &aa, &ba, &sa, &sb);
    const Term_* q2 = nullptr;
    do_encode_bv_udiv_rem(aa, ba, w, &q2, nullptr);
    // The negation is made once and shared by the two cases with differing signs. A quotient of 0
    // must stay 0 here as well.
    const Term_* nq = neg_mod(q2, w);
    push_constr(lor(lnot(land(lnot(sa), lnot(sb))), eq(q, q2)));
    push_constr(lor(lnot(land(sa, lnot(sb))), eq(q, nq)));
    push_constr(lor(lnot(land(lnot(sa), sb)), eq(q, nq)));
    push_constr(lor(lnot(land(sa, sb)), eq(q, q2)));
  });
  return q;
}

const Term_* BvLiaEncoder::encode_bv_rem(const Term_* t, bool full) {
  const std::uint64_t w = get_width(t);
  const Term_* a = t->get_child(0);
  const Term_* b = t->get_child(1);
  const bool is_signed = src_->get_tag(t->get_symbol()) == SymbolTag::BV_SREM;
  QNumber c;
  const bool constant = source_number(b, &c);
  const Term_* r = lia_variable(t, w - 1, 0);
  store(t, r);
  if (!is_signed) {
    if (constant) {
      if (c.sign() == 0) return r;
      // The congruence with the upper bound c - 1, and the lower bound 0 that r got from
      // lia_variable, leaves a single value: a = 13 and c = 4 force r = 1.
      push_constr(tgt_->make_int_modular_congruence(c, r, get(a)));
      push_constr(leq(r, num(c - 1)));
      return r;
    }
    if (full)
      deferred([&] {
        const Term_* r2 = nullptr;
        do_encode_bv_udiv_rem(get(a), get(b), w, nullptr, &r2);
        push_constr(eq(r, r2));
      });
    return r;
  }
  if (constant) {
    if (c.sign() == 0) return r;
    const bool neg_c = BVNumber::test_bit(c, w - 1);
    const QNumber mag = neg_c ? pow2(w) - c : c;
    const Term_* aa = get_fresh_var(true);
    push_constr(leq(num(0), aa));
    push_constr(leq(aa, num(pow2(w) - 1)));
    const Term_* ra = get_fresh_var(true);
    push_constr(leq(num(0), ra));
    push_constr(leq(ra, num(pow2(w) - 1)));
    const Term_* sa = get_sign_bit(a);
    push_constr(lor(lnot(sa), eq(aa, do_get_bv_neg(get(a), w))));
    push_constr(lor(sa, eq(aa, get(a))));
    // The remainder is taken on the magnitudes, and its sign is set afterwards.
    push_constr(tgt_->make_int_modular_congruence(mag, ra, aa));
    push_constr(leq(ra, num(mag - 1)));
    // The sign of the remainder follows the dividend; the sign of the divisor plays no part. For w
    // = 8, a = 249 (-7) and c = 2 give ra = 1 and r = 255 (-1).
    push_constr(lor(lnot(sa), eq(r, neg_mod(ra, w))));
    push_constr(lor(sa, eq(r, ra)));
    return r;
  }
  if (!full) return r;
  deferred([&] {
    const Term_ *aa, *ba, *sa, *sb;
    signed_magnitudes(a, b, w, &aa, &ba, &sa, &sb);
    const Term_* r2 = nullptr;
    do_encode_bv_udiv_rem(aa, ba, w, nullptr, &r2);
    const Term_* nr = neg_mod(r2, w);
    // Only the sign of a decides between r2 and its negation; the sign of b does not change the
    // outcome.
    push_constr(lor(lnot(land(lnot(sa), lnot(sb))), eq(r, r2)));
    push_constr(lor(lnot(land(sa, lnot(sb))), eq(r, nr)));
    push_constr(lor(lnot(land(lnot(sa), sb)), eq(r, r2)));
    push_constr(lor(lnot(land(sa, sb)), eq(r, nr)));
  });
  return r;
}

// ---- Bitwise operations and shifts ----

bool BvLiaEncoder::get_bv_number_chunks(const Term_* t,
                                        std::vector<BvChunk>& chunks) {
  // The vector is cleared even when t is not a number, so a caller can try the other operand with
  // the same vector.
  chunks.clear();
  QNumber v;
  if (!source_number(t, &v)) return false;
  const std::uint64_t w = get_width(t);
  // Collects maximal runs of equal bits from bit 0 upward. For w = 8 the number 60 gives two zeros
  // from bit 0, four ones from bit 2 and two zeros from bit 6.
  for (std::uint64_t i = 0; i < w; ++i) {
    const bool bit = BVNumber::test_bit(v, i);
    if (!chunks.empty() && chunks.back().value == bit)
      ++chunks.back().length;
    else
      chunks.push_back({i, 1, bit});
  }
  return true;
}

// op selects the operation: 0 is and, 1 is or, anything else is xor. A constant on either side is
// split into runs, and the other operand is cut into slices along them, so no single bits are
// needed.
const Term_* BvLiaEncoder::encode_bitwise(const Term_* t, bool full, int op) {
  const std::uint64_t w = get_width(t);
  const Term_* a = t->get_child(0);
  const Term_* b = t->get_child(1);
  std::vector<BvChunk> runs;
  const Term_* x = nullptr;
  if (get_bv_number_chunks(a, runs)) x = b;
  else if (get_bv_number_chunks(b, runs)) x = a;
  if (x != nullptr) {
    const Term_* sum_all = num(0);
    const Term_* result = num(0);
    for (const BvChunk& c : runs) {
      const Term_* slice = lia_variable(x, c.start + c.length - 1, c.start);
      const Term_* part = times(pow2(c.start), slice);
      sum_all = plus(sum_all, part);
      const QNumber ones = pow2(c.length) - 1;
      // In a run of ones, and keeps the slice, or replaces it by ones, and xor complements it. In
      // a run of zeros, and drops the slice while the others keep it. For w = 8, x = 180 and the
      // constant 60 the slices are 0, 13 and 2, giving 52, 188 and 136.
      if (op == 0) {
        if (c.value) result = plus(result, part);
      } else if (op == 1) {
        result = plus(result, c.value ? num(ones * pow2(c.start)) : part);
      } else {
        result = plus(result,
                      c.value ? times(pow2(c.start),
                                      plus(num(ones),
                                           times(QNumber(-1), slice)))
                              : part);
      }
    }
    // Without this equation the slices would be unrelated to x and the result could take any value
    // in range.
    push_constr(eq(get(x), sum_all));
    return store(t, result);
  }
  const Term_* r = lia_variable(t, w - 1, 0);
  store(t, r);
  if (!full) return r;
  deferred([&] {
    bitblast(a);
    bitblast(b);
    bitblast(t);
    for (std::uint64_t i = 0; i < w; ++i) {
      const Term_* ai = get_bit(a, i);
      const Term_* bi = get_bit(b, i);
      const Term_* bit = op == 0   ? land(ai, bi)
                         : op == 1 ? lor(ai, bi)
                                   : lnot(tgt_->make_iff(ai, bi));
      // Links bit i of the result to the operand bits. The bitblast of t above carries these bits
      // over to the value r.
      push_constr(tgt_->make_iff(bit, eq(lia_variable(t, i, i), num(1))));
    }
  });
  return r;
}

const Term_* BvLiaEncoder::encode_bv_and(const Term_* t, bool full) {
  return encode_bitwise(t, full, 0);
}
const Term_* BvLiaEncoder::encode_bv_or(const Term_* t, bool full) {
  return encode_bitwise(t, full, 1);
}
const Term_* BvLiaEncoder::encode_bv_xor(const Term_* t, bool full) {
  return encode_bitwise(t, full, 2);
}

const Term_* BvLiaEncoder::encode_bv_shift(const Term_* t, bool full) {
  const std::uint64_t w = get_width(t);
  const Term_* a = t->get_child(0);
  const Term_* b = t->get_child(1);
  const SymbolTag::tag tag = src_->get_tag(t->get_symbol());
  QNumber k;
  if (source_number(b, &k)) {
    const bool out = !(k < QNumber(static_cast<long>(w)));
    // The amount is converted to a machine integer only after it is known to be below w, so a huge
    // shift constant is not squeezed into a long.
    const long kk = out ? 0 : k.get_long();
    if (tag == SymbolTag::BV_LSHL) {
      if (out) return store(t, num(0));
      // Handled apart because the high slice below would be empty for a shift by 0.
      if (kk == 0) return store(t, get(a));
      // The low bits of a, tied to a by its high bits.
      const Term_* low = lia_variable(a, w - 1 - kk, 0);
      const Term_* high = lia_variable(a, w - 1, w - kk);
      push_constr(eq(get(a), plus(low, times(pow2(w - kk), high))));
      // The bits shifted out are left behind in high, so the result needs no wrap-around count.
      // For w = 8, a = 180 and a shift by 3, low = 20, high = 5 and the result is 160.
      return store(t, times(pow2(kk), low));
    }
    if (tag == SymbolTag::BV_LSHR) {
      if (out) return store(t, num(0));
      return store(t, tgt_->make_floor(times(QNumber(1) / pow2(kk), get(a))));
    }
    const Term_* r = lia_variable(t, w - 1, 0);
    store(t, r);
    const Term_* s = get_sign_bit(a);
    if (!out) {
      const Term_* base =
          tgt_->make_floor(times(QNumber(1) / pow2(kk), get(a)));
      // The ones that fill the vacated high bits of a negative value. For w = 8 and a shift by 3
      // this is 256 - 32 = 224, so 180 (-76) gives 224 + 22 = 246 (-10).
      const QNumber m = pow2(w) - pow2(w - kk);
      push_constr(lor(lnot(s), eq(r, plus(num(m), base))));
      push_constr(lor(s, eq(r, base)));
    } else {
      // A shift by w or more leaves only copies of the sign bit.
      push_constr(lor(lnot(s), eq(r, num(pow2(w) - 1))));
      push_constr(lor(s, eq(r, num(0))));
    }
    return r;
  }
  const Term_* r = lia_variable(t, w - 1, 0);
  store(t, r);
  if (!full) return r;
  // Shifts in w stages: stage i moves the data by 2^i places if bit i of the amount is set, and
  // otherwise passes it on.
  deferred([&] {
    bitblast(a);
    bitblast(b);
    std::vector<const Term_*> data, amt;
    for (std::uint64_t i = 0; i < w; ++i) {
      data.push_back(get_bit(a, i));
      amt.push_back(get_bit(b, i));
    }
    // Taken before the stages run, so it is the sign bit of the original operand throughout.
    const Term_* fill =
        tag == SymbolTag::BV_ASHR ? data[w - 1] : tgt_->get_false_term();
    bool overflow = false;
    for (std::uint64_t i = 0; i < w; ++i) {
      const QNumber d = pow2(i);
      // From the first stage that moves by w or more, a set amount bit replaces the data by the
      // fill. For w = 4 and the amount 5, stage 0 shifts by 1 and stage 2 (distance 4) clears the
      // rest.
      if (!(d < QNumber(static_cast<long>(w)))) overflow = true;
      const std::uint64_t dd = overflow ? w : static_cast<std::uint64_t>(d.get_long());
      if (tag == SymbolTag::BV_LSHL) {
        // Runs from the top down because data is updated in place: data[j - dd] must still hold
        // the value of the previous stage. The right shifts read upward and therefore run the
        // other way.
        for (std::uint64_t j = w; j-- > 0;) {
          const Term_* then = overflow || dd > j ? fill : data[j - dd];
          const Term_* n = get_fresh_bool_var();
          add_ite_constr(n, amt[i], then, data[j]);
          data[j] = n;
        }
      } else {
        for (std::uint64_t j = 0; j < w; ++j) {
          const Term_* then = overflow || j + dd >= w ? fill : data[j + dd];
          const Term_* n = get_fresh_bool_var();
          add_ite_constr(n, amt[i], then, data[j]);
          data[j] = n;
        }
      }
    }
    bitblast(t);
    for (std::uint64_t i = 0; i < w; ++i)
      push_constr(tgt_->make_iff(get_bit(t, i), data[i]));
  });
  return r;
}

}  // namespace drvk::bv::lazy

namespace drvk::bv::lazy {

// ---- Back-translation ----
//
// Sums, products, comparisons and equalities become the bit-vector
// operations at the larger width of their translated operands; a number
// takes the width of its translated siblings, reduced modulo 2^W; a floor
// over fractions becomes a division by the first fraction's denominator,
// the fractions reading as their numerators; a congruence modulo m becomes
// a remainder. Anything else has no translation (null).

const Term_* BvLiaEncoder::make_bv(const Term_* f, bool unsigned_mode) {
  hsh::HashMap<const Term_*, const Term_*> done;
  try {
    return back(f, 0, unsigned_mode, nullptr, done);
  } catch (const Exception&) {
    return nullptr;  // a term the source manager refuses: no translation
  }
}

// width is the size wanted for a number. floor_den is null outside a floor; inside one it receives
// the denominator of the first fraction met, with 0 meaning none so far. done shares results
// within one call of make_bv.
const Term_* BvLiaEncoder::back(const Term_* t, std::uint64_t width,
                                bool unsigned_mode, QNumber* floor_den,
                                hsh::HashMap<const Term_*, const Term_*>& done) {
  auto it = done.find(t);
  if (it != done.end()) return it->second;
  const Symbol* s = t->get_symbol();
  QNumber q;
  if (tgt_->is_number(s, &q)) {
    if (!q.is_integer()) {
      // A fraction makes sense only below a floor, where its denominator can become a divisor.
      if (floor_den == nullptr) return nullptr;
      if (floor_den->sign() == 0) *floor_den = q.get_den();
      q = q.get_num();
    }
    if (width == 0) return nullptr;
    const bool negative = q.sign() < 0;
    QNumber m = negative ? q.neg() : q;
    if (!m.fits(width)) {
      QNumber quo, rem;
      m.divmod(pow2(width), quo, rem);
      m = rem;
    }
    const Term_* r = src_->make_bv_number(m, width);
    // A negative number is 0 minus its magnitude. Numbers are not entered in done, because the
    // same number may be needed at different widths.
    return negative ? src_->make_bv_sub(src_->make_bv_number(0, width), r) : r;
  }
  const Term_* r = nullptr;
  if (tgt_->is_constant(s)) {
    auto v = var_map_.find(t);
    // Variables that lia_variable did not record, such as wrap-around counts, stand for no source
    // term, so the whole translation fails.
    if (v == var_map_.end()) return nullptr;
    r = v->second;
    done[t] = r;
    return r;
  }
  const SymbolTag::tag tag = tgt_->get_tag(s);
  if (tag == SymbolTag::FLOOR) {
    QNumber den(0);
    const Term_* a = back(t->get_child(0), width, unsigned_mode, &den, done);
    // A denominator still at 0 means that no fraction was found, so there is nothing to divide by.
    // For floor((1/4)*x) the inner product reads as 1*x, den becomes 4, and the result is x
    // divided by 4.
    if (a == nullptr || den.sign() == 0) return nullptr;
    const std::uint64_t w0 = get_width(a);
    if (!den.fits(w0)) {
      QNumber quo, rem;
      den.divmod(pow2(w0), quo, rem);
      den = rem;
    }
    const Term_* d = src_->make_bv_number(den, w0);
    r = unsigned_mode ? src_->make_bv_udiv(a, d) : src_->make_bv_sdiv(a, d);
    done[t] = r;
    return r;
  }
  // Children: non-numbers first, then numbers at the widest width found.
  std::vector<const Term_*> args(t->get_arity(), nullptr);
  std::uint64_t w = 0;
  for (std::size_t i = 0; i < t->get_arity(); ++i) {
    const Term_* c = t->get_child(i);
    if (tgt_->is_number(c->get_symbol())) continue;
    args[i] = back(c, width, unsigned_mode, floor_den, done);
    if (args[i] == nullptr) return nullptr;
    w = std::max(w, get_width(args[i]));
  }
  for (std::size_t i = 0; i < t->get_arity(); ++i) {
    if (args[i] != nullptr) continue;
    // If no operand gave a width, w is still 0 and the number is refused.
    args[i] = back(t->get_child(i), w, unsigned_mode, floor_den, done);
    if (args[i] == nullptr) return nullptr;
  }
  auto ext = [&](const Term_* x) { return extend(x, w, unsigned_mode); };
  switch (tag) {
    case SymbolTag::TRUE: r = src_->get_true_term(); break;
    case SymbolTag::FALSE: r = src_->get_false_term(); break;
    case SymbolTag::AND: r = src_->make_and(args[0], args[1]); break;
    case SymbolTag::OR: r = src_->make_or(args[0], args[1]); break;
    case SymbolTag::IFF: r = src_->make_iff(args[0], args[1]); break;
    case SymbolTag::NOT: r = src_->make_not(args[0]); break;
    case SymbolTag::PLUS: r = src_->make_bv_add(ext(args[0]), ext(args[1])); break;
    case SymbolTag::TIMES: r = src_->make_bv_mul(ext(args[0]), ext(args[1])); break;
    case SymbolTag::LEQ:
      r = unsigned_mode ? src_->make_bv_ule(ext(args[0]), ext(args[1]))
                        : src_->make_bv_sle(ext(args[0]), ext(args[1]));
      break;
    case SymbolTag::EQ:
      // Width 0 marks Boolean operands, for which equality is an equivalence.
      if (get_width(args[0]) == 0) {
        r = src_->make_iff(args[0], args[1]);
      } else {
        r = src_->make_equal(ext(args[0]), ext(args[1]));
      }
      break;
    case SymbolTag::ITE: r = src_->make_term_ite(args[0], args[1], args[2]); break;
    case SymbolTag::INT_MOD_CONGR: {
      QNumber m;
      tgt_->is_int_modular_congruence(s, &m);
      const Term_* a0 = ext(args[0]);
      const Term_* a1 = ext(args[1]);
      // A modulus that does not fit in w bits exceeds the distance between two w-bit values, so
      // they are congruent only when equal.
      if (!m.fits(w)) {
        r = src_->make_equal(a0, a1);
      } else {
        const Term_* mm = src_->make_bv_number(m, w);
        r = src_->make_equal(unsigned_mode ? src_->make_bv_urem(a0, mm)
                                           : src_->make_bv_srem(a0, mm),
                             a1);
      }
      break;
    }
    default:
      return nullptr;
  }
  done[t] = r;
  return r;
}

}  // namespace drvk::bv::lazy
