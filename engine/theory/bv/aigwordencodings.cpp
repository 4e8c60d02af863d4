// Word-level circuits of the graph-based bit-blaster: the classic
// ripple-carry adder, shift-and-add multiplier, restoring divider, barrel
// shifters and comparators as if-then-else chains, built node by node. The
// graph folds constants and shares equal nodes, so no circuit looks at its
// operands; shifts by numerals, rotations, extraction, concatenation and
// extension only rearrange edges.
#include <algorithm>

#include "engine/dpll/terminationtest.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/bv/aigwordclausifier.h"
#include "engine/utils/logger.h"
#include "engine/utils/numbers.h"

namespace drvk {
namespace bv {

using AigList = AigWordClausifier::AigList;
using ListPtr = AigWordClausifier::ListPtr;
using Aig = AigWordClausifier::Aig;

namespace {

Aig neg(Aig e) { return AigManager::aig_not(e); }

}  // namespace

// ---- Helpers ----

void AigWordClausifier::word_and(AigList* out, const AigList* x,
                                 const AigList* y) {
  if (log_on(3)) log(3) << "word_and " << endlog;
  // out may be y: print the operands first.
  std::string operands;
  if (log_on(4)) operands = outaiglist(*x) + " & " + outaiglist(*y);
  // Bit i of both operands is read before bit i of out is written, so out may share storage with
  // either operand. out must already hold at least x->size() entries, because nothing here resizes
  // it.
  for (std::size_t i = 0; i < x->size(); ++i)
    (*out)[i] = aig.aig_and((*x)[i], (*y)[i]);
  if (log_on(4)) log(4) << operands << " = " << outaiglist(*out) << endlog;
}

// The half sum h = x ^ y feeds both outputs: sum = h ^ c and carry = (x & y) | (h & c). The inputs
// come by value, so the caller may pass the variable of an input as an output.
void AigWordClausifier::full_adder(Aig& sum, Aig& carry, Aig x, Aig y, Aig c) {
  if (log_on(3)) log(3) << "full adder " << endlog;
  const Aig h = xor_(x, y);
  const Aig t = aig.aig_and(h, c);
  const Aig g = aig.aig_and(x, y);
  carry = or_(g, t);
  sum = xor_(h, c);
}

// Ripples the carry from index 0, the least significant bit, to the top. The width is that of x,
// and y must be at least as long. The carry out of the top bit is dropped, so the sum is taken
// modulo 2^n: with 3 bits, 5 + 6 gives 3. Subtraction, multiplication and division rely on this
// wrap.
ListPtr AigWordClausifier::word_add(const AigList* x, const AigList* y) {
  if (log_on(3)) log(3) << "word_add " << endlog;
  ListPtr out = new_AigList(x->size(), 0);
  Aig c = aig.aig_false();
  for (std::size_t i = 0; i < x->size(); ++i) {
    Aig s, nc;
    full_adder(s, nc, (*x)[i], (*y)[i], c);
    (*out)[i] = s;
    c = nc;
  }
  if (log_on(4))
    log(4) << outaiglist(*x) << " + " << outaiglist(*y) << " = "
           << outaiglist(*out) << endlog;
  return out;
}

// Two's complement negation, built as ~x + 1. Zero maps to zero, and the most negative value maps
// to itself: with 4 bits, 1000 inverts to 0111 and the added one gives 1000 again.
ListPtr AigWordClausifier::word_neg(const AigList* x) {
  if (log_on(3)) log(3) << "word_neg " << endlog;
  ListPtr inv = new_AigList(*x);
  for (Aig& e : *inv) e = neg(e);
  ListPtr one = new_AigList(x->size(), aig.aig_false());
  // An empty word has no bit 0 to set.
  if (!one->empty()) (*one)[0] = aig.aig_true();
  return word_add(inv.get(), one.get());
}

// Stage k moves by 2^k where amount bit k is set; once the distance reaches
// the width, every later stage selects the fill.
ListPtr AigWordClausifier::word_sr(const AigList* x, const AigList* s,
                                   bool arithmetic) {
  const std::size_t n = x->size();
  ListPtr r = new_AigList(*x);
  // The sign is read from x, so an arithmetic shift needs a width of at least one.
  const Aig fill = arithmetic ? (*x)[n - 1] : aig.aig_false();
  bool over = false;
  std::size_t d = 1;
  for (std::size_t k = 0; k < s->size(); ++k) {
    // From here on each set amount bit clears the word to the fill. With n = 8 and amount 9, stage
    // 0 moves by 1 and stage 3, where d is 8, replaces every bit.
    if (!over && d >= n) over = true;
    const Aig sk = (*s)[k];
    // The list is updated in place. Going upwards, the source j + d still holds the value from the
    // previous stage, whereas a downward loop would read bits this stage has already moved.
    for (std::size_t j = 0; j < n; ++j) {
      const Aig src = (!over && j + d < n) ? (*r)[j + d] : fill;
      (*r)[j] = aig.aig_ite(sk, src, (*r)[j]);
    }
    // Doubling stops once the width is reached, so a long amount word cannot overflow d.
    if (!over) d *= 2;
  }
  return r;
}

// Mirror image of word_sr with a zero fill: the same stages and the same cut-off once d reaches
// the width.
ListPtr AigWordClausifier::word_sl(const AigList* x, const AigList* s) {
  const std::size_t n = x->size();
  ListPtr r = new_AigList(*x);
  bool over = false;
  std::size_t d = 1;
  for (std::size_t k = 0; k < s->size(); ++k) {
    if (!over && d >= n) over = true;
    const Aig sk = (*s)[k];
    // Sources now lie below the target, so the in-place update has to run from the top bit down.
    for (std::size_t j = n; j-- > 0;) {
      const Aig src = (!over && d <= j) ? (*r)[j - d] : aig.aig_false();
      (*r)[j] = aig.aig_ite(sk, src, (*r)[j]);
    }
    if (!over) d *= 2;
  }
  return r;
}

// The most significant differing bit decides; y's bit there is the answer.
ListPtr AigWordClausifier::word_ult(const AigList* x, const AigList* y) {
  if (log_on(3)) log(3) << "wordt ult " << endlog;
  Aig t = aig.aig_false();
  for (std::size_t i = 0; i < x->size(); ++i)
    t = aig.aig_ite(aig.aig_iff((*x)[i], (*y)[i]), t, (*y)[i]);
  if (log_on(4))
    log(4) << outaiglist(*x) << " < " << outaiglist(*y) << " = "
           << outaiglist(AigList(1, t)) << endlog;
  return new_AigList(1, t);
}

ListPtr AigWordClausifier::word_ule(const AigList* x, const AigList* y) {
  if (log_on(3)) log(3) << "word_ule " << endlog;
  // The seed is the sole difference from word_ult: it survives when all bits agree, so equal words
  // compare as true.
  Aig t = aig.aig_true();
  for (std::size_t i = 0; i < x->size(); ++i)
    t = aig.aig_ite(aig.aig_iff((*x)[i], (*y)[i]), t, (*y)[i]);
  if (log_on(4))
    log(4) << outaiglist(*x) << " <=u " << outaiglist(*y) << " = "
           << outaiglist(AigList(1, t)) << endlog;
  return new_AigList(1, t);
}

// Yields a one-bit list holding the conjunction of the bitwise equivalences; two empty words count
// as equal.
ListPtr AigWordClausifier::word_equal(const AigList* x, const AigList* y) {
  Aig t = aig.aig_true();
  for (std::size_t i = 0; i < x->size(); ++i)
    t = aig.aig_and(t, aig.aig_iff((*x)[i], (*y)[i]));
  return new_AigList(1, t);
}

// Produces one quotient bit per stage, from the top down: shift the next dividend bit into r,
// compare with y, and subtract y if it fits. For 7 / 2 in 3 bits, r becomes 1 (bit 0), then 3 - 2
// = 1 (bit 1), then 3 - 2 = 1 (bit 1), giving q = 3 and r = 1. With y = 0 each comparison succeeds
// and subtracts nothing, so q is all ones and r equals x.
void AigWordClausifier::word_udiv_simple(const AigList* x, const AigList* y,
                                         AigList* q, AigList* r) {
  if (log_on(3)) log(3) << "word_udiv " << endlog;
  if (log_on(4)) log(4) << outaiglist(*x) << " /u " << outaiglist(*y) << endlog;
  const std::size_t n = x->size();
  // Both outputs are overwritten before the operands are read, so neither q nor r may be the same
  // list as x or y.
  r->assign(n, aig.aig_false());
  q->assign(n, 0);
  ListPtr m = new_AigList(n, 0);
  for (std::size_t i = n; i-- > 0;) {
    // The check runs once per stage because the whole circuit grows with the square of the width.
    if (termtest != nullptr) (*termtest)();
    if (log_on(4))
      log(4) << "stage = " << n - 1 - i << " q: " << outaiglist(*q)
             << " r: " << outaiglist(*r) << endlog;
    // The shift discards the top bit of r without loss: r never exceeds the dividend prefix read
    // so far, which has at most n - 1 bits at this point. The loop runs downwards so that no bit
    // is copied twice.
    for (std::size_t j = n; j-- > 1;) (*r)[j] = (*r)[j - 1];
    (*r)[0] = (*x)[i];
    const Aig ge = word_ule(y, r)->front();
    (*q)[i] = ge;
    // Masking y with the comparison bit gives y or zero, so a single subtraction serves both
    // outcomes and no separate restoring step is needed.
    m->assign(n, ge);
    word_and(m.get(), y, m.get());
    ListPtr nm = word_neg(m.get());
    // word_add has finished reading r and returned a separate list by the time the contents are
    // swapped.
    r->swap(*word_add(r, nm.get()));
    if (log_on(4))
      log(4) << "stage = " << n - 1 - i << " q': " << outaiglist(*q)
             << " r': " << outaiglist(*r) << endlog;
  }
  if (log_on(4)) {
    log(4) << "Final unsigned quotient = " << outaiglist(*q) << endlog;
    log(4) << "Final unsigned remainder = " << outaiglist(*r) << endlog;
  }
}

// Divides the magnitudes and then repairs the signs, which truncates towards zero: -7 / 2 runs as
// 7 / 2 = 3 rest 1 and ends as -3 rest -1. The width must be at least one, since the top bits are
// read as signs.
void AigWordClausifier::word_sdiv_simple(const AigList* x, const AigList* y,
                                         AigList* q, AigList* r) {
  if (log_on(3)) log(3) << "word_sdiv simple " << endlog;
  const std::size_t n = x->size();
  const Aig sx = (*x)[n - 1], sy = (*y)[n - 1];
  // The magnitude of the most negative value is itself, which the unsigned divider reads correctly
  // as 2^(n-1). In 4 bits, -8 / -1 therefore divides 8 by 1 and yields 1000, which is -8 again.
  const ListPtr nx = word_neg(x);
  const ListPtr ny = word_neg(y);
  const ListPtr ax = new_AigList(n, 0);
  const ListPtr ay = new_AigList(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    (*ax)[i] = aig.aig_ite(sx, (*nx)[i], (*x)[i]);
    (*ay)[i] = aig.aig_ite(sy, (*ny)[i], (*y)[i]);
  }
  word_udiv_simple(ax.get(), ay.get(), q, r);
  // The remainder takes the sign of the dividend; the divisor's sign plays no part.
  const ListPtr nr = word_neg(r);
  for (std::size_t i = 0; i < n; ++i)
    (*r)[i] = aig.aig_ite(sx, (*nr)[i], (*r)[i]);
  const ListPtr nq = word_neg(q);
  // The quotient is negated exactly when the operand signs differ.
  const Aig d = xor_(sx, sy);
  for (std::size_t i = 0; i < n; ++i)
    (*q)[i] = aig.aig_ite(d, (*nq)[i], (*q)[i]);
  if (log_on(4)) {
    log(4) << "Final signed quotient = " << outaiglist(*q) << endlog;
    log(4) << "Final signed remainder = " << outaiglist(*r) << endlog;
  }
}

// div_by_zero_mode 1: the result is open where the divisor is zero.
void AigWordClausifier::word_div_complete_semantics(const AigList* y,
                                                    AigList* res) {
  // In the other modes the divider's own result stands: for an unsigned division by zero that is
  // an all-ones quotient and the dividend as remainder.
  if (config == nullptr || config->div_by_zero_mode != 1) return;
  const ListPtr zero = new_AigList(y->size(), aig.aig_false());
  const Aig z = word_equal(y, zero.get())->front();
  // Each bit gets its own new input, so the result can take any value when the divisor is zero and
  // stays tied to the circuit otherwise.
  for (Aig& bit : *res) bit = aig.aig_ite(z, fresh_input(), bit);
}

// ---- Term encoders ----

void AigWordClausifier::word_not(const Term_* t) {
  if (log_on(3)) log(3) << "word_not " << t->to_shallow_str() << endlog;
  ListPtr r = new_AigList(*child(t, 0));
  for (Aig& e : *r) e = neg(e);
  add_to_cache(t, std::move(r));
}

void AigWordClausifier::word_and(const Term_* t) {
  if (log_on(3)) log(3) << "word_and B.." << t->to_shallow_str() << endlog;
  const AigList* x = child(t, 0);
  ListPtr r = new_AigList(x->size(), 0);
  word_and(r.get(), x, child(t, 1));
  add_to_cache(t, std::move(r));
}

void AigWordClausifier::word_or(const Term_* t) {
  if (log_on(3)) log(3) << "word_or " << t->to_shallow_str() << endlog;
  const AigList* x = child(t, 0);
  const AigList* y = child(t, 1);
  ListPtr r = new_AigList(x->size(), 0);
  for (std::size_t i = 0; i < x->size(); ++i) (*r)[i] = or_((*x)[i], (*y)[i]);
  add_to_cache(t, std::move(r));
}

void AigWordClausifier::word_xor(const Term_* t) {
  if (log_on(3)) log(3) << "word_xor " << t->to_shallow_str() << endlog;
  const AigList* x = child(t, 0);
  const AigList* y = child(t, 1);
  ListPtr r = new_AigList(x->size(), 0);
  for (std::size_t i = 0; i < x->size(); ++i) (*r)[i] = xor_((*x)[i], (*y)[i]);
  add_to_cache(t, std::move(r));
}

void AigWordClausifier::word_ite(const Term_* t) {
  if (log_on(3)) log(3) << "word ite " << t->to_shallow_str() << endlog;
  const Aig c = child(t, 0)->front();
  const AigList* a = child(t, 1);
  const AigList* b = child(t, 2);
  ListPtr r = new_AigList(a->size(), 0);
  for (std::size_t i = 0; i < a->size(); ++i)
    (*r)[i] = aig.aig_ite(c, (*a)[i], (*b)[i]);
  add_to_cache(t, std::move(r));
}

void AigWordClausifier::bool_not(const Term_* t) {
  add_to_cache(t, new_AigList(1, neg(child(t, 0)->front())));
}

void AigWordClausifier::bool_and(const Term_* t) {
  add_to_cache(t, new_AigList(1, aig.aig_and(child(t, 0)->front(),
                                             child(t, 1)->front())));
}

void AigWordClausifier::bool_or(const Term_* t) {
  add_to_cache(t,
               new_AigList(1, or_(child(t, 0)->front(), child(t, 1)->front())));
}

void AigWordClausifier::bool_iff(const Term_* t) {
  add_to_cache(t, new_AigList(1, aig.aig_iff(child(t, 0)->front(),
                                             child(t, 1)->front())));
}

void AigWordClausifier::bool_true(const Term_* t) {
  add_to_cache(t, new_AigList(1, aig.aig_true()));
}

void AigWordClausifier::bool_false(const Term_* t) {
  add_to_cache(t, new_AigList(1, aig.aig_false()));
}

void AigWordClausifier::word_neg(const Term_* t) {
  if (log_on(3)) log(3) << "word_neg B.." << t->to_shallow_str() << endlog;
  add_to_cache(t, word_neg(child(t, 0)));
}

void AigWordClausifier::word_add(const Term_* t) {
  if (log_on(3)) log(3) << "word_add B.." << t->to_shallow_str() << endlog;
  add_to_cache(t, word_add(child(t, 0), child(t, 1)));
}

void AigWordClausifier::word_sub(const Term_* t) {
  if (log_on(3)) log(3) << "word_sub " << t->to_shallow_str() << endlog;
  // x - y is built as x + (-y); the dropped carry makes it wrap modulo 2^n.
  const ListPtr ny = word_neg(child(t, 1));
  add_to_cache(t, word_add(child(t, 0), ny.get()));
}

void AigWordClausifier::word_mul(const Term_* t) {
  if (log_on(3)) log(3) << "word_mul " << t->to_shallow_str() << endlog;
  // Just the first child is tested, so a numeral in second position goes through the generic
  // circuit.
  if (mgr->is_number(t->get_child(0)->get_symbol()))
    word_mul_by_constant(t);
  else
    word_mul_generic(t);
}

// One adder per set bit of the numeral above bit 0.
void AigWordClausifier::word_mul_by_constant(const Term_* t) {
  if (log_on(3)) log(3) << "word mul by c " << t->to_shallow_str() << endlog;
  QNumber c;
  mgr->is_number(t->get_child(0)->get_symbol(), &c);
  const AigList* x = child(t, 1);
  const std::size_t n = x->size();
  ListPtr acc = new_AigList(n, aig.aig_false());
  // Bit 0 needs no adder because it contributes x unshifted. For c = 5, acc starts as x and the
  // one later addition adds x shifted by 2.
  if (BVNumber::test_bit(c, 0)) *acc = *x;
  const ListPtr sh = new_AigList(n, aig.aig_false());
  // Numeral bits at or above the width are not looked at, as they would contribute multiples of
  // 2^n.
  for (std::size_t k = 1; k < n; ++k) {
    if (!BVNumber::test_bit(c, k)) continue;
    for (std::size_t i = 0; i < n; ++i)
      (*sh)[i] = i < k ? aig.aig_false() : (*x)[i - k];
    acc = word_add(acc.get(), sh.get());
  }
  add_to_cache(t, std::move(acc));
}

// Sums one partial product per bit of b. Row j is a shifted up by j and masked with b[j], cut off
// at the operand width, so the product is modulo 2^n.
void AigWordClausifier::word_mul_generic(const Term_* t) {
  if (log_on(3)) log(3) << "word mul generic " << t->to_shallow_str() << endlog;
  const AigList* a = child(t, 0);
  const AigList* b = child(t, 1);
  const std::size_t n = a->size();
  ListPtr acc = new_AigList(n, 0);
  for (std::size_t i = 0; i < n; ++i) (*acc)[i] = aig.aig_and((*a)[i], (*b)[0]);
  const ListPtr pp = new_AigList(n, aig.aig_false());
  for (std::size_t j = 1; j < n; ++j) {
    if (termtest != nullptr) (*termtest)();
    // pp is reused for all rows, so each pass rewrites every position, including the zeros below
    // j.
    for (std::size_t i = 0; i < n; ++i)
      (*pp)[i] = i < j ? aig.aig_false() : aig.aig_and((*b)[j], (*a)[i - j]);
    acc = word_add(acc.get(), pp.get());
  }
  add_to_cache(t, std::move(acc));
}

void AigWordClausifier::word_ult(const Term_* t) {
  if (log_on(3)) log(3) << "word ult " << t->to_shallow_str() << endlog;
  add_to_cache(t, word_ult(child(t, 0), child(t, 1)));
}

void AigWordClausifier::word_ule(const Term_* t) {
  if (log_on(3)) log(3) << "word_ule B.." << t->to_shallow_str() << endlog;
  add_to_cache(t, word_ule(child(t, 0), child(t, 1)));
}

// Equal signs: the unsigned answer; otherwise whether a is negative.
void AigWordClausifier::word_slt(const Term_* t) {
  if (log_on(3)) log(3) << "word_slt " << t->to_shallow_str() << endlog;
  const AigList* a = child(t, 0);
  const AigList* b = child(t, 1);
  if (log_on(4)) log(4) << outaiglist(*a) << " <s " << outaiglist(*b) << endlog;
  ListPtr u = word_ult(a, b);
  // Two's complement words with the same sign are ordered like unsigned ones. With different signs
  // the negative one is smaller: in 3 bits, 111 (-1) against 001 has sa = 1, so the answer is true
  // although the unsigned test says false.
  const Aig sa = a->back(), sb = b->back();
  (*u)[0] = aig.aig_ite(aig.aig_iff(sa, sb), (*u)[0], sa);
  add_to_cache(t, std::move(u));
}

void AigWordClausifier::word_sle(const Term_* t) {
  if (log_on(3)) log(3) << "word_sle " << t->to_shallow_str() << endlog;
  const AigList* a = child(t, 0);
  const AigList* b = child(t, 1);
  ListPtr u = word_ule(a, b);
  // With different signs the words cannot be equal, so sa answers this comparison just as it does
  // in word_slt.
  const Aig sa = a->back(), sb = b->back();
  (*u)[0] = aig.aig_ite(aig.aig_iff(sa, sb), (*u)[0], sa);
  add_to_cache(t, std::move(u));
}

void AigWordClausifier::word_equal(const Term_* t) {
  if (log_on(3)) log(3) << "word equal B.." << t->to_shallow_str() << endlog;
  add_to_cache(t, word_equal(child(t, 0), child(t, 1)));
}

// The dividers always build both results; the requested one is kept and cached under t. q and r
// are new lists, which meets the divider's demand that outputs do not overlap the operands.
void AigWordClausifier::word_div_term(const Term_* t, bool is_signed,
                                      bool remainder) {
  const AigList* x = child(t, 0);
  const AigList* y = child(t, 1);
  const std::size_t n = x->size();
  ListPtr q = new_AigList(n, 0);
  ListPtr r = new_AigList(n, 0);
  if (is_signed)
    word_sdiv_simple(x, y, q.get(), r.get());
  else
    word_udiv_simple(x, y, q.get(), r.get());
  ListPtr keep = std::move(remainder ? r : q);
  // The original divisor is passed, not its magnitude, so the test for zero is made on the term's
  // own operand.
  word_div_complete_semantics(y, keep.get());
  add_to_cache(t, std::move(keep));
}

void AigWordClausifier::word_udiv(const Term_* t) {
  if (log_on(3)) log(3) << "word_udiv " << t->to_shallow_str() << endlog;
  word_div_term(t, false, false);
}

void AigWordClausifier::word_urem(const Term_* t) {
  if (log_on(3)) log(3) << "word_urem " << t->to_shallow_str() << endlog;
  word_div_term(t, false, true);
}

void AigWordClausifier::word_sdiv(const Term_* t) {
  if (log_on(3)) log(3) << "word_sdiv B.." << t->to_shallow_str() << endlog;
  if (log_on(4)) {
    const Term_* x = t->get_child(0);
    const Term_* y = t->get_child(1);
    log(4) << "width: " << child(t, 0)->size()
           << " dividend: " << x->to_shallow_str() << "(" << child(t, 0)->size()
           << ")-"
           << "divisor:" << y->to_shallow_str() << "(" << child(t, 1)->size()
           << ")\n"
           << endlog;
  }
  word_div_term(t, true, false);
}

void AigWordClausifier::word_srem(const Term_* t) {
  if (log_on(3)) log(3) << "word_srem B.." << t->to_shallow_str() << endlog;
  word_div_term(t, true, true);
}

// kind: 0 logical right, 1 arithmetic right, 2 left.
void AigWordClausifier::word_shift_term(const Term_* t, int kind) {
  if (kind != 2 && log_on(3)) log(3) << "word_sr " << endlog;
  const AigList* x = child(t, 0);
  const std::size_t n = x->size();
  QNumber amount;
  // A numeral amount needs no multiplexers: each result bit is an existing edge or the fill.
  if (mgr->is_number(t->get_child(1)->get_symbol(), &amount)) {
    const Aig fill = kind == 1 ? (*x)[n - 1] : aig.aig_false();
    // Every position starts as the fill, so an amount above the width already has its final result
    // here.
    ListPtr r = new_AigList(n, fill);
    // The bound is checked before the conversion, so get_long sees a small number however large
    // the numeral is. An amount equal to n passes and still leaves nothing but fill.
    if (amount <= QNumber(static_cast<long>(n))) {
      const std::size_t s = static_cast<std::size_t>(amount.get_long());
      for (std::size_t i = 0; i < n; ++i) {
        if (kind == 2)
          (*r)[i] = i < s ? aig.aig_false() : (*x)[i - s];
        else if (i + s < n)
          (*r)[i] = (*x)[i + s];
      }
    }
    add_to_cache(t, std::move(r));
    return;
  }
  const AigList* y = child(t, 1);
  add_to_cache(t, kind == 2 ? word_sl(x, y) : word_sr(x, y, kind == 1));
}

void AigWordClausifier::word_lsr(const Term_* t) {
  if (log_on(3)) log(3) << "word_lsr.." << t->to_shallow_str() << endlog;
  word_shift_term(t, 0);
}

void AigWordClausifier::word_asr(const Term_* t) {
  if (log_on(3)) log(3) << "word_asr " << t->to_shallow_str() << endlog;
  word_shift_term(t, 1);
}

void AigWordClausifier::word_lsl(const Term_* t) {
  if (log_on(3)) log(3) << "word_lsl" << t->to_shallow_str() << endlog;
  word_shift_term(t, 2);
}

// Rotation amounts not below the width are reduced modulo the width.
void AigWordClausifier::word_rol(const Term_* t) {
  if (log_on(3)) log(3) << "word_rol..:" << t->to_shallow_str() << endlog;
  const AigList* x = child(t, 0);
  const std::size_t n = x->size();
  std::uint64_t k = 0;
  mgr->is_bv_rotate_left(t->get_symbol(), &k);
  // The reduction needs a non-empty word, and it keeps k below n for the index below.
  k %= n;
  ListPtr r = new_AigList(n, 0);
  // Adding n before subtracting k keeps the unsigned index from wrapping. With n = 4 and k = 1,
  // result bit 0 comes from bit 3 and bit 1 from bit 0.
  for (std::size_t i = 0; i < n; ++i) (*r)[i] = (*x)[(i + n - k) % n];
  add_to_cache(t, std::move(r));
}

void AigWordClausifier::word_ror(const Term_* t) {
  if (log_on(3)) log(3) << "word_ror " << t->to_shallow_str() << endlog;
  const AigList* x = child(t, 0);
  const std::size_t n = x->size();
  std::uint64_t k = 0;
  mgr->is_bv_rotate_right(t->get_symbol(), &k);
  k %= n;
  ListPtr r = new_AigList(n, 0);
  // The opposite direction: with n = 4 and k = 1, result bit 0 comes from bit 1 and bit 3 from bit
  // 0.
  for (std::size_t i = 0; i < n; ++i) (*r)[i] = (*x)[(i + k) % n];
  add_to_cache(t, std::move(r));
}

void AigWordClausifier::word_sel(const Term_* t) {
  if (log_on(3)) log(3) << "word_sel " << t->to_shallow_str() << endlog;
  std::uint64_t hi = 0, lo = 0;
  mgr->is_bv_extract(t->get_symbol(), &hi, &lo);
  const AigList* x = child(t, 0);
  // Both bounds are inclusive, so the result has hi - lo + 1 bits; lo <= hi < x->size() must hold
  // for the iterators to be valid.
  add_to_cache(t, new_AigList(AigList(x->begin() + lo, x->begin() + hi + 1)));
}

void AigWordClausifier::word_concat(const Term_* t) {
  if (log_on(3)) log(3) << "word_concat " << t->to_shallow_str() << endlog;
  // Lists start at the least significant bit, so the second child, the low part, comes first and
  // the first child is appended above it.
  ListPtr r = new_AigList(*child(t, 1));
  const AigList* a = child(t, 0);
  r->insert(r->end(), a->begin(), a->end());
  add_to_cache(t, std::move(r));
}

void AigWordClausifier::word_zext(const Term_* t) {
  if (log_on(3)) log(3) << "word_zext " << t->to_shallow_str() << endlog;
  ListPtr r = new_AigList(*child(t, 0));
  // Growing the list at its end adds high-order bits, so zeros there leave the unsigned value
  // unchanged.
  r->resize(width_of(t), aig.aig_false());
  add_to_cache(t, std::move(r));
}

void AigWordClausifier::word_sext(const Term_* t) {
  if (log_on(3)) log(3) << "word_sext " << t->to_shallow_str() << endlog;
  ListPtr r = new_AigList(*child(t, 0));
  // Repeating the sign bit keeps the signed value: 101 (-3) becomes 11101 in 5 bits. The operand
  // must not be empty.
  const Aig top = r->back();
  r->resize(width_of(t), top);
  add_to_cache(t, std::move(r));
}

void AigWordClausifier::fp_as_ieeebv(const Term_* t) {
  add_to_cache(t, new_AigList(*child(t, 0)));
}

// ---- Conversion of floating-point values to integers ----

namespace {

// Counts the bits needed to write v in binary, with 0 for v = 0; 10 needs 4.
std::size_t bits_for(std::uint64_t v) {
  std::size_t n = 0;
  for (; v != 0; v >>= 1) ++n;
  return n;
}

}  // namespace

// The rounded integer value of (conversion rm x) in `w` bits. The shift
// amount (fraction bits below the binary point) is computed in a width that
// holds its whole range, so tiny magnitudes take the right-shift path and
// round in the direction of the mode; a zero gives 0 in every mode.
ListPtr AigWordClausifier::fp_to_bv(const Term_* t, std::size_t w) {
  const Aig F = aig.aig_false(), T = aig.aig_true();
  auto constant = [&](std::uint64_t v, std::size_t n) {
    AigList out(n, F);
    // Shifting a 64-bit value by 64 or more is undefined, so higher positions keep their zero.
    for (std::size_t i = 0; i < n && i < 64; ++i)
      if (((v >> i) & 1) != 0) out[i] = T;
    return out;
  };
  auto equal = [&](const AigList& a, const AigList& b) {
    return word_equal(&a, &b)->front();
  };
  const Term_* rm = t->get_child(0);
  const Term_* xt = t->get_child(1);
  std::uint64_t e = 0, m = 0;
  mgr->is_fp_type(xt->get_type(), &e, &m);
  const AigList& X = *lookup(xt);
  // The float is laid out with m fraction bits lowest, then e exponent bits, then the sign.
  const AigList Fr(X.begin(), X.begin() + m);
  const AigList E(X.begin() + m, X.begin() + m + e);
  const Aig sign = X[m + e];

  const Aig zeroE = equal(E, AigList(e, F));
  const Aig onesE = equal(E, AigList(e, T));
  const Aig zeroF = equal(Fr, AigList(m, F));
  const Aig is_zero = aig.aig_and(zeroE, zeroF);

  // Unbiased exponent and shift amount, signed, in `wide` bits.
  const std::size_t wide = std::max<std::size_t>(e, bits_for(m)) + 2;
  // A subnormal has the exponent of the smallest normal and no hidden bit.
  AigList Ew = E;
  // Turns a zero exponent field into 1 and leaves the others alone.
  Ew[0] = or_(E[0], zeroE);
  Ew.resize(wide, F);
  const AigList B = constant((std::uint64_t{1} << (e - 1)) - 1, wide);
  const ListPtr ue = word_add(&Ew, word_neg(&B).get());
  const Aig ue_neg = (*ue)[wide - 1];

  // S is the significand as an integer with the hidden bit on top, so the magnitude is S * 2^-d.
  // Padding to at least w bits keeps the low w result bits intact under a left shift.
  AigList S = Fr;
  S.push_back(neg(zeroE));
  if (S.size() < w) S.resize(w, F);
  const std::size_t L = S.size();

  const AigList Mc = constant(m, wide);
  const ListPtr d = word_add(&Mc, word_neg(ue.get()).get());
  const Aig dneg = (*d)[wide - 1];
  // The shifters read the amount as unsigned; a negative d is only used
  // negated.
  const ListPtr R = word_sr(&S, d.get(), false);
  const ListPtr Lf = word_sl(&S, word_neg(d.get()).get());
  // Shifting back gives S with its low d bits cleared, so it equals S exactly when the right shift
  // lost nothing.
  const ListPtr RL = word_sl(R.get(), d.get());
  const Aig exact = equal(S, *RL);
  // A left shift loses no fraction, and R and RL mean nothing for a negative d, hence the mask.
  const Aig inexact = aig.aig_and(neg(dneg), neg(exact));

  const Symbol* rs = rm->get_symbol();
  const bool rm_const =
      mgr->is_fprounding_even(rs) || mgr->is_fprounding_zero(rs) ||
      mgr->is_fprounding_plus_inf(rs) || mgr->is_fprounding_minus_inf(rs);
  Aig inc_ne = F;
  if (!rm_const || mgr->is_fprounding_even(rs)) {
    // H = 2^d is one unit of the result. The extra bit is needed for d = L, as for the value 0.5
    // when L is m + 1. For larger d, H becomes 0 and the wrapped difference exceeds rem, which
    // correctly reports less than half.
    const AigList one = constant(1, L + 1);
    const ListPtr H = word_sl(&one, d.get());
    AigList rem(L + 1, F);
    // RL is S without its low bits, so the xor is the discarded part and no subtraction is needed.
    for (std::size_t i = 0; i < L; ++i) rem[i] = xor_(S[i], (*RL)[i]);
    const ListPtr diff = word_add(H.get(), word_neg(&rem).get());
    // Comparing 2^d - rem with rem tests against one half without doubling rem. For 2.75 with m =
    // 3, S = 11 and d = 2 give rem = 3 and a difference of 1, so it rounds up to 3.
    const Aig above = word_ult(diff.get(), &rem)->front();
    const Aig tie = equal(*diff, rem);
    // A tie rounds up just when R is odd: 2.5 stays at 2 and 3.5 becomes 4.
    inc_ne = aig.aig_and(inexact, aig.aig_ite(tie, (*R)[0], above));
  }
  // Rounding towards zero, as a constant mode, matches no branch below and keeps this value.
  Aig inc = F;
  if (mgr->is_fprounding_even(rs)) {
    inc = inc_ne;
  } else if (mgr->is_fprounding_plus_inf(rs)) {
    inc = aig.aig_and(inexact, neg(sign));
  } else if (mgr->is_fprounding_minus_inf(rs)) {
    inc = aig.aig_and(inexact, sign);
  } else if (!rm_const) {
    const Aig inc_plus = aig.aig_and(inexact, neg(sign));
    const Aig inc_minus = aig.aig_and(inexact, sign);
    // With a symbolic mode all increments are built and selected by comparing its bits with the
    // four encodings; a pattern matching none of them truncates.
    const AigList& rb = *lookup(rm);
    Aig eq[4];
    for (int mode = 0; mode < 4; ++mode)
      eq[mode] = equal(rb, fp_rounding(mode));
    const Aig t3 = aig.aig_ite(eq[3], inc_minus, F);
    const Aig t2 = aig.aig_ite(eq[2], inc_plus, t3);
    const Aig t1 = aig.aig_ite(eq[1], F, t2);
    inc = aig.aig_ite(eq[0], inc_ne, t1);
  }
  inc = aig.aig_and(inc, neg(is_zero));

  ListPtr M = new_AigList(L, 0);
  for (std::size_t i = 0; i < L; ++i)
    (*M)[i] = aig.aig_ite(dneg, (*Lf)[i], (*R)[i]);
  const AigList one = constant(1, L);
  // The sum cannot overflow where it is selected: an increment requires d >= 1, so the top bit of
  // R is clear.
  const ListPtr M1 = word_add(M.get(), &one);
  for (std::size_t i = 0; i < L; ++i)
    (*M)[i] = aig.aig_ite(inc, (*M1)[i], (*M)[i]);
  // Covers magnitudes below one, where rounding up may still yield 1, and the all-ones exponent of
  // infinities and NaNs. Without an increment these cases become 0.
  const Aig small = or_(or_(zeroE, ue_neg), onesE);
  const Aig z = aig.aig_and(neg(inc), small);
  for (std::size_t i = 0; i < L; ++i) (*M)[i] = aig.aig_and((*M)[i], neg(z));
  // L is at least w, so this can only cut high bits; a magnitude that does not fit is reduced
  // modulo 2^w before the sign is applied.
  M->resize(w, F);
  const ListPtr nM = word_neg(M.get());
  for (std::size_t i = 0; i < w; ++i)
    (*M)[i] = aig.aig_ite(sign, (*nM)[i], (*M)[i]);
  return M;
}

void AigWordClausifier::fp_to_sbv(const Term_* t) {
  add_to_cache(t, fp_to_bv(t, width_of(t)));
}

void AigWordClausifier::fp_to_ubv(const Term_* t) {
  const std::size_t w = width_of(t);
  // The conversion runs one bit wider than the result, and that top bit is dropped after the sign
  // has been applied.
  ListPtr r = fp_to_bv(t, w + 1);
  r->resize(w);
  add_to_cache(t, std::move(r));
}

}  // namespace bv
}  // namespace drvk
