#pragma once

#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/smtlib/smtlibtermprinter.h"
#include "engine/smtlib/termprinter.h"
#include "engine/terms/hashmap.h"
#include "engine/theory/theorylit.h"

namespace drvk {

namespace opt {
class OptSearch;
}

// Records the calls made on an environment so that they can be replayed
// without the calling program. The environment owns the tracer and the
// stream; the tracer owns neither. Operations that carry terms declare the
// sorts and symbols the terms need before the command.
class ApiTracer {
 public:
  ApiTracer(const Configuration* config, TermManager* mgr, std::ostream& out)
      : config(*config), mgr(*mgr), out(out) {}
  virtual ~ApiTracer() = default;
  ApiTracer(const ApiTracer&) = delete;
  ApiTracer& operator=(const ApiTracer&) = delete;

  virtual void trace_type_declaration(const Type* t) = 0;
  virtual void trace_symbol_declaration(const Symbol* s) = 0;
  virtual void trace_push_backtrack_point() = 0;
  virtual void trace_pop_backtrack_point() = 0;
  virtual void trace_assert_formula(const Term_* t) = 0;
  virtual void trace_check() = 0;
  virtual void trace_check_allsat(const std::vector<const Term_*>& terms) = 0;
  virtual void trace_check_with_assumptions(
      const std::vector<TheoryLit>& assumptions) = 0;
  virtual void trace_reset_assertions() = 0;
  virtual void trace_new_interpolation_group() = 0;
  virtual void trace_set_interpolation_group(int g) = 0;
  virtual void trace_get_interpolant(const std::vector<int>& groups_of_a) = 0;
  virtual void trace_get_unsat_core() = 0;
  virtual void trace_get_unsat_assumptions() = 0;
  virtual void trace_get_model() = 0;
  virtual void trace_get_model_value(const Term_* t) = 0;
  // The calls of the optimising environment; a search object is only a
  // name for its objective. Tracers of the plain environment ignore them.
  virtual void trace_make_minimize(const opt::OptSearch*, const Term_*,
                                   const std::string& /*id*/,
                                   bool /*is_signed*/) {}
  virtual void trace_make_maximize(const opt::OptSearch*, const Term_*,
                                   const std::string& /*id*/,
                                   bool /*is_signed*/) {}
  virtual void trace_make_minmax(const opt::OptSearch*,
                                 const std::vector<const Term_*>&,
                                 const std::string& /*id*/,
                                 bool /*is_signed*/) {}
  virtual void trace_make_maxmin(const opt::OptSearch*,
                                 const std::vector<const Term_*>&,
                                 const std::string& /*id*/,
                                 bool /*is_signed*/) {}
  virtual void trace_assert_optsearch(const opt::OptSearch*) {}
  virtual void trace_destroy_optsearch(const opt::OptSearch*) {}
  // `weight` may be null.
  virtual void trace_assert_soft_formula(const Term_*, const Term_* /*weight*/,
                                         const std::string& /*id*/) {}
  virtual void trace_load_objective_model(int /*index*/) {}
  virtual void trace_load_objective_model(const opt::OptSearch*) {}
  virtual void trace_get_objectives() {}
  // While `ignore`, an optimising tracer writes none of the plain calls.
  virtual void trace_ignore(bool /*ignore*/) {}
  // One comment line in the trace.
  virtual void trace_comment(const std::string& text) = 0;

 protected:
  const Configuration& config;
  TermManager& mgr;
  std::ostream& out;
};

// Writes the calls as an SMT-LIB 2 script. With global declarations every
// sub-term gets one define-fun for the life of the tracer and commands name
// terms by label; with scoped declarations each command carries its whole
// term and declarations are forgotten with the level they were made in.
class SmtLib2ApiTracer : public ApiTracer {
 public:
  SmtLib2ApiTracer(const Configuration* config, TermManager* mgr,
                   std::ostream& out, bool global_decls, bool dump_config);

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

 protected:
  std::ostream& outlabel(const Term_* t, std::ostream* o = nullptr);
  void do_print_new_declarations(const Term_* t);
  void find_symbols_and_types_to_declare(const Term_* t,
                                         TermPrinter::SymbolSet& symbols,
                                         TermPrinter::TypeSet& types);
  void do_print_formula(const Term_* t);
  void do_print_config(const Configuration& c);

 private:
  // Declarations, then (global mode) definitions of every term.
  void prepare(const std::vector<const Term_*>& terms);
  // The text of a term in a command.
  void term_text(std::ostream& o, const Term_* t);
  void compose_definition(const Term_* u, const TermPrinter::FreeVarMap& fv);
  void add_sort(const Type* ty, TermPrinter::TypeSet& types);

  SmtLib2TermPrinter printer;
  bool global_decls;
  TermPrinter::SymbolSet declared_symbols;
  std::vector<const Symbol*> symbol_scopes;
  TermPrinter::TypeSet declared_types;
  std::vector<const Type*> type_scopes;
  TermPrinter::SymbolSet new_symbols;
  TermPrinter::TypeSet new_types;
  int cur_itp_group = -1;
  hsh::HashSet<const Term_*> defined_terms;
  std::vector<const Term_*> def_stack;
  std::ostringstream def_buf;
  std::vector<std::pair<const Term_*, std::string>> pending_defs;
  std::vector<bool> visit_marks;
};

namespace str {
// `s` with every `c` replaced by `with`.
std::string replace(char c, const std::string& with, const std::string& s);
}  // namespace str

}  // namespace drvk
