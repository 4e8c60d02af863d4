/*
 * Holds the types, symbols and terms of a logical environment and builds every application along
 * one path of checking, optional simplification and sharing. The operator methods find or create a
 * symbol for their type or index, load shared scratch storage and pass both to the virtual
 * make_term. Lasting tables record what each symbol means, and one facts slot per symbol repeats
 * the most used answers for the recognisers. Tables and slots must therefore change together, and
 * the slots are refilled from the tables after a collection. Small stream adaptors print terms
 * through a replaceable writer.
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <sstream>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "engine/terms/hashmap.h"
#include "engine/terms/signature.h"
#include "engine/terms/symboltag.h"
#include "engine/terms/term.h"
#include "engine/terms/typeuniverse.h"
#include "engine/utils/exception.h"
#include "engine/utils/ieeefloat.h"
#include "engine/utils/numbers.h"

namespace drvk {

// A declaration is enough because this header only stores and returns a pointer to the bank; code
// that looks inside it includes termbank.h.
class TermBank;

// The hook the term manager calls on every application it builds while
// simplification is on: the replacing term, or null for no opinion.
class TermSimplifier {
 public:
  // Virtual so that a concrete simplifier can be destroyed through this interface. The term
  // manager itself does not delete it.
  virtual ~TermSimplifier() = default;
  // Called from make_term after the type check, with the head and the arguments but before the
  // application exists. The answer is returned to the caller as it stands, without another check,
  // so it has to be a term of the same manager and of a fitting type.
  virtual const Term_* operator()(const Symbol* s,
                                  const std::vector<const Term_*>& args) = 0;
  // Whether the hook is known to answer `t` itself for `t`'s head and
  // arguments; false when it cannot tell.
  virtual bool keeps(const Term_* t) const {
    (void)t;
    // False is the cautious default: it only costs a rebuild, whereas a wrong true would let
    // callers skip a simplification.
    return false;
  }
};

// The bit-vector operator families indexed by one width:
// X(member name, symbol stem, tag).
#define DRVK_BV_WIDTH_FAMILIES(X)          \
  X(bv_not, "bvnot", BV_NOT)               \
  X(bv_and, "bvand", BV_AND)               \
  X(bv_or, "bvor", BV_OR)                  \
  X(bv_xor, "bvxor", BV_XOR)               \
  X(bv_ult, "bvult", BV_ULT)               \
  X(bv_slt, "bvslt", BV_SLT)               \
  X(bv_ule, "bvule", BV_ULE)               \
  X(bv_sle, "bvsle", BV_SLE)               \
  X(bv_comp, "bvcomp", BV_COMP)            \
  X(bv_neg, "bvneg", BV_NEG)               \
  X(bv_add, "bvadd", BV_ADD)               \
  X(bv_sub, "bvsub", BV_SUB)               \
  X(bv_mul, "bvmul", BV_MUL)               \
  X(bv_udiv, "bvudiv", BV_UDIV)            \
  X(bv_sdiv, "bvsdiv", BV_SDIV)            \
  X(bv_urem, "bvurem", BV_UREM)            \
  X(bv_srem, "bvsrem", BV_SREM)            \
  X(bv_lshl, "bvlshl", BV_LSHL)            \
  X(bv_lshr, "bvlshr", BV_LSHR)            \
  X(bv_ashr, "bvashr", BV_ASHR)            \
  X(int_to_bv, "int2bv", INT_TO_BV)        \
  X(int_from_sbv, "sbv2int", INT_FROM_SBV) \
  X(int_from_ubv, "ubv2int", INT_FROM_UBV)

// The bit-vector families indexed by an amount and a width.
#define DRVK_BV_INDEX1_FAMILIES(X)     \
  X(bv_rotate_left, "bvrol", BV_ROL)   \
  X(bv_rotate_right, "bvror", BV_ROR)  \
  X(bv_zero_extend, "bvzext", BV_ZEXT) \
  X(bv_sign_extend, "bvsext", BV_SEXT)

// The floating-point families indexed by one format.
#define DRVK_FP_FORMAT_FAMILIES(X)                   \
  X(fp_equal, "fpeq", FP_EQ)                         \
  X(fp_lt, "fplt", FP_LT)                            \
  X(fp_le, "fple", FP_LE)                            \
  X(fp_neg, "fpneg", FP_NEG)                         \
  X(fp_add, "fpadd", FP_ADD)                         \
  X(fp_sub, "fpsub", FP_SUB)                         \
  X(fp_mul, "fpmul", FP_MUL)                         \
  X(fp_div, "fpdiv", FP_DIV)                         \
  X(fp_sqrt, "fpsqrt", FP_SQRT)                      \
  X(fp_abs, "fpabs", FP_ABS)                         \
  X(fp_min, "fpmin", FP_MIN)                         \
  X(fp_max, "fpmax", FP_MAX)                         \
  X(fp_isnan, "fpisnan", FP_ISNAN)                   \
  X(fp_isinf, "fpisinf", FP_ISINF)                   \
  X(fp_iszero, "fpiszero", FP_ISZERO)                \
  X(fp_issubnormal, "fpissubnormal", FP_ISSUBNORMAL) \
  X(fp_isnormal, "fpisnormal", FP_ISNORMAL)          \
  X(fp_isneg, "fpisneg", FP_ISNEG)                   \
  X(fp_ispos, "fpispos", FP_ISPOS)                   \
  X(fp_round_to_int, "fproundtoint", FP_ROUND_TO_INT)

// The floating-point conversion families, keyed by two formats.
#define DRVK_FP_CAST_FAMILIES(X)           \
  X(fp_cast, "fpcast", FP_CAST)            \
  X(fp_to_sbv, "fptosbv", FP_TO_SBV)       \
  X(fp_to_ubv, "fptoubv", FP_TO_UBV)       \
  X(fp_from_ubv, "fpfromubv", FP_FROM_UBV) \
  X(fp_from_sbv, "fpfromsbv", FP_FROM_SBV) \
  X(fp_as_ieeebv, "fpasbv", FP_AS_IEEEBV)  \
  X(fp_from_ieeebv, "fpfromieeebv", FP_FROM_IEEEBV)

// Owner of every type, symbol and term of one solver environment (or of
// several that share it), and the only way to make them. Every application
// goes through the virtual make_term: argument checking when
// `typecheck_enabled`, then the installed simplifier when
// `simplification_enabled`, then hash-consing in the term bank. The operator
// families find or create the symbol of their operator per type or index,
// cache it in both directions, and call make_term; they fold nothing.
//
// Not reentrant: the operator families share scratch vectors, a name buffer
// and the recorded operation name.
class TermManager {
 public:
  // Throwing code creates the object with the start of the message, adds names and types with <<,
  // and then throws it.
  class error : public Exception {
   public:
    explicit error(const std::string& msg) : Exception(msg, true) {}
  };

  // Index keys of the operator families.
  struct BVIndex1 {
    // For the operators that need an amount besides the width, such as rotations and extensions.
    std::uint64_t a, b;
    // Puts a in the upper half and b in the lower: (3, 8) hashes to 3 * 2^32 + 8. Pairs with both
    // values below 2^32 get distinct hashes; beyond that collisions are possible and the equality
    // test settles them.
    std::uint64_t hash() const { return (a << 32) + b; }
    bool operator==(const BVIndex1&) const = default;
  };
  // Key of the concatenation and extraction families, which share this three-part form.
  struct BVIndex2 {
    std::uint64_t a, b, c;
    // Gives each of the lower two values 20 bits: (7, 4, 8) hashes to 7 * 2^40 + 4 * 2^20 + 8.
    // Larger values overlap their neighbours, which costs collisions but no wrong matches.
    std::uint64_t hash() const { return (a << 40) + (b << 20) + c; }
    bool operator==(const BVIndex2&) const = default;
  };
  // A floating-point format: exponent width, significand width (without
  // the hidden bit).
  using FPFormat = IEEEFloat::format;
  // Source format, target format; a bit-vector side is (0, width).
  struct FPFormatCast {
    // a and b are the exponent and significand widths of the source, c and d those of the target.
    // Converting an 8-bit vector to format (8, 23) thus has the key (0, 8, 8, 23).
    std::uint64_t a, b, c, d;
    // The sum is symmetric, so a cast from (8, 23) to (11, 52) and the cast back have the same
    // hash. The member-wise comparison keeps the two apart.
    std::uint64_t hash() const { return ((a << 32) | b) + ((c << 32) | d); }
    bool operator==(const FPFormatCast&) const = default;
  };
  // Key of the array operator families. Types are identified by their addresses, so equal keys
  // mean the very same two type objects.
  struct ArrIndex {
    const Type* index;
    const Type* element;
    std::uint64_t hash() const {
      // Exclusive or is symmetric as well: swapped pairs collide, and any pair with index and
      // element of the same type hashes to 0. Only speed depends on this, since lookups also
      // compare both pointers.
      return reinterpret_cast<std::uintptr_t>(index) ^
             reinterpret_cast<std::uintptr_t>(element);
    }
    bool operator==(const ArrIndex&) const = default;
  };
  // Keys are pointers to values stored in the number table, compared and
  // hashed by the values.
  struct NumberCache_hash_eq {
    // Takes part in lookups with the address of any live number, but a key that stays in the map
    // must point to storage that lives as long as the entry. make_number uses the copy kept in
    // number_values_ for that reason.
    std::size_t operator()(const QNumber* q) const { return q->hash(); }
    bool operator()(const QNumber* a, const QNumber* b) const {
      return *a == *b;
    }
  };

  TermManager();
  // Virtual because the class is meant to be derived from: make_term can be overridden.
  virtual ~TermManager();
  // The manager holds raw pointers that its destructor deletes, so a copy would delete them a
  // second time. Terms and symbols also belong to one manager and would not match a duplicate;
  // copy_term is the way to carry them over.
  TermManager(const TermManager&) = delete;
  TermManager& operator=(const TermManager&) = delete;

  // ---- The term-creation path ----

  virtual const Term_* make_term(const Symbol* s,
                                 const std::vector<const Term_*>& args);
  // Hash-conses the application without checks and without the simplifier.
  const Term_* do_make_term(const Symbol* s,
                            const std::vector<const Term_*>& args);
  // Arity and argument types, when argument checking is on.
  void typecheck(const Symbol* s, const std::vector<const Term_*>& args);
  // Throws the type error unless the type of `t` is a subtype of `expected`.
  void typecheck(const Term_* t, const Type* expected,
                 const char* context) const;
  // For symbols of arity 0. A symbol with arguments is reported as an arity error while checking
  // is on.
  const Term_* make_constant(const Symbol* s);
  const Term_* make_uninterpreted_function(
      const Symbol* s, const std::vector<const Term_*>& args);
  // name appears in type errors and is kept only as a pointer until the check has finished, so a
  // string literal is the natural argument.
  const Term_* make_bin(const Symbol* s, const Term_* a, const Term_* b,
                        const char* name);

  // Whether make_term of `t`'s head and arguments is known to give `t`
  // back, so that a rebuild with unchanged arguments can be skipped.
  bool rebuilds_to_itself(const Term_* t) const {
    // Without an active simplifier, make_term ends in the term bank, which gives back the existing
    // term for the same head and arguments. With one, only the hook can tell, and its default
    // answer is false.
    return !simplification_enabled || simplifier == nullptr ||
           simplifier->keeps(t);
  }

  // Switches off the arity and argument tests of make_term only. Other errors stay, for instance
  // quantifying over something that is not a variable or asking for a Boolean equality symbol.
  bool typecheck_enabled = true;
  // Has an effect only together with a non-null simplifier; make_term tests both on each call, so
  // the flag can be changed between calls.
  bool simplification_enabled = false;
  // While set, function and compound types reject Bool components, and equality or if-then-else on
  // Boolean operands throws. When cleared, make_equal turns such operands into iff and
  // make_term_ite turns them into and, or and not.
  bool bool_args_forbidden = true;
  // Has to stay alive for as long as terms are built with simplification on, since it is called
  // through this plain pointer.
  TermSimplifier* simplifier = nullptr;  // not owned

  // ---- Standard types, symbols and terms ----

  TypeUniverse* get_type_universe() const { return type_universe_; }
  // The caller gets the manager's own object, which the destructor deletes. Symbols added to it
  // directly have no tag or value until the manager records one, so get_tag answers UNKNOWN for
  // them.
  Signature* get_signature() const { return signature_; }
  TermBank* get_term_bank() const { return term_bank_; }
  const Type* get_bool_type() const { return bool_type_; }
  const Type* get_real_type() const { return real_type_; }
  const Type* get_int_type() const { return int_type_; }
  // The base types are building blocks, not types of ordinary terms: they stand first in a
  // compound type, which is how is_bv_type and is_fp_type recognise their types.
  const Type* get_array_base_type() const { return array_base_type_; }
  const Type* get_bv_base_type() const { return bv_base_type_; }
  const Type* get_fp_base_type() const { return fp_base_type_; }
  const Type* get_fprounding_type() const { return fprounding_type_; }
  const Term_* get_true_term() const { return true_term_; }
  const Term_* get_false_term() const { return false_term_; }
  const Symbol* get_true_symbol() const { return true_symbol_; }
  const Symbol* get_false_symbol() const { return false_symbol_; }
  const Symbol* get_and_symbol() const { return and_symbol_; }
  const Symbol* get_or_symbol() const { return or_symbol_; }
  const Symbol* get_not_symbol() const { return not_symbol_; }
  const Symbol* get_iff_symbol() const { return iff_symbol_; }
  // The rational symbols take Int terms as well, because Int is a subtype of Real; the integer
  // symbols take nothing but Int. A match on one variant therefore does not cover the other,
  // although they share a tag.
  const Symbol* get_equal_rat_symbol() const { return equal_rat_symbol_; }
  const Symbol* get_leq_rat_symbol() const { return leq_rat_symbol_; }
  const Symbol* get_plus_rat_symbol() const { return plus_rat_symbol_; }
  const Symbol* get_times_rat_symbol() const { return times_rat_symbol_; }
  const Symbol* get_divide_symbol() const { return divide_symbol_; }
  const Symbol* get_equal_int_symbol() const { return equal_int_symbol_; }
  const Symbol* get_leq_int_symbol() const { return leq_int_symbol_; }
  const Symbol* get_plus_int_symbol() const { return plus_int_symbol_; }
  const Symbol* get_times_int_symbol() const { return times_int_symbol_; }
  const Symbol* get_floor_symbol() const { return floor_symbol_; }
  const Symbol* get_pi_symbol() const { return pi_symbol_; }
  const Symbol* get_exp_symbol() const { return exp_symbol_; }
  const Symbol* get_sin_symbol() const { return sin_symbol_; }
  const Symbol* get_log_symbol() const { return log_symbol_; }
  const Symbol* get_pow_symbol() const { return pow_symbol_; }
  const Symbol* get_asin_symbol() const { return asin_symbol_; }

  // ---- Symbol and type recognisers ----

  bool is_subtype(const Type* sub, const Type* super) const;
  // Both outputs are optional and are written only when the answer is true. A type without
  // arguments is not a function type.
  bool is_function_type(const Type* t, std::vector<const Type*>* args = nullptr,
                        const Type** result = nullptr) const;
  bool is_interpreted(const Symbol* s) const {
    if (s->get_arity() == 0) {
      // Number symbols have plain names such as "5", without a backquote, so they are recognised
      // by their recorded value. Only constants can be numbers, so functions skip the slot lookup.
      const SymbolFacts* f = find_facts(s);
      if (f != nullptr && f->value != nullptr) return true;
    }
    // Covers all symbols made by add_interpreted_symbol, whatever their arity.
    return s->get_name()[0] == '`';
  }
  bool is_uninterpreted_function(const Symbol* s) const {
    // Needs at least one argument; an uninterpreted symbol without any is a constant for
    // is_constant instead.
    return s->get_arity() >= 1 && !is_interpreted(s);
  }
  bool is_variable(const Symbol* s) const {
    // The apostrophe is put in front by make_fresh_variable and make_named_variable, and
    // check_user_name refuses it for other symbols.
    return s->get_arity() == 0 && s->get_name()[0] == '\'';
  }
  bool is_constant(const Symbol* s) const {
    // What is left of the symbols of arity 0: neither a number or other interpreted constant nor a
    // variable.
    return s->get_arity() == 0 && !is_interpreted(s) && !is_variable(s);
  }
  SymbolTag::tag get_tag(const Symbol* s) const {
    const SymbolFacts* f = find_facts(s);
    // UNKNOWN has two sources: the symbol has no slot, as with a plain user symbol, or it was
    // registered with that tag, as the rounding modes were. The tag alone does not prove that a
    // symbol is uninterpreted.
    return f == nullptr ? SymbolTag::UNKNOWN : f->tag;
  }
  bool is_number(const Symbol* s, QNumber* value = nullptr) const {
    const SymbolFacts* f = find_facts(s);
    // A slot may exist without a value, for example for "and", so both conditions are tested. The
    // value is copied out only if the caller asks for it.
    if (f == nullptr || f->value == nullptr) return false;
    if (value != nullptr) *value = *f->value;
    return true;
  }
  bool is_equality(const Symbol* s, const Type** type = nullptr) const {
    const SymbolFacts* f = find_facts(s);
    if (f == nullptr || !f->equality) return false;
    // An equality on t has the components application, t, t, Bool, so position 1 is the type being
    // compared.
    if (type != nullptr) *type = s->get_type()->get_components()[1];
    return true;
  }
  bool is_term_ite(const Symbol* s, const Type** type = nullptr) const {
    const SymbolFacts* f = find_facts(s);
    if (f == nullptr || !f->term_ite) return false;
    // Here position 1 is the Bool condition: the components are application, Bool, t, t, t. The
    // branch type therefore starts at position 2.
    if (type != nullptr) *type = s->get_type()->get_components()[2];
    return true;
  }
  // This overload asks about one kind of quantifier and the one without a tag about either. The
  // type returned is that of the bound variable.
  bool is_quantifier(SymbolTag::tag tag, const Symbol* s,
                     const Type** type = nullptr) const;
  bool is_forall(const Symbol* s, const Type** type = nullptr) const;
  bool is_exists(const Symbol* s, const Type** type = nullptr) const;
  bool is_quantifier(const Symbol* s, const Type** type = nullptr) const;
  bool is_bv_type(const Type* t, std::uint64_t* width = nullptr) const;
  // Calling it without e and m asks only whether the type is headed by the floating-point base
  // type. Asking for a width also requires the format to be registered.
  bool is_fp_type(const Type* t, std::uint64_t* e = nullptr,
                  std::uint64_t* m = nullptr) const;

  // The term with identifier `id`, or null (a linear scan).
  const Term_* debug_get_term(std::uint64_t id) const;

  // Short text for error messages: connectives one level deep, if-then-else
  // terms by identifier, everything else down to depth 9.
  std::string to_shallow_str_literal(const Term_* t) const;

  // Declares `name` between backquotes with `type` and records its tag.
  const Symbol* add_interpreted_symbol(const char* name, const Type* type,
                                       SymbolTag::tag tag);

  // ---- Boolean, arithmetic, equality, if-then-else, quantifiers ----

  const Term_* make_not(const Term_* a);
  // The connectives take exactly two arguments, so longer conjunctions and disjunctions are nested
  // by the caller.
  const Term_* make_and(const Term_* a, const Term_* b);
  const Term_* make_or(const Term_* a, const Term_* b);
  const Term_* make_iff(const Term_* a, const Term_* b);
  // The comparison, the sum and the product use the integer symbol only when both operands are
  // exactly Int; one Real operand selects the rational symbol for the pair.
  const Term_* make_leq(const Term_* a, const Term_* b);
  const Term_* make_plus(const Term_* a, const Term_* b);
  const Term_* make_times(const Term_* a, const Term_* b);
  // The quotient is Real even for Int operands. To get back to Int, apply make_floor.
  const Term_* make_divide(const Term_* a, const Term_* b);
  const Term_* make_floor(const Term_* a);
  const Term_* make_pow(const Term_* a, const Term_* b);
  const Term_* make_exp(const Term_* a);
  const Term_* make_sin(const Term_* a);
  const Term_* make_log(const Term_* a);
  const Term_* make_asin(const Term_* a);
  const Term_* make_pi();
  // Depending on the operands this gives an integer, a rational or another typed equality, or an
  // iff for Booleans where they are allowed. Code that inspects the result should not assume an
  // equality symbol.
  const Term_* make_equal(const Term_* a, const Term_* b);
  // For Boolean branches the result is a conjunction of two disjunctions and not an if-then-else
  // term, so is_term_ite does not hold for its head.
  const Term_* make_term_ite(const Term_* c, const Term_* a, const Term_* b);
  // v must be a variable term made by this manager, and f a Bool term. The variable's type selects
  // the quantifier symbol.
  const Term_* make_forall(const Term_* v, const Term_* f);
  const Term_* make_exists(const Term_* v, const Term_* f);
  const Term_* make_quantifier(SymbolTag::tag tag, const Term_* v,
                               const Term_* f);
  // Binds each term of `xs` (the first outermost) in `f` existentially.
  const Term_* existentially_quantify(const Term_* f,
                                      const std::vector<const Term_*>& xs);

  // Returns the same symbol each time it is given the same type, creating it on first use. Bool is
  // refused here and in make_term_ite_symbol.
  const Symbol* make_equality_symbol(const Type* t);
  const Symbol* make_term_ite_symbol(const Type* t);
  const Symbol* make_quantifier_symbol(SymbolTag::tag tag, const Type* t);
  const Symbol* make_forall_symbol(const Type* t);
  const Symbol* make_exists_symbol(const Type* t);

  // ---- Numbers ----

  const Term_* make_number(const QNumber& q);
  // Convenience for small literals; it converts to a QNumber and shares that overload's cache, so
  // both give the same term for the same value.
  const Term_* make_number(int n);
  const Symbol* make_int_modular_congruence_symbol(const QNumber& m);
  // States that a and b are congruent modulo m. Each modulus has its own symbol with m in its
  // name, so m must be a positive integer and is not an argument of the term.
  const Term_* make_int_modular_congruence(const QNumber& m, const Term_* a,
                                           const Term_* b);
  bool is_int_modular_congruence(const Symbol* s,
                                 QNumber* modulus = nullptr) const;

  // ---- Bit-vectors ----

  const Type* get_type_from_width(std::uint64_t w);
  // A bit-vector type pairs the common base type with a type that represents the width; is_bv_type
  // reads the width back from that second part.
  const Type* get_bv_type(std::uint64_t w);
  std::uint64_t get_width_from_type(const Type* t) const;

// For the entry bv_and this declares make_bv_and_symbol(w) and is_bv_and(s, w). The stem and the
// tag are not needed in the declarations; they are there because all users of the list take the
// same three columns.
#define DRVK_DECLARE_WIDTH_FAMILY(member, stem, tag)     \
  const Symbol* make_##member##_symbol(std::uint64_t w); \
  bool is_##member(const Symbol* s, std::uint64_t* w = nullptr) const;
  // Declares the pair for all 23 width-indexed operators. A new row in the list adds its
  // declarations here and its enumerator below, so the two cannot drift apart; the definitions
  // have to follow.
  DRVK_BV_WIDTH_FAMILIES(DRVK_DECLARE_WIDTH_FAMILY)
#undef DRVK_DECLARE_WIDTH_FAMILY

#define DRVK_DECLARE_INDEX1_FAMILY(member, stem, tag)                     \
  const Symbol* make_##member##_symbol(std::uint64_t n, std::uint64_t w); \
  bool is_##member(const Symbol* s, std::uint64_t* n = nullptr,           \
                   std::uint64_t* w = nullptr) const;                     \
  const Term_* make_##member(std::uint64_t n, const Term_* t);
  DRVK_BV_INDEX1_FAMILIES(DRVK_DECLARE_INDEX1_FAMILY)
#undef DRVK_DECLARE_INDEX1_FAMILY

  const Symbol* make_bv_concat_symbol(std::uint64_t w1, std::uint64_t w2);
  // Both operand widths belong to the key, so joining widths 8 and 24 uses another symbol than
  // joining 16 and 16, although each result has 32 bits.
  bool is_bv_concat(const Symbol* s, std::uint64_t* w1 = nullptr,
                    std::uint64_t* w2 = nullptr) const;
  // Indexed by the operand's width as well as the two bit positions. Bits 7 to 4 give a result of
  // 7 - 4 + 1 = 4 bits whatever the operand width, yet each operand width has its own symbol.
  const Symbol* make_bv_extract_symbol(std::uint64_t msb, std::uint64_t lsb,
                                       std::uint64_t w);
  bool is_bv_extract(const Symbol* s, std::uint64_t* msb = nullptr,
                     std::uint64_t* lsb = nullptr,
                     std::uint64_t* w = nullptr) const;

  const Term_* make_bv_concat(const Term_* a, const Term_* b);
  // The operand's width, which the symbol also needs, is not a parameter, so t has to be a
  // bit-vector term.
  const Term_* make_bv_extract(std::uint64_t msb, std::uint64_t lsb,
                               const Term_* t);
  const Term_* make_bv_not(const Term_* t);
  const Term_* make_bv_neg(const Term_* t);
  const Term_* make_bv_and(const Term_* a, const Term_* b);
  const Term_* make_bv_or(const Term_* a, const Term_* b);
  const Term_* make_bv_xor(const Term_* a, const Term_* b);
  const Term_* make_bv_ult(const Term_* a, const Term_* b);
  const Term_* make_bv_slt(const Term_* a, const Term_* b);
  const Term_* make_bv_ule(const Term_* a, const Term_* b);
  const Term_* make_bv_sle(const Term_* a, const Term_* b);
  const Term_* make_bv_comp(const Term_* a, const Term_* b);
  const Term_* make_bv_add(const Term_* a, const Term_* b);
  const Term_* make_bv_sub(const Term_* a, const Term_* b);
  const Term_* make_bv_mul(const Term_* a, const Term_* b);
  const Term_* make_bv_udiv(const Term_* a, const Term_* b);
  const Term_* make_bv_sdiv(const Term_* a, const Term_* b);
  const Term_* make_bv_urem(const Term_* a, const Term_* b);
  const Term_* make_bv_srem(const Term_* a, const Term_* b);
  const Term_* make_bv_lshl(const Term_* a, const Term_* b);
  const Term_* make_bv_lshr(const Term_* a, const Term_* b);
  const Term_* make_bv_ashr(const Term_* a, const Term_* b);
  // The target width must be given because an Int term carries none. The two conversions back need
  // no such parameter, as their operand's type has the width.
  const Term_* make_int_to_bv(std::uint64_t w, const Term_* t);
  const Term_* make_int_from_sbv(const Term_* t);
  const Term_* make_int_from_ubv(const Term_* t);

  // Value and width together identify the constant: 5 at width 8 and 5 at width 16 are different
  // terms of different types.
  const Term_* make_bv_number(const QNumber& value, std::uint64_t w);
  const Term_* make_bv_number(int value, std::uint64_t w);

  // ---- Floating point ----

  const Type* get_fp_type(std::uint64_t e, std::uint64_t m);
  // These getters return symbols; the functions that build terms from them follow below. Operators
  // with rounding take such a term as an argument.
  const Symbol* get_fprounding_even() const { return fprounding_even_; }
  const Symbol* get_fprounding_zero() const { return fprounding_zero_; }
  const Symbol* get_fprounding_plus_inf() const { return fprounding_plus_inf_; }
  const Symbol* get_fprounding_minus_inf() const {
    return fprounding_minus_inf_;
  }
  // Hands out the symbol made in the constructor, so nothing is created and the method can be
  // const.
  const Symbol* make_fprounding_even_symbol() const { return fprounding_even_; }
  const Symbol* make_fprounding_zero_symbol() const { return fprounding_zero_; }
  const Symbol* make_fprounding_plus_inf_symbol() const {
    return fprounding_plus_inf_;
  }
  const Symbol* make_fprounding_minus_inf_symbol() const {
    return fprounding_minus_inf_;
  }
  // Gives the rounding mode as a term, the form expected by every rm parameter below.
  const Term_* make_fprounding_even();
  const Term_* make_fprounding_zero();
  const Term_* make_fprounding_plus_inf();
  const Term_* make_fprounding_minus_inf();
  // The rounding symbols all have the tag UNKNOWN, so they are told apart by pointer and a switch
  // on get_tag cannot find them.
  bool is_fprounding_even(const Symbol* s) const {
    return s == fprounding_even_;
  }
  bool is_fprounding_zero(const Symbol* s) const {
    return s == fprounding_zero_;
  }
  bool is_fprounding_plus_inf(const Symbol* s) const {
    return s == fprounding_plus_inf_;
  }
  bool is_fprounding_minus_inf(const Symbol* s) const {
    return s == fprounding_minus_inf_;
  }

// e is the exponent width and m the significand width without its hidden bit. Single precision is
// e = 8 and m = 23, which with the sign bit makes 32 bits.
#define DRVK_DECLARE_FORMAT_FAMILY(member, stem, tag)                     \
  const Symbol* make_##member##_symbol(std::uint64_t e, std::uint64_t m); \
  bool is_##member(const Symbol* s, std::uint64_t* e = nullptr,           \
                   std::uint64_t* m = nullptr) const;
  // Covers the 20 operators whose symbol depends on a single format. Conversions depend on a
  // source and a target and are declared by hand below.
  DRVK_FP_FORMAT_FAMILIES(DRVK_DECLARE_FORMAT_FAMILY)
#undef DRVK_DECLARE_FORMAT_FAMILY

  const Symbol* make_fp_cast_symbol(std::uint64_t e1, std::uint64_t m1,
                                    std::uint64_t e2, std::uint64_t m2);
  // Reports up to four widths, source first and then target; any of the pointers may be left null.
  bool is_fp_cast(const Symbol* s, std::uint64_t* e1 = nullptr,
                  std::uint64_t* m1 = nullptr, std::uint64_t* e2 = nullptr,
                  std::uint64_t* m2 = nullptr) const;
  // The parameters follow the direction of the conversion, bit-vector width first and then the
  // target format. In the family key the bit-vector side is written as (0, w).
  const Symbol* make_fp_from_sbv_symbol(std::uint64_t w, std::uint64_t e,
                                        std::uint64_t m);
  bool is_fp_from_sbv(const Symbol* s, std::uint64_t* w = nullptr,
                      std::uint64_t* e = nullptr,
                      std::uint64_t* m = nullptr) const;
  const Symbol* make_fp_from_ubv_symbol(std::uint64_t w, std::uint64_t e,
                                        std::uint64_t m);
  bool is_fp_from_ubv(const Symbol* s, std::uint64_t* w = nullptr,
                      std::uint64_t* e = nullptr,
                      std::uint64_t* m = nullptr) const;
  // The reverse direction: source format first, then the width of the bit-vector produced, which
  // appears in the key as (0, w) on the target side.
  const Symbol* make_fp_to_sbv_symbol(std::uint64_t e, std::uint64_t m,
                                      std::uint64_t w);
  bool is_fp_to_sbv(const Symbol* s, std::uint64_t* e = nullptr,
                    std::uint64_t* m = nullptr,
                    std::uint64_t* w = nullptr) const;
  const Symbol* make_fp_to_ubv_symbol(std::uint64_t e, std::uint64_t m,
                                      std::uint64_t w);
  bool is_fp_to_ubv(const Symbol* s, std::uint64_t* e = nullptr,
                    std::uint64_t* m = nullptr,
                    std::uint64_t* w = nullptr) const;
  // Takes no bit-vector width because the format fixes it: sign, exponent and significand are 1 +
  // e + m bits, or 32 for (8, 23).
  const Symbol* make_fp_as_ieeebv_symbol(std::uint64_t e, std::uint64_t m);
  bool is_fp_as_ieeebv(const Symbol* s, std::uint64_t* e = nullptr,
                       std::uint64_t* m = nullptr) const;
  const Symbol* make_fp_from_ieeebv_symbol(std::uint64_t e, std::uint64_t m);
  bool is_fp_from_ieeebv(const Symbol* s, std::uint64_t* e = nullptr,
                         std::uint64_t* m = nullptr) const;

  // Has its own symbol and the tag FP_EQ. It is not the same operator as make_equal on the same
  // operands, which uses the equality symbol of the floating-point type.
  const Term_* make_fp_equal(const Term_* a, const Term_* b);
  const Term_* make_fp_lt(const Term_* a, const Term_* b);
  const Term_* make_fp_le(const Term_* a, const Term_* b);
  const Term_* make_fp_neg(const Term_* t);
  // The rounding mode comes first, in the parameter list as well as in the term. Operators without
  // an rm parameter, such as negation, comparison and the classification tests, do not depend on
  // one.
  const Term_* make_fp_add(const Term_* rm, const Term_* a, const Term_* b);
  const Term_* make_fp_sub(const Term_* rm, const Term_* a, const Term_* b);
  const Term_* make_fp_mul(const Term_* rm, const Term_* a, const Term_* b);
  const Term_* make_fp_div(const Term_* rm, const Term_* a, const Term_* b);
  const Term_* make_fp_sqrt(const Term_* rm, const Term_* t);
  const Term_* make_fp_abs(const Term_* t);
  const Term_* make_fp_min(const Term_* a, const Term_* b);
  const Term_* make_fp_max(const Term_* a, const Term_* b);
  const Term_* make_fp_isnan(const Term_* t);
  const Term_* make_fp_isinf(const Term_* t);
  const Term_* make_fp_iszero(const Term_* t);
  const Term_* make_fp_issubnormal(const Term_* t);
  const Term_* make_fp_isnormal(const Term_* t);
  const Term_* make_fp_isneg(const Term_* t);
  const Term_* make_fp_ispos(const Term_* t);
  const Term_* make_fp_round_to_int(const Term_* rm, const Term_* t);
  // e2 and m2 describe the target; the source format is not passed, so t has to be a
  // floating-point term.
  const Term_* make_fp_cast(std::uint64_t e2, std::uint64_t m2, const Term_* rm,
                            const Term_* t);
  // The format given is the one to convert into, and the operand t is the bit-vector, whose width
  // comes with its type.
  const Term_* make_fp_from_sbv(std::uint64_t e, std::uint64_t m,
                                const Term_* rm, const Term_* t);
  const Term_* make_fp_from_ubv(std::uint64_t e, std::uint64_t m,
                                const Term_* rm, const Term_* t);
  // Only the result width is passed, since the source format belongs to the type of t.
  const Term_* make_fp_to_sbv(std::uint64_t w, const Term_* rm, const Term_* t);
  const Term_* make_fp_to_ubv(std::uint64_t w, const Term_* rm, const Term_* t);
  const Term_* make_fp_as_ieeebv(const Term_* t);
  // The format must be stated because the width alone is ambiguous: 32 bits fit (8, 23) but also
  // other splits of 31 into exponent and significand.
  const Term_* make_fp_from_ieeebv(std::uint64_t e, std::uint64_t m,
                                   const Term_* t);

  // The constant with IEEE bit pattern `bits`; every NaN pattern gives the
  // one NaN constant of the format.
  const Term_* make_fp_bits_number(const QNumber& bits, std::uint64_t e,
                                   std::uint64_t m);
  // The constant of format (e, m) nearest `value` under the rounding mode
  // named by the constant term `rm`.
  const Term_* make_fp_rat_number(const QNumber& value, std::uint64_t e,
                                  std::uint64_t m, const Term_* rm);
  const Term_* make_fp_plus_inf(std::uint64_t e, std::uint64_t m);
  const Term_* make_fp_minus_inf(std::uint64_t e, std::uint64_t m);
  const Term_* make_fp_nan(std::uint64_t e, std::uint64_t m);

  // ---- Arrays ----

  const Type* get_array_type(const Type* index, const Type* element);
  // An array operator has one symbol per pair of index and element type. The three kinds use
  // separate maps with the same key type.
  const Symbol* make_array_read_symbol(const Type* index, const Type* element);
  const Symbol* make_array_write_symbol(const Type* index, const Type* element);
  const Symbol* make_array_const_symbol(const Type* index, const Type* element);
  const Term_* make_array_read(const Term_* a, const Term_* i);
  const Term_* make_array_write(const Term_* a, const Term_* i, const Term_* v);
  // Takes the whole array type because the value v reveals only the element type, not the index
  // type.
  const Term_* make_array_const(const Type* array_type, const Term_* v);
  bool is_array_read(const Symbol* s, const Type** index = nullptr,
                     const Type** element = nullptr) const;
  bool is_array_write(const Symbol* s, const Type** index = nullptr,
                      const Type** element = nullptr) const;
  bool is_array_const(const Symbol* s, const Type** index = nullptr,
                      const Type** element = nullptr) const;

  // ---- Substitution and free variables ----

  using TermMap = hsh::HashMap<const Term_*, const Term_*>;
  using FreeVarSetMap = hsh::HashMap<const Term_*, hsh::HashSet<const Symbol*>>;
  using FreeVarMap = hsh::HashMap<const Term_*, std::vector<const Symbol*>>;

  // Rebuilds `t` bottom-up with the keys of `map` replaced by their values;
  // `map` also receives the image of every subterm visited. `marks` must be
  // clear and is clear again afterwards. With `check`, replacement types are
  // checked and the rebuilt terms are type-checked.
  const Term_* substitute(const Term_* t, TermMap& map,
                          std::vector<bool>& marks, bool check);
  // Replaces from[i] by to[i], so both lists need the same length. Passing map and marks in lets
  // several calls share visited subterms and working storage.
  const Term_* substitute(const Term_* t, const std::vector<const Term_*>& from,
                          const std::vector<const Term_*>& to, TermMap& map,
                          std::vector<bool>& marks);
  // For a single substitution, without storage supplied by the caller; existentially_quantify uses
  // it to put variables in place of terms.
  const Term_* substitute(const Term_* t, const std::vector<const Term_*>& from,
                          const std::vector<const Term_*>& to);
  // Gives an answer for subterms as well as for t, keyed by term; this form uses sets and the next
  // one vectors of symbols.
  FreeVarSetMap get_free_variable_set_map(const Term_* t);
  FreeVarMap get_free_variable_map(const Term_* t);

  // ---- Copying from another term manager ----

  const Term_* copy_term_with_subst(const TermManager& source, const Term_* t,
                                    const TermMap& map);
  // Terms cannot simply be shared between managers, since types and symbols are compared by
  // address. The copy belongs to this manager, while source is only read.
  const Term_* copy_term(const TermManager& source, const Term_* t);
  void copy_terms(const TermManager& source,
                  const std::vector<const Term_*>& terms,
                  std::vector<const Term_*>& out, bool use_own_marks);
  void copy_symbols(const TermManager& source,
                    const std::vector<const Symbol*>& symbols,
                    std::vector<const Symbol*>& out);
  void copy_types(const TermManager& source,
                  const std::vector<const Type*>& types,
                  std::vector<const Type*>& out);

  // ---- Garbage collection ----

  // Frees every term, symbol and type not reachable from the roots (besides
  // the standard ones) and prunes every cache. Pointers to freed objects
  // are invalid afterwards.
  void gc(const std::vector<const Term_*>& terms,
          const std::vector<const Symbol*>& symbols,
          const std::vector<const Type*>& types);
  void free_symbol(const Symbol* s);
  void free_type(const Type* t);

  // ---- User symbols, bound variables and type services ----

  const Symbol* make_symbol(const std::string& name, const Type* type);
  // Whether `name` is one a number symbol could have ("5", "-3", "1/2",
  // "5_8", "1065353216_8_23"): make_symbol refuses such names.
  static bool is_number_name(const std::string& name);
  // The symbol may have another name than the one asked for: if "x" is taken, it becomes "x_0" or
  // the next free variant.
  const Symbol* make_unique_symbol(const std::string& name, const Type* type);
  // Only proposes a name and declares nothing. Declare the symbol before asking again, or the same
  // answer comes back.
  std::string get_unused_symbol_name(const std::string& base);
  // The name is made from a counter. Function types are refused, as they are for named variables.
  const Term_* make_fresh_variable(const Type* type);
  // The symbol's name is the given one with an apostrophe in front and, if necessary, a numeric
  // suffix. The name must not begin with a digit.
  const Term_* make_named_variable(const std::string& name, const Type* type);
  // Calling it again with the same name returns the same type. With lookup_only it has no side
  // effect and returns null for an unknown name.
  const Type* get_simple_type(const std::string& name, bool lookup_only);
  const Type* get_function_type(const std::vector<const Type*>& args,
                                const Type* result);
  const Type* get_compound_type(const std::vector<const Type*>& components);
  // Returns one of the two arguments; it does not search for a common supertype lying above both.
  const Type* get_supertype(const Type* a, const Type* b) const;
  bool is_finite_domain_type(const Type* t, QNumber* count = nullptr) const;

 private:
  friend class TermCopyCallback;

  // Plain integer keys, the widths, use the library's hash, while the index structs bring their
  // own hash() member. The choice is made at compile time from the key type.
  template <class Key>
  using KeyHash =
      std::conditional_t<std::is_integral_v<Key>, hsh::hash<Key>, Hasher<Key>>;

  // An operator family: forward cache from index to symbol and reverse
  // cache from symbol to index, always holding the same pairs.
  template <class Key>
  struct SymbolFamily {
    // Serves the is_ recognisers, which start from a symbol and want its index. The symbol must be
    // entered here and in forward at the same moment, and removed from both as well, or lookup and
    // recognition would disagree.
    hsh::HashMap<const Symbol*, Key> reverse;
    hsh::HashMap<Key, const Symbol*, KeyHash<Key>> forward;

    // The symbol made for `key`, or null.
    const Symbol* find(const Key& key) const {
      // Saves hashing the key while the family has no symbols at all, which is the usual state of
      // operators a problem does not use.
      if (forward.empty()) return nullptr;
      auto it = forward.find(key);
      return it == forward.end() ? nullptr : it->second;
    }
  };

  // Numbers the operators in list order from 0, with the closing num_ enumerator equal to the size
  // of the list, here 23. The arrays below take their length from it, so adding a row makes room
  // by itself.
  enum WidthFamily {
// Pastes the prefix onto the member name, so bv_and gives wf_bv_and. All four enums put their
// names into the class scope, which is why a member name may occur only once across the four
// lists.
#define DRVK_ENUM_FAMILY(member, stem, tag) wf_##member,
    DRVK_BV_WIDTH_FAMILIES(DRVK_ENUM_FAMILY) num_width_families
  };
  enum Index1Family {
    // Starts again at 0, so a value from this enum is only meaningful as an index into
    // index1_families_. The same holds for the other enums and their arrays.
    DRVK_BV_INDEX1_FAMILIES(DRVK_ENUM_FAMILY) num_index1_families
  };
  enum FormatFamily {
    DRVK_FP_FORMAT_FAMILIES(DRVK_ENUM_FAMILY) num_format_families
  };
  enum CastFamily {
    DRVK_FP_CAST_FAMILIES(DRVK_ENUM_FAMILY) num_cast_families
#undef DRVK_ENUM_FAMILY
  };

  // The result type is supplied by the caller because it varies within the family: comparisons
  // give Bool, whereas arithmetic gives a bit-vector.
  const Symbol* make_bv_symbol(const char* stem, SymbolTag::tag tag,
                               std::uint64_t w, std::size_t arity,
                               SymbolFamily<std::uint64_t>& family,
                               const Type* result);
  const Symbol* make_bv_symbol(const char* stem, SymbolTag::tag tag,
                               std::uint64_t n, std::uint64_t w,
                               std::size_t arity,
                               SymbolFamily<BVIndex1>& family,
                               const Type* result);
  // Static: the answer depends only on the family passed in and not on other state of the manager.
  // The three overloads differ in the key they unpack.
  static bool is_bv_symbol(const SymbolFamily<std::uint64_t>& family,
                           const Symbol* s, std::uint64_t* w);
  static bool is_bv_symbol(const SymbolFamily<BVIndex1>& family,
                           const Symbol* s, std::uint64_t* n, std::uint64_t* w);
  static bool is_bv_symbol(const SymbolFamily<BVIndex2>& family,
                           const Symbol* s, std::uint64_t* a, std::uint64_t* b,
                           std::uint64_t* c);
  // The width of a bit-vector operand, or the type error `msg_tail`.
  std::uint64_t bv_width_of(const Term_* t, const char* msg_tail) const;
  const Term_* make_bv_unary(const Symbol* s, const Term_* t, const char* name);

  // Kind bit 1: Bool result; kind bit 2: a rounding-mode argument first.
  const Symbol* make_fp_symbol(const char* stem, SymbolTag::tag tag, int kind,
                               SymbolFamily<FPFormat>& family, std::uint64_t e,
                               std::uint64_t m);
  const Symbol* make_fp_unary_symbol(const char* stem, SymbolTag::tag tag,
                                     bool rounding,
                                     SymbolFamily<FPFormat>& family,
                                     std::uint64_t e, std::uint64_t m);
  const Symbol* make_fp_is_symbol(const char* stem, SymbolTag::tag tag,
                                  SymbolFamily<FPFormat>& family,
                                  std::uint64_t e, std::uint64_t m);
  const Symbol* make_fp_cast_family_symbol(CastFamily f, const char* stem,
                                           SymbolTag::tag tag,
                                           const FPFormatCast& key,
                                           const Type* arg, const Type* result,
                                           bool rounding);
  static bool is_fp_symbol(const SymbolFamily<FPFormat>& family,
                           const Symbol* s, std::uint64_t* e, std::uint64_t* m);
  // Gets the format from the operand's type, which is why most floating-point term functions above
  // have no e and m parameters.
  FPFormat fp_format_of(const Term_* t) const;
  const Term_* make_fp_app(const Symbol* s, const char* name,
                           std::initializer_list<const Term_*> args);

  const Symbol* make_array_symbol(int which, const Type* index,
                                  const Type* element);
  bool is_array_symbol(SymbolTag::tag tag, const Symbol* s, const Type** index,
                       const Type** element) const;

  const Term_* make_fixed(const Symbol* s, const char* name,
                          std::initializer_list<const Term_*> args);
  // members and cache must belong to the same family, since a new symbol is entered in both.
  // Equality, if-then-else and both quantifiers share this one routine.
  const Symbol* make_typed_family_symbol(
      const char* prefix, SymbolTag::tag tag, const Type* t,
      const std::vector<const Type*>& arg_types, const Type* result,
      hsh::HashSet<const Symbol*>& members,
      hsh::HashMap<const Type*, const Symbol*>& cache);
  // Overwrites tmp_types_, so a caller must not be in the middle of filling that vector.
  const Type* make_function_type(std::initializer_list<const Type*> args,
                                 const Type* result);
  std::string type_suffix(const Type* t) const;
  void check_user_name(const std::string& name) const;
  void write_literal(std::ostream& os, const Term_* t, int depth) const;
  std::string reset_name_buf();

  // These three are owned and are deleted by the destructor. The type, symbol and term pointers
  // below only refer to objects held by them.
  TypeUniverse* type_universe_;
  Signature* signature_;
  TermBank* term_bank_;
  const Type* bool_type_;
  const Type* real_type_;
  const Type* int_type_;
  const Type* array_base_type_;
  const Type* bv_base_type_;
  const Type* fprounding_type_;
  const Type* fp_base_type_;

  // Inverse of type_to_width_. A bit-vector type contains a type standing for its width, and only
  // these two maps connect that type with the number.
  hsh::HashMap<std::uint64_t, const Type*> width_to_type_;
  hsh::HashMap<const Type*, std::uint64_t> type_to_width_;
  hsh::HashMap<FPFormat, const Type*, Hasher<FPFormat>> format_to_type_;
  // is_fp_type reads the two widths from here. An entry is keyed by the second component of a
  // floating-point type, not by the whole type.
  hsh::HashMap<const Type*, FPFormat> type_to_format_;
  hsh::HashMap<std::string, const Type*> simple_types_;
  // The lasting record of tags. The slots in facts_ are only a copy, so a tag has to be entered
  // here to survive rebuild_facts.
  hsh::HashMap<const Symbol*, SymbolTag::tag> symbol_tags_;

  const Symbol* true_symbol_;
  const Symbol* false_symbol_;
  const Symbol* and_symbol_;
  const Symbol* or_symbol_;
  const Symbol* not_symbol_;
  const Symbol* iff_symbol_;
  const Symbol* equal_rat_symbol_;
  const Symbol* leq_rat_symbol_;
  const Symbol* plus_rat_symbol_;
  const Symbol* times_rat_symbol_;
  const Symbol* divide_symbol_;
  const Symbol* equal_int_symbol_;
  const Symbol* leq_int_symbol_;
  const Symbol* plus_int_symbol_;
  const Symbol* times_int_symbol_;
  const Symbol* floor_symbol_;
  const Symbol* pi_symbol_;
  const Symbol* exp_symbol_;
  const Symbol* sin_symbol_;
  const Symbol* log_symbol_;
  const Symbol* pow_symbol_;
  const Symbol* asin_symbol_;
  const Term_* true_term_;
  const Term_* false_term_;

  // Tells which symbols are equalities; the map next to it finds the symbol for a type. The facts
  // slot repeats the membership, and rebuild_facts goes through this set to restore it.
  hsh::HashSet<const Symbol*> equality_symbols_;
  hsh::HashMap<const Type*, const Symbol*> equality_symbol_cache_;
  hsh::HashSet<const Symbol*> term_ite_symbols_;
  hsh::HashMap<const Type*, const Symbol*> term_ite_symbol_cache_;

  // Owns the numeric values. Both the facts slots and the keys of number_cache_ point at the
  // values in this map, so an entry may be removed only after both have let go of it.
  hsh::HashMap<const Symbol*, QNumber> number_values_;
  // Finds the term of a number without first building its text. Equal numbers at different
  // addresses count as the same key.
  hsh::HashMap<const QNumber*, const Term_*, NumberCache_hash_eq,
               NumberCache_hash_eq>
      number_cache_;
  // Together with int_mod_congr_moduli_ forms a two-way table: modulus to symbol here, symbol to
  // modulus there.
  hsh::HashMap<QNumber, const Symbol*, Hasher<QNumber>> int_mod_congr_cache_;
  hsh::HashMap<const Symbol*, QNumber> int_mod_congr_moduli_;

  // Concatenation and extraction do not fit the one-width or amount-and-width lists, so each has a
  // family of its own.
  SymbolFamily<BVIndex2> bv_concat_;
  SymbolFamily<BVIndex2> bv_extract_;
  // Indexed by WidthFamily; each operator has its own pair of maps, so the same width in two
  // operators does not clash.
  std::array<SymbolFamily<std::uint64_t>, num_width_families> width_families_;
  std::array<SymbolFamily<BVIndex1>, num_index1_families> index1_families_;

  // One map for each of the three array operators. There is no reverse map here, unlike in
  // SymbolFamily.
  std::array<hsh::HashMap<ArrIndex, const Symbol*, Hasher<ArrIndex>>, 3>
      array_families_;

  const Symbol* fprounding_even_;
  const Symbol* fprounding_zero_;
  const Symbol* fprounding_plus_inf_;
  const Symbol* fprounding_minus_inf_;
  std::array<SymbolFamily<FPFormat>, num_format_families> format_families_;
  std::array<SymbolFamily<FPFormatCast>, num_cast_families> cast_families_;

  // The quantifiers are recognised through these sets alone; they have no flag in the facts slots,
  // only their tag.
  hsh::HashSet<const Symbol*> forall_symbols_;
  hsh::HashSet<const Symbol*> exists_symbols_;
  hsh::HashMap<const Type*, const Symbol*> forall_symbol_cache_;
  hsh::HashMap<const Type*, const Symbol*> exists_symbol_cache_;

  // Scratch storage, kept as a member so that building a type does not allocate a new vector each
  // time. Its content is meaningless between calls, and each shown builder clears it first.
  std::vector<const Type*> tmp_types_;
  // Holds the arguments of the application being built. make_term receives it by reference, so it
  // must not be refilled until that call no longer needs its arguments.
  std::vector<const Term_*> tmp_args_;
  // The operation named in the next type error. Helpers set it just before make_term, and
  // typecheck sets it back to empty; it is a borrowed pointer and must not be null, since its
  // first character is read.
  const char* op_name_ = "";
  std::ostringstream name_buf_;
  // Number of the next fresh variable. It only goes up, so the names are not used again, even
  // after a variable has been freed.
  std::uint32_t fresh_var_counter_ = 1;
  // Per base name, the variant number below which every variant is taken,
  // so that many symbols of one base name cost no rescans (a variant freed
  // later is not reused).
  std::unordered_map<std::string, std::uint64_t> next_variant_;
  std::vector<bool> visit_marks_;

  // The recognisers' answers per symbol, in a slot indexed by the symbol's
  // identifier: the tag table, the number values and the equality and
  // if-then-else sets mirrored, so that a recogniser reads one slot instead
  // of looking a table up. A slot answers only for the symbol it names.
  struct SymbolFacts {
    // Null marks a slot that no symbol has used. It is compared on every read, so an identifier
    // taken over by another symbol cannot bring up old facts.
    const Symbol* symbol = nullptr;
    // Null for symbols that are not numbers; is_number and is_interpreted both test this pointer.
    const QNumber* value = nullptr;  // in number_values_
    SymbolTag::tag tag = SymbolTag::UNKNOWN;
    bool equality = false;
    bool term_ite = false;
  };
  // Grows with the largest identifier that has facts, not with the number of such symbols, so
  // there may be unused slots in between.
  std::vector<SymbolFacts> facts_;

  const SymbolFacts* find_facts(const Symbol* s) const {
    const std::uint64_t id = s->get_id();
    // Two ways to have no facts: the identifier lies beyond the vector, or the slot belongs to
    // someone else. Callers read null as "nothing known", which is the normal case for plain user
    // symbols.
    if (id >= facts_.size() || facts_[id].symbol != s) return nullptr;
    return &facts_[id];
  }
  // The writing counterpart of find_facts: it makes a slot where that one returns null.
  SymbolFacts& facts_slot(const Symbol* s);
  // Enters the value in the table and then lets the slot point to it, in that order, because the
  // slot needs the stored address.
  void set_number_value(const Symbol* s, const QNumber& value);
  // Refills the slots from the tables (after a collection).
  void rebuild_facts();
};

// Writes a term in SMT-LIB 2 syntax; "<NULL>" for a null term.
struct outterm {
  // Borrowed, like the term. An adaptor is meant to live only within one output expression, such
  // as os << outterm{mgr, t}.
  const TermManager* mgr;
  const Term_* term;
};
// A separate type with the same content as outterm, so that a call site can state its intent; the
// output operator currently forwards to the one for outterm.
struct outshallowterm {
  const TermManager* mgr;
  const Term_* term;
};
// Refers to the caller's vector without copying it. The operator reads it when it is streamed, so
// the vector has to exist until then.
struct outtermlist {
  const TermManager* mgr;
  const std::vector<const Term_*>* terms;
};
std::ostream& operator<<(std::ostream& os, const outterm& o);

// The writer behind outterm. The SMT-LIB printer installs itself when it is
// linked in; until then a plain prefix writer serves.
using OuttermWriter = void (*)(std::ostream& os, const TermManager* mgr,
                               const Term_* t);
// Replaces the writer for the whole program, not for one manager. Passing null brings the built-in
// prefix writer back.
void set_outterm_writer(OuttermWriter w);
std::ostream& operator<<(std::ostream& os, const outshallowterm& o);
std::ostream& operator<<(std::ostream& os, const outtermlist& o);

}  // namespace drvk
