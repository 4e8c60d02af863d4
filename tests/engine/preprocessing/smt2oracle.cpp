/*
 * Turns terms into SMT-LIB 2 text, pipes that text through one z3 process and hands back its
 * verdicts. Smt2Writer::define walks the terms bottom-up, taking atom text from leaf, operator
 * names from head and type text from sort, which also queues the uninterpreted sorts that define
 * must declare. Z3Batch wraps the output for each query in a push/pop pair and prints a marker
 * before each check-sat, so run can match the mixed output of run_z3 to the queries by counting
 * markers. z3_check and z3_equivalence are batches of one query.
 */
#include "tests/engine/preprocessing/smt2oracle.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "engine/terms/termmanager.h"

namespace drvk::testing {

namespace {

// Backquotes around a name are replaced by SMT-LIB bars, so `a b` in backquotes becomes |a b| and
// a plain x becomes |x|. The length test keeps a lone backquote from counting as both the opening
// and the closing one.
std::string quote(const std::string& name) {
  std::string s = name;
  if (s.size() >= 2 && s.front() == '`' && s.back() == '`') {
    s = s.substr(1, s.size() - 2);
  }
  return "|" + s + "|";
}

// Writes the most significant bit first, so bit i lands at position w - 1 - i. For v = 5 and w =
// 4, bits 0 and 2 set positions 3 and 1, giving 0101.
std::string bits(const QNumber& v, std::uint64_t w) {
  std::string s(w, '0');
  for (std::uint64_t i = 0; i < w; ++i) {
    if (BVNumber::test_bit(v, i)) s[w - 1 - i] = '1';
  }
  return s;
}

}  // namespace

// Const, yet with a side effect: a type that matches no built-in form is queued in new_sorts_ and
// stays there until define emits its declaration. The same sort may be queued many times; define
// removes the repeats.
std::string Smt2Writer::sort(const Type* t) const {
  std::uint64_t w, e, m;
  if (t == mgr_->get_bool_type()) return "Bool";
  if (t == mgr_->get_int_type()) return "Int";
  if (t == mgr_->get_real_type()) return "Real";
  if (t == mgr_->get_fprounding_type()) return "RoundingMode";
  if (mgr_->is_bv_type(t, &w)) return "(_ BitVec " + std::to_string(w) + ")";
  if (mgr_->is_fp_type(t, &e, &m)) {
    // SMT-LIB counts the hidden bit in the significand width and m does not, hence m + 1. Single
    // precision with e = 8 and m = 23 prints as (_ FloatingPoint 8 24).
    return "(_ FloatingPoint " + std::to_string(e) + " " +
           std::to_string(m + 1) + ")";
  }
  const auto& c = t->get_components();
  // An array type has three components: the array base type, then index and element type. Both are
  // written recursively, so an uninterpreted sort inside an array gets queued as well.
  if (c.size() == 3 && c[0] == mgr_->get_array_base_type()) {
    return "(Array " + sort(c[1]) + " " + sort(c[2]) + ")";
  }
  new_sorts_.push_back(quote(t->to_str()));
  return new_sorts_.back();
}

std::string Smt2Writer::leaf(const Term_* t) const {
  const Symbol* s = t->get_symbol();
  QNumber q;
  std::uint64_t w, e, m;
  // Numerals come first because their text depends on the type: bit-vectors and floats print bit
  // patterns, while the rest print as signed decimals or fractions.
  if (mgr_->is_number(s, &q)) {
    if (mgr_->is_bv_type(s->get_type(), &w)) return "#b" + bits(q, w);
    if (mgr_->is_fp_type(s->get_type(), &e, &m)) {
      // A float numeral holds its whole bit pattern as a number: sign, e exponent bits and m
      // stored significand bits, e + m + 1 in all. With a single bit-vector argument, to_fp
      // reinterprets those bits and does not round.
      return "((_ to_fp " + std::to_string(e) + " " + std::to_string(m + 1) +
             ") #b" + bits(q, e + m + 1) + ")";
    }
    // SMT-LIB has no negative literals, so the sign is split off and put back as a unary minus.
    // The real -7/2 becomes (- (/ 7.0 2.0)) and the integer -4 becomes (- 4).
    const bool neg = q.sign() < 0;
    const QNumber a = neg ? q.neg() : q;
    std::string txt = a.is_integer() ? a.get_num().to_str() + ".0"
                                     : "(/ " + a.get_num().to_str() + ".0 " +
                                           a.get_den().to_str() + ".0)";
    // An Int literal must not carry the .0 that marks a Real, so the text built above is replaced.
    if (t->get_type() == mgr_->get_int_type()) txt = a.to_str();
    return neg ? "(- " + txt + ")" : txt;
  }
  switch (mgr_->get_tag(s)) {
    case SymbolTag::TRUE:
      return "true";
    case SymbolTag::FALSE:
      return "false";
    case SymbolTag::PI:
      return "pi";
    default:
      break;
  }
  if (mgr_->is_fprounding_even(s)) return "RNE";
  if (mgr_->is_fprounding_zero(s)) return "RTZ";
  if (mgr_->is_fprounding_plus_inf(s)) return "RTP";
  if (mgr_->is_fprounding_minus_inf(s)) return "RTN";
  return quote(s->get_name());
}

// Gives what follows the opening parenthesis of an application. Operators with numeric parameters
// are tried first, since their numbers live in the symbol and must appear as SMT-LIB indices; the
// tag switch handles the plain ones, and what is left prints as a quoted name.
std::string Smt2Writer::head(const Term_* t) const {
  const Symbol* s = t->get_symbol();
  std::uint64_t a, b, c;
  if (mgr_->is_bv_extract(s, &a, &b)) {
    return "(_ extract " + std::to_string(a) + " " + std::to_string(b) + ")";
  }
  if (mgr_->is_bv_zero_extend(s, &a)) {
    return "(_ zero_extend " + std::to_string(a) + ")";
  }
  if (mgr_->is_bv_sign_extend(s, &a)) {
    return "(_ sign_extend " + std::to_string(a) + ")";
  }
  if (mgr_->is_bv_rotate_left(s, &a)) {
    return "(_ rotate_left " + std::to_string(a) + ")";
  }
  if (mgr_->is_bv_rotate_right(s, &a)) {
    return "(_ rotate_right " + std::to_string(a) + ")";
  }
  if (mgr_->is_int_to_bv(s, &a)) return "(_ int2bv " + std::to_string(a) + ")";
  // Only the third parameter, the width of the resulting bit-vector, is an index in SMT-LIB; z3
  // takes the float format from the argument's sort.
  if (mgr_->is_fp_to_sbv(s, &a, &b, &c)) {
    return "(_ fp.to_sbv " + std::to_string(c) + ")";
  }
  if (mgr_->is_fp_to_ubv(s, &a, &b, &c)) {
    return "(_ fp.to_ubv " + std::to_string(c) + ")";
  }
  // The target format is read from the type of the term and not from the symbol, again with the
  // hidden bit added.
  if (mgr_->is_fp_cast(s) && mgr_->is_fp_type(t->get_type(), &a, &b)) {
    return "(_ to_fp " + std::to_string(a) + " " + std::to_string(b + 1) + ")";
  }
  switch (mgr_->get_tag(s)) {
    case SymbolTag::AND:
      return "and";
    case SymbolTag::OR:
      return "or";
    case SymbolTag::NOT:
      return "not";
    case SymbolTag::IFF:
      return "=";
    case SymbolTag::PLUS:
      return "+";
    case SymbolTag::TIMES:
      return "*";
    case SymbolTag::DIVIDE:
      return "/";
    case SymbolTag::FLOOR:
      return "to_int";
    case SymbolTag::LEQ:
      return "<=";
    case SymbolTag::EQ:
      return "=";
    case SymbolTag::ITE:
      return "ite";
    case SymbolTag::BV_CONCAT:
      return "concat";
    case SymbolTag::BV_NOT:
      return "bvnot";
    case SymbolTag::BV_AND:
      return "bvand";
    case SymbolTag::BV_OR:
      return "bvor";
    case SymbolTag::BV_XOR:
      return "bvxor";
    case SymbolTag::BV_ULT:
      return "bvult";
    case SymbolTag::BV_SLT:
      return "bvslt";
    case SymbolTag::BV_ULE:
      return "bvule";
    case SymbolTag::BV_SLE:
      return "bvsle";
    case SymbolTag::BV_COMP:
      return "bvcomp";
    case SymbolTag::BV_NEG:
      return "bvneg";
    case SymbolTag::BV_ADD:
      return "bvadd";
    case SymbolTag::BV_SUB:
      return "bvsub";
    case SymbolTag::BV_MUL:
      return "bvmul";
    case SymbolTag::BV_UDIV:
      return "bvudiv";
    case SymbolTag::BV_SDIV:
      return "bvsdiv";
    case SymbolTag::BV_UREM:
      return "bvurem";
    case SymbolTag::BV_SREM:
      return "bvsrem";
    case SymbolTag::BV_LSHL:
      return "bvshl";
    case SymbolTag::BV_LSHR:
      return "bvlshr";
    case SymbolTag::BV_ASHR:
      return "bvashr";
    case SymbolTag::ARRAY_READ:
      return "select";
    case SymbolTag::ARRAY_WRITE:
      return "store";
    case SymbolTag::FP_EQ:
      return "fp.eq";
    case SymbolTag::FP_LT:
      return "fp.lt";
    case SymbolTag::FP_LE:
      return "fp.leq";
    case SymbolTag::FP_NEG:
      return "fp.neg";
    case SymbolTag::FP_ADD:
      return "fp.add";
    case SymbolTag::FP_SUB:
      return "fp.sub";
    case SymbolTag::FP_MUL:
      return "fp.mul";
    case SymbolTag::FP_DIV:
      return "fp.div";
    case SymbolTag::FP_SQRT:
      return "fp.sqrt";
    case SymbolTag::FP_ABS:
      return "fp.abs";
    case SymbolTag::FP_MIN:
      return "fp.min";
    case SymbolTag::FP_MAX:
      return "fp.max";
    case SymbolTag::FP_ROUND_TO_INT:
      return "fp.roundToIntegral";
    case SymbolTag::FP_ISNAN:
      return "fp.isNaN";
    case SymbolTag::FP_ISINF:
      return "fp.isInfinite";
    case SymbolTag::FP_ISZERO:
      return "fp.isZero";
    case SymbolTag::FP_ISSUBNORMAL:
      return "fp.isSubnormal";
    case SymbolTag::FP_ISNORMAL:
      return "fp.isNormal";
    case SymbolTag::FP_ISNEG:
      return "fp.isNegative";
    case SymbolTag::FP_ISPOS:
      return "fp.isPositive";
    case SymbolTag::INT_FROM_UBV:
      return "bv2nat";
    default:
      break;
  }
  // Uninterpreted functions and the transcendental ones end here. Their declarations in define
  // must quote the name in the same way, or z3 would meet an undeclared symbol.
  return quote(s->get_name());
}

std::string Smt2Writer::define(const std::vector<const Term_*>& terms,
                               std::vector<std::string>& names) {
  std::ostringstream out;
  // Maps each finished term to the text that stands for it: the atom itself for a leaf, the
  // define-fun name for a compound. It is shared by all roots, so a subterm common to two of them
  // is defined once.
  hsh::HashMap<const Term_*, std::string> name_of;
  hsh::HashSet<const Symbol*> declared;
  for (const Term_* root : terms) {
    // An explicit stack replaces recursion, so the depth of a term is not limited by the call
    // stack. The flag says whether the children were already scheduled.
    std::vector<std::pair<const Term_*, bool>> stack{{root, false}};
    while (!stack.empty()) {
      auto [t, done] = stack.back();
      stack.pop_back();
      // A shared subterm can be pushed by several parents before it is first finished; the later
      // entries are dropped here.
      if (!name_of.empty() && name_of.find(t) != name_of.end()) continue;
      const Symbol* s = t->get_symbol();
      if (t->get_arity() == 0) {
        std::string txt = leaf(t);
        // The insert runs last in the condition, so a symbol enters the set only when its
        // declaration is really written.
        if (!mgr_->is_interpreted(s) && !mgr_->is_number(s) &&
            declared.insert(s).second) {
          out << "(declare-fun " << txt << " () " << sort(t->get_type())
              << ")\n";
        }
        name_of[t] = txt;
        continue;
      }
      if (!done) {
        // The term goes back below its children and is popped again only when each of them has a
        // name. This also puts every definition after the ones it refers to.
        stack.push_back({t, true});
        for (const Term_* c : *t) stack.push_back({c, false});
        continue;
      }
      const SymbolTag::tag tag = mgr_->get_tag(s);
      if ((tag == SymbolTag::EXP || tag == SymbolTag::SIN ||
           tag == SymbolTag::LOG || tag == SymbolTag::POW ||
           tag == SymbolTag::ASIN) &&
          declared.insert(s).second) {
        // Transcendental functions are uninterpreted for the oracle.
        out << "(declare-fun " << head(t) << " ("
            << (tag == SymbolTag::POW ? "Real Real" : "Real") << ") Real)\n";
      }
      // The argument sorts come from the first application met. Constants and functions share the
      // declared set, so one symbol is declared once per call.
      if (mgr_->is_uninterpreted_function(s) && declared.insert(s).second) {
        out << "(declare-fun " << quote(s->get_name()) << " (";
        for (const Term_* c : *t) out << sort(c->get_type()) << ' ';
        out << ") " << sort(t->get_type()) << ")\n";
      }
      QNumber m;
      std::ostringstream body;
      if (mgr_->is_int_modular_congruence(s, &m)) {
        // Congruence modulo m is written as a zero remainder of the difference: for m = 3, the
        // pair 7 and 1 gives 6 mod 3 = 0, which is true.
        body << "(= (mod (- " << name_of[t->get_child(0)] << ' '
             << name_of[t->get_child(1)] << ") " << m << ") 0)";
      } else if (mgr_->get_tag(s) == SymbolTag::ARRAY_CONST) {
        body << "((as const " << sort(t->get_type()) << ") "
             << name_of[t->get_child(0)] << ')';
      } else if (mgr_->get_tag(s) == SymbolTag::INT_FROM_SBV) {
        const std::string& x = name_of[t->get_child(0)];
        std::uint64_t w = 0;
        mgr_->is_bv_type(t->get_child(0)->get_type(), &w);
        // bv2nat reads the bits as unsigned, so 2^w is subtracted when the sign bit is set. For w
        // = 4, the bits 1111 give 15 - 16 = -1.
        body << "(ite (bvslt " << x << " #b" << bits(0, w) << ") (- (bv2nat "
             << x << ") " << BVNumber::pow2(w) << ") (bv2nat " << x << "))";
      } else {
        // Integer arguments of a rational operator are converted, as z3
        // does not take Int where the term says Real.
        const Symbol* h = t->get_symbol();
        const bool rational =
            h == mgr_->get_plus_rat_symbol() ||
            h == mgr_->get_times_rat_symbol() ||
            h == mgr_->get_leq_rat_symbol() ||
            h == mgr_->get_equal_rat_symbol() ||
            h == mgr_->get_divide_symbol() ||
            (mgr_->is_term_ite(h) && t->get_type() == mgr_->get_real_type());
        body << '(' << head(t);
        for (const Term_* c : *t) {
          if (rational && c->get_type() == mgr_->get_int_type()) {
            body << " (to_real " << name_of[c] << ')';
          } else {
            body << ' ' << name_of[c];
          }
        }
        body << ')';
      }
      // The name is derived from the term id, and a root that is a leaf gets no such name but
      // keeps its atom text.
      const std::string n = "|t!" + std::to_string(t->get_id()) + "|";
      out << "(define-fun " << n << " () " << sort(t->get_type()) << ' '
          << body.str() << ")\n";
      name_of[t] = n;
    }
  }
  names.clear();
  for (const Term_* t : terms) names.push_back(name_of[t]);
  // Sorts go in front of all other text, since the declarations in out already use them.
  // declared_sorts_ outlives the call, so a later define on the same writer leaves out the sorts
  // it has already emitted.
  std::string sorts;
  for (const std::string& s : new_sorts_) {
    if (declared_sorts_.insert(s).second)
      sorts += "(declare-sort " + s + " 0)\n";
  }
  new_sorts_.clear();
  return sorts + out.str();
}

std::string run_z3(const std::string& script) {
  // mkstemp overwrites the six X characters in place, so path must be a writable array and not a
  // pointer to a literal.
  char path[] = "/tmp/preproc_z3_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) throw std::runtime_error("cannot create a temporary file");
  close(fd);
  {
    // The inner block closes the stream, and so flushes the script, before z3 opens the file.
    std::ofstream f(path);
    f << script;
  }
  // The time limit of 60 seconds covers the whole script and not one query. Standard error is
  // merged in, so a message from the shell, such as a missing z3, reaches the caller as output.
  const std::string cmd = std::string("z3 -T:60 ") + path + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[4096];
  while (p != nullptr && fgets(buf, sizeof buf, p) != nullptr) out += buf;
  // pclose waits for z3 to end, so the file is removed only after it was read. If popen failed,
  // the result is an empty string, which Z3Batch::run reports as an error for each query.
  if (p != nullptr) pclose(p);
  std::remove(path);
  return out;
}

// The returned index is also the position of the verdict in the result of run. Queries are not
// cleared by run, so a second run sends them all again.
std::size_t Z3Batch::add(const std::vector<const Term_*>& assertions,
                         const std::string& label) {
  queries_.push_back(assertions);
  labels_.push_back(label);
  return queries_.size() - 1;
}

std::vector<std::string> Z3Batch::run(const std::string& logic) {
  std::ostringstream script;
  script << "(set-logic " << logic << ")\n";
  for (const auto& q : queries_) {
    Smt2Writer w(mgr_);  // declarations end with the query's pop
    std::vector<std::string> names;
    script << "(push 1)\n" << w.define(q, names);
    for (const auto& n : names) script << "(assert " << n << ")\n";
    // The marker separates the output of the queries: what z3 prints while reading definitions and
    // assertions comes before it, the verdict after it.
    script << "(echo \"@@\")\n(check-sat)\n(pop 1)\n";
  }
  std::istringstream in(run_z3(script.str()));
  std::vector<std::string> verdicts;
  std::string line;
  std::vector<std::string> errors;
  // Index of the query whose marker was seen last; -1 means none yet.
  long cur = -1;
  while (std::getline(in, line)) {
    if (line == "@@") {
      verdicts.push_back("");
      errors.push_back("");
      ++cur;
    } else if (line == "sat" || line == "unsat" || line == "unknown") {
      if (cur >= 0 && verdicts[cur].empty()) verdicts[cur] = line;
    } else if (!line.empty()) {
      // Errors come before the echo of their own query.
      if (errors.size() <= static_cast<std::size_t>(cur + 1)) {
        // A message seen while cur is 0 belongs to query 1, so slot cur + 1 must exist before it
        // is written.
        errors.resize(cur + 2);
      }
      if (errors[cur + 1].size() < 300) errors[cur + 1] += line + "\n";
    }
  }
  // If z3 stops early, the queries without a marker get an empty verdict here. The extra error
  // slot is for lines printed after the last marker.
  verdicts.resize(queries_.size());
  errors.resize(queries_.size() + 1);
  for (std::size_t i = 0; i < verdicts.size(); ++i) {
    // A verdict is not trusted when its query printed messages: after a rejected assertion z3
    // still answers, but about a weaker query. Such a case reads "error: sat ..." and compares
    // unequal to any plain verdict.
    if (verdicts[i].empty() || !errors[i].empty()) {
      verdicts[i] = "error: " + verdicts[i] + " " + errors[i];
    }
  }
  return verdicts;
}

std::string z3_check(TermManager* mgr, const std::vector<const Term_*>& fs) {
  Z3Batch b(mgr);
  b.add(fs);
  return b.run()[0];
}

std::string z3_equivalence(TermManager* mgr, const Term_* a, const Term_* b) {
  const bool saved = mgr->typecheck_enabled;
  // The old setting is saved and put back, so a caller that had type checking switched off keeps
  // it off.
  mgr->typecheck_enabled = false;
  const Term_* q = mgr->make_not(mgr->make_iff(a, b));
  mgr->typecheck_enabled = saved;
  return z3_check(mgr, {q});
}

}  // namespace drvk::testing
