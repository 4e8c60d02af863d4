/*
 * Turns one SMT-LIB 1 benchmark into a single term. parse() clears the state, creates a scanner
 * and runs the grammar, which calls back into this object to resolve sorts, build terms and record
 * the formula, assumptions, logic and status. Sorts are looked up in a table kept here, while
 * terms are built by the term parser. Errors found in the callbacks are thrown through the grammar
 * back to the caller of parse().
 */
#include "engine/smtlib/smtlib1parser.h"

#include <istream>

#include "engine/smtlib/smtlibtermparser.h"
#include "engine/terms/termmanager.h"

namespace drvk {

SmtLib1Parser::SmtLib1Parser(TermManager* m)
    : mgr(m), term_parser(new SmtLibTermParser(m, true)) {
  reset();
}

SmtLib1Parser::~SmtLib1Parser() {
  if (scanner != nullptr) drvk_smtlib1_parser_lex_destroy(scanner);
  delete term_parser;
}

void SmtLib1Parser::reset() {
  formula = nullptr;
  assumptions.clear();
  logic.clear();
  status = 0;
  sorts.clear();
  sorts.insert({"Int", mgr->get_int_type()});
  sorts.insert({"Real", mgr->get_real_type()});
  // Until a logic changes it, plain "Array" means an array from Int to Int.
  sorts.insert(
      {"Array", mgr->get_array_type(mgr->get_int_type(), mgr->get_int_type())});
  sorts.insert({"U", mgr->get_simple_type("U", false)});
}

const Term_* SmtLib1Parser::parse(std::istream& in) {
  // Clearing at the start rather than the end lets one reader parse several inputs, and keeps the
  // logic and status readable until the next call.
  reset();
  void* s = nullptr;
  if (drvk_smtlib1_parser_lex_init(&s) != 0) {
    throw Exception("cannot create the SMT-LIB 1 scanner", true);
  }
  scanner = s;
  // The destructor runs on a normal return and also when a callback throws out of the grammar. It
  // holds the member by reference, so the handle is nulled too and the reader's own destructor
  // does not destroy the scanner a second time.
  struct Release {
    void*& handle;
    ~Release() {
      drvk_smtlib1_parser_lex_destroy(handle);
      handle = nullptr;
    }
  } release{scanner};
  Smtlib1ScannerContext ctx;
  ctx.stream = &in;
  drvk_smtlib1_parser_set_extra(&ctx, scanner);
  drvk_smtlib1_parser_parse(scanner, this);
  const Term_* r = formula != nullptr ? formula : mgr->get_true_term();
  // Assumptions are joined in input order: formula f with assumptions a and b gives and(and(f, a),
  // b). Without a formula the chain starts from true.
  for (const Term_* a : assumptions) r = mgr->make_and(r, a);
  return r;
}

void SmtLib1Parser::raise_error(const std::string& message) {
  std::string m = message;
  // The line is known only while a scanner exists, so an error raised outside a reading carries
  // the bare message.
  if (scanner != nullptr) {
    m += " (line: " + std::to_string(drvk_smtlib1_parser_get_lineno(scanner)) +
         ")";
  }
  throw ParserInterface::error(m);
}

void SmtLib1Parser::handle_logic(const std::string& name) {
  logic = name;
  // This logic replaces the Int to Int array with one over its own two sorts. Assignment is used
  // because "Array" is already in the table. Sorts resolved before this call keep the old meaning;
  // other logic names are only recorded.
  if (name == "QF_AX") {
    const Type* index = mgr->get_simple_type("Index", false);
    const Type* element = mgr->get_simple_type("Element", false);
    sorts["Index"] = index;
    sorts["Element"] = element;
    sorts["Array"] = mgr->get_array_type(index, element);
  }
}

void SmtLib1Parser::handle_status(const std::string& text) {
  if (text == "unsat") {
    status = 1;
  } else if (text == "sat") {
    status = 2;
  } else if (text == "unknown") {
    status = 0;
  } else {
    raise_error("unrecognized status: " + text);
  }
}

void SmtLib1Parser::handle_extrasort(const std::string& name) {
  // The names entered by reset() count as present, so declaring "Int" or "U" again is an error.
  if (sorts.find(name) != sorts.end()) {
    raise_error("a sort with name `" + name + "' is already present");
  }
  sorts[name] = mgr->get_simple_type(name, false);
}

void SmtLib1Parser::handle_assumption(const Term_* t) {
  if (t->get_type() != mgr->get_bool_type()) {
    raise_error("assumptions must be predicates (term: " + t->to_shallow_str() +
                ")");
  }
  assumptions.push_back(t);
}

void SmtLib1Parser::handle_formula(const Term_* t) {
  // A non-null formula doubles as the mark that the section was seen, which is why reset() must
  // null it. Assumptions, by contrast, may occur repeatedly.
  if (formula != nullptr) {
    raise_error("only one :formula section can be present");
  }
  if (t->get_type() != mgr->get_bool_type()) {
    raise_error("formula must be a predicate (term: " + t->to_shallow_str() +
                ")");
  }
  formula = t;
}

const Symbol* SmtLib1Parser::handle_declaration(const std::string& name,
                                                const Type* type) {
  return mgr->make_symbol(name, type);
}

const Type* SmtLib1Parser::make_sort(const std::string& name) {
  auto it = sorts.find(name);
  // raise_error() does not return, so the iterator below is valid whenever it is dereferenced.
  if (it == sorts.end()) raise_error("unknown sort: " + name);
  return it->second;
}

const Type* SmtLib1Parser::make_sort(const std::string& name,
                                     std::uint64_t width) {
  if (name != "BitVec") raise_error("only BitVec sort can have a width");
  // Width 0 is refused, 2147483647 is the largest accepted and 2147483648 is refused.
  if (width < 1 || width > 0x7fffffffu) {
    raise_error("bit-vector width out of range: " + std::to_string(width));
  }
  return mgr->get_bv_type(width);
}

const Type* SmtLib1Parser::make_sort(const std::string& name,
                                     std::uint64_t index_width,
                                     std::uint64_t element_width) {
  if (name != "Array") {
    raise_error("only Array sort can have [w1:w2] widths");
  }
  for (std::uint64_t w : {index_width, element_width}) {
    if (w < 1 || w > 0x7fffffffu) {
      raise_error("bit-vector width out of range: " + std::to_string(w));
    }
  }
  // Array[32:8] becomes an array indexed by 32-bit vectors with 8-bit vectors as elements.
  return mgr->get_array_type(mgr->get_bv_type(index_width),
                             mgr->get_bv_type(element_width));
}

const Type* SmtLib1Parser::make_sort(const TypeList& types) {
  // The list must be non-empty, since the code below takes its last element as the result sort.
  // {Int, Int, Bool} gives a function from two Ints to Bool, and {Int} alone is simply Int.
  if (types.empty()) raise_error("parse error");
  if (types.size() == 1) return types[0];
  TypeList args(types.begin(), types.end() - 1);
  return mgr->get_function_type(args, types.back());
}

const Type* SmtLib1Parser::make_bool_sort() { return mgr->get_bool_type(); }

const Term_* SmtLib1Parser::build(const std::string& name,
                                  const TermList& args) {
  try {
    // The indices come from index_scratch, not from a parameter, so each caller must set it before
    // calling. Exceptions of the term parser are raised again here to gain the line number.
    return term_parser->make_term(name, nullptr, index_scratch, args);
  } catch (const Exception& e) {
    raise_error(e.get_msg());
  }
}

const Term_* SmtLib1Parser::make_term(const std::string& name) {
  // Without this, indices left by an earlier term, such as the 7 and 0 of extract[7:0], would be
  // passed along with this one.
  index_scratch.clear();
  return build(name, no_args);
}

const Term_* SmtLib1Parser::make_term(const std::string& name,
                                      const TermList& args) {
  index_scratch.clear();
  return build(name, args);
}

const Term_* SmtLib1Parser::make_term(const std::string& name,
                                      const QNumber& index,
                                      const TermList& args) {
  index_scratch.assign(1, index);
  return build(name, args);
}

const Term_* SmtLib1Parser::make_term(const std::string& name,
                                      const QNumber& first,
                                      const QNumber& second,
                                      const TermList& args) {
  index_scratch.clear();
  index_scratch.push_back(first);
  index_scratch.push_back(second);
  return build(name, args);
}

const Term_* SmtLib1Parser::make_number_term(const std::string& text) {
  try {
    return term_parser->make_number_term(text, 10);
  } catch (const Exception& e) {
    raise_error(e.get_msg());
  }
}

const Term_* SmtLib1Parser::make_number_term(const std::string& digits,
                                             std::uint64_t width,
                                             unsigned base) {
  try {
    return term_parser->make_number_term(digits, width, base);
  } catch (const Exception& e) {
    raise_error(e.get_msg());
  }
}

void SmtLib1Parser::push_define_namespace() {
  // Definitions live in the term parser's let scopes, so each push needs a matching pop with the
  // same flag.
  term_parser->push_let_namespace(false);
}

void SmtLib1Parser::define_symbol(const std::string& name, const Term_* t) {
  try {
    term_parser->define_let_binding(name, t, false);
  } catch (const Exception& e) {
    raise_error(e.get_msg());
  }
}

void SmtLib1Parser::pop_define_namespace() {
  try {
    term_parser->pop_let_namespace(false);
  } catch (const Exception& e) {
    raise_error(e.get_msg());
  }
}

}  // namespace drvk
