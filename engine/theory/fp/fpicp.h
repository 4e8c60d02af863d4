/*
 * Keeps, for each literal, a list of projections, each pairing a member function with the terms it
 * works on. All projections share one signature, so arithmetic, relations and classification tests
 * can sit in the same lists and the same queue, and small wrappers bind any additional argument a
 * shared body needs. Narrowing happens in one member element, which callers read by reference
 * after a check. An interval carries its numeric bounds and, apart from them, a three-valued NaN
 * flag, so code that reads the bounds has to consider the flag as well.
 */
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "engine/dpll/lit.h"
#include "engine/terms/hashmap.h"
#include "engine/theory/fp/fpicdomain.h"
#include "engine/theory/fp/fpictrail.h"
#include "engine/theory/theorylit.h"
#include "engine/utils/exception.h"
#include "engine/utils/ieeefloat.h"

namespace drvk {
class Logger;
}

namespace drvk::fp {

// Interval constraint propagation over floating-point literals and clauses
// of bounds. A check narrows copies of the intervals of an abstract value
// (the local intervals, read by the caller afterwards) with one projection
// per operator occurrence and argument, under IEEE 754 directed rounding.
// Every projection is sound: it removes only values that no assignment of
// the other operands can produce.
class FpIcp {
 public:
  class error : public Exception {
   public:
    explicit error(const std::string& msg) : Exception(msg, true) {}
  };

  struct stats {
    std::uint64_t calls = 0;
    std::uint64_t attempts = 0;
    std::uint64_t propagations = 0;
  };

  enum operation { add = 0, sub = 1, mul = 2, div = 3 };
  enum specialval { NaN = 0, PINF = 1, MINF = 2, PZERO = 3, MZERO = 4 };

  // Operands of one occurrence, read as z = x op y. Relations and classification tests use the
  // same struct so that they fit ProjFn; fields that do not apply stay null.
  struct ProjData {
    const Term_* z = nullptr;   // result; null for a relation
    const Term_* x = nullptr;   // first operand
    const Term_* y = nullptr;   // second operand
    const Term_* rm = nullptr;  // rounding mode
    TheoryLit lit;
  };
  using ProjFn = const Term_* (FpIcp::*)(const ProjData&);
  // One schedulable projection. The function is a member pointer, so it needs an FpIcp object to
  // be called on, and a default-constructed entry has no function to call.
  struct ProjConstr {
    ProjFn fn = nullptr;
    ProjData data;
    bool inverse = false;
  };

  FpIcp(Logger* logger, FpIntervalDomain& domain, bool inverse, int unused);
  // stats_ may point at own_stats_ and the lists hold raw ProjConstr pointers, so a memberwise
  // copy would still refer to the storage of its source.
  FpIcp(const FpIcp&) = delete;
  FpIcp& operator=(const FpIcp&) = delete;

  void set_single_propoagation_limit(int limit);
  void set_rounding_value(const Term_* rm, IEEEFloat::rounding_mode mode);
  // Null switches counting back to own_stats_, so stats_ is never null after this call. A struct
  // passed in stays the caller's and must outlive its use here.
  void set_stats(stats* s) { stats_ = s != nullptr ? s : &own_stats_; }

  // False when `c` contradicts `element`; the narrowed intervals are left
  // in local_intervals(). `max_rounds` 0 means no limit; with
  // `stop_at_deduction` the check ends at the first narrowed variable.
  bool check_sat(FpValueElement& element, const FpConstraint& c, int max_rounds,
                 bool stop_at_deduction);
  // Const on both sides: it can change neither the element nor local_, so the result of an earlier
  // check stays readable.
  bool is_unit(const FpValueElement& element, const FpConstraint& c) const;
  void init_propagation(TheoryLit lit);
  bool propagate(int max_rounds, bool stop_at_deduction);

  // This is a reference to the member, not a snapshot. Copy it if the intervals are still needed
  // after another check.
  const FpValueElement& local_intervals() const { return local_; }

  IEEEFloat theta_round(operation op, bool up, const IEEEFloat& a,
                        const IEEEFloat& b, bool perturb_first) const;
  IEEEFloat::rounding_mode get_rounding(const Term_* rm, bool for_lower) const;

 private:
  void walk_atom(const Term_* atom, TheoryLit pos);

  FpValueInterval& domain(const Term_* t);
  FpValueInterval& get_domain(const Term_* t);
  FpValueInterval& get_base_interval(const Term_* t);
  IEEEFloat::format format_of(const Term_* t) const;
  bool is_variable(const Term_* t) const;

  void set_lower(const Term_* t, const IEEEFloat& v);
  void set_upper(const Term_* t, const IEEEFloat& v);
  void set_nan(const Term_* t, bool nan);
  void set_empty(const Term_* t);
  const Term_* check_set_special(const Term_* t, specialval s);
  const Term_* check_op_conflict(operation op, const Term_* target,
                                 const ProjData& d, bool set_result);
  const Term_* check_cast_conflict(const Term_* target, const ProjData& d,
                                   bool set_result);
  const Term_* check_neg_conflict(const Term_* target, const ProjData& d,
                                  bool set_result);
  // Applies lo and hi to t when they are numbers and strictly tighter.
  const Term_* apply_bounds(const Term_* t, const IEEEFloat& lo,
                            const IEEEFloat& hi, bool lower_allowed,
                            bool& changed);
  void add_projection(std::vector<ProjConstr*>& list, ProjFn fn,
                      const ProjData& d, bool inverse);

  static lbool sign_of(const FpValueInterval& i);
  static lbool inf_of(const FpValueInterval& i);
  // True only when NaN is certain. An undecided flag also gives false, so a false result does not
  // mean that the term is a number.
  static bool is_nan(const FpValueInterval& i) { return i.get_nan() == l_True; }
  static bool contains_zero(const IEEEFloat& lo, const IEEEFloat& hi);
  // Ignores the signs, so [-0, +0] counts as well as [+0, +0]. The NaN flag is not consulted
  // either.
  static bool both_zero(const FpValueInterval& i) {
    return i.lower().is_zero() && i.upper().is_zero();
  }
  IEEEFloat special(const Term_* t, specialval s);

  // Arithmetic, direct and inverse.
  const Term_* direct_arith(operation op, const ProjData& d);
  // ProjFn has no room for the operator, so direct_arith cannot be stored in a ProjConstr itself;
  // each wrapper fixes one operator.
  const Term_* proj_add_direct(const ProjData& d) {
    return direct_arith(add, d);
  }
  const Term_* proj_sub_direct(const ProjData& d) {
    return direct_arith(sub, d);
  }
  const Term_* proj_mul_direct(const ProjData& d) {
    return direct_arith(mul, d);
  }
  const Term_* proj_div_direct(const ProjData& d) {
    return direct_arith(div, d);
  }
  const Term_* arith_shortcut(operation op, const ProjData& d, bool& done);
  // Inverse projections go from the result back to an operand. For z = x + y with z in [5, 6] and
  // y in [1, 2], x lies in [3, 5] before rounding is accounted for.
  const Term_* proj_add_inv1(const ProjData& d);
  const Term_* proj_add_inv2(const ProjData& d);
  const Term_* proj_sub_inv1(const ProjData& d);
  const Term_* proj_sub_inv2(const ProjData& d);
  // If both z and y may be zero, every finite x is possible, as 7 * 0 = 0 shows, so a sound
  // projection cannot cut x there.
  const Term_* proj_mul_inv1(const ProjData& d);
  const Term_* proj_mul_inv2(const ProjData& d);
  const Term_* proj_div_inv1(const ProjData& d);
  const Term_* proj_div_inv2(const ProjData& d);
  const Term_* proj_cast_direct(const ProjData& d);
  const Term_* proj_cast_inv(const ProjData& d);
  // Negation swaps the bounds: x in [1, 3] gives z in [-3, -1].
  const Term_* proj_neg_direct(const ProjData& d);
  const Term_* proj_neg_inv(const ProjData& d);

  // Relations.
  const Term_* proj_eq_arg1(const ProjData& d);
  const Term_* proj_eq_arg2(const ProjData& d);
  const Term_* proj_eq_neg_arg1(const ProjData& d);
  const Term_* proj_eq_neg_arg2(const ProjData& d);
  // IEEE equality differs from term equality in two cases: -0 and +0 are equal, and NaN equals
  // nothing, not even itself.
  const Term_* proj_fpeq_arg1(const ProjData& d);
  const Term_* proj_fpeq_arg2(const ProjData& d);
  const Term_* proj_fpeq_neg_arg1(const ProjData& d);
  const Term_* proj_fpeq_neg_arg2(const ProjData& d);
  const Term_* do_proj_eq_neg_arg1(const ProjData& d, bool ieee);
  const Term_* do_proj_lt_arg1(const ProjData& d, bool flag);
  const Term_* do_proj_lt_arg2(const ProjData& d, bool flag);
  const Term_* do_proj_le_arg1(const ProjData& d, bool flag);
  const Term_* do_proj_le_arg2(const ProjData& d, bool flag);
  const Term_* proj_lt_arg1(const ProjData& d) {
    return do_proj_lt_arg1(d, true);
  }
  const Term_* proj_lt_arg2(const ProjData& d) {
    return do_proj_lt_arg2(d, true);
  }
  const Term_* proj_le_arg1(const ProjData& d) {
    return do_proj_le_arg1(d, true);
  }
  const Term_* proj_le_arg2(const ProjData& d) {
    return do_proj_le_arg2(d, true);
  }
  // The negation of x < y also holds when either side is NaN. With y = 5, x may be at least 5 or
  // NaN, so a bound follows only once NaN is ruled out.
  const Term_* proj_lt_neg_arg1(const ProjData& d);
  const Term_* proj_lt_neg_arg2(const ProjData& d);
  const Term_* proj_le_neg_arg1(const ProjData& d);
  const Term_* proj_le_neg_arg2(const ProjData& d);

  // Classification.
  const Term_* proj_isnan(const ProjData& d);
  const Term_* proj_isnan_neg(const ProjData& d);
  const Term_* proj_isinf(const ProjData& d);
  const Term_* proj_isinf_neg(const ProjData& d);
  const Term_* proj_iszero(const ProjData& d);
  const Term_* proj_iszero_neg(const ProjData& d);
  const Term_* proj_issubnormal(const ProjData& d);
  // Subnormals lie around zero, while an interval can lose values only at its ends, so a range
  // such as [-1, 1] cannot express their removal.
  const Term_* proj_issubnormal_neg(const ProjData& d);
  const Term_* proj_isnormal(const ProjData& d);
  const Term_* proj_isnormal_neg(const ProjData& d);
  // Removes NaN for a positive classification; true on a conflict.
  bool classify_nan(const Term_* x, bool& changed);

  Logger* logger_;
  FpIntervalDomain& domain_;
  TermManager* tm_;
  bool inverse_;
  FpValueElement* element_ = nullptr;
  FpValueElement local_;
  hsh::HashMap<TheoryLit, std::vector<ProjConstr*>> by_lit_;
  std::deque<ProjConstr*> queue_;
  // Owns the constraints by value. Growing a deque at its ends keeps existing elements at their
  // addresses, which raw pointers to them depend on; a vector could move them.
  std::deque<ProjConstr> pool_;
  hsh::HashMap<const Term_*, IEEEFloat::rounding_mode> rounding_;
  int limit_ = -1;
  const Term_* last_deduced_ = nullptr;
  int chain_ = 0;
  stats* stats_;
  stats own_stats_;
};

}  // namespace drvk::fp
