// When free operands make an application free: for each operator, the
// operand patterns under which the application can take every value of its
// sort, whatever the other operands are.

#include "engine/preprocessing/freecodertest.h"

#include "engine/terms/termmanager.h"

namespace drvk {

namespace {

// The arity test comes first, so a compound term is rejected before its symbol is asked for a
// number. Callers that need only the yes or no leave value at null.
bool is_numeral(TermManager* mgr, const Term_* t, QNumber* value = nullptr) {
  return t->get_arity() == 0 && mgr->is_number(t->get_symbol(), value);
}

// Bit 0 decides, so 5 (101) is odd and 6 (110) is not. The integer test comes before the bit is
// read, because a fraction has no lowest bit.
bool is_odd_numeral(TermManager* mgr, const Term_* t) {
  QNumber v;
  return is_numeral(mgr, t, &v) && v.is_integer() && BVNumber::test_bit(v, 0);
}

// Whether `o` counts as free for `t` in the given mode.
bool operand_free(TermManager* mgr, FreeCoder* fc, const Term_* t,
                  const Term_* o, bool declaring) {
  // While a term is being declared, the session's own occurrence data decides whether the operand
  // is free.
  if (declaring) return fc->is_free_in_this_session(o);
  // In a re-check the operand must be a constant that the free coder still holds responsible for
  // freeing this very parent, so the same operand can count for one parent and not for another.
  return mgr->is_constant(o->get_symbol()) &&
         fc->child_still_frees_parent_in_current_session(o, t);
}

}  // namespace

// ---- Bit-vectors ----

bool BVFreeCoderTest::is_free(const Term_* t, const Term_* o, bool declaring) {
  return operand_free(mgr_, fc_, t, o, declaring);
}

// The head's tag picks the operand pattern. A tag that is not listed answers false, which lets
// apply_freerulers go on to the next test.
bool BVFreeCoderTest::operator()(const Term_* t, bool declaring) {
  switch (mgr_->get_tag(t->get_symbol())) {
    case SymbolTag::BV_CONCAT:
    case SymbolTag::BV_UDIV:
    case SymbolTag::BV_SDIV:
    case SymbolTag::BV_LSHL:
    case SymbolTag::BV_LSHR:
    case SymbolTag::BV_ASHR:
      // One free operand is not enough here. With both free, a neutral second operand passes the
      // first one through: 13 is reached as 13 / 1 or as 13 shifted by 0. In a concatenation each
      // operand supplies its own bits.
      return check_both_operands_free_and_not_equal(t, declaring);
    case SymbolTag::BV_EXTRACT:
    case SymbolTag::BV_NOT:
    case SymbolTag::BV_NEG:
    case SymbolTag::BV_ROL:
    case SymbolTag::BV_ROR:
      // Negation, complement and rotation are one-to-one, and an extraction can be met by setting
      // the selected bits and leaving the others arbitrary.
      return check_operand_free(t, declaring);
    case SymbolTag::BV_AND:
    case SymbolTag::BV_OR:
      // A fixed operand would limit the result: x AND 0 is 0 for each x. With both free, giving
      // both the wanted value yields that value.
      return check_both_operands_free(t, declaring);
    case SymbolTag::BV_XOR:
    case SymbolTag::BV_COMP:
    case SymbolTag::BV_ADD:
    case SymbolTag::BV_SUB:
      // These can be solved for either operand. In 4 bits, x + 7 = 3 is met by x = 12, since 19
      // mod 16 is 3. A comparison bit needs one equal and one different choice.
      return check_one_operand_free_and_not_equal(t, declaring);
    case SymbolTag::BV_ULT:
    case SymbolTag::BV_SLT:
    case SymbolTag::BV_ULE:
    case SymbolTag::BV_SLE:
      return check_bv_lt_operands(t, declaring);
    case SymbolTag::BV_MUL:
      return check_multiplication(t, declaring);
    default:
      return false;
  }
}

bool BVFreeCoderTest::check_operand_free(const Term_* t, bool declaring) {
  return is_free(t, t->get_child(0), declaring);
}

bool BVFreeCoderTest::check_both_operands_free(const Term_* t, bool declaring) {
  return is_free(t, t->get_child(0), declaring) &&
         is_free(t, t->get_child(1), declaring);
}

bool BVFreeCoderTest::check_both_operands_free_and_not_equal(const Term_* t,
                                                             bool declaring) {
  // Terms are compared by pointer. One shared operand cannot be chosen independently on each side;
  // x / x, for instance, cannot reach arbitrary values.
  return t->get_child(0) != t->get_child(1) &&
         check_both_operands_free(t, declaring);
}

bool BVFreeCoderTest::check_one_operand_free(const Term_* t, bool declaring) {
  const bool f0 = is_free(t, t->get_child(0), declaring);
  const bool f1 = is_free(t, t->get_child(1), declaring);
  return f0 || f1;
}

bool BVFreeCoderTest::check_one_operand_free_and_not_equal(const Term_* t,
                                                           bool declaring) {
  // With one term on both sides the result is fixed whatever its value: x - x and x XOR x are 0.
  return t->get_child(0) != t->get_child(1) &&
         check_one_operand_free(t, declaring);
}

// A comparison with a free side can go both ways unless the other side is
// the bound that decides it ((bvult x 0) is false, (bvule x max) true, and
// so on) or both sides are one term.
bool BVFreeCoderTest::check_bv_lt_operands(const Term_* t, bool declaring) {
  const Term_* a = t->get_child(0);
  const Term_* b = t->get_child(1);
  const bool f0 = is_free(t, a, declaring);
  const bool f1 = is_free(t, b, declaring);
  if (a == b) return false;
  if (f0 && f1) return true;
  std::uint64_t w = 0;
  mgr_->is_bv_type(a->get_type(), &w);
  // The signed bounds are kept as unsigned bit patterns. For w = 4, umax is 15, smin is 8 and smax
  // is 7. Width 0 is handled apart because w - 1 would wrap around.
  const QNumber zero(0);
  const QNumber umax = BVNumber::pow2(w) - QNumber(1);
  const QNumber smin = w == 0 ? zero : BVNumber::pow2(w - 1);
  const QNumber smax = w == 0 ? zero : BVNumber::pow2(w - 1) - QNumber(1);
  const QNumber* right_bound;  // the numeral on the right that decides it
  const QNumber* left_bound;   // the numeral on the left that decides it
  switch (mgr_->get_tag(t->get_symbol())) {
    case SymbolTag::BV_ULT:
      right_bound = &zero, left_bound = &umax;
      break;
    case SymbolTag::BV_ULE:
      right_bound = &umax, left_bound = &zero;
      break;
    case SymbolTag::BV_SLT:
      right_bound = &smin, left_bound = &smax;
      break;
    default:  // BV_SLE
      right_bound = &smax, left_bound = &smin;
      break;
  }
  QNumber v;
  // (bvult x 5) passes, being true for x = 0 and false for x = 5. A fixed side that is not a
  // numeral is refused, since its value might be the deciding bound.
  if (f0 && is_numeral(mgr_, b, &v) && !(v == *right_bound)) return true;
  return f1 && is_numeral(mgr_, a, &v) && !(v == *left_bound);
}

bool BVFreeCoderTest::check_multiplication(const Term_* t, bool declaring) {
  const Term_* a = t->get_child(0);
  const Term_* b = t->get_child(1);
  const bool f0 = !is_numeral(mgr_, a) && is_free(t, a, declaring);
  const bool f1 = !is_numeral(mgr_, b) && is_free(t, b, declaring);
  // An odd factor has an inverse modulo a power of two: in 4 bits, 3 * x = 5 is met by x = 7,
  // since 21 mod 16 is 5. An even factor can never give an odd product. Two different free factors
  // work by setting one to 1.
  return (f0 && is_odd_numeral(mgr_, b)) || (f1 && is_odd_numeral(mgr_, a)) ||
         (f0 && f1 && a != b);
}

// ---- Booleans ----

bool BoolFreeCoderTest::is_free(const Term_* t, const Term_* o,
                                bool declaring) {
  return operand_free(mgr_, fc_, t, o, declaring);
}

bool BoolFreeCoderTest::operator()(const Term_* t, bool declaring) {
  switch (mgr_->get_tag(t->get_symbol())) {
    case SymbolTag::AND:
    case SymbolTag::OR:
      return check_both_operands_free(t, declaring);
    case SymbolTag::NOT:
      return check_operand_free(t, declaring);
    case SymbolTag::IFF:
    case SymbolTag::EQ:
      // Equalities over other sorts are refused here. For bit-vectors, the free side can be set
      // equal to the other side or different from it, which gives both truth values.
      if (!mgr_->is_bv_type(t->get_child(0)->get_type())) return false;
      return check_one_operand_free(t, declaring);
    case SymbolTag::ITE:
      return check_term_ite(t, declaring);
    default:
      return false;
  }
}

bool BoolFreeCoderTest::check_operand_free(const Term_* t, bool declaring) {
  return is_free(t, t->get_child(0), declaring);
}

bool BoolFreeCoderTest::check_both_operands_free(const Term_* t,
                                                 bool declaring) {
  const bool f0 = is_free(t, t->get_child(0), declaring);
  const bool f1 = is_free(t, t->get_child(1), declaring);
  return f0 && f1;
}

bool BoolFreeCoderTest::check_one_operand_free(const Term_* t, bool declaring) {
  const bool f0 = is_free(t, t->get_child(0), declaring);
  const bool f1 = is_free(t, t->get_child(1), declaring);
  return t->get_child(0) != t->get_child(1) && (f0 || f1);
}

bool BoolFreeCoderTest::check_term_ite(const Term_* t, bool declaring) {
  const int n = static_cast<int>(is_free(t, t->get_child(0), declaring)) +
                static_cast<int>(is_free(t, t->get_child(1), declaring)) +
                static_cast<int>(is_free(t, t->get_child(2), declaring));
  // Two free operands suffice. A free condition can select the free branch, and two free branches
  // can both take the wanted value whichever way the condition goes.
  return n >= 2;
}

// ---- Arrays ----

bool ArrayFreeCoderTest::is_free(const Term_* t, const Term_* o,
                                 bool declaring) {
  return operand_free(mgr_, fc_, t, o, declaring);
}

bool ArrayFreeCoderTest::operator()(const Term_* t, bool declaring) {
  switch (mgr_->get_tag(t->get_symbol())) {
    case SymbolTag::ARRAY_READ:
      return is_read_free(t, declaring);
    case SymbolTag::ARRAY_WRITE:
      return is_write_free(t, declaring);
    default:
      return false;
  }
}

bool ArrayFreeCoderTest::is_read_free(const Term_* t, bool declaring) {
  // The index need not be free, because a free array can hold the wanted value at whatever
  // position the index denotes.
  return is_free(t, t->get_child(0), declaring);
}

// (store a i v) reaches every array only when the stored value is free as
// well: with v fixed, no choice of a and i gives an array without v.
bool ArrayFreeCoderTest::is_write_free(const Term_* t, bool declaring) {
  return is_free(t, t->get_child(0), declaring) &&
         is_free(t, t->get_child(1), declaring) &&
         is_free(t, t->get_child(2), declaring);
}

}  // namespace drvk
