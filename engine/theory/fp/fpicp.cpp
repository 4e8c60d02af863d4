// Interval projections. Notation: z the result, x and y the operands, Z, X,
// Y their intervals. Comparisons are in the packed order; a new bound is
// applied only when it is a number and strictly tighter.

#include "engine/theory/fp/fpicp.h"

#include <algorithm>
#include <cassert>
#include <string>

#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/fp/fpicutils.h"
#include "engine/utils/logger.h"

namespace drvk::fp {

namespace {

using RM = IEEEFloat::rounding_mode;

// Applies op with the given rounding. `a` is a copy and carries the mode in its rm field, which
// the compound operators take their rounding from; the result keeps that mode.
IEEEFloat apply_op(FpIcp::operation op, IEEEFloat a, const IEEEFloat& b,
                   RM mode) {
  a.rm = mode;
  switch (op) {
    case FpIcp::add:
      a += b;
      break;
    case FpIcp::sub:
      a -= b;
      break;
    case FpIcp::mul:
      a *= b;
      break;
    case FpIcp::div:
      a /= b;
      break;
  }
  return a;
}

// Packed minimum. NaN packs lowest, so one NaN argument makes the result NaN. A reference to an
// argument comes back, so both must outlive its use.
const IEEEFloat& pmin(const IEEEFloat& a, const IEEEFloat& b) {
  return packed_lt(b, a) ? b : a;
}
// Packed maximum; here a NaN loses against a number, so a caller that must notice NaN has to look
// for it separately.
const IEEEFloat& pmax(const IEEEFloat& a, const IEEEFloat& b) {
  return packed_lt(a, b) ? b : a;
}

// The least of four lower candidates and the greatest of four upper ones;
// a NaN candidate (an undefined value at a corner, next to which the
// operation takes every value) leaves that side open.
// A zero candidate stands for both zeros, as the corners are numeric.
void corner_bounds(const IEEEFloat (&cl)[4], const IEEEFloat (&ch)[4],
                   IEEEFloat& lo, IEEEFloat& hi) {
  IEEEFloat l[4] = {cl[0], cl[1], cl[2], cl[3]};
  IEEEFloat h[4] = {ch[0], ch[1], ch[2], ch[3]};
  for (int i = 0; i < 4; ++i) {
    // Candidates +0, 2, 3 and 6 thus give a lower bound of -0, and -0 is not cut off merely
    // because the corner computed +0.
    if (l[i].is_zero()) l[i].self_zero(true);
    if (h[i].is_zero()) h[i].self_zero(false);
  }
  lo = pmin(pmin(l[0], l[1]), pmin(l[2], l[3]));
  // The minimum is NaN exactly when some upper candidate is NaN, which pmax() would hide; the
  // maximum is taken once that is ruled out. For `lo` the minimum itself carries the NaN.
  hi = pmin(pmin(h[0], h[1]), pmin(h[2], h[3]));
  if (!hi.is_nan()) hi = pmax(pmax(h[0], h[1]), pmax(h[2], h[3]));
}

bool inside(const IEEEFloat& v, const FpValueInterval& i) {
  // Closed at both ends and by bit pattern: -0 is not inside [+0, 1], and NaN is inside just when
  // the lower end is NaN.
  return !packed_lt(v, i.lower()) && !packed_lt(i.upper(), v);
}

lbool neg3(lbool b) {
  return b == l_Undef ? l_Undef : (b == l_True ? l_False : l_True);
}

}  // namespace

FpIcp::FpIcp(Logger* logger, FpIntervalDomain& domain, bool inverse, int)
    : logger_(logger),
      domain_(domain),
      tm_(domain.tm),
      inverse_(inverse),
      stats_(&own_stats_) {}

// A limit of zero or less turns the chain check in propagate() off. Changing the limit also starts
// the count afresh.
void FpIcp::set_single_propoagation_limit(int limit) {
  limit_ = limit;
  last_deduced_ = nullptr;
  chain_ = 0;
}

void FpIcp::set_rounding_value(const Term_* rm, RM mode) {
  rounding_[rm] = mode;
}

// ---- Interval access ----

IEEEFloat::format FpIcp::format_of(const Term_* t) const {
  std::uint64_t e = 0, m = 0;
  tm_->is_fp_type(t->get_type(), &e, &m);
  return IEEEFloat::format(e, m);
}

// Reads the caller's element and fills in a term's interval on first use, so a check can add
// entries to the element, whereas narrowing goes to local_.
FpValueInterval& FpIcp::get_base_interval(const Term_* t) {
  FpValueInterval& i = (*element_)[t];
  if (!i.initialized()) i.init(tm_, t);
  return i;
}

FpValueInterval& FpIcp::domain(const Term_* t) {
  auto it = local_.find(t);
  if (it != local_.end()) return it->second;
  return get_base_interval(t);
}

FpValueInterval& FpIcp::get_domain(const Term_* t) {
  auto it = local_.find(t);
  if (it != local_.end()) return it->second;
  const FpValueInterval& base = get_base_interval(t);
  // Copy on first write: the narrowing stays in local_ and the element keeps its interval.
  FpValueInterval& i = local_[t];
  i.init(base.lower().fmt);
  i.lower() = base.lower();
  i.upper() = base.upper();
  return i;
}

bool FpIcp::is_variable(const Term_* t) const {
  return is_interval_leaf(tm_, t);
}

void FpIcp::set_lower(const Term_* t, const IEEEFloat& v) {
  get_domain(t).lower() = v;
}

void FpIcp::set_upper(const Term_* t, const IEEEFloat& v) {
  get_domain(t).upper() = v;
}

// Restricts t to NaN or to numbers. Excluding NaN from [NaN, NaN] leaves [-inf, NaN], whose ends
// are crossed, so that conflict shows as an empty interval too.
void FpIcp::set_nan(const Term_* t, bool nan) {
  FpValueInterval& i = get_domain(t);
  if (nan) {
    // Intersected with {NaN}: empty when NaN is already excluded.
    if (i.lower().is_nan()) {
      i.upper() = i.lower();
    } else {
      set_empty(t);
    }
  } else if (i.lower().is_nan()) {
    i.lower().self_inf(true);
  }
}

// Marks a conflict by crossing the ends: the lower one is the value right after +0, the upper one
// is +0.
void FpIcp::set_empty(const Term_* t) {
  FpValueInterval& i = get_domain(t);
  const IEEEFloat::format f = format_of(t);
  IEEEFloat zero(f, RM::ROUND_EVEN);
  IEEEFloat succ = zero;
  succ.packed_next(true);
  i.upper() = zero;
  i.lower() = succ;
}

IEEEFloat FpIcp::special(const Term_* t, specialval s) {
  IEEEFloat v(domain(t).lower().fmt, RM::ROUND_EVEN);
  switch (s) {
    case NaN:
      v.self_nan();
      break;
    case PINF:
      v.self_inf(false);
      break;
    case MINF:
      v.self_inf(true);
      break;
    case PZERO:
      v.self_zero(false);
      break;
    case MZERO:
      v.self_zero(true);
      break;
  }
  return v;
}

// Narrows t to the single value s. Null means t already is that value; otherwise t is returned,
// either narrowed or, when s lies outside its interval, emptied.
const Term_* FpIcp::check_set_special(const Term_* t, specialval s) {
  const IEEEFloat v = special(t, s);
  FpValueInterval& i = domain(t);
  if (inside(v, i)) {
    if (i.singleton()) return nullptr;
    set_lower(t, v);
    set_upper(t, v);
    return t;
  }
  set_empty(t);
  return t;
}

RM FpIcp::get_rounding(const Term_* rm, bool for_lower) const {
  const Symbol* s = rm->get_symbol();
  if (tm_->is_fprounding_even(s)) return RM::ROUND_EVEN;
  if (tm_->is_fprounding_zero(s)) return RM::ROUND_ZERO;
  if (tm_->is_fprounding_plus_inf(s)) return RM::ROUND_PLUS_INF;
  if (tm_->is_fprounding_minus_inf(s)) return RM::ROUND_MINUS_INF;
  auto it = rounding_.find(rm);
  if (it != rounding_.end()) return it->second;
  // For an unknown mode the ends round outward. Whatever mode applies, its result lies between
  // rounding down and rounding up, so the interval covers them all.
  return for_lower ? RM::ROUND_MINUS_INF : RM::ROUND_PLUS_INF;
}

// Evaluates the operation when both operands are single values and the mode is known. With x = 1,
// y = 2 and z in [5, 6], the sum 3 lies outside z and `target` is emptied. Direct projections pass
// set_result to fix z to the computed value; inverse ones pass false and just test for the
// conflict.
const Term_* FpIcp::check_op_conflict(operation op, const Term_* target,
                                      const ProjData& d, bool set_result) {
  const FpValueInterval& X = domain(d.x);
  const FpValueInterval& Y = domain(d.y);
  if (!X.singleton() || !Y.singleton()) return nullptr;
  const RM mode = get_rounding(d.rm, true);
  // The two calls differ exactly when the mode is unknown; one result would not be certain then.
  if (mode != get_rounding(d.rm, false)) return nullptr;
  const IEEEFloat r = apply_op(op, X.lower(), Y.lower(), mode);
  const FpValueInterval& Z = domain(d.z);
  if (!inside(r, Z)) {
    set_empty(target);
    return target;
  }
  if (!set_result || Z.singleton()) return nullptr;
  set_lower(target, r);
  set_upper(target, r);
  return target;
}

const Term_* FpIcp::check_cast_conflict(const Term_* target, const ProjData& d,
                                        bool set_result) {
  const FpValueInterval& X = domain(d.x);
  if (!X.singleton()) return nullptr;
  const RM mode = get_rounding(d.rm, true);
  if (mode != get_rounding(d.rm, false)) return nullptr;
  IEEEFloat r = X.lower();
  // The mode has to be set before set_format(), which rounds by it.
  r.rm = mode;
  r.set_format(format_of(d.z));
  const FpValueInterval& Z = domain(d.z);
  if (!inside(r, Z)) {
    set_empty(target);
    return target;
  }
  if (!set_result || Z.singleton()) return nullptr;
  set_lower(target, r);
  set_upper(target, r);
  return target;
}

const Term_* FpIcp::check_neg_conflict(const Term_* target, const ProjData& d,
                                       bool set_result) {
  const FpValueInterval& X = domain(d.x);
  if (!X.singleton()) return nullptr;
  IEEEFloat r = X.lower();
  r.self_neg();
  const FpValueInterval& Z = domain(d.z);
  if (!inside(r, Z)) {
    set_empty(target);
    return target;
  }
  if (!set_result || Z.singleton()) return nullptr;
  set_lower(target, r);
  set_upper(target, r);
  return target;
}

// ---- Interval predicates ----

lbool FpIcp::sign_of(const FpValueInterval& i) {
  // l_True means negative. An interval that may hold NaN, or whose ends differ in sign, has no
  // known sign; [-0, +0] is such a case.
  if (i.get_nan() != l_False) return l_Undef;
  const bool sl = i.lower().get_sign();
  if (sl != i.upper().get_sign()) return l_Undef;
  return sl ? l_True : l_False;
}

lbool FpIcp::inf_of(const FpValueInterval& i) {
  // Infinities lie at the ends of the numeric range, so finite ends rule them out: [1, 2] gives
  // l_False, [1, +inf] l_Undef and [+inf, +inf] l_True.
  if (i.singleton()) return i.lower().is_inf() ? l_True : l_False;
  if (i.lower().is_nan() || i.lower().is_inf() || i.upper().is_inf())
    return l_Undef;
  return l_False;
}

bool FpIcp::contains_zero(const IEEEFloat& lo, const IEEEFloat& hi) {
  // Expects numeric ends in order. Ends of different sign enclose both zeros; otherwise a zero can
  // be present just as an end.
  return lo.get_sign() != hi.get_sign() || lo.is_zero() || hi.is_zero();
}

// Bounds an operand from an end of the rounded result. A result at or above z means that the exact
// value lies above the float before z, whatever the mode, so that end is first moved one step
// outward and the bound is strict. In binary32, z >= 3 and y <= 1 step 3 down to 3 - 2^-22;
// subtracting 1 gives exactly 2 - 2^-22, which is itself excluded, so x starts at 2 - 2^-23.
IEEEFloat FpIcp::theta_round(operation op, bool up, const IEEEFloat& a,
                             const IEEEFloat& b, bool perturb_first) const {
  // A zero operand of a sum is exact. Products and quotients can underflow
  // to zero, so they are perturbed like any other operand.
  if ((op == add || op == sub) && (a.is_zero() || b.is_zero()))
    return apply_op(op, a, b, up ? RM::ROUND_PLUS_INF : RM::ROUND_MINUS_INF);
  IEEEFloat pa = a;
  IEEEFloat pb = b;
  IEEEFloat& p = perturb_first ? pa : pb;
  const IEEEFloat before = p;
  p.next_representable(!up);
  const IEEEFloat r_up = apply_op(op, pa, pb, RM::ROUND_PLUS_INF);
  IEEEFloat r_down = apply_op(op, pa, pb, RM::ROUND_MINUS_INF);
  // An infinity cannot step outward: the bound is then not strict.
  if (!packed_eq(r_up, r_down) || packed_eq(p, before))
    return up ? r_up : r_down;
  // Both roundings agree, so the value is exact and excluded: one step further in the bound's
  // direction. Infinities and NaN stay as they are.
  if (!r_down.is_inf() && !r_down.is_nan()) {
    if (up)
      utils::increment(r_down, true);
    else
      utils::decrement(r_down, true);
  }
  return r_down;
}

// Applies the candidates that are numbers and tighter than t's ends. `changed` comes in true when
// the caller has already narrowed t, so t is returned even if neither end moves. Raising the lower
// end also drops NaN, which needs lower_allowed while t may be NaN. The ends may cross;
// propagate() checks for that.
const Term_* FpIcp::apply_bounds(const Term_* t, const IEEEFloat& lo,
                                 const IEEEFloat& hi, bool lower_allowed,
                                 bool& changed) {
  const FpValueInterval& T = domain(t);
  if (!lo.is_nan() && packed_lt(T.lower(), lo) &&
      (lower_allowed || !T.lower().is_nan())) {
    set_lower(t, lo);
    changed = true;
  }
  // Looked up again since set_lower() may have given t its copy in local_, which T does not refer
  // to.
  const FpValueInterval& T2 = domain(t);
  if (!hi.is_nan() && packed_lt(hi, T2.upper())) {
    set_upper(t, hi);
    changed = true;
    return t;
  }
  return changed ? t : nullptr;
}

// ---- Arithmetic ----

const Term_* FpIcp::arith_shortcut(operation op, const ProjData& d,
                                   bool& done) {
  // Set for the early returns; reaching the end of the switch clears it. With done set, a null
  // result means that z is left unchanged, not that bounds are still to be computed.
  done = true;
  const FpValueInterval& X = domain(d.x);
  const FpValueInterval& Y = domain(d.y);
  const lbool ix = inf_of(X), iy = inf_of(Y);
  const lbool sx = sign_of(X);
  lbool sy = sign_of(Y);
  auto inf = [this, &d](lbool negative) {
    return check_set_special(d.z, negative == l_True ? MINF : PINF);
  };
  auto zero = [this, &d](bool negative) {
    return check_set_special(d.z, negative ? MZERO : PZERO);
  };
  switch (op) {
    case sub:
      sy = neg3(sy);
      [[fallthrough]];
    case add:
      // Opposite infinities add up to NaN. A single infinity decides the sum as long as the other
      // operand cannot be the opposite infinity.
      if (ix == l_True && iy == l_True)
        return sx != sy ? check_set_special(d.z, NaN) : inf(sx);
      if (ix == l_True && (iy == l_False || sy == sx)) return inf(sx);
      if (iy == l_True && (ix == l_False || sx == sy)) return inf(sy);
      break;
    case mul: {
      // Negative result when the signs differ. Where a sign is unknown the value is meaningless,
      // so the uses below first make sure that both are known.
      const bool neg = sx != sy;
      if (ix == l_True && iy == l_True) return inf(neg ? l_True : l_False);
      if (ix == l_True || iy == l_True) {
        const FpValueInterval& O = ix == l_True ? Y : X;
        const lbool so = ix == l_True ? sy : sx;
        // inf * 0 is NaN, so an operand that is nothing but zeros gives NaN, and one that merely
        // includes zero leaves the result open.
        if (contains_zero(O.lower(), O.upper())) {
          if (both_zero(O)) return check_set_special(d.z, NaN);
        } else if (so != l_Undef) {
          return inf(neg ? l_True : l_False);
        }
      }
      if (sx != l_Undef && sy != l_Undef &&
          ((ix == l_False && both_zero(Y)) || (iy == l_False && both_zero(X))))
        return zero(neg);
      break;
    }
    case div: {
      const bool neg = sx != sy;
      if (ix == l_True && iy == l_True) return check_set_special(d.z, NaN);
      // inf / y is an infinity only when y cannot be infinite.
      if (ix == l_True && iy == l_False && sy != l_Undef)
        return inf(neg ? l_True : l_False);
      // x / inf is a zero only when x cannot be infinite.
      if (iy == l_True && ix == l_False && sx != l_Undef) return zero(neg);
      if (contains_zero(Y.lower(), Y.upper())) {
        // Quotients near a zero divisor have no useful corners. For a divisor interval with more
        // than one value check_op_conflict() returns null, so z stays as it is.
        if (!Y.singleton()) return check_op_conflict(div, d.z, d, true);
        if (both_zero(X)) return check_set_special(d.z, NaN);
        // x / 0 is an infinity only when x holds no zero.
        if (!contains_zero(X.lower(), X.upper()) && sx != l_Undef &&
            sy != l_Undef)
          return inf(neg ? l_True : l_False);
        return check_op_conflict(div, d.z, d, true);
      }
      // No zero is left in the divisor here, so a zero dividend gives a zero whose sign follows
      // from both operands.
      if (X.singleton() && X.lower().is_zero() && sx != l_Undef &&
          sy != l_Undef)
        return zero(neg);
      break;
    }
  }
  done = false;
  return nullptr;
}

const Term_* FpIcp::direct_arith(operation op, const ProjData& d) {
  if (is_nan(domain(d.z))) return check_op_conflict(op, d.z, d, true);
  const lbool nx = domain(d.x).get_nan(), ny = domain(d.y).get_nan();
  if (nx == l_True || ny == l_True) {
    set_nan(d.z, true);
    return d.z;
  }
  // While an operand may still be NaN no bounds are derived.
  if (nx == l_Undef || ny == l_Undef) return nullptr;
  bool done = false;
  const Term_* r = arith_shortcut(op, d, done);
  if (done) return r;
  const FpValueInterval& X = domain(d.x);
  const FpValueInterval& Y = domain(d.y);
  const RM r_lo = get_rounding(d.rm, true), r_hi = get_rounding(d.rm, false);
  const lbool ix = inf_of(X), iy = inf_of(Y);
  const lbool sx = sign_of(X), sy = sign_of(Y);
  IEEEFloat lo, hi;
  bool nan_free = true;
  switch (op) {
    case add:
      lo = apply_op(add, X.lower(), Y.lower(), r_lo);
      hi = apply_op(add, X.upper(), Y.upper(), r_hi);
      // A sum is NaN for opposite infinities; if one operand is finite or both have the same known
      // sign, z cannot be NaN and its lower end may rise.
      nan_free = ix == l_False || iy == l_False || (sx == sy && sx != l_Undef);
      break;
    case sub:
      // x - y falls as y grows, so each end of x meets the opposite end of y: [1, 2] - [3, 5]
      // gives [-4, -1].
      lo = apply_op(sub, X.lower(), Y.upper(), r_lo);
      hi = apply_op(sub, X.upper(), Y.lower(), r_hi);
      nan_free = ix == l_False || iy == l_False ||
                 (sx == neg3(sy) && sx != l_Undef && sy != l_Undef);
      break;
    case mul:
    case div: {
      const IEEEFloat* xs[2] = {&X.lower(), &X.upper()};
      const IEEEFloat* ys[2] = {&Y.lower(), &Y.upper()};
      IEEEFloat l[4], h[4];
      for (int i = 0; i < 4; ++i) {
        // i / 2 picks the end of x and i % 2 that of y, which yields the four corners; the
        // extremes lie there. For [-2, 3] * [4, 5] they are -8, -10, 12 and 15, hence [-10, 15].
        l[i] = apply_op(op, *xs[i / 2], *ys[i % 2], r_lo);
        h[i] = apply_op(op, *xs[i / 2], *ys[i % 2], r_hi);
      }
      corner_bounds(l, h, lo, hi);
      // inf * 0 can occur inside the box without showing at a corner, as in [-1, 1] * [1, +inf],
      // so it needs this test. For a quotient inf / inf is itself a corner, and corner_bounds()
      // then leaves both sides open.
      if (op == mul)
        nan_free = !((ix != l_False && contains_zero(Y.lower(), Y.upper())) ||
                     (iy != l_False && contains_zero(X.lower(), X.upper())));
      break;
    }
  }
  bool changed = false;
  r = apply_bounds(d.z, lo, hi, nan_free, changed);
  if (r != nullptr) return r;
  return check_op_conflict(op, d.z, d, true);
}

// Inverse projections narrow one operand from the result and the other
// operand; theta_round turns "the rounded result lies in Z" into a bound.

const Term_* FpIcp::proj_add_inv1(const ProjData& d) {
  // Narrows x from z and y, as x = z - y. If one of the three is NaN for certain, bounds say
  // nothing and just the point check runs.
  const FpValueInterval& Z = domain(d.z);
  const FpValueInterval& X = domain(d.x);
  const FpValueInterval& Y = domain(d.y);
  if (is_nan(X) || Z.get_nan() == l_True || Y.get_nan() == l_True)
    return check_op_conflict(add, d.x, d, false);
  if (Z.get_nan() == l_Undef || Y.get_nan() == l_Undef) return nullptr;
  IEEEFloat lo, hi;
  // z and y can both be zero here, and the sign of 0 - 0 depends on the rounding mode; -0 for the
  // lower end and +0 for the upper one keep both zeros.
  if (Z.lower().is_zero() && Y.upper().is_zero()) {
    lo = IEEEFloat(X.lower().fmt, RM::ROUND_EVEN);
    lo.self_zero(true);
  } else {
    lo = theta_round(sub, true, Z.lower(), Y.upper(), true);
  }
  if (Z.upper().is_zero() && Y.lower().is_zero())
    hi = IEEEFloat(X.lower().fmt, RM::ROUND_EVEN);
  else
    hi = theta_round(sub, false, Z.upper(), Y.lower(), true);
  bool changed = false;
  const Term_* r = apply_bounds(d.x, lo, hi, true, changed);
  return r != nullptr ? r : check_op_conflict(add, d.x, d, false);
}

const Term_* FpIcp::proj_add_inv2(const ProjData& d) {
  // Addition commutes, so swapping the operands in a copy makes y the target of the same code.
  ProjData s = d;
  std::swap(s.x, s.y);
  return proj_add_inv1(s);
}

const Term_* FpIcp::proj_sub_inv1(const ProjData& d) {
  // The same with x = z + y: sums grow with both operands, so z's lower end pairs with y's lower
  // end and the upper with the upper.
  const FpValueInterval& Z = domain(d.z);
  const FpValueInterval& X = domain(d.x);
  const FpValueInterval& Y = domain(d.y);
  if (is_nan(X) || Z.get_nan() == l_True || Y.get_nan() == l_True)
    return check_op_conflict(sub, d.x, d, false);
  if (Z.get_nan() == l_Undef || Y.get_nan() == l_Undef) return nullptr;
  IEEEFloat lo, hi;
  if (Z.lower().is_zero() && Y.lower().is_zero()) {
    lo = IEEEFloat(X.lower().fmt, RM::ROUND_EVEN);
    lo.self_zero(true);
  } else {
    lo = theta_round(add, true, Z.lower(), Y.lower(), true);
  }
  if (Z.upper().is_zero() && Y.upper().is_zero())
    hi = IEEEFloat(X.lower().fmt, RM::ROUND_EVEN);
  else
    hi = theta_round(add, false, Z.upper(), Y.upper(), true);
  bool changed = false;
  const Term_* r = apply_bounds(d.x, lo, hi, true, changed);
  return r != nullptr ? r : check_op_conflict(sub, d.x, d, false);
}

const Term_* FpIcp::proj_sub_inv2(const ProjData& d) {
  // Here y = x - z, where z is subtracted: y's lower end comes from x's lower and z's upper end.
  const FpValueInterval& Z = domain(d.z);
  const FpValueInterval& X = domain(d.x);
  const FpValueInterval& Y = domain(d.y);
  if (is_nan(Y) || Z.get_nan() == l_True || X.get_nan() == l_True)
    return check_op_conflict(sub, d.y, d, false);
  if (Z.get_nan() == l_Undef || X.get_nan() == l_Undef) return nullptr;
  IEEEFloat lo, hi;
  if (Z.upper().is_zero() && X.lower().is_zero()) {
    lo = IEEEFloat(Y.lower().fmt, RM::ROUND_EVEN);
    lo.self_zero(true);
  } else {
    // The perturbed operand is z, the second one, and its upper end has to move up. That is what
    // `up` = false does, so the flag is the reverse of the one in the other sum projections; the
    // result is rounded downward.
    lo = theta_round(sub, false, X.lower(), Z.upper(), false);
  }
  if (Z.lower().is_zero() && X.upper().is_zero())
    hi = IEEEFloat(Y.lower().fmt, RM::ROUND_EVEN);
  else
    hi = theta_round(sub, true, X.upper(), Z.lower(), false);
  bool changed = false;
  const Term_* r = apply_bounds(d.y, lo, hi, true, changed);
  return r != nullptr ? r : check_op_conflict(sub, d.y, d, false);
}

const Term_* FpIcp::proj_mul_inv1(const ProjData& d) {
  const FpValueInterval& Z = domain(d.z);
  const FpValueInterval& X = domain(d.x);
  const FpValueInterval& Y = domain(d.y);
  if (is_nan(X) || Z.get_nan() == l_True || Y.get_nan() == l_True)
    return check_op_conflict(mul, d.x, d, false);
  if (Z.get_nan() == l_Undef || Y.get_nan() == l_Undef) return nullptr;
  // If y can be zero, a zero z allows arbitrary finite x, so there is no bound from division.
  if (contains_zero(Y.lower(), Y.upper()))
    return check_op_conflict(mul, d.x, d, false);
  // x = z / y over the corners, z's ends moved outward. Depending on the signs a candidate can
  // turn out as the lower or as the upper bound, so the same four go in for both sides.
  const IEEEFloat c[4] = {theta_round(div, true, Z.lower(), Y.lower(), true),
                          theta_round(div, true, Z.lower(), Y.upper(), true),
                          theta_round(div, false, Z.upper(), Y.lower(), true),
                          theta_round(div, false, Z.upper(), Y.upper(), true)};
  IEEEFloat lo, hi;
  corner_bounds(c, c, lo, hi);
  bool changed = false;
  const Term_* r = apply_bounds(d.x, lo, hi, true, changed);
  return r != nullptr ? r : check_op_conflict(mul, d.x, d, false);
}

const Term_* FpIcp::proj_mul_inv2(const ProjData& d) {
  ProjData s = d;
  std::swap(s.x, s.y);
  return proj_mul_inv1(s);
}

const Term_* FpIcp::proj_div_inv1(const ProjData& d) {
  const FpValueInterval& Z = domain(d.z);
  const FpValueInterval& X = domain(d.x);
  const FpValueInterval& Y = domain(d.y);
  if (is_nan(X) || Z.get_nan() == l_True || Y.get_nan() == l_True)
    return check_op_conflict(div, d.x, d, false);
  if (Z.get_nan() == l_Undef || Y.get_nan() == l_Undef) return nullptr;
  if (contains_zero(Y.lower(), Y.upper()))
    return check_op_conflict(div, d.x, d, false);
  const IEEEFloat c[4] = {theta_round(mul, true, Z.lower(), Y.lower(), true),
                          theta_round(mul, true, Z.lower(), Y.upper(), true),
                          theta_round(mul, false, Z.upper(), Y.lower(), true),
                          theta_round(mul, false, Z.upper(), Y.upper(), true)};
  IEEEFloat lo, hi;
  corner_bounds(c, c, lo, hi);
  bool changed = false;
  const Term_* r = apply_bounds(d.x, lo, hi, true, changed);
  return r != nullptr ? r : check_op_conflict(div, d.x, d, false);
}

const Term_* FpIcp::proj_div_inv2(const ProjData& d) {
  const FpValueInterval& Z = domain(d.z);
  const FpValueInterval& X = domain(d.x);
  const FpValueInterval& Y = domain(d.y);
  if (is_nan(Y) || Z.get_nan() == l_True || X.get_nan() == l_True)
    return check_op_conflict(div, d.y, d, false);
  if (Z.get_nan() == l_Undef || X.get_nan() == l_Undef) return nullptr;
  // y = x / z divides by z, so here it is z that must not hold zero.
  if (contains_zero(Z.lower(), Z.upper()))
    return check_op_conflict(div, d.y, d, false);
  const IEEEFloat c[4] = {theta_round(div, true, X.lower(), Z.lower(), false),
                          theta_round(div, true, X.upper(), Z.lower(), false),
                          theta_round(div, false, X.lower(), Z.upper(), false),
                          theta_round(div, false, X.upper(), Z.upper(), false)};
  IEEEFloat lo, hi;
  corner_bounds(c, c, lo, hi);
  bool changed = false;
  const Term_* r = apply_bounds(d.y, lo, hi, true, changed);
  return r != nullptr ? r : check_op_conflict(div, d.y, d, false);
}

// ---- Conversion and negation ----

const Term_* FpIcp::proj_cast_direct(const ProjData& d) {
  if (is_nan(domain(d.z))) return check_cast_conflict(d.z, d, true);
  if (is_nan(domain(d.x))) {
    set_nan(d.z, true);
    return d.z;
  }
  const FpValueInterval& X = domain(d.x);
  const IEEEFloat::format zf = format_of(d.z);
  // If x may be NaN its lower end is NaN and stays so through the conversion, which leaves z's
  // lower end alone.
  IEEEFloat lo = X.lower();
  lo.rm = get_rounding(d.rm, true);
  lo.set_format(zf);
  IEEEFloat hi = X.upper();
  hi.rm = get_rounding(d.rm, false);
  hi.set_format(zf);
  bool changed = false;
  // A converted number is a number. NaN is removed first because apply_bounds() is told not to
  // raise a NaN lower end.
  if (domain(d.z).get_nan() == l_Undef && X.get_nan() == l_False) {
    set_nan(d.z, false);
    changed = true;
  }
  const Term_* r = apply_bounds(d.z, lo, hi, false, changed);
  return r != nullptr ? r : check_cast_conflict(d.z, d, true);
}

const Term_* FpIcp::proj_cast_inv(const ProjData& d) {
  if (is_nan(domain(d.x))) return check_cast_conflict(d.x, d, false);
  if (is_nan(domain(d.z))) {
    set_nan(d.x, true);
    return d.x;
  }
  const FpValueInterval& Z = domain(d.z);
  const IEEEFloat::format xf = format_of(d.x);
  IEEEFloat lo = Z.lower();
  // A value that rounds to z or above can lie below z, but not below the float before it. For a
  // binary64 x cast to binary32 with z >= 1 the lower bound is 1 - 2^-24. The outward rounding
  // covers an x format with fewer digits.
  lo.packed_next(false);
  lo.rm = RM::ROUND_MINUS_INF;
  lo.set_format(xf);
  IEEEFloat hi = Z.upper();
  hi.packed_next(true);
  hi.rm = RM::ROUND_PLUS_INF;
  hi.set_format(xf);
  bool changed = false;
  if (domain(d.x).get_nan() == l_Undef && Z.get_nan() == l_False) {
    set_nan(d.x, false);
    changed = true;
  }
  const Term_* r = apply_bounds(d.x, lo, hi, false, changed);
  return r != nullptr ? r : check_cast_conflict(d.x, d, false);
}

const Term_* FpIcp::proj_neg_direct(const ProjData& d) {
  if (is_nan(domain(d.z))) return check_neg_conflict(d.z, d, true);
  if (is_nan(domain(d.x))) {
    set_nan(d.z, true);
    return d.z;
  }
  const FpValueInterval& X = domain(d.x);
  // Negation swaps the ends: x in [1, 2] gives z in [-2, -1]. A NaN lower end of x turns into an
  // upper candidate that apply_bounds() ignores.
  IEEEFloat lo = X.upper();
  lo.self_neg();
  IEEEFloat hi = X.lower();
  hi.self_neg();
  // While x may be NaN so may z: its NaN bound stays.
  bool changed = false;
  const Term_* r = apply_bounds(d.z, lo, hi, X.get_nan() == l_False, changed);
  return r != nullptr ? r : check_neg_conflict(d.z, d, true);
}

const Term_* FpIcp::proj_neg_inv(const ProjData& d) {
  // Negation is its own inverse, so exchanging z and x turns this into the direct case.
  ProjData s = d;
  std::swap(s.z, s.x);
  return proj_neg_direct(s);
}

// ---- Relations ----

const Term_* FpIcp::proj_eq_arg1(const ProjData& d) {
  // Equality of values, where NaN equals NaN and -0 differs from +0, so the other side's ends are
  // taken over as they stand.
  const Term_* a = d.x;
  const FpValueInterval& A = domain(a);
  const FpValueInterval& B = domain(d.y);
  if (is_nan(A)) {
    if (B.get_nan() == l_False) {
      set_empty(a);
      return a;
    }
    return nullptr;
  }
  if (is_nan(B)) {
    set_nan(a, true);
    return a;
  }
  bool changed = false;
  if (A.get_nan() == l_Undef && B.get_nan() == l_False) {
    set_nan(a, false);
    changed = true;
  }
  const IEEEFloat lo = B.lower(), hi = B.upper();
  const Term_* r = apply_bounds(a, lo, hi, true, changed);
  return r;
}

const Term_* FpIcp::proj_eq_arg2(const ProjData& d) {
  ProjData s = d;
  std::swap(s.x, s.y);
  return proj_eq_arg1(s);
}

const Term_* FpIcp::proj_fpeq_arg1(const ProjData& d) {
  const Term_* a = d.x;
  const FpValueInterval& B = domain(d.y);
  // fp.eq is false for NaN, so a NaN side leaves no value for the other.
  if (is_nan(B)) {
    set_empty(a);
    return a;
  }
  // A NaN here is left to the projection of the other argument, which empties its own side.
  if (is_nan(domain(a))) return nullptr;
  bool changed = false;
  if (domain(a).get_nan() == l_Undef) {
    set_nan(a, false);
    changed = true;
  }
  // fp.eq holds between -0 and +0: a zero bound covers both zeros.
  IEEEFloat lo = B.lower(), hi = B.upper();
  if (lo.is_zero()) lo.self_zero(true);
  if (hi.is_zero()) hi.self_zero(false);
  return apply_bounds(a, lo, hi, true, changed);
}

const Term_* FpIcp::proj_fpeq_arg2(const ProjData& d) {
  ProjData s = d;
  std::swap(s.x, s.y);
  return proj_fpeq_arg1(s);
}

// Narrows a for a disequality. An interval can lose a value just at its ends, so b has to be a
// single value v that is an end of a: with v = 1, [1, 3] loses 1 while [0, 3] stays. `ieee`
// selects fp.eq, for which both zeros count as one value.
const Term_* FpIcp::do_proj_eq_neg_arg1(const ProjData& d, bool ieee) {
  const Term_* a = d.x;
  const FpValueInterval& A = domain(a);
  const FpValueInterval& B = domain(d.y);
  if (is_nan(A)) {
    if (is_nan(B)) {
      set_empty(a);
      return a;
    }
    return nullptr;
  }
  if (is_nan(B)) {
    if (A.get_nan() != l_False) {
      set_nan(a, false);
      return a;
    }
    return nullptr;
  }
  if (B.get_nan() != l_False || !B.singleton()) return nullptr;
  const IEEEFloat v = B.lower();
  bool changed = false;
  // Steps off an end equal to v; an end that cannot move leaves nothing.
  auto step = [&](bool lower_end, bool match) {
    if (!match) return;
    IEEEFloat w = lower_end ? domain(a).lower() : domain(a).upper();
    const IEEEFloat old = w;
    if (lower_end)
      utils::increment(w, true);
    else
      utils::decrement(w, true);
    if (packed_eq(w, old)) {
      // Past +inf lies nothing; below -inf lies NaN.
      if (lower_end) {
        set_empty(a);
        return;
      }
      w.packed_next(false);
      set_upper(a, w);
    } else if (lower_end) {
      set_lower(a, w);
    } else {
      set_upper(a, w);
    }
    changed = true;
  };
  // -0 and +0 go together: a zero lower end moves to the value after +0, a zero upper end to the
  // value before -0. [-0, +0] ends up with crossed ends, hence empty.
  if (ieee && v.is_zero()) {
    if (domain(a).lower().is_zero()) {
      IEEEFloat w(v.fmt, RM::ROUND_EVEN);
      utils::increment(w, true);
      set_lower(a, w);
      changed = true;
    }
    if (domain(a).upper().is_zero()) {
      IEEEFloat w(v.fmt, RM::ROUND_EVEN);
      w.self_zero(true);
      utils::decrement(w, true);
      set_upper(a, w);
      changed = true;
    }
    return changed ? a : nullptr;
  }
  step(true, packed_eq(domain(a).lower(), v));
  // If a was just {v}, the first step has emptied it and the second is skipped.
  if (!domain(a).is_empty()) step(false, packed_eq(domain(a).upper(), v));
  return changed ? a : nullptr;
}

const Term_* FpIcp::proj_eq_neg_arg1(const ProjData& d) {
  return do_proj_eq_neg_arg1(d, false);
}

const Term_* FpIcp::proj_eq_neg_arg2(const ProjData& d) {
  ProjData s = d;
  std::swap(s.x, s.y);
  return proj_eq_neg_arg1(s);
}

const Term_* FpIcp::proj_fpeq_neg_arg1(const ProjData& d) {
  // A NaN operand makes fp.eq false and so satisfies the literal by itself; narrowing has to wait
  // until both are known to be numbers.
  if (domain(d.x).get_nan() != l_False || domain(d.y).get_nan() != l_False)
    return nullptr;
  return do_proj_eq_neg_arg1(d, true);
}

const Term_* FpIcp::proj_fpeq_neg_arg2(const ProjData& d) {
  ProjData s = d;
  std::swap(s.x, s.y);
  return proj_fpeq_neg_arg1(s);
}

// The order workers narrow one side of a < b or a <= b; `flag` is false
// when they serve a negated literal.
const Term_* FpIcp::do_proj_lt_arg1(const ProjData& d, bool flag) {
  // a < b: a stays below b's upper end, so in binary32 b <= 1 gives a <= 1 - 2^-24. A NaN b makes
  // the comparison false and empties a.
  const Term_* a = d.x;
  const FpValueInterval& B = domain(d.y);
  if (B.get_nan() == l_True) {
    set_empty(a);
    return a;
  }
  if (is_nan(domain(a))) return nullptr;
  bool changed = false;
  if (domain(a).get_nan() == l_Undef) {
    // A negated literal also holds for NaN, so NaN may not be removed from a on its account.
    if (!flag) return nullptr;
    set_nan(a, false);
    changed = true;
  }
  // Nothing lies below -inf.
  if (B.upper().is_inf() && B.upper().get_sign()) {
    set_empty(a);
    return a;
  }
  IEEEFloat hi = B.upper();
  hi.next_representable(false);
  if (packed_lt(hi, domain(a).upper())) {
    set_upper(a, hi);
    changed = true;
  }
  return changed ? a : nullptr;
}

const Term_* FpIcp::do_proj_lt_arg2(const ProjData& d, bool flag) {
  const Term_* b = d.y;
  const FpValueInterval& A = domain(d.x);
  if (is_nan(A)) {
    set_empty(b);
    return b;
  }
  if (is_nan(domain(b))) return nullptr;
  bool changed = false;
  if (domain(b).get_nan() == l_Undef) {
    if (!flag) return nullptr;
    set_nan(b, false);
    changed = true;
  }
  // Nothing lies above +inf.
  if (A.lower().is_inf() && !A.lower().get_sign()) {
    set_empty(b);
    return b;
  }
  IEEEFloat lo = A.lower();
  lo.next_representable(true);
  // The NaN test covers an A that may be NaN: its lower end bounds nothing.
  if (!lo.is_nan() && packed_lt(domain(b).lower(), lo)) {
    set_lower(b, lo);
    changed = true;
  }
  return changed ? b : nullptr;
}

const Term_* FpIcp::do_proj_le_arg1(const ProjData& d, bool flag) {
  const Term_* a = d.x;
  const FpValueInterval& B = domain(d.y);
  if (is_nan(B)) {
    set_empty(a);
    return a;
  }
  if (is_nan(domain(a))) return nullptr;
  bool changed = false;
  if (domain(a).get_nan() == l_Undef) {
    if (!flag) return nullptr;
    set_nan(a, false);
    changed = true;
  }
  IEEEFloat hi = B.upper();
  // -0 <= +0 and +0 <= -0 both hold, so an upper end of -0 still admits +0.
  if (hi.is_zero()) hi.self_zero(false);
  if (packed_lt(hi, domain(a).upper())) {
    set_upper(a, hi);
    changed = true;
  }
  return changed ? a : nullptr;
}

const Term_* FpIcp::do_proj_le_arg2(const ProjData& d, bool flag) {
  const Term_* b = d.y;
  const FpValueInterval& A = domain(d.x);
  if (is_nan(A)) {
    set_empty(b);
    return b;
  }
  if (is_nan(domain(b))) return nullptr;
  bool changed = false;
  if (domain(b).get_nan() == l_Undef) {
    if (!flag) return nullptr;
    set_nan(b, false);
    changed = true;
  }
  IEEEFloat lo = A.lower();
  // Mirror case: a lower end of +0 still admits -0.
  if (lo.is_zero()) lo.self_zero(true);
  if (!lo.is_nan() && packed_lt(domain(b).lower(), lo)) {
    set_lower(b, lo);
    changed = true;
  }
  return changed ? b : nullptr;
}

namespace {

// Exchanges the operands: among numbers, not (a < b) is b <= a, and not (a <= b) is b < a.
FpIcp::ProjData swapped(const FpIcp::ProjData& d) {
  FpIcp::ProjData s = d;
  std::swap(s.x, s.y);
  return s;
}

}  // namespace

const Term_* FpIcp::proj_lt_neg_arg1(const ProjData& d) {
  // With a NaN operand a < b is false and the negated literal holds in any case, so nothing
  // follows unless both are numbers.
  if (domain(d.x).get_nan() != l_False || domain(d.y).get_nan() != l_False)
    return nullptr;
  // a is the greater side of b <= a, so the worker for the second argument narrows it.
  return do_proj_le_arg2(swapped(d), false);
}

const Term_* FpIcp::proj_lt_neg_arg2(const ProjData& d) {
  if (domain(d.x).get_nan() != l_False || domain(d.y).get_nan() != l_False)
    return nullptr;
  return do_proj_le_arg1(swapped(d), false);
}

const Term_* FpIcp::proj_le_neg_arg1(const ProjData& d) {
  if (domain(d.x).get_nan() != l_False || domain(d.y).get_nan() != l_False)
    return nullptr;
  // Same exchange with the strict worker: b < a.
  return do_proj_lt_arg2(swapped(d), false);
}

const Term_* FpIcp::proj_le_neg_arg2(const ProjData& d) {
  if (domain(d.x).get_nan() != l_False || domain(d.y).get_nan() != l_False)
    return nullptr;
  return do_proj_lt_arg1(swapped(d), false);
}

// ---- Classification ----

bool FpIcp::classify_nan(const Term_* x, bool& changed) {
  // First step of the predicates that NaN fails, such as isInf. Returns true when x is NaN for
  // certain and has been emptied; otherwise NaN is excluded and the caller goes on with numeric
  // ends.
  const lbool n = domain(x).get_nan();
  if (n == l_True) {
    set_empty(x);
    changed = true;
    return true;
  }
  if (n == l_Undef) {
    set_nan(x, false);
    changed = true;
  }
  return false;
}

const Term_* FpIcp::proj_isnan(const ProjData& d) {
  const lbool n = domain(d.x).get_nan();
  if (n == l_False) {
    set_empty(d.x);
    return d.x;
  }
  if (n == l_Undef) {
    set_nan(d.x, true);
    return d.x;
  }
  return nullptr;
}

const Term_* FpIcp::proj_isnan_neg(const ProjData& d) {
  const lbool n = domain(d.x).get_nan();
  if (n == l_True) {
    set_empty(d.x);
    return d.x;
  }
  if (n == l_Undef) {
    set_nan(d.x, false);
    return d.x;
  }
  return nullptr;
}

namespace {

// Landmark values of a format. Bit pattern 1 is the smallest subnormal, and the float after the
// largest subnormal is the smallest normal; in binary32 these are 2^-149 and 2^-126. max_sub has
// to be declared before min_normal because that one is built from it.
struct Specials {
  explicit Specials(IEEEFloat::format f)
      : max(utils::max_value(f)),
        max_sub(utils::max_subnormal_value(f)),
        min_sub(utils::from_pattern(f, QNumber(1))),
        min_normal(max_sub) {
    min_normal.next_representable(true);
  }
  static IEEEFloat neg(IEEEFloat v) {
    v.self_neg();
    return v;
  }
  IEEEFloat max, max_sub, min_sub, min_normal;
};

}  // namespace

const Term_* FpIcp::proj_isinf(const ProjData& d) {
  const Term_* x = d.x;
  bool changed = false;
  if (classify_nan(x, changed)) return x;
  // Just the two infinities qualify, so a finite upper end falls to -inf and a finite lower end
  // rises to +inf: [-3, +inf] becomes [+inf, +inf], and [-3, 5] crosses into an empty interval.
  IEEEFloat hi = domain(x).upper();
  if (!hi.is_inf()) {
    hi.self_inf(true);
    if (!packed_eq(hi, domain(x).upper())) {
      set_upper(x, hi);
      changed = true;
    }
  }
  const IEEEFloat lo = domain(x).lower();
  if (!lo.is_inf()) {
    IEEEFloat p = lo;
    p.self_inf(false);
    set_lower(x, p);
    changed = true;
  }
  return changed ? x : nullptr;
}

const Term_* FpIcp::proj_isinf_neg(const ProjData& d) {
  const Term_* x = d.x;
  // NaN satisfies this literal, and moving the lower end would drop it, so nothing is done while x
  // may be NaN. The other negated predicates below wait for the same reason.
  if (domain(x).get_nan() != l_False) return nullptr;
  const Specials s(domain(x).lower().fmt);
  bool changed = false;
  if (domain(x).lower().is_inf() && domain(x).lower().get_sign()) {
    set_lower(x, Specials::neg(s.max));
    changed = true;
  }
  // {+inf} gets the largest finite value as its upper end, below its lower end, and is thus empty.
  if (domain(x).upper().is_inf() && !domain(x).upper().get_sign()) {
    set_upper(x, s.max);
    changed = true;
  }
  return changed ? x : nullptr;
}

const Term_* FpIcp::proj_iszero(const ProjData& d) {
  const Term_* x = d.x;
  bool changed = false;
  if (classify_nan(x, changed)) return x;
  IEEEFloat mz(domain(x).lower().fmt, RM::ROUND_EVEN);
  mz.self_zero(true);
  const IEEEFloat pz(domain(x).lower().fmt, RM::ROUND_EVEN);
  if (packed_lt(domain(x).lower(), mz)) {
    set_lower(x, mz);
    changed = true;
  }
  if (packed_lt(pz, domain(x).upper())) {
    set_upper(x, pz);
    changed = true;
  }
  return changed ? x : nullptr;
}

const Term_* FpIcp::proj_iszero_neg(const ProjData& d) {
  const Term_* x = d.x;
  if (domain(x).get_nan() != l_False) return nullptr;
  const Specials s(domain(x).lower().fmt);
  bool changed = false;
  // A zero can be cut off just at an end: [-1, 1] stays as it is, [+0, 1] starts at the smallest
  // subnormal, and [-0, +0] becomes empty.
  if (domain(x).lower().is_zero()) {
    set_lower(x, s.min_sub);
    changed = true;
  }
  if (domain(x).upper().is_zero()) {
    set_upper(x, Specials::neg(s.min_sub));
    changed = true;
  }
  return changed ? x : nullptr;
}

const Term_* FpIcp::proj_issubnormal(const ProjData& d) {
  const Term_* x = d.x;
  bool changed = false;
  if (classify_nan(x, changed)) return x;
  const Specials s(domain(x).lower().fmt);
  const IEEEFloat nmax_sub = Specials::neg(s.max_sub);
  // First clips to the subnormal magnitudes, then trims zero ends, which the clipped interval can
  // still have.
  if (packed_lt(domain(x).lower(), nmax_sub)) {
    set_lower(x, nmax_sub);
    changed = true;
  }
  if (packed_lt(s.max_sub, domain(x).upper())) {
    set_upper(x, s.max_sub);
    changed = true;
  }
  if (domain(x).lower().is_zero()) {
    set_lower(x, s.min_sub);
    changed = true;
  }
  if (domain(x).upper().is_zero()) {
    set_upper(x, Specials::neg(s.min_sub));
    changed = true;
  }
  return changed ? x : nullptr;
}

// Allowed: zeros, normals and infinities. An end that is a subnormal moves
// to the next allowed value.
const Term_* FpIcp::proj_issubnormal_neg(const ProjData& d) {
  const Term_* x = d.x;
  if (domain(x).get_nan() != l_False) return nullptr;
  const Specials s(domain(x).lower().fmt);
  bool changed = false;
  const IEEEFloat lo = domain(x).lower();
  // A negative subnormal end rises to -0, a positive one skips to the smallest normal. In binary32
  // [2^-149, 2^-148] therefore starts at 2^-126 and ends at +0: empty.
  if (lo.is_subnormal()) {
    if (lo.get_sign()) {
      IEEEFloat mz = lo;
      mz.self_zero(true);
      set_lower(x, mz);
    } else {
      set_lower(x, s.min_normal);
    }
    changed = true;
  }
  const IEEEFloat hi = domain(x).upper();
  if (hi.is_subnormal()) {
    if (hi.get_sign())
      set_upper(x, Specials::neg(s.min_normal));
    else
      set_upper(x, IEEEFloat(hi.fmt, RM::ROUND_EVEN));
    changed = true;
  }
  return changed ? x : nullptr;
}

const Term_* FpIcp::proj_isnormal(const ProjData& d) {
  const Term_* x = d.x;
  bool changed = false;
  if (classify_nan(x, changed)) return x;
  const Specials s(domain(x).lower().fmt);
  const IEEEFloat nmax = Specials::neg(s.max);
  const IEEEFloat nmin_normal = Specials::neg(s.min_normal);
  const IEEEFloat lo = domain(x).lower();
  const IEEEFloat hi = domain(x).upper();
  // Normals form two ranges, [-max, -min_normal] and [min_normal, max]. An end inside the gap
  // between them moves to the far side of it: a lower end of -0 becomes min_normal, an upper end
  // of +0 becomes -min_normal, and the interval [-0, +0] is empty after that.
  if (!lo.get_sign()) {
    if (packed_lt(lo, s.min_normal)) {
      set_lower(x, s.min_normal);
      changed = true;
    }
  } else if (packed_lt(lo, nmax)) {
    set_lower(x, nmax);
    changed = true;
  } else if (packed_lt(nmin_normal, lo)) {
    set_lower(x, s.min_normal);
    changed = true;
  }
  if (!hi.get_sign()) {
    if (packed_lt(s.max, hi)) {
      set_upper(x, s.max);
      changed = true;
    } else if (packed_lt(hi, s.min_normal)) {
      set_upper(x, nmin_normal);
      changed = true;
    }
  } else if (packed_lt(nmin_normal, hi)) {
    set_upper(x, nmin_normal);
    changed = true;
  }
  return changed ? x : nullptr;
}

// Allowed: zeros, subnormals and infinities. An end that is a normal moves
// to the next allowed value.
const Term_* FpIcp::proj_isnormal_neg(const ProjData& d) {
  const Term_* x = d.x;
  if (domain(x).get_nan() != l_False) return nullptr;
  const Specials s(domain(x).lower().fmt);
  bool changed = false;
  const IEEEFloat lo = domain(x).lower();
  // From a negative normal the next allowed value upward is the largest subnormal's negation, from
  // a positive one it is +inf. With the mirrored move of the upper end, [1, 2] becomes [+inf,
  // max_sub], which is empty.
  if (lo.is_normal()) {
    if (lo.get_sign()) {
      set_lower(x, Specials::neg(s.max_sub));
    } else {
      IEEEFloat inf = lo;
      inf.self_inf(false);
      set_lower(x, inf);
    }
    changed = true;
  }
  const IEEEFloat hi = domain(x).upper();
  if (hi.is_normal()) {
    if (hi.get_sign()) {
      IEEEFloat inf = hi;
      inf.self_inf(true);
      set_upper(x, inf);
    } else {
      set_upper(x, s.max_sub);
    }
    changed = true;
  }
  return changed ? x : nullptr;
}

// ---- Building the projection lists ----

void FpIcp::add_projection(std::vector<ProjConstr*>& list, ProjFn fn,
                           const ProjData& d, bool inverse) {
  // The list stores a pointer to the pooled entry, so pool_ must not move entries while lists
  // refer to them.
  pool_.push_back(ProjConstr{fn, d, inverse});
  list.push_back(&pool_.back());
}

// Prepares the queue for one literal. Projections of the atom itself, chosen by polarity, have no
// z; those of the operations below it carry their term in z and are kept under the positive
// literal.
void FpIcp::init_propagation(TheoryLit lit) {
  const Term_* atom = lit.atom();
  const TheoryLit pos(atom, false);
  if (by_lit_.find(lit) == by_lit_.end()) {
    const bool neg = lit.negated();
    ProjFn f1 = nullptr, f2 = nullptr;
    bool unary = false;
    switch (tm_->get_tag(atom->get_symbol())) {
      case SymbolTag::EQ:
        f1 = neg ? &FpIcp::proj_eq_neg_arg1 : &FpIcp::proj_eq_arg1;
        f2 = neg ? &FpIcp::proj_eq_neg_arg2 : &FpIcp::proj_eq_arg2;
        break;
      case SymbolTag::FP_EQ:
        f1 = neg ? &FpIcp::proj_fpeq_neg_arg1 : &FpIcp::proj_fpeq_arg1;
        f2 = neg ? &FpIcp::proj_fpeq_neg_arg2 : &FpIcp::proj_fpeq_arg2;
        break;
      case SymbolTag::FP_LT:
        f1 = neg ? &FpIcp::proj_lt_neg_arg1 : &FpIcp::proj_lt_arg1;
        f2 = neg ? &FpIcp::proj_lt_neg_arg2 : &FpIcp::proj_lt_arg2;
        break;
      case SymbolTag::FP_LE:
        f1 = neg ? &FpIcp::proj_le_neg_arg1 : &FpIcp::proj_le_arg1;
        f2 = neg ? &FpIcp::proj_le_neg_arg2 : &FpIcp::proj_le_arg2;
        break;
      case SymbolTag::FP_ISNAN:
        f1 = neg ? &FpIcp::proj_isnan_neg : &FpIcp::proj_isnan;
        unary = true;
        break;
      case SymbolTag::FP_ISINF:
        f1 = neg ? &FpIcp::proj_isinf_neg : &FpIcp::proj_isinf;
        unary = true;
        break;
      case SymbolTag::FP_ISZERO:
        f1 = neg ? &FpIcp::proj_iszero_neg : &FpIcp::proj_iszero;
        unary = true;
        break;
      case SymbolTag::FP_ISSUBNORMAL:
        f1 = neg ? &FpIcp::proj_issubnormal_neg : &FpIcp::proj_issubnormal;
        unary = true;
        break;
      case SymbolTag::FP_ISNORMAL:
        f1 = neg ? &FpIcp::proj_isnormal_neg : &FpIcp::proj_isnormal;
        unary = true;
        break;
      default: {
        error err("unsupported operation: ");
        err << static_cast<int>(tm_->get_tag(atom->get_symbol()));
        throw err;
      }
    }
    ProjData d;
    d.x = atom->get_child(0);
    d.y = unary ? nullptr : atom->get_child(1);
    d.lit = lit;
    std::vector<ProjConstr*>& list = by_lit_[lit];
    add_projection(list, f1, d, false);
    if (!unary) add_projection(list, f2, d, false);
    get_base_interval(d.x);
    if (d.y != nullptr) get_base_interval(d.y);
    walk_atom(atom, pos);
  }
  // Refilled for each check, since propagate() clears the queue when it stops at a conflict or a
  // deduction.
  queue_.clear();
  const std::vector<ProjConstr*>& plist = by_lit_[pos];
  for (ProjConstr* p : plist) {
    if (p->data.z == nullptr) break;
    queue_.push_back(p);
  }
  for (ProjConstr* p : by_lit_[lit])
    if (p->data.z == nullptr) queue_.push_back(p);
  for (ProjConstr* p : plist)
    if (p->inverse) queue_.push_back(p);
}

void FpIcp::walk_atom(const Term_* atom, TheoryLit pos) {
  std::vector<ProjConstr*>& list = by_lit_[pos];
  std::vector<const Term_*> stack(atom->begin(), atom->end());
  hsh::HashSet<const Term_*> seen;
  while (!stack.empty()) {
    const Term_* t = stack.back();
    stack.pop_back();
    // A subterm reached along several paths is handled once per walk.
    if (!seen.insert(t).second) continue;
    if (t->get_arity() == 0 || is_interval_leaf(tm_, t)) continue;
    ProjData d;
    d.z = t;
    d.lit = pos;
    ProjFn direct = nullptr, inv1 = nullptr, inv2 = nullptr;
    const Symbol* s = t->get_symbol();
    switch (tm_->get_tag(s)) {
      case SymbolTag::FP_NEG:
        d.x = t->get_child(0);
        direct = &FpIcp::proj_neg_direct;
        inv1 = &FpIcp::proj_neg_inv;
        break;
      case SymbolTag::FP_ADD:
      case SymbolTag::FP_SUB:
      case SymbolTag::FP_MUL:
      case SymbolTag::FP_DIV: {
        d.rm = t->get_child(0);
        d.x = t->get_child(1);
        d.y = t->get_child(2);
        const SymbolTag::tag tag = tm_->get_tag(s);
        if (tag == SymbolTag::FP_ADD) {
          direct = &FpIcp::proj_add_direct;
          inv1 = &FpIcp::proj_add_inv1;
          inv2 = &FpIcp::proj_add_inv2;
        } else if (tag == SymbolTag::FP_SUB) {
          direct = &FpIcp::proj_sub_direct;
          inv1 = &FpIcp::proj_sub_inv1;
          inv2 = &FpIcp::proj_sub_inv2;
        } else if (tag == SymbolTag::FP_MUL) {
          direct = &FpIcp::proj_mul_direct;
          inv1 = &FpIcp::proj_mul_inv1;
          inv2 = &FpIcp::proj_mul_inv2;
        } else {
          direct = &FpIcp::proj_div_direct;
          inv1 = &FpIcp::proj_div_inv1;
          inv2 = &FpIcp::proj_div_inv2;
        }
        break;
      }
      case SymbolTag::FP_CAST:
        d.rm = t->get_child(0);
        d.x = t->get_child(1);
        direct = &FpIcp::proj_cast_direct;
        inv1 = &FpIcp::proj_cast_inv;
        break;
      default:
        break;
    }
    // Other operators get no projection, but the walk still goes on to their children.
    if (direct != nullptr) {
      add_projection(list, direct, d, false);
      if (inverse_) {
        add_projection(list, inv1, d, true);
        if (inv2 != nullptr) add_projection(list, inv2, d, true);
      }
      get_base_interval(t);
      get_base_interval(d.x);
      if (d.y != nullptr) get_base_interval(d.y);
    }
    for (const Term_* c : *t) stack.push_back(c);
  }
  auto lt = [](const ProjConstr* a, const ProjConstr* b) {
    // Order: direct operation projections by the id of their term, then the literal's own
    // projections, then the inverse ones. The sort is stable, so a pair for the first and second
    // argument keeps its order.
    if (a->inverse != b->inverse) return !a->inverse;
    const bool ra = a->data.z != nullptr, rb = b->data.z != nullptr;
    if (ra != rb) return ra;
    if (ra) return a->data.z->get_id() < b->data.z->get_id();
    return a->data.x->get_id() < b->data.x->get_id();
  };
  std::stable_sort(list.begin(), list.end(), lt);
}

// ---- Checks ----

bool FpIcp::propagate(int max_rounds, bool stop_at_deduction) {
  if (logger_ != nullptr && logger_->get_verbosity() >= 3 &&
      logger_->section_enabled("FPACDCL"))
    (*logger_)("FPACDCL") << loglevel(3)
                          << "------------------ BEGIN PROPAGATION "
                             "-------------"
                          << endlog;
  // A round runs the whole queue once, and the loop ends when a round changes nothing or
  // max_rounds is reached; 0 means no cap. The result is false just for an empty interval.
  for (int round = 0;; ++round) {
    if (max_rounds != 0 && round >= max_rounds) return true;
    if (queue_.empty()) return true;
    bool changed = false;
    for (std::size_t i = 0; i < queue_.size(); ++i) {
      ProjConstr* p = queue_[i];
      ++stats_->attempts;
      const Term_* t = (this->*(p->fn))(p->data);
      if (t == nullptr) continue;
      ++stats_->propagations;
      const FpValueInterval& T = domain(t);
      if (T.is_empty()) {
        queue_.clear();
        last_deduced_ = nullptr;
        chain_ = 0;
        return false;
      }
      // Narrowing an inner term feeds later projections, so the work goes on; a variable can end
      // the call when the caller wants single deductions.
      if (!is_variable(t) || !stop_at_deduction) {
        changed = true;
        continue;
      }
      // last_deduced_ outlives the call, so chains are counted across checks: a run of deductions
      // on one and the same variable raises chain_, another variable resets it.
      if (t != last_deduced_) {
        last_deduced_ = t;
        chain_ = 0;
        queue_.clear();
        return true;
      }
      ++chain_;
      // With a limit of 2, the first deduction of x leaves chain_ at 0, two repeats bring it to 1
      // and 2, and a third is refused.
      if (limit_ > 0 && chain_ > limit_) {
        if (logger_ != nullptr && logger_->get_verbosity() >= 3 &&
            logger_->section_enabled("FPACDCL"))
          (*logger_)("FPACDCL")
              << loglevel(3) << "Not deducing " << t->to_shallow_str()
              << " because detected chain of size " << chain_ << " (limit is "
              << limit_ << ")" << endlog;
        local_.erase(t);
        changed = true;
        continue;
      }
      queue_.clear();
      return true;
    }
    if (!changed) return true;
  }
}

namespace {

// The value of a bound literal against an element: l_True, l_False or
// l_Undef; a term without an interval makes the literal true.
lbool eval_bound(const FpValueElement& e, const FpBoundElement& b) {
  auto it = e.find(b.term());
  if (it == e.end() || !it->second.initialized()) return l_True;
  const FpValueInterval& I = it->second;
  // For I = [1, 3]: at least 4 is false, at least 1 true, at least 2 open.
  if (b.is_lower()) {
    if (packed_lt(I.upper(), b.value)) return l_False;
    if (!packed_lt(I.lower(), b.value)) return l_True;
    return l_Undef;
  }
  if (packed_lt(b.value, I.lower())) return l_False;
  if (!packed_lt(I.upper(), b.value)) return l_True;
  return l_Undef;
}

}  // namespace

// Checks one constraint against an element and returns false for a conflict. What was narrowed is
// kept in local_ until the next check and is read through domain(); the element's existing
// intervals stay as they are.
bool FpIcp::check_sat(FpValueElement& element, const FpConstraint& c,
                      int max_rounds, bool stop_at_deduction) {
  element_ = &element;
  local_.clear();
  const auto* bc = dynamic_cast<const FpBoundsConstraint*>(&c);
  if (bc == nullptr) {
    // What is not a clause of bounds is taken to be a literal constraint; the cast does not check
    // it.
    init_propagation(static_cast<const FpTLitConstraint&>(c).lit);
    return propagate(max_rounds, stop_at_deduction);
  }
  const FpBoundElement* open = nullptr;
  for (const FpBoundElement& b : *bc) {
    const lbool v = eval_bound(element, b);
    // Unit propagation: a true bound satisfies the clause, two open ones allow no deduction, and
    // none open, as in an empty clause, is a conflict. Two equal open bounds count as two.
    if (v == l_True) return true;
    if (v == l_Undef) {
      if (open != nullptr) return true;
      open = &b;
    }
  }
  if (open == nullptr) return false;
  FpValueInterval& T = domain(open->term());
  if (open->is_lower()) {
    if (packed_lt(T.lower(), open->value)) set_lower(open->term(), open->value);
  } else if (packed_lt(open->value, T.upper())) {
    set_upper(open->term(), open->value);
  }
  return !domain(open->term()).is_empty();
}

// Tells whether check_sat() could deduce something from c now; a literal constraint counts in any
// case, a clause needs exactly one open bound and no true one.
bool FpIcp::is_unit(const FpValueElement& element,
                    const FpConstraint& c) const {
  const auto* bc = dynamic_cast<const FpBoundsConstraint*>(&c);
  if (bc == nullptr) return true;
  int open = 0;
  for (const FpBoundElement& b : *bc) {
    const lbool v = eval_bound(element, b);
    if (v == l_True) return false;
    if (v == l_Undef) ++open;
  }
  return open == 1;
}

}  // namespace drvk::fp
