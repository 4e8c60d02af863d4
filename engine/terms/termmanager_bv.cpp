// Bit-vector types, operator families, term constructors and numbers of the
// term manager.
//
// Every operator symbol is indexed (per width, per amount and width, per
// bit range) and cached in a forward cache (index to symbol) and a reverse
// cache (symbol to index), so recognising an operator never parses a name.
// The constructors test only the operand that selects the symbol; the other
// operands are checked by the term-creation path when checking is on.

#include "engine/terms/termmanager.h"

#include <charconv>
#include <string>

#include "engine/terms/termbank.h"

namespace drvk {

// Maps a width to the simple type named by its decimal digits, so 8 gives the type "8". The two
// tables are filled together: width_to_type_ answers the next call, and type_to_width_ lets
// get_width_from_type go back. Refused widths never enter the tables, so the lookup can come
// before the range test.
const Type* TermManager::get_type_from_width(std::uint64_t w) {
  auto it = width_to_type_.find(w);
  if (it != width_to_type_.end()) return it->second;
  // Widths are 32-bit in the operator indices and the bit-blasters.
  if (w == 0 || w > 0xffffffffu) {
    error err("invalid bit-vector width: ");
    err << w;
    throw err;
  }
  reset_name_buf();
  name_buf_ << w;
  const Type* t = type_universe_->make_type(reset_name_buf());
  width_to_type_[w] = t;
  type_to_width_[t] = w;
  return t;
}

// A bit-vector type is the pair (bit-vector base, width type). The width type is fetched first, so
// an invalid width throws before tmp_types_ is touched. make_bv_number compares the result by
// pointer, which relies on make_type returning the same object for the same components.
const Type* TermManager::get_bv_type(std::uint64_t w) {
  const Type* wt = get_type_from_width(w);
  tmp_types_.clear();
  tmp_types_.push_back(bv_base_type_);
  tmp_types_.push_back(wt);
  return type_universe_->make_type(tmp_types_);
}

// Expects the width component of a bit-vector type, not the bit-vector type itself. Zero means
// that t is no known width type; it cannot be mistaken for a width because get_type_from_width
// refuses 0.
std::uint64_t TermManager::get_width_from_type(const Type* t) const {
  auto it = type_to_width_.find(t);
  return it == type_to_width_.end() ? 0 : it->second;
}

namespace {

// w1 + w2, rejecting a sum that does not fit 64 bits.
std::uint64_t add_widths(std::uint64_t w1, std::uint64_t w2) {
  // Unsigned addition wraps modulo 2^64, so a wrapped sum is smaller than either operand: 2^64 - 1
  // plus 1 gives 0, which is below w1.
  if (w1 + w2 < w1) {
    TermManager::error err("bit-vector width overflow: ");
    err << w1 << " + " << w2;
    throw err;
  }
  return w1 + w2;
}

}  // namespace

// Finds or creates a symbol of a family indexed by width alone. All arguments have the type of
// width w, and a null result stands for that same type. Any other result type has to be built by
// the caller beforehand.
const Symbol* TermManager::make_bv_symbol(const char* stem, SymbolTag::tag tag,
                                          std::uint64_t w, std::size_t arity,
                                          SymbolFamily<std::uint64_t>& family,
                                          const Type* result) {
  if (const Symbol* found = family.find(w)) return found;
  // get_bv_type clears and refills tmp_types_, so it must run before the list for the function
  // type is started; a call in between would destroy the components collected so far. With arity 2
  // and w = 8 the list holds the application type, the 8-bit type twice, then the result.
  const Type* s = get_bv_type(w);
  if (result == nullptr) result = s;
  tmp_types_.clear();
  tmp_types_.push_back(type_universe_->get_application_type());
  for (std::size_t i = 0; i < arity; ++i) tmp_types_.push_back(s);
  tmp_types_.push_back(result);
  const Type* ft = type_universe_->make_type(tmp_types_);
  reset_name_buf();
  name_buf_ << stem << '_' << w;
  const std::string name = reset_name_buf();
  const Symbol* sym = add_interpreted_symbol(name.c_str(), ft, tag);
  // Both directions have to be recorded: forward prevents a second creation, and reverse is what
  // is_bv_symbol consults, so a symbol missing there would not be recognised.
  family.reverse[sym] = w;
  family.forward[w] = sym;
  return sym;
}

// Follows the same scheme for families with a second number n. Only w determines the argument
// type; n enters the key and the name, so (1, 8) and (2, 8) are distinct symbols over the same
// 8-bit argument.
const Symbol* TermManager::make_bv_symbol(const char* stem, SymbolTag::tag tag,
                                          std::uint64_t n, std::uint64_t w,
                                          std::size_t arity,
                                          SymbolFamily<BVIndex1>& family,
                                          const Type* result) {
  const BVIndex1 key{n, w};
  if (const Symbol* found = family.find(key)) return found;
  const Type* s = get_bv_type(w);
  if (result == nullptr) result = s;
  tmp_types_.clear();
  tmp_types_.push_back(type_universe_->get_application_type());
  for (std::size_t i = 0; i < arity; ++i) tmp_types_.push_back(s);
  tmp_types_.push_back(result);
  const Type* ft = type_universe_->make_type(tmp_types_);
  reset_name_buf();
  name_buf_ << stem << '_' << n << '_' << w;
  const std::string name = reset_name_buf();
  const Symbol* sym = add_interpreted_symbol(name.c_str(), ft, tag);
  family.reverse[sym] = key;
  family.forward[key] = sym;
  return sym;
}

// Presence in the reverse cache is the whole test; the tag is not consulted. w may be null, and
// its target is left unwritten when the answer is false.
bool TermManager::is_bv_symbol(const SymbolFamily<std::uint64_t>& family,
                               const Symbol* s, std::uint64_t* w) {
  auto it = family.reverse.find(s);
  if (it == family.reverse.end()) return false;
  if (w != nullptr) *w = it->second;
  return true;
}

bool TermManager::is_bv_symbol(const SymbolFamily<BVIndex1>& family,
                               const Symbol* s, std::uint64_t* n,
                               std::uint64_t* w) {
  auto it = family.reverse.find(s);
  if (it == family.reverse.end()) return false;
  if (n != nullptr) *n = it->second.a;
  if (w != nullptr) *w = it->second.b;
  return true;
}

// The three outputs follow the order in which the key was stored: both operand widths and their
// sum for concatenation, and msb, lsb and operand width for extraction.
bool TermManager::is_bv_symbol(const SymbolFamily<BVIndex2>& family,
                               const Symbol* s, std::uint64_t* a,
                               std::uint64_t* b, std::uint64_t* c) {
  auto it = family.reverse.find(s);
  if (it == family.reverse.end()) return false;
  if (a != nullptr) *a = it->second.a;
  if (b != nullptr) *b = it->second.b;
  if (c != nullptr) *c = it->second.c;
  return true;
}

// Symbol constructors and recognisers of the width families. Comparisons
// give Bool, bvcomp a one-bit vector, the conversions to integers Int; not
// and neg and the conversions take one argument.
#define DRVK_DEFINE_WIDTH_FAMILY(member, stem, tg)                           \
  const Symbol* TermManager::make_##member##_symbol(std::uint64_t w) {       \
    const SymbolTag::tag tag = SymbolTag::tg;                                \
    std::size_t arity = 2;                                                   \
    const Type* result = nullptr;                                            \
    switch (tag) {                                                           \
      case SymbolTag::BV_NOT:                                                \
      case SymbolTag::BV_NEG:                                                \
        arity = 1;                                                           \
        break;                                                               \
      case SymbolTag::BV_ULT:                                                \
      case SymbolTag::BV_SLT:                                                \
      case SymbolTag::BV_ULE:                                                \
      case SymbolTag::BV_SLE:                                                \
        result = bool_type_;                                                 \
        break;                                                               \
      case SymbolTag::BV_COMP:                                               \
        result = get_bv_type(1);                                             \
        break;                                                               \
      case SymbolTag::INT_FROM_SBV:                                          \
      case SymbolTag::INT_FROM_UBV:                                          \
        arity = 1;                                                           \
        result = int_type_;                                                  \
        break;                                                               \
      default:                                                               \
        break;                                                               \
    }                                                                        \
    if (tag == SymbolTag::INT_TO_BV) {                                       \
      auto& fam = width_families_[wf_int_to_bv];                             \
      if (const Symbol* found = fam.find(w)) return found;                   \
      const Type* bv = get_bv_type(w);                                       \
      const Type* ft = make_function_type({int_type_}, bv);                  \
      reset_name_buf();                                                      \
      name_buf_ << "int2bv_" << w;                                           \
      const std::string name = reset_name_buf();                             \
      const Symbol* sym = add_interpreted_symbol(name.c_str(), ft, tag);     \
      fam.reverse[sym] = w;                                                  \
      fam.forward[w] = sym;                                                  \
      return sym;                                                            \
    }                                                                        \
    return make_bv_symbol(stem, tag, w, arity, width_families_[wf_##member], \
                          result);                                           \
  }                                                                          \
  bool TermManager::is_##member(const Symbol* s, std::uint64_t* w) const {   \
    return is_bv_symbol(width_families_[wf_##member], s, w);                 \
  }
// The conversion from Int has its own path because make_bv_symbol gives all arguments the type of
// width w. For the other operators the switch settles arity and result first; the one-bit result
// of bvcomp must be ready before make_bv_symbol starts its list, as get_bv_type reuses tmp_types_.
// Operators without a case keep two arguments and a result of width w.
DRVK_BV_WIDTH_FAMILIES(DRVK_DEFINE_WIDTH_FAMILY)
#undef DRVK_DEFINE_WIDTH_FAMILY

std::uint64_t TermManager::bv_width_of(const Term_* t,
                                       const char* msg_tail) const {
  // w is read only after is_bv_type has accepted the type; the other path throws. The test does
  // not depend on typecheck_enabled, since without a width the caller could not choose a symbol.
  std::uint64_t w;
  if (!is_bv_type(t->get_type(), &w)) {
    error err("type error. term ");
    err << t->to_shallow_str() << msg_tail;
    throw err;
  }
  return w;
}

const Term_* TermManager::make_bv_unary(const Symbol* s, const Term_* t,
                                        const char* name) {
  tmp_args_.clear();
  tmp_args_.push_back(t);
  op_name_ = name;
  return make_term(s, tmp_args_);
}

// Extensions add `n` bits; rotations keep the width.
#define DRVK_DEFINE_INDEX1_FAMILY(member, stem, tg)                          \
  const Symbol* TermManager::make_##member##_symbol(std::uint64_t n,         \
                                                    std::uint64_t w) {       \
    const SymbolTag::tag tag = SymbolTag::tg;                                \
    const bool extends =                                                     \
        tag == SymbolTag::BV_ZEXT || tag == SymbolTag::BV_SEXT;              \
    auto& fam = index1_families_[wf_##member];                               \
    if (const Symbol* found = fam.find(BVIndex1{n, w})) return found;        \
    const Type* result = extends ? get_bv_type(add_widths(w, n)) : nullptr;  \
    return make_bv_symbol(stem, tag, n, w, 1, fam, result);                  \
  }                                                                          \
  bool TermManager::is_##member(const Symbol* s, std::uint64_t* n,           \
                                std::uint64_t* w) const {                    \
    return is_bv_symbol(index1_families_[wf_##member], s, n, w);             \
  }                                                                          \
  const Term_* TermManager::make_##member(std::uint64_t n, const Term_* t) { \
    const std::uint64_t w = bv_width_of(t, "is not a bit-vector");           \
    return make_bv_unary(make_##member##_symbol(n, w), t, "make_" #member);  \
  }
// Extending an 8-bit term by n = 24 looks up {24, 8} and, on a miss, builds a result of width 8 +
// 24 = 32. add_widths refuses a sum that wraps 64 bits, and get_bv_type refuses one above
// 0xffffffff. Rotations pass a null result, which make_bv_symbol replaces by the operand type.
DRVK_BV_INDEX1_FAMILIES(DRVK_DEFINE_INDEX1_FAMILY)
#undef DRVK_DEFINE_INDEX1_FAMILY

const Symbol* TermManager::make_bv_concat_symbol(std::uint64_t w1,
                                                 std::uint64_t w2) {
  // The third field is derived from the other two: widths 8 and 24 give the key {8, 24, 32}, the
  // name bvconcat_8_24 and a 32-bit result. The sum is needed for the key, so an overflowing pair
  // throws before the lookup.
  const BVIndex2 key{w1, w2, add_widths(w1, w2)};
  if (const Symbol* found = bv_concat_.find(key)) return found;
  const Type* a = get_bv_type(w1);
  const Type* b = get_bv_type(w2);
  const Type* r = get_bv_type(key.c);
  const Type* ft = make_function_type({a, b}, r);
  reset_name_buf();
  name_buf_ << "bvconcat_" << w1 << '_' << w2;
  const std::string name = reset_name_buf();
  const Symbol* s =
      add_interpreted_symbol(name.c_str(), ft, SymbolTag::BV_CONCAT);
  bv_concat_.reverse[s] = key;
  bv_concat_.forward[key] = s;
  return s;
}

bool TermManager::is_bv_concat(const Symbol* s, std::uint64_t* w1,
                               std::uint64_t* w2) const {
  return is_bv_symbol(bv_concat_, s, w1, w2, nullptr);
}

// w is the operand's width, and the result has msb - lsb + 1 bits: [7:4] of a 16-bit operand gives
// 4 bits and the name bvextract_7_4_16. Callers supply msb below w, which make_bv_extract
// establishes first; here only the order of the bounds is tested.
const Symbol* TermManager::make_bv_extract_symbol(std::uint64_t msb,
                                                  std::uint64_t lsb,
                                                  std::uint64_t w) {
  const BVIndex2 key{msb, lsb, w};
  if (msb < lsb) {  // the result width msb - lsb + 1 would wrap around
    error err("bv extraction of an empty range: [");
    err << msb << ":" << lsb << "]";
    throw err;
  }
  if (const Symbol* found = bv_extract_.find(key)) return found;
  const Type* a = get_bv_type(w);
  const Type* r = get_bv_type(msb - lsb + 1);
  const Type* ft = make_function_type({a}, r);
  reset_name_buf();
  name_buf_ << "bvextract_" << msb << '_' << lsb << '_' << w;
  const std::string name = reset_name_buf();
  const Symbol* s =
      add_interpreted_symbol(name.c_str(), ft, SymbolTag::BV_EXTRACT);
  bv_extract_.reverse[s] = key;
  bv_extract_.forward[key] = s;
  return s;
}

bool TermManager::is_bv_extract(const Symbol* s, std::uint64_t* msb,
                                std::uint64_t* lsb, std::uint64_t* w) const {
  return is_bv_symbol(bv_extract_, s, msb, lsb, w);
}

// Both operands are tested, unlike in the binary constructors generated below, because both widths
// index the symbol. The widths may differ.
const Term_* TermManager::make_bv_concat(const Term_* a, const Term_* b) {
  const std::uint64_t w1 = bv_width_of(a, " is not  a bit vector");
  const std::uint64_t w2 = bv_width_of(b, " is not  a bit vector");
  return make_bin(make_bv_concat_symbol(w1, w2), a, b, "make_bv_concat");
}

const Term_* TermManager::make_bv_extract(std::uint64_t msb, std::uint64_t lsb,
                                          const Term_* t) {
  if (msb < lsb) {
    error err("bv extraction of an empty range: [");
    err << msb << ":" << lsb << "]";
    throw err;
  }
  const std::uint64_t w = bv_width_of(t, " is not a bit-vector");
  // Together with the earlier order test this also bounds lsb, since lsb <= msb < w. For w = 8 the
  // highest accepted msb is 7, and [7:0] selects the whole operand.
  if (msb >= w) {
    error err("range too large in bv extraction. arg has width ");
    err << w << ", but range is [" << msb << ":" << lsb << "]";
    throw err;
  }
  return make_bv_unary(make_bv_extract_symbol(msb, lsb, w), t,
                       "make_bv_extract");
}

const Term_* TermManager::make_bv_not(const Term_* t) {
  const std::uint64_t w = bv_width_of(t, "is not a bit-vector");
  return make_bv_unary(make_bv_not_symbol(w), t, "make_bv_not");
}

const Term_* TermManager::make_bv_neg(const Term_* t) {
  const std::uint64_t w = bv_width_of(t, "is not a bit-vector");
  return make_bv_unary(make_bv_neg_symbol(w), t, "make_bv_neg");
}

// Only the first operand supplies the width; b goes to make_bin without its type being examined
// here. Each use needs a symbol constructor whose name contains op, as pasted below.
#define DRVK_DEFINE_BV_BINARY(op)                                          \
  const Term_* TermManager::make_bv_##op(const Term_* a, const Term_* b) { \
    const std::uint64_t w = bv_width_of(a, " is not a bit vector");        \
    return make_bin(make_bv_##op##_symbol(w), a, b, "make_bv_" #op);       \
  }
// The words and, or and xor are operator spellings in C++, but here they are only pasted into
// identifiers such as make_bv_and or turned into strings, so they work as macro arguments.
DRVK_DEFINE_BV_BINARY(and)
DRVK_DEFINE_BV_BINARY(or)
DRVK_DEFINE_BV_BINARY(xor)
DRVK_DEFINE_BV_BINARY(ult)
DRVK_DEFINE_BV_BINARY(slt)
DRVK_DEFINE_BV_BINARY(ule)
DRVK_DEFINE_BV_BINARY(sle)
DRVK_DEFINE_BV_BINARY(comp)
DRVK_DEFINE_BV_BINARY(add)
DRVK_DEFINE_BV_BINARY(sub)
DRVK_DEFINE_BV_BINARY(mul)
DRVK_DEFINE_BV_BINARY(udiv)
DRVK_DEFINE_BV_BINARY(sdiv)
DRVK_DEFINE_BV_BINARY(urem)
DRVK_DEFINE_BV_BINARY(srem)
DRVK_DEFINE_BV_BINARY(lshl)
DRVK_DEFINE_BV_BINARY(lshr)
DRVK_DEFINE_BV_BINARY(ashr)
#undef DRVK_DEFINE_BV_BINARY

const Term_* TermManager::make_int_to_bv(std::uint64_t w, const Term_* t) {
  // An Int operand carries no width, so the caller has to supply w. A width of 0 or above
  // 0xffffffff throws while the symbol is being built.
  return make_bv_unary(make_int_to_bv_symbol(w), t, "make_int_to_bv");
}

// The result type Int says nothing about the operand, so there is a separate conversion symbol for
// each operand width.
const Term_* TermManager::make_int_from_sbv(const Term_* t) {
  const std::uint64_t w = bv_width_of(t, " is not a bit vector");
  return make_bv_unary(make_int_from_sbv_symbol(w), t, "make_int_fromsbv");
}

const Term_* TermManager::make_int_from_ubv(const Term_* t) {
  const std::uint64_t w = bv_width_of(t, " is not a bit vector");
  return make_bv_unary(make_int_from_ubv_symbol(w), t, "make_int_fromubv");
}

// A number is a constant whose symbol is named after value and width, so the same pair leads back
// to the same symbol through the signature. Fractional, negative and oversized values are refused
// only while typecheck_enabled is set; otherwise the caller has to guarantee these conditions.
const Term_* TermManager::make_bv_number(const QNumber& value,
                                         std::uint64_t w) {
  if (typecheck_enabled) {
    if (!value.is_integer()) {
      error err("can't make a bv number from a fractional number: ");
      err << value.to_str();
      throw err;
    }
    if (value.sign() < 0) {
      error err("can't make a bv number from a negative number: ");
      err << value.to_str();
      throw err;
    }
    if (!value.fits(w)) {
      error err("the number ");
      err << value << " doesn't fit in " << w << " bits";
      throw err;
    }
  }
  // The name is the value in decimal, '_' and the width.
  char buf[48];
  std::string name;
  // A 64-bit long takes at most 20 characters with its sign, the separator one, and the width at
  // most 20. That makes 41, so both conversions fit in buf and need no error check. Value 5 with
  // width 8 becomes "5_8". to_chars writes no terminator, hence the explicit end in assign.
  if (value.fits_long()) {
    char* end = std::to_chars(buf, buf + 20, value.get_long()).ptr;
    *end++ = '_';
    end = std::to_chars(end, buf + sizeof buf, w).ptr;
    name.assign(buf, end);
  } else {
    // Values beyond long go through the stream but keep the same form. A given value takes the
    // same branch each time, so its name stays stable between calls.
    reset_name_buf();
    name_buf_ << value << '_' << w;
    name = reset_name_buf();
  }
  const Symbol* s = signature_->get_symbol(name.c_str());
  // An invalid width throws here, before a symbol is added to the signature.
  const Type* bt = get_bv_type(w);
  if (s == nullptr) {
    s = signature_->add_symbol(name.c_str(), bt);
    // The value is attached once, at creation; later calls find the symbol by name and skip this
    // step.
    set_number_value(s, value);
  } else if (s->get_type() != bt) {
    // The name may already belong to a symbol of another type. Using that symbol would yield a
    // term whose type is not the requested bit-vector type.
    error err("a symbol for ");
    err << name << " already exists, but it has the wrong type: "
        << s->get_type()->to_str();
    throw err;
  }
  return term_bank_->make_term(s, nullptr);
}

const Term_* TermManager::make_bv_number(int value, std::uint64_t w) {
  return make_bv_number(QNumber(static_cast<long>(value)), w);
}

}  // namespace drvk
