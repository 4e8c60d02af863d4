#pragma once

#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "engine/smtlib/termprinter.h"
#include "engine/terms/hashmap.h"
#include "engine/terms/symboltag.h"

namespace drvk {

class QNumber;

// The term printer of both SMT-LIB versions, chosen by a flag at
// construction: names, sorts and numbers made safe for the version, the
// SMT-LIB 1 benchmark form and the plain SMT-LIB 2 assert form of whole
// formulas, and print_atom, one term on its own with let bindings for the
// sub-terms it uses several times.
class SmtLibTermPrinter : public TermPrinter {
 public:
  SmtLibTermPrinter(bool smtlib1, TermManager* mgr,
                    Configuration::Printer* config, const std::string& logic,
                    const std::string& status);
  ~SmtLibTermPrinter() override;

  std::string to_smtlib(const Symbol* s);
  std::string to_smtlib(const Type* t);
  // Leaves the absolute value in `q`; pass a scratch copy.
  std::string to_smtlib(QNumber& q);
  static std::string to_smtlib_bin(const QNumber& v, unsigned long width);
  static std::string to_smtlib_hex(const QNumber& v, unsigned long width);
  // A user name made safe for the version. In SMT-LIB 2 a name that no
  // quoted form reads back raises TermPrinter::error.
  std::string to_smtlib(const std::string& name) const;
  bool is_interpreted(const Symbol* s) const;

  // An instance of a sort constructor (is_sort_instance) is declared in
  // SMT-LIB 2 as its constructor, once per printer; the argument sorts are
  // declared on their own.
  // (declare-sort S n) for the constructor of instance `t`, every time.
  void print_constructor_declaration(std::ostream& out, const Type* t);
  void print_type_declaration(std::ostream& out, const Type* t) override;
  void print_symbol_declaration(std::ostream& out, const Symbol* s) override;
  void print_single_term(std::ostream& out, const Term_* t,
                         bool line_breaks) override;
  void get_define_label(const Term_* t, std::string& label) override;
  void print_label_application(std::ostream& out, const std::string& label,
                               const Term_* t,
                               const std::vector<const Symbol*>& vars) override;
  void print_term_and_children(std::ostream& out, const Term_* t,
                               const std::vector<std::string>& args) override;
  void print_define_section_start(std::ostream& out) override;
  void print_define_start(std::ostream& out, const std::string& label,
                          const Term_* t) override;
  void print_define_end(std::ostream& out, const Term_* t) override;
  void print_start(std::ostream& out) override;
  void print_end(std::ostream& out) override;
  void print_formula_term(std::ostream& out, const std::string& text,
                          const Term_* t) override;
  // A conjunction that is the expansion of a distinct over at least three
  // terms prints as that distinct.
  bool get_print_operands(const Term_* t,
                          std::vector<const Term_*>& ops) override;

  // Writes `t` alone; with `use_bindings`, shared sub-terms are let-bound
  // (an arithmetic one from four uses on, any other from two). Iterative,
  // so terms of any depth print.
  void print_atom(std::ostream& out, const Term_* t, bool use_bindings);

 protected:
  using LabelTable = hsh::HashMap<const Term_*, std::string>;

  // The opening of a let (or flet) binding of `t` under `label`.
  void open_let(std::ostream& out, const std::string& label, const Term_* t);
  void close_let(std::ostream& out);
  // Whether `t` has a free bound variable in the last do_print_term.
  bool has_free_vars(const Term_* t) const;
  void do_print_atom(const Term_* t, std::ostream& out, LabelTable& labels);
  [[noreturn]] static void cant_print(const Symbol* s);
  std::string number_text(const Symbol* s, const QNumber& value);
  std::string indexed_text(const Symbol* s, SymbolTag::tag tag);
  std::string fp_text(const QNumber& bits, std::uint64_t e, std::uint64_t m);
  bool is_negated_equality(const Term_* t) const;
  // The number of negated equalities `t` conjoins as a chain nested to the
  // left, 0 when it is no such chain.
  std::size_t disequality_chain(const Term_* t);

  bool smtlib1;
  std::string logic;
  std::string status;
  int open_lets = 0;
  hsh::HashMap<const Symbol*, std::string> symbol_names;
  hsh::HashMap<SymbolTag::tag, std::string> tag_names;
  hsh::HashMap<const Type*, std::string> type_names;
  int sort_counter = 0;
  // The sort constructors declared so far: a constructor is declared once,
  // with the first of its instances.
  hsh::HashSet<const Type*> declared_constructors_;
  bool single_term = false;
  bool newlines = true;
  hsh::HashMap<const Term_*, std::size_t> chains_;
};

// Prints formulas as SMT-LIB 1 benchmarks.
class SmtLib1TermPrinter : public SmtLibTermPrinter {
 public:
  SmtLib1TermPrinter(TermManager* mgr, Configuration::Printer* config,
                     const std::string& logic = "",
                     const std::string& status = "")
      : SmtLibTermPrinter(true, mgr, config, logic, status) {}
};

// Prints SMT-LIB 2 scripts: shared sub-terms as global define-fun commands
// (`use_defines`) or as let bindings inside the assertion, annotations with
// the "!" operator, lists of terms as one script, and assertions appended
// to an API trace.
class SmtLib2TermPrinter : public SmtLibTermPrinter {
 public:
  // Attribute names are stored without their leading colon.
  using AnnotationMap =
      hsh::HashMap<const Term_*,
                   std::vector<std::pair<std::string, std::string>>>;

  SmtLib2TermPrinter(TermManager* mgr, Configuration::Printer* config,
                     const std::string& logic = "",
                     const std::string& status = "", bool use_defines = true,
                     const AnnotationMap* annotations = nullptr);
  ~SmtLib2TermPrinter() override;

  void get_define_label(const Term_* t, std::string& label) override;
  void print_label_application(std::ostream& out, const std::string& label,
                               const Term_* t,
                               const std::vector<const Symbol*>& vars) override;
  void print_term_and_children(std::ostream& out, const Term_* t,
                               const std::vector<std::string>& args) override;
  void print_define_section_start(std::ostream& out) override;
  void print_define_start(std::ostream& out, const std::string& label,
                          const Term_* t) override;
  void print_define_end(std::ostream& out, const Term_* t) override;
  void print_end(std::ostream& out) override;
  void print_formula_term(std::ostream& out, const std::string& text,
                          const Term_* t) override;

  // One script for the whole list, each term with its annotations.
  void print_terms(std::ostream& out, const std::vector<const Term_*>& terms);
  // One assertion of an API trace, carrying `annotation` when not empty.
  void apitracer_print_term(std::ostream& out, const Term_* t,
                            const std::string& annotation);
  void print_free_variable_list(std::ostream& out, const Term_* t,
                                const std::vector<const Symbol*>& vars);

 private:
  bool is_annotated(const Term_* t) const;
  bool single_output() const { return single_term && !tracer_mode; }

  bool use_defines;
  bool tracer_mode = false;
  std::string annotation;
  DefineCache tracer_cache;
  const AnnotationMap* annotations;
};

}  // namespace drvk
