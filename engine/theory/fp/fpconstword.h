/*
 * Evaluates the bit-vector operations directly on 128-bit unsigned integers, so the circuits
 * compute numbers instead of building terms. `mk` cuts a value to its width, and concat, the
 * comparisons and the divisions rely on the bits above the width being zero. Two-operand
 * arithmetic takes its width from the left operand, so both sides should agree.
 */
#pragma once

#include <cassert>
#include <cstdint>

namespace drvk::fp {

// Bit-vector constants of at most 128 bits, with the operations of the
// floating-point circuits: the builder that evaluates them.
class ConstWordBuilder {
 public:
  using U = unsigned __int128;
  struct W {
    U v;
    unsigned w;
  };
  static constexpr unsigned kMaxWidth = 128;

  // A shift by 128 is undefined for a 128-bit integer, so the full width has its own case.
  static U mask(unsigned w) { return w >= 128 ? ~U{0} : (U{1} << w) - 1; }
  static W mk(U v, unsigned w) {
    assert(w >= 1 && w <= kMaxWidth);
    return {v & mask(w), w};
  }

  W num(std::uint64_t v, unsigned w) const { return mk(v, w); }
  unsigned width(W x) const { return x.w; }
  W extract(W x, unsigned hi, unsigned lo) const {
    assert(hi < x.w && lo <= hi);
    return mk(x.v >> lo, hi - lo + 1);
  }
  W concat(W h, W l) const { return mk((h.v << l.w) | l.v, h.w + l.w); }
  W zext(W x, unsigned n) const { return mk(x.v, x.w + n); }
  W sext(W x, unsigned n) const {
    const bool neg = ((x.v >> (x.w - 1)) & 1) != 0;
    return mk(neg ? x.v | ~mask(x.w) : x.v, x.w + n);
  }
  W bnot(W x) const { return mk(~x.v, x.w); }
  W band(W x, W y) const { return mk(x.v & y.v, x.w); }
  W bor(W x, W y) const { return mk(x.v | y.v, x.w); }
  W bxor(W x, W y) const { return mk(x.v ^ y.v, x.w); }
  W add(W x, W y) const { return mk(x.v + y.v, x.w); }
  W sub(W x, W y) const { return mk(x.v - y.v, x.w); }
  W neg(W x) const { return mk(U{0} - x.v, x.w); }
  W mul(W x, W y) const { return mk(x.v * y.v, x.w); }
  // As in SMT-LIB, division by zero yields all ones, and `urem` by zero yields x.
  W udiv(W x, W y) const {
    return y.v == 0 ? mk(~U{0}, x.w) : mk(x.v / y.v, x.w);
  }
  W urem(W x, W y) const { return y.v == 0 ? x : mk(x.v % y.v, x.w); }
  W shl(W x, W y) const {
    return y.v >= x.w ? mk(0, x.w) : mk(x.v << y.v, x.w);
  }
  W lshr(W x, W y) const {
    return y.v >= x.w ? mk(0, x.w) : mk(x.v >> y.v, x.w);
  }
  W ashr(W x, W y) const {
    const W s = sext(x, kMaxWidth - x.w);
    const U amt = y.v >= x.w ? x.w - 1 : y.v;
    const bool neg = ((x.v >> (x.w - 1)) & 1) != 0;
    U r = s.v >> amt;
    // The unsigned shift brings in zeros at the top; a negative x needs ones there, which shows in
    // wide words.
    if (neg && amt > 0) r |= ~(~U{0} >> amt);
    return mk(r, x.w);
  }
  W eq(W x, W y) const { return mk(x.v == y.v ? 1 : 0, 1); }
  W ult(W x, W y) const { return mk(x.v < y.v ? 1 : 0, 1); }
  W slt(W x, W y) const {
    // Flipping the sign bit turns signed order into unsigned order: in 4 bits, -1 (15) becomes 7
    // and 1 becomes 9, so -1 < 1.
    const U flip = U{1} << (x.w - 1);
    return mk(((x.v ^ flip) < (y.v ^ flip)) ? 1 : 0, 1);
  }
};

}  // namespace drvk::fp
