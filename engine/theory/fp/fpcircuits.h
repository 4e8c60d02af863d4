#pragma once

#include <algorithm>
#include <cstdint>

namespace drvk::fp {

// An IEEE format: e exponent bits, m stored fraction bits.
struct FpFormat {
  unsigned e;
  unsigned m;
  unsigned width() const { return e + m + 1; }
  std::uint64_t bias() const { return (std::uint64_t{1} << (e - 1)) - 1; }
};

// The 2-bit codes of the rounding modes.
enum RoundingCode : unsigned { kRNE = 0, kRTZ = 1, kRTP = 2, kRTN = 3 };

// Number of bits needed to write v (1 for v <= 1).
inline unsigned bit_length(std::uint64_t v) {
  unsigned n = 1;
  while (n < 64 && (v >> n) != 0) ++n;
  return n;
}

// The bit-vector circuits of IEEE arithmetic, written once over a word
// builder B (terms of a term manager, or constants for evaluation). B
// offers num(v, w), width, extract(x, hi, lo), concat(hi, lo), zext(x, n),
// sext(x, n), bnot, band, bor, bxor, add, sub, neg, mul, udiv, urem, shl,
// lshr, ashr, and the 1-bit predicates eq, ult, slt. Conditions are 1-bit
// words; an encoded value is the IEEE interchange layout, sign on top. Every
// NaN result is the canonical NaN: sign 1, exponent all ones, fraction 0..01.
template <class B>
class FpCircuits {
 public:
  using W = typename B::W;

  explicit FpCircuits(B& b) : b(b) {}

  // ---- words and conditions ----
  W num(std::uint64_t v, unsigned w) { return b.num(v, w); }
  W zero(unsigned w) { return b.num(0, w); }
  W ones(unsigned w) { return b.bnot(b.num(0, w)); }
  W T() { return b.num(1, 1); }
  W F() { return b.num(0, 1); }
  W no(W c) { return b.bnot(c); }
  W both(W x, W y) { return b.band(x, y); }
  W either(W x, W y) { return b.bor(x, y); }
  W mux(W c, W x, W y) {
    const unsigned w = b.width(x);
    const W mask = w == 1 ? c : b.sext(c, w - 1);
    return b.bor(b.band(mask, x), b.band(b.bnot(mask), y));
  }
  W ne(W x, W y) { return no(b.eq(x, y)); }
  W is0(W x) { return b.eq(x, zero(b.width(x))); }
  // The two's complement of v in w bits.
  W snum(std::int64_t v, unsigned w) {
    return v >= 0 ? num(static_cast<std::uint64_t>(v), w)
                  : b.neg(num(static_cast<std::uint64_t>(-v), w));
  }
  W sext_to(W x, unsigned w) {
    const unsigned n = b.width(x);
    return w > n ? b.sext(x, w - n) : x;
  }
  W zext_to(W x, unsigned w) {
    const unsigned n = b.width(x);
    return w > n ? b.zext(x, w - n) : x;
  }
  // x with width w: cut or zero-extended (x must fit).
  W resize(W x, unsigned w) {
    const unsigned n = b.width(x);
    if (n == w) return x;
    return n > w ? b.extract(x, w - 1, 0) : b.zext(x, w - n);
  }
  W sle(W x, W y) { return no(b.slt(y, x)); }
  W bitof(W x, unsigned i) { return b.extract(x, i, i); }

  // ---- fields ----
  W sign(W x, FpFormat f) { return bitof(x, f.e + f.m); }
  W expf(W x, FpFormat f) { return b.extract(x, f.e + f.m - 1, f.m); }
  W frac(W x, FpFormat f) { return b.extract(x, f.m - 1, 0); }
  W magnitude(W x, FpFormat f) { return b.extract(x, f.e + f.m - 1, 0); }
  W is_nan(W x, FpFormat f) {
    return both(b.eq(expf(x, f), ones(f.e)), no(is0(frac(x, f))));
  }
  W is_inf(W x, FpFormat f) {
    return both(b.eq(expf(x, f), ones(f.e)), is0(frac(x, f)));
  }
  W is_zero(W x, FpFormat f) { return is0(magnitude(x, f)); }
  W is_subnormal(W x, FpFormat f) {
    return both(is0(expf(x, f)), no(is_zero(x, f)));
  }
  W is_normal(W x, FpFormat f) {
    return both(no(is0(expf(x, f))), no(b.eq(expf(x, f), ones(f.e))));
  }
  W is_neg(W x, FpFormat f) { return both(no(is_nan(x, f)), sign(x, f)); }
  W is_pos(W x, FpFormat f) { return both(no(is_nan(x, f)), no(sign(x, f))); }

  W nan_word(FpFormat f) {
    return b.concat(T(), b.concat(ones(f.e), num(1, f.m)));
  }
  W inf_word(W s, FpFormat f) {
    return b.concat(s, b.concat(ones(f.e), zero(f.m)));
  }
  W zero_word(W s, FpFormat f) { return b.concat(s, zero(f.e + f.m)); }
  W max_word(W s, FpFormat f) {
    return b.concat(s, b.concat(b.concat(ones(f.e - 1), F()), ones(f.m)));
  }
  // The unbiased exponent in w > e bits; zeros and subnormals read emin.
  W exponent(W x, FpFormat f, unsigned w) {
    const W E = expf(x, f);
    const W u = b.sub(b.zext(E, w - f.e), num(f.bias(), w));
    return b.add(u, b.zext(is0(E), w - 1));
  }
  // The m + 1 bit significand with its hidden bit (0 for zeros,
  // subnormals, infinities and NaN).
  W significand(W x, FpFormat f) {
    const W E = expf(x, f);
    const W h = both(no(is0(E)), no(b.eq(E, ones(f.e))));
    return b.concat(h, frac(x, f));
  }

  // ---- sign operations, comparisons, min and max ----
  W neg(W x, FpFormat f) {
    return b.concat(either(no(sign(x, f)), is_nan(x, f)), magnitude(x, f));
  }
  W abs(W x, FpFormat f) { return b.concat(is_nan(x, f), magnitude(x, f)); }
  W fp_eq(W x, W y, FpFormat f) {
    const W nan = either(is_nan(x, f), is_nan(y, f));
    const W zeros = both(is_zero(x, f), is_zero(y, f));
    return both(no(nan), either(b.eq(x, y), zeros));
  }
  // Order ignoring NaN and the sign of zeros.
  W raw_lt(W x, W y, FpFormat f) {
    const W sx = sign(x, f), sy = sign(y, f);
    const W mx = magnitude(x, f), my = magnitude(y, f);
    const W same_sign_lt = mux(sx, b.ult(my, mx), b.ult(mx, my));
    return mux(b.eq(sx, sy), same_sign_lt, sx);
  }
  W fp_lt(W x, W y, FpFormat f) {
    const W nan = either(is_nan(x, f), is_nan(y, f));
    const W zeros = both(is_zero(x, f), is_zero(y, f));
    return both(raw_lt(x, y, f), no(either(nan, zeros)));
  }
  W fp_le(W x, W y, FpFormat f) {
    const W nan = either(is_nan(x, f), is_nan(y, f));
    const W zeros = both(is_zero(x, f), is_zero(y, f));
    return both(no(nan), either(either(raw_lt(x, y, f), zeros), b.eq(x, y)));
  }
  // `zero_case` is the result for two zeros of opposite signs.
  W min_max(W x, W y, FpFormat f, bool is_max, W zero_case) {
    const W lt_xy = fp_lt(x, y, f), lt_yx = fp_lt(y, x, f);
    const W nanx = is_nan(x, f), nany = is_nan(y, f);
    const W pick_x = either(is_max ? lt_yx : lt_xy, nany);
    const W pick_y = either(is_max ? lt_xy : lt_yx, nanx);
    return mux(b.eq(x, y), x, mux(pick_x, x, mux(pick_y, y, zero_case)));
  }
  // The zero cases of min and max by "theory.fp.minmax_zero_mode" 0 to 3.
  W zero_case(W x, W y, FpFormat f, bool is_max, int mode) {
    const W sx = sign(x, f);
    switch (mode) {
      case 0:
        return is_max ? mux(sx, y, x) : mux(sx, x, y);
      case 1:
        return mux(sx, y, x);
      case 2:
        return x;
      default:
        return y;
    }
  }

  // ---- the rounding pipeline ----

  // Shifts M left until its top bit is 1 (M = 0 stays 0) and answers the
  // distance in `dw` bits.
  W normalise(W& M, unsigned dw) {
    const unsigned w = b.width(M);
    W dist = zero(dw);
    unsigned s = 1;
    while (s * 2 <= w - 1) s *= 2;
    for (; s >= 1 && w > 1; s /= 2) {
      const W top0 = is0(b.extract(M, w - 1, w - s));
      const W shifted = b.concat(b.extract(M, w - 1 - s, 0), zero(s));
      M = mux(top0, shifted, M);
      dist = b.bor(dist, mux(top0, num(s, dw), zero(dw)));
    }
    return dist;
  }

  W select_mode(W rm, const W (&rows)[4], int rm_const) {
    if (rm_const >= 0) return rows[rm_const];
    W r = rows[kRTN];
    for (int k = 2; k >= 0; --k)
      r = mux(b.eq(rm, num(static_cast<unsigned>(k), 2)), rows[k], r);
    return r;
  }

  // Rounds (-1)^sign * M * 2^(X - (width(M) - 1)) to f in the rounding
  // mode rm (`rm_const` its code when constant, else -1); nan and inf force
  // the special results.
  W round(W rm, int rm_const, FpFormat f, W nan, W inf, W sgn, W X, W M) {
    const unsigned p = f.m + 1;
    if (b.width(M) < p + 2) M = b.concat(M, zero(p + 2 - b.width(M)));
    const unsigned w = b.width(M);
    const unsigned ew = std::max(b.width(X), f.e + 1) + bit_length(w) + 3;
    X = sext_to(X, ew);
    X = b.sub(X, normalise(M, ew));
    // Below the normal range: shift into the subnormal position.
    const W emin = snum(1 - static_cast<std::int64_t>(f.bias()), ew);
    const W tiny = b.slt(X, emin);
    const W dist = b.sub(emin, X);
    const unsigned aw = std::max(ew, w);
    const W d = resize(dist, aw), cap = num(w, aw);
    const W amt = resize(mux(b.ult(d, cap), d, cap), w);
    const W shifted = b.lshr(M, amt);
    const W lost = ne(b.shl(shifted, amt), M);
    M = b.concat(mux(tiny, shifted, M), both(tiny, lost));
    X = mux(tiny, emin, X);
    // Round to p bits.
    const unsigned dd = w + 1 - p;
    const W chop = b.extract(M, w, dd);
    const W rbit = bitof(M, dd - 1);
    const W sticky = no(is0(b.extract(M, dd - 2, 0)));
    const W least = bitof(chop, 0);
    const W away = either(rbit, sticky);
    const W incs[4] = {both(rbit, either(least, sticky)), F(),
                       both(no(sgn), away), both(sgn, away)};
    const W inc = select_mode(rm, incs, rm_const);
    const W sum = b.add(b.zext(chop, 1), b.zext(inc, p));
    const W carry = bitof(sum, p);
    const W Mr =
        mux(carry, b.concat(T(), zero(p - 1)), b.extract(sum, p - 1, 0));
    X = b.add(X, b.zext(carry, ew - 1));
    // Overflow and packing.
    const W ovf = both(b.slt(num(f.bias(), ew), X), bitof(Mr, f.m));
    const W to_inf[4] = {T(), F(), no(sgn), sgn};
    const W ovf_word = mux(select_mode(rm, to_inf, rm_const), inf_word(sgn, f),
                           max_word(sgn, f));
    const W packed = pack(sgn, X, Mr, f);
    return mux(nan, nan_word(f),
               mux(inf, inf_word(sgn, f), mux(ovf, ovf_word, packed)));
  }

  // The IEEE word of sign, unbiased exponent X (in range) and an m + 1 bit
  // significand; a hidden bit of 0 packs as a subnormal or zero.
  W pack(W sgn, W X, W Mr, FpFormat f) {
    const unsigned ew = b.width(X);
    const W biased = b.extract(b.add(X, num(f.bias(), ew)), f.e - 1, 0);
    const W ef = mux(bitof(Mr, f.m), biased, zero(f.e));
    return b.concat(sgn, b.concat(ef, b.extract(Mr, f.m - 1, 0)));
  }

  // ---- arithmetic ----

  // The sign of an exactly zero sum of x and y (y already negated for a
  // subtraction).
  W zero_sum_sign(W rm, int rm_const, W x, W y, FpFormat f) {
    const W sx = sign(x, f), sy = sign(y, f);
    const W both_zero = both(is_zero(x, f), is_zero(y, f));
    const W rtn =
        rm_const >= 0 ? (rm_const == kRTN ? T() : F()) : b.eq(rm, num(kRTN, 2));
    // Two zeros of one sign keep it; otherwise -0 only in RTN.
    return mux(both(both_zero, b.eq(sx, sy)), sx, rtn);
  }

  W add(W rm, int rm_const, W x, W y, FpFormat f, bool is_sub) {
    const unsigned e = f.e, m = f.m, xw = e + 2;
    if (is_sub) y = b.concat(no(sign(y, f)), magnitude(y, f));
    const W zs = zero_sum_sign(rm, rm_const, x, y, f);
    const W ex = exponent(x, f, xw), ey = exponent(y, f, xw);
    const W sx = sign(x, f), sy = sign(y, f);
    const W mx = significand(x, f), my = significand(y, f);
    const W c = sle(ey, ex);
    const W ebig = mux(c, ex, ey);
    const W d = mux(c, b.sub(ex, ey), b.sub(ey, ex));
    const W big = b.concat(mux(c, mx, my), zero(3));
    const W small = b.concat(mux(c, my, mx), zero(3));
    const unsigned sw = m + 4;
    const unsigned aw = std::max(xw, bit_length(sw) + 1);
    const W dd = resize(d, aw), cap = num(sw, aw);
    const W amt = resize(mux(b.ult(dd, cap), dd, cap), sw);
    const W sh = b.lshr(small, amt);
    const W aligned = b.bor(sh, b.zext(ne(b.shl(sh, amt), small), sw - 1));
    const W P = b.zext(big, 2), Q = b.zext(aligned, 2);
    const W same = b.eq(sx, sy);
    const W res = mux(same, b.add(P, Q), b.sub(P, Q));
    const W rs = bitof(res, m + 5);
    const W mag = mux(rs, b.neg(res), res);
    const W X = b.add(b.sext(ebig, 1), num(2, xw + 1));
    const W infx = is_inf(x, f), infy = is_inf(y, f);
    const W nan = either(both(both(infx, infy), no(same)),
                         either(is_nan(x, f), is_nan(y, f)));
    const W inf = both(no(nan), either(infx, infy));
    const W sg = mux(inf, mux(infx, sx, sy), b.bxor(mux(c, sx, sy), rs));
    const W r = round(rm, rm_const, f, nan, inf, sg, X, mag);
    const W exact_zero = both(is0(mag), no(either(nan, inf)));
    return mux(exact_zero, zero_word(zs, f), r);
  }

  W mul(W rm, int rm_const, W x, W y, FpFormat f) {
    const unsigned e = f.e, m = f.m;
    const W M = b.mul(b.zext(significand(x, f), m + 1),
                      b.zext(significand(y, f), m + 1));
    const W X = b.add(b.add(exponent(x, f, e + 2), exponent(y, f, e + 2)),
                      num(1, e + 2));
    const W zx = is_zero(x, f), zy = is_zero(y, f);
    const W infx = is_inf(x, f), infy = is_inf(y, f);
    const W nan = either(either(is_nan(x, f), is_nan(y, f)),
                         either(both(zx, infy), both(infx, zy)));
    const W inf = both(no(nan), either(infx, infy));
    const W sg = b.bxor(sign(x, f), sign(y, f));
    return round(rm, rm_const, f, nan, inf, sg, X, M);
  }

  // Exponent word and normalised significand of x, in `xw` bits.
  W norm_exponent(W x, FpFormat f, unsigned xw, W& M) {
    M = significand(x, f);
    const W X = exponent(x, f, xw);
    return b.sub(X, normalise(M, xw));
  }
  unsigned norm_width(FpFormat f) const {
    return std::max(f.e, bit_length(f.m + 1)) + 3;
  }

  W div(W rm, int rm_const, W x, W y, FpFormat f) {
    const unsigned m = f.m, xw = norm_width(f);
    W mx, my;
    const W Xx = norm_exponent(x, f, xw, mx);
    const W Xy = norm_exponent(y, f, xw, my);
    const W P = b.concat(mx, zero(m + 4));
    const W Q = b.zext(my, m + 4);
    const W quo = b.udiv(P, Q), rem = b.urem(P, Q);
    const W M = b.concat(b.extract(quo, m + 4, 0), no(is0(rem)));
    const W X = b.sub(b.sext(Xx, 1), b.sext(Xy, 1));
    const W zx = is_zero(x, f), zy = is_zero(y, f);
    const W infx = is_inf(x, f), infy = is_inf(y, f);
    const W nan = either(either(is_nan(x, f), is_nan(y, f)),
                         either(both(zx, zy), both(infx, infy)));
    const W inf = both(no(nan), either(both(no(zx), zy), infx));
    const W zero_res = both(no(nan), either(both(no(infx), infy), zx));
    const W sg = b.bxor(sign(x, f), sign(y, f));
    const W r = round(rm, rm_const, f, nan, inf, sg, X, M);
    return mux(zero_res, zero_word(sg, f), r);
  }

  W sqrt(W rm, int rm_const, W x, FpFormat f) {
    const unsigned m = f.m, xw = norm_width(f);
    W mx;
    const W X = norm_exponent(x, f, xw, mx);
    const W odd = bitof(X, 0);
    const W sig = mux(odd, b.concat(mx, F()), b.zext(mx, 1));  // m + 2 bits
    const W N = b.concat(sig, zero(m + 4));                    // 2m + 6 bits
    const unsigned rw = m + 6;
    W rem = zero(rw), root = zero(m + 3);
    for (unsigned i = m + 3; i-- > 0;) {
      rem = b.concat(b.extract(rem, rw - 3, 0), b.extract(N, 2 * i + 1, 2 * i));
      const W trial = b.zext(b.concat(root, num(1, 2)), rw - (m + 5));
      const W ge = no(b.ult(rem, trial));
      rem = mux(ge, b.sub(rem, trial), rem);
      root = b.concat(b.extract(root, m + 1, 0), ge);
    }
    const W M = b.concat(root, no(is0(rem)));
    const W Xr = b.ashr(X, num(1, xw));
    const W sx = sign(x, f), zx = is_zero(x, f);
    const W nan = either(is_nan(x, f), both(sx, no(zx)));
    const W inf = both(no(nan), is_inf(x, f));
    const W r = round(rm, rm_const, f, nan, inf, F(), Xr, M);
    return mux(zx, x, r);
  }

  W round_to_integral(W rm, int rm_const, W x, FpFormat f) {
    const unsigned m = f.m, xw = std::max(f.e, bit_length(m)) + 2;
    const W X = exponent(x, f, xw), M = significand(x, f);
    const W s = sign(x, f);
    const W nan = is_nan(x, f);
    const W integral =
        either(either(is_inf(x, f), is_zero(x, f)), no(b.slt(X, num(m, xw))));
    // Magnitudes below one.
    const W above_half =
        both(b.eq(X, snum(-1, xw)), ne(M, b.concat(T(), zero(m))));
    const W small_up[4] = {above_half, F(), no(s), s};
    const W up_small = select_mode(rm, small_up, rm_const);
    const W one = b.concat(s, b.concat(b.concat(F(), ones(f.e - 1)), zero(m)));
    const W small_res = mux(up_small, one, zero_word(s, f));
    // 0 <= X < m: clear the bits below the binary point.
    const unsigned ww = m + 2;
    const W Mw = b.zext(M, 1);
    const W amt = resize(b.sub(num(m, xw), X), ww);
    const W unit = b.shl(num(1, ww), amt);
    const W mask = b.sub(unit, num(1, ww));
    const W fr = b.band(Mw, mask), down = b.band(Mw, b.bnot(mask));
    const W half = b.lshr(unit, num(1, ww));
    const W odd = no(is0(b.band(down, unit)));
    const W inexact = no(is0(fr));
    const W ups[4] = {either(b.ult(half, fr), both(b.eq(fr, half), odd)), F(),
                      both(no(s), inexact), both(s, inexact)};
    const W up = select_mode(rm, ups, rm_const);
    const W sum = mux(up, b.add(down, unit), down);
    const W carry = bitof(sum, m + 1);
    const W Mr = mux(carry, b.concat(T(), zero(m)), b.extract(sum, m, 0));
    const W Xr = b.add(b.sext(X, 1), b.zext(carry, xw));
    const W ovf = b.slt(num(f.bias(), xw + 1), Xr);
    const W general = mux(ovf, inf_word(s, f), pack(s, Xr, Mr, f));
    return mux(nan, nan_word(f),
               mux(integral, x, mux(b.slt(X, zero(xw)), small_res, general)));
  }

  // ---- conversions ----
  W cast(W rm, int rm_const, W x, FpFormat from, FpFormat to) {
    const W X = exponent(x, from, from.e + 2);
    return round(rm, rm_const, to, is_nan(x, from), is_inf(x, from),
                 sign(x, from), X, significand(x, from));
  }
  // The unsigned (or two's complement) value v as a float.
  W from_bv(W rm, int rm_const, W v, FpFormat f, bool is_signed) {
    const unsigned w = b.width(v);
    const W s = is_signed ? bitof(v, w - 1) : F();
    const W mag = is_signed ? mux(s, b.neg(v), v) : v;
    const W X = num(w - 1, bit_length(w) + 1);
    return round(rm, rm_const, f, F(), F(), s, X, mag);
  }
  W from_ieee(W v, FpFormat f) { return mux(is_nan(v, f), nan_word(f), v); }

 private:
  B& b;
};

}  // namespace drvk::fp
