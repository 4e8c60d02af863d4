// Floating-point types, rounding modes, operator families, term constructors
// and numbers of the term manager.
//
// A format (e, m) is the exponent width and the significand width without
// the hidden bit; FP(e, m) is the compound type ("FP" marker, format type
// named "e:m"). Operator symbols are cached per format, conversions per
// pair of formats (a bit-vector side written as the format (0, w)), in a
// forward and a reverse cache, as for bit-vectors.

#include "engine/terms/termmanager.h"

#include "engine/terms/termbank.h"

namespace drvk {

namespace {

// Unsigned addition wraps modulo 2^64, so a sum smaller than one of its operands is the sign of
// overflow. With a = 2^64 - 1 and b = 1 the sum is 0, which is below a, and the error is thrown
// instead of a tiny width being returned.
std::uint64_t add_widths(std::uint64_t a, std::uint64_t b) {
  if (a + b < a) {
    TermManager::error err("bit-vector width overflow: ");
    err << a << " + " << b;
    throw err;
  }
  return a + b;
}

// e + m + 1, the width of the IEEE bit pattern of format (e, m).
std::uint64_t ieee_width(std::uint64_t e, std::uint64_t m) {
  // Both additions go through the checked helper, so an overflow in e + m or in the final + 1
  // throws. For format (8, 23) the steps give 31 and then 32.
  return add_widths(add_widths(e, m), 1);
}

}  // namespace

// The lower bound of 2 is enforced only while typecheck_enabled is set. The format type is cached
// here, while the compound type is requested again on every call. make_fp_bits_number compares the
// result by pointer, so it relies on the type universe giving back one object for equal
// components.
const Type* TermManager::get_fp_type(std::uint64_t e, std::uint64_t m) {
  if (typecheck_enabled && (e < 2 || m < 2)) {
    error err("too small exponent and/or mantissa width for FP numbers: ");
    err << e << ", " << m << " (min is 2, 2)";
    throw err;
  }
  const FPFormat f(e, m);
  const Type* ft;
  auto it = format_to_type_.find(f);
  if (it != format_to_type_.end()) {
    ft = it->second;
  } else {
    // The name buffer is shared by the whole manager, so leftovers are dropped before writing. The
    // colon keeps formats apart: (1, 23) becomes "1:23" and (12, 3) becomes "12:3", which would
    // both read "123" without it.
    reset_name_buf();
    name_buf_ << e << ':' << m;
    ft = type_universe_->make_type(reset_name_buf());
    // The two maps are inverses of each other and are filled together. The garbage collector
    // prunes them as a pair, the first by its value and the second by its key.
    format_to_type_[f] = ft;
    type_to_format_[ft] = f;
  }
  // The scratch vector is shared, so it must be emptied first. The order is fixed: the FP marker
  // comes first and the format type second.
  tmp_types_.clear();
  tmp_types_.push_back(fp_base_type_);
  tmp_types_.push_back(ft);
  return type_universe_->make_type(tmp_types_);
}

// The four rounding modes are constants over fixed interpreted symbols. make_fp_rat_number
// recognises a mode by comparing the head symbol with these same members, so a mode must be built
// from them to be usable there.
const Term_* TermManager::make_fprounding_even() {
  return make_constant(fprounding_even_);
}
const Term_* TermManager::make_fprounding_zero() {
  return make_constant(fprounding_zero_);
}
const Term_* TermManager::make_fprounding_plus_inf() {
  return make_constant(fprounding_plus_inf_);
}
const Term_* TermManager::make_fprounding_minus_inf() {
  return make_constant(fprounding_minus_inf_);
}

// ---- Format families ----

const Symbol* TermManager::make_fp_symbol(const char* stem, SymbolTag::tag tag,
                                          int kind,
                                          SymbolFamily<FPFormat>& family,
                                          std::uint64_t e, std::uint64_t m) {
  // The lookup comes before any type or name is built, so a repeated request returns the same
  // symbol pointer at little cost. Code that compares symbols by address depends on there being
  // one symbol per format in a family.
  const FPFormat key(e, m);
  if (const Symbol* found = family.find(key)) return found;
  const Type* f = get_fp_type(e, m);
  // The kind is a small bit code. Bit 2 adds a leading rounding mode and gives an FP result, and
  // it takes precedence over bit 1. Without bit 2 there are two FP operands, and bit 1 selects
  // Bool as the result. So 0 is (f, f) to f, 1 is (f, f) to Bool and 2 is (mode, f, f) to f.
  const Type* ft =
      (kind & 2) != 0
          ? make_function_type({fprounding_type_, f, f}, f)
          : make_function_type({f, f}, (kind & 1) != 0 ? bool_type_ : f);
  // The format is part of the name, since the signature finds symbols by name. A stem "x" with
  // format (8, 23) gives "x_8_23", distinct from "x_11_52".
  reset_name_buf();
  name_buf_ << stem << '_' << e << '_' << m;
  const std::string name = reset_name_buf();
  const Symbol* s = add_interpreted_symbol(name.c_str(), ft, tag);
  // The entries are written only after the symbol has been created, so an error thrown during
  // creation leaves the family unchanged. The reverse map answers the is_ queries, and both maps
  // must describe the same set of symbols.
  family.reverse[s] = key;
  family.forward[key] = s;
  return s;
}

// Follows the same steps as make_fp_symbol for operators with one FP operand. The result has the
// operand's format in either case; the rounding flag only puts a rounding mode in front, as sqrt
// and rounding to an integer need.
const Symbol* TermManager::make_fp_unary_symbol(
    const char* stem, SymbolTag::tag tag, bool rounding,
    SymbolFamily<FPFormat>& family, std::uint64_t e, std::uint64_t m) {
  const FPFormat key(e, m);
  if (const Symbol* found = family.find(key)) return found;
  const Type* f = get_fp_type(e, m);
  const Type* ft = rounding ? make_function_type({fprounding_type_, f}, f)
                            : make_function_type({f}, f);
  reset_name_buf();
  name_buf_ << stem << '_' << e << '_' << m;
  const std::string name = reset_name_buf();
  const Symbol* s = add_interpreted_symbol(name.c_str(), ft, tag);
  family.reverse[s] = key;
  family.forward[key] = s;
  return s;
}

// Builds the symbol of a one-place test on FP values. No rounding mode is involved and the result
// is Bool, so the format can later be recovered only from the argument type or from the family's
// reverse map.
const Symbol* TermManager::make_fp_is_symbol(const char* stem,
                                             SymbolTag::tag tag,
                                             SymbolFamily<FPFormat>& family,
                                             std::uint64_t e, std::uint64_t m) {
  const FPFormat key(e, m);
  if (const Symbol* found = family.find(key)) return found;
  const Type* f = get_fp_type(e, m);
  const Type* ft = make_function_type({f}, bool_type_);
  reset_name_buf();
  name_buf_ << stem << '_' << e << '_' << m;
  const std::string name = reset_name_buf();
  const Symbol* s = add_interpreted_symbol(name.c_str(), ft, tag);
  family.reverse[s] = key;
  family.forward[key] = s;
  return s;
}

// A symbol belongs to the family if its pointer is in the reverse map; its name plays no part. The
// output pointers may be null when the caller doesn't need a width, and they are left untouched
// when the answer is false.
bool TermManager::is_fp_symbol(const SymbolFamily<FPFormat>& family,
                               const Symbol* s, std::uint64_t* e,
                               std::uint64_t* m) {
  auto it = family.reverse.find(s);
  if (it == family.reverse.end()) return false;
  if (e != nullptr) *e = it->second.exp_width;
  if (m != nullptr) *m = it->second.mant_width;
  return true;
}

// Comparisons give Bool; the four arithmetic operations, sqrt and rounding
// to an integer take a rounding mode first; the predicates map to Bool.
#define DRVK_DEFINE_FORMAT_FAMILY(member, stem, tg)                    \
  const Symbol* TermManager::make_##member##_symbol(std::uint64_t e,   \
                                                    std::uint64_t m) { \
    const SymbolTag::tag tag = SymbolTag::tg;                          \
    auto& fam = format_families_[wf_##member];                         \
    switch (tag) {                                                     \
      case SymbolTag::FP_EQ:                                           \
      case SymbolTag::FP_LT:                                           \
      case SymbolTag::FP_LE:                                           \
        return make_fp_symbol(stem, tag, 1, fam, e, m);                \
      case SymbolTag::FP_ADD:                                          \
      case SymbolTag::FP_SUB:                                          \
      case SymbolTag::FP_MUL:                                          \
      case SymbolTag::FP_DIV:                                          \
        return make_fp_symbol(stem, tag, 2, fam, e, m);                \
      case SymbolTag::FP_MIN:                                          \
      case SymbolTag::FP_MAX:                                          \
        return make_fp_symbol(stem, tag, 0, fam, e, m);                \
      case SymbolTag::FP_NEG:                                          \
      case SymbolTag::FP_ABS:                                          \
        return make_fp_unary_symbol(stem, tag, false, fam, e, m);      \
      case SymbolTag::FP_SQRT:                                         \
      case SymbolTag::FP_ROUND_TO_INT:                                 \
        return make_fp_unary_symbol(stem, tag, true, fam, e, m);       \
      default:                                                         \
        return make_fp_is_symbol(stem, tag, fam, e, m);                \
    }                                                                  \
  }                                                                    \
  bool TermManager::is_##member(const Symbol* s, std::uint64_t* e,     \
                                std::uint64_t* m) const {              \
    return is_fp_symbol(format_families_[wf_##member], s, e, m);       \
  }
// Each expansion yields a make_ and an is_ method over the family's own slot in format_families_.
// The tag is a constant in each of them, so one branch of the switch applies: FP_ADD takes kind 2
// and becomes (mode, f, f) to f. A tag without a case of its own lands in the default and gets the
// type f to Bool, so a new operator of another shape needs a case before it is added to the list.
DRVK_FP_FORMAT_FAMILIES(DRVK_DEFINE_FORMAT_FAMILY)
#undef DRVK_DEFINE_FORMAT_FAMILY

// ---- Conversion families ----

const Symbol* TermManager::make_fp_cast_family_symbol(
    CastFamily f, const char* stem, SymbolTag::tag tag, const FPFormatCast& key,
    const Type* arg, const Type* result, bool rounding) {
  // The symbol makers in this file search the cache themselves before they build the argument and
  // result types, so they get here after a miss. Searching again keeps the rule of one symbol per
  // key inside this helper, whoever calls it.
  auto& fam = cast_families_[f];
  if (const Symbol* found = fam.find(key)) return found;
  // The rounding flag is false just for the two conversions between FP values and their bit
  // patterns, which take the operand alone. The others can lose precision and take a rounding mode
  // as first argument.
  const Type* ft = rounding
                       ? make_function_type({fprounding_type_, arg}, result)
                       : make_function_type({arg}, result);
  // The name lists the family's numbers, leaving out the 0 of a bit-vector
  // side: source then target.
  reset_name_buf();
  // The stems passed in already end in an underscore and each number adds its own, so names
  // contain a double one. Key {0, 32, 8, 23} with stem "fpfromsbv_" gives "fpfromsbv__32_8_23",
  // and {8, 23, 11, 52} with stem "fpcast_" gives "fpcast__8_23_11_52".
  name_buf_ << stem;
  // A zero in slot a or c marks a bit-vector side and is skipped. Slots b and d are always
  // printed, as they hold either a significand width or a bit-vector width.
  if (key.a != 0) name_buf_ << '_' << key.a;
  name_buf_ << '_' << key.b;
  if (key.c != 0) name_buf_ << '_' << key.c;
  name_buf_ << '_' << key.d;
  const std::string name = reset_name_buf();
  const Symbol* s = add_interpreted_symbol(name.c_str(), ft, tag);
  fam.reverse[s] = key;
  fam.forward[key] = s;
  return s;
}

// The source format comes first in the key and the target second, so the casts (8, 23) to (11, 52)
// and back are two different symbols. Equal source and target formats get no special treatment and
// also produce a cast symbol.
const Symbol* TermManager::make_fp_cast_symbol(std::uint64_t e1,
                                               std::uint64_t m1,
                                               std::uint64_t e2,
                                               std::uint64_t m2) {
  const FPFormatCast key{e1, m1, e2, m2};
  auto& fam = cast_families_[wf_fp_cast];
  if (const Symbol* found = fam.find(key)) return found;
  const Type* a = get_fp_type(e1, m1);
  const Type* r = get_fp_type(e2, m2);
  return make_fp_cast_family_symbol(wf_fp_cast, "fpcast_", SymbolTag::FP_CAST,
                                    key, a, r, true);
}

// Reads the key back in the order in which make_fp_cast_symbol stored it: slots a and b are the
// source, c and d the target. Each output may be null.
bool TermManager::is_fp_cast(const Symbol* s, std::uint64_t* e1,
                             std::uint64_t* m1, std::uint64_t* e2,
                             std::uint64_t* m2) const {
  auto& fam = cast_families_[wf_fp_cast];
  auto it = fam.reverse.find(s);
  if (it == fam.reverse.end()) return false;
  if (e1 != nullptr) *e1 = it->second.a;
  if (m1 != nullptr) *m1 = it->second.b;
  if (e2 != nullptr) *e2 = it->second.c;
  if (m2 != nullptr) *m2 = it->second.d;
  return true;
}

// The bit-vector is the source here, so its width sits in slot b behind a zero, and the target
// format in c and d. The is_ method must read the same slots; changing the key layout in one place
// only would make it report wrong widths. Types are built after the cache lookup, so a hit skips
// them.
#define DRVK_DEFINE_FROM_BV(member, stem, tg)                               \
  const Symbol* TermManager::make_##member##_symbol(                        \
      std::uint64_t w, std::uint64_t e, std::uint64_t m) {                  \
    const FPFormatCast key{0, w, e, m};                                     \
    auto& fam = cast_families_[wf_##member];                                \
    if (const Symbol* found = fam.find(key)) return found;                  \
    const Type* a = get_bv_type(w);                                         \
    const Type* r = get_fp_type(e, m);                                      \
    return make_fp_cast_family_symbol(wf_##member, stem "_", SymbolTag::tg, \
                                      key, a, r, true);                     \
  }                                                                         \
  bool TermManager::is_##member(const Symbol* s, std::uint64_t* w,          \
                                std::uint64_t* e, std::uint64_t* m) const { \
    auto& fam = cast_families_[wf_##member];                                \
    auto it = fam.reverse.find(s);                                          \
    if (it == fam.reverse.end()) return false;                              \
    if (w != nullptr) *w = it->second.b;                                    \
    if (e != nullptr) *e = it->second.c;                                    \
    if (m != nullptr) *m = it->second.d;                                    \
    return true;                                                            \
  }
// The signed and unsigned conversions have equal keys and equal function types for the same
// widths. What keeps them apart is the separate family, the stem and the tag, so none of these may
// be shared between the two.
DRVK_DEFINE_FROM_BV(fp_from_sbv, "fpfromsbv", FP_FROM_SBV)
DRVK_DEFINE_FROM_BV(fp_from_ubv, "fpfromubv", FP_FROM_UBV)
#undef DRVK_DEFINE_FROM_BV

#define DRVK_DEFINE_TO_BV(member, stem, tg)                                 \
  const Symbol* TermManager::make_##member##_symbol(                        \
      std::uint64_t e, std::uint64_t m, std::uint64_t w) {                  \
    const FPFormatCast key{e, m, 0, w};                                     \
    auto& fam = cast_families_[wf_##member];                                \
    if (const Symbol* found = fam.find(key)) return found;                  \
    const Type* a = get_fp_type(e, m);                                      \
    const Type* r = get_bv_type(w);                                         \
    return make_fp_cast_family_symbol(wf_##member, stem "_", SymbolTag::tg, \
                                      key, a, r, true);                     \
  }                                                                         \
  bool TermManager::is_##member(const Symbol* s, std::uint64_t* e,          \
                                std::uint64_t* m, std::uint64_t* w) const { \
    auto& fam = cast_families_[wf_##member];                                \
    auto it = fam.reverse.find(s);                                          \
    if (it == fam.reverse.end()) return false;                              \
    if (e != nullptr) *e = it->second.a;                                    \
    if (m != nullptr) *m = it->second.b;                                    \
    if (w != nullptr) *w = it->second.d;                                    \
    return true;                                                            \
  }
DRVK_DEFINE_TO_BV(fp_to_sbv, "fptosbv", FP_TO_SBV)
DRVK_DEFINE_TO_BV(fp_to_ubv, "fptoubv", FP_TO_UBV)
#undef DRVK_DEFINE_TO_BV

const Symbol* TermManager::make_fp_as_ieeebv_symbol(std::uint64_t e,
                                                    std::uint64_t m) {
  // The target width follows from the format: (8, 23) gives the key {8, 23, 0, 32}. It is computed
  // before the lookup because it is part of the key, which means that a format whose width
  // overflows throws here.
  const FPFormatCast key{e, m, 0, ieee_width(e, m)};
  auto& fam = cast_families_[wf_fp_as_ieeebv];
  if (const Symbol* found = fam.find(key)) return found;
  const Type* a = get_fp_type(e, m);
  const Type* r = get_bv_type(key.d);
  // The last argument is false because the operation only views the value as bits and nothing is
  // rounded.
  return make_fp_cast_family_symbol(wf_fp_as_ieeebv, "fpasbv_",
                                    SymbolTag::FP_AS_IEEEBV, key, a, r, false);
}

// Only the format is reported. The bit-vector width needs no output of its own, as it is always e
// + m + 1.
bool TermManager::is_fp_as_ieeebv(const Symbol* s, std::uint64_t* e,
                                  std::uint64_t* m) const {
  auto& fam = cast_families_[wf_fp_as_ieeebv];
  auto it = fam.reverse.find(s);
  if (it == fam.reverse.end()) return false;
  if (e != nullptr) *e = it->second.a;
  if (m != nullptr) *m = it->second.b;
  return true;
}

const Symbol* TermManager::make_fp_from_ieeebv_symbol(std::uint64_t e,
                                                      std::uint64_t m) {
  // This is the mirror image of make_fp_as_ieeebv_symbol, with the bit-vector as the source:
  // format (8, 23) gives {0, 32, 8, 23}. Such a key can equal one used for a signed or unsigned
  // conversion, which is harmless as each family has its own maps.
  const FPFormatCast key{0, ieee_width(e, m), e, m};
  auto& fam = cast_families_[wf_fp_from_ieeebv];
  if (const Symbol* found = fam.find(key)) return found;
  const Type* a = get_bv_type(key.b);
  const Type* r = get_fp_type(e, m);
  return make_fp_cast_family_symbol(wf_fp_from_ieeebv, "fpfromieeebv_",
                                    SymbolTag::FP_FROM_IEEEBV, key, a, r,
                                    false);
}

// The format is the target in this family, so it is taken from slots c and d, unlike in
// is_fp_as_ieeebv, where it is in a and b.
bool TermManager::is_fp_from_ieeebv(const Symbol* s, std::uint64_t* e,
                                    std::uint64_t* m) const {
  auto& fam = cast_families_[wf_fp_from_ieeebv];
  auto it = fam.reverse.find(s);
  if (it == fam.reverse.end()) return false;
  if (e != nullptr) *e = it->second.c;
  if (m != nullptr) *m = it->second.d;
  return true;
}

// ---- Term constructors ----

TermManager::FPFormat TermManager::fp_format_of(const Term_* t) const {
  // The term constructors take the source format from the operand's type through this function, so
  // callers never pass it. The check doesn't depend on typecheck_enabled, because without a valid
  // format no symbol could be chosen.
  FPFormat f;
  if (!is_fp_type(t->get_type(), &f.exp_width, &f.mant_width)) {
    error err("type error. term ");
    err << t->to_shallow_str() << " is not a FP";
    throw err;
  }
  return f;
}

const Term_* TermManager::make_fp_app(
    const Symbol* s, const char* name,
    std::initializer_list<const Term_*> args) {
  return make_fixed(s, name, args);
}

// The format is read from the first operand alone. The symbol's type asks for the same format on
// both sides, so with a in FP(8, 23) the second operand has to be in FP(8, 23) too; no cast is
// inserted for mixed formats.
#define DRVK_FP_BINARY(member)                                               \
  const Term_* TermManager::make_##member(const Term_* a, const Term_* b) {  \
    const FPFormat f = fp_format_of(a);                                      \
    return make_bin(make_##member##_symbol(f.exp_width, f.mant_width), a, b, \
                    "make_" #member);                                        \
  }
DRVK_FP_BINARY(fp_equal)
DRVK_FP_BINARY(fp_lt)
DRVK_FP_BINARY(fp_le)
DRVK_FP_BINARY(fp_min)
DRVK_FP_BINARY(fp_max)
#undef DRVK_FP_BINARY

#define DRVK_FP_ROUNDED_BINARY(member)                                     \
  const Term_* TermManager::make_##member(const Term_* rm, const Term_* a, \
                                          const Term_* b) {                \
    const FPFormat f = fp_format_of(a);                                    \
    return make_fp_app(make_##member##_symbol(f.exp_width, f.mant_width),  \
                       "make_" #member, {rm, a, b});                       \
  }
DRVK_FP_ROUNDED_BINARY(fp_add)
DRVK_FP_ROUNDED_BINARY(fp_sub)
DRVK_FP_ROUNDED_BINARY(fp_mul)
DRVK_FP_ROUNDED_BINARY(fp_div)
#undef DRVK_FP_ROUNDED_BINARY

#define DRVK_FP_UNARY(member)                                             \
  const Term_* TermManager::make_##member(const Term_* t) {               \
    const FPFormat f = fp_format_of(t);                                   \
    return make_fp_app(make_##member##_symbol(f.exp_width, f.mant_width), \
                       "make_" #member, {t});                             \
  }
DRVK_FP_UNARY(fp_neg)
DRVK_FP_UNARY(fp_abs)
DRVK_FP_UNARY(fp_isnan)
DRVK_FP_UNARY(fp_isinf)
DRVK_FP_UNARY(fp_iszero)
DRVK_FP_UNARY(fp_issubnormal)
DRVK_FP_UNARY(fp_isnormal)
DRVK_FP_UNARY(fp_isneg)
DRVK_FP_UNARY(fp_ispos)
#undef DRVK_FP_UNARY

const Term_* TermManager::make_fp_sqrt(const Term_* rm, const Term_* t) {
  // The format must come from t and not from rm, whose type is the rounding mode type and would be
  // rejected by fp_format_of.
  const FPFormat f = fp_format_of(t);
  return make_fp_app(make_fp_sqrt_symbol(f.exp_width, f.mant_width),
                     "make_fp_sqrt", {rm, t});
}

const Term_* TermManager::make_fp_round_to_int(const Term_* rm,
                                               const Term_* t) {
  const FPFormat f = fp_format_of(t);
  return make_fp_app(make_fp_round_to_int_symbol(f.exp_width, f.mant_width),
                     "make_fp_round_to_int", {rm, t});
}

// The caller names just the target format; the source format is that of t. The argument list
// starts with rm because the cast symbol's type has the rounding mode in front.
const Term_* TermManager::make_fp_cast(std::uint64_t e2, std::uint64_t m2,
                                       const Term_* rm, const Term_* t) {
  const FPFormat f = fp_format_of(t);
  return make_fp_app(make_fp_cast_symbol(f.exp_width, f.mant_width, e2, m2),
                     "make_fp_cast", {rm, t});
}

// The order of the widths changes on the way: the term constructor takes the target format first,
// while the symbol maker wants source before target. For a 32-bit t and target (8, 23) the symbol
// call is (32, 8, 23).
const Term_* TermManager::make_fp_from_sbv(std::uint64_t e, std::uint64_t m,
                                           const Term_* rm, const Term_* t) {
  const std::uint64_t w = bv_width_of(t, " is not a BV");
  return make_fp_app(make_fp_from_sbv_symbol(w, e, m), "make_fp_from_sbv",
                     {rm, t});
}

const Term_* TermManager::make_fp_from_ubv(std::uint64_t e, std::uint64_t m,
                                           const Term_* rm, const Term_* t) {
  const std::uint64_t w = bv_width_of(t, " is not a BV");
  return make_fp_app(make_fp_from_ubv_symbol(w, e, m), "make_fp_from_ubv",
                     {rm, t});
}

// Here w is the width of the result and has to be given, as t fixes only the source format. It
// moves to the last place in the symbol call, behind the format.
const Term_* TermManager::make_fp_to_sbv(std::uint64_t w, const Term_* rm,
                                         const Term_* t) {
  const FPFormat f = fp_format_of(t);
  return make_fp_app(make_fp_to_sbv_symbol(f.exp_width, f.mant_width, w),
                     "make_fp_to_sbv", {rm, t});
}

const Term_* TermManager::make_fp_to_ubv(std::uint64_t w, const Term_* rm,
                                         const Term_* t) {
  const FPFormat f = fp_format_of(t);
  return make_fp_app(make_fp_to_ubv_symbol(f.exp_width, f.mant_width, w),
                     "make_fp_to_ubv", {rm, t});
}

// The result is a bit-vector of e + m + 1 bits, so a term of FP(8, 23) gives 32 bits. It needs no
// rounding mode.
const Term_* TermManager::make_fp_as_ieeebv(const Term_* t) {
  const FPFormat f = fp_format_of(t);
  return make_fp_app(make_fp_as_ieeebv_symbol(f.exp_width, f.mant_width),
                     "make_fp_as_ieeebv", {t});
}

const Term_* TermManager::make_fp_from_ieeebv(std::uint64_t e, std::uint64_t m,
                                              const Term_* t) {
  std::uint64_t w;
  // The width of t can't tell the format, since (8, 23) and (11, 20) both take 32 bits, so the
  // caller states the format and only the total is checked here, even with typecheck_enabled off.
  // The first test must stay in front: w has no value unless t is a bit-vector.
  if (!is_bv_type(t->get_type(), &w) || w != ieee_width(e, m)) {
    error err("type error. term ");
    err << t->to_shallow_str() << " is not of the correct BV type";
    throw err;
  }
  return make_fp_app(make_fp_from_ieeebv_symbol(e, m), "make_fp_from_ieeebv",
                     {t});
}

// ---- Numbers ----

namespace {

// The IEEE pattern of format (e, m) with the given sign, an all-ones
// exponent and the given significand field.
QNumber special_pattern(std::uint64_t e, std::uint64_t m, bool negative,
                        long significand) {
  // The fields from the top are one sign bit, e exponent bits and m significand bits. In format
  // (2, 2) the exponent is 3, shifted left by 2 to 12, and the sign bit is worth 2^4 = 16. Plus
  // infinity is therefore 12, minus infinity 28 and the canonical NaN 12 + 1 + 16 = 29.
  QNumber exp_ones = BVNumber::pow2(e) - 1;
  QNumber bits;
  BVNumber::bit_left_shift(exp_ones, m, &bits);
  // Plain addition can set the fields because they don't overlap. This holds as long as the
  // significand is below 2^m; the callers pass 0 or 1.
  bits += QNumber(significand);
  if (negative) bits += BVNumber::pow2(e + m);
  return bits;
}

bool is_nan_pattern(const QNumber& bits, std::uint64_t e, std::uint64_t m) {
  // trim changes its argument in place, so it works on a copy and the full pattern is still there
  // for the exponent.
  QNumber significand = bits;
  BVNumber::trim(significand, m);
  QNumber exponent = BVNumber::bit_right_shift(bits, m);
  // After the shift the sign bit still sits above the exponent and has to be cut off. For 29 in
  // format (2, 2) the shift gives 7 and the trim 3, so NaNs of either sign are found.
  BVNumber::trim(exponent, e);
  // An all-ones exponent alone isn't enough, as the infinities have it too. In format (2, 2) the
  // pattern 13 has significand 1 and is a NaN, while 12 has significand 0 and is plus infinity.
  return significand.sign() != 0 && exponent == BVNumber::pow2(e) - 1;
}

}  // namespace

const Term_* TermManager::make_fp_bits_number(const QNumber& bits,
                                              std::uint64_t e,
                                              std::uint64_t m) {
  // The width is needed by the NaN test as well as by the checks, so it is computed in either
  // mode, and its overflow error is thrown in either mode.
  const std::uint64_t w = ieee_width(e, m);
  if (typecheck_enabled) {
    if (!bits.is_integer()) {
      error err("can't make a FP number from a fractional number: ");
      err << bits.to_str();
      throw err;
    }
    if (bits.sign() < 0) {
      error err("can't make a FP number from a negative number: ");
      err << bits.to_str();
      throw err;
    }
    if (!bits.fits(w)) {
      error err("the number ");
      err << bits << " doesn't fit in " << w << " bits";
      throw err;
    }
  }
  // SMT-LIB has one NaN per sort: every NaN pattern names the canonical one
  // (sign 1, exponent all ones, significand 1).
  QNumber pattern = bits;
  // The three conditions repeat the checks above because those are skipped when typecheck_enabled
  // is off. is_nan_pattern takes the number apart by shifting and trimming, which has a meaning
  // only for a non-negative integer of at most w bits.
  if (bits.is_integer() && bits.sign() >= 0 && bits.fits(w) &&
      is_nan_pattern(bits, e, m)) {
    // In format (2, 2) the patterns 13, 14, 15, 30 and 31 all become 29. Without this step equal
    // NaN values would be different terms.
    pattern = special_pattern(e, m, true, 1);
  }
  reset_name_buf();
  // The name is made from the pattern after the NaN step, so every NaN of a format ends up at the
  // same symbol, "29_2_2" for format (2, 2). Including the format keeps equal bits of different
  // formats apart.
  name_buf_ << pattern << '_' << e << '_' << m;
  const std::string name = reset_name_buf();
  const Type* ft = get_fp_type(e, m);
  // The signature serves as the cache for FP numbers: a later request for the same pattern and
  // format finds the symbol by name. The numeric value is recorded once, when the symbol is first
  // added.
  const Symbol* s = signature_->get_symbol(name.c_str());
  if (s == nullptr) {
    s = signature_->add_symbol(name.c_str(), ft);
    set_number_value(s, pattern);
  } else if (s->get_type() != ft) {
    error err("a symbol for ");
    err << name << " already exists, but it has the wrong type: "
        << s->get_type()->to_str();
    throw err;
  }
  return term_bank_->make_term(s, nullptr);
}

const Term_* TermManager::make_fp_rat_number(const QNumber& value,
                                             std::uint64_t e, std::uint64_t m,
                                             const Term_* rm) {
  // Rounding is carried out right now, so the mode must be one of the four known constants. A term
  // with any other head symbol, even one of the rounding mode type, has no mode to compute with
  // and ends in the error below.
  const Symbol* s = rm->get_symbol();
  IEEEFloat::rounding_mode mode;
  if (s == fprounding_even_) {
    mode = IEEEFloat::ROUND_EVEN;
  } else if (s == fprounding_zero_) {
    mode = IEEEFloat::ROUND_ZERO;
  } else if (s == fprounding_plus_inf_) {
    mode = IEEEFloat::ROUND_PLUS_INF;
  } else if (s == fprounding_minus_inf_) {
    mode = IEEEFloat::ROUND_MINUS_INF;
  } else {
    error err("unsupported rounding mode: ");
    err << rm->to_shallow_str();
    throw err;
  }
  // The rational is rounded to the format first and only its bit pattern is passed on, so the
  // number shares its symbol with one built directly from bits. The value 1 in format (2, 2) is
  // exact in every mode: biased exponent 1 and significand 0 give pattern 4 and the name "4_2_2".
  const IEEEFloat v = IEEEFloat::from_number(value, FPFormat(e, m), mode);
  return make_fp_bits_number(v.get_bits(), e, m);
}

const Term_* TermManager::make_fp_plus_inf(std::uint64_t e, std::uint64_t m) {
  return make_fp_bits_number(special_pattern(e, m, false, 0), e, m);
}

const Term_* TermManager::make_fp_minus_inf(std::uint64_t e, std::uint64_t m) {
  return make_fp_bits_number(special_pattern(e, m, true, 0), e, m);
}

// The pattern is already the canonical one, so make_fp_bits_number leaves it as it is, and the
// term is the same one that any other NaN pattern of the format leads to.
const Term_* TermManager::make_fp_nan(std::uint64_t e, std::uint64_t m) {
  return make_fp_bits_number(special_pattern(e, m, true, 1), e, m);
}

}  // namespace drvk
