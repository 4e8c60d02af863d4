// The built-in operators of both SMT-LIB dialects (the floating-point ones
// are in smtlibfphandlers.cpp) and their registration.
#include <cassert>
#include <sstream>

#include "engine/smtlib/smtlibhandlers.h"
#include "engine/smtlib/smtlibtermparser.h"
#include "engine/terms/termmanager.h"

namespace drvk {

using Handler = SmtLibTermParser::SymbolHandler;
using TermList = SmtLibTermParser::TermList;
using IndexList = SmtLibTermParser::IndexList;

// Fallback for operators without index arguments. A handler class overrides one of the two
// overloads and inherits the other, so an operator used in the wrong form ends up here and yields
// nullptr instead of a term. Overriding one overload also hides the other by name in the derived
// class, so calls should go through the SymbolHandler type.
const Term_* Handler::operator()(TermManager&, const std::string&, const Type*,
                                 const TermList&) const {
  return nullptr;
}

// Counterpart for indexed operators such as (_ extract 7 4). Handlers that override just the plain
// overload answer nullptr to an indexed use through this one.
const Term_* Handler::operator()(TermManager&, const std::string&, const Type*,
                                 const IndexList&, const TermList&) const {
  return nullptr;
}

// Handlers call this before they touch the argument list, since they then read a[0], a[1] and so
// on without a bounds test. With `exact` false, `count` is a lower bound: (and) with no arguments
// reports "and takes at least 1 arguments (0 given)".
void Handler::check_arity(const char* op, std::size_t count,
                          const TermList& args, bool exact) const {
  if (exact ? args.size() == count : args.size() >= count) return;
  std::ostringstream m;
  m << "ERROR: " << op << " takes " << (exact ? "exactly " : "at least ")
    << count << " arguments (" << args.size() << " given)";
  SmtLibTermParser::raise_error(m.str());
}

// The index count has no "at least" form. It has to pass before check_idx_int or a direct idx[0],
// because those read the index list unchecked.
void Handler::check_idx_arity(const char* op, std::size_t count,
                              const IndexList& indices) const {
  if (indices.size() == count) return;
  std::ostringstream m;
  m << "ERROR: " << op << " takes exactly " << count << " index arguments ("
    << indices.size() << " given)";
  SmtLibTermParser::raise_error(m.str());
}

// Narrows an index to a 32-bit signed value. Negative values within that range are returned, so
// callers that need a lower bound test it themselves. `pos` must be below indices.size(), which
// check_idx_arity establishes.
int Handler::check_idx_int(const char* op, const IndexList& indices,
                           std::size_t pos) const {
  const QNumber& q = indices[pos];
  // The order of the tests matters: get_long is read after is_integer and fits_long have shown
  // that the value is a whole number that a long can hold.
  if (q.is_integer() && q.fits_long() && q.get_long() >= -0x80000000L &&
      q.get_long() <= 0x7fffffffL) {
    return static_cast<int>(q.get_long());
  }
  std::ostringstream m;
  m << "ERROR: " << pos << "-th index value of " << op
    << " must be a native integer (" << q << " given)";
  // There is no return after this call, so the function relies on raise_error not coming back. The
  // same holds for callers that go on to use the checked value.
  SmtLibTermParser::raise_error(m.str());
}

// Shared error for an index whose value is too small; the caller decides what the bound is. It
// stands outside the unnamed namespace and so has external linkage, unlike the helpers below.
void raise_positive_index(const char* op, const IndexList& indices,
                          std::size_t pos) {
  std::ostringstream m;
  m << "ERROR: " << pos << "-th index value of " << op
    << " must be a positive integer (" << indices[pos] << " given)";
  SmtLibTermParser::raise_error(m.str());
}

namespace {

// Compares type pointers, not structure, which works as long as the manager represents the Boolean
// type by a single object.
bool is_bool(TermManager& mgr, const Term_* t) {
  return t->get_type() == mgr.get_bool_type();
}

// Exactly one argument: the operation applied to it.
#define DRVK_UNARY(Class, op, call)                                            \
  class Class : public Handler {                                               \
   public:                                                                     \
    const Term_* operator()(TermManager& mgr, const std::string&, const Type*, \
                            const TermList& a) const override {                \
      check_arity(op, 1, a, true);                                             \
      return mgr.call(a[0]);                                                   \
    }                                                                          \
  };
// In these macros `call` is pasted after `mgr.` and so must name a TermManager member, while `op`
// is used just for error texts. The name that the parser looks up is given separately in
// init_symbol_handlers, so a renamed operator needs both places changed. Note that to_int rounds
// down, not toward zero: -1.5 gives -2.
DRVK_UNARY(NotHandler, "not", make_not)
DRVK_UNARY(ToIntHandler, "to_int", make_floor)
DRVK_UNARY(BVNotHandler, "bvnot", make_bv_not)
DRVK_UNARY(BVNegHandler, "bvneg", make_bv_neg)
DRVK_UNARY(IntFromSBvHandler, "sbv_to_int", make_int_from_sbv)
DRVK_UNARY(IntFromUBvHandler, "ubv_to_int", make_int_from_ubv)
DRVK_UNARY(ExpHandler, "exp", make_exp)
DRVK_UNARY(SinHandler, "sin", make_sin)
DRVK_UNARY(LogHandler, "log", make_log)
DRVK_UNARY(ASinHandler, "asin", make_asin)
#undef DRVK_UNARY

// Exactly two arguments; `swap` applies the operation to (a2, a1).
#define DRVK_BINARY(Class, op, call, swap)                                     \
  class Class : public Handler {                                               \
   public:                                                                     \
    const Term_* operator()(TermManager& mgr, const std::string&, const Type*, \
                            const TermList& a) const override {                \
      check_arity(op, 2, a, true);                                             \
      return swap ? mgr.call(a[1], a[0]) : mgr.call(a[0], a[1]);               \
    }                                                                          \
  };
DRVK_BINARY(IffHandler, "iff", make_iff, false)
DRVK_BINARY(BVSubHandler, "bvsub", make_bv_sub, false)
DRVK_BINARY(BVSdivHandler, "bvsdiv", make_bv_sdiv, false)
DRVK_BINARY(BVSremHandler, "bvsrem", make_bv_srem, false)
DRVK_BINARY(BVAshrHandler, "bvashr", make_bv_ashr, false)
DRVK_BINARY(BVCompHandler, "bvcomp", make_bv_comp, false)
DRVK_BINARY(BVUltHandler, "bvult", make_bv_ult, false)
DRVK_BINARY(BVSltHandler, "bvslt", make_bv_slt, false)
DRVK_BINARY(BVUleHandler, "bvule", make_bv_ule, false)
DRVK_BINARY(BVSleHandler, "bvsle", make_bv_sle, false)
DRVK_BINARY(BVUgtHandler, "bvugt", make_bv_ult, true)
DRVK_BINARY(BVSgtHandler, "bvsgt", make_bv_slt, true)
DRVK_BINARY(BVUgeHandler, "bvuge", make_bv_ule, true)
DRVK_BINARY(BVSgeHandler, "bvsge", make_bv_sle, true)
DRVK_BINARY(ArrayReadHandler, "select", make_array_read, false)
DRVK_BINARY(PowHandler, "pow", make_pow, false)
DRVK_BINARY(ForallHandler, "forall", make_forall, false)
DRVK_BINARY(ExistsHandler, "exists", make_exists, false)
#undef DRVK_BINARY

class NandHandler : public Handler {
 public:
  // Exactly two arguments, unlike and/or: nand is not associative, so folding a longer list would
  // not give the negation of the whole conjunction.
  const Term_* operator()(TermManager& mgr, const std::string&, const Type*,
                          const TermList& a) const override {
    check_arity("nand", 2, a, true);
    return mgr.make_not(mgr.make_and(a[0], a[1]));
  }
};

// Composed from two term operations, so no separate nand term exists; the complement is taken bit
// by bit after the conjunction. For 1100 and 1010 the and is 1000 and the result 0111.
class BVNandHandler : public Handler {
 public:
  const Term_* operator()(TermManager& mgr, const std::string&, const Type*,
                          const TermList& a) const override {
    check_arity("bvnand", 2, a, true);
    return mgr.make_bv_not(mgr.make_bv_and(a[0], a[1]));
  }
};

// Same scheme as bvnand with an or inside: 1100 and 1010 give 1110, complemented to 0001.
class BVNorHandler : public Handler {
 public:
  const Term_* operator()(TermManager& mgr, const std::string&, const Type*,
                          const TermList& a) const override {
    check_arity("bvnor", 2, a, true);
    return mgr.make_bv_not(mgr.make_bv_or(a[0], a[1]));
  }
};

class ArrayWriteHandler : public Handler {
 public:
  const Term_* operator()(TermManager& mgr, const std::string&, const Type*,
                          const TermList& a) const override {
    check_arity("store", 3, a, true);
    return mgr.make_array_write(a[0], a[1], a[2]);
  }
};

// Encodes a Boolean choice as (not c or t) and (c or e), since the branches are formulas here and
// not terms. If c is true, the first clause reduces to t and the second holds trivially; if c is
// false, it is the other way round. The caller must have checked that there are three arguments.
const Term_* bool_ite(TermManager& mgr, const TermList& a) {
  return mgr.make_and(mgr.make_or(mgr.make_not(a[0]), a[1]),
                      mgr.make_or(a[0], a[2]));
}

class BoolIteHandler : public Handler {
 public:
  // Used for the dialect that has separate operators for choosing between formulas and between
  // terms, so no look at the sort of the branches is needed.
  const Term_* operator()(TermManager& mgr, const std::string&, const Type*,
                          const TermList& a) const override {
    check_arity("if_then_else", 3, a, true);
    return bool_ite(mgr, a);
  }
};

class TermIteHandler : public Handler {
 public:
  // Builds the term form without testing for Boolean branches; IteHandler is the variant that
  // decides by sort.
  const Term_* operator()(TermManager& mgr, const std::string&, const Type*,
                          const TermList& a) const override {
    check_arity("ite", 3, a, true);
    return mgr.make_term_ite(a[0], a[1], a[2]);
  }
};

class IteHandler : public Handler {
 public:
  const Term_* operator()(TermManager& mgr, const std::string&, const Type*,
                          const TermList& a) const override {
    check_arity("ite", 3, a, true);
    // One operator covers formulas and terms in this dialect, so the sort of the then-branch picks
    // the encoding. The else-branch is not consulted for that choice.
    if (is_bool(mgr, a[1])) return bool_ite(mgr, a);
    return mgr.make_term_ite(a[0], a[1], a[2]);
  }
};

// Left folds over at least `least` arguments.
#define DRVK_FOLD(Class, op, least, step)                                      \
  class Class : public Handler {                                               \
   public:                                                                     \
    const Term_* operator()(TermManager& mgr, const std::string&, const Type*, \
                            const TermList& a) const override {                \
      check_arity(op, least, a, false);                                        \
      const Term_* r = a[0];                                                   \
      for (std::size_t i = 1; i < a.size(); ++i) {                             \
        const Term_* b = a[i];                                                 \
        r = step;                                                              \
      }                                                                        \
      return r;                                                                \
    }                                                                          \
  };
// `step` is an expression over the macro's local names r (result so far) and b (next argument). A
// minimum of 1 lets (and p) come back as p itself. Grouping is to the left, which matters for
// operators that are not associative: (/ 8 2 2) is (8/2)/2 = 2. For xor over three arguments the
// fold is true when an odd number of them is true.
DRVK_FOLD(AndHandler, "and", 1, mgr.make_and(r, b))
DRVK_FOLD(OrHandler, "or", 1, mgr.make_or(r, b))
DRVK_FOLD(BVAndHandler, "bvand", 1, mgr.make_bv_and(r, b))
DRVK_FOLD(BVOrHandler, "bvor", 1, mgr.make_bv_or(r, b))
DRVK_FOLD(PlusHandler, "+", 2, mgr.make_plus(r, b))
DRVK_FOLD(TimesHandler, "*", 2, mgr.make_times(r, b))
DRVK_FOLD(DivideHandler, "/", 2, mgr.make_divide(r, b))
DRVK_FOLD(BVAddHandler, "bvadd", 2, mgr.make_bv_add(r, b))
DRVK_FOLD(BVMulHandler, "bvmul", 2, mgr.make_bv_mul(r, b))
DRVK_FOLD(BVUdivHandler, "bvudiv", 2, mgr.make_bv_udiv(r, b))
DRVK_FOLD(BVUremHandler, "bvurem", 2, mgr.make_bv_urem(r, b))
DRVK_FOLD(BVLshlHandler, "bvshl", 2, mgr.make_bv_lshl(r, b))
DRVK_FOLD(BVLshrHandler, "bvlshr", 2, mgr.make_bv_lshr(r, b))
DRVK_FOLD(BVXorHandler, "bvxor", 2, mgr.make_bv_xor(r, b))
DRVK_FOLD(BVConcatHandler, "concat", 2, mgr.make_bv_concat(r, b))
DRVK_FOLD(XorHandler, "xor", 2, mgr.make_not(mgr.make_iff(r, b)))
DRVK_FOLD(BVXnorHandler, "bvxnor", 2, mgr.make_bv_not(mgr.make_bv_xor(r, b)))
#undef DRVK_FOLD

// Chains: rel(a1, a2) and rel(a2, a3) and ...
#define DRVK_CHAIN(Class, op, rel)                                             \
  class Class : public Handler {                                               \
   public:                                                                     \
    const Term_* operator()(TermManager& mgr, const std::string&, const Type*, \
                            const TermList& a) const override {                \
      check_arity(op, 2, a, false);                                            \
      const Term_* r = nullptr;                                                \
      for (std::size_t i = 1; i < a.size(); ++i) {                             \
        const Term_* x = a[i - 1];                                             \
        const Term_* y = a[i];                                                 \
        const Term_* c = rel;                                                  \
        r = r == nullptr ? c : mgr.make_and(r, c);                             \
      }                                                                        \
      return r;                                                                \
    }                                                                          \
  };
DRVK_CHAIN(LeqHandler, "<=", mgr.make_leq(x, y))
DRVK_CHAIN(LtHandler, "<", mgr.make_not(mgr.make_leq(y, x)))
DRVK_CHAIN(GeqHandler, ">=", mgr.make_leq(y, x))
DRVK_CHAIN(GtHandler, ">", mgr.make_not(mgr.make_leq(x, y)))
DRVK_CHAIN(EqualityHandler, "=", mgr.make_equal(x, y))
#undef DRVK_CHAIN

class EqIffHandler : public Handler {
 public:
  const Term_* operator()(TermManager& mgr, const std::string&, const Type*,
                          const TermList& a) const override {
    check_arity("=", 2, a, false);
    // The first argument alone decides between iff and equality for the whole chain.
    const bool b = is_bool(mgr, a[0]);
    const Term_* r = nullptr;
    for (std::size_t i = 1; i < a.size(); ++i) {
      const Term_* c =
          b ? mgr.make_iff(a[i - 1], a[i]) : mgr.make_equal(a[i - 1], a[i]);
      // The first link becomes the result as it is, so no neutral "true" is needed to start from.
      // (= a b c) becomes (a = b) and (b = c); the pair a, c follows by transitivity.
      r = r == nullptr ? c : mgr.make_and(r, c);
    }
    return r;
  }
};

class ImpliesHandler : public Handler {
 public:
  const Term_* operator()(TermManager& mgr, const std::string&, const Type*,
                          const TermList& a) const override {
    check_arity("=>", 2, a, false);
    // Implication groups to the right, so the fold starts at the last argument and walks back. (=>
    // p q s) first gives (not q or s), then (not p or (not q or s)).
    const Term_* r = a.back();
    // The test decrements i after comparing it, so the body first sees the index before the last
    // argument and ends with 0. This keeps the unsigned counter from wrapping inside the loop.
    for (std::size_t i = a.size() - 1; i-- > 0;) {
      r = mgr.make_or(mgr.make_not(a[i]), r);
    }
    return r;
  }
};

class DistinctHandler : public Handler {
 public:
  const Term_* operator()(TermManager& mgr, const std::string&, const Type*,
                          const TermList& a) const override {
    // Fewer than two arguments yield nullptr instead of an error. The test also establishes the
    // precondition that make_distinct asserts.
    if (a.size() < 2) return nullptr;
    return SmtLibTermParser::make_distinct(mgr, a);
  }
};

// Subtraction is expressed through addition and multiplication by -1: (- 10 3 2) becomes (10 +
// -1*3) + -1*2 = 5. The list must not be empty, as a[0] is read right away; with one argument it
// would be returned unchanged, not negated.
const Term_* minus_fold(TermManager& mgr, const TermList& a) {
  const Term_* m = mgr.make_number(QNumber(-1));
  const Term_* r = a[0];
  for (std::size_t i = 1; i < a.size(); ++i) {
    r = mgr.make_plus(r, mgr.make_times(m, a[i]));
  }
  return r;
}

const Term_* negate(TermManager& mgr, const Term_* t) {
  QNumber v;
  // A numeral is folded to its negative numeral, so (- 5) is the number -5 and not a product. Code
  // that looks for numerals, such as by_divisor, then recognizes a divisor written as (- 2).
  if (mgr.is_number(t->get_symbol(), &v)) return mgr.make_number(v.neg());
  return mgr.make_times(mgr.make_number(QNumber(-1)), t);
}

class MinusHandler : public Handler {
 public:
  // In this variant "-" is subtraction with two or more arguments; a single argument is an arity
  // error, as negation is written "~".
  const Term_* operator()(TermManager& mgr, const std::string&, const Type*,
                          const TermList& a) const override {
    check_arity("-", 2, a, false);
    return minus_fold(mgr, a);
  }
};

class MinusNegateHandler : public Handler {
 public:
  const Term_* operator()(TermManager& mgr, const std::string&, const Type*,
                          const TermList& a) const override {
    if (a.empty()) return nullptr;
    // A single argument means negation here. It must be split off before minus_fold, which would
    // hand it back with its sign unchanged.
    if (a.size() == 1) return negate(mgr, a[0]);
    return minus_fold(mgr, a);
  }
};

class NegateHandler : public Handler {
 public:
  // Shares `negate` with the unary minus of the other handler, so both spellings give the same
  // kind of term, including the folding of numerals.
  const Term_* operator()(TermManager& mgr, const std::string&, const Type*,
                          const TermList& a) const override {
    check_arity("~", 1, a, true);
    return negate(mgr, a[0]);
  }
};

class ToRealHandler : public Handler {
 public:
  const Term_* operator()(TermManager&, const std::string&, const Type*,
                          const TermList& a) const override {
    check_arity("to_real", 1, a, true);
    // No conversion term is built: the integer term itself serves as the real one.
    return a[0];
  }
};

class IsIntHandler : public Handler {
 public:
  const Term_* operator()(TermManager& mgr, const std::string&, const Type*,
                          const TermList& a) const override {
    check_arity("is_int", 1, a, true);
    // A number is an integer exactly when it equals its floor: 2.5 has floor 2 and fails, -3 has
    // floor -3 and passes.
    return mgr.make_equal(a[0], mgr.make_floor(a[0]));
  }
};

class IntAbsHandler : public Handler {
 public:
  const Term_* operator()(TermManager& mgr, const std::string&, const Type*,
                          const TermList& a) const override {
    check_arity("abs", 1, a, true);
    // Zero falls into the first branch and is returned as it is; -3 fails 0 <= x and becomes -1 *
    // -3 = 3.
    return mgr.make_term_ite(
        mgr.make_leq(mgr.make_number(QNumber(0)), a[0]), a[0],
        mgr.make_times(mgr.make_number(QNumber(-1)), a[0]));
  }
};

// Euclidean division by a divisor that is not zero: the floor of the
// quotient for a positive divisor, minus the floor of x over -y otherwise.
const Term_* euclid_div(TermManager& mgr, const Term_* x, const Term_* y) {
  // Callers keep a zero divisor away, because 0 <= y would accept it and divide by it. Worked
  // values: 7 by -2 gives -(floor of 7/2) = -3, and -7 by 2 gives floor of -3.5 = -4. Both leave
  // the remainder 1, as Euclidean division demands a remainder that is not negative.
  const Term_* m = mgr.make_number(QNumber(-1));
  return mgr.make_term_ite(mgr.make_leq(mgr.make_number(QNumber(0)), y),
                           mgr.make_floor(mgr.make_divide(x, y)),
                           mgr.make_times(m, mgr.make_floor(mgr.make_divide(
                                                 x, mgr.make_times(m, y)))));
}

// The integer part of a division by zero of f(x), for the internal function
// `name`. The division encoder gives a division by zero its value: one of its
// own for each dividend under the uninterpreted semantics, and 0 under the
// zero semantics. Dividing f(x) rather than x keeps (div x 0), (mod x 0) and
// (/ x 0) apart while each stays a function of x.
const Term_* by_zero(TermManager& mgr, const char* name, const Term_* x) {
  // The function maps Int to Int, and the outer floor keeps the result an integer even though the
  // quotient itself is a real-valued division. Callers pass distinct names so that the values for
  // div and mod are independent of each other.
  const Type* I = mgr.get_int_type();
  const Symbol* f = mgr.make_symbol(name, mgr.get_function_type({I}, I));
  return mgr.make_floor(mgr.make_divide(mgr.make_uninterpreted_function(f, {x}),
                                        mgr.make_number(QNumber(0))));
}

// A step of div or mod: `nonzero` for a divisor that is not zero, `zero` for
// a zero one, an if-then-else on the divisor when it is not a numeral.
template <class NonZero, class Zero>
const Term_* by_divisor(TermManager& mgr, const Term_* y, NonZero nonzero,
                        Zero zero) {
  // Both cases arrive as callables so that a numeral divisor builds just the one it needs: for
  // (div x 3) the function for division by zero does not enter the formula at all. A symbolic
  // divisor needs both terms, joined by a test for zero.
  QNumber v;
  if (mgr.is_number(y->get_symbol(), &v)) {
    return v.sign() == 0 ? zero() : nonzero();
  }
  return mgr.make_term_ite(mgr.make_equal(y, mgr.make_number(QNumber(0))),
                           zero(), nonzero());
}

// (div x 0) is open, 0 under the zero semantics.
const Term_* int_div(TermManager& mgr, const Term_* x, const Term_* y) {
  // The lambdas capture by reference, which holds because by_divisor calls them before it returns.
  return by_divisor(
      mgr, y, [&] { return euclid_div(mgr, x, y); },
      [&] { return by_zero(mgr, ".int_div0", x); });
}

// x - y * (x div y); (mod x 0) is open, x under the zero semantics.
const Term_* int_mod(TermManager& mgr, const Term_* x, const Term_* y) {
  // For a nonzero divisor the result lies from 0 up to |y| - 1: -7 mod 2 is -7 - 2*(-4) = 1, and 7
  // mod -2 is 7 - (-2)*(-3) = 1. It must use the same euclid_div as int_div, or x = y * (div x y)
  // + (mod x y) would no longer hold.
  const Term_* m = mgr.make_number(QNumber(-1));
  return by_divisor(
      mgr, y,
      [&] {
        return mgr.make_plus(
            x, mgr.make_times(m, mgr.make_times(y, euclid_div(mgr, x, y))));
      },
      [&] {
        return mgr.make_plus(x,
                             mgr.make_times(m, by_zero(mgr, ".int_mod0", x)));
      });
}

class IntDivHandler : public Handler {
 public:
  const Term_* operator()(TermManager& mgr, const std::string&, const Type*,
                          const TermList& a) const override {
    check_arity("div", 2, a, false);
    const Term_* r = a[0];
    // Groups to the left: (div 100 7 2) is (div 14 2) = 7. The test for a zero divisor is made
    // anew at each step.
    for (std::size_t i = 1; i < a.size(); ++i) r = int_div(mgr, r, a[i]);
    return r;
  }
};

class IntModHandler : public Handler {
 public:
  const Term_* operator()(TermManager& mgr, const std::string&, const Type*,
                          const TermList& a) const override {
    // No chained form for mod, in contrast to div.
    check_arity("mod", 2, a, true);
    return int_mod(mgr, a[0], a[1]);
  }
};

class DivisibleHandler : public Handler {
 public:
  const Term_* operator()(TermManager& mgr, const std::string&, const Type*,
                          const IndexList& idx,
                          const TermList& a) const override {
    check_arity("divisible", 1, a, true);
    check_idx_arity("divisible", 1, idx);
    // Zero is refused along with negative values, since a congruence needs a positive modulus. The
    // index is not passed through check_idx_int, so a modulus larger than a native int is
    // accepted.
    if (idx[0].sign() <= 0) raise_positive_index("divisible", idx, 0);
    // Divisibility by n is stated as congruence to 0 modulo n: (_ divisible 3) holds for 9, since
    // 9 leaves the remainder 0.
    return mgr.make_int_modular_congruence(idx[0], a[0],
                                           mgr.make_number(QNumber(0)));
  }
};

// A term of another sort gives 0 and not an error, so this function does not by itself check the
// sort.
std::uint64_t width_or_zero(TermManager& mgr, const Term_* t) {
  std::uint64_t w = 0;
  return mgr.is_bv_type(t->get_type(), &w) ? w : 0;
}

class BVRedOrHandler : public Handler {
 public:
  const Term_* operator()(TermManager& mgr, const std::string&, const Type*,
                          const TermList& a) const override {
    check_arity("bvredor", 1, a, true);
    const std::uint64_t w = width_or_zero(mgr, a[0]);
    // The comparison yields one bit that is 1 when the argument is zero, and the complement turns
    // it into the or of the bits: 0100 compares as 0 and gives 1, 0000 gives 0.
    return mgr.make_bv_not(mgr.make_bv_comp(a[0], mgr.make_bv_number(0, w)));
  }
};

class BVRedAndHandler : public Handler {
 public:
  const Term_* operator()(TermManager& mgr, const std::string&, const Type*,
                          const TermList& a) const override {
    check_arity("bvredand", 1, a, true);
    const std::uint64_t w = width_or_zero(mgr, a[0]);
    // The complement of zero at the argument's width is the all-ones pattern, so 1111 gives 1 and
    // 1101 gives 0.
    return mgr.make_bv_comp(a[0], mgr.make_bv_not(mgr.make_bv_number(0, w)));
  }
};

class BVSmodHandler : public Handler {
 public:
  // Signed remainder whose sign follows the divisor, built from an unsigned remainder of the
  // magnitudes and then corrected by sign. In four bits, -7 and 3 give u = 1 and the result -1 + 3
  // = 2; 7 and -3 give 1 + -3 = -2; -7 and -3 give -1.
  const Term_* operator()(TermManager& mgr, const std::string&, const Type*,
                          const TermList& a) const override {
    check_arity("bvsmod", 2, a, true);
    const Term_* s = a[0];
    const Term_* t = a[1];
    // The term manager's bit-vector operations reject other sorts.
    const Term_* ns = mgr.make_bv_neg(s);
    const Term_* nt = mgr.make_bv_neg(t);
    // The results of is_bv_type are ignored below because the two negations above have already
    // vouched for the sorts. Moving this ahead of them would let a width of 0 reach m - 1, which
    // wraps around.
    std::uint64_t m = 0;
    std::uint64_t mt = 0;
    mgr.is_bv_type(s->get_type(), &m);
    mgr.is_bv_type(t->get_type(), &mt);
    const Term_* z1 = mgr.make_bv_number(0, 1);
    // True when the top bit is 0, that is, when s is not negative in two's complement; pt says the
    // same of t.
    const Term_* ps = mgr.make_equal(mgr.make_bv_extract(m - 1, m - 1, s), z1);
    const Term_* pt =
        mgr.make_equal(mgr.make_bv_extract(mt - 1, mt - 1, t), z1);
    // The smallest negative value is its own negation, yet this stays correct: in four bits 1000
    // negates to 1000, which the unsigned remainder reads as 8, the proper magnitude.
    const Term_* u = mgr.make_bv_urem(mgr.make_term_ite(ps, s, ns),
                                      mgr.make_term_ite(pt, t, nt));
    const Term_* nu = mgr.make_bv_neg(u);
    // The zero remainder has to be caught before the signs are looked at: for -6 and 3, u is 0,
    // and the branch for mixed signs would otherwise return 0 + 3 = 3. The last alternative, nu,
    // is left for two negative operands.
    return mgr.make_term_ite(
        mgr.make_or(mgr.make_equal(u, mgr.make_bv_number(0, m)),
                    mgr.make_and(ps, pt)),
        u,
        mgr.make_term_ite(mgr.make_and(mgr.make_not(ps), pt),
                          mgr.make_bv_add(nu, t),
                          mgr.make_term_ite(mgr.make_and(ps, mgr.make_not(pt)),
                                            mgr.make_bv_add(u, t), nu)));
  }
};

class ArrayConstHandler : public Handler {
 public:
  const Term_* operator()(TermManager& mgr, const std::string&,
                          const Type* type, const TermList& a) const override {
    check_arity("const", 1, a, true);
    // The sort cannot be derived from the element alone, as nothing in it tells the index sort. It
    // has to come from the qualifier, and this test must precede the accesses to `type` below.
    if (type == nullptr) {
      SmtLibTermParser::raise_error(
          "unqualified const identifier, please use (as const sort)");
    }
    const Type* array_type = mgr.get_array_base_type();
    // An array sort is a compound type of three components headed by the array base type. The test
    // for a simple type comes first, so that components are looked at just for compound types.
    if (type->is_simple() || type->get_num_components() != 3 ||
        type->get_component(0) != array_type) {
      SmtLibTermParser::raise_error(
          "qualifier for const identifier must be an Array sort");
    }
    return mgr.make_array_const(type, a[0]);
  }
};

// One argument, one index n.
#define DRVK_INDEXED1(Class, op, call)                                         \
  class Class : public Handler {                                               \
   public:                                                                     \
    const Term_* operator()(TermManager& mgr, const std::string&, const Type*, \
                            const IndexList& idx,                              \
                            const TermList& a) const override {                \
      check_arity(op, 1, a, true);                                             \
      check_idx_arity(op, 1, idx);                                             \
      const int n = check_idx_int(op, idx, 0);                                 \
      if (n < 0) raise_positive_index(op, idx, 0);                             \
      return mgr.call(static_cast<std::uint64_t>(n), a[0]);                    \
    }                                                                          \
  };
// The sign test in the macro has to come before the cast to an unsigned 64-bit value, which would
// turn -1 into a huge count. Zero passes, so (_ zero_extend 0) reaches the term manager.
DRVK_INDEXED1(BVZeroExtendHandler, "zero_extend", make_bv_zero_extend)
DRVK_INDEXED1(BVSignExtendHandler, "sign_extend", make_bv_sign_extend)
DRVK_INDEXED1(BVRotateLeftHandler, "rotate_left", make_bv_rotate_left)
DRVK_INDEXED1(BVRotateRightHandler, "rotate_right", make_bv_rotate_right)
DRVK_INDEXED1(IntToBvHandler, "to_bv", make_int_to_bv)
#undef DRVK_INDEXED1

class BVExtractHandler : public Handler {
 public:
  const Term_* operator()(TermManager& mgr, const std::string&, const Type*,
                          const IndexList& idx,
                          const TermList& a) const override {
    check_arity("extract", 1, a, true);
    check_idx_arity("extract", 2, idx);
    // The first index is the high bit and the second the low one: (_ extract 7 4) selects the four
    // bits 7 to 4. They are checked one by one so that an error can name the position of the bad
    // index.
    const int i = check_idx_int("extract", idx, 0);
    const int j = check_idx_int("extract", idx, 1);
    if (i < 0) raise_positive_index("extract", idx, 0);
    if (j < 0) raise_positive_index("extract", idx, 1);
    return mgr.make_bv_extract(static_cast<std::uint64_t>(i),
                               static_cast<std::uint64_t>(j), a[0]);
  }
};

class BVRepeatHandler : public Handler {
 public:
  const Term_* operator()(TermManager& mgr, const std::string&, const Type*,
                          const IndexList& idx,
                          const TermList& a) const override {
    check_arity("repeat", 1, a, true);
    check_idx_arity("repeat", 1, idx);
    const int n = check_idx_int("repeat", idx, 0);
    // A repeat of zero copies would be a bit-vector without bits.
    if (n < 1) raise_positive_index("repeat", idx, 0);
    const Term_* r = a[0];
    // Makes n - 1 concatenations, so the work grows with the index: three copies are ((a a) a),
    // and a single copy is the argument itself.
    for (int i = 1; i < n; ++i) r = mgr.make_bv_concat(r, a[0]);
    return r;
  }
};

}  // namespace

// Expands to one negated equality per pair, because being different is not transitive and a chain
// over neighbours would let the first and third argument be equal. The size is quadratic: n
// arguments give n*(n-1)/2 pairs, so 4 give 6.
const Term_* SmtLibTermParser::make_distinct(TermManager& mgr,
                                             const TermList& a) {
  // Callers must ensure this themselves: the assertion vanishes under NDEBUG, and a single
  // argument would then run through the loops without a pair and return nullptr.
  assert(a.size() >= 2);
  // As with "=", the sort of the first argument selects iff or equality for every pair.
  const bool b = is_bool(mgr, a[0]);
  const Term_* r = nullptr;
  for (std::size_t i = 0; i < a.size(); ++i) {
    for (std::size_t j = i + 1; j < a.size(); ++j) {
      const Term_* e =
          b ? mgr.make_iff(a[i], a[j]) : mgr.make_equal(a[i], a[j]);
      const Term_* n = mgr.make_not(e);
      r = r == nullptr ? n : mgr.make_and(r, n);
    }
  }
  return r;
}

// Binds operator names to handlers for one dialect. Names whose meaning differs between the
// dialects are bound inside a branch; the rest are shared. A new operator needs a handler class
// above and an entry here.
void SmtLibTermParser::init_symbol_handlers(bool smtlib1) {
  const bool v2 = !smtlib1;
  add_handler("and", new AndHandler);
  add_handler("or", new OrHandler);
  add_handler("not", new NotHandler);
  // The same ImpliesHandler stands behind both spellings, so its arity error says "=>" even for
  // "implies". For the choice operators the dialects differ in substance: one has two names split
  // by sort, the other a single "ite" that looks at its branches.
  if (smtlib1) {
    add_handler("implies", new ImpliesHandler);
    add_handler("iff", new IffHandler);
    add_handler("if_then_else", new BoolIteHandler);
    add_handler("ite", new TermIteHandler);
  } else {
    add_handler("=>", new ImpliesHandler);
    add_handler("ite", new IteHandler);
  }
  add_handler("+", new PlusHandler);
  add_handler("*", new TimesHandler);
  add_handler("to_int", new ToIntHandler);
  add_handler("to_real", new ToRealHandler);
  add_handler("~", new NegateHandler);
  // The variants differ in the one-argument case: MinusHandler rejects it, while
  // MinusNegateHandler reads it as negation.
  if (smtlib1) {
    add_handler("-", new MinusHandler);
  } else {
    add_handler("-", new MinusNegateHandler);
  }
  add_handler("/", new DivideHandler);
  // The four comparisons all reduce to make_leq: (< x y) is built as not (y <= x), and (>= x y) as
  // y <= x. Each accepts a chain such as (< a b c).
  add_handler("<", new LtHandler);
  add_handler("<=", new LeqHandler);
  add_handler(">", new GtHandler);
  add_handler(">=", new GeqHandler);
  // In the first dialect "=" is plain equality between terms, with "iff" for formulas; in the
  // second it serves both and must look at the sort.
  if (smtlib1) {
    add_handler("=", new EqualityHandler);
  } else {
    add_handler("=", new EqIffHandler);
  }
  add_handler("distinct", new DistinctHandler);
  add_handler("xor", new XorHandler);
  add_handler("nand", new NandHandler);
  add_handler("divisible", new DivisibleHandler);
  add_handler("is_int", new IsIntHandler);
  if (smtlib1) {
    add_handler("IsInt", new IsIntHandler);
  } else {
    add_handler("abs", new IntAbsHandler);
    add_handler("div", new IntDivHandler);
    add_handler("mod", new IntModHandler);
  }
  add_handler("extract", new BVExtractHandler);
  add_handler("concat", new BVConcatHandler);
  add_handler("bvnot", new BVNotHandler);
  add_handler("bvand", new BVAndHandler);
  add_handler("bvor", new BVOrHandler);
  add_handler("bvnand", new BVNandHandler);
  add_handler("bvnor", new BVNorHandler);
  add_handler("bvxor", new BVXorHandler);
  add_handler("bvxnor", new BVXnorHandler);
  add_handler("bvneg", new BVNegHandler);
  add_handler("bvadd", new BVAddHandler);
  add_handler("bvsub", new BVSubHandler);
  add_handler("bvmul", new BVMulHandler);
  add_handler("bvudiv", new BVUdivHandler);
  add_handler("bvsdiv", new BVSdivHandler);
  add_handler("bvurem", new BVUremHandler);
  add_handler("bvsrem", new BVSremHandler);
  add_handler("bvsmod", new BVSmodHandler);
  add_handler("bvshl", new BVLshlHandler);
  add_handler("bvlshr", new BVLshrHandler);
  add_handler("bvashr", new BVAshrHandler);
  add_handler("bvult", new BVUltHandler);
  add_handler("bvule", new BVUleHandler);
  add_handler("bvslt", new BVSltHandler);
  add_handler("bvsle", new BVSleHandler);
  // The "greater" comparisons have no term operation of their own: their handlers swap the
  // arguments and use the matching "less" one, so (bvugt a b) is the term for (bvult b a).
  add_handler("bvugt", new BVUgtHandler);
  add_handler("bvuge", new BVUgeHandler);
  add_handler("bvsgt", new BVSgtHandler);
  add_handler("bvsge", new BVSgeHandler);
  add_handler("repeat", new BVRepeatHandler);
  add_handler("zero_extend", new BVZeroExtendHandler);
  add_handler("sign_extend", new BVSignExtendHandler);
  add_handler("rotate_left", new BVRotateLeftHandler);
  add_handler("rotate_right", new BVRotateRightHandler);
  add_handler("bvcomp", new BVCompHandler);
  add_handler("bvredor", new BVRedOrHandler);
  add_handler("bvredand", new BVRedAndHandler);
  add_handler("select", new ArrayReadHandler);
  add_handler("store", new ArrayWriteHandler);
  if (v2) {
    add_handler("const", new ArrayConstHandler);
    // The name list ends with a null pointer, and each name is handed back to make_fp_handler to
    // obtain its handler. Names in that list therefore need a case there.
    for (const char* const* n = fp_handler_names(); *n != nullptr; ++n) {
      add_handler(*n, make_fp_handler(*n));
    }
    add_handler("to_bv", new IntToBvHandler);
    add_handler("ubv_to_int", new IntFromUBvHandler);
    add_handler("sbv_to_int", new IntFromSBvHandler);
  }
  add_handler("exp", new ExpHandler);
  add_handler("sin", new SinHandler);
  add_handler("log", new LogHandler);
  add_handler("pow", new PowHandler);
  add_handler("asin", new ASinHandler);
  // Quantifiers take exactly two arguments, so one over several variables has to be given as
  // nested applications.
  add_handler("forall", new ForallHandler);
  add_handler("exists", new ExistsHandler);
}

}  // namespace drvk
