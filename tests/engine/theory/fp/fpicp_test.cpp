// Soundness of the interval projections: on tiny formats every concrete
// assignment inside a random box that satisfies the literal (the exact
// IEEE semantics computed by MPFR) must survive the narrowing, and a
// reported conflict must leave no such assignment.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/fp/fpicdomain.h"
#include "engine/theory/fp/fpicp.h"
#include "engine/theory/fp/fpictrail.h"
#include "engine/theory/fp/fpicutils.h"
#include "tests/engine/theory/fp/mpfrref.h"

namespace drvk::fp {
namespace {

using test::MpfrRef;
using U = MpfrRef::U;

// Every pattern of a format in the packed order: NaN, -inf ... -0, +0 ...
// +inf.
std::vector<U> packed_values(FpFormat f) {
  // Exponent and fraction bits taken together form a magnitude that grows with the value and ends
  // at `inf`. For {3, 2}, `sbit` is 32 and `inf` is 28, so the list holds 1 + 29 + 29 = 59
  // patterns.
  const U sbit = U{1} << (f.e + f.m);
  const U inf = ((U{1} << f.e) - 1) << f.m;
  // A single pattern stands for NaN, so index 0 is the one place where a box can contain it.
  std::vector<U> v{sbit | inf | 1};
  // The test reads `mag` before the decrement, so the body sees `inf` down to 0 and the unsigned
  // counter ends the loop without another pass.
  for (U mag = inf + 1; mag-- > 0;) v.push_back(sbit | mag);
  for (U mag = 0; mag <= inf; ++mag) v.push_back(mag);
  return v;
}

// Reinterprets a raw pattern rather than converting a number: for {3, 2}, the bits 12 are exponent
// field 3 with fraction 0, which is 1.0.
IEEEFloat to_float(U bits, FpFormat f) {
  return IEEEFloat::from_bits(QNumber(static_cast<long>(bits)),
                              IEEEFloat::format(f.e, f.m));
}

// NaN needs both an exponent field of all ones and a nonzero fraction; with a zero fraction the
// same field means infinity.
bool is_nan_bits(U b, FpFormat f) {
  const U inf = ((U{1} << f.e) - 1) << f.m;
  return (b & inf) == inf && (b & ((U{1} << f.m) - 1)) != 0;
}

// Exact semantics of the atoms of the test over patterns.
class Eval {
 public:
  Eval(TermManager& tm, MpfrRef& ref) : tm_(tm), ref_(ref) {}

  FpFormat format(const Term_* t) const {
    std::uint64_t e = 0, m = 0;
    tm_.is_fp_type(t->get_type(), &e, &m);
    return FpFormat{static_cast<unsigned>(e), static_cast<unsigned>(m)};
  }

  // Evaluates a term bottom up, asking `leaf` for the pattern of each variable. `rm` takes the
  // place of every rounding operand, so child 0 of arithmetic terms and casts is never evaluated
  // and one mode serves the whole term.
  U value(const Term_* t, const std::function<U(const Term_*)>& leaf,
          unsigned rm) {
    QNumber q;
    if (t->get_arity() == 0) {
      // Numerals have arity 0 as well, so they must be recognised before `leaf` is asked, which
      // knows only the variables of the box.
      if (tm_.is_number(t->get_symbol(), &q))
        return static_cast<U>(q.get_long());
      return leaf(t);
    }
    const FpFormat f = format(t);
    auto arg = [&](int i) { return value(t->get_child(i), leaf, rm); };
    switch (tm_.get_tag(t->get_symbol())) {
      case SymbolTag::FP_ADD:
        return ref_.arith(MpfrRef::kAdd, rm, arg(1), arg(2), f);
      case SymbolTag::FP_SUB:
        return ref_.arith(MpfrRef::kSub, rm, arg(1), arg(2), f);
      case SymbolTag::FP_MUL:
        return ref_.arith(MpfrRef::kMul, rm, arg(1), arg(2), f);
      case SymbolTag::FP_DIV:
        return ref_.arith(MpfrRef::kDiv, rm, arg(1), arg(2), f);
      case SymbolTag::FP_NEG: {
        const U a = arg(0);
        // NaN is returned unchanged, because flipping its sign would give a different pattern and
        // the bitwise EQ in `holds` would then tell the two NaNs apart.
        return is_nan_bits(a, f) ? a : a ^ (U{1} << (f.e + f.m));
      }
      case SymbolTag::FP_CAST:
        // A cast is the one operation here whose operand has a format of its own, so the source
        // format is read from child 1 and `f` is the target.
        return ref_.cast(rm, arg(1), format(t->get_child(1)), f);
      default:
        ADD_FAILURE() << "no semantics for " << t->to_str();
        return 0;
    }
  }

  // Decides an atom, not a literal: the caller applies the sign. Relations evaluate both children
  // under the same `leaf` and `rm`.
  bool holds(const Term_* atom, const std::function<U(const Term_*)>& leaf,
             unsigned rm) {
    const Term_* a = atom->get_child(0);
    const FpFormat f = format(a);
    const U va = value(a, leaf, rm);
    // Evaluated on demand because the classification atoms have one child, and asking them for
    // child 1 would be out of range.
    auto vb = [&] { return value(atom->get_child(1), leaf, rm); };
    const U inf = ((U{1} << f.e) - 1) << f.m;
    // Dropping the sign bit lets the classification tests below treat a value and its negation
    // alike.
    const U mag = va & ((U{1} << (f.e + f.m)) - 1);
    switch (tm_.get_tag(atom->get_symbol())) {
      case SymbolTag::EQ:
        // This is equality of patterns, so -0 and +0 differ while NaN equals itself, unlike IEEE
        // equality.
        return va == vb();
      case SymbolTag::FP_EQ:
        return ref_.compare(va, vb(), f) == 0;
      case SymbolTag::FP_LT:
        return ref_.compare(va, vb(), f) == -1;
      case SymbolTag::FP_LE: {
        const int c = ref_.compare(va, vb(), f);
        // Both accepted results are named, so any other answer of `compare` makes the atom false,
        // as IEEE requires for NaN operands.
        return c == -1 || c == 0;
      }
      case SymbolTag::FP_ISNAN:
        return is_nan_bits(va, f);
      case SymbolTag::FP_ISINF:
        return mag == inf;
      case SymbolTag::FP_ISZERO:
        return mag == 0;
      case SymbolTag::FP_ISSUBNORMAL:
        // For {3, 2} with `inf` 28, magnitudes 1 to 3 are subnormal, 4 to 27 are normal and 28 is
        // infinity.
        return mag != 0 && (mag & inf) == 0;
      case SymbolTag::FP_ISNORMAL:
        return (mag & inf) != 0 && (mag & inf) != inf;
      default:
        ADD_FAILURE() << "no semantics for " << atom->to_str();
        return false;
    }
  }

 private:
  TermManager& tm_;
  MpfrRef& ref_;
};

struct Box {
  std::vector<const Term_*> vars;
  std::vector<std::pair<std::size_t, std::size_t>> ranges;  // packed indices
};

class ProjectionSoundness : public ::testing::Test {
 protected:
  const Term_* var(const char* name, FpFormat f) {
    return tm.make_constant(tm.make_symbol(name, tm.get_fp_type(f.e, f.m)));
  }
  const Term_* rm_var() {
    return tm.make_constant(tm.make_symbol("r", tm.get_fprounding_type()));
  }

  // Index of a value in the packed list of its format.
  static std::size_t index_of(const std::vector<U>& vals, U b, FpFormat f) {
    if (is_nan_bits(b, f)) return 0;
    const U sbit = U{1} << (f.e + f.m);
    const U inf = ((U{1} << f.e) - 1) << f.m;
    if (b & sbit) return 1 + static_cast<std::size_t>(inf - (b & ~sbit));
    return 2 + static_cast<std::size_t>(inf) + static_cast<std::size_t>(b);
    (void)vals;
  }

  // Runs `trials` random boxes for the literal; `rms` lists the modes the
  // rounding term may take (one for a constant or a fixed value).
  void check_literal(TheoryLit lit, const std::vector<const Term_*>& vars,
                     const std::vector<unsigned>& rms, const Term_* fixed_rm,
                     unsigned fixed_mode, int trials, std::mt19937& rng) {
    // Each trial draws a box, narrows it once with a new FpIcp, then enumerates the original box
    // and compares every solution with the narrowed intervals. `vars` must list all variables of
    // the literal, or `leaf` reports a failure.
    Eval ev(tm, ref);
    std::vector<std::vector<U>> vals;
    std::vector<FpFormat> fmts;
    for (const Term_* v : vars) {
      fmts.push_back(ev.format(v));
      vals.push_back(packed_values(fmts.back()));
    }
    for (int trial = 0; trial < trials; ++trial) {
      // Widths whose product stays small enough to enumerate.
      std::vector<std::pair<std::size_t, std::size_t>> box;
      // The budget bounds the width per variable: three variables give at most 12 * 12 * 12 = 1728
      // assignments and two give 40 * 40 = 1600. A single variable may cover its whole format.
      const std::size_t budget =
          vars.size() == 3 ? 12 : (vars.size() == 2 ? 40 : 2000);
      for (std::size_t k = 0; k < vars.size(); ++k) {
        const std::size_t n = vals[k].size();
        std::size_t w;
        // A quarter of the widths are single points and a quarter are 1 to 4 values, so tight
        // intervals come up often; the other half spread over the budget.
        switch (rng() % 4) {
          case 0:
            w = 1;
            break;
          case 1:
            w = 1 + rng() % 4;
            break;
          default:
            w = 1 + rng() % budget;
        }
        // Clipping keeps `n - w + 1` at least 1, so the modulus below is never zero and `lo + w -
        // 1` stays a valid index.
        if (w > n) w = n;
        std::size_t lo = rng() % (n - w + 1);
        if (rng() % 6 == 0) lo = 0;      // holds NaN
        // When both draws succeed this one wins, so NaN then stays in the box only if the width
        // covers the whole format.
        if (rng() % 6 == 0) lo = n - w;  // reaches +inf
        box.push_back({lo, lo + w - 1});
      }
      FpIntervalDomain dom(&tm);
      FpValueElement elem;
      for (std::size_t k = 0; k < vars.size(); ++k) {
        FpValueInterval& I = elem[vars[k]];
        I.init(&tm, vars[k]);
        // Both ends are inclusive and follow the packed order, so a lower end at index 0 is NaN
        // itself.
        I.lower() = to_float(vals[k][box[k].first], fmts[k]);
        I.upper() = to_float(vals[k][box[k].second], fmts[k]);
      }
      FpIcp icp(nullptr, dom, true, 1);
      // Fixing a mode narrows what the propagator may assume, so `rms` must then hold just that
      // mode; otherwise solutions under other modes would be reported as lost.
      if (fixed_rm != nullptr)
        icp.set_rounding_value(
            fixed_rm, static_cast<IEEEFloat::rounding_mode>(fixed_mode));
      const FpTLitConstraint c(lit);
      // A false result claims that the box holds no solution, which the enumeration below tests. A
      // true result promises nothing, so a box without solutions passes too.
      const bool ok = icp.check_sat(elem, c, 0, false);
      const FpValueElement& local = icp.local_intervals();
      auto narrowed = [&](const Term_* t) -> const FpValueInterval* {
        auto it = local.find(t);
        return it == local.end() ? nullptr : &it->second;
      };
      // Enumerate the box.
      std::vector<std::size_t> pos(vars.size());
      for (std::size_t k = 0; k < vars.size(); ++k) pos[k] = box[k].first;
      auto leaf = [&](const Term_* t) -> U {
        for (std::size_t k = 0; k < vars.size(); ++k)
          if (vars[k] == t) return vals[k][pos[k]];
        ADD_FAILURE() << "unknown leaf";
        return 0;
      };
      bool done = false;
      while (!done) {
        for (unsigned rm : rms) {
          // Skips assignments that falsify the literal. For a positive literal `!lit.negated()` is
          // true, so it skips when the atom fails; for a negated one it skips when the atom holds.
          if (!ev.holds(lit.atom(), leaf, rm) == !lit.negated()) continue;
          std::string where = lit.negated() ? "(not " : "";
          where += lit.atom()->to_str() + " rm " + std::to_string(rm) + " at";
          for (std::size_t k = 0; k < vars.size(); ++k)
            where += " " + to_float(vals[k][pos[k]], fmts[k]).to_str();
          where += " box";
          for (std::size_t k = 0; k < vars.size(); ++k)
            where += " " + elem[vars[k]].to_str();
          // A fatal assertion leaves only this helper, so the tests have to look at
          // HasFatalFailure after each call.
          ASSERT_TRUE(ok) << "conflict reported for a solution: " << where;
          // Every narrowed term, leaves and intermediate ones, keeps the
          // solution's value.
          for (const auto& [t, I] : local) {
            // Terms are evaluated again under the mode that made this a solution. With an open
            // mode, the interval of a sum must therefore contain its result under every mode that
            // satisfies the literal.
            const U v = ev.value(t, leaf, rm);
            const IEEEFloat fv = to_float(v, ev.format(t));
            ASSERT_FALSE(packed_lt(fv, I.lower()) || packed_lt(I.upper(), fv))
                << "value " << fv.to_str() << " of " << t->to_str()
                << " removed, now " << I.to_str() << ": " << where;
          }
          (void)narrowed;
        }
        // Advances `pos` like an odometer with the first variable fastest. Ranges [5, 6] and [9,
        // 10] give (5, 9), (6, 9), (5, 10), (6, 10).
        std::size_t k = 0;
        while (k < vars.size() && pos[k] == box[k].second) {
          pos[k] = box[k].first;
          ++k;
        }
        // All positions were at their upper ends and have been reset, so the box is exhausted.
        if (k == vars.size())
          done = true;
        else
          ++pos[k];
      }
    }
  }

  TermManager tm;
  MpfrRef ref;
};

// FPICP_SOUNDNESS_SCALE and FPICP_SOUNDNESS_SEED widen the sweep by hand.
int scale() {
  const char* s = std::getenv("FPICP_SOUNDNESS_SCALE");
  // Text that is not a number reads as 0 and is raised to 1, so the sweep cannot be switched off
  // by accident.
  return s != nullptr ? std::max(1, std::atoi(s)) : 1;
}
unsigned seed(unsigned dflt) {
  const char* s = std::getenv("FPICP_SOUNDNESS_SEED");
  // The variable shifts the default instead of replacing it, so the two tests keep different
  // streams: 100 gives 107 and 111.
  return s != nullptr ? static_cast<unsigned>(std::atoi(s)) + dflt : dflt;
}

// The lists stay short, from 59 patterns for {3, 2} to 995 for {5, 4}, with formats that favour
// either the exponent or the fraction.
const FpFormat kFormats[] = {{3, 2}, {4, 3}, {5, 4}, {3, 4}, {5, 2}};

TEST_F(ProjectionSoundness, ArithmeticUnderEveryRounding) {
  std::mt19937 rng(seed(7));
  for (FpFormat f : kFormats) {
    const Term_* x =
        var(("x" + std::to_string(f.e) + std::to_string(f.m)).c_str(), f);
    const Term_* y =
        var(("y" + std::to_string(f.e) + std::to_string(f.m)).c_str(), f);
    const Term_* z =
        var(("z" + std::to_string(f.e) + std::to_string(f.m)).c_str(), f);
    const Term_* r = rm_var();
    // The order matters: an index here is also the mode number passed in `rms` and cast to
    // IEEEFloat::rounding_mode.
    const Term_* consts[4] = {
        tm.make_fprounding_even(), tm.make_fprounding_zero(),
        tm.make_fprounding_plus_inf(), tm.make_fprounding_minus_inf()};
    using Make =
        const Term_* (TermManager::*)(const Term_*, const Term_*, const Term_*);
    const Make ops[4] = {&TermManager::make_fp_add, &TermManager::make_fp_sub,
                         &TermManager::make_fp_mul, &TermManager::make_fp_div};
    for (Make op : ops) {
      for (int mode = 0; mode < 6; ++mode) {
        // Modes 0-3: a constant; 4: a symbolic mode left open; 5: a
        // symbolic mode fixed to toward zero.
        const Term_* rm = mode < 4 ? consts[mode] : r;
        std::vector<unsigned> rms;
        if (mode < 4)
          rms = {static_cast<unsigned>(mode)};
        else if (mode == 4)
          rms = {0, 1, 2, 3};
        else
          rms = {1};
        const Term_* e = (tm.*op)(rm, x, y);
        const Term_* fixed = mode == 5 ? r : nullptr;
        const Term_* atoms[] = {tm.make_equal(z, e), tm.make_fp_equal(z, e),
                                tm.make_fp_lt(e, z), tm.make_fp_le(z, e),
                                tm.make_fp_isnan(e), tm.make_fp_isinf(e),
                                tm.make_fp_iszero(e)};
        for (const Term_* a : atoms) {
          // Classification atoms do not mention `z`, and leaving it out of the box raises the
          // width budget from 12 to 40 per variable.
          const bool unary = a->get_arity() == 1;
          for (bool neg : {false, true}) {
            std::vector<const Term_*> vs{x, y};
            if (!unary) vs.push_back(z);
            check_literal(TheoryLit(a, neg), vs, rms, fixed, 1, 4 * scale(),
                          rng);
            if (HasFatalFailure()) return;
          }
        }
      }
    }
  }
}

TEST_F(ProjectionSoundness, RelationsClassificationNegationAndCasts) {
  std::mt19937 rng(seed(11));
  for (FpFormat f : kFormats) {
    const std::string s = std::to_string(f.e) + std::to_string(f.m);
    const Term_* x = var(("x" + s).c_str(), f);
    const Term_* y = var(("y" + s).c_str(), f);
    const Term_* z = var(("z" + s).c_str(), f);
    // Changes both widths at once: {3, 2} becomes {4, 4}, {5, 4} becomes {3, 3} and {4, 3} becomes
    // {5, 2}, so casts widen, narrow and trade range for precision.
    const FpFormat g{f.e == 5 ? 3u : f.e + 1, f.m == 2 ? 4u : f.m - 1};
    const Term_* w = var(("w" + s).c_str(), g);
    const Term_* nx = tm.make_fp_neg(x);
    // Each atom is paired with exactly the variables it contains, `x` standing in for its negation
    // `nx`.
    std::vector<std::pair<const Term_*, std::vector<const Term_*>>> cases = {
        {tm.make_equal(x, y), {x, y}},     {tm.make_fp_equal(x, y), {x, y}},
        {tm.make_fp_lt(x, y), {x, y}},     {tm.make_fp_le(x, y), {x, y}},
        {tm.make_fp_isnan(x), {x}},        {tm.make_fp_isinf(x), {x}},
        {tm.make_fp_iszero(x), {x}},       {tm.make_fp_issubnormal(x), {x}},
        {tm.make_fp_isnormal(x), {x}},     {tm.make_equal(z, nx), {x, z}},
        {tm.make_fp_lt(nx, y), {x, y}},    {tm.make_fp_isnan(nx), {x}},
        {tm.make_fp_equal(nx, y), {x, y}},
    };
    const Term_* consts[4] = {
        tm.make_fprounding_even(), tm.make_fprounding_zero(),
        tm.make_fprounding_plus_inf(), tm.make_fprounding_minus_inf()};
    for (unsigned mode = 0; mode < 4; ++mode) {
      const Term_* c = tm.make_fp_cast(g.e, g.m, consts[mode], x);
      for (const Term_* a :
           {tm.make_equal(w, c), tm.make_fp_lt(c, w), tm.make_fp_le(w, c)}) {
        for (bool neg : {false, true}) {
          check_literal(TheoryLit(a, neg), {x, w}, {mode}, nullptr, 0,
                        12 * scale(), rng);
          if (HasFatalFailure()) return;
        }
      }
    }
    for (const auto& [a, vs] : cases) {
      for (bool neg : {false, true}) {
        // No atom in `cases` has a rounding operand, so the single mode 0 only makes the
        // enumeration run once per assignment.
        check_literal(TheoryLit(a, neg), vs, {0}, nullptr, 0, 20 * scale(),
                      rng);
        if (HasFatalFailure()) return;
      }
    }
  }
}

}  // namespace
}  // namespace drvk::fp
