#pragma once

#include <cstdint>
#include <iosfwd>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/smtlib/parserinterface.h"
#include "engine/smtlib/smtlib2abstractparser.h"
#include "engine/terms/hashmap.h"

namespace drvk {

class SmtLibTermParser;

// Orders terms by id; a null first term comes first, a null second term
// never follows.
bool term_lt(const Term_* a, const Term_* b);

// Reads SMT-LIB 2 scripts into a term manager: declarations, definitions,
// named and annotated terms and asserted formulas. Solver commands are read
// and ignored; push, pop, the optimisation commands and unknown commands are
// rejected. Every error ends the reading; its message ends with the line
// (" (line: N)"). Declarations, definitions and names persist from one
// reading to the next.
class SmtLib2Parser : public SmtLib2AbstractParser, public ParserInterface {
 public:
  struct NamedTerm {
    std::string name;
    const Term_* term;
  };
  using AnnotationMap = hsh::HashMap<const Term_*, AttributeList>;

  SmtLib2Parser(TermManager* mgr, bool keep_named_terms = false);
  ~SmtLib2Parser() override;
  SmtLib2Parser(const SmtLib2Parser&) = delete;
  SmtLib2Parser& operator=(const SmtLib2Parser&) = delete;

  // The asserted formulas of the stream, in command order.
  const TermList& parse_list(std::istream& in);
  // The single asserted formula, the conjunction of all of them, or true.
  const Term_* parse(std::istream& in) override;
  // The named terms, in the order in which their names were introduced.
  const std::vector<NamedTerm>& parse_named(std::istream& in);
  std::string get_logic() const override { return logic; }
  int get_status() const override { return 0; }

  // Every annotated term, by increasing id.
  void get_annotated_terms(TermList& out) const;
  // The (keyword, value) pairs of `t`, or null.
  const AttributeList* get_annotations(const Term_* t) const;

  // ---- Callbacks of the grammar ----
  void set_logic(const std::string& name) override;
  void declare_sort(const std::string& name, std::uint64_t arity) override;
  void define_sort(const std::string& name, const TypeList& params,
                   const Type* sort) override;
  void declare_function(const std::string& name, const Type* sort) override;
  void define_function(const std::string& name, const Type* sort,
                       const Term_* body) override;
  void define_function(const std::string& name, const TermList& params,
                       const Type* sort, const Term_* body) override;
  void push(int n) override;
  void pop(int n) override;
  void assert_formula(const Term_* t) override;
  void check_sat() override { ignored("check-sat"); }
  void get_assertions() override { ignored("get-assertions"); }
  void get_unsat_core() override { ignored("get-unsat-core"); }
  void get_proof() override { ignored("get-proof"); }
  void set_option(const std::string&, const std::string&) override {
    ignored("set-option");
  }
  void set_option(const std::string&, int) override { ignored("set-option"); }
  void set_option(const std::string&, double) override {
    ignored("set-option");
  }
  void get_info(const std::string&) override { ignored("get-info"); }
  void set_info(const std::string&, const std::string&) override {
    ignored("set-info");
  }
  void get_assignment() override { ignored("get-assignment"); }
  void get_model() override { ignored("get-model"); }
  void get_value(const TextList&) override { ignored("get-value"); }
  void exit() override { exit_seen = true; }
  void get_interpolant(const TextList&) override { ignored("get-interpolant"); }
  void check_allsat(const TermList&) override { ignored("check-allsat"); }
  void check_sat_assumptions(const TermList&) override {
    ignored("check-sat-assumptions");
  }
  void get_unsat_assumptions() override { ignored("get-unsat-assumptions"); }
  void reset_assertions() override;
  void generic_command(const std::string& name) override;
  void generic_command(const std::string& name, const TextList&) override;
  void handle_error(const char* message) override;

  void push_let_namespace(bool function_args) override;
  void pop_let_namespace(bool function_args) override;
  void push_bound_variable(const std::string& name, const Term_* v) override;
  void pop_bound_variables(std::uint32_t count) override;

  const Term_* make_term(const std::string& name, const Type* sort) override;
  const Term_* make_term(const std::string& name, const Type* sort,
                         const IndexList& indices) override;
  const Term_* make_term(const std::string& name, const Type* sort,
                         const TermList& args) override;
  const Term_* make_term(const std::string& name, const Type* sort,
                         const IndexList& indices,
                         const TermList& args) override;
  const Term_* make_number_term(const std::string& text) override;
  const Term_* make_number_term(const std::string& digits, std::uint64_t width,
                                std::uint32_t base) override;
  const Term_* make_fresh_variable(const Type* sort) override;
  const Term_* make_named_variable(const std::string& name,
                                   const Type* sort) override;
  const Term_* make_forall_term(const TermList& vars,
                                const Term_* body) override;
  const Term_* make_exists_term(const TermList& vars,
                                const Term_* body) override;
  void annotate_term(const Term_* t, const AttributeList& attrs) override;
  void define_let_binding(const std::string& name, const Term_* t,
                          bool function_arg) override;

  const Type* make_sort(const std::string& name) override;
  const Type* make_sort(const std::string& name,
                        const std::vector<std::uint64_t>& indices) override;
  const Type* make_parametric_sort(const std::string& name,
                                   const TypeList& sorts) override;
  const Type* make_function_sort(const TypeList& sorts) override;
  void internal_set_parsed_terms(const TermList& terms) override;

  void push_minimize(const Term_*, const opt::OptAttributes&) override;
  void push_maximize(const Term_*, const opt::OptAttributes&) override;
  void push_minmax(const TermList&, const opt::OptAttributes&) override;
  void push_maxmin(const TermList&, const opt::OptAttributes&) override;
  void assert_soft_formula(const Term_*, const opt::OptAttributes&) override;
  void get_objectives() override;
  void load_objective_model(const std::string&) override;

 private:
  // Throws `msg` as a drvk::Exception; inside a reading the reading adds
  // the line.
  [[noreturn]] void raise(const std::string& msg);
  [[noreturn]] void unsupported(const std::string& command);
  // A solver command this reader reads and does not execute.
  void ignored(const char* command) { (void)command; }
  void init_builtin_sorts();
  const Type* placeholder(std::size_t i, bool create);
  const Term_* make_quantifier_term(const char* name, const TermList& vars,
                                    const Term_* body);

  TermManager* mgr;
  SmtLibTermParser* term_parser;
  hsh::HashMap<std::string, const Type*> builtin_sorts;
  bool keep_named_terms;
  bool exit_seen = false;
  bool logic_settable = true;
  std::string logic;
  TermList parsed_terms;
  std::vector<NamedTerm> named_terms;
  hsh::HashMap<std::string, ParametricType> parametric_sorts;
  AnnotationMap annotations;
  IndexList index_scratch;
  TermList arg_scratch;
  std::ostringstream name_stream;
  drvk_smtlib2_scanner_t scanner = nullptr;
  // Every name given by :named, for reset-assertions to withdraw.
  std::vector<std::string> names_;
  // The annotated terms of the current command with the lengths of their
  // lists before it, for a failed command to withdraw its annotations.
  std::vector<std::pair<const Term_*, std::size_t>> annotated_;
  // The sorts declare_sort created during the current command: the only
  // parameter sorts a define-sort may release (a parameter named like an
  // existing sort resolves to that sort, which stays).
  TypeList created_sorts_;
};

}  // namespace drvk
