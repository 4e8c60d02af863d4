// Registration of the standard functors, the Boolean connectives, the
// if-then-else and the equality of non-arithmetic terms.
#include "engine/preprocessing/termsimplifications.h"

#include "engine/preprocessing/rewriterulesupport.h"

namespace drvk::termsimpl {

namespace {

// Checks one direction only and compares by pointer: b has to be the very term under the negation,
// not just an equivalent one.
bool is_negation_of(const TermManager* mgr, const Term_* a, const Term_* b) {
  return a->get_symbol() == mgr->get_not_symbol() && a->get_child(0) == b;
}

// Whether one argument is the negation of the other (their heads differ).
bool complementary(const TermManager* mgr, const Term_* a, const Term_* b) {
  // If both heads were negations, a match would need a double negation, which NotSimpl reduces as
  // terms are built. Equal heads can therefore be rejected before looking at children.
  if (a->get_symbol() == b->get_symbol()) return false;
  return is_negation_of(mgr, a, b) || is_negation_of(mgr, b, a);
}

// Sorts two arguments by identifier so that (and p q) and (and q p) build the same term:
// identifiers 9 and 4 are passed on as 4, 9. Suits only commutative binary operators. The cast
// writes into the caller's vector, so that must be a non-const object and its order may have
// changed on return.
const Term_* ordered(TermManager* mgr, const Symbol* s,
                     const std::vector<const Term_*>& args) {
  auto& v = const_cast<std::vector<const Term_*>&>(args);
  if (v[0]->get_id() > v[1]->get_id()) std::swap(v[0], v[1]);
  return mgr->do_make_term(s, v);
}

}  // namespace

// Past the checks the argument is neither a constant nor a negation, so negations built here do
// not stack; `complementary` relies on that.
const Term_* NotSimpl::operator()(TermManager* mgr, const Symbol* s,
                                  const std::vector<const Term_*>& args) {
  const Term_* a = args[0];
  if (a == mgr->get_true_term()) return mgr->get_false_term();
  if (a == mgr->get_false_term()) return mgr->get_true_term();
  // (not (not b)) -> b
  if (a->get_symbol() == mgr->get_not_symbol()) return a->get_child(0);
  return mgr->do_make_term(s, args);
}

const Term_* TermIteSimpl::operator()(TermManager* mgr, const Symbol* s,
                                      const std::vector<const Term_*>& args) {
  if (args[0] == mgr->get_true_term()) return args[1];
  if (args[0] == mgr->get_false_term()) return args[2];
  // With equal branches the condition no longer matters. Nothing else about the branches is
  // examined, so a Boolean (ite c true false) is still built as an if-then-else.
  if (args[1] == args[2]) return args[2];
  return mgr->do_make_term(s, args);
}

// Equal arguments are handled first, which also covers true with true and false with false. True
// is neutral and false absorbs: (and true p) gives p, (and p false) gives false. A new term is
// built only from two distinct, non-constant, non-complementary arguments.
const Term_* AndSimpl::operator()(TermManager* mgr, const Symbol* s,
                                  const std::vector<const Term_*>& args) {
  const Term_ *a = args[0], *b = args[1];
  const Term_ *T = mgr->get_true_term(), *F = mgr->get_false_term();
  if (a == b) return a;
  if (a == T) return b;
  if (b == T) return a;
  if (a == F) return a;
  if (b == F) return b;
  // (and a (not a)) -> false
  if (complementary(mgr, a, b)) return F;
  return ordered(mgr, s, args);
}

// The dual of AndSimpl: false is neutral and true absorbs, so (or false p) gives p and (or p true)
// gives true.
const Term_* OrSimpl::operator()(TermManager* mgr, const Symbol* s,
                                 const std::vector<const Term_*>& args) {
  const Term_ *a = args[0], *b = args[1];
  const Term_ *T = mgr->get_true_term(), *F = mgr->get_false_term();
  if (a == b) return a;
  if (a == T) return a;
  if (b == T) return b;
  if (a == F) return b;
  if (b == F) return a;
  // (or a (not a)) -> true
  if (complementary(mgr, a, b)) return T;
  return ordered(mgr, s, args);
}

const Term_* IffSimpl::operator()(TermManager* mgr, const Symbol* s,
                                  const std::vector<const Term_*>& args) {
  const Term_ *a = args[0], *b = args[1];
  const Term_ *T = mgr->get_true_term(), *F = mgr->get_false_term();
  if (a == b) return T;
  if (a == T) return b;
  if (b == T) return a;
  // Equivalence with false is negation, so (iff false p) becomes (not p) and no iff term is built.
  if (a == F) return mgr->make_not(b);
  if (b == F) return mgr->make_not(a);
  // (iff a (not a)) -> false
  if (complementary(mgr, a, b)) return F;
  return ordered(mgr, s, args);
}

namespace {

// Accepts four rounding modes; `small_cardinality` returns 4 for this sort and has to change
// together with this list.
bool is_rounding_constant(const TermManager* mgr, const Symbol* s) {
  return mgr->is_fprounding_even(s) || mgr->is_fprounding_zero(s) ||
         mgr->is_fprounding_plus_inf(s) || mgr->is_fprounding_minus_inf(s);
}

// An array type is a compound type of three components headed by the array base type. Component 1
// is the index sort, which `eval_array_values` reads.
bool is_array_type(const TermManager* mgr, const Type* t) {
  return t->get_id() == 0 && t->get_num_components() == 3 &&
         t->get_component(0) == mgr->get_array_base_type();
}

// Flattens an array value into its default and index map, innermost write
// first so that the outermost write of an index wins.
bool flatten(const TermManager* mgr, const Term_* a,
             hsh::HashMap<const Term_*, const Term_*>& map, const Term_** def) {
  std::vector<const Term_*> writes;
  while (mgr->is_array_write(a->get_symbol())) {
    writes.push_back(a);
    a = a->get_child(0);
  }
  // A chain that ends in anything but a constant array has no known default. The map and *def are
  // then left as the caller passed them.
  if (!mgr->is_array_const(a->get_symbol())) return false;
  *def = a->get_child(0);
  // `writes` holds the outermost write first, hence the reverse walk. For (store (store c 1 a) 1
  // b) the map gets 1 -> a, then 1 -> b, and keeps b, the value a read at 1 would see.
  for (auto it = writes.rbegin(); it != writes.rend(); ++it) {
    map[(*it)->get_child(1)] = (*it)->get_child(2);
  }
  return true;
}

// The number of values of a sort whose values can all be written as indices
// of an array value, or 0 (none so small, or not known).
std::uint64_t small_cardinality(const TermManager* mgr, const Type* t) {
  std::uint64_t w = 0, e = 0, m = 0;
  if (t == mgr->get_bool_type()) return 2;
  if (t == mgr->get_fprounding_type()) return 4;
  // The width limit keeps the shift inside 64 bits. Width 3 gives 8 values; width 63 or more gives
  // 0.
  if (mgr->is_bv_type(t, &w)) return w < 63 ? std::uint64_t{1} << w : 0;
  // One sign bit plus e and m bits bound the number of values, so below 63 bits the count fits the
  // 64-bit result.
  if (mgr->is_fp_type(t, &e, &m) && 1 + e + m < 63)
    return IEEEFloat::format(e, m).value_count().get_long();
  return 0;
}

// 1 equal, -1 different, 0 undecided, for two array values.
int eval_array_values(TermManager* mgr, const Term_* a1, const Term_* a2) {
  hsh::HashMap<const Term_*, const Term_*> m1, m2;
  const Term_ *d1 = nullptr, *d2 = nullptr;
  if (!flatten(mgr, a1, m1, &d1) || !flatten(mgr, a2, m2, &d2)) return 0;
  // Lets the manager evaluate the equality: only its true and false constants count as an answer,
  // and an equality left standing means undecided.
  auto cmp = [&](const Term_* x, const Term_* y) {
    const Term_* e = mgr->make_equal(x, y);
    if (e == mgr->get_false_term()) return -1;
    return e == mgr->get_true_term() ? 1 : 0;
  };
  int r = cmp(d1, d2);
  if (r == -1) {
    // Different defaults differ at an index neither array writes, unless the
    // writes cover a finite index sort; then the entries decide.
    const std::uint64_t n =
        small_cardinality(mgr, a1->get_type()->get_component(1));
    std::uint64_t written = m1.size();
    // Counts the indices written by either array, taking those in both maps once.
    for (auto& entry : m2) written += m1.find(entry.first) == m1.end();
    // Take a Bool index, so n is 2, and defaults 0 and 1. If the first array writes 1 at true and
    // the second writes 0 at false, both indices are covered, the defaults are never read, and the
    // loops below find the arrays equal. Without the second write only one index is covered and
    // the defaults show at the other.
    if (n == 0 || written < n) return -1;
  } else if (r == 0) {
    return 0;
  }
  for (auto& entry : m1) {
    auto it = m2.empty() ? m2.end() : m2.find(entry.first);
    if (it != m2.end()) {
      r = cmp(entry.second, it->second);
      // Removing the shared index leaves in `m2` just those the first array does not write, which
      // the second loop compares with d1.
      m2.erase(entry.first);
    } else {
      // The second array does not write this index, so it holds its default there.
      r = cmp(entry.second, d2);
    }
    // Stops at the first entry that is not equal. An undecided entry gives 0 even if a later one
    // would prove a difference; the caller then keeps the equality.
    if (r != 1) return r;
  }
  for (auto& entry : m2) {
    r = cmp(entry.second, d1);
    if (r != 1) return r;
  }
  return 1;
}

}  // namespace

bool is_value(const TermManager* mgr, const Term_* t, bool allow_model_values) {
  const Type* T = t->get_type();
  if (T == mgr->get_bool_type()) {
    return t == mgr->get_true_term() || t == mgr->get_false_term();
  }
  if (T == mgr->get_int_type() || T == mgr->get_real_type() ||
      mgr->is_bv_type(T) || mgr->is_fp_type(T)) {
    if (mgr->is_number(t->get_symbol())) return true;
    // A value divided by the literal zero counts as a value itself: (/ 1 0) is accepted, while an
    // unfolded (/ 1 2) is not.
    if (mgr->get_tag(t->get_symbol()) == SymbolTag::DIVIDE) {
      QNumber d;
      return is_value(mgr, t->get_child(0), allow_model_values) &&
             mgr->is_number(t->get_child(1)->get_symbol(), &d) && d.sign() == 0;
    }
    return false;
  }
  if (T == mgr->get_fprounding_type()) {
    return is_rounding_constant(mgr, t->get_symbol());
  }
  if (is_array_type(mgr, T)) {
    // Follows the chain of writes in a loop and recurses only into indices and elements, so many
    // writes do not deepen the recursion. The chain must end in a constant array of a value.
    while (mgr->is_array_write(t->get_symbol())) {
      if (!is_value(mgr, t->get_child(1), allow_model_values) ||
          !is_value(mgr, t->get_child(2), allow_model_values)) {
        return false;
      }
      t = t->get_child(0);
    }
    return mgr->is_array_const(t->get_symbol()) &&
           is_value(mgr, t->get_child(0), allow_model_values);
  }
  if (!allow_model_values) return false;
  // For the remaining sorts a value is recognised by its symbol name starting with '@', and only
  // if the caller allows it. A symbol without a name is not a value.
  const char* name = t->get_symbol()->get_name();
  return name != nullptr && name[0] == '@';
}

// Ignores the symbol it is given and may swap the caller's arguments in place.
const Term_* GenericEqSimpl::operator()(TermManager* mgr, const Symbol*,
                                        const std::vector<const Term_*>& args) {
  auto& v = const_cast<std::vector<const Term_*>&>(args);
  const Term_ *a = v[0], *b = v[1];
  if (a == b) return mgr->get_true_term();
  const bool na = mgr->is_number(a->get_symbol());
  const bool nb = mgr->is_number(b->get_symbol());
  // The arguments are already known to be different terms, so this relies on a number having a
  // single term per value.
  if (na && nb) return mgr->get_false_term();
  if (is_array_type(mgr, a->get_type())) {
    if (mgr->is_array_const(a->get_symbol()) &&
        mgr->is_array_const(b->get_symbol())) {
      // Constant arrays are equal exactly when their defaults are, so the question moves to the
      // element sort, where it may simplify further.
      return mgr->make_equal(a->get_child(0), b->get_child(0));
    }
    if (is_value(mgr, a, true) && is_value(mgr, b, true)) {
      // An undecided result of 0 falls through, and the equality is built like any other.
      const int r = eval_array_values(mgr, a, b);
      if (r == 1) return mgr->get_true_term();
      if (r == -1) return mgr->get_false_term();
    }
  }
  // Puts a lone number on the right and otherwise orders by identifier, so both ways of writing an
  // equality give one term: (= 3 x) becomes (= x 3).
  if ((na && !nb) || (!na && !nb && a->get_id() > b->get_id())) {
    std::swap(v[0], v[1]);
  }
  // The symbol comes from the common supertype, so sides of different types, such as Int and Real,
  // share one equality symbol.
  const Symbol* eq = mgr->make_equality_symbol(
      mgr->get_supertype(v[0]->get_type(), v[1]->get_type()));
  return mgr->do_make_term(eq, v);
}

// Array reads and writes: writes over writes at the same index, writes of
// the default or of the element already there, and reads over constant
// arrays or value arrays; everything else goes to the uninterpreted
// argument normalisation.
const Term_* ArrayWriteSimpl::operator()(
    TermManager* mgr, const Symbol* s, const std::vector<const Term_*>& args) {
  // Works in the caller's vector, which serves as the loop's current (array, index, element) and
  // is overwritten on the way.
  auto& v = const_cast<std::vector<const Term_*>&>(args);
  for (;;) {
    const Term_ *a = v[0], *i = v[1], *x = v[2];
    const Term_* candidate;
    if (mgr->is_array_write(a->get_symbol()) && a->get_child(1) == i) {
      // (store (store b i w) i x) -> (store b i x), or the inner store when
      // w is x
      if (a->get_child(2) == x) {
        // The inner store already holds x at i, so the outer one adds nothing.
        candidate = a;
      } else {
        v[0] = a->get_child(0);
        candidate = uf_(mgr, s, v);
      }
    } else if (mgr->is_array_const(a->get_symbol()) && a->get_child(0) == x) {
      candidate = a;  // a store of the default into a constant array
    } else if (mgr->is_array_read(x->get_symbol()) && x->get_child(0) == a &&
               x->get_child(1) == i) {
      candidate = a;  // (store a i (select a i)) -> a
    } else {
      return uf_(mgr, s, v);
    }
    // A result that is again a store may allow another reduction, so its arguments go round once
    // more. Every such round has removed a store, which bounds the loop.
    if (candidate->get_symbol() != s) return candidate;
    v.assign(candidate->begin(), candidate->end());
  }
}

const Term_* ArrayReadSimpl::operator()(TermManager* mgr, const Symbol* s,
                                        const std::vector<const Term_*>& args) {
  auto& v = const_cast<std::vector<const Term_*>&>(args);
  const Term_ *a = v[0], *i = v[1];
  if (mgr->is_array_const(a->get_symbol())) return a->get_child(0);
  // Evaluation needs a value index as well as a value array; model values are excluded for both.
  // Being a value also guarantees that the chain ends in a constant array, so the walk below
  // terminates.
  if (is_value(mgr, a, false) && is_value(mgr, i, false)) {
    const Term_* t = a;
    for (;;) {
      if (mgr->is_array_const(t->get_symbol())) return t->get_child(0);
      const Term_* eq = mgr->make_equal(t->get_child(1), i);
      if (eq == mgr->get_true_term()) return t->get_child(2);
      // Writes passed so far are at indices proven different from i. When a comparison is
      // undecided, the read can still skip them and continues on the remaining array t: reading
      // index 3 past a write at 5 drops that write.
      if (eq != mgr->get_false_term()) break;
      t = t->get_child(0);
    }
    v.assign({t, i});
  }
  return uf_(mgr, s, v);
}

// Functors are attached by operator tag, while the bit-vector rewrite rules registered at the end
// go into the simplifier's normaliser. Equalities are handled by EqLeqSimpl; GenericEqSimpl gets
// no tag of its own here.
void register_standard_simplifications(TermManager* mgr, StdTermSimplifier* s) {
  using T = SymbolTag;
  s->register_simplification(T::AND, new AndSimpl());
  s->register_simplification(T::OR, new OrSimpl());
  s->register_simplification(T::NOT, new NotSimpl());
  s->register_simplification(T::IFF, new IffSimpl());
  s->register_simplification(T::ITE, new TermIteSimpl());
  s->register_simplification(T::EQ, new EqLeqSimpl(mgr));
  s->register_simplification(T::PLUS, new PlusSimpl());
  s->register_simplification(T::TIMES, new TimesSimpl());
  s->register_simplification(T::DIVIDE, new DivideSimpl());
  s->register_simplification(T::FLOOR, new FloorSimpl());
  s->register_simplification(T::LEQ, new EqLeqSimpl(mgr));
  s->register_simplification(T::INT_MOD_CONGR, new IntModCongrSimpl());
  s->register_simplification(T::ARRAY_WRITE, new ArrayWriteSimpl(mgr));
  // Operators with the UNKNOWN tag get the uninterpreted-function handling of arguments.
  s->register_simplification(T::UNKNOWN, new UfArgArithSimpl(mgr));
  s->register_simplification(T::ARRAY_READ, new ArrayReadSimpl(mgr));
// Covers only classes that can be constructed without arguments; those needing the manager are
// registered by hand above. The semicolon is part of the macro, so its uses carry none.
#define DRVK_REGISTER(tag, cls) s->register_simplification(T::tag, new cls());
  DRVK_REGISTER(BV_CONCAT, BVConcatSimpl)
  DRVK_REGISTER(BV_EXTRACT, BVSelectSimpl)
  DRVK_REGISTER(BV_NOT, BVNotSimpl)
  DRVK_REGISTER(BV_AND, BVAndSimpl)
  DRVK_REGISTER(BV_OR, BVOrSimpl)
  DRVK_REGISTER(BV_XOR, BVXorSimpl)
  DRVK_REGISTER(BV_ULT, BVUltSimpl)
  DRVK_REGISTER(BV_SLT, BVSltSimpl)
  DRVK_REGISTER(BV_ULE, BVUleSimpl)
  DRVK_REGISTER(BV_SLE, BVSleSimpl)
  DRVK_REGISTER(BV_COMP, BVCompSimpl)
  DRVK_REGISTER(BV_NEG, BVNegSimpl)
  DRVK_REGISTER(BV_ADD, BVAddSimpl)
  DRVK_REGISTER(BV_SUB, BVSubSimpl)
  DRVK_REGISTER(BV_MUL, BVMulSimpl)
  DRVK_REGISTER(BV_UDIV, BVUdivSimpl)
  DRVK_REGISTER(BV_SDIV, BVSdivSimpl)
  DRVK_REGISTER(BV_UREM, BVUremSimpl)
  DRVK_REGISTER(BV_SREM, BVSremSimpl)
  DRVK_REGISTER(BV_LSHL, BVLslSimpl)
  DRVK_REGISTER(BV_LSHR, BVLsrSimpl)
  DRVK_REGISTER(BV_ASHR, BVAsrSimpl)
  DRVK_REGISTER(BV_ROL, BVRolSimpl)
  DRVK_REGISTER(BV_ROR, BVRorSimpl)
  DRVK_REGISTER(BV_ZEXT, BVZextSimpl)
  DRVK_REGISTER(BV_SEXT, BVSextSimpl)
  DRVK_REGISTER(FP_ADD, FpAddSimpl)
  DRVK_REGISTER(FP_SUB, FpSubSimpl)
  DRVK_REGISTER(FP_MUL, FpMulSimpl)
  DRVK_REGISTER(FP_DIV, FpDivSimpl)
  DRVK_REGISTER(FP_SQRT, FpSqrtSimpl)
  DRVK_REGISTER(FP_NEG, FpNegSimpl)
  DRVK_REGISTER(FP_CAST, FpCastSimpl)
  DRVK_REGISTER(FP_ROUND_TO_INT, FpRoundToIntSimpl)
  DRVK_REGISTER(FP_ABS, FpAbsSimpl)
  DRVK_REGISTER(FP_MIN, FpMinSimpl)
  DRVK_REGISTER(FP_MAX, FpMaxSimpl)
  DRVK_REGISTER(FP_EQ, FpEqSimpl)
  DRVK_REGISTER(FP_LT, FpLtSimpl)
  DRVK_REGISTER(FP_LE, FpLeSimpl)
  DRVK_REGISTER(FP_TO_SBV, FpToSBvSimpl)
  DRVK_REGISTER(FP_TO_UBV, FpToUBvSimpl)
  DRVK_REGISTER(FP_FROM_SBV, FpFromSBvSimpl)
  DRVK_REGISTER(FP_FROM_UBV, FpFromUBvSimpl)
  DRVK_REGISTER(FP_AS_IEEEBV, FpAsIEEEBvSimpl)
  DRVK_REGISTER(FP_FROM_IEEEBV, FpFromIEEEBvSimpl)
  DRVK_REGISTER(FP_ISNAN, FpIsNaNSimpl)
  DRVK_REGISTER(FP_ISINF, FpIsInfSimpl)
  DRVK_REGISTER(FP_ISZERO, FpIsZeroSimpl)
  DRVK_REGISTER(FP_ISSUBNORMAL, FpIsSubnormalSimpl)
  DRVK_REGISTER(FP_ISNORMAL, FpIsNormalSimpl)
  DRVK_REGISTER(FP_ISNEG, FpIsNegSimpl)
  DRVK_REGISTER(FP_ISPOS, FpIsPosSimpl)
  DRVK_REGISTER(INT_TO_BV, IntToBvSimpl)
  DRVK_REGISTER(INT_FROM_SBV, IntFromSBvSimpl)
  DRVK_REGISTER(INT_FROM_UBV, IntFromUBvSimpl)
  DRVK_REGISTER(POW, PowSimpl)
#undef DRVK_REGISTER
  register_bv_rewrite_rules(s->get_normalizer());
}

}  // namespace drvk::termsimpl
