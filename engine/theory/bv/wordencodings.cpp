// Gate-level encodings of the word clausifier: gates with constant folding,
// adders, comparators, dividers, shifters and bit rearrangements.

#include <algorithm>

#include "engine/dpll/terminationtest.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/bv/wordclausifier.h"
#include "engine/utils/logger.h"
#include "engine/utils/numbers.h"

namespace drvk {
namespace bv {

using ListPtr = WordClausifier::ListPtr;

// ---- Gates ----

BvLit WordClausifier::bit_not(BvLit a) const {
  if (log_on(3)) log(3) << "bit_not " << endlog;
  // Negation flips the sign of the literal and costs neither an atom nor a clause, so vector code
  // can write `-l` directly.
  return -a;
}

// Folds constant, equal and opposite operands first, and allocates an atom only when the result
// depends on both.
BvLit WordClausifier::bit_and(ClauseSink* sink, BvLit a, BvLit b) {
  if (log_on(3)) log(3) << "bit_and " << endlog;
  if (a == b) return b;
  if (a == -b || a == l_false || b == l_false) return l_false;
  if (a == l_true) return b;
  if (b == l_true) return a;
  const BvLit o = sink->new_atom();
  // The first clause forces `o` when both inputs hold; the other two make `o` imply each input.
  // Both directions are needed, since `o` may be used in either polarity.
  clause(sink, {-a, -b, o});
  clause(sink, {a, -o});
  clause(sink, {b, -o});
  return o;
}

BvLit WordClausifier::bit_or(ClauseSink* sink, BvLit a, BvLit b) {
  if (log_on(3)) log(3) << "bit_or " << endlog;
  if (a == l_true || b == l_true) return l_true;
  if (a == l_false) return b;
  if (b == l_false) return a;
  if (a == b) return b;
  // A literal or its own negation holds under any assignment, so no atom is needed.
  if (a == -b) return l_true;
  const BvLit o = sink->new_atom();
  clause(sink, {-a, o});
  clause(sink, {-b, o});
  clause(sink, {a, b, -o});
  return o;
}

BvLit WordClausifier::bit_xor(ClauseSink* sink, BvLit a, BvLit b) {
  if (log_on(3)) log(3) << "bit xor " << endlog;
  if (a == l_false) return b;
  // Xor with true is negation, so a constant operand never costs an atom here.
  if (a == l_true) return -b;
  if (b == l_false) return a;
  if (b == l_true) return -a;
  if (a == b) return l_false;
  if (a == -b) return l_true;
  const BvLit o = sink->new_atom();
  // One clause for each row of the truth table: equal inputs force `o` false, different inputs
  // force it true.
  clause(sink, {-a, -b, -o});
  clause(sink, {a, b, -o});
  clause(sink, {-a, b, o});
  clause(sink, {a, -b, o});
  return o;
}

BvLit WordClausifier::bit_ite(ClauseSink* sink, BvLit c, BvLit t, BvLit e) {
  if (log_on(3)) log(3) << "bit ite " << endlog;
  if (c == l_false) return e;
  if (c == l_true) return t;
  if (t == e) return e;
  // With true and false as branches the result is the condition itself, or its negation in the
  // mirrored case below. If just one branch is constant, an atom is still made and the constant
  // goes into the clauses.
  if (t == l_true && e == l_false) return c;
  if (t == l_false && e == l_true) return -c;
  const BvLit o = sink->new_atom();
  clause(sink, {-c, -t, o});
  clause(sink, {-c, t, -o});
  clause(sink, {c, -e, o});
  clause(sink, {c, e, -o});
  return o;
}

// Counts the true inputs in `k` and collects the non-constant ones in `open`, then picks the
// cheapest encoding for what remains. The result is the two-bit sum of the three inputs.
void WordClausifier::full_adder(ClauseSink* sink, BvLit& sum, BvLit& carry,
                                BvLit a, BvLit b, BvLit cin) {
  const BvLit in[3] = {a, b, cin};
  int k = 0;
  BvLit open[3];
  int nopen = 0;
  for (BvLit l : in) {
    if (l == l_true)
      ++k;
    else if (l != l_false)
      open[nopen++] = l;
  }
  if (nopen == 0) {
    sum = (k % 2 == 1) ? l_true : l_false;
    carry = k >= 2 ? l_true : l_false;
    return;
  }
  // With one open input `v` the total is `k + v`. For k = 1, v = 0 gives binary 01 and v = 1 gives
  // 10, so the sum is `-v` and the carry is `v`.
  if (nopen == 1) {
    const BvLit v = open[0];
    if (k == 0) {
      sum = v;
      carry = l_false;
    } else if (k == 1) {
      sum = -v;
      carry = v;
    } else {
      sum = v;
      carry = l_true;
    }
    return;
  }
  if (nopen == 2) {
    const BvLit u = open[0], v = open[1];
    // Two equal literals add up to 2u + k, so the carry is `u` and the sum bit is just `k`.
    if (u == v) {
      sum = k == 0 ? l_false : l_true;
      carry = u;
    } else if (k == 0) {
      sum = bit_xor(sink, u, v);
      carry = bit_and(sink, u, v);
    } else {
      // A constant one turns the half adder round: the sum is the negated xor, and a carry arises
      // as soon as one of the inputs holds.
      sum = -bit_xor(sink, u, v);
      carry = bit_or(sink, u, v);
    }
    return;
  }
  sum = sink->new_atom();
  // Eight clauses, one per input row, make `sum` the odd parity of the three inputs.
  clause(sink, {-a, -b, -cin, sum});
  clause(sink, {-a, -b, cin, -sum});
  clause(sink, {-a, b, -cin, -sum});
  clause(sink, {a, -b, -cin, -sum});
  clause(sink, {-a, b, cin, sum});
  clause(sink, {a, -b, cin, sum});
  clause(sink, {a, b, -cin, sum});
  clause(sink, {a, b, cin, -sum});
  // The carry is the majority: two true inputs force it true and two false inputs force it false.
  carry = sink->new_atom();
  clause(sink, {-a, -b, carry});
  clause(sink, {-a, -cin, carry});
  clause(sink, {-b, -cin, carry});
  clause(sink, {a, b, -carry});
  clause(sink, {a, cin, -carry});
  clause(sink, {cin, b, -carry});
}

// ---- Vector circuits ----

void WordClausifier::word_and(ClauseSink* sink, BvLitList* out,
                              const BvLitList* x, const BvLitList* y) {
  for (std::size_t i = 0; i < x->size(); ++i)
    (*out)[i] = bit_and(sink, (*x)[i], (*y)[i]);
}

// Ripple-carry adder from bit 0 upward, each stage passing its carry to the next. Constant bits
// fold inside `full_adder`, so adding a constant is cheaper than adding two open words.
ListPtr WordClausifier::word_add(ClauseSink* sink, const BvLitList* x,
                                 const BvLitList* y) {
  ListPtr out = new_BvLitList(x->size(), l_undef);
  BvLit c = l_false;
  for (std::size_t i = 0; i < x->size(); ++i) {
    BvLit s, nc;
    full_adder(sink, s, nc, (*x)[i], (*y)[i], c);
    (*out)[i] = s;
    // The carry out of the last bit is dropped, so the sum wraps: at 3 bits, 7 + 1 gives 0.
    c = nc;
  }
  return out;
}

// Two's complement: invert, then add one. At 3 bits, 3 = 011 becomes 100 and then 101, which is
// -3. Zero maps to zero, and the smallest negative value maps to itself.
ListPtr WordClausifier::word_neg(ClauseSink* sink, const BvLitList* x) {
  ListPtr inv = new_BvLitList(*x);
  for (BvLit& l : *inv) l = -l;
  ListPtr one = new_BvLitList(x->size(), l_false);
  // Guards the zero-width word, which has no bit 0 to set.
  if (!one->empty()) (*one)[0] = l_true;
  return word_add(sink, inv.get(), one.get());
}

// Walks from the lowest bit up, keeping in `w` the answer for the bits seen so far. A higher bit
// overrides the lower ones when the two operands differ there and passes `w` on when they agree.
// For 01 < 10, bit 0 gives false and bit 1 then gives true.
ListPtr WordClausifier::word_ult(ClauseSink* sink, const BvLitList* x,
                                 const BvLitList* y, BvLit proxy) {
  // Over no bits the words are equal, so the strict comparison starts false.
  BvLit w = l_false;
  const std::size_t n = x->size();
  for (std::size_t i = 0; i < n; ++i) {
    const BvLit a = (*x)[i], b = (*y)[i];
    if (a == l_false) {
      // With `a` at 0, a set `b` decides for less-than and a clear `b` keeps the lower answer. The
      // next three branches fold the other constant cases in the same way.
      w = bit_ite(sink, b, l_true, w);
    } else if (a == l_true) {
      w = bit_ite(sink, b, w, l_false);
    } else if (b == l_false) {
      w = bit_ite(sink, -a, w, l_false);
    } else if (b == l_true) {
      w = bit_ite(sink, a, w, l_true);
    } else {
      // Only the top position yields the final answer, so only there may the proxy serve as
      // output. If that position folds, the proxy stays unused and the caller has to link it.
      const BvLit v =
          (i + 1 == n && proxy != l_undef) ? proxy : sink->new_atom();
      // Equal bits copy `w` to `v`, in the first two and the last two clauses; the middle two
      // settle `v` where the bits differ.
      clause(sink, {a, b, w, -v});
      clause(sink, {a, b, -w, v});
      clause(sink, {a, -b, v});
      clause(sink, {-a, b, -v});
      clause(sink, {-a, -b, w, -v});
      clause(sink, {-a, -b, -w, v});
      w = v;
    }
  }
  return new_BvLitList(1, w);
}

ListPtr WordClausifier::word_ule(ClauseSink* sink, const BvLitList* x,
                                 const BvLitList* y, BvLit proxy) {
  // The only difference in meaning from `word_ult`: equal words count as less-or-equal, so the
  // scan starts true.
  BvLit w = l_true;
  const std::size_t n = x->size();
  for (std::size_t i = 0; i < n; ++i) {
    const BvLit a = (*x)[i], b = (*y)[i];
    if (a == l_false) {
      // When `a` is 0, a set `b` makes the answer true and a clear `b` keeps `w`, which is a plain
      // or. The other constant cases likewise reduce to one and-gate or or-gate.
      w = bit_or(sink, b, w);
    } else if (a == l_true) {
      w = bit_and(sink, b, w);
    } else if (b == l_false) {
      w = bit_and(sink, -a, w);
    } else if (b == l_true) {
      w = bit_or(sink, -a, w);
    } else {
      const BvLit v =
          (i + 1 == n && proxy != l_undef) ? proxy : sink->new_atom();
      clause(sink, {-a, -b, -w, v});
      clause(sink, {-a, -b, w, -v});
      clause(sink, {-a, b, -v});
      clause(sink, {a, -b, v});
      clause(sink, {a, b, -w, v});
      clause(sink, {a, b, w, -v});
      w = v;
    }
  }
  return new_BvLitList(1, w);
}

// Chains the positions: `acc` says that the bits so far agree. Constant bits reduce to an
// and-gate, identical literals leave `acc` alone, and other pairs get one atom that joins the bit
// comparison with `acc`.
BvLit WordClausifier::word_equal(ClauseSink* sink, const BvLitList* x,
                                 const BvLitList* y, BvLit proxy) {
  if (log_on(3)) log(3) << "word equal " << endlog;
  BvLit acc = l_true;
  const std::size_t n = x->size();
  for (std::size_t i = 0; i < n; ++i) {
    const BvLit a = (*x)[i], b = (*y)[i];
    if (a == l_true) {
      acc = bit_and(sink, b, acc);
    } else if (a == l_false) {
      acc = bit_and(sink, -b, acc);
    } else if (b == l_true) {
      acc = bit_and(sink, a, acc);
    } else if (b == l_false) {
      acc = bit_and(sink, -a, acc);
    } else if (a == b) {
    } else if (a == -b) {
      // One position that must differ settles the result. Later positions can only conjoin to
      // `acc`, so it stays false.
      acc = l_false;
    } else {
      const BvLit v =
          (i + 1 == n && proxy != l_undef) ? proxy : sink->new_atom();
      clause(sink, {-a, b, -v});
      clause(sink, {a, -b, -v});
      // Nothing has been accumulated at position 0, so `v` is just the equality of the two bits
      // and `acc` can be left out of the clauses.
      if (i == 0) {
        clause(sink, {-a, -b, v});
        clause(sink, {a, b, v});
      } else {
        // `v` implies the earlier agreement, and it is forced true only when that agreement and
        // equal bits come together.
        clause(sink, {acc, -v});
        clause(sink, {-a, -b, -acc, v});
        clause(sink, {a, b, -acc, v});
      }
      acc = v;
    }
  }
  // May be a constant, an input literal or an inner atom rather than the proxy, for example when
  // the top bits are constant.
  return acc;
}

// Restoring long division, one quotient bit per round from the top. For 7 / 2 at 3 bits, the
// running remainder becomes 1 (bit 0), then 3 (bit 1, leaving 1), then 3 again (bit 1, leaving 1),
// so q = 011 and r = 1.
void WordClausifier::word_udiv_simple(ClauseSink* sink, const BvLitList* x,
                                      const BvLitList* y, BvLitList* q,
                                      BvLitList* r) {
  const std::size_t n = x->size();
  r->assign(n, l_false);
  q->assign(n, l_undef);
  ListPtr d = new_BvLitList(n, l_undef);
  ListPtr ges = new_BvLitList(n, l_undef);
  for (std::size_t i = n; i-- > 0;) {
    // Polled in each round because a round emits a comparator, a mask and two adders, which adds
    // up on wide words.
    if (termtest != nullptr) (*termtest)();
    // Shifts the remainder left, from the top down so that no bit is overwritten before it is
    // copied. The bit that falls off is 0: before this step `r` is at most the value of the n-1-i
    // dividend bits already read.
    for (std::size_t j = n; j-- > 1;) (*r)[j] = (*r)[j - 1];
    (*r)[0] = (*x)[i];
    // A zero divisor compares as less-or-equal in each round and subtracts nothing, so the circuit
    // yields a quotient of all ones and a remainder equal to `x`.
    const BvLit ge = (*word_ule(sink, y, r, l_undef))[0];
    (*q)[i] = ge;
    // Masks the divisor with the quotient bit, so that the subtraction below takes away either `y`
    // or 0 and needs no separate multiplexer.
    ges->assign(n, ge);
    word_and(sink, d.get(), y, ges.get());
    const ListPtr nd = word_neg(sink, d.get());
    // Swaps the new remainder in. The old vector leaves with the temporary handle, and `r` keeps
    // pointing to the caller's vector.
    r->swap(*word_add(sink, r, nd.get()));
  }
}

// Divides the magnitudes and then repairs the signs. For -7 / 2 at 4 bits, 7 / 2 gives 3 and 1,
// which become the quotient -3 and the remainder -1, so the division truncates toward zero.
void WordClausifier::word_sdiv_simple(ClauseSink* sink, const BvLitList* x,
                                      const BvLitList* y, BvLitList* q,
                                      BvLitList* r) {
  const std::size_t n = x->size();
  // Reads the top bit as the sign, so the width must be at least 1.
  const BvLit sx = (*x)[n - 1], sy = (*y)[n - 1];
  ListPtr nx = word_neg(sink, x);
  ListPtr ny = word_neg(sink, y);
  ListPtr ax = new_BvLitList(n, l_undef);
  ListPtr ay = new_BvLitList(n, l_undef);
  // The smallest negative value negates to itself, but the unsigned divider reads that pattern as
  // its correct magnitude: at 4 bits, 1000 counts as 8.
  for (std::size_t i = 0; i < n; ++i) {
    (*ax)[i] = bit_ite(sink, sx, (*nx)[i], (*x)[i]);
    (*ay)[i] = bit_ite(sink, sy, (*ny)[i], (*y)[i]);
  }
  word_udiv_simple(sink, ax.get(), ay.get(), q, r);
  ListPtr nr = word_neg(sink, r);
  // The remainder takes the sign of the dividend alone, whatever the sign of the divisor.
  for (std::size_t i = 0; i < n; ++i)
    (*r)[i] = bit_ite(sink, sx, (*nr)[i], (*r)[i]);
  ListPtr nq = word_neg(sink, q);
  // The quotient is negative exactly when the operand signs differ. This also turns the all-ones
  // quotient of a zero divisor into 1 for a negative dividend.
  const BvLit s = bit_xor(sink, sx, sy);
  for (std::size_t i = 0; i < n; ++i)
    (*q)[i] = bit_ite(sink, s, (*nq)[i], (*q)[i]);
}

void WordClausifier::word_div_complete_semantics(ClauseSink* sink,
                                                 const BvLitList* y,
                                                 BvLitList* v) {
  // In other modes, or without a configuration, the bits that the divider computes for a zero
  // divisor stand as they are.
  if (config == nullptr || config->div_by_zero_mode != 1) return;
  ListPtr zero = new_BvLitList(y->size(), l_false);
  const BvLit z = word_equal(sink, y, zero.get(), l_undef);
  for (BvLit& bit : *v) {
    // A fresh atom per bit leaves the result unconstrained when the divisor is 0; otherwise the
    // computed bit passes through.
    const BvLit f = sink->new_atom();
    bit = bit_ite(sink, z, f, bit);
  }
}

// Barrel shifter: stage `k` shifts by 2^k if bit `k` of the amount is set. At width 4 an amount of
// 3 shifts by 1 and then by 2, while bit 2 of the amount already replaces the whole word with the
// fill.
ListPtr WordClausifier::word_sr(ClauseSink* sink, const BvLitList* x,
                                const BvLitList* s, bool arith) {
  const std::size_t n = x->size();
  ListPtr r = new_BvLitList(*x);
  // Saved before the stages run. An arithmetic shift repeats the sign bit, which needs a width of
  // at least 1.
  const BvLit f = arith ? (*x)[n - 1] : l_false;
  bool saturated = false;
  std::size_t d = 1;
  for (std::size_t k = 0; k < s->size(); ++k) {
    // Once a stage distance reaches the width, this and the later stages can only produce fill.
    // Stopping the doubling here also keeps `d` from overflowing on wide amounts.
    if (!saturated && d >= n) saturated = true;
    const BvLit sk = (*s)[k];
    // Must go upward: position `i` reads `i + d`, which still holds the previous stage's value.
    for (std::size_t i = 0; i < n; ++i) {
      const BvLit from = (!saturated && i + d < n) ? (*r)[i + d] : f;
      (*r)[i] = bit_ite(sink, sk, from, (*r)[i]);
    }
    if (!saturated) d *= 2;
  }
  return r;
}

ListPtr WordClausifier::word_sl(ClauseSink* sink, const BvLitList* x,
                                const BvLitList* s) {
  const std::size_t n = x->size();
  ListPtr r = new_BvLitList(*x);
  bool saturated = false;
  std::size_t d = 1;
  for (std::size_t k = 0; k < s->size(); ++k) {
    if (!saturated && d >= n) saturated = true;
    const BvLit sk = (*s)[k];
    // Mirror image of the right shift: position `i` reads `i - d`, so the loop goes downward to
    // find that bit still unshifted.
    for (std::size_t i = n; i-- > 0;) {
      const BvLit from = (!saturated && d <= i) ? (*r)[i - d] : l_false;
      (*r)[i] = bit_ite(sink, sk, from, (*r)[i]);
    }
    if (!saturated) d *= 2;
  }
  return r;
}

// ---- Word operators ----

void WordClausifier::word_not(ClauseSink*, const Term_* t) {
  if (log_on(3)) log(3) << "word_not " << t->to_shallow_str() << endlog;
  ListPtr r = new_BvLitList(*child_bits(t, 0));
  // Works on a copy, since the child's vector belongs to the cache and other terms may read it.
  for (BvLit& l : *r) l = -l;
  add_to_cache(t, std::move(r));
}

void WordClausifier::word_and(ClauseSink* sink, const Term_* t) {
  if (log_on(3)) log(3) << "word_and B.." << t->to_shallow_str() << endlog;
  const BvLitList* x = child_bits(t, 0);
  ListPtr r = new_BvLitList(x->size(), l_undef);
  word_and(sink, r.get(), x, child_bits(t, 1));
  add_to_cache(t, std::move(r));
}

void WordClausifier::word_or(ClauseSink* sink, const Term_* t) {
  if (log_on(3)) log(3) << "word_or " << t->to_shallow_str() << endlog;
  const BvLitList* x = child_bits(t, 0);
  const BvLitList* y = child_bits(t, 1);
  ListPtr r = new_BvLitList(x->size(), l_undef);
  for (std::size_t i = 0; i < x->size(); ++i)
    (*r)[i] = bit_or(sink, (*x)[i], (*y)[i]);
  add_to_cache(t, std::move(r));
}

void WordClausifier::word_xor(ClauseSink* sink, const Term_* t) {
  if (log_on(3)) log(3) << "word_xor " << t->to_shallow_str() << endlog;
  const BvLitList* x = child_bits(t, 0);
  const BvLitList* y = child_bits(t, 1);
  ListPtr r = new_BvLitList(x->size(), l_undef);
  for (std::size_t i = 0; i < x->size(); ++i)
    (*r)[i] = bit_xor(sink, (*x)[i], (*y)[i]);
  add_to_cache(t, std::move(r));
}

void WordClausifier::word_neg(ClauseSink* sink, const Term_* t) {
  if (log_on(3)) log(3) << "word_neg B.." << t->to_shallow_str() << endlog;
  add_to_cache(t, word_neg(sink, child_bits(t, 0)));
}

void WordClausifier::word_add(ClauseSink* sink, const Term_* t) {
  if (log_on(3)) log(3) << "word_add B.." << t->to_shallow_str() << endlog;
  add_to_cache(t, word_add(sink, child_bits(t, 0), child_bits(t, 1)));
}

void WordClausifier::word_sub(ClauseSink* sink, const Term_* t) {
  if (log_on(3)) log(3) << "word_sub " << t->to_shallow_str() << endlog;
  // Subtraction is addition of the negated operand. At 3 bits, 2 - 3 becomes 2 + 5 = 7, the
  // pattern of -1.
  const ListPtr ny = word_neg(sink, child_bits(t, 1));
  add_to_cache(t, word_add(sink, child_bits(t, 0), ny.get()));
}

void WordClausifier::word_mul(ClauseSink* sink, const Term_* t) {
  if (log_on(3)) log(3) << "word_mul " << t->to_shallow_str() << endlog;
  // Only a constant first child takes the shorter route. A constant second child goes through the
  // generic circuit, where the gates fold its bits.
  if (mgr->is_number(t->get_child(0)->get_symbol()))
    word_mul_by_constant(sink, t);
  else
    word_mul_generic(sink, t);
}

// Adds one shifted copy of `y` for each set bit of the constant. For c = 5 that is y plus y
// shifted by 2, a single adder.
void WordClausifier::word_mul_by_constant(ClauseSink* sink, const Term_* t) {
  QNumber c;
  mgr->is_number(t->get_child(0)->get_symbol(), &c);
  const BvLitList* y = child_bits(t, 1);
  const std::size_t n = child_bits(t, 0)->size();
  ListPtr acc = new_BvLitList(n, l_false);
  if (BVNumber::test_bit(c, 0)) *acc = *y;
  ListPtr shifted = new_BvLitList(n, l_false);
  // Constant bits at or above the width contribute only multiples of 2^n, which vanish in the
  // result.
  for (std::size_t s = 1; s < n; ++s) {
    if (!BVNumber::test_bit(c, s)) continue;
    // Rewrites all positions, so nothing is left over from an earlier shift.
    for (std::size_t i = 0; i < n; ++i)
      (*shifted)[i] = i < s ? l_false : (*y)[i - s];
    acc = word_add(sink, acc.get(), shifted.get());
  }
  add_to_cache(t, std::move(acc));
}

// Schoolbook multiplication: row `j` is `x` shifted by `j` and masked with bit `j` of `y`, and the
// rows are summed modulo 2^n. At 3 bits, 3 * 3 adds 011 and 110 to get 001, which is 9 mod 8.
void WordClausifier::word_mul_generic(ClauseSink* sink, const Term_* t) {
  const BvLitList* x = child_bits(t, 0);
  const BvLitList* y = child_bits(t, 1);
  const std::size_t n = x->size();
  ListPtr acc = new_BvLitList(n, l_undef);
  for (std::size_t i = 0; i < n; ++i)
    (*acc)[i] = bit_and(sink, (*x)[i], (*y)[0]);
  ListPtr p = new_BvLitList(n, l_false);
  for (std::size_t j = 1; j < n; ++j) {
    if (termtest != nullptr) (*termtest)();
    // Positions below `j` are constant false, so the adder folds there, and product bits beyond
    // the width are never built.
    for (std::size_t i = 0; i < n; ++i)
      (*p)[i] = i < j ? l_false : bit_and(sink, (*y)[j], (*x)[i - j]);
    acc = word_add(sink, acc.get(), p.get());
  }
  add_to_cache(t, std::move(acc));
}

void WordClausifier::word_cmp_term(ClauseSink* sink, const Term_* t,
                                   bool strict) {
  BvLit p = l_undef;
  // Resets the proxy when the sink has none, so that `l_undef` reliably means "no proxy" below.
  if (!sink->get_proxy(t, &p)) p = l_undef;
  const BvLitList* x = child_bits(t, 0);
  const BvLitList* y = child_bits(t, 1);
  ListPtr r = strict ? word_ult(sink, x, y, p) : word_ule(sink, x, y, p);
  // The comparator may have folded its top bit and returned another literal. Two clauses then make
  // the proxy equivalent to it, and the proxy is what gets cached.
  if (p != l_undef && (*r)[0] != p) {
    clause(sink, {-(*r)[0], p});
    clause(sink, {-p, (*r)[0]});
    (*r)[0] = p;
  }
  add_to_cache(t, std::move(r));
}

void WordClausifier::word_ult(ClauseSink* sink, const Term_* t) {
  if (log_on(3)) log(3) << "word ult " << t->to_shallow_str() << endlog;
  word_cmp_term(sink, t, true);
}

void WordClausifier::word_ule(ClauseSink* sink, const Term_* t) {
  if (log_on(3)) log(3) << "word_ule B.." << t->to_shallow_str() << endlog;
  word_cmp_term(sink, t, false);
}

// Reduces the signed comparison to the unsigned one. Two's complement words of equal sign order
// the same way as unsigned; if the signs differ, the negative operand is the smaller.
void WordClausifier::word_scmp_term(ClauseSink* sink, const Term_* t,
                                    bool strict) {
  const BvLitList* x = child_bits(t, 0);
  const BvLitList* y = child_bits(t, 1);
  const std::size_t n = x->size();
  const BvLit sx = (*x)[n - 1], sy = (*y)[n - 1];
  // Asks for no proxy, because this is only an intermediate result. The literal is copied out
  // before the temporary vector returns to the pool.
  const BvLit u = (*(strict ? word_ult(sink, x, y, l_undef)
                            : word_ule(sink, x, y, l_undef)))[0];
  BvLit o = l_undef;
  if (!sink->get_proxy(t, &o) || o == l_undef) o = sink->new_atom();
  // The first four clauses set `o` equal to `u` when the signs agree; the last two decide by sign
  // alone. At 3 bits, 110 < 001 holds (-2 < 1) although 6 < 1 does not.
  clause(sink, {-sx, -sy, -u, o});
  clause(sink, {-sx, -sy, u, -o});
  clause(sink, {sx, sy, -u, o});
  clause(sink, {sx, sy, u, -o});
  clause(sink, {-sx, sy, o});
  clause(sink, {sx, -sy, -o});
  add_to_cache(t, new_BvLitList(1, o));
}

void WordClausifier::word_slt(ClauseSink* sink, const Term_* t) {
  if (log_on(3)) log(3) << "word_slt " << t->to_shallow_str() << endlog;
  word_scmp_term(sink, t, true);
}

void WordClausifier::word_sle(ClauseSink* sink, const Term_* t) {
  if (log_on(3)) log(3) << "word_sle " << t->to_shallow_str() << endlog;
  word_scmp_term(sink, t, false);
}

// Both results are built each time, since the remainder is a by-product of the quotient, and only
// the requested one is cached.
void WordClausifier::word_div_term(ClauseSink* sink, const Term_* t,
                                   bool is_signed, bool remainder) {
  const BvLitList* x = child_bits(t, 0);
  const BvLitList* y = child_bits(t, 1);
  const std::size_t n = x->size();
  ListPtr q = new_BvLitList(n, l_undef);
  ListPtr r = new_BvLitList(n, l_undef);
  if (is_signed)
    word_sdiv_simple(sink, x, y, q.get(), r.get());
  else
    word_udiv_simple(sink, x, y, q.get(), r.get());
  ListPtr keep = std::move(remainder ? r : q);
  // Must come before caching, as it replaces the bits in the vector that parents will read.
  word_div_complete_semantics(sink, y, keep.get());
  add_to_cache(t, std::move(keep));
}

void WordClausifier::word_udiv(ClauseSink* sink, const Term_* t) {
  if (log_on(3)) log(3) << "word_udiv " << t->to_shallow_str() << endlog;
  word_div_term(sink, t, false, false);
}

void WordClausifier::word_urem(ClauseSink* sink, const Term_* t) {
  if (log_on(3)) log(3) << "word_urem " << t->to_shallow_str() << endlog;
  word_div_term(sink, t, false, true);
}

void WordClausifier::word_sdiv(ClauseSink* sink, const Term_* t) {
  if (log_on(3)) log(3) << "word_sdiv B.." << t->to_shallow_str() << endlog;
  word_div_term(sink, t, true, false);
}

void WordClausifier::word_srem(ClauseSink* sink, const Term_* t) {
  if (log_on(3)) log(3) << "word_srem B.." << t->to_shallow_str() << endlog;
  word_div_term(sink, t, true, true);
}

// kind: 0 logical right, 1 arithmetic right, 2 left.
void WordClausifier::word_shift_term(ClauseSink* sink, const Term_* t,
                                     int kind) {
  const BvLitList* x = child_bits(t, 0);
  const std::size_t n = x->size();
  QNumber amount;
  if (mgr->is_number(t->get_child(1)->get_symbol(), &amount)) {
    // Already the full answer for a shift by the width or more, so the loop only has to place the
    // surviving bits.
    const BvLit fill = kind == 1 ? (*x)[n - 1] : l_false;
    ListPtr r = new_BvLitList(n, fill);
    // Compared as a number before the conversion, so a huge amount is never narrowed to a machine
    // integer. An amount equal to `n` passes and simply finds no surviving bit.
    if (amount <= QNumber(static_cast<long>(n))) {
      const std::size_t s = static_cast<std::size_t>(amount.get_long());
      for (std::size_t i = 0; i < n; ++i) {
        if (kind == 2)
          (*r)[i] = i < s ? l_false : (*x)[i - s];
        else if (i + s < n)
          (*r)[i] = (*x)[i + s];
      }
    }
    add_to_cache(t, std::move(r));
    return;
  }
  const BvLitList* y = child_bits(t, 1);
  add_to_cache(
      t, kind == 2 ? word_sl(sink, x, y) : word_sr(sink, x, y, kind == 1));
}

void WordClausifier::word_lsr(ClauseSink* sink, const Term_* t) {
  if (log_on(3)) log(3) << "word_lsr.." << t->to_shallow_str() << endlog;
  word_shift_term(sink, t, 0);
}

void WordClausifier::word_asr(ClauseSink* sink, const Term_* t) {
  if (log_on(3)) log(3) << "word_asr " << t->to_shallow_str() << endlog;
  word_shift_term(sink, t, 1);
}

void WordClausifier::word_lsl(ClauseSink* sink, const Term_* t) {
  if (log_on(3)) log(3) << "word_lsl" << t->to_shallow_str() << endlog;
  word_shift_term(sink, t, 2);
}

void WordClausifier::word_rol(ClauseSink*, const Term_* t) {
  if (log_on(3)) log(3) << "word_rol..:" << t->to_shallow_str() << endlog;
  const BvLitList* x = child_bits(t, 0);
  const std::size_t n = x->size();
  std::uint64_t k = 0;
  mgr->is_bv_rotate_left(t->get_symbol(), &k);
  // Rotation by the full width is the identity, so the count is reduced first. This also keeps `i
  // + n - k` from going below zero.
  k %= n;
  ListPtr r = new_BvLitList(n, l_undef);
  // Only rewires literals. At width 4 with k = 1, bit 0 takes old bit 3 and bit 3 takes old bit 2.
  for (std::size_t i = 0; i < n; ++i) (*r)[i] = (*x)[(i + n - k) % n];
  add_to_cache(t, std::move(r));
}

void WordClausifier::word_ror(ClauseSink*, const Term_* t) {
  if (log_on(3)) log(3) << "word_ror " << t->to_shallow_str() << endlog;
  const BvLitList* x = child_bits(t, 0);
  const std::size_t n = x->size();
  std::uint64_t k = 0;
  mgr->is_bv_rotate_right(t->get_symbol(), &k);
  k %= n;
  ListPtr r = new_BvLitList(n, l_undef);
  // The opposite direction: at width 4 with k = 1, bit 3 takes old bit 0.
  for (std::size_t i = 0; i < n; ++i) (*r)[i] = (*x)[(i + k) % n];
  add_to_cache(t, std::move(r));
}

void WordClausifier::word_sel(ClauseSink*, const Term_* t) {
  if (log_on(3)) log(3) << "word_sel " << t->to_shallow_str() << endlog;
  std::uint64_t hi = 0, lo = 0;
  mgr->is_bv_extract(t->get_symbol(), &hi, &lo);
  const BvLitList* x = child_bits(t, 0);
  // Both bounds are inclusive, hence the `+ 1`: hi = 5 and lo = 2 give four bits, with old bit 2
  // at index 0.
  add_to_cache(t,
               new_BvLitList(BvLitList(x->begin() + lo, x->begin() + hi + 1)));
}

void WordClausifier::word_concat(ClauseSink*, const Term_* t) {
  if (log_on(3)) log(3) << "word_concat " << t->to_shallow_str() << endlog;
  // The second child supplies the low bits, so it comes first in the vector and the first child is
  // appended above it.
  ListPtr r = new_BvLitList(*child_bits(t, 1));
  const BvLitList* a = child_bits(t, 0);
  r->insert(r->end(), a->begin(), a->end());
  add_to_cache(t, std::move(r));
}

void WordClausifier::word_zext(ClauseSink*, const Term_* t) {
  if (log_on(3)) log(3) << "word_zext " << t->to_shallow_str() << endlog;
  ListPtr r = new_BvLitList(*child_bits(t, 0));
  // New positions lie at the high end, so padding with false keeps the unsigned value.
  r->resize(width_of(t), l_false);
  add_to_cache(t, std::move(r));
}

void WordClausifier::word_sext(ClauseSink*, const Term_* t) {
  if (log_on(3)) log(3) << "word_sext " << t->to_shallow_str() << endlog;
  ListPtr r = new_BvLitList(*child_bits(t, 0));
  // Copied out before the resize, which may move the storage. Repeating the sign bit keeps the
  // signed value: 101 becomes 11101, still -3.
  const BvLit top = r->back();
  r->resize(width_of(t), top);
  add_to_cache(t, std::move(r));
}

}  // namespace bv
}  // namespace drvk

namespace drvk {
namespace bv {

namespace {

// The low `n` bits of `v` as constant literals.
BvLitList constant_bits(std::uint64_t v, std::size_t n) {
  BvLitList out(n, l_false);
  // The bound of 64 keeps the shift defined; higher positions stay false.
  for (std::size_t i = 0; i < n && i < 64; ++i)
    if (((v >> i) & 1) != 0) out[i] = l_true;
  return out;
}

// Position of the highest set bit plus one: 23 gives 5, and 0 gives 0.
std::size_t bits_for(std::uint64_t v) {
  std::size_t n = 0;
  while (v != 0) {
    ++n;
    v >>= 1;
  }
  return n;
}

}  // namespace

// The rounded integer value of (conversion rm x) in `w` bits. The shift
// amount (fraction bits below the binary point) is computed in a width that
// holds its whole range, so tiny magnitudes take the right-shift path and
// round in the direction of the mode; a zero gives 0 in every mode.
ListPtr WordClausifier::fp_to_bv(ClauseSink* sink, const Term_* t,
                                 std::size_t w) {
  const Term_* rm = t->get_child(0);
  const Term_* xt = t->get_child(1);
  std::uint64_t e = 0, m = 0;
  mgr->is_fp_type(xt->get_type(), &e, &m);
  const BvLitList& X = *lookup(xt);
  // The bits are laid out as fraction, exponent and sign, from low to high. The reference stays
  // usable because the circuits below add nothing to the cache.
  const BvLitList Fr(X.begin(), X.begin() + m);
  const BvLitList E(X.begin() + m, X.begin() + m + e);
  const BvLit sign = X[m + e];

  const BvLitList efalse(e, l_false);
  const BvLit zeroE = word_equal(sink, &E, &efalse, l_undef);
  const BvLitList ftrue(e, l_true);
  const BvLit onesE = word_equal(sink, &E, &ftrue, l_undef);
  const BvLitList mfalse(m, l_false);
  const BvLit zeroF = word_equal(sink, &Fr, &mfalse, l_undef);
  const BvLit is_zero = bit_and(sink, zeroE, zeroF);

  // Unbiased exponent and shift amount, signed, in `wide` bits.
  const std::size_t wide = std::max<std::size_t>(e, bits_for(m)) + 2;
  // A subnormal has the exponent of the smallest normal and no hidden bit.
  BvLitList Ew = E;
  Ew[0] = bit_or(sink, E[0], zeroE);
  Ew.resize(wide, l_false);
  // The usual exponent bias, 127 for e = 8.
  const std::uint64_t bias = (std::uint64_t{1} << (e - 1)) - 1;
  const BvLitList B = constant_bits(bias, wide);
  ListPtr nb = word_neg(sink, &B);
  ListPtr ue = word_add(sink, &Ew, nb.get());
  const BvLit ue_neg = (*ue)[wide - 1];

  BvLitList S = Fr;
  // The hidden leading one is present unless the exponent field is zero.
  S.push_back(-zeroE);
  // Widened to the target size so that a left shift has room for large integers. If the
  // significand is wider than `w`, it keeps its own width until the end.
  if (S.size() < w) S.resize(w, l_false);
  const std::size_t L = S.size();

  const BvLitList Mc = constant_bits(m, wide);
  ListPtr nue = word_neg(sink, ue.get());
  // Value = S * 2^-d with d = m - exponent. For 6.5 with m = 23 the exponent is 2 and d = 21, so
  // shifting `S` right by 21 leaves 6.
  ListPtr d = word_add(sink, &Mc, nue.get());
  const BvLit dneg = (*d)[wide - 1];
  // Shifters read the amount as unsigned; a negative d is only used
  // negated.
  ListPtr R = word_sr(sink, &S, d.get(), false);
  ListPtr nd = word_neg(sink, d.get());
  ListPtr Lf = word_sl(sink, &S, nd.get());
  // Shifting back restores `S` only if no set bit was lost, which is how a nonzero fraction is
  // detected.
  ListPtr RL = word_sl(sink, R.get(), d.get());
  const BvLit exact = word_equal(sink, &S, RL.get(), l_undef);
  const BvLit inexact = bit_and(sink, -dneg, -exact);

  const Symbol* rs = rm->get_symbol();
  const bool rm_const =
      mgr->is_fprounding_even(rs) || mgr->is_fprounding_zero(rs) ||
      mgr->is_fprounding_plus_inf(rs) || mgr->is_fprounding_minus_inf(rs);
  BvLit inc_ne = l_false;
  // The half-way test is the costly part, so it is built only for nearest-even or for a mode that
  // is not known yet.
  if (!rm_const || mgr->is_fprounding_even(rs)) {
    // One bit wider than `S`, so that 2^d is still representable at d = L. For larger `d` it
    // becomes 0, and the wrapped difference then exceeds `rem`, which correctly reads as below
    // half.
    BvLitList one = constant_bits(1, L + 1);
    ListPtr H = word_sl(sink, &one, d.get());
    BvLitList rem(L + 1, l_false);
    // `RL` is `S` with its low `d` bits cleared, so the xor leaves exactly the discarded part.
    for (std::size_t i = 0; i < L; ++i) rem[i] = bit_xor(sink, S[i], (*RL)[i]);
    ListPtr nrem = word_neg(sink, &rem);
    ListPtr diff = word_add(sink, H.get(), nrem.get());
    // Compares 2^d - rem with rem, which avoids doubling `rem`: a smaller difference means that
    // more than half was discarded.
    ListPtr lt = word_ult(sink, diff.get(), &rem, l_undef);
    const BvLit above = (*lt)[0];
    const BvLit tie = word_equal(sink, diff.get(), &rem, l_undef);
    // A tie rounds up only if the truncated value is odd: 6.5 stays at 6, while 7.5 goes to 8.
    inc_ne = bit_and(sink, inexact, bit_ite(sink, tie, (*R)[0], above));
  }
  BvLit inc = l_false;
  if (mgr->is_fprounding_even(rs)) {
    inc = inc_ne;
  } else if (mgr->is_fprounding_plus_inf(rs)) {
    // `inc` raises the magnitude, so rounding toward plus infinity applies it to positive values
    // only, and toward minus infinity to negative ones.
    inc = bit_and(sink, inexact, -sign);
  } else if (mgr->is_fprounding_minus_inf(rs)) {
    inc = bit_and(sink, inexact, sign);
  } else if (!rm_const) {
    const BvLit inc_plus = bit_and(sink, inexact, -sign);
    const BvLit inc_minus = bit_and(sink, inexact, sign);
    const BvLitList& rb = *lookup(rm);
    const BvLitList c3 = fp_rounding(3), c2 = fp_rounding(2),
                    c1 = fp_rounding(1), c0 = fp_rounding(0);
    // A symbolic mode builds the increment for each direction and selects by the mode's bits. A
    // pattern that matches none of the codes truncates.
    BvLit v =
        bit_ite(sink, word_equal(sink, &rb, &c3, l_undef), inc_minus, l_false);
    v = bit_ite(sink, word_equal(sink, &rb, &c2, l_undef), inc_plus, v);
    v = bit_ite(sink, word_equal(sink, &rb, &c1, l_undef), l_false, v);
    inc = bit_ite(sink, word_equal(sink, &rb, &c0, l_undef), inc_ne, v);
  }
  inc = bit_and(sink, inc, -is_zero);

  ListPtr M = new_BvLitList(L, l_undef);
  // A negative `d` means that the value is an integer with bits above the significand, so it needs
  // a left shift and loses no fraction.
  for (std::size_t i = 0; i < L; ++i)
    (*M)[i] = bit_ite(sink, dneg, (*Lf)[i], (*R)[i]);
  const BvLitList one = constant_bits(1, L);
  ListPtr M1 = word_add(sink, M.get(), &one);
  for (std::size_t i = 0; i < L; ++i)
    (*M)[i] = bit_ite(sink, inc, (*M1)[i], (*M)[i]);
  const BvLit small = bit_or(sink, bit_or(sink, zeroE, ue_neg), onesE);
  // A magnitude below 1 truncates to 0, but not if rounding stepped it up: 0.3 toward plus
  // infinity must keep its 1, so the mask yields to `inc`.
  const BvLit z = bit_and(sink, -inc, small);
  for (std::size_t i = 0; i < L; ++i) (*M)[i] = bit_and(sink, (*M)[i], -z);
  // Brings the magnitude to the requested width, cutting it if the significand was wider.
  M->resize(w, l_false);
  ListPtr nM = word_neg(sink, M.get());
  // The sign goes on last, after rounding worked on the magnitude: -2.5 toward minus infinity
  // becomes 3 and then -3.
  for (std::size_t i = 0; i < w; ++i)
    (*M)[i] = bit_ite(sink, sign, (*nM)[i], (*M)[i]);
  return M;
}

void WordClausifier::fp_to_sbv(ClauseSink* sink, const Term_* t) {
  add_to_cache(t, fp_to_bv(sink, t, width_of(t)));
}

void WordClausifier::fp_to_ubv(ClauseSink* sink, const Term_* t) {
  const std::size_t w = width_of(t);
  // In `w + 1` bits each unsigned result fits as a non-negative signed value: 200 for w = 8 is
  // 011001000. Dropping the top bit then leaves the unsigned pattern.
  ListPtr r = fp_to_bv(sink, t, w + 1);
  r->resize(w);
  add_to_cache(t, std::move(r));
}

}  // namespace bv
}  // namespace drvk
