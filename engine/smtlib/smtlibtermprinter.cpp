/*
 * Writes terms, sorts and symbols as SMT-LIB text in version 1 or 2, sharing repeated subterms
 * through let or define-fun. Two paths lead to the output: the base class drives the print hooks
 * term by term, while print_atom runs its own task stack and binds shared subterms where their
 * variables are in scope. Both take spellings from the to_smtlib overloads, which cache symbol and
 * sort names. open_lets ties the pieces together: open_let leaves one parenthesis open and counts
 * it, and print_end, or the end of a quantifier, closes it. The version 2 printer replaces the
 * hooks to support definitions, annotations and incremental tracing.
 */
#include "engine/smtlib/smtlibtermprinter.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <ostream>
#include <sstream>

#include "engine/smtlib/smtlibtermparser.h"
#include "engine/terms/sort.h"
#include "engine/terms/termmanager.h"
#include "engine/terms/termvisitor.h"
#include "engine/utils/ieeefloat.h"
#include "engine/utils/numbers.h"

namespace drvk {

namespace {

bool is_plain(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
      (c >= '0' && c <= '9')) {
    return true;
  }
  // strchr also matches the terminating null of its string, so c == 0 needs the separate test.
  return std::strchr("~!@$%^&*_-+=<>.?/", c) != nullptr && c != '\0';
}

// The words the SMT-LIB 2 scanner reads as reserved: a name equal to one
// must be written in bars to read back as a name.
bool is_reserved_word(const std::string& n) {
  static const char* const kWords[] = {
      "as",
      "_",
      "let",
      "!",
      "forall",
      "exists",
      "set-logic",
      "declare-sort",
      "define-sort",
      "declare-fun",
      "declare-const",
      "define-fun",
      "define-const",
      "push",
      "pop",
      "assert",
      "check-sat",
      "get-assertions",
      "get-unsat-core",
      "get-proof",
      "set-option",
      "get-info",
      "set-info",
      "get-assignment",
      "get-model",
      "get-value",
      "exit",
      "check-sat-assuming",
      "check-sat-assumptions",
      "get-unsat-assumptions",
      "reset-assertions",
      "get-interpolant",
      "check-allsat",
      ".internal-parse-terms",
      "minimize",
      "maximize",
      "minmax",
      "maxmin",
      "assert-soft",
      "get-objectives",
      "load-objective-model",
  };
  for (const char* w : kWords) {
    if (n == w) return true;
  }
  return false;
}

// An array sort has exactly three components: the array base type, the index sort and the element
// sort. Either output may be null, and neither is written when the answer is false.
bool is_array_sort(TermManager* mgr, const Type* t, const Type** index,
                   const Type** element) {
  if (t->is_simple() || t->get_num_components() != 3 ||
      t->get_component(0) != mgr->get_array_base_type()) {
    return false;
  }
  if (index != nullptr) *index = t->get_component(1);
  if (element != nullptr) *element = t->get_component(2);
  return true;
}

// A sort name in bars; the reader's name of the empty symbol, ||, stands as
// it is.
std::string barred(const std::string& name) {
  return name == "||" ? name : "|" + name + "|";
}

// Operators that print_atom repeats more readily: a shared term with one of these tags gets a
// label from four uses on, other applications from two.
bool is_arith_tag(SymbolTag::tag g) {
  using S = SymbolTag;
  switch (g) {
    case S::PLUS:
    case S::TIMES:
    case S::DIVIDE:
    case S::FLOOR:
    case S::BV_NEG:
    case S::BV_ADD:
    case S::BV_SUB:
    case S::BV_MUL:
    case S::BV_UDIV:
    case S::BV_SDIV:
    case S::BV_UREM:
    case S::BV_SREM:
    case S::BV_LSHL:
    case S::BV_LSHR:
    case S::BV_ASHR:
    case S::BV_ROL:
    case S::BV_ROR:
    case S::BV_ZEXT:
    case S::BV_SEXT:
    case S::FP_NEG:
    case S::FP_ADD:
    case S::FP_SUB:
    case S::FP_MUL:
    case S::FP_DIV:
    case S::FP_SQRT:
    case S::FP_ABS:
    case S::FP_MIN:
    case S::FP_MAX:
    case S::FP_CAST:
    case S::FP_ROUND_TO_INT:
    case S::FP_FROM_SBV:
    case S::FP_FROM_UBV:
    case S::FP_TO_SBV:
    case S::FP_TO_UBV:
    case S::FP_AS_IEEEBV:
      return true;
    default:
      return false;
  }
}

// Gives labelled terms a fixed order by id. Bindings are opened in this order, so a definition can
// refer to the labels of terms that come before it.
bool print_atom_lt(const Term_* a, const Term_* b) {
  return a->get_id() < b->get_id();
}

}  // namespace

SmtLibTermPrinter::SmtLibTermPrinter(bool v1, TermManager* mgr,
                                     Configuration::Printer* c,
                                     const std::string& lg,
                                     const std::string& st)
    : TermPrinter(mgr, c), smtlib1(v1), logic(lg), status(st) {
  using S = SymbolTag;
  // Seeds the name caches that the to_smtlib overloads consult first. Bool and RoundingMode are
  // left out for version 1, so asking for their names there reaches the code that throws.
  type_names[mgr->get_real_type()] = "Real";
  type_names[mgr->get_int_type()] = "Int";
  if (!smtlib1) {
    type_names[mgr->get_bool_type()] = "Bool";
    type_names[mgr->get_fprounding_type()] = "RoundingMode";
  }
  symbol_names[mgr->get_true_symbol()] = "true";
  symbol_names[mgr->get_false_symbol()] = "false";
  symbol_names[mgr->get_and_symbol()] = "and";
  symbol_names[mgr->get_or_symbol()] = "or";
  symbol_names[mgr->get_not_symbol()] = "not";
  symbol_names[mgr->get_iff_symbol()] = smtlib1 ? "iff" : "=";
  symbol_names[mgr->get_plus_rat_symbol()] = "+";
  symbol_names[mgr->get_plus_int_symbol()] = "+";
  symbol_names[mgr->get_times_rat_symbol()] = "*";
  symbol_names[mgr->get_times_int_symbol()] = "*";
  symbol_names[mgr->get_leq_rat_symbol()] = "<=";
  symbol_names[mgr->get_leq_int_symbol()] = "<=";
  symbol_names[mgr->get_floor_symbol()] = "to_int";
  symbol_names[mgr->get_divide_symbol()] = "/";
  if (!smtlib1) {
    symbol_names[mgr->get_fprounding_even()] = "RNE";
    symbol_names[mgr->get_fprounding_zero()] = "RTZ";
    symbol_names[mgr->get_fprounding_plus_inf()] = "RTP";
    symbol_names[mgr->get_fprounding_minus_inf()] = "RTN";
  }
  symbol_names[mgr->get_pi_symbol()] = "pi";

  const std::pair<S::tag, const char*> both[] = {{S::EQ, "="},
                                                 {S::ITE, "ite"},
                                                 {S::BV_CONCAT, "concat"},
                                                 {S::BV_NOT, "bvnot"},
                                                 {S::BV_AND, "bvand"},
                                                 {S::BV_OR, "bvor"},
                                                 {S::BV_XOR, "bvxor"},
                                                 {S::BV_ULT, "bvult"},
                                                 {S::BV_SLT, "bvslt"},
                                                 {S::BV_ULE, "bvule"},
                                                 {S::BV_SLE, "bvsle"},
                                                 {S::BV_COMP, "bvcomp"},
                                                 {S::BV_NEG, "bvneg"},
                                                 {S::BV_ADD, "bvadd"},
                                                 {S::BV_SUB, "bvsub"},
                                                 {S::BV_MUL, "bvmul"},
                                                 {S::BV_UDIV, "bvudiv"},
                                                 {S::BV_SDIV, "bvsdiv"},
                                                 {S::BV_UREM, "bvurem"},
                                                 {S::BV_SREM, "bvsrem"},
                                                 {S::BV_LSHL, "bvshl"},
                                                 {S::BV_LSHR, "bvlshr"},
                                                 {S::BV_ASHR, "bvashr"},
                                                 {S::ARRAY_READ, "select"},
                                                 {S::ARRAY_WRITE, "store"},
                                                 {S::EXP, "exp"},
                                                 {S::SIN, "sin"},
                                                 {S::LOG, "log"},
                                                 {S::POW, "pow"},
                                                 {S::ASIN, "asin"},
                                                 {S::FORALL, "forall"},
                                                 {S::EXISTS, "exists"}};
  // These names depend on the tag alone, so one entry serves every width or sort. Operators with
  // indices, such as extract, are absent and get their text from indexed_text.
  for (const auto& e : both) tag_names[e.first] = e.second;
  if (!smtlib1) {
    const std::pair<S::tag, const char*> v2[] = {
        {S::FP_EQ, "fp.eq"},
        {S::FP_LT, "fp.lt"},
        {S::FP_LE, "fp.leq"},
        {S::FP_NEG, "fp.neg"},
        {S::FP_ADD, "fp.add"},
        {S::FP_SUB, "fp.sub"},
        {S::FP_MUL, "fp.mul"},
        {S::FP_DIV, "fp.div"},
        {S::FP_SQRT, "fp.sqrt"},
        {S::FP_ABS, "fp.abs"},
        {S::FP_MIN, "fp.min"},
        {S::FP_MAX, "fp.max"},
        {S::FP_AS_IEEEBV, "fp.as_ieee_bv"},
        {S::FP_ISNAN, "fp.isNaN"},
        {S::FP_ISINF, "fp.isInfinite"},
        {S::FP_ISZERO, "fp.isZero"},
        {S::FP_ISSUBNORMAL, "fp.isSubnormal"},
        {S::FP_ISNORMAL, "fp.isNormal"},
        {S::FP_ISNEG, "fp.isNegative"},
        {S::FP_ISPOS, "fp.isPositive"},
        {S::FP_ROUND_TO_INT, "fp.roundToIntegral"},
        {S::INT_FROM_SBV, "sbv_to_int"},
        {S::INT_FROM_UBV, "ubv_to_int"}};
    for (const auto& e : v2) tag_names[e.first] = e.second;
  }
}

SmtLibTermPrinter::~SmtLibTermPrinter() = default;

bool SmtLibTermPrinter::is_interpreted(const Symbol* s) const {
  return manager->is_interpreted(s);
}

void SmtLibTermPrinter::cant_print(const Symbol* s) {
  throw TermPrinter::error(std::string("can't print interpreted symbol ") +
                           s->get_name() + " in SMT-LIB format");
}

// ---- Names ----

std::string SmtLibTermPrinter::to_smtlib(const std::string& name) const {
  // For example "a_b-c" becomes "a__b_h45_c" and "1x" becomes "_1x". The code is taken as a signed
  // char, so byte 0xC3 is written as "_h-61_".
  if (smtlib1) {
    // Injective: letters, digits and "." stand for themselves, "_" is
    // doubled and any other character c is "_h<c>_"; a leading "_" marks a
    // name that starts with a digit or "." (and is the empty name alone).
    std::string r;
    if (name.empty()) return "_";
    const unsigned char c0 = static_cast<unsigned char>(name[0]);
    if ((c0 >= '0' && c0 <= '9') || c0 == '.') r.push_back('_');
    for (char ch : name) {
      const unsigned char c = static_cast<unsigned char>(ch);
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
          (c >= '0' && c <= '9') || c == '.') {
        r.push_back(ch);
      } else if (c == '_') {
        r += "__";
      } else {
        r += "_h" +
             std::to_string(static_cast<int>(static_cast<signed char>(c))) +
             "_";
      }
    }
    return r;
  }
  if (name.empty()) return "";
  // The reader's names of the empty quoted symbol and of quoted symbols
  // that read as numbers.
  if (name == "||" ||
      (name.size() > 2 && name.front() == '|' && name.back() == '|' &&
       TermManager::is_number_name(name.substr(1, name.size() - 2))))
    return name;
  // A leading digit would read as a numeral and a reserved word as a keyword, so both force bars:
  // "let" becomes "|let|". Since "|" is not a plain character, has_bar implies bars.
  bool bars = (name[0] >= '0' && name[0] <= '9') || is_reserved_word(name);
  bool has_bar = false;
  for (char ch : name) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '|') has_bar = true;
    if (!is_plain(c)) bars = true;
  }
  if (!bars) return name;
  // In bars, a backslash before the closing bar would escape it.
  if (name.back() == '\\') {
    throw TermPrinter::error("can't print the name " + name +
                             " in SMT-LIB format");
  }
  if (!has_bar) return "|" + name + "|";
  // Inner bars are escaped, so a|b is written as |a\|b|.
  std::string r = "|";
  for (char ch : name) {
    if (ch == '|') r.push_back('\\');
    r.push_back(ch);
  }
  r.push_back('|');
  return r;
}

// Overwrites its argument with the absolute value, so a caller that still needs the number must
// pass a copy. For -3/4 the result is (- (/ 3 4)) in version 2 and (~ (/ 3 4)) in version 1.
std::string SmtLibTermPrinter::to_smtlib(QNumber& q) {
  const bool neg = q.sign() < 0;
  q = abs(q);
  std::ostringstream os;
  if (neg) os << (smtlib1 ? "(~ " : "(- ");
  const QNumber den = q.get_den();
  if (den == 1) {
    os << q.get_num();
  } else {
    os << "(/ " << q.get_num() << " " << den << ")";
  }
  if (neg) os << ")";
  return os.str();
}

// Writes exactly width bits, highest first, so 5 at width 4 gives #b0101. Bits above the width are
// dropped, which fp_text relies on to cut fields out of a longer pattern.
std::string SmtLibTermPrinter::to_smtlib_bin(const QNumber& v,
                                             unsigned long width) {
  const mpz_class z = v.to_mpq().get_num();
  std::string r = "#b";
  r.reserve(width + 2);
  for (unsigned long i = width; i-- > 0;) {
    r.push_back(mpz_tstbit(z.get_mpz_t(), i) ? '1' : '0');
  }
  return r;
}

// The width must be a multiple of 4, which number_text checks. Leading zeros are filled in, since
// the literal's length fixes the sort: 10 at width 8 gives #x0a. Unlike the binary form, surplus
// digits are not cut off.
std::string SmtLibTermPrinter::to_smtlib_hex(const QNumber& v,
                                             unsigned long width) {
  const mpz_class z = v.to_mpq().get_num();
  std::string digits = z.get_str(16);
  const std::size_t n = width / 4;
  std::string r = "#x";
  if (digits.size() < n) r.append(n - digits.size(), '0');
  r += digits;
  return r;
}

// Here m is the mantissa width without the hidden bit, while SMT-LIB counts that bit, hence m + 1
// in the sorts: e = 8 and m = 23 give (_ FloatingPoint 8 24) and a pattern of e + m + 1 = 32 bits.
// Infinities and NaN have names of their own and are handled before the configured number format
// is looked at.
std::string SmtLibTermPrinter::fp_text(const QNumber& bits, std::uint64_t e,
                                       std::uint64_t m) {
  std::ostringstream os;
  const IEEEFloat f = IEEEFloat::from_bits(bits, IEEEFloat::format(e, m));
  if (f.is_inf()) {
    os << (f.get_sign() ? "(_ -oo " : "(_ +oo ") << e << " " << m + 1 << ")";
    return os.str();
  }
  if (f.is_nan()) {
    os << "(_ NaN " << e << " " << m + 1 << ")";
    return os.str();
  }
  const int fmt = config == nullptr ? 1 : config->fp_number_format;
  if (fmt == 0) {
    os << "((_ to_fp " << e << " " << m + 1 << ") (_ bv" << bits << " "
       << e + m + 1 << "))";
  } else if (fmt == 2) {
    IEEEFloat a(f);
    const bool neg = a.get_sign();
    // The sign is removed first because a negative value is written as (- d) around the decimal
    // text of its magnitude.
    a.set_sign(false);
    if (neg && a.get_bits() == 0) {
      // (- 0.0) would read back as positive zero.
      os << "(_ -zero " << e << " " << m + 1 << ")";
      return os.str();
    }
    std::string d;
    // Turns a failed decimal conversion into the printer's own error type.
    try {
      d = a.to_float_str();
    } catch (const Exception& ex) {
      throw TermPrinter::error(ex.get_msg());
    }
    os << "((_ to_fp " << e << " " << m + 1 << ") RNE ";
    if (neg) {
      os << "(- " << d << ")";
    } else {
      os << d;
    }
    os << ")";
  } else {
    // Splits the pattern into sign, exponent and mantissa. For 1.0 with e = 8 and m = 23 the
    // pattern is 0x3f800000: bit 31 is 0, shifting right by 23 leaves 127, written as #b01111111,
    // and the low 23 bits are zero. After the shift the sign sits above the exponent and is cut
    // off by the width.
    const mpz_class z = bits.to_mpq().get_num();
    const bool sign = mpz_tstbit(z.get_mpz_t(), e + m) != 0;
    os << "(fp " << (sign ? "#b1" : "#b0") << " "
       << to_smtlib_bin(BVNumber::bit_right_shift(bits, m), e) << " "
       << to_smtlib_bin(bits, m) << ")";
  }
  return os.str();
}

std::string SmtLibTermPrinter::number_text(const Symbol* s,
                                           const QNumber& value) {
  const Type* t = s->get_output_type();
  std::uint64_t w = 0;
  std::uint64_t e = 0;
  std::uint64_t m = 0;
  if (manager->is_bv_type(t, &w)) {
    if (smtlib1) {
      std::ostringstream os;
      os << "bv" << value << "[" << w << "]";
      return os.str();
    }
    // Value 10 at width 8 prints as #b00001010 in format 1, #x0a in format 2 and (_ bv10 8)
    // otherwise. Format 2 falls back to binary at widths such as 6 that are not a multiple of 4.
    const int fmt = config == nullptr ? 1 : config->bv_number_format;
    if (fmt == 1) return to_smtlib_bin(value, w);
    if (fmt == 2) {
      return w % 4 == 0 ? to_smtlib_hex(value, w) : to_smtlib_bin(value, w);
    }
    std::ostringstream os;
    os << "(_ bv" << value << " " << w << ")";
    return os.str();
  }
  if (manager->is_fp_type(t, &e, &m)) {
    if (smtlib1) cant_print(s);
    return fp_text(value, e, m);
  }
  // A copy, because to_smtlib strips the sign from the number it is given.
  QNumber q(value);
  return to_smtlib(q);
}

// Builds the text of operators that carry indices, reading them back from the symbol through the
// manager. The first switch covers those that both dialects can write; the second is reached in
// version 2 only.
std::string SmtLibTermPrinter::indexed_text(const Symbol* s,
                                            SymbolTag::tag tag) {
  using S = SymbolTag;
  std::ostringstream os;
  std::uint64_t a = 0, b = 0, c = 0, d = 0;
  QNumber q;
  switch (tag) {
    case S::INT_MOD_CONGR:
      manager->is_int_modular_congruence(s, &q);
      if (smtlib1) {
        os << "divisible[" << q << "]";
      } else {
        os << "(_ divisible " << q << ")";
      }
      return os.str();
    case S::BV_EXTRACT:
      manager->is_bv_extract(s, &a, &b);
      if (smtlib1) {
        os << "extract[" << a << ":" << b << "]";
      } else {
        os << "(_ extract " << a << " " << b << ")";
      }
      return os.str();
    case S::BV_ROL:
    case S::BV_ROR:
    case S::BV_ZEXT:
    case S::BV_SEXT: {
      const char* n = nullptr;
      if (tag == S::BV_ROL) {
        manager->is_bv_rotate_left(s, &a);
        n = "rotate_left";
      } else if (tag == S::BV_ROR) {
        manager->is_bv_rotate_right(s, &a);
        n = "rotate_right";
      } else if (tag == S::BV_ZEXT) {
        manager->is_bv_zero_extend(s, &a);
        n = "zero_extend";
      } else {
        manager->is_bv_sign_extend(s, &a);
        n = "sign_extend";
      }
      if (smtlib1) {
        os << n << "[" << a << "]";
      } else {
        os << "(_ " << n << " " << a << ")";
      }
      return os.str();
    }
    case S::ARRAY_CONST: {
      const Type* t = s->get_output_type();
      if (!smtlib1) return "(as const " + to_smtlib(t) + ")";
      const Type* index = nullptr;
      const Type* element = nullptr;
      is_array_sort(manager, t, &index, &element);
      // Version 1 names a constant array just for Int to Int and for bit-vector to bit-vector
      // sorts. With other sorts cant_print throws, so control does not run into the default case.
      if (index == manager->get_int_type() &&
          element == manager->get_int_type()) {
        return "const";
      }
      if (manager->is_bv_type(index, &a) && manager->is_bv_type(element, &b)) {
        os << "const[" << a << ":" << b << "]";
        return os.str();
      }
      cant_print(s);
    }
    default:
      break;
  }
  if (smtlib1) cant_print(s);
  switch (tag) {
    // to_fp is written for a float, a signed bit-vector and an IEEE bit pattern alike; the reader
    // tells them apart by the arguments. Only the target format is given, with the hidden bit
    // counted in d + 1.
    case S::FP_CAST:
      manager->is_fp_cast(s, &a, &b, &c, &d);
      os << "(_ to_fp " << c << " " << d + 1 << ")";
      return os.str();
    case S::FP_FROM_SBV:
      manager->is_fp_from_sbv(s, &a, &c, &d);
      os << "(_ to_fp " << c << " " << d + 1 << ")";
      return os.str();
    case S::FP_FROM_UBV:
      manager->is_fp_from_ubv(s, &a, &c, &d);
      os << "(_ to_fp_unsigned " << c << " " << d + 1 << ")";
      return os.str();
    case S::FP_FROM_IEEEBV:
      manager->is_fp_from_ieeebv(s, &c, &d);
      os << "(_ to_fp " << c << " " << d + 1 << ")";
      return os.str();
    case S::FP_TO_SBV:
      manager->is_fp_to_sbv(s, &a, &b, &c);
      os << "(_ fp.to_sbv " << c << ")";
      return os.str();
    case S::FP_TO_UBV:
      manager->is_fp_to_ubv(s, &a, &b, &c);
      os << "(_ fp.to_ubv " << c << ")";
      return os.str();
    case S::INT_TO_BV:
      manager->is_int_to_bv(s, &a);
      os << "(_ to_bv " << a << ")";
      return os.str();
    default:
      cant_print(s);
  }
}

// The order of the tests matters: cached names first, then the symbols that exist once per sort
// (equality and ite), variables, declared symbols, and finally the interpreted operators by tag,
// number or indices. Texts of numbers and indexed operators are cached because building them takes
// several queries to the manager.
std::string SmtLibTermPrinter::to_smtlib(const Symbol* s) {
  if (!symbol_names.empty()) {
    auto it = symbol_names.find(s);
    if (it != symbol_names.end()) return it->second;
  }
  if (manager->is_equality(s)) {
    symbol_names[s] = "=";
    return "=";
  }
  if (manager->is_term_ite(s)) {
    symbol_names[s] = "ite";
    return "ite";
  }
  // The stored name of a variable starts with a marker character that is not part of the printed
  // name.
  if (manager->is_variable(s)) return to_smtlib(std::string(s->get_name() + 1));
  if (!manager->is_interpreted(s)) {
    const char* n = s->get_name();
    // A name starting with "@" is written together with its sort when it is used;
    // print_symbol_declaration writes it without the "as" part.
    if (n[0] == '@') {
      return "(as " + to_smtlib(std::string(n)) + " " +
             to_smtlib(s->get_output_type()) + ")";
    }
    return to_smtlib(std::string(n));
  }
  const SymbolTag::tag tag = manager->get_tag(s);
  {
    auto it = tag_names.find(tag);
    if (it != tag_names.end()) return it->second;
  }
  QNumber value;
  if (manager->is_number(s, &value)) {
    std::string r = number_text(s, value);
    symbol_names[s] = r;
    return r;
  }
  std::string r = indexed_text(s, tag);
  symbol_names[s] = r;
  return r;
}

// Builds the sort's text recursively and caches it, so nested sorts are spelled once. A declared
// sort under version 1 is found in type_names only after print_type_declaration has given it a
// name, so declarations must come before uses.
std::string SmtLibTermPrinter::to_smtlib(const Type* t) {
  if (!type_names.empty()) {
    auto it = type_names.find(t);
    if (it != type_names.end()) return it->second;
  }
  std::string r;
  std::uint64_t w = 0, e = 0, m = 0;
  const Type* index = nullptr;
  const Type* element = nullptr;
  std::ostringstream os;
  if (smtlib1) {
    std::vector<const Type*> args;
    const Type* result = nullptr;
    if (t == manager->get_bool_type()) {
      throw TermPrinter::error(
          "SMT-LIB v1 format doesn't have an explicit Bool type");
    }
    // A version 1 signature is the list of argument sorts followed by the result. A Bool result is
    // omitted, since the symbol is then declared as a predicate and Bool has no name in that
    // dialect.
    if (manager->is_function_type(t, &args, &result)) {
      for (const Type* a : args) os << to_smtlib(a) << " ";
      if (result != manager->get_bool_type()) os << to_smtlib(result);
    } else if (is_array_sort(manager, t, &index, &element)) {
      if (index == manager->get_int_type() && element == index) {
        os << "Array";
      } else {
        if (!manager->is_bv_type(index, &w)) {
          throw TermPrinter::error("unsupported index type for Array: " +
                                   index->to_str());
        }
        if (!manager->is_bv_type(element, &e)) {
          throw TermPrinter::error("unsupported element type for Array: " +
                                   element->to_str());
        }
        os << "Array[" << w << ":" << e << "]";
      }
    } else if (manager->is_bv_type(t, &w)) {
      os << "BitVec[" << w << "]";
    } else if (manager->is_fp_type(t) || t == manager->get_fprounding_type()) {
      throw TermPrinter::error("type " + t->to_str() +
                               " unsupported in SMT-LIB v1");
    }
  } else {
    if (is_array_sort(manager, t, &index, &element)) {
      os << "(Array " << to_smtlib(index) << " " << to_smtlib(element) << ")";
    } else if (manager->is_bv_type(t, &w)) {
      os << "(_ BitVec " << w << ")";
    } else if (manager->is_fp_type(t, &e, &m)) {
      // m excludes the hidden bit and the SMT-LIB sort includes it.
      os << "(_ FloatingPoint " << e << " " << m + 1 << ")";
    } else if (t->is_simple()) {
      os << barred(t->get_name());
    } else if (is_sort_instance(manager, t)) {
      // (S T1 ... Tn): a declared sort constructor applied to sorts.
      os << "(" << to_smtlib(t->get_component(0));
      for (std::size_t i = 1; i < t->get_num_components(); ++i)
        os << " " << to_smtlib(t->get_component(i));
      os << ")";
    }
  }
  r = os.str();
  type_names[t] = r;
  return r;
}

// ---- Output hooks ----

void SmtLibTermPrinter::print_type_declaration(std::ostream& out,
                                               const Type* t) {
  // A term printed on its own comes without declarations.
  if (single_term) return;
  if (t == manager->get_bool_type() || t == manager->get_real_type() ||
      t == manager->get_int_type() || t == manager->get_fprounding_type() ||
      is_array_sort(manager, t, nullptr, nullptr) || manager->is_bv_type(t) ||
      manager->is_fp_type(t)) {
    return;
  }
  if (smtlib1) {
    // Version 1 gets generated sort names U0, U1 and so on. Storing the name in type_names is what
    // makes later uses agree with the declaration.
    const std::string name = "U" + std::to_string(sort_counter++);
    out << ":extrasorts (" << name << ")\n";
    type_names[t] = name;
  } else if (is_sort_instance(manager, t)) {
    // Instances of one constructor share a single declaration, so it is written just for the first
    // instance met.
    if (declared_constructors_.insert(t->get_component(0)).second)
      print_constructor_declaration(out, t);
  } else {
    const std::string name = barred(t->to_str());
    out << "(declare-sort " << name << " 0)\n";
    type_names[t] = name;
  }
}

void SmtLibTermPrinter::print_constructor_declaration(std::ostream& out,
                                                      const Type* t) {
  // The first component is the constructor itself, so an instance with two argument sorts has
  // three components and arity 2.
  out << "(declare-sort " << barred(t->get_component(0)->get_name()) << " "
      << t->get_num_components() - 1 << ")\n";
}

void SmtLibTermPrinter::print_symbol_declaration(std::ostream& out,
                                                 const Symbol* s) {
  // Interpreted symbols are known to the reader, and variables are declared by their quantifier or
  // definition.
  if (single_term || is_interpreted(s) || manager->is_variable(s)) return;
  const char* n = s->get_name();
  // The declaration needs the bare name; to_smtlib on the symbol would wrap an "@" name in (as
  // ...), which is valid in a use but not here.
  const std::string name =
      n[0] == '@' ? to_smtlib(std::string(n)) : to_smtlib(s);
  const Type* t = s->get_type();
  std::vector<const Type*> args;
  const Type* result = nullptr;
  if (smtlib1) {
    const bool pred = s->get_output_type() == manager->get_bool_type();
    out << (pred ? ":extrapreds ((" : ":extrafuns ((") << name;
    // A predicate without arguments has the plain type Bool, for which to_smtlib throws in version
    // 1, so nothing follows its name.
    if (t != manager->get_bool_type()) out << " " << to_smtlib(t);
    out << "))\n";
    return;
  }
  out << "(declare-fun " << name;
  if (manager->is_function_type(t, &args, &result)) {
    out << " (";
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (i > 0) out << " ";
      out << to_smtlib(args[i]);
    }
    out << ") " << to_smtlib(result);
  } else {
    out << " () " << to_smtlib(t);
  }
  out << ")\n";
}

namespace {

// Restores the single-term flags however the call ends.
struct SingleTermGuard {
  bool& single;
  bool& newlines;
  bool saved;
  SingleTermGuard(bool& s, bool& n, bool value) : single(s), newlines(n) {
    // newlines is saved before it is overwritten. On destruction single goes to false, not to an
    // earlier value, so guards must not be nested.
    saved = newlines;
    single = true;
    newlines = value;
  }
  ~SingleTermGuard() {
    single = false;
    newlines = saved;
  }
};

}  // namespace

void SmtLibTermPrinter::print_single_term(std::ostream& out, const Term_* t,
                                          bool line_breaks) {
  SingleTermGuard g(single_term, newlines, line_breaks);
  print_formula(out, t);
}

// An empty label means that the term is written in place, as for terms without arguments. With id
// 12 version 2 gives .def_12; version 1 without a configuration gives ?d.def_12, or $d.def_12 for
// a formula.
void SmtLibTermPrinter::get_define_label(const Term_* t, std::string& label) {
  label.clear();
  const Symbol* s = t->get_symbol();
  if (s->get_arity() == 0) return;
  if (smtlib1) {
    label = s->get_output_type() == manager->get_bool_type() ? "$" : "?";
  }
  std::string prefix = ".def_";
  if (config != nullptr && (!config->defines_prefix.empty() || smtlib1)) {
    prefix = config->defines_prefix;
  }
  // SMT-LIB 1 variables are "?" or "$" and a letter: "$12" would not read.
  if (smtlib1 && (prefix.empty() ||
                  !std::isalpha(static_cast<unsigned char>(prefix[0])))) {
    label += "d";
  }
  label += prefix;
  label += std::to_string(t->get_id());
  // Underscores are added until no declared symbol has the label, because a let with that name
  // would capture the symbol inside its body.
  while (manager->get_signature()->get_symbol(label.c_str()) != nullptr) {
    label += "_";
  }
}

void SmtLibTermPrinter::print_label_application(
    std::ostream& out, const std::string& label, const Term_*,
    const std::vector<const Symbol*>&) {
  out << label;
}

// Equality over Bool is a symbol of its own, iff, and counts here as well, so that chains over
// formulas are recognized too.
bool SmtLibTermPrinter::is_negated_equality(const Term_* t) const {
  if (t->get_symbol() != manager->get_not_symbol()) return false;
  const Symbol* e = t->get_child(0)->get_symbol();
  return e->get_arity() == 2 &&
         (manager->is_equality(e) || e == manager->get_iff_symbol());
}

// Returns how many negated equalities a conjunction nested to the left consists of, or 0 when it
// is no such chain. The loop walks down the first children and collects the conjunctions, then
// assigns lengths from the bottom up: for ((p and q) and r) the bottom p counts 1 and the two
// conjunctions 2 and 3. A 0 at the bottom carries over to everything above it. Storing the lengths
// in chains_ lets nested conjunctions reuse earlier walks.
std::size_t SmtLibTermPrinter::disequality_chain(const Term_* t) {
  std::vector<const Term_*> path;
  std::size_t n = 0;
  for (const Term_* u = t;; u = u->get_child(0)) {
    auto it = chains_.empty() ? chains_.end() : chains_.find(u);
    if (it != chains_.end()) {
      n = it->second;
      break;
    }
    if (is_negated_equality(u)) {
      n = 1;
      chains_[u] = n;
      break;
    }
    if (u->get_symbol() != manager->get_and_symbol() ||
        !is_negated_equality(u->get_child(1))) {
      chains_[u] = 0;
      break;
    }
    path.push_back(u);
  }
  for (std::size_t i = path.size(); i-- > 0;) {
    if (n != 0) ++n;
    chains_[path[i]] = n;
  }
  return n;
}

// Recognizes the expansion of a distinct with three or more operands and recovers them into ops.
// On failure ops is left empty or as it was passed in, and the term prints as a plain conjunction.
bool SmtLibTermPrinter::get_print_operands(const Term_* t,
                                           std::vector<const Term_*>& ops) {
  if (t->get_symbol() != manager->get_and_symbol()) return false;
  // n terms give n(n-1)/2 pairs: (1,2) ... (1,n), (2,3) ...
  const std::size_t m = disequality_chain(t);
  std::size_t n = 3;
  while (n * (n - 1) / 2 < m) ++n;
  // The chain length must be exactly a pair count: 6 gives n = 4, while 5 stops at n = 4 with 6
  // pairs and is refused. A single negated equality stays as it is.
  if (m < 3 || n * (n - 1) / 2 != m) return false;
  std::vector<const Term_*> first(n - 1);
  const Term_* u = t;
  // The pairs hang to the right from last to first, so the walk runs backwards and keeps the first
  // n - 1 of them, which should all contain the first operand. After the loop u is pair 0.
  for (std::size_t k = m; k-- > 1;) {
    if (k < n - 1) first[k] = u->get_child(1);
    u = u->get_child(0);
  }
  first[0] = u;
  const Term_* a = first[0]->get_child(0)->get_child(0);
  const Term_* b = first[0]->get_child(0)->get_child(1);
  const Term_* c = first[1]->get_child(0)->get_child(0);
  const Term_* d = first[1]->get_child(0)->get_child(1);
  // Equalities may hold their sides in either order, so the first operand is found as the term
  // shared by the first two pairs. From a = b, a = c and b = c this picks a, and the other sides
  // of the first two pairs add b and c.
  const Term_* a1 = a == c || a == d ? a : b;
  ops.assign(1, a1);
  for (const Term_* p : first) {
    const Term_* x = p->get_child(0)->get_child(0);
    const Term_* y = p->get_child(0)->get_child(1);
    if (x != a1 && y != a1) break;
    ops.push_back(x == a1 ? y : x);
  }
  // SMT-LIB 1 has distinct over terms only.
  if (ops.size() != n ||
      (smtlib1 && a1->get_type() == manager->get_bool_type()) ||
      SmtLibTermParser::make_distinct(*manager, ops) != t) {
    ops.clear();
    return false;
  }
  return true;
}

void SmtLibTermPrinter::print_term_and_children(
    std::ostream& out, const Term_* t, const std::vector<std::string>& args) {
  // When the term has print operands, args holds the texts of those operands instead of the
  // children's.
  if (print_operands(t) != nullptr) {
    out << "(distinct";
    for (const std::string& a : args) out << " " << a;
    out << ")";
    return;
  }
  const Symbol* s = t->get_symbol();
  const std::string name = to_smtlib(s);
  if (s->get_arity() == 0) {
    out << name;
    return;
  }
  out << "(" << name;
  const Type* vt = nullptr;
  if (manager->is_quantifier(s, &vt)) {
    // For a quantifier args[0] is the bound variable and args[1] the body.
    out << " ((" << args[0] << " " << to_smtlib(vt) << ")) " << args[1] << ")";
    return;
  }
  // A congruence of x and y modulo q is written as q dividing their difference, as in ((_
  // divisible 3) (- x y)).
  const bool congr = manager->get_tag(s) == SymbolTag::INT_MOD_CONGR;
  if (congr) out << " (-";
  const auto& comps = s->get_type()->get_components();
  // SMT-LIB 1 has no to_real: a division of two integers writes them as
  // decimals, since a quotient of integers reads as the rational constant.
  QNumber num, den;
  const bool decimals =
      smtlib1 && s == manager->get_divide_symbol() &&
      manager->is_number(t->get_child(0)->get_symbol(), &num) &&
      manager->is_number(t->get_child(1)->get_symbol(), &den) &&
      num.is_integer() && den.is_integer();
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (decimals) {
      QNumber v = i == 0 ? num : den;
      const bool neg = v.sign() < 0;
      v = abs(v);
      // With operands -1 and 2 this writes (/ (~ 1.0) 2.0).
      out << (neg ? " (~ " : " ") << v << ".0" << (neg ? ")" : "");
    } else if (!smtlib1 && comps[i + 1] == manager->get_real_type() &&
               t->get_child(i)->get_type() == manager->get_int_type()) {
      out << " (to_real " << args[i] << ")";
    } else {
      out << " " << args[i];
    }
  }
  if (congr) out << ")";
  out << ")";
}

void SmtLibTermPrinter::print_define_section_start(std::ostream& out) {
  if (single_term) return;
  out << (smtlib1 ? "\n:formula\n" : "(assert\n");
}

// free_vars lists a term's free variables; a missing entry and an empty list both count as none.
bool SmtLibTermPrinter::has_free_vars(const Term_* t) const {
  if (free_vars.empty()) return false;
  auto it = free_vars.find(t);
  return it != free_vars.end() && !it->second.empty();
}

// Writes "(let ((label " in version 2 and "(let (label " or "(flet (label " in version 1. The
// outermost parenthesis has to stay open until the body is written, so it is counted in open_lets.
void SmtLibTermPrinter::open_let(std::ostream& out, const std::string& label,
                                 const Term_* t) {
  out << "(";
  if (smtlib1) {
    out << (t->get_type() == manager->get_bool_type() ? "flet" : "let");
    out << " ";
  } else {
    out << "let (";
  }
  out << "(" << label << " ";
  ++open_lets;
}

// Closes just the binding, with one parenthesis in version 1 and two in version 2, where the list
// of bindings has its own pair. The let itself stays open.
void SmtLibTermPrinter::close_let(std::ostream& out) {
  out << (smtlib1 ? ")" : "))") << (newlines ? "\n" : " ");
}

void SmtLibTermPrinter::print_define_start(std::ostream& out,
                                           const std::string& label,
                                           const Term_* t) {
  // A binding placed before the quantifier that binds one of its variables
  // would not read back.
  if (has_free_vars(t)) {
    throw TermPrinter::error(
        "can't print a shared term with a bound variable outside its "
        "quantifier");
  }
  open_let(out, label, t);
}

void SmtLibTermPrinter::print_define_end(std::ostream& out, const Term_*) {
  close_let(out);
}

void SmtLibTermPrinter::print_start(std::ostream& out) {
  // Reset before the early return, so that a count left behind by an aborted print does not add
  // parentheses to a single term either.
  open_lets = 0;
  if (single_term) return;
  if (smtlib1) {
    out << "(benchmark unnamed\n";
    if (!status.empty()) out << ":status " << status << "\n";
    if (!logic.empty()) out << ":logic " << logic << "\n";
    out << ":source { printed by Dravik }\n";
  } else {
    if (!logic.empty()) out << "(set-logic " << logic << ")\n";
    if (!status.empty()) out << "(set-info :status " << status << ")\n";
    out << "(set-info :source |printed by Dravik|)\n";
  }
}

void SmtLibTermPrinter::print_end(std::ostream& out) {
  // The lets are closed first, since they lie inside the assert or benchmark that is closed next.
  for (int i = 0; i < open_lets; ++i) out << ")";
  if (!single_term) out << (smtlib1 ? "\n)\n" : ")\n");
  open_lets = 0;
}

void SmtLibTermPrinter::print_formula_term(std::ostream& out,
                                           const std::string& text,
                                           const Term_*) {
  if (newlines) {
    if (smtlib1) out << "\n";
    out << text << "\n";
  } else {
    out << text;
  }
}

// ---- One term on its own ----

namespace {

struct CountCallback {
  hsh::HashMap<const Term_*, unsigned long>* counts;
  int visit(const Term_* t, bool pre) {
    if (pre) {
      // Counts argument positions, not distinct parents: a term that takes the same child twice
      // adds 2 to that child.
      for (const Term_* c : *t) ++(*counts)[c];
    }
    return 2;
  }
};

}  // namespace

// Prints one term without declarations. With use_bindings it counts uses, labels the shared
// subterms and writes the closed ones as lets in front; those with free variables keep just a
// label, and do_print_atom binds them inside the quantifier concerned.
void SmtLibTermPrinter::print_atom(std::ostream& out, const Term_* t,
                                   bool use_bindings) {
  SingleTermGuard g(single_term, newlines, false);
  LabelTable labels;
  struct Cleanup {
    FreeVarSetMap& sets;
    // Empties the sets on an exception as well, because the next print must not see entries of
    // this term.
    ~Cleanup() { sets.clear(); }
  } cleanup{free_var_sets};
  if (use_bindings && t->get_arity() > 0) {
    hsh::HashMap<const Term_*, unsigned long> counts;
    CountCallback cb{&counts};
    TermVisitor<CountCallback> v(&cb, true);
    v.visit(t, false);
    std::vector<const Term_*> candidates;
    for (const auto& e : counts) {
      const Term_* c = e.first;
      if (e.second < 2 || c->get_arity() == 0) continue;
      // A shared bvadd used three times is written out three times, while a shared bvand is
      // labelled from two uses on. Terms without arguments are never labelled, as a label would
      // save nothing.
      if (e.second >= 4 || !is_arith_tag(manager->get_tag(c->get_symbol()))) {
        candidates.push_back(c);
      }
    }
    sortimpl::sort(candidates.data(), candidates.size(), print_atom_lt);
    if (!candidates.empty()) {
      free_var_sets = manager->get_free_variable_set_map(t);
    }
    std::string label;
    for (const Term_* c : candidates) {
      get_define_label(c, label);
      // The label is entered before the definition is written. do_print_atom ignores it for its
      // root but uses the labels of earlier candidates inside.
      labels[c] = label;
      auto fv = free_var_sets.find(c);
      if (fv == free_var_sets.end() || fv->second.empty()) {
        // The qualified call picks the base class's method whatever the object's dynamic type, so
        // a derived printer's define-fun form cannot get in here.
        SmtLibTermPrinter::open_let(out, label, c);
        do_print_atom(c, out, labels);
        SmtLibTermPrinter::close_let(out);
      }
    }
  }
  do_print_atom(t, out, labels);
  // Again the base version: in single-term mode it closes the lets opened above and writes nothing
  // else.
  SmtLibTermPrinter::print_end(out);
}

// Tasks are taken from the end of the stack, so each step pushes its pieces in the reverse of the
// order in which they are to appear. Labels of terms that depend on a bound variable are removed
// from the table once that quantifier is finished.
void SmtLibTermPrinter::do_print_atom(const Term_* root, std::ostream& root_out,
                                      LabelTable& labels) {
  // An explicit task stack instead of recursion: every task writes to its
  // own stream, a quantifier's body to a buffer of its own.
  enum Kind { kTerm, kText, kQuantBindings, kQuantTail, kDefineEnd };
  struct Task {
    Kind kind;
    const Term_* term;
    std::ostream* out;
    std::string text;
    // False for the root and for a term being defined; otherwise the term would be written as its
    // own label, giving a binding like (x x).
    bool use_label;
    std::size_t buffer;  // kQuantBindings, kQuantTail: the body's buffer
    std::size_t count;   // kQuantTail: bindings opened
  };
  // The streams are held by pointer because tasks store their addresses, which must stay valid
  // when the vector grows.
  std::vector<std::unique_ptr<std::ostringstream>> buffers;
  std::vector<Task> stack;
  std::vector<std::vector<const Term_*>> bound;  // per buffer
  stack.push_back({kTerm, root, &root_out, {}, false, 0, 0});
  while (!stack.empty()) {
    // The task is moved out before the pop, since the pushes below may reallocate the stack and
    // invalidate a reference into it.
    Task task = std::move(stack.back());
    stack.pop_back();
    std::ostream& out = *task.out;
    switch (task.kind) {
      case kText:
        out << task.text;
        break;
      case kDefineEnd:
        SmtLibTermPrinter::close_let(out);
        break;
      case kTerm: {
        const Term_* t = task.term;
        if (task.use_label && !labels.empty()) {
          auto it = labels.find(t);
          if (it != labels.end()) {
            out << it->second;
            break;
          }
        }
        const Symbol* s = t->get_symbol();
        if (s->get_arity() == 0) {
          out << to_smtlib(s);
          break;
        }
        out << "(" << to_smtlib(s);
        const Type* vt = nullptr;
        if (manager->is_quantifier(s, &vt)) {
          out << " ((" << to_smtlib(t->get_child(0)->get_symbol()) << " "
              << to_smtlib(vt) << ")) ";
          const std::size_t b = buffers.size();
          buffers.push_back(std::make_unique<std::ostringstream>());
          bound.emplace_back();
          // Pushed before the body, so it runs after the body is complete. An inner quantifier
          // thus binds and removes the labels that use its variable before this one looks at the
          // table, and a term that depends on both variables is bound at the inner one, where both
          // are in scope.
          stack.push_back({kQuantBindings, t, &out, {}, false, b, 0});
          stack.push_back(
              {kTerm, t->get_child(1), buffers[b].get(), {}, true, 0, 0});
          break;
        }
        const bool congr = manager->get_tag(s) == SymbolTag::INT_MOD_CONGR;
        const auto& comps = s->get_type()->get_components();
        // The closing text is pushed first and comes out last. A congruence needs a second
        // parenthesis for the difference opened by " (-" further down.
        stack.push_back(
            {kText, nullptr, &out, congr ? "))" : ")", false, 0, 0});
        for (std::size_t i = t->get_arity(); i-- > 0;) {
          const Term_* c = t->get_child(i);
          const bool coerce = !smtlib1 &&
                              comps[i + 1] == manager->get_real_type() &&
                              c->get_type() == manager->get_int_type();
          // For each child the pushes are closing text, child, opening text, so the output reads "
          // (to_real ", child, ")". Children are pushed last to first for the same reason.
          if (coerce) stack.push_back({kText, nullptr, &out, ")", false, 0, 0});
          stack.push_back({kTerm, c, &out, {}, true, 0, 0});
          stack.push_back(
              {kText, nullptr, &out, coerce ? " (to_real " : " ", false, 0, 0});
        }
        if (congr) stack.push_back({kText, nullptr, &out, " (-", false, 0, 0});
        break;
      }
      case kQuantBindings: {
        // The body is written; bind the labelled terms that use the
        // variable, then write the body after them.
        const Symbol* v = task.term->get_child(0)->get_symbol();
        std::vector<const Term_*>& terms = bound[task.buffer];
        for (const auto& e : labels) {
          auto fv = free_var_sets.find(e.first);
          if (fv != free_var_sets.end() &&
              fv->second.find(v) != fv->second.end()) {
            terms.push_back(e.first);
          }
        }
        sortimpl::sort(terms.data(), terms.size(), print_atom_lt);
        // Lies below the bindings on the stack, so the buffered body is copied out after them. The
        // count tells it how many lets to close.
        stack.push_back({kQuantTail,
                         task.term,
                         &out,
                         {},
                         false,
                         task.buffer,
                         terms.size()});
        // Pushed in reverse, so the term with the lowest id is defined first and later definitions
        // can use its label.
        for (std::size_t i = terms.size(); i-- > 0;) {
          const Term_* c = terms[i];
          stack.push_back({kDefineEnd, c, &out, {}, false, 0, 0});
          stack.push_back({kTerm, c, &out, {}, false, 0, 0});
          Task open{kText, nullptr, &out, {}, false, 0, 0};
          std::ostringstream os;
          // The opening text is built now and written later, but open_lets goes up at once. The
          // tail task takes the same number off again.
          SmtLibTermPrinter::open_let(os, labels.find(c)->second, c);
          open.text = os.str();
          stack.push_back(std::move(open));
        }
        break;
      }
      case kQuantTail: {
        out << buffers[task.buffer]->str();
        for (std::size_t i = 0; i < task.count; ++i) out << ")";
        // These lets are closed here, so they must leave the count, or print_end would close them
        // a second time.
        open_lets -= static_cast<int>(task.count);
        // The variable goes out of scope here, so its labels may no longer be used in the text
        // that follows.
        for (const Term_* c : bound[task.buffer]) labels.erase(c);
        out << ")";
        buffers[task.buffer].reset();
        break;
      }
    }
  }
}

// ---- SMT-LIB 2 ----

SmtLib2TermPrinter::SmtLib2TermPrinter(TermManager* mgr,
                                       Configuration::Printer* c,
                                       const std::string& lg,
                                       const std::string& st, bool defines,
                                       const AnnotationMap* ann)
    : SmtLibTermPrinter(false, mgr, c, lg, st),
      use_defines(defines),
      annotations(ann) {}

SmtLib2TermPrinter::~SmtLib2TermPrinter() = default;

bool SmtLib2TermPrinter::is_annotated(const Term_* t) const {
  return annotations != nullptr && !annotations->empty() &&
         annotations->find(t) != annotations->end();
}

void SmtLib2TermPrinter::get_define_label(const Term_* t, std::string& label) {
  // A term without arguments normally needs no label, but an annotated one gets it, so that later
  // uses refer to the label and do not repeat the annotation.
  if (t->get_arity() == 0 && !is_annotated(t)) {
    label.clear();
    return;
  }
  label = config != nullptr && !config->defines_prefix.empty()
              ? config->defines_prefix
              : ".def_";
  label += std::to_string(t->get_id());
  while (manager->get_signature()->get_symbol(label.c_str()) != nullptr) {
    label += "_";
  }
}

// A definition of a term with free variables takes them as parameters, so its uses pass them on,
// as in (.def_7 x y). Without variables the bare label is the term.
void SmtLib2TermPrinter::print_label_application(
    std::ostream& out, const std::string& label, const Term_*,
    const std::vector<const Symbol*>& vars) {
  if (vars.empty()) {
    out << label;
    return;
  }
  out << "(" << label;
  for (const Symbol* v : vars) out << " " << to_smtlib(v);
  out << ")";
}

// Wraps an annotated term as (! term :key value ...), with the stored pairs in their given order.
// Other terms go straight to the base class.
void SmtLib2TermPrinter::print_term_and_children(
    std::ostream& out, const Term_* t, const std::vector<std::string>& args) {
  if (!is_annotated(t)) {
    SmtLibTermPrinter::print_term_and_children(out, t, args);
    return;
  }
  out << "(! ";
  SmtLibTermPrinter::print_term_and_children(out, t, args);
  for (const auto& a : annotations->find(t)->second) {
    out << " :" << a.first << " " << a.second;
  }
  out << ")";
}

void SmtLib2TermPrinter::print_define_section_start(std::ostream& out) {
  // With definitions the assert cannot be opened yet, because define-fun is a command of its own
  // and must come before it; print_formula_term opens the assert then.
  if (use_defines || single_output()) return;
  out << (annotation.empty() ? "(assert " : "(assert (! ");
}

void SmtLib2TermPrinter::print_free_variable_list(
    std::ostream& out, const Term_*, const std::vector<const Symbol*>& vars) {
  for (std::size_t i = 0; i < vars.size(); ++i) {
    if (i > 0) out << " ";
    out << "(" << to_smtlib(vars[i]) << " " << to_smtlib(vars[i]->get_type())
        << ")";
  }
}

// With definitions the shared term becomes a define-fun whose parameters are its free variables,
// so it can stand outside the quantifier. A let has no parameters, so the same term raises an
// error there.
void SmtLib2TermPrinter::print_define_start(std::ostream& out,
                                            const std::string& label,
                                            const Term_* t) {
  if (use_defines && !single_output()) {
    out << "(define-fun " << label << " (";
    static const std::vector<const Symbol*> none;
    // A term without an entry in free_vars gets an empty parameter list.
    auto fv = free_vars.empty() ? free_vars.end() : free_vars.find(t);
    print_free_variable_list(out, t, fv == free_vars.end() ? none : fv->second);
    out << ") " << to_smtlib(t->get_symbol()->get_output_type()) << " ";
    return;
  }
  if (has_free_vars(t)) {
    throw TermPrinter::error(
        use_defines
            ? "can't print a shared term with a bound variable outside its "
              "quantifier"
            : "printing without use-defines is not supported for quantified "
              "formulas");
  }
  open_let(out, label, t);
}

void SmtLib2TermPrinter::print_define_end(std::ostream& out, const Term_*) {
  if (use_defines && !single_output()) {
    out << ")\n";
    return;
  }
  close_let(out);
}

void SmtLib2TermPrinter::print_formula_term(std::ostream& out,
                                            const std::string& text,
                                            const Term_*) {
  if (use_defines && !single_output()) {
    // The counterpart of print_define_section_start: exactly one of the two opens the assert,
    // depending on use_defines. The choice between "(assert " and "(assert (! " must match what
    // print_end closes.
    out << (annotation.empty() ? "(assert " : "(assert (! ");
  }
  out << text;
}

// Closes from the inside out: lets, then the annotation with its "(!", then the assert. With one
// let and an annotation A the text ends in ") A))".
void SmtLib2TermPrinter::print_end(std::ostream& out) {
  for (int i = 0; i < open_lets; ++i) out << ")";
  if (single_output()) {
    if (newlines) out << "\n";
  } else {
    if (!annotation.empty()) out << " " << annotation << ")";
    out << ")";
    if (newlines) out << "\n";
  }
  open_lets = 0;
}

// Writes several terms as definitions under one set of declarations and finishes with the formula
// true, which makes the output a complete script without asserting the terms.
void SmtLib2TermPrinter::print_terms(std::ostream& out,
                                     const std::vector<const Term_*>& terms) {
  SymbolSet symbols;
  TypeSet types;
  for (const Term_* t : terms) {
    // Symbols and sorts of all terms are gathered before anything is written, so one shared by
    // several terms is declared once.
    collect_symbols_and_types(manager, t, symbols, types);
  }
  print_start(out);
  for (const Type* ty : types) print_type_declaration(out, ty);
  for (const Symbol* s : symbols) print_symbol_declaration(out, s);
  print_define_section_start(out);
  // One cache for the whole list, so a subterm defined for one term is reused by the following
  // ones.
  DefineCache cache;
  std::string label;
  for (const Term_* t : terms) {
    const std::string text = do_print_term(out, t, cache);
    get_define_label(t, label);
    // The text equals the label when the term has been defined already, for example as a subterm
    // of an earlier one; a second definition of the same name must not be written.
    if (text == label) continue;
    print_define_start(out, label, t);
    out << text;
    print_define_end(out, t);
    cache[t] = label;
  }
  print_formula_term(out, "true", manager->get_true_term());
  print_define_section_end(out);
  print_end(out);
}

// Prints one term for a running trace. The Restore object puts back the annotation and clears both
// mode flags however the call ends.
void SmtLib2TermPrinter::apitracer_print_term(std::ostream& out, const Term_* t,
                                              const std::string& ann) {
  struct Restore {
    SmtLib2TermPrinter& p;
    std::string saved;
    ~Restore() {
      p.single_term = false;
      p.tracer_mode = false;
      p.annotation = saved;
    }
  } restore{*this, annotation};
  single_term = true;
  tracer_mode = true;
  annotation = ann;
  // With definitions the cache lives on between calls, so later terms refer to define-funs already
  // written to the trace. Let labels end with their term, so without definitions the cache must
  // start empty.
  if (!use_defines) tracer_cache.clear();
  print_define_section_start(out);
  const std::string text = do_print_term(out, t, tracer_cache);
  print_formula_term(out, text, t);
  print_end(out);
}

namespace {

void write_outterm(std::ostream& os, const TermManager* mgr, const Term_* t) {
  // A temporary printer without a configuration, so bit-vectors and floats appear in the default
  // binary forms. print_atom is used with bindings to keep heavily shared terms short.
  SmtLib2TermPrinter p(const_cast<TermManager*>(mgr), nullptr, "", "", true,
                       nullptr);
  p.print_atom(os, t, true);
}

struct InstallOutterm {
  // Runs during static initialization and registers the writer as a side effect; the object itself
  // holds no data.
  InstallOutterm() { set_outterm_writer(&write_outterm); }
} install_outterm;

}  // namespace

}  // namespace drvk

// Referenced by every program that links the SMT-LIB library, so that the
// object installing the outterm writer is always linked in.
extern "C" void drvk_smtlib_outterm_anchor() {}
