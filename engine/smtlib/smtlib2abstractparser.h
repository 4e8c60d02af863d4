#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "engine/opt/optattributes.h"
#include "engine/terms/hashmap.h"
#include "engine/utils/numbers.h"

namespace drvk {

class TermManager;
class Term_;
class Type;

// What the SMT-LIB 2 reader hands its scanner for one reading: the stream,
// the flag the scanner sets when it reports the end of input, and the
// scanner's buffer for literals.
struct ScannerContext {
  std::istream* stream = nullptr;
  bool at_end = false;
  std::string literal;  // the string literal or quoted symbol being read
};

// The callbacks through which the SMT-LIB 2 grammar drives its reader: one
// per command, and one per step of building a term or a sort. Strings and
// lists are the grammar's temporaries; a callback copies what it keeps.
class SmtLib2AbstractParser {
 public:
  using TermList = std::vector<const Term_*>;
  using TypeList = std::vector<const Type*>;
  using IndexList = std::vector<QNumber>;
  using TextList = std::vector<std::string>;
  using Attribute = std::pair<std::string, std::string>;
  using AttributeList = std::vector<Attribute>;

  // A declared or defined sort with parameters, in which the i-th parameter
  // stands as the uninterpreted sort named by the decimal numeral i.
  struct ParametricType {
    TermManager* mgr = nullptr;
    const Type* type = nullptr;
    std::size_t arity = 0;

    ParametricType() = default;
    ParametricType(TermManager* m, const Type* t, std::size_t a)
        : mgr(m), type(t), arity(a) {}

    using TypeMap = hsh::HashMap<const Type*, const Type*>;
    // `type` with every key of `map` replaced by its value.
    const Type* instantiate(const TypeMap& map) const;
  };

  virtual ~SmtLib2AbstractParser() = default;

  virtual void set_logic(const std::string& name) = 0;
  virtual void declare_sort(const std::string& name, std::uint64_t arity) = 0;
  virtual void define_sort(const std::string& name, const TypeList& params,
                           const Type* sort) = 0;
  virtual void declare_function(const std::string& name, const Type* sort) = 0;
  virtual void define_function(const std::string& name, const Type* sort,
                               const Term_* body) = 0;
  virtual void define_function(const std::string& name, const TermList& params,
                               const Type* sort, const Term_* body) = 0;
  virtual void push(int n) = 0;
  virtual void pop(int n) = 0;
  virtual void assert_formula(const Term_* t) = 0;
  virtual void check_sat() = 0;
  virtual void get_assertions() = 0;
  virtual void get_unsat_core() = 0;
  virtual void get_proof() = 0;
  virtual void set_option(const std::string& name,
                          const std::string& value) = 0;
  virtual void set_option(const std::string& name, int value) = 0;
  virtual void set_option(const std::string& name, double value) = 0;
  virtual void get_info(const std::string& name) = 0;
  virtual void set_info(const std::string& name, const std::string& value) = 0;
  virtual void get_assignment() = 0;
  virtual void get_model() = 0;
  virtual void get_value(const TextList& texts) = 0;
  virtual void exit() = 0;
  virtual void get_interpolant(const TextList& groups) = 0;
  virtual void check_allsat(const TermList& terms) = 0;
  virtual void check_sat_assumptions(const TermList& terms) = 0;
  virtual void get_unsat_assumptions() = 0;
  virtual void reset_assertions() = 0;
  virtual void generic_command(const std::string& name) = 0;
  virtual void generic_command(const std::string& name,
                               const TextList& args) = 0;
  // A syntax error or an exhausted parse stack.
  virtual void handle_error(const char* message) = 0;

  virtual void push_let_namespace(bool function_args) = 0;
  virtual void pop_let_namespace(bool function_args) = 0;
  virtual void push_bound_variable(const std::string& name,
                                   const Term_* var) = 0;
  virtual void pop_bound_variables(std::uint32_t count) = 0;

  virtual const Term_* make_term(const std::string& name, const Type* sort) = 0;
  virtual const Term_* make_term(const std::string& name, const Type* sort,
                                 const IndexList& indices) = 0;
  virtual const Term_* make_term(const std::string& name, const Type* sort,
                                 const TermList& args) = 0;
  virtual const Term_* make_term(const std::string& name, const Type* sort,
                                 const IndexList& indices,
                                 const TermList& args) = 0;
  virtual const Term_* make_number_term(const std::string& text) = 0;
  virtual const Term_* make_number_term(const std::string& digits,
                                        std::uint64_t width,
                                        std::uint32_t base) = 0;
  virtual const Term_* make_fresh_variable(const Type* sort) = 0;
  virtual const Term_* make_named_variable(const std::string& name,
                                           const Type* sort) = 0;
  virtual const Term_* make_forall_term(const TermList& vars,
                                        const Term_* body) = 0;
  virtual const Term_* make_exists_term(const TermList& vars,
                                        const Term_* body) = 0;
  virtual void annotate_term(const Term_* t, const AttributeList& attrs) = 0;
  virtual void define_let_binding(const std::string& name, const Term_* t,
                                  bool function_arg) = 0;

  virtual const Type* make_sort(const std::string& name) = 0;
  // Indices are read exactly; a value beyond 64 bits arrives as the largest
  // 64-bit value.
  virtual const Type* make_sort(const std::string& name,
                                const std::vector<std::uint64_t>& indices) = 0;
  virtual const Type* make_parametric_sort(const std::string& name,
                                           const TypeList& sorts) = 0;
  virtual const Type* make_function_sort(const TypeList& sorts) = 0;
  virtual void internal_set_parsed_terms(const TermList& terms) = 0;

  virtual void push_minimize(const Term_* t,
                             const opt::OptAttributes& attrs) = 0;
  virtual void push_maximize(const Term_* t,
                             const opt::OptAttributes& attrs) = 0;
  virtual void push_minmax(const TermList& terms,
                           const opt::OptAttributes& attrs) = 0;
  virtual void push_maxmin(const TermList& terms,
                           const opt::OptAttributes& attrs) = 0;
  virtual void assert_soft_formula(const Term_* t,
                                   const opt::OptAttributes& attrs) = 0;
  virtual void get_objectives() = 0;
  virtual void load_objective_model(const std::string& value) = 0;
};

}  // namespace drvk

// The generated scanner and grammar of SMT-LIB 2.
using drvk_smtlib2_scanner_t = void*;
int drvk_smtlib2_parser_lex_init(drvk_smtlib2_scanner_t* scanner);
void drvk_smtlib2_parser_set_extra(drvk::ScannerContext* ctx,
                                   drvk_smtlib2_scanner_t scanner);
int drvk_smtlib2_parser_get_lineno(drvk_smtlib2_scanner_t scanner);
int drvk_smtlib2_parser_lex_destroy(drvk_smtlib2_scanner_t scanner);
// Reads and executes one command: 0 when a command ran, 1 when the call was
// abandoned (the first token was no opening parenthesis, or a reported
// syntax error returned), 2 when memory ran out.
int drvk_smtlib2_parser_parse(drvk_smtlib2_scanner_t scanner,
                              drvk::SmtLib2AbstractParser* parser);
