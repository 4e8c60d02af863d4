#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "engine/smtlib/parserinterface.h"
#include "engine/terms/hashmap.h"
#include "engine/utils/numbers.h"

namespace drvk {

class SmtLibTermParser;
class Symbol;
class TermManager;
class Term_;
class Type;

// Reads one SMT-LIB 1 benchmark into a term manager: extra sorts, functions
// and predicates are declared, and the result is the conjunction of the
// formula and the assumptions. Every error ends the reading with the line
// (" (line: N)"); the term manager's own declaration errors pass unchanged.
class SmtLib1Parser : public ParserInterface {
 public:
  using TermList = std::vector<const Term_*>;
  using TypeList = std::vector<const Type*>;

  explicit SmtLib1Parser(TermManager* mgr);
  ~SmtLib1Parser() override;
  SmtLib1Parser(const SmtLib1Parser&) = delete;
  SmtLib1Parser& operator=(const SmtLib1Parser&) = delete;

  const Term_* parse(std::istream& in) override;
  std::string get_logic() const override { return logic; }
  int get_status() const override { return status; }

  // ---- Called by the grammar, in document order ----
  void reset();
  void handle_logic(const std::string& name);
  void handle_status(const std::string& text);
  void handle_extrasort(const std::string& name);
  void handle_attribute(const std::string&, const std::string&) {}
  void handle_assumption(const Term_* t);
  void handle_formula(const Term_* t);
  const Symbol* handle_declaration(const std::string& name, const Type* type);
  const Type* make_sort(const std::string& name);
  const Type* make_sort(const std::string& name, std::uint64_t width);
  const Type* make_sort(const std::string& name, std::uint64_t index_width,
                        std::uint64_t element_width);
  const Type* make_sort(const TypeList& types);
  const Type* make_bool_sort();
  const Term_* make_term(const std::string& name);
  const Term_* make_term(const std::string& name, const TermList& args);
  const Term_* make_term(const std::string& name, const QNumber& index,
                         const TermList& args);
  const Term_* make_term(const std::string& name, const QNumber& first,
                         const QNumber& second, const TermList& args);
  const Term_* make_number_term(const std::string& text);
  const Term_* make_number_term(const std::string& digits, std::uint64_t width,
                                unsigned base);
  void push_define_namespace();
  void define_symbol(const std::string& name, const Term_* t);
  void pop_define_namespace();
  [[noreturn]] void raise_error(const std::string& message);
  [[noreturn]] void handle_error(const std::string& message) {
    raise_error(message);
  }

 private:
  const Term_* build(const std::string& name, const TermList& args);

  TermManager* mgr;
  hsh::HashMap<std::string, const Type*> sorts;
  SmtLibTermParser* term_parser;
  TermList assumptions;
  const Term_* formula = nullptr;
  std::string logic;
  int status = 0;
  std::vector<QNumber> index_scratch;
  TermList no_args;
  void* scanner = nullptr;
};

}  // namespace drvk

namespace drvk {
// What the SMT-LIB 1 reader hands its scanner for one reading.
struct Smtlib1ScannerContext {
  std::istream* stream = nullptr;
  std::string literal;  // the string or user value being read
};
}  // namespace drvk

// The generated scanner and grammar of SMT-LIB 1.
int drvk_smtlib1_parser_lex_init(void** scanner);
void drvk_smtlib1_parser_set_extra(drvk::Smtlib1ScannerContext* ctx,
                                   void* scanner);
int drvk_smtlib1_parser_get_lineno(void* scanner);
int drvk_smtlib1_parser_lex_destroy(void* scanner);
int drvk_smtlib1_parser_parse(void* scanner, drvk::SmtLib1Parser* reader);
// Non-zero: the grammar traces its shifts and reductions to standard error.
extern int drvk_smtlib1_parser_debug;
