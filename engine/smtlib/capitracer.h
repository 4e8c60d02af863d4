#pragma once

#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/smtlib/apitracer.h"
#include "engine/terms/hashmap.h"

namespace drvk {

// Writes the calls as a C program against the engine's C interface: the
// constructor writes the head of the program up to the creation of the
// environment, every call appends statements to `main`, the destructor
// writes its end. Every term, symbol and type gets one variable, declared
// where it is first needed and named after its identifier (t<N>, d<N>) or
// a counter (tp<N>).
class CApiTracer : public ApiTracer {
 public:
  CApiTracer(const Configuration* config, TermManager* mgr, std::ostream& out,
             bool dump_config);
  ~CApiTracer() override;

  void trace_type_declaration(const Type* t) override;
  void trace_symbol_declaration(const Symbol* s) override;
  void trace_push_backtrack_point() override;
  void trace_pop_backtrack_point() override;
  void trace_assert_formula(const Term_* t) override;
  void trace_check() override;
  void trace_check_allsat(const std::vector<const Term_*>& terms) override;
  void trace_check_with_assumptions(
      const std::vector<TheoryLit>& assumptions) override;
  void trace_reset_assertions() override;
  void trace_new_interpolation_group() override;
  void trace_set_interpolation_group(int g) override;
  void trace_get_interpolant(const std::vector<int>& groups_of_a) override;
  void trace_get_unsat_core() override;
  void trace_get_unsat_assumptions() override;
  void trace_get_model() override;
  void trace_get_model_value(const Term_* t) override;
  void trace_comment(const std::string& text) override;

  virtual std::string do_get_dravik_include();
  virtual std::string do_get_make_env();

 protected:
  void print_header(const Configuration* c);
  void print_footer();
  // The variable of `t`; the statements that make it and the types it
  // needs go to pending_type_statements.
  std::string do_get_type(const Type* t);
  // The C call that builds an application of `s`, up to its arguments.
  std::string do_get_str(const Symbol* s);
  // Gives a variable to `t` and to each of its sub-terms without one.
  void do_print_formula(const Term_* t);

 private:
  std::string declaration_line(const Symbol* s);
  void flush_pending_types();

  std::vector<const Term_*> term_stack;
  std::vector<std::pair<const Term_*, std::string>> term_statements;
  std::vector<std::pair<const Symbol*, std::string>> symbol_statements;
  hsh::HashSet<const Symbol*> declared_symbols;
  hsh::HashMap<const Type*, std::string> type_names;
  int next_type_index = 1;
  std::vector<std::string> pending_type_statements;
  // Declarations met inside one term, written before all its statements.
  std::vector<std::string> pending_declarations;
  hsh::HashSet<const Term_*> printed_terms;
  std::ostringstream scratch;
};

namespace str {
// `s` as the inside of a C string literal.
std::string c_escape(const std::string& s);
}  // namespace str

}  // namespace drvk
