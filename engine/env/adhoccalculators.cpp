// The value calculators of free-input propagation. Each one inverts its
// operator for the operands that are still free: given (op a b) and the
// value v it must take, it picks values for a and b. Bit-vector values are
// computed with exact integers modulo 2^w, so any width works.

#include "engine/env/adhoccalculators.h"

#include <gmpxx.h>

#include "engine/env/modelstore.h"
#include "engine/preprocessing/freecoder.h"
#include "engine/terms/termmanager.h"
#include "engine/utils/logger.h"
#include "engine/utils/numbers.h"

namespace drvk::adhoccalculator {

namespace {

const char* const kNotFree = "Error: term is not free, cannot compute model!";
const char* const kNoValue = "We cannot find a value for this atom!";
const char* const kUnsupportedType = "asked to create non supported type..\n";

QNumber pow2(std::uint64_t n) { return BVNumber::pow2(n); }

// Callers pass values outside 0..m-1 as well, such as v - b in BVAdd, so the remainder has to be
// non-negative for a negative x too.
QNumber mod(const QNumber& x, const QNumber& m) {
  QNumber q, r;
  x.divmod(m, q, r);
  return r;
}

// The encoding of x (from -1 to 2^w) in w bits.
QNumber twos_complement(const QNumber& x, std::uint64_t w) {
  // For w = 4, -1 gives 15 and 16 gives 0; these arise from q - 1 and q + 1 in BVSlt.
  if (x < QNumber(0)) return x + pow2(w);
  if (x < pow2(w)) return x;
  return x - pow2(w);
}

mpz_class to_mpz(const QNumber& q) { return q.to_mpq().get_num(); }
QNumber from_mpz(const mpz_class& z) { return QNumber(z, mpz_class(1)); }

}  // namespace

// Answers whether x may still be chosen, and on false replaces x by its normalized form. It has
// side effects: free constants in a term that is neither a value nor a proxy are assigned before x
// is normalized again. An operand must go through it before its value is read. Many calculators
// store the answers before testing them, because a short-circuited test would leave the second
// operand unreplaced.
bool AdHocCalculator::is_free(const Term_*& x) {
  const Term_* n = store_->get_normalized(x, false);
  if (store_->is_good_model_value(n)) {
    x = n;
    return false;
  }
  if (free_coder_ != nullptr && free_coder_->is_proxy_for_unconstrained_term(x))
    return true;
  int counter = 0;
  store_->assign_free_constants(n, &counter);
  x = store_->get_normalized(x, false);
  return false;
}

// Records t := v in the model store. A Boolean t gets a model value directly and an iff
// constraint; any other type gets only the equality.
void AdHocCalculator::calculated_value(const Term_* t, const Term_* v) {
  store_->log(2) << "calculated adhoc " << t->to_shallow_str()
                 << " := " << v->to_shallow_str() << " .." << endlog;
  if (t->get_symbol()->get_output_type() != mgr_->get_bool_type()) {
    store_->add_model_constraint(mgr_->make_equal(t, v), true);
    return;
  }
  const Term_* eq = mgr_->make_iff(t, v);
  store_->set_model_value(t, v);
  store_->add_model_constraint(eq, true);
}

namespace {

// Helpers shared by the calculators of one call.
struct Ctx {
  TermManager* mgr;
  // Anything but the true symbol counts as false, so v must be a truth constant.
  bool is_true(const Term_* v) const {
    return v->get_symbol() == mgr->get_true_symbol();
  }
  const Term_* boolean(bool b) const {
    return b ? mgr->get_true_term() : mgr->get_false_term();
  }
  // The answer of is_number is ignored, so t must be a numeral, such as an operand that is_free
  // has replaced by its value.
  QNumber q(const Term_* t) const {
    QNumber n;
    mgr->is_number(t->get_symbol(), &n);
    return n;
  }
  std::uint64_t width(const Term_* t) const {
    std::uint64_t w = 0;
    mgr->is_bv_type(t->get_type(), &w);
    return w;
  }
  // Reduces modulo 2^w first, so callers can pass overflowing results: with w = 4, 15 + 1 becomes
  // 0.
  const Term_* bv(const QNumber& n, std::uint64_t w) const {
    return mgr->make_bv_number(mod(n, pow2(w)), w);
  }
  bool is_bv(const Term_* t) const { return mgr->is_bv_type(t->get_type()); }
  bool is_array(const Term_* t) const {
    const Type* ty = t->get_type();
    return ty->get_num_components() == 3 &&
           ty->get_component(0) == mgr->get_array_base_type();
  }
};

}  // namespace

// ---- Connectives, if-then-else, equality ----

void AndAdHocCalculator::operator()(const Term_* t, const Term_* v) {
  Ctx c{mgr_};
  const Term_* a = t->get_child(0);
  const Term_* b = t->get_child(1);
  const bool fa = is_free(a);
  const bool fb = is_free(b);
  // Both operands must be free, as a fixed false one would make v = true unreachable. Copying v to
  // both works for either value: true and true is true, false and false is false.
  if (!fa || !fb) throw error(kNotFree);
  calculated_value(a, c.boolean(c.is_true(v)));
  calculated_value(b, c.boolean(c.is_true(v)));
}

void OrAdHocCalculator::operator()(const Term_* t, const Term_* v) {
  Ctx c{mgr_};
  const Term_* a = t->get_child(0);
  const Term_* b = t->get_child(1);
  const bool fa = is_free(a);
  const bool fb = is_free(b);
  if (!fa || !fb) throw error(kNotFree);
  calculated_value(a, c.boolean(c.is_true(v)));
  calculated_value(b, c.boolean(c.is_true(v)));
}

void NotAdHocCalculator::operator()(const Term_* t, const Term_* v) {
  Ctx c{mgr_};
  const Term_* a = t->get_child(0);
  if (!is_free(a)) throw error(kNotFree);
  calculated_value(a, c.boolean(!c.is_true(v)));
}

void IffAdHocCalculator::operator()(const Term_* t, const Term_* v) {
  Ctx c{mgr_};
  const Term_* a = t->get_child(0);
  const Term_* b = t->get_child(1);
  if (is_free(a)) {
    if (is_free(b)) {
      calculated_value(a, mgr_->get_true_term());
      calculated_value(b, c.boolean(c.is_true(v)));
    } else {
      // With b = false and v = false, a becomes true, and true iff false is false as wanted.
      calculated_value(a, c.boolean(c.is_true(b) == c.is_true(v)));
    }
    return;
  }
  if (!is_free(b)) throw error(kNotFree);
  calculated_value(b, c.boolean(c.is_true(a) == c.is_true(v)));
}

void EqAdHocCalculator::operator()(const Term_* t, const Term_* v) {
  Ctx c{mgr_};
  const Term_* a = t->get_child(0);
  const Term_* b = t->get_child(1);
  const bool fa = is_free(a);
  const bool fb = is_free(b);
  if (!fa && !fb) throw error(kNotFree);
  if (fa && fb) {
    // With nothing fixed, only bit-vectors have values to make up: 0 and 0 for equal, 1 and 0 for
    // different.
    if (c.is_array(a) || !c.is_bv(a)) throw error(kUnsupportedType);
    const std::uint64_t w = c.width(a);
    calculated_value(a, c.bv(QNumber(c.is_true(v) ? 0 : 1), w));
    calculated_value(b, c.bv(QNumber(0), w));
    return;
  }
  const Term_* x = fa ? a : b;
  const Term_* y = fa ? b : a;
  if (c.is_true(v)) {
    // Equality copies the fixed value, whatever its type. Only a disequality needs a second value,
    // which limits it to bit-vectors below.
    calculated_value(x, y);
    return;
  }
  if (c.is_array(x)) throw error("arrays are not yet supported..\n");
  if (!c.is_bv(x)) throw error(kUnsupportedType);
  const std::uint64_t w = c.width(x);
  // The successor differs from y at every width: for w = 4, y = 15 gives 0.
  calculated_value(x, c.bv(c.q(y) + QNumber(1), w));
}

// A branch that is fixed (at any value: a number, an abstract value, an
// array) keeps its value, so the condition selects the other branch.
void IteAdHocCalculator::operator()(const Term_* t, const Term_* v) {
  Ctx c{mgr_};
  const Term_* cond = t->get_child(0);
  const Term_* th = t->get_child(1);
  const Term_* el = t->get_child(2);
  const bool fc = is_free(cond);
  const bool ft = is_free(th);
  const bool fe = is_free(el);
  // One fixed operand is tolerated, not two: with the condition and the selected branch both
  // fixed, v could be out of reach.
  if (int(fc) + int(ft) + int(fe) < 2) throw error(kNotFree);
  if (!fc) {
    if (c.is_true(cond)) {
      calculated_value(th, v);
    } else {
      calculated_value(el, v);
    }
    return;
  }
  if (!ft) {
    calculated_value(cond, mgr_->get_false_term());
    calculated_value(el, v);
  } else if (!fe) {
    calculated_value(cond, mgr_->get_true_term());
    calculated_value(th, v);
  } else {
    calculated_value(cond, mgr_->get_true_term());
    calculated_value(th, v);
    calculated_value(el, v);
  }
}

// ---- Bit-vector structure and bitwise operators ----

void BVConcatAdHocCalculator::operator()(const Term_* t, const Term_* v) {
  Ctx c{mgr_};
  std::uint64_t wa = 0, wb = 0;
  mgr_->is_bv_concat(t->get_symbol(), &wa, &wb);
  const Term_* a = t->get_child(0);
  const Term_* b = t->get_child(1);
  const bool fa = is_free(a);
  const bool fb = is_free(b);
  if (!fa || !fb) throw error(kNotFree);
  QNumber hi, lo;
  // a is the high part: with wb = 4, v = 165 splits into a = 10 and b = 5.
  c.q(v).divmod(pow2(wb), hi, lo);
  calculated_value(a, c.bv(hi, wa));
  calculated_value(b, c.bv(lo, wb));
}

void BVSelectAdHocCalculator::operator()(const Term_* t, const Term_* v) {
  Ctx c{mgr_};
  std::uint64_t msb = 0, lsb = 0, n = 0;
  // Only the selected bits matter, so for v = 3 and lsb = 4 the operand becomes 48.
  mgr_->is_bv_extract(t->get_symbol(), &msb, &lsb, &n);
  const Term_* a = t->get_child(0);
  if (!is_free(a)) throw error(kNotFree);
  // v at bits msb..lsb, every other bit 0.
  calculated_value(a, c.bv(c.q(v) * pow2(lsb), n));
}

void BVNotAdHocCalculator::operator()(const Term_* t, const Term_* v) {
  Ctx c{mgr_};
  const Term_* a = t->get_child(0);
  if (!is_free(a)) throw error(kNotFree);
  const std::uint64_t w = c.width(t);
  // Subtracting from all ones flips each bit: w = 4, v = 5 gives 10.
  calculated_value(a, c.bv(pow2(w) - QNumber(1) - c.q(v), w));
}

void BVAndAdHocCalculator::operator()(const Term_* t, const Term_* v) {
  Ctx c{mgr_};
  const Term_* a = t->get_child(0);
  const Term_* b = t->get_child(1);
  const bool fa = is_free(a);
  const bool fb = is_free(b);
  if (!fa || !fb) throw error(kNotFree);
  // The bitwise and of v with itself is v, so the same value on both sides works for any v.
  calculated_value(a, c.bv(c.q(v), c.width(t)));
  calculated_value(b, c.bv(c.q(v), c.width(t)));
}

void BVOrAdHocCalculator::operator()(const Term_* t, const Term_* v) {
  Ctx c{mgr_};
  const Term_* a = t->get_child(0);
  const Term_* b = t->get_child(1);
  const bool fa = is_free(a);
  const bool fb = is_free(b);
  if (!fa || !fb) throw error(kNotFree);
  calculated_value(a, c.bv(c.q(v), c.width(t)));
  calculated_value(b, c.bv(c.q(v), c.width(t)));
}

void BVXorAdHocCalculator::operator()(const Term_* t, const Term_* v) {
  Ctx c{mgr_};
  const Term_* a = t->get_child(0);
  const Term_* b = t->get_child(1);
  const bool fa = is_free(a);
  const bool fb = is_free(b);
  const std::uint64_t w = c.width(t);
  if (fa && fb) {
    calculated_value(a, c.bv(c.q(v), w));
    calculated_value(b, c.bv(QNumber(0), w));
  } else if (fa || fb) {
    const Term_* x = fa ? a : b;
    const Term_* y = fa ? b : a;
    // Xor is its own inverse: v = 12 and y = 10 give 6, and 6 xor 10 is 12.
    const mpz_class r = to_mpz(c.q(v)) ^ to_mpz(c.q(y));
    calculated_value(x, c.bv(from_mpz(r), w));
  } else {
    throw error(kNotFree);
  }
}

namespace {

// Rotation of v (w bits) left by n.
QNumber rotate_left(const QNumber& v, std::uint64_t n, std::uint64_t w) {
  // w must not be 0. After the reduction, n = 0 splits at 2^w, so hi is 0 and v comes back
  // unchanged. With w = 4, v = 9 and n = 1, hi = 1 and lo = 1 give 3.
  n %= w;
  QNumber hi, lo;
  v.divmod(pow2(w - n), hi, lo);  // hi: the top n bits
  return lo * pow2(n) + hi;
}

}  // namespace

void BVRolAdHocCalculator::operator()(const Term_* t, const Term_* v) {
  Ctx c{mgr_};
  std::uint64_t n = 0, w = 0;
  mgr_->is_bv_rotate_left(t->get_symbol(), &n, &w);
  const Term_* a = t->get_child(0);
  if (!is_free(a)) throw error(kNotFree);
  // Undoes the left rotation by rotating right by n, written as left by w - n: w = 4, n = 1, v = 3
  // gives 9. When n is a multiple of w the amount is w itself, which rotate_left reduces to 0.
  calculated_value(a, c.bv(rotate_left(c.q(v), w - n % w, w), w));
}

void BVRorAdHocCalculator::operator()(const Term_* t, const Term_* v) {
  Ctx c{mgr_};
  std::uint64_t n = 0, w = 0;
  mgr_->is_bv_rotate_right(t->get_symbol(), &n, &w);
  const Term_* a = t->get_child(0);
  if (!is_free(a)) throw error(kNotFree);
  calculated_value(a, c.bv(rotate_left(c.q(v), n % w, w), w));
}

void BVCompAdHocCalculator::operator()(const Term_* t, const Term_* v) {
  Ctx c{mgr_};
  const Term_* a = t->get_child(0);
  const Term_* b = t->get_child(1);
  const bool fa = is_free(a);
  const bool fb = is_free(b);
  const std::uint64_t w = c.width(a);
  // The result is a one-bit vector, not a Boolean, so v is read as a number.
  const bool equal = c.q(v) == QNumber(1);
  if (fa && fb) {
    calculated_value(a, c.bv(QNumber(equal ? 0 : 1), w));
    calculated_value(b, c.bv(QNumber(0), w));
  } else if (fa || fb) {
    const Term_* x = fa ? a : b;
    const Term_* y = fa ? b : a;
    calculated_value(x, c.bv(c.q(y) + QNumber(equal ? 0 : 1), w));
  } else {
    throw error(kNotFree);
  }
}

void BVUltAdHocCalculator::operator()(const Term_* t, const Term_* v) {
  Ctx c{mgr_};
  std::uint64_t w = 0;
  mgr_->is_bv_ult(t->get_symbol(), &w);
  const Term_* a = t->get_child(0);
  const Term_* b = t->get_child(1);
  const bool want = c.is_true(v);
  if (is_free(a)) {
    if (is_free(b)) {
      calculated_value(a, c.bv(QNumber(0), w));
      calculated_value(b, c.bv(QNumber(want ? 1 : 0), w));
      return;
    }
    const QNumber q = c.q(b);
    // Nothing is below 0 unsigned. Otherwise b - 1 is the nearest value below b, and when the
    // comparison must fail, b itself does, since b < b is false.
    if (want && q == QNumber(0)) throw error(kNoValue);
    calculated_value(a, c.bv(want ? q - QNumber(1) : q, w));
    return;
  }
  const QNumber q = c.q(a);
  if (!is_free(b)) throw error(kNotFree);
  if (want && q == pow2(w) - QNumber(1)) throw error(kNoValue);
  calculated_value(b, c.bv(want ? q + QNumber(1) : q, w));
}

void BVSltAdHocCalculator::operator()(const Term_* t, const Term_* v) {
  Ctx c{mgr_};
  std::uint64_t w = 0;
  mgr_->is_bv_slt(t->get_symbol(), &w);
  const Term_* a = t->get_child(0);
  const Term_* b = t->get_child(1);
  const bool fa = is_free(a);
  const bool fb = is_free(b);
  const bool want = c.is_true(v);
  if (!fa && !fb) throw error(kNotFree);
  if (fa && fb) {
    // One bit holds only -1 (code 1) and 0, so the pair 0 < 1 of the wider case is not available.
    if (w == 1) {
      calculated_value(a, c.bv(QNumber(want ? 1 : 0), w));  // 1 is -1
      calculated_value(b, c.bv(QNumber(0), w));
    } else {
      calculated_value(a, c.bv(QNumber(0), w));
      calculated_value(b, c.bv(QNumber(want ? 1 : 0), w));
    }
    return;
  }
  if (fa) {
    const QNumber q = c.q(b);
    // 2^(w-1) encodes the least signed value, below which nothing lies. For w = 4 and b = 0, a
    // becomes -1, encoded as 15.
    if (want && q == pow2(w - 1)) throw error(kNoValue);
    calculated_value(a, c.bv(want ? twos_complement(q - QNumber(1), w) : q, w));
    return;
  }
  const QNumber q = c.q(a);
  // 2^(w-1) - 1 is the greatest signed value. For w = 4 and a = 15, which is -1, b wraps from 16
  // to 0.
  if (want && q == pow2(w - 1) - QNumber(1)) throw error(kNoValue);
  calculated_value(b, c.bv(want ? twos_complement(q + QNumber(1), w) : q, w));
}

// a <= b is the negation of b < a.
void BVUleAdHocCalculator::operator()(const Term_* t, const Term_* v) {
  Ctx c{mgr_};
  std::uint64_t w = 0;
  mgr_->is_bv_ule(t->get_symbol(), &w);
  const Term_* a = t->get_child(0);
  const Term_* b = t->get_child(1);
  const bool fa = is_free(a);
  const bool fb = is_free(b);
  if (!fa && !fb) throw error(kNotFree);
  // Built without the simplifier, which may fold (bvult b a) to a constant.
  const Term_* lt = mgr_->do_make_term(mgr_->make_bv_ult_symbol(w), {b, a});
  BVUltAdHocCalculator inner(mgr_, store_, free_coder_);
  // Swapped operands and negated v: a <= 7 wanted true becomes 7 < a wanted false, and inner then
  // sets a to 7. Its errors pass through, as for a <= 15 wanted false at w = 4.
  inner(lt, c.boolean(!c.is_true(v)));
}

void BVSleAdHocCalculator::operator()(const Term_* t, const Term_* v) {
  Ctx c{mgr_};
  std::uint64_t w = 0;
  mgr_->is_bv_sle(t->get_symbol(), &w);
  const Term_* a = t->get_child(0);
  const Term_* b = t->get_child(1);
  const bool fa = is_free(a);
  const bool fb = is_free(b);
  if (!fa && !fb) throw error(kNotFree);
  const Term_* lt = mgr_->do_make_term(mgr_->make_bv_slt_symbol(w), {b, a});
  BVSltAdHocCalculator inner(mgr_, store_, free_coder_);
  inner(lt, c.boolean(!c.is_true(v)));
}

// ---- Bit-vector arithmetic ----

void BVNegAdHocCalculator::operator()(const Term_* t, const Term_* v) {
  Ctx c{mgr_};
  const Term_* a = t->get_child(0);
  if (!is_free(a)) throw error(kNotFree);
  const std::uint64_t w = c.width(t);
  calculated_value(a, c.bv(pow2(w) - c.q(v), w));
}

void BVAddAdHocCalculator::operator()(const Term_* t, const Term_* v) {
  Ctx c{mgr_};
  const Term_* a = t->get_child(0);
  const Term_* b = t->get_child(1);
  const bool fa = is_free(a);
  const bool fb = is_free(b);
  const std::uint64_t w = c.width(t);
  if (fa && fb) {
    calculated_value(a, c.bv(c.q(v), w));
    calculated_value(b, c.bv(QNumber(0), w));
  } else if (fa || fb) {
    const Term_* x = fa ? a : b;
    const Term_* y = fa ? b : a;
    // The difference may be negative: w = 4, v = 3 and y = 9 give -6, reduced to 10, and 9 + 10 is
    // 3 modulo 16.
    calculated_value(x, c.bv(c.q(v) - c.q(y), w));
  } else {
    throw error("term was not free..\n");
  }
}

void BVSubAdHocCalculator::operator()(const Term_* t, const Term_* v) {
  Ctx c{mgr_};
  const Term_* a = t->get_child(0);
  const Term_* b = t->get_child(1);
  const bool fa = is_free(a);
  const bool fb = is_free(b);
  const std::uint64_t w = c.width(t);
  if (fa && fb) {
    calculated_value(a, c.bv(c.q(v), w));
    calculated_value(b, c.bv(QNumber(0), w));
  } else if (fb) {
    calculated_value(b, c.bv(c.q(a) - c.q(v), w));
  } else if (fa) {
    calculated_value(a, c.bv(c.q(b) + c.q(v), w));
  } else {
    throw error(kNotFree);
  }
}

void BVMulAdHocCalculator::operator()(const Term_* t, const Term_* v) {
  Ctx c{mgr_};
  const Term_* a = t->get_child(0);
  const Term_* b = t->get_child(1);
  const bool fa = is_free(a);
  const bool fb = is_free(b);
  const std::uint64_t w = c.width(t);
  if (fa && fb) {
    calculated_value(a, c.bv(c.q(v), w));
    calculated_value(b, c.bv(QNumber(1), w));
    return;
  }
  if (!fa && !fb) throw error(kNotFree);
  const Term_* x = fa ? a : b;
  const QNumber o = c.q(fa ? b : a);
  // Only an odd number has an inverse modulo 2^w, so an even fixed factor is refused.
  if ((o / QNumber(2)).is_integer()) throw error(kNoValue);
  // The inverse of o modulo 2^w by the extended Euclidean algorithm.
  const QNumber m = pow2(w);
  QNumber r0 = m, r1 = o, t0(0), t1(1);
  // Each r is congruent to its t times o modulo m throughout. For w = 4 and o = 3, r runs 16, 3,
  // 1, 0 and t runs 0, 1, -5, 16, so t0 ends at -5 with r0 = 1.
  while (QNumber(0) < r1) {
    const QNumber k = (r0 / r1).floor();
    QNumber r2 = r0 - k * r1, t2 = t0 - k * t1;
    r0 = r1;
    r1 = r2;
    t0 = t1;
    t1 = t2;
  }
  // In the same example -5 becomes 11; for v = 7 the operand is 77 mod 16 = 13, and 3 * 13 = 39 is
  // 7 modulo 16.
  if (t0 < QNumber(0)) t0 += m;
  calculated_value(x, c.bv(mod(t0 * c.q(v), m), w));
}

// For operators with a second operand that leaves the first unchanged, 1 for division and 0 for
// shifts: the first gets v and the second that neutral value. Both must be free, as no inverse is
// worked out for a fixed one.
#define DRVK_BOTH_FREE_CALCULATOR(cls, second)              \
  void cls::operator()(const Term_* t, const Term_* v) {    \
    Ctx c{mgr_};                                            \
    const Term_* a = t->get_child(0);                       \
    const Term_* b = t->get_child(1);                       \
    const bool fa = is_free(a);                             \
    const bool fb = is_free(b);                             \
    if (!fa || !fb) throw error(kNotFree);                  \
    calculated_value(a, c.bv(c.q(v), c.width(t)));          \
    calculated_value(b, c.bv(QNumber(second), c.width(t))); \
  }
DRVK_BOTH_FREE_CALCULATOR(BVUdivAdHocCalculator, 1)
DRVK_BOTH_FREE_CALCULATOR(BVSdivAdHocCalculator, 1)
DRVK_BOTH_FREE_CALCULATOR(BVLslAdHocCalculator, 0)
DRVK_BOTH_FREE_CALCULATOR(BVLsrAdHocCalculator, 0)
DRVK_BOTH_FREE_CALCULATOR(BVAsrAdHocCalculator, 0)
#undef DRVK_BOTH_FREE_CALCULATOR

#define DRVK_NEVER_FREE_CALCULATOR(cls)                 \
  void cls::operator()(const Term_*, const Term_*) {    \
    throw error("Should not be called is never free!"); \
  }
DRVK_NEVER_FREE_CALCULATOR(BVUremAdHocCalculator)
DRVK_NEVER_FREE_CALCULATOR(BVSremAdHocCalculator)
DRVK_NEVER_FREE_CALCULATOR(BVZextAdHocCalculator)
DRVK_NEVER_FREE_CALCULATOR(BVSextAdHocCalculator)
#undef DRVK_NEVER_FREE_CALCULATOR

void register_all(ModelStore* store) {
  TermManager* mgr = store->get_term_manager();
  FreeCoder* fc = store->get_free_coder();
// Allocates one calculator for each tag and hands the raw pointer to the store; nothing here
// deletes it. All of them share the same manager, store and free coder, which must outlive their
// use.
#define DRVK_REGISTER_CALCULATOR(tag, cls) \
  store->register_ad_hoc_rule(SymbolTag::tag, new cls(mgr, store, fc));
  DRVK_ADHOC_CALCULATORS(DRVK_REGISTER_CALCULATOR)
#undef DRVK_REGISTER_CALCULATOR
}

}  // namespace drvk::adhoccalculator
